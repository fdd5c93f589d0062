// The screen pixel picker on a real X11 screen: exact colours on both screens (the second one offset),
// the loupe's frame, a click that picks, a key that cancels, a restart, and the grabs and cursor given
// back in every ending.
#include "ColorPickerScreenPixelPickerController.h"
#include "ScreenColorSampler.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QtTest>

namespace {
// Paints one flat colour over its whole area. It has no frame and bypasses the window manager, so
// it is not decorated or moved away from the geometry it is given.
class Swatch : public QWidget {
 public:
  explicit Swatch(QColor c) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint), m_color(c) {}
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

 private:
  QColor m_color;
};

// Keeps every pick in a list, so a test can tell no pick from one and one from two.
class Recorder : public ColorPickerScreenPixelPickerControllerDelegate {
 public:
  QList<QColor> picked;
  void colorPickerScreenPixelPickerController(ColorPickerScreenPixelPickerController*, float r, float g, float b) override {
    picked << QColor::fromRgbF(r, g, b);
  }
};

bool moveTo(const QPoint& p) {
  QCursor::setPos(p);
  // The pointer may not arrive at once, or at all; false after 5 seconds lets a caller skip.
  return QTest::qWaitFor([&p] { return QCursor::pos() == p; }, 5000);
}

void showAt(QWidget& w, const QRect& frame) {
  w.setGeometry(frame);
  w.show();
  // A failed QVERIFY returns from this helper only; the calling test is marked failed but carries
  // on.
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Exposed does not yet mean that the colour is on the screen, which is where the sampler reads
  // it.
  QTest::qWait(50);
}
}  // namespace

class TestSampler : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // A skip here skips every test in the class.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X11 screen");
    QCOMPARE(ScreenColorSampler::capability(), ScreenColorSampler::Capability::Live);
  }

  void aKnownColourSamplesExactly_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<QColor>("color");
    QTest::newRow("first screen") << 0 << QColor(12, 200, 99);
    QTest::newRow("second screen, offset") << 1 << QColor(250, 3, 140);
  }
  void aKnownColourSamplesExactly() {
    QFETCH(int, screen);
    QFETCH(QColor, color);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screen >= screens.size()) QSKIP("the X server has one screen");
    const QRect area = screens[screen]->geometry();
    // A second screen at the origin would not show whether the offset is handled.
    if (screen > 0) QVERIFY(area.topLeft() != QPoint(0, 0));
    Swatch swatch(color);
    showAt(swatch, QRect(area.topLeft() + QPoint(100, 80), QSize(120, 90)));
    // The swatch spans x 100 to 219 and y 80 to 169 on its screen. The 32 by 32 grab from 150, 120
    // ends at 181, 151 and stays inside; 70 to the right is 220, the first column outside.
    const QPoint inside = area.topLeft() + QPoint(150, 120);
    QCOMPARE(ScreenColorSampler::colorAt(inside)->rgb(), color.rgb());
    const QImage grab = ScreenColorSampler::grabAt(inside, QSize(32, 32));
    QCOMPARE(grab.size(), QSize(32, 32));
    QCOMPARE(QColor(grab.pixel(0, 0)).rgb(), color.rgb());
    // The grab starts at the point: 70 points to the right lies outside the swatch.
    QVERIFY(QColor(ScreenColorSampler::grabAt(inside + QPoint(70, 0), QSize(1, 1)).pixel(0, 0)).rgb() != color.rgb());
  }

  void theLoupeIsCentredOnThePointer_data() {
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QRect>("frame");
    QTest::newRow("whole") << QPointF(100, 50) << QRect(67, 17, 65, 65);
    // The expected corner is the pointer rounded up, less 33: 100.2 becomes 101 and gives 68, 49.7
    // becomes 50 and gives 17.
    QTest::newRow("fractions round up") << QPointF(100.2, 49.7) << QRect(68, 17, 65, 65);
    // Rounding up goes towards zero here: -10.5 becomes -10 and gives -43.
    QTest::newRow("negative") << QPointF(-10.5, 3) << QRect(-43, -30, 65, 65);
  }
  void theLoupeIsCentredOnThePointer() {
    QFETCH(QPointF, pointer);
    QFETCH(QRect, frame);
    QCOMPARE(ColorPickerScreenPixelPickerControllerCursorWindow::frameForPointer(pointer), frame);
  }

  void aClickPicksAndGivesEverythingBack() {
    const QColor color(40, 90, 230);
    Swatch swatch(color);
    showAt(swatch, QRect(200, 150, 150, 120));
    if (!moveTo(QPoint(260, 200))) QSKIP("the pointer cannot be moved here");
    Recorder recorder;
    // Left at its default, the controller deletes itself when done, so it lives on the heap and is
    // watched through a QPointer.
    QPointer<ColorPickerScreenPixelPickerController> controller = new ColorPickerScreenPixelPickerController(&recorder);
    controller->start();
    QVERIFY(controller->isRunning());
    QVERIFY(controller->holdsGrabs());
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QPointer<QWidget> loupe = controller->cursorWindow();
    QVERIFY(loupe);
    QTRY_COMPARE(loupe->geometry(), QRect(260 - 33, 200 - 33, 65, 65));
    QTRY_COMPARE(controller->cursorWindow()->shownColor().rgb(), color.rgb());  // the loupe never samples itself
    // The loupe follows the pointer on its timer.
    moveTo(QPoint(280, 210));
    QTRY_COMPARE(loupe->geometry().topLeft(), QPoint(280 - 33, 210 - 33));
    // The click goes to the shield if there is one and otherwise to the loupe. mouseClick() takes
    // widget coordinates, hence the mapping from the global point.
    QWidget* grabber = controller->shieldingWindow() ? static_cast<QWidget*>(controller->shieldingWindow()) : loupe.data();
    QTest::mouseClick(grabber, Qt::LeftButton, {}, grabber->mapFromGlobal(QPoint(280, 210)));
    QTRY_COMPARE(recorder.picked.size(), 1);
    QCOMPARE(recorder.picked[0].rgb(), color.rgb());
    // Checked without waiting: the cursor must be back once the pick is seen, while the loupe and
    // the controller may go a little later.
    QVERIFY(!QGuiApplication::overrideCursor());
    QTRY_VERIFY(!loupe);
    QTRY_VERIFY(!controller);  // it went once the sampling ended
  }

  void aKeyCancels() {
    Swatch swatch(Qt::red);
    showAt(swatch, QRect(200, 150, 150, 120));
    moveTo(QPoint(260, 200));
    Recorder recorder;
    ColorPickerScreenPixelPickerController controller(&recorder);
    // The controller is on the stack, so it must not delete itself.
    controller.setDeletesItselfWhenDone(false);
    controller.start();
    QVERIFY(controller.isRunning());
    QWidget* grabber = controller.shieldingWindow() ? static_cast<QWidget*>(controller.shieldingWindow()) : controller.cursorWindow();
    QTest::keyClick(grabber, Qt::Key_A);
    QTRY_VERIFY(!controller.isRunning());
    QVERIFY(recorder.picked.isEmpty());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!controller.holdsGrabs());
    QVERIFY(!controller.cursorWindow());
  }

  void startWhileRunningRestarts() {
    moveTo(QPoint(100, 100));
    Recorder recorder;
    ColorPickerScreenPixelPickerController controller(&recorder);
    controller.setDeletesItselfWhenDone(false);
    controller.start();
    QPointer<QWidget> first = controller.cursorWindow();
    controller.start();
    // No event loop runs between the two starts, so the old loupe has to be destroyed inside
    // start() itself.
    QVERIFY(!first);
    QVERIFY(controller.cursorWindow());
    QVERIFY(controller.isRunning());
    // One cursor pushed, however often it started.
    controller.stop();
    // Override cursors form a stack in Qt: two pushes and one restore would leave a cursor behind.
    QVERIFY(!QGuiApplication::overrideCursor());
  }

  void focusLossAndDestructionGiveTheGrabsBack() {
    moveTo(QPoint(100, 100));
    Recorder recorder;
    {
      ColorPickerScreenPixelPickerController controller(&recorder);
      controller.setDeletesItselfWhenDone(false);
      controller.start();
      QVERIFY(controller.holdsGrabs());
      // Emitted by hand in place of a real focus loss; the checks right after it expect an
      // immediate stop.
      emit qApp->applicationStateChanged(Qt::ApplicationInactive);
      QVERIFY(!controller.isRunning());
      QVERIFY(!QGuiApplication::overrideCursor());
      // Started again so that the destructor meets a running controller.
      controller.start();
    }
    QVERIFY(!QGuiApplication::overrideCursor());
    // The controller is gone, so Qt itself is asked who holds the grabs.
    QVERIFY(!QWidget::mouseGrabber());
    QVERIFY(!QWidget::keyboardGrabber());
  }

  void theShieldCoversTheScreenUnderThePointer() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ColorPickerScreenPixelPickerControllerShieldingWindow shield(nullptr, nullptr);
    for (QScreen* s : screens) {
      // One shield is moved from screen to screen, so it must take on the new geometry each time.
      shield.updateWithScreenAt(s->geometry().center());
      QCOMPARE(shield.geometry(), s->geometry());
    }
  }
};

int main(int argc, char** argv) {
  // Runs before QApplication is constructed, because that already reads the environment.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestSampler test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_sampler.moc"
