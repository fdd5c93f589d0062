// The edit-tool panels in a 1920 × 1080 document window of 1,000 objects, driven by real events:
//   gradient-step-drag-frame-ms  the slowest of 100 drag moves of one step of a four-step gradient, from the
//                                event to the steps view and the canvas repainted (goal < 16)
//   clipart-panel-open-ms        entering clip-art mode over the whole built library, all categories, until
//                                the panel's items are set and the first screen's thumbnails are requested
//                                (goal < 100; median of 9)
// Prints "name: value unit" lines.
#include "../support/BenchDocument.h"
#include "../support/BenchTiming.h"
#include "../support/BenchSettings.h"
#include "CanvasView.h"
#include "ECCanvasRootLayer.h"
#include "ECClipartManager.h"
#include "ECGradient.h"
#include "ECPathClipartObject.h"
#include "ECUserDefaults.h"
#include "EditGradientObjectToolsModeContentView.h"
#include "ImageBrowserView.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "SelectClipartObjectToolsModeContentView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

using Bench::median;

// Notes the paints of the widgets a measurement waits for.
class PaintWatch : public QObject {
 public:
  // The pointers are compared, never dereferenced. Each widget may appear only once here, since
  // allPainted() compares this list's size with that of a set.
  QList<QWidget*> watched;
  // A set, so a widget painted twice counts once. The measuring code empties it before each move;
  // paints left from an earlier one would end the wait too soon.
  QSet<QWidget*> painted;
  // Installed on the application, this sees an event before its receiver does, so a widget is
  // noted just before it paints. runUntil() tests its condition only between passes of event
  // handling, so by then the painting itself is done as well.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      if (auto* w = qobject_cast<QWidget*>(object); w && watched.contains(w)) painted.insert(w);
    // Returning true would swallow the event, and the widget would not be painted.
    return false;
  }
  bool allPainted() const { return painted.size() == watched.size(); }
};

// Polls without sleeping, so no wake-up delay enters a measured time. The condition is tested
// first: if it already holds, no events are handled. The timeout is checked only between passes,
// so one long handler can overrun it.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

// Delivers the event synchronously: the target's handler has run by the time this returns.
// `buttons` is the state after the event, so a press and a drag move pass the left button and a
// release passes none.
void sendMouse(QWidget* target, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

struct Window {
  MyDocument* document = nullptr;
  QWidget* widget = nullptr;
  explicit Window(const ECRef<ECDocument>& doc) {
    document = new MyDocument(doc);
    widget = document->makeWindow();
    document->windowDidLoad(widget);
    widget->resize(1920, 1080);
    widget->show();
    runUntil([this] { return widget->isVisible(); });
    QCoreApplication::processEvents();
  }
  ~Window() {
    // Closing can leave objects waiting in deleteLater(). processEvents() does not deliver those
    // deletions and no exec() loop runs here, so they are sent explicitly, before the next
    // benchmark builds its window.
    document->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ECCanvasRootLayer* layer() const { return document->mainWindow()->canvasRootLayer(); }
};

// Returns 0 after printing the figure, or 1 if the panel never shows, a move is not repainted or
// too few moves take effect. The filter has to be on the object before the window selects it and
// enters the tool mode for that filter.
int gradientStepDrag(PaintWatch& watch) {
  ECRef<ECDocument> doc = Bench::document(QSizeF(2000, 2000), 1000);
  const ECRef<ECBaseObject> target = doc->objectsContainer()->objects().at(500);
  auto fill = std::make_shared<ECFillWithGradientFilter>();
  QList<ECGradientStepRef> steps;
  const QColor colours[] = {QColor(230, 40, 40), QColor(240, 200, 40), QColor(40, 180, 90), QColor(40, 80, 230)};
  // Puts the steps at 0, 1/3, 2/3 and 1; the float cast keeps the division from truncating to 0.
  for (int i = 0; i < 4; ++i) steps << std::make_shared<ECGradientStep>(float(i) / 3, colours[i]);
  fill->gradient()->setGradientSteps(steps);
  target->addFilter(fill);
  Window window(doc);
  window.layer()->setSelectedObjects(ECBaseObjectList{target});
  window.layer()->enterSingleObjectToolModeForObject(fill);
  EditGradientObjectToolsModeContentView* panel = nullptr;
  // Looks the panel up afresh on each poll, since it may not exist until more events have been
  // handled.
  if (!runUntil([&] {
        panel = window.widget->findChild<EditGradientObjectToolsModeContentView*>();
        return panel && panel->stepsView() && panel->stepsView()->isVisible();
      })) {
    std::fprintf(stderr, "the gradient panel did not show\n");
    return 1;
  }
  QWidget* stepsView = panel->stepsView();
  QWidget* canvas = window.document->mainWindow()->canvasView()->viewport();
  const ECGradientStepRef dragged = steps.at(1);
  // Grabs the second step, at a third of the bar, by the centre of its handle; the moves that
  // follow act on the step picked here.
  sendMouse(stepsView, QEvent::MouseButtonPress, panel->stepsView()->rectForStep(dragged).center(), Qt::LeftButton);
  QCoreApplication::processEvents();
  const QRectF bar = panel->stepsView()->rectForGradient();
  watch.watched = {stepsView, canvas};
  double slowest = 0;
  int repainted = 0;
  // The pointer goes from 0.05 of the bar (i = 0) to 0.05 + 0.018 × 49 = 0.932 (i = 49), then back
  // to 0.05 (i = 99). Moves 49 and 50 share one position.
  for (int i = 0; i < 100; ++i) {
    const float before = dragged->position();
    // Back and forth along the bar in small steps, as a hand moves.
    const double along = 0.05 + 0.018 * (i < 50 ? i : 99 - i);
    watch.painted.clear();
    QElapsedTimer t;
    t.start();
    sendMouse(stepsView, QEvent::MouseMove, QPointF(bar.x() + along * bar.width(), bar.center().y()), Qt::LeftButton);
    // A move that snaps to where the step already is changes nothing and waits for no paint.
    if (dragged->position() != before) {
      if (!runUntil([&] { return watch.allPainted(); })) {
        std::fprintf(stderr, "a drag move was not repainted\n");
        return 1;
      }
      ++repainted;
    }
    // Includes the moves that wait for no paint; they add only their handler's time.
    slowest = std::max(slowest, ms(t));
  }
  // Releases where the last move ended, at 0.05, so the release adds no further travel.
  sendMouse(stepsView, QEvent::MouseButtonRelease, QPointF(bar.x() + 0.05 * bar.width(), bar.center().y()), Qt::NoButton);
  // The filter stays installed for the next benchmark while these widgets go away with the window,
  // so their pointers are dropped.
  watch.watched.clear();
  // Without this check, a drag that had no effect would print a very small figure, because nothing
  // was waited for.
  if (repainted < 50) {
    std::fprintf(stderr, "the drag moved the step only %d times\n", repainted);
    return 1;
  }
  std::printf("gradient-step-drag-frame-ms: %.2f ms\n", slowest);
  window.layer()->exitSingleObjectToolMode();
  QCoreApplication::processEvents();
  return 0;
}

int clipartPanelOpen() {
  ECClipartManager::setLibraryFolder(QStringLiteral(EMBLORA_CLIPART_LIBRARY_DIR));
  if (ECClipartManager::library()->categories.isEmpty()) {
    std::fprintf(stderr, "no clip-art library in %s\n", EMBLORA_CLIPART_LIBRARY_DIR);
    return 1;
  }
  qsizetype symbols = 0;
  for (const auto& category : ECClipartManager::library()->categories) symbols += category.symbols.size();
  // A remembered category could make the panel open on that one alone instead of on the whole
  // library.
  ECPreferenceController::userDefaults()->removeObjectForKey(EmbloraPreference_LastSelectedClipartCategory);
  ECRef<ECDocument> doc = Bench::document(QSizeF(2000, 2000), 1000);
  const ECRef<ECPathClipartObject> clipart = ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QString());
  clipart->setFrame(QRectF(100, 100, 120, 120));
  doc->objectsContainer()->addObject(clipart);
  Window window(doc);
  std::vector<double> runs;
  for (int run = 0; run < 9; ++run) {
    // Selecting and its follow-up events are dealt with before the clock starts, so only entering
    // the mode is timed.
    window.layer()->setSelectedObjects(ECBaseObjectList{clipart});
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    window.layer()->enterSingleObjectToolModeForObject(clipart);
    ImageBrowserView* browser = nullptr;
    const bool shown = runUntil([&] {
      auto* panel = window.widget->findChild<SelectClipartObjectToolsModeContentView*>();
      browser = panel ? panel->clipartSelectionImageBrowserView() : nullptr;
      // The clock stops while the check for missing thumbnails is under way, not once the images
      // are loaded.
      return browser && !browser->items().isEmpty() && browser->isCurrentlyCheckingForMissingImages();
    });
    const double elapsed = ms(t);
    if (!shown) {
      std::fprintf(stderr, "the clip-art panel did not fill\n");
      return 1;
    }
    runs.push_back(elapsed);
    // Guards against timing a partly filled panel. Only a shortfall fails, as the browser may list
    // more items than there are symbols.
    if (run == 0 && browser->items().size() < symbols) {
      std::fprintf(stderr, "the panel lists %lld of %lld symbols\n", qlonglong(browser->items().size()), qlonglong(symbols));
      return 1;
    }
    window.layer()->exitSingleObjectToolMode();
    // The old panel has to be gone before the next run, or findChild() would return it and the
    // wait could end at once.
    runUntil([&] { return !window.widget->findChild<SelectClipartObjectToolsModeContentView*>(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf("clipart-panel-open-ms: %.1f ms (%lld symbols)\n", median(runs), qlonglong(symbols));
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // Declared first, so it is in place before any preference is written and outlives the
  // application object.
  const Bench::PrivateSettings settings;
  ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  QApplication app(argc, argv);
  auto* controller = new MyDocumentController();
  ECDocument::initTempPath();
  PaintWatch watch;
  app.installEventFilter(&watch);
  int status = gradientStepDrag(watch);
  // Runs even if the first benchmark failed; the exit status is non-zero if either did.
  status |= clipartPanelOpen();
  delete controller;
  return status;
}
