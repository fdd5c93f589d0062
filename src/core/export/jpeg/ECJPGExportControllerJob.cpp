/*
 * Turns the canvas into an opaque JPEG. The class record describes the job by its mode, file
 * extension and supported options. The export itself checks the source, fixes the pixel size and
 * an opaque background, then gives ECJPEGWriter rows drawn by a band renderer. Each check returns
 * its error before the writer is called.
 */
#include "ECJPGExportControllerJob.h"

#include "ECExportJobClass.h"
#include "ECExportSupport.h"
#include "ECJPEGWriter.h"

const ECClassInfo& ECJPGExportControllerJob::staticClassInfo() {
  // Built on the first call and kept, so later calls return the same record; C++ makes this
  // initialisation thread-safe.
  static const ECClassInfo* info = ECExportJobClassSupport::build<ECJPGExportControllerJob>(
      "ECJPGExportControllerJob",
      {{"mode", int(ECExportControllerMode::jpeg)},
       {"jobDisplayNameKey", QStringLiteral("_ExportJob_JPEG")},
       {"resultPathExtension", QStringLiteral("jpg")},
       {"iconText", QStringLiteral("JPG")},
       {"previewKind", QStringLiteral("image")},
       {"supportsAntiAliasing", true},
       {"supportsCompression", true},
       {"transparentAsWhite", true}},
      true);
  return *info;
}

ECJPGExportControllerJob::ECJPGExportControllerJob() { setDefaultBackgroundColorMode(1); }

std::optional<ECError> ECJPGExportControllerJob::writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                                                  const QString& path) const {
  if (source.objects.isEmpty()) return ECExportErrors::nothingToExport();
  const QSize size = ecRasterPixelSize(source.canvasSize(), settings.zoomFactor, settings.dpi);
  // A side of exactly 65 000 pixels passes; 65 001 is refused before a renderer exists.
  if (size.width() > ECJPEGWriter::maxSide || size.height() > ECJPEGWriter::maxSide) {
    return ECExportErrors::tooLarge(size, ECJPEGWriter::maxSide, QStringLiteral("JPEG"));
  }
  // JPEG has no alpha: a see-through background colour is laid over white first.
  QColor background = source.background.isValid() ? source.background : QColor(Qt::white);
  if (background.alpha() < 255) {
    // Each channel becomes c × a + (1 − a): black at alpha 0.25 gives 0.75, a light grey. fromRgbF
    // leaves alpha at 1, which the opaque flag passed below relies on.
    const double a = background.alphaF();
    background = QColor::fromRgbF(float(background.redF() * a + (1 - a)), float(background.greenF() * a + (1 - a)),
                                  float(background.blueF() * a + (1 - a)));
  }
  const ECExportBandRenderer renderer(source, source.objects, size, settings.additionalContentScaleFactor, background);
  return ECJPEGWriter::write(path, ecRowsFromRenderer(renderer, size, source, true), settings.compression, settings.dpi);
}
