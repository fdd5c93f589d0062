// The colour picker: opening its widget for a document with 40 user and 400 canvas colours, up to the
// first painted frame, and one wheel drag step on a colour that 1,000 objects share (the handle is split
// off, the colour written, the chooser and the swatch control brought up to date and painted).
// Prints "name: value unit" lines (medians).
#include "BaseFloatingWidget.h"
#include "../support/BenchTiming.h"
#include "ColorPickerColorChooserColorWheelView.h"
#include "ColorPickerColorChooserView.h"
#include "ColorPickerControlView.h"
#include "ColorPickerView.h"
#include "ColorPickerWidget.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "../support/BenchSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;

// Installed on the application, it sees the events of all its widgets and keeps only paints whose
// top-level window is the watched one. It answers false so that events still reach their
// receivers. The flag only ever goes up here; the caller lowers it before each wait.
class PaintWatch : public QObject {
 public:
  QWidget* window = nullptr;
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && window) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && w->window() == window) painted = true;
    }
    return false;
  }
};

// The undo manager is declared before the container that points to it, so it is destroyed after
// it. The destructor drops the handles first, while the container they were made for is still
// whole.
struct Document {
  ECUndoManager undo;
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  QList<ECRef<ECColorHandle>> handles;
  Document() { container->setUndoManager(&undo); }
  ~Document() {
    handles.clear();
    container->teardown();
  }
  // The list keeps a reference to each handle, so a colour stays shared by all of them even when
  // the caller ignores the result.
  ECRef<ECColorHandle> handle(const ECRef<ECColor>& c) {
    auto h = std::make_shared<ECColorHandle>(container->colorsContainer());
    h->setColor(c);
    handles << h;
    return h;
  }
  ECRef<ECColor> color(int i, bool user) {
    ECRef<ECColor> c = container->colorsContainer()->newColor();
    // The divisors 17, 29 and 7 have no common factor, so colours repeat only after 3451 indices.
    // Index 100 gives 15/17, 13/29 and 2/7.
    c->setRGBA(float(i % 17) / 17, float(i % 29) / 29, float(i % 7) / 7, 1);
    c->setIsUserCreated(user);
    return c;
  }
};

// A move changes no button, hence NoButton, while the held left button makes it a drag. sendEvent
// delivers it before returning.
void sendMove(QWidget* view, QPointF p) {
  QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(view, &move);
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QWidget window;
  window.setGeometry(600, 200, 200, 100);
  window.show();

  // Opening.
  std::vector<double> open;
  {
    Document doc;
    for (int i = 0; i < 40; ++i) doc.color(i, true);
    ECRef<ECColorHandle> edited;
    // After the loop, edited is the handle of the last canvas colour, the one made from index 499.
    for (int i = 0; i < 400; ++i) edited = doc.handle(doc.color(100 + i, false));
    QCoreApplication::processEvents();
    PaintWatch watch;
    app.installEventFilter(&watch);
    for (int run = 0; run < 15; ++run) {
      QElapsedTimer timer;
      timer.start();
      auto* widget = new ColorPickerWidget(edited, nullptr);
      widget->showAttachedToView(&window, QSizeF(), BaseFloatingWidget::MinXEdge);
      watch.window = widget->popover();
      watch.painted = false;
      while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      open.push_back(timer.nsecsElapsed() / 1e6);
      widget->close();
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      // processEvents does not deliver deferred deletes, so they are sent explicitly; otherwise
      // widgets queued for deletion could pile up over the runs.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    app.removeEventFilter(&watch);
  }

  // One drag step on a shared colour.
  std::vector<double> step;
  {
    Document doc;
    const ECRef<ECColor> shared = doc.color(1, false);
    // These 999 handles and the one below make the 1,000 that share the colour.
    for (int i = 0; i < 999; ++i) doc.handle(shared);
    const ECRef<ECColorHandle> mine = doc.handle(shared);
    ColorPickerControlView control(QRect(10, 10, 60, 24), mine, &window);
    control.show();
    ColorPickerView picker(QRect(0, 0, 240, 430), mine, &control);
    picker.show();
    picker.start();
    QWidget* wheel = picker.colorChooserView()->colorWheelView();
    QCoreApplication::processEvents();
    for (int run = 0; run < 41; ++run) {
      mine->setColor(shared);  // shared again: the step splits it off anew
      QCoreApplication::processEvents();
      QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(100, 100));
      QCoreApplication::processEvents();
      QElapsedTimer timer;
      timer.start();
      // The x position runs from 110 to 139 and then starts over at 110, so successive steps land
      // on different points.
      sendMove(wheel, QPointF(110 + run % 30, 80));
      // Inside the timed span, so that the repaints the move asks for are counted; the press and
      // the release are not.
      QCoreApplication::processEvents();
      step.push_back(timer.nsecsElapsed() / 1e6);
      QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(110, 80));
    }
    picker.stop();
  }

  std::printf("color-picker-open-ms: %.2f ms\n", median(open));
  std::printf("color-picker-drag-step-ms: %.3f ms\n", median(step));
  return 0;
}
