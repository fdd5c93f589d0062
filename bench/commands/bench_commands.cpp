// The commands over a 1,000-object document: a right click over 12 stacked objects to the context menu
// shown (its object images rendered off the main thread), the one validation pass after selecting 100
// objects, and a 16-suggestion styles submenu opening at scale 2 with its previews. Prints "name: value unit".
#include "CommandValidator.h"
#include "../support/BenchTiming.h"
#include "ECBaseFilter.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECStarObject.h"
#include "../support/BenchSettings.h"
#include "FilterMenuBuilder.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "ObjectsOptionsMenuBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;

// 1,000 stars, the last 12 stacked on (250, 250).
ECBaseObjectList fill(ECObjectsContainer* c) {
  ECBaseObjectList all;
  for (int i = 0; i < 1000; ++i) {
    auto s = std::make_shared<ECStarObject>(c);
    const bool stacked = i >= 988;
    s->setFrame(stacked ? QRectF(230 - (i - 988), 230, 40 + (i - 988), 40) : QRectF(320 + (i * 37) % 400, 10 + (i * 53) % 400, 30, 30));
    s->setUserName(QStringLiteral("Star %1").arg(i + 1));
    c->addObject(s);
    all << s;
  }
  return all;
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  QApplication app(argc, argv);
  auto* controller = new MyDocumentController();
  ECDocument::initTempPath();

  auto* doc = new MyDocument();
  controller->addDocument(doc);
  doc->makeWindowControllers();
  MainWindow* window = doc->mainWindow();
  ECCanvasRootLayer* layer = window->canvasRootLayer();
  const ECBaseObjectList all = fill(doc->objectsContainer());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

  // The right click: the objects under the pointer, the menu built and shown.
  layer->setSelectedObjects(ECBaseObjectList{all.last()});
  std::vector<double> menuTimes;
  const QPointF point(250, 250);
  for (int round = 0; round < 20; ++round) {
    QElapsedTimer clock;
    clock.start();
    const ECBaseObjectList under = layer->compositor()->orderedObjectsOnPoint(point * layer->zoomFactor(), false, layer->selectedObjects());
    auto* builder = new ObjectsOptionsMenuBuilder(layer, window->layersContentView(), window);
    QMenu* menu = builder->menuForSelectedObjects(layer->selectedObjects(), under, 2.0);
    if (menu) menu->popup(QPoint(100, 100));
    menuTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
    if (round == 0 && under.size() != 12) std::fprintf(stderr, "objects under the pointer: %d\n", int(under.size()));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    if (menu) menu->close();
    QCoreApplication::processEvents();
  }
  std::printf("context-menu-1000-ms: %.2f ms\n", median(menuTimes));

  // The one validation pass after 100 of the 1,000 objects were selected.
  std::vector<double> passes;
  CommandValidator* validator = window->commandValidator();
  for (int round = 0; round < 30; ++round) {
    layer->setSelectedObjects(all.mid(round * 10, 100));
    QElapsedTimer clock;
    clock.start();
    validator->validate();
    passes.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::printf("command-validation-1000-ms: %.3f ms\n", median(passes));

  // The styles submenu with the most suggestions (16) opening at scale 2: entries and previews.
  const ECBaseObjectRef star = all.first();
  const ECClassInfo* richest = nullptr;
  int most = 0;
  for (const ECClassInfo* cls : ECBaseFilter::filterClassesForObjects({star})) {
    const int n = int(ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(*cls, doc->objectsContainer()).size());
    if (n > most) most = n, richest = cls;
  }
  if (richest) {
    std::vector<double> opens;
    for (int round = 0; round < 10; ++round) {
      QElapsedTimer clock;
      clock.start();
      QMenu* menu = FilterMenuBuilder::suggestionsSubMenuForFilterClass(*richest, {star}, [](QAction*) {}, 2.0);
      FilterMenuBuilder::menuNeedsUpdate(menu);
      opens.push_back(double(clock.nsecsElapsed()) / 1e6);
      delete menu;
    }
    if (most != FilterMenuBuilder::maximumSuggestions) std::fprintf(stderr, "suggestions: %d\n", most);
    std::printf("filter-submenu-open-ms: %.1f ms\n", median(opens));
  }
  doc->close();
  QCoreApplication::processEvents();
  return 0;
}
