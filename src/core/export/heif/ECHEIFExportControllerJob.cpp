/*
 * Exports the canvas as a HEIF image when an encoder is present. writeExportResult() works out the
 * pixel size, refuses what the encoder can't take, then wraps a band renderer as rows for
 * ECHEIFWriter, which pulls the bands while it encodes. The same canEncode() answer decides both
 * the job's availability and the first check of an export.
 */
#include "ECHEIFExportControllerJob.h"

#include "ECExportJobClass.h"
#include "ECExportSupport.h"
#include "ECHEIFWriter.h"

const ECClassInfo& ECHEIFExportControllerJob::staticClassInfo() {
  static const ECClassInfo* info = ECExportJobClassSupport::build<ECHEIFExportControllerJob>(
      "ECHEIFExportControllerJob",
      {{"mode", int(ECExportControllerMode::heif)},
       {"jobDisplayNameKey", QStringLiteral("_ExportJob_HEIF")},
       {"resultPathExtension", QStringLiteral("heic")},
       {"iconText", QStringLiteral("HEIF")},
       {"previewKind", QStringLiteral("heif")},
       {"supportsAntiAliasing", true},
       {"supportsCompression", true}},
      false);
  return *info;
}

ECHEIFExportControllerJob::ECHEIFExportControllerJob() = default;

bool ECHEIFExportControllerJob::canEncode() { return ECHEIFWriter::canEncode(); }
bool ECHEIFExportControllerJob::isAvailable() const { return canEncode(); }

std::optional<ECError> ECHEIFExportControllerJob::writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                                                   const QString& path) const {
  if (!canEncode()) return ECExportErrors::encoderUnavailable(QStringLiteral("HEIF"));
  if (source.objects.isEmpty()) return ECExportErrors::nothingToExport();
  const QSize size = ecRasterPixelSize(source.canvasSize(), settings.zoomFactor, 72);
  // The writer has the same limit, but testing it here refuses an oversized canvas before a
  // renderer is set up for it.
  if (size.width() > ECHEIFWriter::maxSide || size.height() > ECHEIFWriter::maxSide) {
    return ECExportErrors::tooLarge(size, ECHEIFWriter::maxSide, QStringLiteral("HEIF"));
  }
  const ECExportBandRenderer renderer(source, source.objects, size, settings.additionalContentScaleFactor, source.background);
  // Only a valid background with alpha 255 lets the writer drop the alpha channel; no background,
  // or one with alpha 254, keeps it.
  const bool opaque = source.background.isValid() && source.background.alpha() == 255;
  return ECHEIFWriter::write(path, ecRowsFromRenderer(renderer, size, source, opaque), settings.compression);
}
