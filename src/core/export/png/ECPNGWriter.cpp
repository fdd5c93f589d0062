#include "ECPNGWriter.h"

#include "ECExportSupport.h"
#include "ECLocalized.h"
#include "ECPNGError.h"
#include "ECParallel.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {
struct ErrorState {
  char message[512] = {0};
};

void onError(png_structp png, png_const_charp text) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  if (state) std::snprintf(state->message, sizeof state->message, "%s", text ? text : "unknown error");
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// Everything libpng touches between setjmp and the end lives here, so a longjmp skips no destructor.
struct Session {
  FILE* file = nullptr;
  std::vector<char> fileBuffer;
  QByteArray* memory = nullptr;  // instead of a file
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_byte> row;
  std::vector<png_byte> scratch;
  std::vector<png_text> texts;
  std::vector<QByteArray> textBytes;
  std::vector<QByteArray> strips;  // the image data deflated in parallel, one IDAT chunk each
  ~Session() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (file) std::fclose(file);
  }
};

void writeToMemory(png_structp png, png_bytep data, png_size_t length) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}
void flushMemory(png_structp) {}

// Straight RGB from premultiplied ARGB32. A row that is not opaque after all is unpremultiplied first, as
// with alpha, so its colours never darken.
void opaqueRowToRGB(const uchar* argb32Premultiplied, int width, png_byte* rgb, std::vector<png_byte>& scratch) {
  const auto* px = reinterpret_cast<const QRgb*>(argb32Premultiplied);
  QRgb all = 0xff000000;
  for (int x = 0; x < width; ++x) all &= px[x];
  if (qAlpha(all) == 255) {
    for (int x = 0; x < width; ++x, rgb += 3) {
      rgb[0] = png_byte(qRed(px[x]));
      rgb[1] = png_byte(qGreen(px[x]));
      rgb[2] = png_byte(qBlue(px[x]));
    }
    return;
  }
  scratch.resize(size_t(width) * 4);
  ecUnpremultiplyRowToRGBA(argb32Premultiplied, width, scratch.data());
  for (int x = 0; x < width; ++x, rgb += 3) std::copy_n(&scratch[size_t(x) * 4], 3, rgb);
}

bool writeRows(Session& s, const ECRasterRows& rows, bool withAlpha, QString* failure) {
  const int w = rows.size.width(), h = rows.size.height();
  for (int y = 0; y < h; y += rows.bandHeight) {
    const int n = std::min(rows.bandHeight, h - y);
    const QImage band = rows.band(y, n);
    if (band.isNull() || band.width() != w || band.height() != n) {
      *failure = QStringLiteral("render");
      return false;
    }
    for (int r = 0; r < n; ++r) {
      if (withAlpha) ecUnpremultiplyRowToRGBA(band.constScanLine(r), w, s.row.data());
      else opaqueRowToRGB(band.constScanLine(r), w, s.row.data(), s.scratch);
      png_write_row(s.png, s.row.data());
    }
    if (rows.progress && !rows.progress(double(y + n) / h)) {
      *failure = QStringLiteral("cancelled");
      return false;
    }
  }
  return true;
}

// One row as PNG stores it: converted, then the Up filter against the previous converted row (none for
// the first row of the image).
struct RowFilter {
  const QImage& image;
  bool withAlpha;
  size_t rowBytes;
  std::vector<png_byte> previous, current, scratch;
  int next = -1;  // the row in current
  RowFilter(const QImage& i, bool alpha) : image(i), withAlpha(alpha), rowBytes(size_t(i.width()) * (alpha ? 4 : 3)) {
    previous.resize(rowBytes);
    current.resize(rowBytes);
  }
  void convert(int y, png_byte* out) {
    if (withAlpha) ecUnpremultiplyRowToRGBA(image.constScanLine(y), image.width(), out);
    else opaqueRowToRGB(image.constScanLine(y), image.width(), out, scratch);
  }
  // Rows must be asked for in order; the first may be any.
  void filtered(int y, png_byte* out) {
    if (y > 0 && next != y - 1) convert(y - 1, current.data());
    previous.swap(current);
    convert(y, current.data());
    next = y;
    if (y == 0) {
      out[0] = PNG_FILTER_VALUE_NONE;
      std::copy(current.begin(), current.end(), out + 1);
      return;
    }
    out[0] = PNG_FILTER_VALUE_UP;
    for (size_t i = 0; i < rowBytes; ++i) out[i + 1] = png_byte(current[i] - previous[i]);
  }
};

// The rows of a whole image as one zlib stream, deflated in strips on several threads: each strip is a raw
// deflate stream primed with the 32 KB of filtered rows before it and ended on a byte boundary, so the
// strips joined under one header and one combined checksum decode as a single stream. The strips depend
// only on the image, never on the number of threads, so the bytes are the same on every machine.
bool deflateInStrips(const QImage& image, bool withAlpha, int level, std::vector<QByteArray>* out) {
  // At most eight strips: each one at work holds a deflate state of its own (about 256 KB), and eight
  // already make the deflating a small part of the whole.
  constexpr size_t stripBytes = 512 * 1024, window = 32 * 1024;
  constexpr int maxStrips = 8;
  const int h = image.height();
  const size_t filteredBytes = size_t(image.width()) * (withAlpha ? 4 : 3) + 1;
  const int rowsPerStrip = std::max({1, int(stripBytes / filteredBytes), (h + maxStrips - 1) / maxStrips});
  const int strips = (h + rowsPerStrip - 1) / rowsPerStrip;
  const int primingRows = int((window + filteredBytes - 1) / filteredBytes);
  const auto count = static_cast<size_t>(strips);
  std::vector<QByteArray> deflated(count);
  std::vector<uLong> checksums(count), lengths(count);
  std::atomic<bool> failed{false};
  ecParallelFor(strips, [&](qsizetype k) {
    const int first = int(k) * rowsPerStrip, end = std::min(h, first + rowsPerStrip);
    const bool last = end == h;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      failed = true;
      return;
    }
    RowFilter rows(image, withAlpha);
    std::vector<png_byte> row(filteredBytes);
    if (first > 0) {
      const int from = std::max(0, first - primingRows);
      std::vector<png_byte> before;
      before.reserve(size_t(first - from) * filteredBytes);
      for (int y = from; y < first; ++y) {
        rows.filtered(y, row.data());
        before.insert(before.end(), row.begin(), row.end());
      }
      const size_t n = std::min(window, before.size());
      deflateSetDictionary(&z, before.data() + before.size() - n, uInt(n));
    }
    QByteArray& bytes = deflated[size_t(k)];
    bytes.resize(qsizetype(deflateBound(&z, uLong(filteredBytes) * uLong(end - first)) + 64));
    z.next_out = reinterpret_cast<Bytef*>(bytes.data());
    z.avail_out = uInt(bytes.size());
    uLong adler = adler32(0, nullptr, 0);
    bool ok = true;
    for (int y = first; y < end && ok; ++y) {
      rows.filtered(y, row.data());
      adler = adler32(adler, row.data(), uInt(filteredBytes));
      z.next_in = row.data();
      z.avail_in = uInt(filteredBytes);
      const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      const int status = deflate(&z, flush);
      ok = z.avail_in == 0 && (flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR);
    }
    bytes.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    if (!ok) failed = true;
    checksums[size_t(k)] = adler;
    lengths[size_t(k)] = uLong(filteredBytes) * uLong(end - first);
  });
  if (failed) return false;
  // The zlib header for a 32 KB window at this level, and the checksum of all rows at the end.
  const int flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const int cmf = 0x78, flg = (flevel << 6) + 31 - ((cmf * 256 + (flevel << 6)) % 31);
  deflated.front().prepend(char(flg)).prepend(char(cmf));
  uLong adler = checksums[0];
  for (size_t k = 1; k < checksums.size(); ++k) adler = adler32_combine(adler, checksums[k], z_off_t(lengths[k]));
  const char trailer[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
  deflated.back().append(trailer, 4);
  *out = std::move(deflated);
  return true;
}

// Separate from write() so that no object with a destructor lives in the frame that setjmp saves.
std::optional<ECError> encodeInto(Session& s, ErrorState& errors, const QString& path, const ECRasterRows& rows, double dpi,
                              const QList<QPair<QString, QString>>& texts, int level) {
  QString failure;
  const bool withAlpha = !rows.opaque;
  if (setjmp(png_jmpbuf(s.png))) return ECPNGError::fromLibraryMessage(path, QString::fromUtf8(errors.message));
  if (s.memory) png_set_write_fn(s.png, s.memory, &writeToMemory, &flushMemory);
  else png_init_io(s.png, s.file);
  // Fast settings: logos are flat colour, where the Up filter and light deflate already do well.
  png_set_compression_level(s.png, level);
  png_set_compression_strategy(s.png, Z_DEFAULT_STRATEGY);
  png_set_filter(s.png, PNG_FILTER_TYPE_BASE, level == 0 ? PNG_FILTER_NONE : PNG_FILTER_UP);
  png_set_IHDR(s.png, s.info, png_uint_32(rows.size.width()), png_uint_32(rows.size.height()), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  const double ppm = std::clamp(dpi, 1.0, 72000.0) / 0.0254;
  png_set_pHYs(s.png, s.info, png_uint_32(std::lround(ppm)), png_uint_32(std::lround(ppm)), PNG_RESOLUTION_METER);
  png_set_sRGB(s.png, s.info, PNG_sRGB_INTENT_PERCEPTUAL);
  for (const auto& t : texts) {
    s.textBytes.push_back(t.first.toLatin1().left(79));
    s.textBytes.push_back(t.second.toUtf8());
  }
  for (size_t i = 0; i + 1 < s.textBytes.size(); i += 2) {
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = s.textBytes[i].data();
    text.text = s.textBytes[i + 1].data();
    text.itxt_length = size_t(s.textBytes[i + 1].size());
    s.texts.push_back(text);
  }
  if (!s.texts.empty()) png_set_text(s.png, s.info, s.texts.data(), int(s.texts.size()));
  png_write_info(s.png, s.info);
  if (!s.strips.empty()) {
    // Deflated beforehand (whole images only); the chunks are framed and checked by libpng.
    for (const QByteArray& strip : s.strips) png_write_chunk(s.png, reinterpret_cast<png_const_bytep>("IDAT"),
                                                             reinterpret_cast<png_const_bytep>(strip.constData()), size_t(strip.size()));
    png_write_chunk(s.png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    if (s.file && (std::fflush(s.file) != 0 || std::ferror(s.file))) return ECPNGError::fromSystem(path, errno);
    return std::nullopt;
  }
  s.row.resize(size_t(rows.size.width()) * (withAlpha ? 4 : 3));
  if (!writeRows(s, rows, withAlpha, &failure)) {
    if (failure == QLatin1String("cancelled")) return ECExportErrors::cancelled();
    return ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_BandNotRendered")));
  }
  png_write_end(s.png, nullptr);
  if (s.file && (std::fflush(s.file) != 0 || std::ferror(s.file))) return ECPNGError::fromSystem(path, errno);
  return std::nullopt;
}

std::optional<ECError> checkSize(const ECRasterRows& rows) {
  if (rows.size.width() > ECPNGWriter::maxSide || rows.size.height() > ECPNGWriter::maxSide) {
    return ECExportErrors::tooLarge(rows.size, ECPNGWriter::maxSide, QStringLiteral("PNG"));
  }
  if (rows.size.isEmpty() || !rows.band) return ECExportErrors::nothingToExport();
  return std::nullopt;
}

// A whole image in one band is deflated on several threads before libpng writes the file around it.
std::optional<ECError> deflateWholeImage(Session& s, const ECRasterRows& rows, int level) {
  if (level == 0 || rows.bandHeight < rows.size.height()) return std::nullopt;
  const QImage image = rows.band(0, rows.size.height());
  if (image.isNull() || image.size() != rows.size)
    return ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_BandNotRendered")));
  if (!deflateInStrips(image, !rows.opaque, level, &s.strips))
    return ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_PNGNotStarted")));
  if (rows.progress && !rows.progress(1)) return ECExportErrors::cancelled();
  return std::nullopt;
}

std::optional<ECError> start(Session& s, ErrorState& errors) {
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) return ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_PNGNotStarted")));
  return std::nullopt;
}
}  // namespace

std::optional<ECError> ECPNGWriter::write(const QString& path, const ECRasterRows& rows, double dpi,
                                          const QList<QPair<QString, QString>>& texts, int compressionLevel) {
  if (auto invalid = checkSize(rows)) return invalid;
  std::optional<ECError> result;
  {
    Session s;
    ErrorState errors;
    s.file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!s.file) return ECPNGError::fromSystem(path, errno);
    // libpng writes row by row; a buffer of our own makes fewer, larger writes (without one, the C library
    // buffers a single block whatever size is asked for).
    s.fileBuffer.resize(1 << 16);
    std::setvbuf(s.file, s.fileBuffer.data(), _IOFBF, s.fileBuffer.size());
    const int level = std::clamp(compressionLevel, 0, 9);
    result = deflateWholeImage(s, rows, level);
    if (!result) result = start(s, errors);
    if (!result) result = encodeInto(s, errors, path, rows, dpi, texts, level);
    if (s.file && std::fclose(s.file) != 0 && !result) result = ECPNGError::fromSystem(path, errno);
    s.file = nullptr;
  }
  if (result) QFile::remove(path);
  return result;
}

std::optional<ECError> ECPNGWriter::encode(QByteArray* out, const ECRasterRows& rows, double dpi,
                                           const QList<QPair<QString, QString>>& texts, int compressionLevel) {
  out->clear();
  if (auto invalid = checkSize(rows)) return invalid;
  const int level = std::clamp(compressionLevel, 0, 9);
  // Stored rows take their own size plus little; compressed ones usually far less.
  const qint64 raw = qint64(rows.size.height()) * (qint64(rows.size.width()) * (rows.opaque ? 3 : 4) + 1);
  out->reserve(qsizetype(std::min<qint64>(level == 0 ? raw + raw / 8192 + 1024 : raw / 4 + 1024, 64LL << 20)));
  std::optional<ECError> result;
  {
    Session s;
    ErrorState errors;
    s.memory = out;
    result = deflateWholeImage(s, rows, level);
    if (!result) result = start(s, errors);
    if (!result) result = encodeInto(s, errors, QString(), rows, dpi, texts, level);
  }
  if (result) out->clear();
  return result;
}
