/*
 * Writes a version 1 RGB Photoshop file: header, resolution, layer records, layer pixels, then the
 * merged image. Pixels arrive in bands; fillChannels splits them into four planes, packs each row
 * and collects the results in four scratch files, because the row lengths must precede the rows.
 * The same scratch files serve every layer and then the merged image, so one must be written out
 * before the next is filled. Lengths known only afterwards are written as placeholders and patched
 * through Out.
 */
#include "ECPSDWriter.h"

#include "ECDocument.h"
#include "ECExportSupport.h"
#include "ECLocalized.h"
#include "ECPSDError.h"

#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>
#include <array>
#include <cmath>

namespace {
// Big-endian output with the first failure remembered.
class Out {
 public:
  explicit Out(QFileDevice& f) : m_file(f) {}
  void bytes(const void* data, qint64 n) {
    // After a failure nothing more is written, so write() can test ok() once at the end.
    if (m_ok && m_file.write(static_cast<const char*>(data), n) != n) m_ok = false;
  }
  void bytes(const QByteArray& b) { bytes(b.constData(), b.size()); }
  void u8(quint8 v) { bytes(&v, 1); }
  void u16(quint16 v) {
    v = qToBigEndian(v);
    bytes(&v, 2);
  }
  void u32(quint32 v) {
    v = qToBigEndian(v);
    bytes(&v, 4);
  }
  void i32(qint32 v) { u32(quint32(v)); }
  void zeros(int n) {
    for (int i = 0; i < n; ++i) u8(0);
  }
  qint64 pos() const { return m_file.pos(); }
  // Overwrites four bytes at an earlier position and returns to where writing stood, so it needs a
  // seekable file.
  void patchU32(qint64 at, quint32 v) {
    const qint64 here = m_file.pos();
    if (!m_file.seek(at)) m_ok = false;
    u32(v);
    if (!m_file.seek(here)) m_ok = false;
  }
  bool ok() const { return m_ok; }

 private:
  QFileDevice& m_file;
  bool m_ok = true;
};

// One channel's compressed rows, kept in a scratch file until the channel is written.
struct Channel {
  QTemporaryFile data;
  // Packed size of each row in bytes, 16 bits wide as in the file.
  QList<quint16> rowLengths;
  bool open() {
    // Qt replaces the X's with a unique part, so the four channels get separate files; each is
    // removed when its Channel is destroyed.
    data.setFileTemplate(ECDocument::urlToTemporaryDirectory().toLocalFile() + QStringLiteral("/psd-channel-XXXXXX"));
    return data.open();
  }
  // Must run before each refill, or the rows of the previous layer would still be in the file and
  // in the length list.
  bool reset() {
    rowLengths.clear();
    return data.resize(0) && data.seek(0);
  }
};

using Channels = std::array<Channel, 4>;  // alpha, red, green, blue as the layer records list them

// Compresses rows of a band into the four channels.
bool addBand(Channels& channels, const QImage& band, int width, QByteArray& rgba, QByteArray& plane) {
  for (int r = 0; r < band.height(); ++r) {
    ecUnpremultiplyRowToRGBA(band.constScanLine(r), width, reinterpret_cast<uchar*>(rgba.data()));
    // Channel 0 is alpha, the fourth byte of an RGBA pixel; channels 1 to 3 take red, green and
    // blue.
    static constexpr int offsetOf[4] = {3, 0, 1, 2};
    for (int c = 0; c < 4; ++c) {
      for (int x = 0; x < width; ++x) plane[x] = rgba[4 * x + offsetOf[c]];
      const QByteArray packed = ECPSDWriter::packBits(reinterpret_cast<const uchar*>(plane.constData()), width);
      // Packing adds at most one byte per started 128, so a row of 30000 pixels needs 30235 bytes
      // at worst and fits 16 bits.
      channels[c].rowLengths.append(quint16(packed.size()));
      if (channels[c].data.write(packed) != packed.size()) return false;
    }
  }
  return true;
}

// Renders every band of rows into channels. false: render failed or stopped (cancelled set).
bool fillChannels(Channels& channels, int width, int height, int bandHeight, const std::function<QImage(int, int)>& band,
                  const std::function<bool(int rowsDone)>& step, bool* cancelled, bool* ioFailed) {
  for (auto& c : channels) {
    if (!c.reset()) {
      *ioFailed = true;
      return false;
    }
  }
  // An empty layer succeeds with empty channels, and its band function is not called.
  if (width <= 0 || height <= 0) return true;
  QByteArray rgba(qsizetype(width) * 4, '\0'), plane(width, '\0');
  for (int y = 0; y < height; y += bandHeight) {
    // The last band may be shorter: 150 rows in bands of 64 come as 64, 64 and 22.
    const int n = std::min(bandHeight, height - y);
    const QImage image = band(y, n);
    // addBand reads width pixels from each scan line, so an image of another size must be refused
    // here.
    if (image.isNull() || image.width() != width || image.height() != n) return false;
    if (!addBand(channels, image, width, rgba, plane)) {
      *ioFailed = true;
      return false;
    }
    if (!step(n)) {
      *cancelled = true;
      return false;
    }
  }
  return true;
}

// Appends a channel: compression 1 (PackBits), the row lengths, the rows. Answers the bytes written.
qint64 appendChannel(Out& out, Channel& channel, bool withCompressionField) {
  const qint64 start = out.pos();
  if (withCompressionField) out.u16(1);
  for (quint16 n : channel.rowLengths) out.u16(n);
  // Filling left the position at the end of the scratch file.
  channel.data.seek(0);
  QByteArray chunk;
  while (!(chunk = channel.data.read(1 << 20)).isEmpty()) out.bytes(chunk);
  return out.pos() - start;
}

// "Sky" takes 1 + 3 = 4 bytes and needs no padding; "Cloud" takes 6 and is padded to 8.
QByteArray pascalName(const QString& name) {
  // The legacy name: Latin-1, at most 255 bytes, padded so length byte + text is a multiple of 4.
  QByteArray latin = name.toLatin1().left(255);
  QByteArray out;
  out.append(char(latin.size()));
  out.append(latin);
  while (out.size() % 4) out.append('\0');
  return out;
}

// Holds a count of UTF-16 units and the units, all big-endian. "Sky" gives 4 + 6 = 10 bytes,
// padded to 12; the block's length field says 12, while the count stays 3.
QByteArray unicodeNameBlock(const QString& name) {
  QByteArray data;
  const QString n = name.left(4000);
  quint32 count = qToBigEndian(quint32(n.size()));
  data.append(reinterpret_cast<const char*>(&count), 4);
  for (QChar ch : n) {
    const quint16 u = qToBigEndian(ch.unicode());
    data.append(reinterpret_cast<const char*>(&u), 2);
  }
  while (data.size() % 4) data.append('\0');
  QByteArray block("8BIMluni");
  quint32 length = qToBigEndian(quint32(data.size()));
  block.append(reinterpret_cast<const char*>(&length), 4);
  block.append(data);
  return block;
}

struct RecordPatch {
  // File positions of the four channel lengths, in the order of Channels.
  std::array<qint64, 4> lengthAt{};
};

RecordPatch writeLayerRecord(Out& out, const ECPSDLayer& layer) {
  RecordPatch patch;
  out.i32(layer.bounds.isEmpty() ? 0 : layer.bounds.top());
  out.i32(layer.bounds.isEmpty() ? 0 : layer.bounds.left());
  // Bottom and right are exclusive, so they are computed from the size; QRect::bottom() would be
  // one less. A layer at (40, 100) of 200 x 64 is written as 100, 40, 164, 240.
  out.i32(layer.bounds.isEmpty() ? 0 : layer.bounds.top() + layer.bounds.height());
  out.i32(layer.bounds.isEmpty() ? 0 : layer.bounds.left() + layer.bounds.width());
  out.u16(4);
  // -1 is the transparency channel, then red, green and blue. The order must match Channels, since
  // the pixel data follows in that order.
  static constexpr qint16 ids[4] = {-1, 0, 1, 2};
  for (int c = 0; c < 4; ++c) {
    out.u16(quint16(ids[c]));
    patch.lengthAt[size_t(c)] = out.pos();
    // A placeholder with the size of an empty channel, which is just its compression field.
    out.u32(2);
  }
  out.bytes("8BIMnorm", 8);
  // Half opacity becomes 127.5 and rounds to 128.
  out.u8(quint8(std::clamp(int(std::lround(layer.opacity * 255)), 0, 255)));
  out.u8(0);                              // clipping: base
  out.u8(layer.visible ? 0 : 0x02);  // bit 1 set: hidden
  out.u8(0);
  const QByteArray name = pascalName(layer.name), unicode = unicodeNameBlock(layer.name);
  // Length of all that follows in the record: the two zero fields, the legacy name and the Unicode
  // block. For "Sky" that is 4 + 4 + 4 + 24 = 36.
  out.u32(quint32(4 + 4 + name.size() + unicode.size()));
  out.u32(0);  // no layer mask
  out.u32(0);  // no blending ranges
  out.bytes(name);
  out.bytes(unicode);
  return patch;
}

// At 72 dpi the fixed value is 72 * 65536 = 4718592. The upper clamp keeps it at 1966080000 or
// less, which fits a signed 32-bit long.
void writeResolution(Out& out, double dpi) {
  // ResolutionInfo (0x03ED): fixed 16.16 pixels per inch, shown in inches.
  const quint32 fixed = quint32(std::lround(std::clamp(dpi, 1.0, 30000.0) * 65536));
  // The whole resources section: signature, id, empty name, size field and 16 bytes of data, 28 in
  // all.
  out.u32(4 + 2 + 2 + 4 + 16);
  out.bytes("8BIM", 4);
  out.u16(0x03ED);
  out.u16(0);  // empty name, padded to even
  out.u32(16);
  out.u32(fixed);
  out.u16(1);
  out.u16(1);
  out.u32(fixed);
  out.u16(1);
  out.u16(1);
}
}  // namespace

// Example: 7 7 7 1 2 becomes FE 07 for the run of three, then 01 01 02 for two literals.
QByteArray ECPSDWriter::packBits(const uchar* data, int length) {
  QByteArray out;
  out.reserve(length + length / 128 + 2);
  int i = 0;
  while (i < length) {
    // Runs stop at 128, whose control byte is -127, so the no-op value -128 is not produced.
    int run = 1;
    while (i + run < length && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      out.append(char(1 - run));
      out.append(char(data[i]));
      i += run;
      continue;
    }
    // A literal stretch up to the next run of at least three equal bytes.
    int lit = 1;
    while (i + lit < length && lit < 128) {
      // A pair inside a literal stays there, as splitting costs more: 1 2 2 3 takes 5 bytes as one
      // literal but 6 as literal, run, literal.
      if (i + lit + 2 < length && data[i + lit] == data[i + lit + 1] && data[i + lit] == data[i + lit + 2]) break;
      ++lit;
    }
    out.append(char(lit - 1));
    out.append(reinterpret_cast<const char*>(data + i), lit);
    i += lit;
  }
  return out;
}

std::optional<ECError> ECPSDWriter::write(const QString& path, const QSize& size, const QList<ECPSDLayer>& layers,
                                          const ECRasterRows& composite, double dpi) {
  if (size.width() > maxSide || size.height() > maxSide) return ECExportErrors::tooLarge(size, maxSide, QStringLiteral("Photoshop"));
  if (size.isEmpty() || !composite.band) return ECExportErrors::nothingToExport();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return ECPSDError::fromFile(path, file);
  // The error is built before this runs, so it carries the file's message from before the close.
  // The partial file is then deleted.
  auto fail = [&](std::optional<ECError> e) {
    file.close();
    QFile::remove(path);
    return e;
  };
  Channels channels;
  for (auto& c : channels) {
    if (!c.open()) return fail(ECPSDError::fromFile(path, c.data));
  }

  // Progress counts layer rows and merged rows together: layers of 300 and 200 rows in an image
  // 1000 high make 1500, so the merged image starts at one third.
  qint64 totalRows = qint64(size.height());
  for (const auto& l : layers) totalRows += std::max(0, l.bounds.height());
  qint64 rowsDone = 0;
  auto step = [&](int n) {
    rowsDone += n;
    // A progress callback that answers false stops the export; without a callback it runs to the
    // end.
    return !composite.progress || composite.progress(double(rowsDone) / std::max<qint64>(1, totalRows));
  };

  Out out(file);
  out.bytes("8BPS", 4);
  out.u16(1);
  out.zeros(6);
  out.u16(4);
  out.u32(quint32(size.height()));
  out.u32(quint32(size.width()));
  out.u16(8);
  out.u16(3);  // RGB
  out.u32(0);  // no colour mode data
  writeResolution(out, dpi);

  const qint64 sectionAt = out.pos();
  out.u32(0);  // layer and mask section length, patched
  const qint64 infoAt = out.pos();
  out.u32(0);  // layer info length, patched
  out.u16(quint16(qint16(layers.size())));
  QList<RecordPatch> patches;
  // All records come before any pixel data in the format, which is why the channel lengths are
  // patched later.
  for (const auto& l : layers) patches.append(writeLayerRecord(out, l));
  bool cancelled = false, ioFailed = false;
  for (int i = 0; i < layers.size(); ++i) {
    const ECPSDLayer& l = layers[i];
    const int w = l.bounds.isEmpty() ? 0 : l.bounds.width(), h = l.bounds.isEmpty() ? 0 : l.bounds.height();
    if (!fillChannels(channels, w, h, composite.bandHeight, l.band, step, &cancelled, &ioFailed)) {
      if (cancelled) return fail(ECExportErrors::cancelled());
      if (ioFailed) return fail(ECPSDError::fromFile(path, channels[0].data));
      return fail(ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_LayerNotRendered"))));
    }
    // appendChannel runs first, as an argument, and writes at the end of the file; patchU32 then
    // goes back to store its length in the record.
    for (int c = 0; c < 4; ++c) out.patchU32(patches[i].lengthAt[size_t(c)], quint32(appendChannel(out, channels[size_t(c)], true)));
  }
  // The layer info must have an even length. The 4 leaves out the length field itself, and the
  // padding byte is included in the patched value.
  if ((out.pos() - infoAt - 4) % 2) out.u8(0);
  out.patchU32(infoAt, quint32(out.pos() - infoAt - 4));
  out.u32(0);  // no global layer mask
  // Patched last, since this section encloses the layer info, its length field and the empty
  // global mask.
  out.patchU32(sectionAt, quint32(out.pos() - sectionAt - 4));

  // The merged image: one compression field, every channel's row lengths, then every channel's rows,
  // in the order red, green, blue, alpha.
  if (!fillChannels(channels, size.width(), size.height(), composite.bandHeight, composite.band, step, &cancelled, &ioFailed)) {
    if (cancelled) return fail(ECExportErrors::cancelled());
    if (ioFailed) return fail(ECPSDError::fromFile(path, channels[0].data));
    return fail(ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_MergedImageNotRendered"))));
  }
  out.u16(1);
  // Indexes into Channels, where alpha comes first; the merged image wants it last.
  static constexpr int order[4] = {1, 2, 3, 0};
  for (int c : order) {
    for (quint16 n : channels[size_t(c)].rowLengths) out.u16(n);
  }
  for (int c : order) {
    channels[size_t(c)].data.seek(0);
    QByteArray chunk;
    while (!(chunk = channels[size_t(c)].data.read(1 << 20)).isEmpty()) out.bytes(chunk);
  }
  // Flushing brings out write errors still hidden by buffering, while the file can be reported and
  // removed.
  if (!out.ok() || !file.flush()) return fail(ECPSDError::fromFile(path, file));
  file.close();
  // Closing can fail as well, so the error state is looked at once more before success is
  // answered.
  if (file.error() != QFile::NoError) return fail(ECPSDError::fromFile(path, file));
  return std::nullopt;
}
