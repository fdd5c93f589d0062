// A style turned into a path object of its own: path planes become their painted outline (the pen's
// stroke, clipped as drawn), image planes (glows) are traced where they are at least half opaque.

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECColoredFilter.h"
#include "ECFillFilters.h"
#include "ECFilterPlanes.h"
#include "ECGroupObject.h"
#include "ECObjectToPathConversion.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECUndoManager.h"

#include <QPainterPathStroker>
#include <QRegion>
#include <QTransform>
#include <vector>

namespace {
// Pixels per point the planes are built at for tracing: fine enough that a traced edge's steps stay
// below a quarter point.
constexpr double kTracingScale = 4;

QPainterPath paintedArea(const ECPlane& plane) {
  QPainterPath area;
  if (plane.brush.style() != Qt::NoBrush) area = plane.path;
  if (plane.pen.style() != Qt::NoPen && plane.pen.widthF() > 0) {
    QPainterPathStroker stroker(plane.pen);
    area = area.united(stroker.createStroke(plane.path));
  }
  if (plane.hasClip) area = area.intersected(plane.clip);
  return area;
}

// The pixels of at least half opacity as rectangles: runs of each row, merged with the rows below while
// they repeat, so a solid glow gives few rectangles.
QPainterPath tracedArea(const ECPlane& plane) {
  const QImage image = plane.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull() || plane.imageRect.isEmpty()) return {};
  std::vector<QRect> rects;
  QList<QPair<int, int>> previousRuns;
  std::vector<int> openRect;  // index in rects of the rectangle each previous run extends
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QList<QPair<int, int>> runs;
    for (int x = 0; x < image.width();) {
      if (qAlpha(line[x]) < 128) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && qAlpha(line[x]) >= 128) ++x;
      runs.append({start, x - start});
    }
    std::vector<int> open;
    if (runs == previousRuns) {
      for (int index : openRect) rects[size_t(index)].setBottom(y);
      open = openRect;
    } else {
      for (const auto& run : runs) {
        open.push_back(int(rects.size()));
        rects.emplace_back(run.first, y, run.second, 1);
      }
    }
    previousRuns = runs;
    openRect = open;
  }
  if (rects.empty()) return {};
  QRegion region;
  region.setRects(rects.data(), int(rects.size()));
  QPainterPath pixels;
  pixels.addRegion(region);
  const QTransform toCanvas = QTransform::fromTranslate(plane.imageRect.x(), plane.imageRect.y())
                                  .scale(plane.imageRect.width() / image.width(), plane.imageRect.height() / image.height());
  return toCanvas.map(pixels.simplified());
}
}  // namespace

QPainterPath ECBaseFilter::convertiblePathOnObject(const ECBaseObject& object, QColor* color, double* opacity) const {
  if (!filterCanBeConvertedToPathObjectWithPlanesFromCompositor()) return {};
  QPainterPath outline = object.canvasOutlinePath();
  if (const auto d = object.distorter(); d && d->enabled()) outline = d->distortPath(outline);
  ECFilterRenderContext context;
  context.object = &object;
  context.outline = outline;
  context.deviceScale = kTracingScale;
  context.effectsScaling = object.effectsScaling();
  ECPlaneList planes;
  buildPlanes(context, planes);
  QPainterPath area;
  QColor drawn;
  double drawnOpacity = 1;
  for (const ECPlane& plane : planes.planes()) {
    QPainterPath part;
    if (plane.kind == ECPlane::Path) part = paintedArea(plane);
    else if (plane.kind == ECPlane::Image) part = tracedArea(plane);
    if (part.isEmpty()) continue;
    if (!drawn.isValid()) {
      drawn = plane.pen.style() != Qt::NoPen ? plane.pen.color() : plane.brush.color();
      drawnOpacity = plane.opacity;
    }
    area = area.isEmpty() ? part : area.united(part);
  }
  if (const auto* colored = dynamic_cast<const ECColoredFilter*>(this)) drawn = ecClampedColor(colored->color());
  if (color) *color = drawn.isValid() ? drawn : QColor(Qt::black);
  if (opacity) *opacity = drawnOpacity;
  return area;
}

ECRef<ECPathObject> ECBaseFilter::convertToPathObjectUsingCompositor(ECCompositor*, ECCanvasRootLayer*) {
  const ECRef<ECBaseObject> carrier = object();
  ECObjectsContainer* container = carrier ? carrier->objectsContainer() : nullptr;
  if (!carrier || !container || !container->containsObject(carrier.get())) return nullptr;
  QColor color;
  double opacity = 1;
  const QPainterPath area = convertiblePathOnObject(*carrier, &color, &opacity);
  if (area.isEmpty()) return nullptr;
  const ECRef<ECPathObject> path = ECPathObjectWithCanvasOutline(area);
  if (!path) return nullptr;
  // Built free-standing with its fill, so only the insertion lands on the undo stack.
  auto fill = std::make_shared<ECFillWithColorFilter>(color);
  fill->setOpacity(opacity);
  fill->setObject(path.get());
  path->setFilters({fill});
  path->setUserName(displayName());

  ECUndoGroupGuard group(container->undoManager());
  ECGroupObject* parent = carrier->enclosingGroupObject();
  container->addNewlyCreatedObject(path);
  // Just above the carrier, in its group.
  if (parent) {
    container->moveObject(path, parent);
    parent->reorderSubObject(path, int(parent->subObjects().indexOf(carrier)) + 1);
  } else {
    container->reorderObject(path, int(container->objects().indexOf(carrier)) + 1);
  }
  return path;
}
