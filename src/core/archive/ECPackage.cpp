#include "ECPackage.h"

#include "ECLocalized.h"
#include "ECParallel.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSet>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>
#include <libdeflate.h>
#include <unzip.h>
#include <zip.h>

namespace {
QString text(const char* key) { return ECLocalizedString(QLatin1String(key)); }

void setText(QString* out, const QString& text) {
  if (out) *out = text;
}

// Reading looks its texts up only when they are asked for: the thumbnailer reads while its platform starts.
void fail(QString* out, const char* key) {
  if (out) *out = text(key);
}

bool isSafeEntryName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
  for (const QString& part : name.split(QLatin1Char('/'))) {
    if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
  }
  return true;
}

// The package is read from and written to memory: minizip sees a seekable stream over a QByteArray.
struct MemoryStream {
  QByteArray* writable = nullptr;  // null when reading
  const char* data = nullptr;
  qint64 size = 0;
  qint64 position = 0;
  bool failed = false;
};

voidpf ZCALLBACK streamOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK streamRead(voidpf, voidpf stream, void* buffer, uLong length) {
  auto* s = static_cast<MemoryStream*>(stream);
  const qint64 n = std::clamp<qint64>(s->size - s->position, 0, qint64(length));
  if (n > 0) std::memcpy(buffer, s->data + s->position, size_t(n));
  s->position += n;
  return uLong(n);
}

uLong ZCALLBACK streamWrite(voidpf, voidpf stream, const void* buffer, uLong length) {
  auto* s = static_cast<MemoryStream*>(stream);
  if (!s->writable || qint64(length) > std::numeric_limits<qsizetype>::max() - s->position) {
    s->failed = true;
    return 0;
  }
  const qint64 end = s->position + qint64(length);
  if (end > s->writable->size()) s->writable->resize(qsizetype(end));
  std::memcpy(s->writable->data() + s->position, buffer, length);
  s->data = s->writable->constData();
  s->size = s->writable->size();
  s->position = end;
  return length;
}

ZPOS64_T ZCALLBACK streamTell(voidpf, voidpf stream) { return ZPOS64_T(static_cast<MemoryStream*>(stream)->position); }

long ZCALLBACK streamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryStream*>(stream);
  qint64 base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size; break;
    default: return -1;
  }
  if (offset > ZPOS64_T(std::numeric_limits<qint64>::max() - base)) return -1;
  const qint64 target = base + qint64(offset);
  if (target > s->size) return -1;  // reading past the end is damage, never a jump into other memory
  s->position = target;
  return 0;
}

int ZCALLBACK streamClose(voidpf, voidpf) { return 0; }
int ZCALLBACK streamError(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->failed ? 1 : 0; }

zlib_filefunc64_def functionsFor(MemoryStream* stream) {
  zlib_filefunc64_def f{};
  f.zopen64_file = streamOpen;
  f.zread_file = streamRead;
  f.zwrite_file = streamWrite;
  f.ztell64_file = streamTell;
  f.zseek64_file = streamSeek;
  f.zclose_file = streamClose;
  f.zerror_file = streamError;
  f.opaque = stream;
  return f;
}

// Entries carry the time of writing, or SOURCE_DATE_EPOCH (seconds, UTC) where a build wants the same
// bytes every time.
QDateTime entryDate() {
  bool ok = false;
  const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
  return ok && epoch >= 315532800 ? QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC) : QDateTime::currentDateTime();
}

// Large entries deflate in pieces on several threads, each primed with the 32 KB before it and ended at a
// byte boundary (a sync flush), joined into one stream: the same bytes whatever thread drew which piece, a
// few bytes longer than one stream. Small ones are one piece.
constexpr qsizetype kDeflatePiece = 1 << 20;
constexpr int kDeflateLevel = 1;  // the documents' JSON: speed over the last few per cent

struct Deflated {
  QByteArray bytes;
  uLong crc = 0;
};

std::optional<Deflated> deflatePieces(const QByteArray& data) {
  const qsizetype pieces = std::max<qsizetype>(1, (data.size() + kDeflatePiece - 1) / kDeflatePiece);
  std::vector<QByteArray> out{size_t(pieces)};
  std::vector<uLong> crcs(size_t(pieces), 0);
  std::atomic<bool> failed{false};
  ecParallelFor(pieces, [&](qsizetype i) {
    const qsizetype begin = i * kDeflatePiece;
    const qsizetype length = std::min(kDeflatePiece, data.size() - begin);
    const auto* bytes = reinterpret_cast<const Bytef*>(data.constData());
    crcs[size_t(i)] = crc32_z(0, bytes + begin, size_t(length));
    z_stream z{};
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      failed = true;
      return;
    }
    const auto end = qScopeGuard([&z] { deflateEnd(&z); });
    if (begin > 0) {
      const qsizetype window = std::min<qsizetype>(begin, 32768);
      if (deflateSetDictionary(&z, bytes + begin - window, uInt(window)) != Z_OK) {
        failed = true;
        return;
      }
    }
    QByteArray& piece = out[size_t(i)];
    piece.resize(qsizetype(deflateBound(&z, uLong(length))) + 16);
    z.next_in = const_cast<Bytef*>(bytes + begin);
    z.avail_in = uInt(length);
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = uInt(piece.size());
    const bool last = i == pieces - 1;
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && status != Z_STREAM_END) || (!last && (status != Z_OK || z.avail_in != 0))) {
      failed = true;
      return;
    }
    piece.resize(piece.size() - qsizetype(z.avail_out));
  });
  if (failed) return std::nullopt;
  Deflated result;
  qsizetype total = 0;
  for (const auto& piece : out) total += piece.size();
  result.bytes.reserve(total);
  for (qsizetype i = 0; i < pieces; ++i) {
    result.bytes += out[size_t(i)];
    const qsizetype length = std::min(kDeflatePiece, data.size() - i * kDeflatePiece);
    result.crc = i == 0 ? crcs[0] : crc32_combine(result.crc, crcs[size_t(i)], z_off_t(length));
  }
  return result;
}

bool addEntry(zipFile zip, const QString& name, const QByteArray& data, bool compress) {
  zip_fileinfo info{};
  const QDateTime now = entryDate();
  info.tmz_date.tm_sec = uInt(now.time().second());
  info.tmz_date.tm_min = uInt(now.time().minute());
  info.tmz_date.tm_hour = uInt(now.time().hour());
  info.tmz_date.tm_mday = uInt(now.date().day());
  info.tmz_date.tm_mon = uInt(now.date().month() - 1);
  info.tmz_date.tm_year = uInt(now.date().year());
  constexpr uLong utf8Names = 1 << 11;
  const int zip64 = data.size() >= 0xffffffffLL ? 1 : 0;
  std::optional<Deflated> deflated;
  if (compress) {
    deflated = deflatePieces(data);
    if (!deflated) return false;
  }
  // Deflated entries are written as they are (raw), with the sizes and checksum of the whole.
  if (zipOpenNewFileInZip4_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              compress ? Z_DEFLATED : 0, compress ? kDeflateLevel : 0, compress ? 1 : 0, -MAX_WBITS, 8,
                              Z_DEFAULT_STRATEGY, nullptr, 0, 0, utf8Names, zip64) != ZIP_OK) {
    return false;
  }
  const QByteArray& written = deflated ? deflated->bytes : data;
  bool ok = true;
  for (qint64 done = 0; ok && done < written.size();) {
    const unsigned n = unsigned(std::min<qint64>(written.size() - done, 1 << 30));
    ok = zipWriteInFileInZip(zip, written.constData() + done, n) == ZIP_OK;
    done += n;
  }
  const int closed =
      deflated ? zipCloseFileInZipRaw64(zip, ZPOS64_T(data.size()), deflated->crc) : zipCloseFileInZip(zip);
  return closed == ZIP_OK && ok;
}

// The current entry's bytes, which must be exactly `size` (the central directory's) with its checksum. minizip
// checks the local header and finds where the entry's data starts; the data is inflated from the package in
// memory in one call and checked by libdeflate, in some 60 % of the time of zlib's stream and checksum.
// outOfMemory is set when the process cannot have room for the bytes: a package within the limits may still
// be too large for what is left, above all while the parser's room for the same bytes is made on a worker.
std::optional<QByteArray> readEntry(unzFile zip, const MemoryStream& stream, const unz_file_info64& info,
                                    libdeflate_decompressor* inflater, bool* outOfMemory) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return std::nullopt;  // raw: minizip inflates nothing
  const ZPOS64_T at = unzGetCurrentFileZStreamPos64(zip);
  unzCloseCurrentFile(zip);
  const qint64 size = qint64(info.uncompressed_size);
  const ZPOS64_T stored = info.compressed_size;
  if (at > ZPOS64_T(stream.size) || stored > ZPOS64_T(stream.size) - at) return std::nullopt;
  const char* from = stream.data + at;
  QByteArray data;
  try {
    // Room after the bytes: a parser that reads ahead of where it is (simdjson) reads the entry in place.
    data.reserve(size + ECPackage::spareBytesAfterEntries);
    data.resize(size);
  } catch (const std::bad_alloc&) {
    *outOfMemory = true;
    return std::nullopt;
  }
  if (method == 0) {
    // A stored entry is its bytes: any other length is a lie about its size.
    if (stored != ZPOS64_T(size)) return std::nullopt;
    std::memcpy(data.data(), from, size_t(size));
  } else {
    // Without a place for the length read, anything but exactly `size` bytes fails: a longer stream too.
    const bool inflated =
        method == Z_DEFLATED && libdeflate_deflate_decompress(inflater, from, size_t(stored), data.data(), size_t(size),
                                                              nullptr) == LIBDEFLATE_SUCCESS;
    if (!inflated) return std::nullopt;
  }
  if (libdeflate_crc32(0, data.constData(), size_t(size)) != quint32(info.crc)) return std::nullopt;
  return data;
}
}  // namespace

bool ECPackage::startsWithMimetype(const QByteArray& data, const QByteArray& mimetype) {
  // The local header of the first entry: signature, method (stored), sizes, name and extra field lengths.
  constexpr qsizetype header = 30;
  if (data.size() < header || !data.startsWith(QByteArrayLiteral("PK\x03\x04"))) return false;
  const auto u16 = [&](qsizetype at) { return uint(uchar(data[at])) | uint(uchar(data[at + 1])) << 8; };
  const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
  const QByteArray name = mimetypeEntryName.toLatin1();
  const qsizetype nameLength = qsizetype(u16(26));
  const qsizetype start = header + nameLength + qsizetype(u16(28));
  if (u16(8) != 0 || nameLength != name.size() || u32(18) != quint32(mimetype.size()) || data.size() < start + mimetype.size()) {
    return false;
  }
  return data.mid(header, nameLength) == name && data.mid(start, mimetype.size()) == mimetype;
}

struct ECPackage::Writer::State {
  ECPackageLimits limits;
  QByteArray out;
  MemoryStream stream;
  zlib_filefunc64_def functions{};
  zipFile zip = nullptr;
  int entries = 0;  // the mimetype's included
  qint64 total = 0;
  QString error;
};

ECPackage::Writer::Writer(const QByteArray& mimetype, const ECPackageLimits& limits)
    : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  s.limits = limits;
  s.total = mimetype.size();
  s.stream.writable = &s.out;
  s.functions = functionsFor(&s.stream);
  s.zip = zipOpen2_64("package", APPEND_STATUS_CREATE, nullptr, &s.functions);
  if (!s.zip) {
    s.error = text("_PackageError_NotStarted");
    return;
  }
  // The mimetype comes first and stored, so the type can be told from the file's first bytes.
  const bool added = mimetype.isEmpty() || addEntry(s.zip, mimetypeEntryName, mimetype, false);
  if (!added) s.error = text("_PackageError_EntryNotAdded");
  s.entries = 1;
}

ECPackage::Writer::~Writer() {
  if (m_state->zip) zipClose(m_state->zip, nullptr);
}

bool ECPackage::Writer::add(const ECPackageEntry& e) {
  State& s = *m_state;
  if (!s.error.isEmpty()) return false;
  if (s.entries + 1 > s.limits.maxEntries) {
    s.error = text("_PackageError_TooManyParts");
  } else if (e.data.size() > s.limits.maxEntryBytes) {
    s.error = ECLocalized::fill(text("_PackageError_PartTooLarge"), {e.name});
  } else if (s.total + e.data.size() > s.limits.maxTotalBytes) {
    s.error = text("_PackageError_DocumentTooLarge");
  } else {
    if (s.out.capacity() == 0) s.out.reserve(qsizetype(std::min<qint64>(e.data.size() + 4096, 64LL * 1024 * 1024)));
    ++s.entries;
    s.total += e.data.size();
    if (!isSafeEntryName(e.name) || e.name == mimetypeEntryName || !addEntry(s.zip, e.name, e.data, e.compress)) {
      s.error = text("_PackageError_EntryNotAdded");
    }
  }
  return s.error.isEmpty();
}

QByteArray ECPackage::Writer::finish(QString* errorText) {
  State& s = *m_state;
  const bool closed = s.zip && zipClose(s.zip, nullptr) == ZIP_OK;
  s.zip = nullptr;
  if (s.error.isEmpty() && (!closed || s.stream.failed)) s.error = text("_PackageError_NotCompleted");
  if (!s.error.isEmpty()) {
    setText(errorText, s.error);
    return {};
  }
  s.out.resize(qsizetype(s.stream.size));
  return std::exchange(s.out, QByteArray());
}

QByteArray ECPackage::write(const QByteArray& mimetype, const QList<ECPackageEntry>& entries, QString* errorText,
                            const ECPackageLimits& limits) {
  // Every limit is checked before anything is compressed.
  if (entries.size() + 1 > limits.maxEntries) {
    setText(errorText, text("_PackageError_TooManyParts"));
    return {};
  }
  qint64 total = mimetype.size();
  for (const auto& e : entries) {
    if (e.data.size() > limits.maxEntryBytes) {
      setText(errorText, ECLocalized::fill(text("_PackageError_PartTooLarge"), {e.name}));
      return {};
    }
    total += e.data.size();
  }
  if (total > limits.maxTotalBytes) {
    setText(errorText, text("_PackageError_DocumentTooLarge"));
    return {};
  }
  Writer writer(mimetype, limits);
  for (const auto& e : entries) {
    if (!writer.add(e)) break;
  }
  return writer.finish(errorText);
}

std::optional<QList<ECPackageEntry>> ECPackage::read(const QByteArray& data, const QByteArray& expectedMimetype,
                                                     const ECPackageLimits& limits, QString* errorText,
                                                     const EntrySizes& sizes) {
  if (data.isEmpty()) {
    fail(errorText, "_PackageError_Empty");
    return std::nullopt;
  }
  MemoryStream stream;
  stream.data = data.constData();
  stream.size = data.size();
  zlib_filefunc64_def functions = functionsFor(&stream);
  unzFile zip = unzOpen2_64("package", &functions);
  if (!zip) {
    fail(errorText, "_PackageError_NotAPackage");
    return std::nullopt;
  }
  const auto closeZip = qScopeGuard([zip] { unzClose(zip); });
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    fail(errorText, "_PackageError_NotAPackage");
    return std::nullopt;
  }
  if (global.number_entry == 0 || global.number_entry > ZPOS64_T(limits.maxEntries)) {
    fail(errorText, global.number_entry == 0 ? "_PackageError_NoEntries" : "_PackageError_TooManyEntries");
    return std::nullopt;
  }
  // Sizes first: nothing is inflated before the whole package is known to be within the limits.
  struct Entry {
    QString name;
    unz_file_info64 info{};
    unz64_file_pos position{};
  };
  QList<Entry> list;
  QSet<QString> seen;
  qint64 total = 0;
  int status = unzGoToFirstFile(zip);
  for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
    if (list.size() >= limits.maxEntries) {
      fail(errorText, "_PackageError_TooManyEntries");
      return std::nullopt;
    }
    unz_file_info64 info{};
    Entry entry;
    QByteArray rawName;
    bool readable = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    if (readable) {
      rawName.resize(qsizetype(info.size_filename));  // at most 65535 in the format
      readable = unzGetCurrentFileInfo64(zip, &info, rawName.data(), uLong(rawName.size()), nullptr, 0, nullptr, 0) == UNZ_OK &&
                 unzGetFilePos64(zip, &entry.position) == UNZ_OK;
    }
    if (!readable) {
      fail(errorText, "_PackageError_Damaged");
      return std::nullopt;
    }
    entry.name = QString::fromUtf8(rawName);
    if (entry.name.endsWith(QLatin1Char('/'))) {  // a folder entry carries nothing
      list.append(Entry{});
      continue;
    }
    if (!isSafeEntryName(entry.name) || seen.contains(entry.name)) {
      fail(errorText, "_PackageError_BadEntryName");
      return std::nullopt;
    }
    seen.insert(entry.name);
    if (info.flag & 1) {
      fail(errorText, "_PackageError_Encrypted");
      return std::nullopt;
    }
    if (info.uncompressed_size > ZPOS64_T(limits.maxEntryBytes)) {
      fail(errorText, "_PackageError_EntryTooLarge");
      return std::nullopt;
    }
    total += qint64(info.uncompressed_size);
    if (total > limits.maxTotalBytes) {
      fail(errorText, "_PackageError_TooLarge");
      return std::nullopt;
    }
    entry.info = info;
    list.append(entry);
  }
  if (status != UNZ_END_OF_LIST_OF_FILE || list.isEmpty()) {
    fail(errorText, "_PackageError_Damaged");
    return std::nullopt;
  }
  if (list.first().name != mimetypeEntryName) {
    fail(errorText, "_DocumentError_NotADocument");
    return std::nullopt;
  }
  if (sizes) {
    for (const Entry& e : std::as_const(list)) {
      if (!e.name.isEmpty()) sizes(e.name, qint64(e.info.uncompressed_size));
    }
  }
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) {
    fail(errorText, "_PackageError_EntryDamaged");
    return std::nullopt;
  }
  const auto freeInflater = qScopeGuard([inflater] { libdeflate_free_decompressor(inflater); });
  QList<ECPackageEntry> entries;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].name.isEmpty()) continue;
    std::optional<QByteArray> bytes;
    bool outOfMemory = false;
    if (unzGoToFilePos64(zip, &list[i].position) == UNZ_OK) {
      bytes = readEntry(zip, stream, list[i].info, inflater, &outOfMemory);
    }
    if (!bytes) {
      fail(errorText, outOfMemory ? "_PackageError_TooLargeForMemory" : "_PackageError_EntryDamaged");
      return std::nullopt;
    }
    if (i == 0) {
      if (bytes->trimmed() != expectedMimetype) {
        fail(errorText, "_DocumentError_NotADocument");
        return std::nullopt;
      }
      continue;
    }
    entries.append({list[i].name, *bytes, true});
  }
  return entries;
}
