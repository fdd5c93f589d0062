// The styles panels on a headless canvas: selecting an object with 10 styles (entries and editors built and
// laid out, no animation), one drag step that moves a style in that list, and the style presets panel
// from a selection change to every thumbnail on screen. Prints "name: value unit".
#include "ContainerView.h"
#include "../support/BenchTiming.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECShadowFilters.h"
#include "ECStarObject.h"
#include "ECStrokeFilter.h"
#include "ECUndoManager.h"
#include "../support/BenchSettings.h"
#include "ImageBrowserItemView.h"
#include "StylePresetsContentView.h"
#include "StylesContentView.h"
#include "StylesContentViewSubView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;

// Three passes, because handling one batch of events can post more. Deferred deletions are sent
// explicitly, since processEvents() called outside a running event loop leaves deleteLater()
// objects alive.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Clears the star's filters first, so it ends up with exactly the ten added here: glows at even i,
// strokes at odd i. For i = 3 the stroke is 4 wide with a red component of 60. Stars stand 50
// apart, so index 11 starts at x = 570.
ECRef<ECStarObject> styledStar(ECObjectsContainer* objects, int index) {
  auto s = std::make_shared<ECStarObject>(objects);
  s->setFrame(QRectF(20 + index * 50, 20, 40, 40));
  s->setFilters({});
  for (int i = 0; i < 10; ++i) {
    if (i % 2) {
      auto stroke = std::make_shared<ECStrokeFilter>(QColor(20 * i, 40, 90));
      stroke->setWidth(1 + i);
      s->addFilter(stroke);
    } else {
      s->addFilter(std::make_shared<ECGlowFilter>());
    }
  }
  objects->addObject(s);
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  // Has to follow the line above, which redirects the settings path before anything is written.
  ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  QApplication app(argc, argv);

  // Declared before the document so that it is destroyed after it; the container is handed only a
  // plain pointer.
  ECUndoManager undo;
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* objects = document->objectsContainer();
  objects->setUndoManager(&undo);
  QList<ECRef<ECStarObject>> stars;
  {
    // Limited to this block: building the stars registers no undo steps, while the drags further
    // down run with registration on.
    ECUndoRegistrationDisabler off(&undo);
    for (int i = 0; i < 12; ++i) stars << styledStar(objects, i);
  }
  ECRef<ECCanvasRootLayer> layer = std::make_shared<ECCanvasRootLayer>();
  layer->setFrame(QRectF(0, 0, 1200, 900));
  layer->setDocument(document);
  ContainerView container(QRect(0, 0, 300, 900));
  container.setCanvasRootLayer(layer.get());
  container.setDocument(document);
  container.setContentViewClassNames({QStringLiteral("StylesContentView")});
  container.show();
  auto* styles = qobject_cast<StylesContentView*>(container.allContentViews().first());
  settle();

  // Selecting: each star is new to the panel, so every entry and editor is made.
  std::vector<double> select;
  QElapsedTimer clock;
  // Twelve stars give twelve samples, and the median takes the seventh smallest. Only the
  // selection call is timed; settle() runs after the sample is stored, so deferred deletions and
  // later events do not count.
  for (const auto& star : stars) {
    clock.start();
    layer->setSelectedObjects(ECBaseObjectList{star});
    select.push_back(clock.nsecsElapsed() / 1e6);
    settle();
  }
  std::printf("styles-select-10-ms: %.2f ms\n", median(select));

  // A drag step over the upper half of the entry above: the style moves, the rebuild reuses every entry.
  std::vector<double> drag;
  for (int round = 0; round < 20; ++round) {
    // The last star of the loop above is still selected, so its ten entries fill the list. Both
    // entries are looked up again each round because the previous drag may have reordered them.
    StylesContentViewBaseSubView* dragged = styles->subviews().at(5);
    const QRect above = styles->subviews().at(4)->geometry();
    const QPoint grip(60, 10);
    const QPoint start = dragged->mapToGlobal(grip);
    QMouseEvent press(QEvent::MouseButtonPress, grip, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dragged, &press);
    // Four pixels below the top edge of the entry above, in the coordinates of the parent: a top
    // of 200 gives y = 204. This relies on both entries having the same parent widget.
    const QPoint target = dragged->parentWidget()->mapToGlobal(QPoint(60, above.top() + 4));
    // A move reports no button as its cause but the left one as held, which is how Qt describes a
    // drag.
    QMouseEvent move(QEvent::MouseMove, dragged->mapFromGlobal(target), target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    clock.start();
    QCoreApplication::sendEvent(dragged, &move);
    // Called directly so that the rebuild falls inside the measured time, whenever the event loop
    // would get to it.
    styles->rebuild();
    drag.push_back(clock.nsecsElapsed() / 1e6);
    // Ends the drag outside the measurement, so the next round starts from a fresh press.
    QMouseEvent up(QEvent::MouseButtonRelease, dragged->mapFromGlobal(target), target, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dragged, &up);
    settle();
  }
  std::printf("styles-drag-step-ms: %.2f ms\n", median(drag));

  // Presets: all built-in presets for a star in a 280 × 600 panel.
  ContainerView presetsContainer(QRect(0, 0, 280, 600));
  presetsContainer.setCanvasRootLayer(layer.get());
  presetsContainer.setDocument(document);
  presetsContainer.setContentViewClassNames({QStringLiteral("StylePresetsContentView")});
  presetsContainer.show();
  auto* presets = qobject_cast<StylePresetsContentView*>(presetsContainer.allContentViews().first());
  layer->setSelectedObjects({});
  settle();
  // False while a cell in view still lacks its image, and also when no cell is in view, so a
  // browser that is still empty does not pass as filled. Items that are not ImageBrowserItem, and
  // those without a cell, are skipped.
  auto everyVisibleThumbnail = [presets] {
    ImageBrowserView* browser = presets->presetsBrowserView();
    const QRect visible = browser->visibleRect();
    int shown = 0;
    for (const auto& item : browser->items()) {
      const auto image = std::dynamic_pointer_cast<ImageBrowserItem>(item);
      ImageBrowserBaseItemView* cell = image ? browser->itemViewForItem(image) : nullptr;
      if (!cell || !cell->geometry().intersects(visible)) continue;
      if (image->imageRef().isNull()) return false;
      ++shown;
    }
    return shown > 0;
  };
  std::vector<double> fill;
  for (int round = 0; round < 5; ++round) {
    // Clearing and settling first makes each round a real change from no selection to one star.
    // The wait below ends when the thumbnails are there or after 20 seconds, and the time is
    // recorded either way.
    layer->setSelectedObjects({});
    settle();
    clock.start();
    layer->setSelectedObjects(ECBaseObjectList{stars.at(round)});
    while (!everyVisibleThumbnail() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    fill.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::printf("style-presets-fill-ms: %.1f ms\n", median(fill));
  // The panels go first, then the layer they point to, then the document that all of them show.
  presetsContainer.teardown();

  container.teardown();
  layer->teardown();
  document->teardown();
  return 0;
}
