// Canvas benchmarks over the benchmarks' drawing (bench/support/BenchDrawing.h) of EMBLORA_BENCH_OBJECTS
// objects (1,000 unless set), driven headless through the root layer on a 1920 × 1080 view at 100 %. A frame
// is the input event plus the repaint of what the layer asked to redraw. Prints "name: value unit" lines,
// N being the object count:
//   drag-30-of-N-frame-ms   the slowest frame while dragging 30 selected objects
//   click-select-N-ms       the slowest click that selects an object, with its repaint
//   zoom-first-frame-N-ms   the slowest first frame after a zoom change
//   zoom-slowest-frame-N-ms the slowest frame from a zoom change until the canvas is sharp
//   zoom-repaint-N-ms       the slowest zoom change repainted until sharp, all its frames
//   hover-N-ms              the slowest pointer move over the drawing, with its repaint
//   hover-all-selected-N-ms the same with every top-level object selected
//   undo-1000-of-N-ms       undoing one move of 1,000 objects (all of them, below 1,000), repainted
//   add-N-one-by-one-ms     adding the N objects one at a time, undoable, to a drawing on the canvas
// At 1,000 the figures also print under their first names (click-select-ms, zoom-repaint-ms).
#include "../support/BenchDrawing.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <optional>

namespace {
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
  QCoreApplication::processEvents();  // what earlier frames left for later, as the event loop would deliver it
  surface.paint(layer);
}
[[gnu::noinline]] void clickFrame(ECCanvasRootLayer& layer, Surface& surface, const QPointF& at) {
  layer.mouseDownAtPoint(at, ECModifierNone, 1);
  layer.mouseUpAtPoint(at, ECModifierNone);
  surface.paint(layer);
}
[[gnu::noinline]] void hoverFrame(ECCanvasRootLayer& layer, Surface& surface, const QPointF& at) {
  layer.mouseMovedToPoint(at, ECModifierNone);
  surface.paint(layer);
}
[[gnu::noinline]] void undoFrame(ECUndoManager& undo, ECCanvasRootLayer& layer, Surface& surface) {
  undo.undo();
  QCoreApplication::processEvents();  // the canvas hears of the changes through queued notices
  surface.paint(layer);
}
[[gnu::noinline]] void zoomFrame(ECCanvasRootLayer& layer, Surface& surface, double zoom) {
  layer.setZoomFactor(zoom);
  surface.dirty = QRect(QPoint(0, 0), kView);
  surface.paint(layer);
}
// One of the frames after a zoom that the canvas asks for until it is sharp; false when it asks for none.
[[gnu::noinline]] bool sharpenFrame(ECCanvasRootLayer& layer, Surface& surface) {
  QCoreApplication::processEvents();
  if (surface.dirty.isEmpty()) return false;
  surface.paint(layer);
  return true;
}
}  // namespace

void print(const char* pattern, int count, double value) {
  std::printf("%s: %.2f ms\n", Bench::sizedName(pattern, count).constData(), value);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int count = Bench::objectCount();
  ECUndoManager undo;
  undo.setGroupsByEvent(false);
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto* c = document->objectsContainer();
  c->setUndoManager(&undo);
  c->setSize(QSizeF(1800, 1000));
  const Bench::Drawing drawing = Bench::addDrawing(c, count);
  undo.removeAllActions();

  ECCanvasRootLayer layer;
  Surface surface;
  QObject::connect(&layer, &ECCanvasRootLayer::needsDisplayInRect, [&](const QRectF& r) { surface.dirty += r.toAlignedRect(); });
  layer.setFrame(QRectF(QPointF(0, 0), kView));
  layer.setDocument(document);
  surface.dirty = QRect(QPoint(0, 0), kView);
  surface.paint(layer);  // first paint builds every object's planes
  while (sharpenFrame(layer, surface)) {
  }

  auto view = [&](const QPointF& canvas) { return layer.convertPointFromCanvasCoordinatesToRootLayer(canvas); };
  const ECBaseObjectList& loose = drawing.loose;

  // Drag 30 selected objects.
  ECBaseObjectList thirty;
  // Taken from the front of the drawing, so one of them is on top where it is grabbed even at 100,000.
  for (int i = 0; i < 30; ++i) thirty.append(loose[loose.size() - 1 - i * 31 % loose.size()]);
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
  // The frames that follow while the user lets go, until the canvas asks for no more.
  while (sharpenFrame(layer, surface)) {
  }
  for (qsizetype i = 0; i < thirty.size(); ++i) {
    if (thirty[i]->maskRect().topLeft() == before[i]) {
      std::fprintf(stderr, "the drag left a selected object where it was\n");
      return 1;
    }
  }
  print("drag-30-of-%d-frame-ms", count, slowestDrag);

  // Click selection.
  double slowestClick = 0;
  for (int i = 0; i < 20; ++i) {
    const auto& o = loose[(i * 97 + 500) % loose.size()];
    const QPointF p = view(o->maskRect().center());
    t.restart();
    clickFrame(layer, surface, p);
    slowestClick = std::max(slowestClick, ms(t));
  }
  print("click-select-%d-ms", count, slowestClick);
  if (count == 1000) print("click-select-ms", count, slowestClick);

  // The pointer moved across the drawing without a button, as hovering highlights what is under it: with
  // nothing selected, and with every top-level object selected, as a paste of the whole drawing leaves it
  // (selected objects are hit along their edges too).
  auto slowestHoverWith = [&](const ECBaseObjectList& selected) {
    layer.setSelectedObjects(selected);
    surface.paint(layer);
    while (sharpenFrame(layer, surface)) {
    }
    double slowest = 0;
    for (int step = 0; step < 60; ++step) {
      const QPointF p(30 + step * 29, 40 + (step * 53) % 920);
      t.restart();
      hoverFrame(layer, surface, view(p));
      slowest = std::max(slowest, ms(t));
    }
    return slowest;
  };
  print("hover-%d-ms", count, slowestHoverWith({}));
  print("hover-all-selected-%d-ms", count, slowestHoverWith(drawing.topLevel));
  layer.setSelectedObjects({});
  surface.paint(layer);
  while (sharpenFrame(layer, surface)) {
  }

  // Zoom changes, each repainted whole (the view resizes and scrolls on a zoom): the first frame, which shows
  // the last picture scaled where the new one is not made yet, and the frames until it is sharp.
  double slowestZoom = 0, slowestFirst = 0, slowestFrame = 0;
  QElapsedTimer frame;
  for (double z : {1.5, 2.0, 0.75, 0.5, 1.0, 3.0, 1.25}) {
    t.restart();
    zoomFrame(layer, surface, z);
    slowestFirst = std::max(slowestFirst, ms(t));
    slowestFrame = std::max(slowestFrame, ms(t));
    for (int n = 0; n < 100000; ++n) {
      frame.restart();
      if (!sharpenFrame(layer, surface)) break;
        slowestFrame = std::max(slowestFrame, ms(frame));
    }
    slowestZoom = std::max(slowestZoom, ms(t));
  }
  print("zoom-first-frame-%d-ms", count, slowestFirst);
  print("zoom-slowest-frame-%d-ms", count, slowestFrame);
  print("zoom-repaint-%d-ms", count, slowestZoom);
  if (count == 1000) print("zoom-repaint-ms", count, slowestZoom);
  zoomFrame(layer, surface, 1.0);
  while (sharpenFrame(layer, surface)) {
  }

  // One undoable move of up to 1,000 top-level objects, then its undo repainted.
  const ECBaseObjectList& top = drawing.topLevel;
  const qsizetype moved = std::min<qsizetype>(1000, top.size());
  {
    ECUndoGroupGuard group(&undo);
    for (qsizetype i = 0; i < moved; ++i) top[i]->moveByDelta(QPointF(7, 5));
  }
  QCoreApplication::processEvents();
  surface.paint(layer);
  while (sharpenFrame(layer, surface)) {
  }
  const QPointF firstBefore = top.first()->maskRect().topLeft();
  t.restart();
  undoFrame(undo, layer, surface);
  while (sharpenFrame(layer, surface)) {
  }
  const double undoMs = ms(t);
  if (top.first()->maskRect().topLeft() == firstBefore) {
    std::fprintf(stderr, "the undo left the moved objects where they were\n");
    return 1;
  }
  print("undo-1000-of-%d-ms", count, undoMs);
  layer.teardown();

  // The same number of objects added one at a time to a drawing on the canvas, each undoable.
  {
    ECUndoManager addUndo;
    addUndo.setGroupsByEvent(false);
    auto target = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    target->objectsContainer()->setUndoManager(&addUndo);
    target->objectsContainer()->setSize(QSizeF(1800, 1000));
    ECCanvasRootLayer addLayer;
    Surface addSurface;
    QObject::connect(&addLayer, &ECCanvasRootLayer::needsDisplayInRect,
                     [&](const QRectF& r) { addSurface.dirty += r.toAlignedRect(); });
    addLayer.setFrame(QRectF(QPointF(0, 0), kView));
    addLayer.setDocument(target);
    addSurface.dirty = QRect(QPoint(0, 0), kView);
    addSurface.paint(addLayer);
    const ECBaseObjectList copies = c->copyContainer()->objects();
    t.restart();
    for (const auto& o : copies) target->objectsContainer()->addObject(o);
    QCoreApplication::processEvents();
    addSurface.paint(addLayer);
    while (sharpenFrame(addLayer, addSurface)) {
    }
    print("add-%d-one-by-one-ms", count, ms(t));
    if (target->objectsContainer()->allObjectsIncludingSubObjects().size() != count) {
      std::fprintf(stderr, "not every object was added\n");
      return 1;
    }
    addLayer.teardown();
  }
  return 0;
}
