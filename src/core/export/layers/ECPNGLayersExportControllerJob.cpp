/*
 * Exports the canvas as a stack of equally sized PNG files in one folder. Layers are collected
 * first, the background colour at the bottom and the enabled objects above it, and each is then
 * rendered and written in turn. The folder at path is replaced as a whole, and one failed layer
 * ends the export.
 */
#include "ECPNGLayersExportControllerJob.h"

#include "ECBaseObject.h"
#include "ECExportJobClass.h"
#include "ECExportSupport.h"
#include "ECLocalized.h"
#include "ECPNGWriter.h"

#include <QDir>

const ECClassInfo& ECPNGLayersExportControllerJob::staticClassInfo() {
  // resultIsFolder goes with the lack of a resultPathExtension: path names a directory, which the
  // export creates itself.
  static const ECClassInfo* info = ECExportJobClassSupport::build<ECPNGLayersExportControllerJob>(
      "ECPNGLayersExportControllerJob",
      {{"mode", int(ECExportControllerMode::layeredPNG)},
       {"jobDisplayNameKey", QStringLiteral("_ExportJob_Layers")},
       {"iconText", QStringLiteral("PNG+")},
       {"previewKind", QStringLiteral("imageFolder")},
       {"supportsAntiAliasing", true},
       {"resultIsFolder", true}},
      false);
  return *info;
}

ECPNGLayersExportControllerJob::ECPNGLayersExportControllerJob() = default;

std::optional<ECError> ECPNGLayersExportControllerJob::writeExportResult(const ECExportSource& source,
                                                                        const ECExportJobSettings& settings, const QString& path) const {
  struct Layer {
    QString name;
    QList<ECRef<ECBaseObject>> objects;
    QColor background;
  };
  QList<Layer> layers;
  // A valid background takes layer-0001.png, so the objects start at 0002. Its object list is
  // empty, leaving only the colour to paint.
  if (source.background.isValid()) layers.append({ECLocalizedString(QStringLiteral("_ExportJob_PSDBackgroundLayer")), {}, source.background});
  for (const auto& o : source.objects) {
    // Disabled objects use up no number, so the files count on without gaps. The invalid colour
    // keeps the layer's alpha channel.
    if (o->enabled()) layers.append({ecExportLayerName(*o), {o}, QColor()});
  }
  // A background alone would make layers non-empty, hence the separate test for objects.
  if (source.objects.isEmpty() || layers.isEmpty()) return ECExportErrors::nothingToExport();
  // Full canvas at 72 dpi: a layer's point size is its pixel size.
  const QSize size = ecRasterPixelSize(source.canvasSize(), settings.zoomFactor, 72);
  if (size.width() > ECPNGWriter::maxSide || size.height() > ECPNGWriter::maxSide) {
    return ECExportErrors::tooLarge(size, ECPNGWriter::maxSide, QStringLiteral("PNG"));
  }
  // Removal waits until the checks above have passed, so a refused export leaves an earlier result
  // in place.
  ecRemoveExportPath(path);
  if (!QDir().mkpath(path)) return ECExportErrors::targetNotWritable(path);
  for (int i = 0; i < layers.size(); ++i) {
    const Layer& layer = layers[i];
    const ECExportBandRenderer renderer(source, layer.objects, size, settings.additionalContentScaleFactor, layer.background);
    // Equal shares of the progress range: with four layers, the second runs from 0.25 to 0.5.
    const double from = double(i) / layers.size(), to = double(i + 1) / layers.size();
    const QString file = path + QStringLiteral("/layer-%1.png").arg(i + 1, 4, 10, QLatin1Char('0'));
    const bool opaque = layer.background.isValid() && layer.background.alpha() == 255;
    const auto error = ECPNGWriter::write(file, ecRowsFromRenderer(renderer, size, source, opaque, from, to), 72,
                                          {{QStringLiteral("Title"), layer.name}, {QStringLiteral("Layer"), QString::number(i + 1)}});
    if (error) {
      // The writer removes just its own failed file; this also drops the layers already finished.
      ecRemoveExportPath(path);
      return error;
    }
  }
  return std::nullopt;
}
