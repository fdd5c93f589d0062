// Rebuilding the colours adjust view for a document of 200 colours at width 300.
// Prints "name: value unit" lines (the median of several runs).
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"
#include "ECUserDefaults.h"
#include "ObjectsContainerColorsAdjustView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  QTemporaryDir dir;
  ECUserDefaults::setStandardUserDefaultsPath(dir.filePath("settings.ini"));
  // Qt picks its platform plugin while the application object is constructed, so this must come
  // first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // Outlives the document, whose container keeps working with it through a plain pointer.
  ECUndoManager undo;
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* container = document->objectsContainer();
  container->setUndoManager(&undo);
  {
    ECUndoRegistrationDisabler off(&undo);
    for (int i = 0; i < 200; ++i) {
      auto o = std::make_shared<ECRectObject>(container);
      o->setFrame(QRectF((i % 20) * 25, (i / 20) * 25, 20, 20));
      // 7 and 360 share no factor, so the 200 hues all differ. For i = 100 the colour is hue 340,
      // saturation 180, value 170.
      o->addFilter(std::make_shared<ECFillWithColorFilter>(QColor::fromHsv((i * 7) % 360, 80 + i % 170, 60 + (i * 3) % 190)));
      container->addNewlyCreatedObject(o);
    }
  }
  ECCanvasRootLayer layer;
  layer.setDocument(document);

  QWidget window;
  window.resize(300, 1200);
  auto* view = new ObjectsContainerColorsAdjustView(QRect(0, 0, 300, 100), container, &layer, &window);
  view->resize(300, view->requiredHeightForWidth(300, 1200));
  window.show();
  // Handles the events of the first showing before the clock starts.
  QCoreApplication::processEvents();

  std::vector<double> runs;
  for (int run = 0; run < 15; ++run) {
    QElapsedTimer t;
    t.start();
    view->rebuild();
    runs.push_back(t.nsecsElapsed() / 1e6);
    // Replaced views that wait for deleteLater() are freed between runs, outside the measurement,
    // so they do not pile up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  std::sort(runs.begin(), runs.end());
  // A wrong count is only reported on standard error; the figure is still printed and the exit
  // code stays 0.
  if (view->colorViews().size() != 200) std::fprintf(stderr, "expected 200 swatches, got %d\n", int(view->colorViews().size()));
  std::printf("colors-adjust-rebuild-200-ms: %.2f ms\n", runs[runs.size() / 2]);
  // The view was given pointers to the container and the layer, so it is torn down before the
  // layer.
  view->teardown();
  layer.teardown();
  return 0;
}
