/*
 * Exports the canvas as a single PNG, with or without an alpha channel. After the checks for
 * content and size, a band renderer draws the objects over the background and ECPNGWriter pulls
 * its rows into the file. The background colour alone decides whether alpha is stored.
 */
#include "ECPNGExportControllerJob.h"

#include "ECExportJobClass.h"
#include "ECExportSupport.h"
#include "ECPNGWriter.h"

const ECClassInfo& ECPNGExportControllerJob::staticClassInfo() {
  static const ECClassInfo* info =
      ECExportJobClassSupport::build<ECPNGExportControllerJob>("ECPNGExportControllerJob",
                                                               {{"mode", int(ECExportControllerMode::png)},
                                                                {"jobDisplayNameKey", QStringLiteral("_ExportJob_PNG")},
                                                                {"resultPathExtension", QStringLiteral("png")},
                                                                {"iconText", QStringLiteral("PNG")},
                                                                {"previewKind", QStringLiteral("image")},
                                                                {"supportsAntiAliasing", true}},
                                                               true);
  return *info;
}

ECPNGExportControllerJob::ECPNGExportControllerJob() = default;

std::optional<ECError> ECPNGExportControllerJob::writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                                                  const QString& path) const {
  if (source.objects.isEmpty()) return ECExportErrors::nothingToExport();
  // The same dpi sets the pixel count here and the stored resolution below; changing just one
  // would alter the printed size.
  const QSize size = ecRasterPixelSize(source.canvasSize(), settings.zoomFactor, settings.dpi);
  if (size.width() > ECPNGWriter::maxSide || size.height() > ECPNGWriter::maxSide) {
    return ECExportErrors::tooLarge(size, ECPNGWriter::maxSide, QStringLiteral("PNG"));
  }
  const ECExportBandRenderer renderer(source, source.objects, size, settings.additionalContentScaleFactor, source.background);
  // isValid() is needed because an invalid QColor also reports alpha 255. Opaque rows are stored
  // as RGB, 3 bytes a pixel instead of 4; even alpha 254 keeps the fourth channel.
  const bool opaque = source.background.isValid() && source.background.alpha() == 255;
  return ECPNGWriter::write(path, ecRowsFromRenderer(renderer, size, source, opaque), settings.dpi);
}
