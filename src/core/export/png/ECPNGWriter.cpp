#include "ECPNGWriter.h"

#include "ECExportSupport.h"
#include "ECPNGError.h"

#include <QFile>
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
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_byte> row;
  std::vector<png_text> texts;
  std::vector<QByteArray> textBytes;
  ~Session() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (file) std::fclose(file);
  }
};

bool writeRows(Session& s, const ECRasterRows& rows, bool withAlpha, QString* failure) {
  const int w = rows.size.width(), h = rows.size.height();
  std::vector<png_byte> rgba(size_t(w) * 4);
  for (int y = 0; y < h; y += rows.bandHeight) {
    const int n = std::min(rows.bandHeight, h - y);
    const QImage band = rows.band(y, n);
    if (band.isNull() || band.width() != w || band.height() != n) {
      *failure = QStringLiteral("render");
      return false;
    }
    for (int r = 0; r < n; ++r) {
      ecUnpremultiplyRowToRGBA(band.constScanLine(r), w, rgba.data());
      if (withAlpha) {
        png_write_row(s.png, rgba.data());
      } else {
        for (int x = 0; x < w; ++x) {
          s.row[size_t(x) * 3] = rgba[size_t(x) * 4];
          s.row[size_t(x) * 3 + 1] = rgba[size_t(x) * 4 + 1];
          s.row[size_t(x) * 3 + 2] = rgba[size_t(x) * 4 + 2];
        }
        png_write_row(s.png, s.row.data());
      }
    }
    if (rows.progress && !rows.progress(double(y + n) / h)) {
      *failure = QStringLiteral("cancelled");
      return false;
    }
  }
  return true;
}

// Separate from write() so that no object with a destructor lives in the frame that setjmp saves.
std::optional<ECError> encode(Session& s, ErrorState& errors, const QString& path, const ECRasterRows& rows, double dpi,
                              const QList<QPair<QString, QString>>& texts, int level) {
  QString failure;
  const bool withAlpha = !rows.opaque;
  if (setjmp(png_jmpbuf(s.png))) return ECPNGError::fromLibraryMessage(path, QString::fromUtf8(errors.message));
  png_init_io(s.png, s.file);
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
  s.row.resize(size_t(rows.size.width()) * 3);
  if (!writeRows(s, rows, withAlpha, &failure)) {
    if (failure == QLatin1String("cancelled")) return ECExportErrors::cancelled();
    return ECExportErrors::renderFailed(QStringLiteral("A band of the image could not be rendered."));
  }
  png_write_end(s.png, nullptr);
  if (std::fflush(s.file) != 0 || std::ferror(s.file)) return ECPNGError::fromSystem(path, errno);
  return std::nullopt;
}
}  // namespace

std::optional<ECError> ECPNGWriter::write(const QString& path, const ECRasterRows& rows, double dpi,
                                          const QList<QPair<QString, QString>>& texts, int compressionLevel) {
  if (rows.size.width() > maxSide || rows.size.height() > maxSide) return ECExportErrors::tooLarge(rows.size, maxSide, QStringLiteral("PNG"));
  if (rows.size.isEmpty() || !rows.band) return ECExportErrors::nothingToExport();
  std::optional<ECError> result;
  {
    Session s;
    ErrorState errors;
    s.file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!s.file) return ECPNGError::fromSystem(path, errno);
    std::setvbuf(s.file, nullptr, _IOFBF, 1 << 16);  // libpng writes row by row; fewer, larger writes
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) result = ECExportErrors::renderFailed(QStringLiteral("libpng could not start."));
    else result = encode(s, errors, path, rows, dpi, texts, std::clamp(compressionLevel, 0, 9));
    if (s.file && std::fclose(s.file) != 0 && !result) result = ECPNGError::fromSystem(path, errno);
    s.file = nullptr;
  }
  if (result) QFile::remove(path);
  return result;
}
