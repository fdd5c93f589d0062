/*
 * Describes a document to ECPSDWriter as a list of layers plus the rows of the merged image.
 * writeExportResult checks its input and the pixel size, works on a private copy of the container,
 * notes each object's visibility and opacity, then makes the object shown and opaque and wraps it
 * in a LazyLayer. Layer pixels are rendered later, inside ECPSDWriter::write, which pulls them
 * band by band through the layer's closure.
 */
#include "ECPSDExportControllerJob.h"

#include "ECBaseObject.h"
#include "ECExportJobClass.h"
#include "ECExportSupport.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPSDWriter.h"

#include <memory>

const ECClassInfo& ECPSDExportControllerJob::staticClassInfo() {
  // Built on the first call and reused afterwards; initialising a local static is thread-safe.
  static const ECClassInfo* info =
      ECExportJobClassSupport::build<ECPSDExportControllerJob>("ECPSDExportControllerJob",
                                                               {{"mode", int(ECExportControllerMode::psd)},
                                                                {"jobDisplayNameKey", QStringLiteral("_ExportJob_PSD")},
                                                                {"resultPathExtension", QStringLiteral("psd")},
                                                                {"iconText", QStringLiteral("PSD")},
                                                                {"previewKind", QStringLiteral("psd")},
                                                                {"supportsAntiAliasing", true}},
                                                               false);
  return *info;
}

ECPSDExportControllerJob::ECPSDExportControllerJob() = default;

namespace {
// A layer's renderer is made when its first band is asked for and dropped with the layer list.
struct LazyLayer {
  // Not owned: the source must outlive every call to band.
  const ECExportSource* source;
  QList<ECRef<ECBaseObject>> objects;
  QSize size;
  double supersampling;
  QColor background;
  // The layer's place in the full image, in pixels.
  QRect bounds;
  std::unique_ptr<ECExportBandRenderer> renderer;

  // y counts from the layer's top, while the renderer works in whole-image pixels. With bounds at
  // (40, 100) and 200 wide, band(64, 64) renders the area (40, 164, 200, 64).
  QImage band(int y, int rows) {
    if (!renderer) renderer = std::make_unique<ECExportBandRenderer>(*source, objects, size, supersampling, background);
    return renderer->renderArea(QRect(bounds.x(), bounds.y() + y, bounds.width(), rows));
  }
  void release() { renderer.reset(); }
};

// Layers are drawn shown and opaque, which changes objects: that happens on a copy of the run's snapshot,
// so later jobs of the run still see the document as it was.
ECExportSource privateSource(const ECExportSource& shared) {
  ECExportSource local = shared;
  local.container = shared.container->copyContainer();
  // The copied list still points at the shared objects, so it is rebuilt with their counterparts.
  local.objects.clear();
  const auto& from = shared.container->objects();
  const auto& to = local.container->objects();
  for (const auto& o : shared.objects) {
    // Counterparts are matched by index, which relies on copyContainer keeping the order of the
    // objects. An object that is not in the container's own list is left out.
    const qsizetype i = from.indexOf(o);
    if (i >= 0 && i < to.size()) local.objects.append(to[i]);
  }
  return local;
}
}  // namespace

std::optional<ECError> ECPSDExportControllerJob::writeExportResult(const ECExportSource& sharedSource,
                                                                  const ECExportJobSettings& settings, const QString& path) const {
  // The container is checked before privateSource dereferences it.
  if (sharedSource.objects.isEmpty() || !sharedSource.container) return ECExportErrors::nothingToExport();
  const ECExportSource source = privateSource(sharedSource);
  const QSize size = ecRasterPixelSize(source.canvasSize(), settings.zoomFactor, 72);
  // Refused before any renderer is made or the target file is opened.
  if (size.width() > ECPSDWriter::maxSide || size.height() > ECPSDWriter::maxSide) {
    return ECExportErrors::tooLarge(size, ECPSDWriter::maxSide, QStringLiteral("Photoshop"));
  }
  const double ss = settings.additionalContentScaleFactor;
  // The merged image first, from the objects as they are; then each layer drawn shown and opaque, its
  // visibility and opacity going into the layer record instead. The snapshot belongs to this run alone.
  const ECExportBandRenderer composite(source, source.objects, size, ss, source.background);

  std::vector<std::shared_ptr<LazyLayer>> lazy;
  QList<ECPSDLayer> layers;
  auto addLayer = [&](const QString& name, const QList<ECRef<ECBaseObject>>& objects, const QRect& bounds, double opacity,
                      bool visible, const QColor& background) {
    auto l = std::make_shared<LazyLayer>(LazyLayer{&source, objects, size, ss, background, bounds, nullptr});
    lazy.push_back(l);
    ECPSDLayer layer;
    layer.name = name;
    layer.bounds = bounds;
    layer.opacity = opacity;
    layer.visible = visible;
    // The closure shares ownership of the LazyLayer, so copying the ECPSDLayer into the list
    // copies a reference and not a renderer.
    layer.band = [l](int y, int rows) {
      QImage image = l->band(y, rows);
      // The band that reaches the layer's last row frees the renderer. As the writer finishes one
      // layer before the next, renderers do not pile up with the number of layers.
      if (y + rows >= l->bounds.height()) l->release();
      return image;
    };
    layers.append(layer);
  };
  // Added first because the format lists layers from the bottom up. It has no objects, just the
  // colour; an invalid background gets no layer.
  if (source.background.isValid()) {
    addLayer(ECLocalizedString(QStringLiteral("_ExportJob_PSDBackgroundLayer")), {}, QRect(QPoint(0, 0), size), 1, true,
             source.background);
  }
  for (const auto& o : source.objects) {
    // Both values must be read before they are overwritten below; they reach the file through the
    // layer record.
    const bool visible = o->enabled();
    const double opacity = o->opacity();
    o->setEnabled(true);
    o->setOpacity(1);
    // The bounds are taken after the two setters, with the object in the state in which its layer
    // is drawn.
    addLayer(ecExportLayerName(*o), {o}, ecExportDrawnPixelBounds({o}, source.canvasSize(), size), opacity, visible, QColor());
  }
  ECRasterRows rows = ecRowsFromRenderer(composite, size, source, false);
  // The layers point at the local source, which is sound because the writer asks for every band
  // before it returns.
  return ECPSDWriter::write(path, size, layers, rows, 72);
}
