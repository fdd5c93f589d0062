// The inspector and layers panels over the benchmarks' drawing of N objects (EMBLORA_BENCH_OBJECTS, 1,000
// unless set) on a headless canvas: one object changed, a click from one row to another, a drag of 10 rows
// and every preview of a freshly opened document. Prints "name: value unit" lines; at 1,000 the drag also
// under its first name, layers-drag-frame-ms.
#include "../support/BenchDrawing.h"
#include "ContainerView.h"
#include "../support/BenchTiming.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "../support/BenchSettings.h"
#include "LayersContentView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;

ECRef<ECDocument> makeDocument(ECUndoManager* undo, int count, ECBaseObjectList* loose) {
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* objects = document->objectsContainer();
  objects->setUndoManager(undo);
  objects->setSize(QSizeF(1800, 1000));
  *loose = Bench::addDrawing(objects, count).loose;
  return document;
}

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  QApplication app(argc, argv);

  ECUndoManager undo;
  const int count = Bench::objectCount();
  auto sized = [count](const char* pattern) { return Bench::sizedName(pattern, count); };
  ECBaseObjectList loose;
  ECRef<ECDocument> document = makeDocument(&undo, count, &loose);
  ECRef<ECCanvasRootLayer> layer = std::make_shared<ECCanvasRootLayer>();
  layer->setFrame(QRectF(0, 0, 1200, 900));

  // Previews: from opening the document to the last preview the panel draws (rows near the visible ones).
  QElapsedTimer clock;
  clock.start();
  layer->setDocument(document);
  ContainerView layersContainer(QRect(0, 0, 300, 900));
  layersContainer.setCanvasRootLayer(layer.get());
  layersContainer.setDocument(document);
  layersContainer.setContentViewClassNames({QStringLiteral("LayersContentView")});
  layersContainer.show();
  auto* layers = qobject_cast<LayersContentView*>(layersContainer.allContentViews().first());
  auto allPreviews = [&] {
    for (LayersContentViewBaseRowView* row : layers->currentRows())
      if (row->previewImage().isNull() && layers->rowGetsPreview(row)) return false;
    return true;
  };
  while (!allPreviews() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  layers->rowsContainerView()->repaint();
  std::printf("%s: %.0f ms\n", sized("layers-previews-%d-ms").constData(), double(clock.nsecsElapsed()) / 1e6);

  ContainerView inspectorContainer(QRect(320, 0, 300, 900));
  inspectorContainer.setCanvasRootLayer(layer.get());
  inspectorContainer.setDocument(document);
  inspectorContainer.setContentViewClassNames({QStringLiteral("InspectorContentView")});
  inspectorContainer.show();
  settle();

  // One object changed, as each step of a drag on the canvas reports, to the repainted list.
  std::vector<double> rebuild;
  for (int i = 0; i < 50; ++i) {
    clock.restart();
    loose.at(i % loose.size())->moveByDelta(QPointF(1, 0));
    QCoreApplication::processEvents();
    layers->rowsContainerView()->repaint();
    rebuild.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::printf("%s: %.2f ms\n", sized("layers-rebuild-%d-ms").constData(), median(rebuild));

  // A click from one star's row to another's, to both panels updated and painted.
  std::vector<double> selection;
  for (int i = 0; i < 30; ++i) {
    LayersContentViewBaseRowView* row = layers->findRowForObject(loose.at(i % 2 ? 3 : 8).get());
    clock.restart();
    layers->rowHasBeenClicked(row, 1, {});
    QCoreApplication::processEvents();
    layers->rowsContainerView()->repaint();
    inspectorContainer.repaint();
    selection.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::printf("%s: %.2f ms\n", sized("selection-change-%d-ms").constData(), median(selection));

  // Ten rows dragged across the list: the slowest of 60 steps and the release.
  ECBaseObjectList ten;
  for (int i = 0; i < 10; ++i) ten << loose.at(i);
  layer->setSelectedObjects(ten);
  settle();
  LayersContentViewBaseRowView* dragging = layers->findRowForObject(loose.first().get());
  const int startY = dragging->frameFromLastAlign().y();
  double slowest = 0;
  layers->startDraggingWithRow(dragging, {});
  for (int step = 1; step <= 60; ++step) {
    clock.restart();
    layers->draggingRowDraggedToPoint(QPointF(0, startY - step * 400));
    layers->rowsContainerView()->repaint();
    slowest = std::max(slowest, double(clock.nsecsElapsed()) / 1e6);
  }
  clock.restart();
  layers->concludeRowDragging();
  QCoreApplication::processEvents();
  layers->rowsContainerView()->repaint();
  slowest = std::max(slowest, double(clock.nsecsElapsed()) / 1e6);
  std::printf("%s: %.2f ms\n", sized("layers-drag-frame-%d-ms").constData(), slowest);
  if (count == 1000) std::printf("layers-drag-frame-ms: %.2f ms\n", slowest);

  inspectorContainer.teardown();
  layersContainer.teardown();
  settle();
  layer->teardown();
  document->teardown();
  return 0;
}
