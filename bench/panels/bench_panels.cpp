// The inspector and layers panels over 1,000 objects (100 at the top level, 30 expanded groups of 30
// stars) on a headless canvas: one object changed, a click from one row to another, a drag of 10 rows and
// every preview of a freshly opened document. Prints "name: value unit" lines.
#include "ContainerView.h"
#include "../support/BenchTiming.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECStarObject.h"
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

ECRef<ECDocument> makeDocument(ECUndoManager* undo, QList<ECRef<ECStarObject>>* topStars) {
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* objects = document->objectsContainer();
  objects->setUndoManager(undo);
  ECUndoRegistrationDisabler off(undo);
  int n = 0;
  auto star = [&] {
    auto s = std::make_shared<ECStarObject>(objects);
    s->setFrame(QRectF(10 + (n * 37) % 400, 10 + (n * 53) % 400, 40, 40));
    s->setUserName(QStringLiteral("Star %1").arg(++n));
    return s;
  };
  for (int g = 0; g < 30; ++g) {
    auto group = std::make_shared<ECGroupObject>(objects);
    for (int i = 0; i < 30; ++i) group->addSubObject(star());
    objects->addObject(group);
  }
  for (int i = 0; i < 70; ++i) {
    auto s = star();
    objects->addObject(s);
    if (topStars) topStars->append(s);
  }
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
  QList<ECRef<ECStarObject>> stars;
  ECRef<ECDocument> document = makeDocument(&undo, &stars);
  ECRef<ECCanvasRootLayer> layer = std::make_shared<ECCanvasRootLayer>();
  layer->setFrame(QRectF(0, 0, 1200, 900));

  // Previews: from opening the document to the last row's preview.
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
      if (row->previewImage().isNull()) return false;
    return true;
  };
  while (!allPreviews() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  layers->rowsContainerView()->repaint();
  std::printf("layers-previews-1000-ms: %.0f ms\n", double(clock.nsecsElapsed()) / 1e6);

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
    stars.at(i % stars.size())->moveByDelta(QPointF(1, 0));
    QCoreApplication::processEvents();
    layers->rowsContainerView()->repaint();
    rebuild.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::printf("layers-rebuild-1000-ms: %.2f ms\n", median(rebuild));

  // A click from one star's row to another's, to both panels updated and painted.
  std::vector<double> selection;
  for (int i = 0; i < 30; ++i) {
    LayersContentViewBaseRowView* row = layers->findRowForObject(stars.at(i % 2 ? 3 : 8).get());
    clock.restart();
    layers->rowHasBeenClicked(row, 1, {});
    QCoreApplication::processEvents();
    layers->rowsContainerView()->repaint();
    inspectorContainer.repaint();
    selection.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::printf("selection-change-1000-ms: %.2f ms\n", median(selection));

  // Ten rows dragged across the list: the slowest of 60 steps and the release.
  ECBaseObjectList ten;
  for (int i = 0; i < 10; ++i) ten << stars.at(i);
  layer->setSelectedObjects(ten);
  settle();
  LayersContentViewBaseRowView* dragging = layers->findRowForObject(stars.first().get());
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
  std::printf("layers-drag-frame-ms: %.2f ms\n", slowest);

  inspectorContainer.teardown();
  layersContainer.teardown();
  settle();
  layer->teardown();
  document->teardown();
  return 0;
}
