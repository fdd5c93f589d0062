// The colour suggestions sheet: opening it over a 500-object design until every tile is painted
// (color-suggestions-open-ms), and one palette drag step on a 200-object design, from setting the colour
// through the generator's update to 7 tiles about 400 points wide rendered live and painted
// (color-suggestions-drag-step-ms). Medians of several runs.
#include "../support/BenchSettings.h"
#include "../support/BenchTiming.h"
#include "ColorSuggestionsSheet.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;
using Tile = ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView;

// Deferred deletions are sent explicitly because processEvents does not deliver them; the events
// they cause are then handled by the second call.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// A document of coloured rectangles and the window its sheets open over. It holds a QWidget, so it
// must be created after the QApplication and be gone before it, which the blocks in main ensure.
struct Design {
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  QWidget window;
  explicit Design(int objects) {
    ECObjectsContainer* c = document->objectsContainer();
    c->setSize(QSizeF(800, 600));
    for (int i = 0; i < objects; ++i) {
      auto o = std::make_shared<ECRectObject>(c);
      // Every frame stays within 800 × 600: x is at most 703 and the width at most 59, y at most
      // 539 and the height at most 54. For i = 20, x is 740 % 740 = 0 and y is 1060 % 540 = 520.
      o->setFrame(QRectF((i * 37) % 740, (i * 53) % 540, 40 + i % 20, 30 + i % 25));
      // Hue, saturation and brightness cycle with periods of 30, 4 and 5, which gives 60 different
      // colours before the sequence repeats.
      o->addFilter(std::make_shared<ECFillWithColorFilter>(
          QColor::fromHsv((i % 30) * 12, 150 + (i % 4) * 25, 110 + (i % 5) * 30)));
      c->addObject(o);
    }
    // 3 columns of about 400 points in the sheet, which is the window less 2.
    window.resize(1222, 900);
    window.show();
    settle();
  }
  ~Design() { document->teardown(); }
};

// True once there are exactly seven tiles, each with an image and at least one counted paint.
// value() gives 0 for a tile not yet in the hash, so unpainted tiles need no entry.
bool everyTileShown(ColorSuggestionsSheet* sheet, const QHash<Tile*, int>& painted) {
  const auto tiles = sheet->collectionView()->suggestionViews();
  if (tiles.size() != 7) return false;
  for (Tile* t : tiles) {
    if (!t->hasCachedImage() || painted.value(t) == 0) return false;
  }
  return true;
}

// Times one opening. The tiles do not exist until the sheet builds them, so the filter sits on the
// application, where it sees the events of every widget, and picks out the tiles by type.
double openMs(Design& d) {
  QHash<Tile*, int> painted;
  struct Filter : QObject {
    QHash<Tile*, int>* painted = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        // Paints of a tile that has no image yet are not counted, so an empty tile cannot end the
        // timing.
        if (auto* tile = qobject_cast<Tile*>(watched); tile && tile->hasCachedImage()) ++(*painted)[tile];
      }
      return false;
    }
  } filter;
  filter.painted = &painted;
  qApp->installEventFilter(&filter);
  QElapsedTimer t;
  t.start();
  auto* sheet = new ColorSuggestionsSheet(d.document->objectsContainerRef());
  sheet->openAsSheetModalForWindow(&d.window);
  while (!everyTileShown(sheet, painted) && t.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Taken before the sheet is closed, so tearing it down is not part of the figure.
  const double ms = t.nsecsElapsed() / 1e6;
  qApp->removeEventFilter(&filter);
  sheet->close();
  settle();
  return ms;
}

// Opens one sheet and makes 40 colour changes on it, between a begin and an end call as a drag
// would. Only the steps are timed.
double dragStepMs(Design& d) {
  auto* sheet = new ColorSuggestionsSheet(d.document->objectsContainerRef());
  sheet->openAsSheetModalForWindow(&d.window);
  QElapsedTimer wait;
  wait.start();
  // Waits for the opening's own renders so they don't run into the first step. The size is tested
  // first, which keeps last() from being called on an empty list.
  while ((sheet->collectionView()->suggestionViews().size() != 7 ||
          !sheet->collectionView()->suggestionViews().last()->hasCachedImage()) &&
         wait.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const auto colour = sheet->suggestionGenerator()->adjustableColors().first();
  colour->setShouldRandomizeAdjustedColor(false);
  settle();
  sheet->paletteViewWillBeginChangingColor(sheet->suggestionsColorPaletteView());
  std::vector<double> runs;
  for (int step = 0; step < 40; ++step) {
    // The count is read before the colour changes; the loop below ends as soon as it differs, even
    // if the render was finished within the setter.
    const int passes = sheet->collectionView()->renderPasses();
    QElapsedTimer t;
    t.start();
    // The first value goes 0, 0.05 up to 0.95 and starts over at step 20, so it differs from the
    // step before each time and there is always a change to render.
    colour->setAdjustedAndSimilarColor(float(step % 20) / 20.0f, 0.4f, 0.6f, 1.0f);
    while (sheet->collectionView()->renderPasses() == passes && t.elapsed() < 5000) QCoreApplication::processEvents();
    // repaint draws at once instead of posting an event, which puts the painting inside the
    // measured time.
    sheet->collectionView()->repaint();
    runs.push_back(t.nsecsElapsed() / 1e6);
  }
  if (sheet->collectionView()->preventsLiveUpdatesDuringChanges())
    std::fprintf(stderr, "live renders were throttled\n");
  sheet->paletteViewDidEndChangingColor(sheet->suggestionsColorPaletteView());
  sheet->close();
  settle();
  return median(runs);
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ECRegisterCoreClasses();
  {
    // The block ends before the next design is built, so the 500-object document and its window
    // don't weigh on the drag figure.
    Design d(500);
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) runs.push_back(openMs(d));
    std::printf("color-suggestions-open-ms: %.2f ms\n", median(runs));
  }
  {
    Design d(200);
    std::printf("color-suggestions-drag-step-ms: %.2f ms\n", dragStepMs(d));
  }
  return 0;
}
