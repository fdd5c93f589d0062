#include "ECPNGWriter.h"

#include "ECExportSupport.h"
#include "ECLocalized.h"
#include "ECPNGError.h"

#include <QFile>
#include <algorithm>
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
    result = start(s, errors);
    if (!result) result = encodeInto(s, errors, path, rows, dpi, texts, std::clamp(compressionLevel, 0, 9));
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
    result = start(s, errors);
    if (!result) result = encodeInto(s, errors, QString(), rows, dpi, texts, level);
  }
  if (result) out->clear();
  return result;
}
