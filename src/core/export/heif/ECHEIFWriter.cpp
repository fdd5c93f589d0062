#include "ECHEIFWriter.h"

#include "ECExportSupport.h"
#include "ECHEIFError.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <libheif/heif.h>
#include <mutex>

namespace {
void ensureInit() {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
}

// Owns libheif's objects for one write.
struct Session {
  heif_context* context = nullptr;
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_image_handle* handle = nullptr;
  ~Session() {
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    if (context) heif_context_free(context);
  }
};

std::optional<ECError> fill(heif_image* image, const ECRasterRows& rows) {
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  if (!plane) return ECExportErrors::renderFailed(QStringLiteral("The encoder gave no image plane."));
  const int w = rows.size.width(), h = rows.size.height();
  QByteArray rgba(qsizetype(w) * 4, '\0');
  for (int y = 0; y < h; y += rows.bandHeight) {
    const int n = std::min(rows.bandHeight, h - y);
    const QImage band = rows.band(y, n);
    if (band.isNull() || band.width() != w || band.height() != n) return ECExportErrors::renderFailed(QStringLiteral("A band of the image could not be rendered."));
    for (int r = 0; r < n; ++r) {
      uint8_t* out = plane + qsizetype(y + r) * stride;
      if (rows.opaque) {
        ecUnpremultiplyRowToRGBA(band.constScanLine(r), w, reinterpret_cast<uchar*>(rgba.data()));
        for (int x = 0; x < w; ++x) std::memcpy(out + 3 * x, rgba.constData() + 4 * x, 3);
      } else {
        ecUnpremultiplyRowToRGBA(band.constScanLine(r), w, out);
      }
    }
    // Encoding follows as one step, so rendering counts for the first half.
    if (rows.progress && !rows.progress(0.5 * double(y + n) / h)) return ECExportErrors::cancelled();
  }
  return std::nullopt;
}
}  // namespace

bool ECHEIFWriter::canEncode() {
  ensureInit();
  static const bool can = heif_have_encoder_for_format(heif_compression_HEVC) != 0;
  return can;
}

std::optional<ECError> ECHEIFWriter::write(const QString& path, const ECRasterRows& rows, double quality) {
  if (!canEncode()) return ECExportErrors::encoderUnavailable(QStringLiteral("HEIF"));
  if (rows.size.width() > maxSide || rows.size.height() > maxSide) return ECExportErrors::tooLarge(rows.size, maxSide, QStringLiteral("HEIF"));
  if (rows.size.isEmpty() || !rows.band) return ECExportErrors::nothingToExport();
  std::optional<ECError> result;
  {
    Session s;
    s.context = heif_context_alloc();
    if (!s.context) return ECExportErrors::renderFailed(QStringLiteral("libheif could not start."));
    result = ECHEIFError::fromLibrary(path, heif_context_get_encoder_for_format(s.context, heif_compression_HEVC, &s.encoder));
    if (!result && !s.encoder) result = ECExportErrors::encoderUnavailable(QStringLiteral("HEIF"));
    if (!result) heif_encoder_set_lossy_quality(s.encoder, std::clamp(int(std::lround(quality * 100)), 0, 100));
    const heif_chroma chroma = rows.opaque ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA;
    if (!result) result = ECHEIFError::fromLibrary(path, heif_image_create(rows.size.width(), rows.size.height(), heif_colorspace_RGB, chroma, &s.image));
    if (!result) result = ECHEIFError::fromLibrary(path, heif_image_add_plane(s.image, heif_channel_interleaved, rows.size.width(), rows.size.height(), 8));
    if (!result) result = fill(s.image, rows);
    if (!result) result = ECHEIFError::fromLibrary(path, heif_context_encode_image(s.context, s.image, s.encoder, nullptr, &s.handle));
    if (!result && rows.progress && !rows.progress(0.95)) result = ECExportErrors::cancelled();
    if (!result) result = ECHEIFError::fromLibrary(path, heif_context_write_to_file(s.context, QFile::encodeName(path).constData()));
    if (!result && QFileInfo(path).size() <= 0) result = ECExportErrors::targetNotWritable(path);
  }
  if (result) QFile::remove(path);
  return result;
}
