// Canvas benchmarks, driven headless through the root layer on a 1920 × 1080 view at 100 %. A frame is
// the input event plus the repaint of what the layer asked to redraw. Prints "name: value unit" lines:
//   drag-30-of-1000-frame-ms   the slowest frame while dragging 30 selected objects of 1,000 (goal < 8)
//   click-select-ms            the slowest click that selects an object, with its repaint (goal < 16)
//   zoom-repaint-ms            the slowest zoom change repainted (goal < 30)
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECStrokeFilter.h"
#include "ECUndoManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <optional>

namespace {
constexpr int kObjects = 1000;
const QSize kView(1920, 1080);

// Collects the rectangles the layer asks to redraw, and repaints them like a widget would.
struct Surface {
  QImage image{kView, QImage::Format_ARGB32_Premultiplied};
  QRegion dirty;
  void paint(ECCanvasRootLayer& layer) {
    if (dirty.isEmpty()) return;
    QPainter p(&image);
    layer.paintRegion(p, dirty);  // as a view's paint event would, with the event's region
    dirty = QRegion();
  }
};

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Each measured frame runs in a function of its own, so a profiler can collect just those:
//   valgrind --tool=callgrind --toggle-collect='*dragFrame*' build/bench/bin/bench-canvas
[[gnu::noinline]] void dragFrame(ECCanvasRootLayer& layer, Surface& surface, const QPointF& to) {
  layer.mouseDraggedToPoint(to, ECModifierNone);
  surface.paint(layer);
}
[[gnu::noinline]] void clickFrame(ECCanvasRootLayer& layer, Surface& surface, const QPointF& at) {
  layer.mouseDownAtPoint(at, ECModifierNone, 1);
  layer.mouseUpAtPoint(at, ECModifierNone);
  surface.paint(layer);
}
[[gnu::noinline]] void zoomFrame(ECCanvasRootLayer& layer, Surface& surface, double zoom) {
  layer.setZoomFactor(zoom);
  surface.dirty = QRect(QPoint(0, 0), kView);
  surface.paint(layer);
}
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ECUndoManager undo;
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto* c = document->objectsContainer();
  c->setUndoManager(&undo);
  c->setSize(QSizeF(1800, 1000));
  ECBaseObjectList objects;
  quint32 seed = 4711;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % quint32(n));
  };
  {
    ECUndoRegistrationDisabler off(&undo);
    for (int i = 0; i < kObjects; ++i) {
      ECRef<ECBaseObject> o;
      if (i % 2) o = std::make_shared<ECEllipseObject>(c);
      else o = std::make_shared<ECRectObject>(c);
      const double w = 20 + next(100), h = 20 + next(100);
      o->setFrame(QRectF(next(int(1800 - w)), next(int(1000 - h)), w, h));
      auto fill = std::make_shared<ECFillWithColorFilter>();
      fill->setValueForKey(QStringLiteral("color"), QColor::fromHsv(next(360), 160, 220));
      o->addFilter(fill);
      o->addFilter(std::make_shared<ECStrokeFilter>());
      c->addNewlyCreatedObject(o);
      objects.append(o);
    }
  }
  undo.removeAllActions();

  ECCanvasRootLayer layer;
  Surface surface;
  QObject::connect(&layer, &ECCanvasRootLayer::needsDisplayInRect, [&](const QRectF& r) { surface.dirty += r.toAlignedRect(); });
  layer.setFrame(QRectF(QPointF(0, 0), kView));
  layer.setDocument(document);
  surface.dirty = QRect(QPoint(0, 0), kView);
  surface.paint(layer);  // first paint builds every object's planes

  auto view = [&](const QPointF& canvas) { return layer.convertPointFromCanvasCoordinatesToRootLayer(canvas); };

  // Drag 30 selected objects.
  ECBaseObjectList thirty;
  for (int i = 0; i < 30; ++i) thirty.append(objects[i * 31 % kObjects]);
  layer.setSelectedObjects(thirty);
  surface.paint(layer);
  // Grab one of them where it is the topmost object, so the press drags the selection rather than
  // selecting whatever covers the point.
  std::optional<QPointF> grabbed;
  for (const auto& o : thirty) {
    const QPointF centre = o->maskRect().center();
    const auto hits = layer.compositor()->orderedObjectsOnPoint(centre * layer.zoomFactor(), false, {});
    if (!hits.isEmpty() && hits.last() == o) {
      grabbed = centre;
      break;
    }
  }
  if (!grabbed) {
    std::fprintf(stderr, "no selected object is topmost at its centre\n");
    return 1;
  }
  const QPointF grab = *grabbed;
  QList<QPointF> before;
  for (const auto& o : thirty) before.append(o->maskRect().topLeft());
  double slowestDrag = 0;
  QElapsedTimer t;
  t.start();
  layer.mouseDownAtPoint(view(grab), ECModifierNone, 1);
  surface.paint(layer);
  for (int step = 1; step <= 60; ++step) {
    t.restart();
    dragFrame(layer, surface, view(grab + QPointF(step * 3, step * 2)));
    slowestDrag = std::max(slowestDrag, ms(t));
  }
  layer.mouseUpAtPoint(view(grab + QPointF(180, 120)), ECModifierNone);
  surface.paint(layer);
  for (qsizetype i = 0; i < thirty.size(); ++i) {
    if (thirty[i]->maskRect().topLeft() == before[i]) {
      std::fprintf(stderr, "the drag left a selected object where it was\n");
      return 1;
    }
  }
  std::printf("drag-30-of-1000-frame-ms: %.2f ms\n", slowestDrag);

  // Click selection.
  double slowestClick = 0;
  for (int i = 0; i < 20; ++i) {
    const auto& o = objects[(i * 97 + 500) % kObjects];
    const QPointF p = view(o->maskRect().center());
    t.restart();
    clickFrame(layer, surface, p);
    slowestClick = std::max(slowestClick, ms(t));
  }
  std::printf("click-select-ms: %.2f ms\n", slowestClick);

  // Zoom changes, each repainted whole (the view resizes and scrolls on a zoom).
  double slowestZoom = 0;
  for (double z : {1.5, 2.0, 0.75, 0.5, 1.0, 3.0, 1.25}) {
    t.restart();
    zoomFrame(layer, surface, z);
    slowestZoom = std::max(slowestZoom, ms(t));
  }
  std::printf("zoom-repaint-ms: %.2f ms\n", slowestZoom);
  layer.teardown();
  return 0;
}
