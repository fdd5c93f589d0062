// The canvas view on a 1,000-object document in a 1920 × 1080 window: how long a zoom step and a scroll
// step take from the call to the repainted viewport (the slowest of a series, and the median).
#include "CanvasView.h"
#include "../support/BenchTiming.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"
#include "ECUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
using Bench::median;

// Prints the slowest sample under the plain name and the median under the name with -median added.
// The samples must not be empty, since the largest is dereferenced.
void report(const char* name, const std::vector<double>& samples) {
  std::printf("%s: %.2f ms\n", name, *std::max_element(samples.begin(), samples.end()));
  std::printf("%s-median: %.2f ms\n", name, median(samples));
}
}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir settings;
  // Set before anything else is created, so the preferences live in the temporary folder.
  ECUserDefaults::setStandardUserDefaultsPath(settings.filePath("bench.conf"));
  QApplication app(argc, argv);

  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* c = document->objectsContainer();
  c->setSize(QSizeF(2000, 2000));
  for (int i = 0; i < 1000; ++i) {
    auto rect = std::make_shared<ECRectObject>(c);
    // Spreads the objects while keeping them on the canvas: object 100 lands at (1800, 1500) and
    // measures 80 × 30. The furthest possible right edge is 1899 + 99 = 1998, inside the 2000 wide
    // canvas.
    rect->setFrame(QRectF((i * 37) % 1900, (i * 53) % 1900, 40 + i % 60, 30 + i % 50));
    auto fill = std::make_shared<ECFillWithColorFilter>(rect.get());
    fill->setColor(QColor::fromHsv((i * 7) % 360, 180, 220));
    rect->addFilter(fill);
    c->addObject(rect);
  }

  CanvasView view;
  view.resize(1920, 1080);
  view.show();
  view.setDocument(document);
  view.setZoomFactor(1);
  // Handles the waiting events and paints once untimed, so the first sample does not carry the
  // cost of first showing the document.
  QApplication::processEvents();
  view.viewport()->repaint();

  std::vector<double> zoom;
  const double levels[] = {1.0, 1.5, 2.0, 1.25, 0.75, 0.5, 1.0, 3.0, 1.0};
  for (int round = 0; round < 3; ++round) {
    for (double z : levels) {
      QElapsedTimer t;
      t.start();
      view.setZoomFactor(z);
      // repaint() paints before it returns, where update() would only queue the paint and leave it
      // out of the time.
      view.viewport()->repaint();
      zoom.push_back(t.nsecsElapsed() / 1e6);
    }
  }
  report("canvas-view-zoom-repaint-ms", zoom);

  std::vector<double> scroll;
  view.setZoomFactor(1);
  auto* v = view.verticalScrollBar();
  for (int i = 0; i < 40; ++i) {
    QElapsedTimer t;
    t.start();
    // Wraps to the top past the end: with a maximum of 1000, step 9 goes to 1080 % 1000 = 80. The
    // lower bound of 1 avoids a division by zero when there is nothing to scroll.
    v->setValue((i * 120) % std::max(1, v->maximum()));
    view.viewport()->repaint();
    scroll.push_back(t.nsecsElapsed() / 1e6);
  }
  report("canvas-view-scroll-repaint-ms", scroll);
  view.teardown();
  return 0;
}
