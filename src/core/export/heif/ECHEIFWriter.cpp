/*
 * Encodes rendered rows to a HEIF file through the module. write() checks the request, then the
 * module calls back into fill() with its own plane, and fill() renders band after band straight
 * into it. A failure inside the callback travels beside the module's status in a separate error,
 * and once encoding has been tried, any failure removes the file.
 */
#include "ECHEIFWriter.h"

#include "ECExportSupport.h"
#include "ECHEIFError.h"
#include "ECHEIFModule.h"
#include "ECLocalized.h"
#include "ECLogging.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {
// Bands rendered one at a time into the encoder's plane; failure or cancelling is kept in *error.
bool fill(uint8_t* plane, int stride, const ECRasterRows& rows, std::optional<ECError>* error) {
  const int w = rows.size.width(), h = rows.size.height();
  QByteArray rgba(qsizetype(w) * 4, '\0');
  for (int y = 0; y < h; y += rows.bandHeight) {
    // The last band may be shorter: 100 rows in bands of 64 give 64, then 36.
    const int n = std::min(rows.bandHeight, h - y);
    const QImage band = rows.band(y, n);
    if (band.isNull() || band.width() != w || band.height() != n) {
      *error = ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_BandNotRendered")));
      return false;
    }
    for (int r = 0; r < n; ++r) {
      // Rows are placed by stride, not by width, because the encoder's rows may be padded.
      uint8_t* out = plane + qsizetype(y + r) * stride;
      if (rows.opaque) {
        ecUnpremultiplyRowToRGBA(band.constScanLine(r), w, reinterpret_cast<uchar*>(rgba.data()));
        // An opaque image has a plane of 3 bytes per pixel, so each row is converted to RGBA in a
        // scratch buffer and copied without its alpha byte.
        for (int x = 0; x < w; ++x) std::memcpy(out + 3 * x, rgba.constData() + 4 * x, 3);
      } else {
        ecUnpremultiplyRowToRGBA(band.constScanLine(r), w, out);
      }
    }
    // Encoding follows as one step, so rendering counts for the first half.
    if (rows.progress && !rows.progress(0.5 * double(y + n) / h)) {
      *error = ECExportErrors::cancelled();
      return false;
    }
  }
  return true;
}

ECHEIFModule* module() {
  QString missing;
  ECHEIFModule* m = ECHEIFModule::shared(&missing);
  if (!m) {
    // Both canEncode() and write() come through here, so a missing module is logged once and not
    // on every query.
    static std::once_flag once;
    std::call_once(once, [&] { ECLogging::logFromClassName(QStringLiteral("ECHEIFWriter"), ECLogging::Information, missing); });
  }
  return m;
}
}  // namespace

bool ECHEIFWriter::canEncode() {
  ECHEIFModule* m = module();
  return m && m->canEncode();
}

std::optional<ECError> ECHEIFWriter::write(const QString& path, const ECRasterRows& rows, double quality) {
  if (!canEncode()) return ECExportErrors::encoderUnavailable(QStringLiteral("HEIF"));
  if (rows.size.width() > maxSide || rows.size.height() > maxSide) return ECExportErrors::tooLarge(rows.size, maxSide, QStringLiteral("HEIF"));
  if (rows.size.isEmpty() || !rows.band) return ECExportErrors::nothingToExport();
  std::optional<ECError> fillError;
  // The alpha flag must match the layout fill() writes: 3 bytes per pixel when opaque, otherwise
  // 4. A quality of 0.8 is passed as 80.
  const ECHEIFModule::Status status = module()->encode(path, rows.size, !rows.opaque, int(std::lround(quality * 100)),
                                                       [&](uint8_t* plane, int stride) { return fill(plane, stride, rows, &fillError); });
  // The callback's own error wins, since the status alone would report a cancelled export as a
  // band that failed to render.
  std::optional<ECError> result = fillError ? fillError : ECHEIFError::fromLibrary(path, status);
  if (!result && rows.progress && !rows.progress(0.95)) result = ECExportErrors::cancelled();
  // The size is also 0 for a file that doesn't exist, so this catches both a missing and an empty
  // result.
  if (!result && QFileInfo(path).size() <= 0) result = ECExportErrors::targetNotWritable(path);
  if (result) QFile::remove(path);
  return result;
}
