// Touch-screen input on the canvas view: two fingers zoom about their centre and pan, turning them turns the
// selection instead, one finger is the mouse, and a second finger takes back what the first one began.
#include "CanvasTestFixture.h"
#include "TestSupport.h"

#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <cmath>

namespace {
// Created on the first call, which comes after main() has built the QApplication, and then reused,
// so that all events of a gesture come from one and the same device.
QPointingDevice* touchScreen() {
  static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return device;
}

// Plays a two-finger gesture with the fixed touch ids 0 and 1, which let the view follow each
// finger from event to event. The last positions are kept so that release() lifts the fingers
// where they were. Nothing is lifted automatically: a test has to call release() itself.
struct Fingers {
  QWidget* target;
  QPoint a, b;
  explicit Fingers(QWidget* w) : target(w) {}
  void press(const QPoint& first, const QPoint& second) {
    a = first;
    b = second;
    // touchEvent returns a temporary that sends its points when it is destroyed at the end of the
    // statement, so both fingers go down in one event and not in two.
    QTest::touchEvent(target, touchScreen()).press(0, a).press(1, b);
  }
  void move(const QPoint& first, const QPoint& second) {
    a = first;
    b = second;
    QTest::touchEvent(target, touchScreen()).move(0, a).move(1, b);
  }
  void release() { QTest::touchEvent(target, touchScreen()).release(0, a).release(1, b); }
};

// Converts from canvas to layer coordinates and then takes off the scrolled offset. A layer point
// of (500, 400) with the visible part starting at (200, 150) appears at (300, 250) in the
// viewport.
QPointF viewportPointOf(const CanvasTestFixture& f, const QPointF& canvas) {
  return f.layer()->convertPointFromCanvasCoordinatesToRootLayer(canvas) - f.view->visibleRect().topLeft();
}
// The way back from viewportPointOf. Taken before a gesture, it gives the spot of the canvas whose
// place on the screen is checked afterwards.
QPointF canvasPointUnder(const CanvasTestFixture& f, const QPointF& viewport) {
  return f.layer()->convertPointFromRootLayerToCanvasCoordinates(f.view->viewPointFromViewportPoint(viewport));
}
double length(const QPointF& p) { return std::hypot(p.x(), p.y()); }
}  // namespace

class CanvasViewTouchTest : public QObject {
  Q_OBJECT
 private slots:
  void pinchZoomsAboutTheFingers_data() {
    QTest::addColumn<double>("startZoom");
    // How far each finger moves outwards from its start 50 pixels from the centre. The expected
    // zoom is startZoom × (50 + spread) / 50: 1.5 × 100 / 50 = 3 and 4 × 25 / 50 = 2. The last row
    // would reach 6 × 150 / 50 = 18 and is held at 8.
    QTest::addColumn<int>("spread");
    QTest::addColumn<double>("zoom");
    QTest::newRow("spread to twice the distance") << 1.5 << 50 << 3.0;
    QTest::newRow("pinch to half") << 4.0 << -25 << 2.0;
    QTest::newRow("stops at 800 %") << 6.0 << 100 << 8.0;
  }
  void pinchZoomsAboutTheFingers() {
    QFETCH(double, startZoom);
    QFETCH(int, spread);
    QFETCH(double, zoom);
    CanvasTestFixture f;
    f.view->setZoomFactor(startZoom);
    // Off the view's centre, so that keeping the centre of the view would not pass.
    const QPoint centre(220, 180);
    const QPointF anchor = canvasPointUnder(f, centre);
    Fingers fingers(f.view->viewport());
    fingers.press(centre - QPoint(50, 0), centre + QPoint(50, 0));
    // A step about halfway. For -25 the integer division gives -12, which does no harm, as both
    // fingers move alike and the final zoom must depend only on the last distance.
    fingers.move(centre - QPoint(50 + spread / 2, 0), centre + QPoint(50 + spread / 2, 0));
    fingers.move(centre - QPoint(50 + spread, 0), centre + QPoint(50 + spread, 0));
    QVERIFY(f.layer()->isZooming());
    QVERIFY2(std::abs(f.view->zoomFactor() - zoom) < 1e-6, qPrintable(QString::number(f.view->zoomFactor())));
    // The row held at the maximum checks the factor alone; the others also check that the canvas
    // point stayed under the fingers, give or take rounding to pixels.
    if (zoom < CanvasView::maximumZoomFactor) {
      QVERIFY2(length(viewportPointOf(f, anchor) - QPointF(centre)) < 1.5,
               qPrintable(QDebug::toString(viewportPointOf(f, anchor))));
    }
    fingers.release();
    QVERIFY(!f.layer()->isZooming());
    QVERIFY(!f.layer()->userIsCurrentlyModifyingObjects());
    QVERIFY(!f.view->isMouseDown());
    // Zooming changes the view and not the document, so it must leave nothing to undo.
    QVERIFY(!f.undo.canUndo());
  }

  void twoFingersPan() {
    CanvasTestFixture f;
    f.view->setZoomFactor(3);
    const QPoint centre(300, 250);
    const QPointF anchor = canvasPointUnder(f, centre);
    Fingers fingers(f.view->viewport());
    fingers.press(centre - QPoint(40, 0), centre + QPoint(40, 0));
    // Both fingers shift by (30, -20) and stay 80 pixels apart, so the zoom must hold while the
    // canvas point follows from (300, 250) to (330, 230).
    fingers.move(centre - QPoint(40, 0) + QPoint(30, -20), centre + QPoint(40, 0) + QPoint(30, -20));
    QCOMPARE(f.view->zoomFactor(), 3.0);
    QVERIFY(length(viewportPointOf(f, anchor) - QPointF(centre + QPoint(30, -20))) < 1.5);
    fingers.release();
  }

  void turningFingersTurnTheSelectionAndStopTheZoom() {
    CanvasTestFixture f;
    f.view->setZoomFactor(1);
    f.layer()->setSelectedObjects(ECBaseObjectList{f.objects[1]});
    const QPoint centre(300, 250);
    Fingers fingers(f.view->viewport());
    fingers.press(centre - QPoint(60, 0), centre + QPoint(60, 0));
    // Clockwise on the screen (y down), in steps, at the same distance.
    for (int degrees : {10, 20, 30}) {
      const double r = degrees * M_PI / 180;
      // Touch points are whole pixels, so the angle is only approximate: for 30 degrees the arm is
      // (52, 30), about 29.98 degrees and 60.03 long. The tolerance of one degree below allows for
      // this.
      const QPoint arm(int(std::lround(60 * std::cos(r))), int(std::lround(60 * std::sin(r))));
      fingers.move(centre - arm, centre + arm);
    }
    QVERIFY2(std::abs(f.objects[1]->rotation() - 30) < 1.0, qPrintable(QString::number(f.objects[1]->rotation())));
    // Spreading now does not zoom: the gesture turned first.
    const QPoint wide(int(std::lround(120 * std::cos(M_PI / 6))), int(std::lround(120 * std::sin(M_PI / 6))));
    // The arm grows from 60 to 120 pixels at the same angle, which would double the zoom if the
    // gesture could still turn into a pinch.
    fingers.move(centre - wide, centre + wide);
    QCOMPARE(f.view->zoomFactor(), 1.0);
    fingers.release();
    // All the moves of the gesture make up one undo step, and undoing it returns the object to no
    // rotation at all.
    QCOMPARE(f.undo.undoCount(), 1);
    f.undo.undo();
    QCOMPARE(f.objects[1]->rotation(), 0.0);
  }

  void oneFingerIsTheMouse() {
    CanvasTestFixture f;
    // A tap at (240, 240) falls on the second object, whose position is (200, 200), and selects it
    // on release.
    QTest::touchEvent(f.view->viewport(), touchScreen()).press(0, f.viewportPointOfCanvasPoint(QPointF(240, 240)));
    QVERIFY(f.view->isMouseDown());
    QTest::touchEvent(f.view->viewport(), touchScreen()).release(0, f.viewportPointOfCanvasPoint(QPointF(240, 240)));
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{f.objects[1]});
    QVERIFY(!f.view->isMouseDown());
    // A drag moves the object, one undo step.
    const QPoint from = f.viewportPointOfCanvasPoint(QPointF(240, 240));
    QTest::touchEvent(f.view->viewport(), touchScreen()).press(0, from);
    QTest::touchEvent(f.view->viewport(), touchScreen()).move(0, from + QPoint(10, 5));
    QTest::touchEvent(f.view->viewport(), touchScreen()).move(0, from + QPoint(20, 10));
    QTest::touchEvent(f.view->viewport(), touchScreen()).release(0, from + QPoint(20, 10));
    const double z = f.view->zoomFactor();
    // The finger moved in screen pixels and the object in canvas units, hence the division by the
    // zoom. At a zoom of 2, a drag of (20, 10) would move it by (10, 5).
    QVERIFY(length(f.objects[1]->position() - QPointF(200 + 20 / z, 200 + 10 / z)) < 1.0);
    // Only the drag counts; the tap before it recorded no step.
    QCOMPARE(f.undo.undoCount(), 1);
  }

  void aSecondFingerTakesBackTheFirstFingersDrag() {
    CanvasTestFixture f;
    // At a zoom of 1 a pixel is one canvas unit, so 30 pixels of drag take the object from 200 to
    // exactly 230.
    f.view->setZoomFactor(1);
    const QPoint from = f.viewportPointOfCanvasPoint(QPointF(240, 240));
    QTest::touchEvent(f.view->viewport(), touchScreen()).press(0, from);
    QTest::touchEvent(f.view->viewport(), touchScreen()).move(0, from + QPoint(30, 0));
    QCOMPARE(f.objects[1]->position(), QPointF(230, 200));
    QTest::touchEvent(f.view->viewport(), touchScreen()).move(0, from + QPoint(30, 0)).press(1, from + QPoint(130, 0));
    // The object is back as soon as the second finger touches, before either finger moves again.
    QCOMPARE(f.objects[1]->position(), QPointF(200, 200));
    QVERIFY(!f.view->isMouseDown());
    QTest::touchEvent(f.view->viewport(), touchScreen()).move(0, from + QPoint(-20, 0)).move(1, from + QPoint(180, 0));
    // The fingers were 100 pixels apart when the second one landed and are now 200 apart, which
    // should about double the zoom; 1.5 leaves room.
    QVERIFY2(f.view->zoomFactor() > 1.5, qPrintable(QString::number(f.view->zoomFactor())));
    QCOMPARE(f.objects[1]->position(), QPointF(200, 200));
    // Lifting one finger ends the pinch; the other does nothing until it is lifted too.
    QTest::touchEvent(f.view->viewport(), touchScreen()).move(0, from + QPoint(-20, 0)).release(1, from + QPoint(180, 0));
    QVERIFY(!f.layer()->isZooming());
    // Read after the first finger was lifted, so any change from the remaining finger's 40-pixel
    // move would show.
    const double zoom = f.view->zoomFactor();
    QTest::touchEvent(f.view->viewport(), touchScreen()).move(0, from + QPoint(-60, 0));
    QTest::touchEvent(f.view->viewport(), touchScreen()).release(0, from + QPoint(-60, 0));
    QCOMPARE(f.view->zoomFactor(), zoom);
    QCOMPARE(f.objects[1]->position(), QPointF(200, 200));
    // The drag that was taken back must leave no undo step either.
    QVERIFY(!f.undo.canUndo());
  }
};

int main(int argc, char** argv) {
  // Comes before QApplication for the same reason as any change to the environment: Qt reads it
  // during construction.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  CanvasViewTouchTest t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_canvasview_touch.moc"
