// Input routed through the canvas view: clicks, Tab cycling, the Space hand tool, arrow nudging, the
// Ctrl-wheel and pinch zoom, rotation, x-ray with Alt and the context-menu request.
#include "BaseFloatingWidget.h"
#include "CanvasTestFixture.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "TestSupport.h"

#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {
// Plays synthetic mouse, key, wheel and gesture events into a canvas view and checks the
// selection, scroll position, zoom, rotation and rendering mode they leave behind. Mouse, wheel
// and gesture events go to the viewport, keys to the view itself. Sending is synchronous, so most
// results are read right after the call; whatever depends on the window system, such as
// activation, menus and the real pointer, is waited for. Cases that need a canvas build their own
// fixture, whose objects 0 to 2 run from back to front. Press, move and release must come in that
// order, as each builds on the state before it.
void sendMouse(CanvasView* view, QEvent::Type type, const QPoint& p, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* vp = view->viewport();
  // A move is not caused by a button, so its own button is none. Buttons held during it travel in
  // the buttons argument.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(p), QPointF(vp->mapToGlobal(p)), button, buttons, modifiers);
  QApplication::sendEvent(vp, &e);
}

// The buttons argument is the state after the event: the left button is down after the press and
// none is after the release.
void click(CanvasView* view, const QPoint& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  sendMouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton, modifiers);
  sendMouse(view, QEvent::MouseButtonRelease, p, Qt::NoButton, modifiers);
}

// repeat marks the event as auto-repeat, as sent while a key is held down.
void sendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
  QKeyEvent e(type, key, modifiers, QString(), repeat);
  QApplication::sendEvent(to, &e);
}

// The 2 is the number of fingers. What value means depends on the type: a scale change for a zoom,
// degrees for a rotation; begin and end pass 0.
void sendGesture(CanvasView* view, Qt::NativeGestureType type, double value) {
  const QPointF p(50, 50);
  QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, p, p, view->viewport()->mapToGlobal(p), value, QPointF());
  QApplication::sendEvent(view->viewport(), &e);
}

// angle is in eighths of a degree, so 120 is one notch of a common wheel. The pixel delta stays
// empty, as with a mouse and not a touchpad. Returns whether the view took the event.
bool sendWheel(CanvasView* view, const QPoint& angle, Qt::KeyboardModifiers modifiers, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
  const QPointF p(100, 100);
  QWheelEvent e(p, view->viewport()->mapToGlobal(p), QPoint(), angle, Qt::NoButton, modifiers, phase, false);
  QApplication::sendEvent(view->viewport(), &e);
  return e.isAccepted();
}
}  // namespace

class CanvasViewInputTest : public QObject {
  Q_OBJECT
 private slots:
  void aClickSelectsTheObjectUnderThePointer() {
    CanvasTestFixture f;
    // (240, 240) is the centre of the middle rectangle, which spans 200 to 280 both ways. The
    // other two span 20 to 80 and 380 to 430, so only object 1 can be hit.
    click(f.view, f.viewportPointOfCanvasPoint(QPointF(240, 240)));
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{f.objects[1]});
    // The release must have reached the layer too, or the view would still count the mouse as
    // down.
    QVERIFY(!f.view->isMouseDown());
  }

  // Tab walks from front to back, 2, 1, 0 and round to 2; Shift reverses it. Numbers are indexes
  // into the fixture's objects.
  void tabCyclesThroughTheUnlockedObjects_data() {
    QTest::addColumn<int>("selected");  // -1: nothing selected
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    // With nothing selected the walk starts at the front object.
    QTest::newRow("Tab without selection") << -1 << int(Qt::Key_Tab) << 0 << 2;
    QTest::newRow("Tab goes back") << 2 << int(Qt::Key_Tab) << 0 << 1;
    QTest::newRow("Tab wraps to the last") << 0 << int(Qt::Key_Tab) << 0 << 2;
    QTest::newRow("Shift-Tab goes forward") << 0 << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << 1;
    QTest::newRow("Shift-Tab wraps to the first") << 2 << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << 0;
    // Qt usually reports Shift with Tab as a key of its own, so both forms must step forward: here
    // from 1 to 2.
    QTest::newRow("Backtab as Shift-Tab") << 1 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 2;
  }
  void tabCyclesThroughTheUnlockedObjects() {
    QFETCH(int, selected);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    CanvasTestFixture f;
    // For -1 the selection is left as the fixture made it, empty.
    if (selected >= 0) f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[selected]});
    sendKey(f.view, QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{f.objects[expected]});
    QVERIFY(f.view->hasFocus());  // Tab did not move the focus away
  }

  // Only 0 and 1 are unlocked, and the selected object is not among them, so there is no place to
  // step from. The choice falls back to the last unlocked one, 1.
  void tabFromALockedObjectSelectsTheLastUnlockedOne() {
    CanvasTestFixture f;
    f.objects[2]->setLocked(true);
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[2]});
    sendKey(f.view, QEvent::KeyPress, Qt::Key_Tab);
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{f.objects[1]});
  }

  void tabOnACanvasWithoutUnlockedObjectsIsNotTaken() {
    CanvasTestFixture f;
    for (const auto& o : f.objects) o->setLocked(true);
    // Built by hand because sendKey() does not report whether the event was taken.
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(f.view, &e);
    // An untaken Tab stays free for its usual use, moving the focus.
    QVERIFY(!e.isAccepted());
    QVERIFY(f.layer()->selectedObjects().isEmpty());
  }

  // A plain arrow moves by 1 canvas point and Shift makes it 10. Y grows downwards, so up is
  // negative.
  void arrowKeysNudgeTheSelection_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPointF>("moved");
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << QPointF(-1, 0);
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << QPointF(1, 0);
    QTest::newRow("up is towards the top") << int(Qt::Key_Up) << 0 << QPointF(0, -1);
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << QPointF(0, 1);
    QTest::newRow("shift right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << QPointF(10, 0);
  }
  void arrowKeysNudgeTheSelection() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPointF, moved);
    CanvasTestFixture f;
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[1]});
    // The move is measured as a difference, so the case does not depend on where an object's
    // position lies within its frame.
    const QPointF before = f.objects[1]->position();
    QKeyEvent e(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(f.view, &e);
    QVERIFY(e.isAccepted());
    QCOMPARE(f.objects[1]->position() - before, moved);
    QCOMPARE(f.view->horizontalScrollBar()->value(), 0);  // the keys did not scroll the view
  }

  // While Space is held a press starts a pan instead of a click. The case follows one drag through
  // press, moves, an early release of Space and the end of the drag.
  void spaceTurnsClicksIntoPanning() {
    CanvasTestFixture f;
    // At 4 times the size the 500 point canvas is far larger than the view, which gives both
    // scroll bars a range.
    f.view->setZoomFactor(4);
    auto* h = f.view->horizontalScrollBar();
    auto* v = f.view->verticalScrollBar();
    // Starting in the middle leaves room on all sides; at an end the bar would clamp the value and
    // hide a wrong distance.
    h->setValue(h->maximum() / 2);
    v->setValue(v->maximum() / 2);
    const QPoint startOrigin(h->value(), v->value());

    sendKey(f.view, QEvent::KeyPress, Qt::Key_Space);
    sendKey(f.view, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);  // key repeat
    QVERIFY(f.view->isSpaceKeyDown());
    const QPoint p(300, 250);
    sendMouse(f.view, QEvent::MouseButtonPress, p, Qt::LeftButton);
    QVERIFY(!f.view->isMouseDown());  // the layer saw no mouse-down
    sendMouse(f.view, QEvent::MouseMove, p + QPoint(40, 30), Qt::LeftButton);
    // The content follows the pointer, so moving 40 to the right lowers the scroll value by 40.
    QCOMPARE(QPoint(h->value(), v->value()), startOrigin - QPoint(40, 30));
    // Releasing Space before the button keeps the drag a pan.
    sendKey(f.view, QEvent::KeyRelease, Qt::Key_Space);
    QVERIFY(!f.view->isSpaceKeyDown());
    sendMouse(f.view, QEvent::MouseMove, p + QPoint(60, 30), Qt::LeftButton);
    // Offsets count from the press point and not from the last move: the total is now 60, not 40
    // plus 60.
    QCOMPARE(QPoint(h->value(), v->value()), startOrigin - QPoint(60, 30));
    sendMouse(f.view, QEvent::MouseButtonRelease, p + QPoint(60, 30), Qt::NoButton);
    // Neither the press nor the release of the pan may have selected anything.
    QVERIFY(f.layer()->selectedObjects().isEmpty());
    // The next click reaches the layer again.
    click(f.view, f.viewportPointOfCanvasPoint(QPointF(240, 240)));
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{f.objects[1]});
  }

  // The reverse order of the case above: the press has already gone to the layer when Space goes
  // down. The release must follow it there, or the layer would keep an unfinished drag.
  void aDragThatMeetsSpaceStillEndsOnTheLayer() {
    CanvasTestFixture f;
    const QPoint p = f.viewportPointOfCanvasPoint(QPointF(240, 240));
    sendMouse(f.view, QEvent::MouseButtonPress, p, Qt::LeftButton);
    QVERIFY(f.view->isMouseDown());
    sendKey(f.view, QEvent::KeyPress, Qt::Key_Space);
    sendMouse(f.view, QEvent::MouseButtonRelease, p, Qt::NoButton);
    QVERIFY(!f.view->isMouseDown());
    QVERIFY(!f.layer()->userIsCurrentlyModifyingObjects());
    sendKey(f.view, QEvent::KeyRelease, Qt::Key_Space);
  }

  // Only Ctrl with a real turn of the wheel zooms. One notch takes 1.0 to 1.04; the momentum that
  // follows a swipe is left out, so the factor stays 1.0.
  void ctrlWheelZooms_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("expected");
    QTest::newRow("ctrl, one notch up") << int(Qt::ControlModifier) << int(Qt::NoScrollPhase) << 1.04;
    QTest::newRow("ctrl, momentum") << int(Qt::ControlModifier) << int(Qt::ScrollMomentum) << 1.0;
    QTest::newRow("no ctrl scrolls") << 0 << int(Qt::NoScrollPhase) << 1.0;
  }
  void ctrlWheelZooms() {
    QFETCH(int, modifiers);
    QFETCH(int, phase);
    QFETCH(double, expected);
    CanvasTestFixture f;
    // Waits until the window system has made the window active before the wheel and key events are
    // sent.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.view->setZoomFactor(1);
    sendWheel(f.view, QPoint(0, 120), Qt::KeyboardModifiers(modifiers), Qt::ScrollPhase(phase));
    // The factor comes from floating-point arithmetic, so it is compared with a tolerance.
    QVERIFY(std::abs(f.view->zoomFactor() - expected) < 1e-9);
    // Releasing Ctrl ends the interactive zoom.
    sendKey(f.view, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    // The press is sent without the modifier and the release with it: the state just before each
    // event.
    sendKey(f.view, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(!f.layer()->isZooming());
  }

  void wheelDoesNotScrollWhileObjectsAreBeingModified() {
    CanvasTestFixture f;
    // Gives the scroll bar a range. Without one its value could not change and the check would
    // prove nothing.
    f.view->setZoomFactor(4);
    const QPoint p = f.viewportPointOfCanvasPoint(QPointF(240, 240));
    sendMouse(f.view, QEvent::MouseButtonPress, p, Qt::LeftButton);
    // The press alone is not relied on: the move makes it a drag, which the next check confirms
    // before the wheel is tried.
    sendMouse(f.view, QEvent::MouseMove, p + QPoint(20, 20), Qt::LeftButton);
    QVERIFY(f.layer()->userIsCurrentlyModifyingObjects());
    const int before = f.view->verticalScrollBar()->value();
    sendWheel(f.view, QPoint(0, -120), Qt::NoModifier);
    QCOMPARE(f.view->verticalScrollBar()->value(), before);
    // Ends the drag before the fixture takes the view down.
    sendMouse(f.view, QEvent::MouseButtonRelease, p + QPoint(20, 20), Qt::NoButton);
  }

  // One gesture runs from begin to end and remembers whether it has rotated. After that, zoom
  // steps are ignored until the next begin.
  void pinchZoomsAndRotationStopsIt() {
    CanvasTestFixture f;
    f.view->setZoomFactor(1);
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[1]});
    sendGesture(f.view, Qt::BeginNativeGesture, 0);
    sendGesture(f.view, Qt::ZoomNativeGesture, 0.1);
    // A step adds twice its value to the factor: 1.0 + 2 × 0.1 = 1.2.
    QVERIFY(std::abs(f.view->zoomFactor() - 1.2) < 1e-9);
    sendGesture(f.view, Qt::RotateNativeGesture, 5);
    // Rotation is doubled as well: 5 degrees of the gesture turn the selected object by 10.
    QVERIFY(std::abs(f.objects[1]->rotation() - 10) < 1e-6);
    sendGesture(f.view, Qt::ZoomNativeGesture, 0.1);  // no zoom after a rotation in this gesture
    QVERIFY(std::abs(f.view->zoomFactor() - 1.2) < 1e-9);
    sendGesture(f.view, Qt::EndNativeGesture, 0);
    QVERIFY(!f.layer()->isZooming());
    // The next gesture zooms again.
    sendGesture(f.view, Qt::BeginNativeGesture, 0);
    sendGesture(f.view, Qt::ZoomNativeGesture, -0.1);
    sendGesture(f.view, Qt::EndNativeGesture, 0);
    // Steps add and do not multiply: 1.2 - 2 × 0.1 = 1.0, where scaling by 0.8 would give 0.96.
    QVERIFY(std::abs(f.view->zoomFactor() - 1.0) < 1e-9);
  }

  // Modes are 0 for full, 1 for pixel-aligned and 2 for wireframe. Holding Alt shows wireframe
  // from 0 or 1 and full from 2, but changes nothing while a floating widget is open.
  void altShowsTheXrayView_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("widgetOpen");
    QTest::addColumn<int>("whileHeld");
    QTest::newRow("full shows wireframe") << 0 << false << 2;
    QTest::newRow("pixel-aligned shows wireframe") << 1 << false << 2;
    QTest::newRow("wireframe shows full") << 2 << false << 0;
    QTest::newRow("an open widget keeps the view") << 0 << true << 0;
  }
  void altShowsTheXrayView() {
    QFETCH(int, mode);
    QFETCH(bool, widgetOpen);
    QFETCH(int, whileHeld);
    CanvasTestFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.view->setRenderingMode(ECRenderingMode(mode));
    QPointer<BaseFloatingWidget> widget;
    if (widgetOpen) {
      widget = new BaseFloatingWidget;
      widget->showAttachedToView(f.view, QSizeF(50, 50), BaseFloatingWidget::MaxYEdge);
      // Showing the widget may take the activation, so the window is made active again before the
      // Alt key is sent.
      f.window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    }
    sendKey(f.view, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QCOMPARE(f.view->renderingMode(), ECRenderingMode(whileHeld));
    sendKey(f.view, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    // The release must bring back the mode set before, so pixel-aligned returns to 1 and not to 0.
    QCOMPARE(f.view->renderingMode(), ECRenderingMode(mode));
    QVERIFY(!f.view->isXrayActive());
    // Closes the widget of the last row while the view it is attached to still exists.
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
  }

  // The outline of the object under the pointer follows the pointer through what happens while it rests or
  // is held elsewhere: it names the object under the pointer afterwards, none when none is.
  void theHoverFollowsThePointer_data() {
    QTest::addColumn<int>("hovered");  // index of the object first pointed at
    QTest::addColumn<std::function<void(CanvasTestFixture&)>>("action");
    QTest::addColumn<int>("expected");  // -1: none
    using Action = std::function<void(CanvasTestFixture&)>;
    // Builds an action that opens a context menu, moves the pointer and closes the menu. The
    // target is a function because the fixture does not exist yet when the rows are made; it is
    // captured by value to outlive this function.
    const auto menuClosedWithThePointerAt = [](std::function<QPoint(CanvasTestFixture&)> where) {
      return Action([where](CanvasTestFixture& f) {
        QPointer<QMenu> shown;
        f.view->setContextMenuProvider([&](CanvasView*, const CanvasContextMenuRequest&) {
          shown = new QMenu;
          shown->addAction(QStringLiteral("Entry"));
          return shown.data();
        });
        // Uses the real pointer, which the test has already put on the hovered object.
        const QPoint p = f.view->viewport()->mapFromGlobal(QCursor::pos());
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, QCursor::pos());
        QApplication::sendEvent(f.view->viewport(), &e);
        // A failing check inside an action leaves only the action; the test itself asks afterwards
        // whether one has failed.
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        // The menu holds the pointer: the canvas hears nothing of its moves.
        QCursor::setPos(where(f));
        QApplication::processEvents();
        shown->close();
      });
    };
    // 300 points beyond the bottom right corner is outside the window whatever its size.
    QTest::newRow("the pointer leaves the window") << 1 << Action([](CanvasTestFixture& f) {
      QCursor::setPos(f.window->geometry().bottomRight() + QPoint(300, 300));
    }) << -1;
    QTest::newRow("a menu closes with the pointer outside the window")
        << 1 << menuClosedWithThePointerAt([](CanvasTestFixture& f) { return f.window->geometry().bottomRight() + QPoint(300, 300); }) << -1;
    QTest::newRow("a menu closes with the pointer on another object")
        << 1 << menuClosedWithThePointerAt([](CanvasTestFixture& f) {
             return f.view->viewport()->mapToGlobal(f.viewportPointOfCanvasPoint(f.objects[0]->frame().center()));
           }) << 0;
    QTest::newRow("a window opens over the resting pointer") << 1 << Action([](CanvasTestFixture& f) {
      // As a child of the fixture's window the panel goes away with it at the latest.
      auto* panel = new QWidget(f.window.get(), Qt::Tool);
      panel->setAttribute(Qt::WA_DeleteOnClose);
      // 200 by 200 and shifted by 100, so the pointer rests in its middle.
      panel->setGeometry(QRect(QCursor::pos() - QPoint(100, 100), QSize(200, 200)));
      panel->show();
      panel->activateWindow();
      QTRY_VERIFY(panel->isActiveWindow());
    }) << -1;
    // The top left object moves towards the middle of the view, away from the pointer.
    QTest::newRow("zoomed out under the resting pointer") << 0 << Action([](CanvasTestFixture& f) { f.view->setZoomFactor(0.5); }) << -1;
    QTest::newRow("scrolled under the resting pointer") << 1 << Action([](CanvasTestFixture& f) {
      QScrollBar* bar = f.view->verticalScrollBar();
      // Checked first because the bar would clamp a value beyond its end, leaving the object under
      // the pointer.
      QVERIFY(bar->maximum() - bar->minimum() >= 120);
      // The pointer rests at the object's centre, 40 points from its edge at zoom 1, so 120
      // carries the object well clear of it.
      bar->setValue(bar->value() + 120);
    }) << -1;
  }
  // Points at one object, waits for its outline, runs the row's action and then expects the
  // outline the row names.
  void theHoverFollowsThePointer() {
    QFETCH(int, hovered);
    QFETCH(std::function<void(CanvasTestFixture&)>, action);
    QFETCH(int, expected);
    // Tall enough to scroll by the middle object's height.
    CanvasTestFixture f(QSize(600, 400), QSizeF(500, 700));
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    const QPoint at = f.view->viewport()->mapToGlobal(f.viewportPointOfCanvasPoint(f.objects[hovered]->frame().center()));
    QCursor::setPos(at);
    // The real pointer moves through the window system, so the hover arrives some time later.
    QTRY_COMPARE(f.layer()->hoveredObject(), f.objects[hovered]);
    action(f);
    // Without this a check that failed inside the action would be followed by a misleading second
    // failure here.
    if (QTest::currentTestFailed()) return;
    const ECBaseObjectRef want = expected < 0 ? ECBaseObjectRef() : f.objects[expected];
    QTRY_COMPARE(f.layer()->hoveredObject(), want);
    // And it stays so once every event is in.
    QApplication::processEvents();
    // The wait above stops at the first match, so a late event could still change the outline;
    // this second look catches it.
    QCOMPARE(f.layer()->hoveredObject(), want);
  }

  // asked tells whether the menu provider should be called at all: not with Shift held and not on
  // a canvas the user cannot edit.
  void contextMenuRequests_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<double>("zoom");
    QTest::newRow("plain") << 0 << true << true << 1.0;
    // The objects under the pointer are found at the pointer whatever the zoom.
    QTest::newRow("plain at 200 %") << 0 << true << true << 2.0;
    QTest::newRow("shift held") << int(Qt::ShiftModifier) << true << false << 1.0;
    QTest::newRow("preview canvas") << 0 << false << false << 1.0;
  }
  void contextMenuRequests() {
    QFETCH(int, modifiers);
    QFETCH(bool, editable);
    QFETCH(bool, asked);
    QFETCH(double, zoom);
    CanvasTestFixture f;
    f.view->setZoomFactor(zoom);
    f.layer()->setIsUserEditible(editable);
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[0]});
    // Stays empty unless the provider runs, which tells a request that was never made from one
    // with empty lists.
    std::optional<CanvasContextMenuRequest> seen;
    f.view->setContextMenuProvider([&](CanvasView*, const CanvasContextMenuRequest& r) -> QMenu* {
      seen = r;
      // Without a menu nothing opens, so the case need not close anything.
      return nullptr;
    });
    const QPoint p = f.viewportPointOfCanvasPoint(QPointF(240, 240));
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, f.view->viewport()->mapToGlobal(p), Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(f.view->viewport(), &e);
    QCOMPARE(seen.has_value(), asked);
    if (seen) {
      // The click lands on object 1 while object 0 is selected: the request reports the two
      // separately and the selection is not changed by it.
      QCOMPARE(seen->selectedObjects, ECBaseObjectList{f.objects[0]});
      QVERIFY(seen->orderedObjectsUnderMouse.contains(f.objects[1]));
      QVERIFY(!seen->orderedObjectsUnderMouse.contains(f.objects[2]));
    }
  }

  void theFirstSelectedTextGivesTheFontAndFontChangesReachEveryText() {
    CanvasTestFixture f;
    auto text = std::make_shared<ECTextObject>(f.container());
    text->textContainer()->setText(QStringLiteral("Logo"));
    // Takes a copy, changes only the size and sets it back, so the other font properties stay as
    // they were.
    QFont font = text->font();
    font.setPointSizeF(33);
    text->textContainer()->setFont(font);
    f.container()->addObject(text);
    QSignalSpy spy(f.view, &CanvasView::selectedFontChanged);
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[0], text});
    // Selecting two objects at once reports the font once, and the rectangle before the text does
    // not get in the way.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().value<QFont>().pointSizeF(), 33.0);

    // Takes a function instead of a finished font: it gets the current font and returns the
    // changed one. Bold is added this way while the size of 33 survives.
    f.view->changeFont([](const QFont& current) {
      QFont bolder = current;
      bolder.setBold(true);
      return bolder;
    });
    QVERIFY(text->font().bold());
    QCOMPARE(text->font().pointSizeF(), 33.0);
  }

  // The negative half matters: -10.5 must become -11, where rounding by adding a half and flooring
  // would give -10.
  void eventPointsAreRoundedHalvesAwayFromZero_data() {
    QTest::addColumn<QPointF>("in");
    QTest::addColumn<QPointF>("out");
    QTest::newRow("halves") << QPointF(10.5, -10.5) << QPointF(11, -11);
    QTest::newRow("below half") << QPointF(3.49, 7.2) << QPointF(3, 7);
    QTest::newRow("whole") << QPointF(4, 5) << QPointF(4, 5);
  }
  void eventPointsAreRoundedHalvesAwayFromZero() {
    QFETCH(QPointF, in);
    QFETCH(QPointF, out);
    QCOMPARE(CanvasView::roundedPoint(in), out);
  }

  // Qt's Control maps to Command and Qt's Meta to Control, so the names cross over. Flags held
  // together are combined and none is lost.
  void modifierFlagsMapCtrlToCommandAndAltToOption() {
    QCOMPARE(CanvasView::modifierFlagsFromQt(Qt::ControlModifier), ECModifierFlags(ECModifierCommand));
    QCOMPARE(CanvasView::modifierFlagsFromQt(Qt::AltModifier | Qt::ShiftModifier), ECModifierFlags(ECModifierOption | ECModifierShift));
    QCOMPARE(CanvasView::modifierFlagsFromQt(Qt::MetaModifier), ECModifierFlags(ECModifierControl));
  }
};

int main(int argc, char** argv) {
  // Has to run before the application object is built, as that reads the environment in its
  // constructor.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  CanvasViewInputTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_canvasview_input.moc"
