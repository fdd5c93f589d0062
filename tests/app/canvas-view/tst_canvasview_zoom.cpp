// Zoom, fit, auto-fit and scrolling of the canvas view, re-derived for y-down coordinates.
#include "CanvasSettings.h"
#include "CanvasTestFixture.h"
#include "ECUserDefaults.h"
#include "MainWindow.h"
#include "TestSupport.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <cmath>
#include <limits>

namespace {
// Taken once from the viewport's width and once from its height before dividing by the canvas
// size, so it stands for 24 on either side. The expected zooms of the fit tests depend on it and
// must change together with the layer's default.
constexpr double kSpacingMargin = 48;  // twice the layer's default content spacing
}

// Qt Test runs a slot once per row of the table its _data twin fills, and a slot without a twin
// once. The tests build their own CanvasTestFixture, so zoom and scroll position do not carry over
// from one to the next. The user defaults are shared by the whole process, which is why the
// auto-fit test clears its key before it starts.
class CanvasViewZoomTest : public QObject {
  Q_OBJECT
 private slots:
  void zoomIsClamped_data() {
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("expected");
    QTest::newRow("above the range") << 10.0 << 8.0;
    QTest::newRow("below the range") << 0.1 << 0.125;
    // NaN compares false with both limits, so a clamp made of two comparisons would let it
    // through. The row pins it to the lower limit.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.125;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 8.0;
    QTest::newRow("negative") << -3.0 << 0.125;
    QTest::newRow("inside") << 2.5 << 2.5;
  }
  void zoomIsClamped() {
    QFETCH(double, requested);
    QFETCH(double, expected);
    CanvasTestFixture f;
    f.view->setZoomFactor(requested);
    QCOMPARE(f.view->zoomFactor(), expected);
    // The layer reports a zoom factor too, and it has to be the clamped value, not the requested
    // one.
    QCOMPARE(f.layer()->zoomFactor(), expected);
  }

  void zoomCommandsStopAtTheLimits() {
    CanvasTestFixture f;
    f.view->setZoomFactor(8);
    f.view->canvasZoomIn();
    QCOMPARE(f.view->zoomFactor(), 8.0);
    f.view->setZoomFactor(0.125);
    f.view->canvasZoomOut();
    QCOMPARE(f.view->zoomFactor(), 0.125);
    // A step from inside the range must move the zoom, here from 1 to 1.5. Without this the two
    // checks above would also pass for commands that do nothing.
    f.view->setZoomFactor(1);
    f.view->canvasZoomIn();
    QCOMPARE(f.view->zoomFactor(), 1.5);
  }

  void zoomKeepsTheVisibleCentre_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QPointF>("scrollFraction");
    QTest::newRow("in, middle") << 2.0 << 3.0 << QPointF(0.5, 0.5);
    QTest::newRow("in, top left part") << 2.0 << 6.0 << QPointF(0.2, 0.3);
    // Zooming out shortens the scroll range, and a scroll bar clamps values beyond its ends.
    // Fractions near the middle leave room to keep the centre.
    QTest::newRow("out, lower right part") << 4.0 << 2.0 << QPointF(0.6, 0.55);
  }
  void zoomKeepsTheVisibleCentre() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QPointF, scrollFraction);
    CanvasTestFixture f;
    f.view->setZoomFactor(from);
    auto* h = f.view->horizontalScrollBar();
    auto* v = f.view->verticalScrollBar();
    // With an empty scroll range both fractions would give position 0, and the rows would no
    // longer differ in where they look.
    QVERIFY(h->maximum() > 0 && v->maximum() > 0);
    h->setValue(int(h->maximum() * scrollFraction.x()));
    v->setValue(int(v->maximum() * scrollFraction.y()));
    // Read back after scrolling, so the truncation to int above does not count as movement. Canvas
    // coordinates make the points comparable across the two zooms.
    const QPointF before = f.visibleCentreInCanvas();
    f.view->setZoomFactor(to);
    // The distance allowed below shrinks as the target zoom grows: 0.51 canvas points at zoom 2,
    // about 0.18 at zoom 6.
    const QPointF after = f.visibleCentreInCanvas();
    // Scroll positions are whole pixels: the centre may move by up to a pixel at the new zoom.
    QVERIFY2(QLineF(before, after).length() <= 1.0 / to + 0.01,
             qPrintable(QString("centre moved from (%1, %2) to (%3, %4)").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
  }

  void theViewGrowsWithTheZoomAndNeverShrinksBelowTheViewport() {
    CanvasTestFixture f;
    f.view->setZoomFactor(4);
    QVERIFY(f.view->frameSize().width() >= 500 * 4);
    QVERIFY(f.view->frameSize().height() >= 500 * 4);
    f.view->setZoomFactor(0.125);
    QApplication::processEvents();  // the scroll bars go on the next event cycle
    // The frame has to match the viewport exactly, not just cover it; anything larger would leave
    // something to scroll at the smallest zoom.
    QCOMPARE(f.view->frameSize(), QSizeF(f.view->viewport()->size()));
    QCOMPARE(f.view->horizontalScrollBar()->maximum(), 0);
  }

  void nearestLevelIsAWholeQuarterBelowTheFit_data() {
    QTest::addColumn<double>("fit");
    QTest::addColumn<double>("expected");
    // The level is the fit rounded down to a multiple of 0.25: 0.99 holds three whole quarters, so
    // 0.75, and 1.30 holds five, so 1.25. 0.20 holds none, and the resulting 0 is raised to the
    // lower limit.
    QTest::newRow("0.99") << 0.99 << 0.75;
    QTest::newRow("1.30") << 1.30 << 1.25;
    QTest::newRow("0.20 clamps") << 0.20 << 0.125;
    // Dividing by 1001, as the plain fit in fitFollowsItsFormula does with its extra point, would
    // give 500 / 1001 = 0.4995 and drop to 0.25. An exact quarter must not be lost that way.
    QTest::newRow("0.50 exactly") << 0.50 << 0.50;
  }
  void nearestLevelIsAWholeQuarterBelowTheFit() {
    QFETCH(double, fit);
    QFETCH(double, expected);
    // A 1000-point canvas: the width decides the fit when the view is much taller than wide.
    const int width = int(std::lround(fit * 1000 + kSpacingMargin));
    // For a fit of 0.99 the width is 990 + 48 = 1038. The height of 3000 would allow a zoom near
    // 2.95, so it does not decide any row.
    CanvasTestFixture f(QSize(width, 3000), QSizeF(1000, 1000));
    f.view->setZoomFactor(0.125);  // no scroll bars take room from the fit
    // The rows hold only if the viewport really got the computed width; a window system that
    // refused the size would shift the fit.
    QCOMPARE(f.view->viewport()->width(), width);
    f.view->canvasZoomSizeToFitToNearestLevel();
    QCOMPARE(f.view->zoomFactor(), expected);
  }

  void fitNotOver100PercentOfASmallCanvasIsExactly100AndCentred() {
    CanvasTestFixture f(QSize(800, 700), QSizeF(100, 100), {QRectF(10, 10, 20, 20)});
    // Switched on first, so that the check below can show that the fit command switches it off.
    f.view->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
    // The canvas would fit at about (700 - 48) / 101 = 6.5, so the result of 1.0 comes from the
    // cap.
    f.view->canvasZoomSizeToFitButNotOver100Percent();
    QCOMPARE(f.view->zoomFactor(), 1.0);
    QVERIFY(!f.view->autoAdjustZoomSizeToFitIfViewIsResized());
    const QRectF content = f.layer()->currentFrameOfContentArea();
    const QPointF offset = content.center() - f.view->visibleRect().center();
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1, "the canvas is not centred");
  }

  void fitFollowsItsFormula_data() {
    QTest::addColumn<bool>("rulers");
    QTest::newRow("without rulers") << false;
    QTest::newRow("with rulers") << true;
  }
  void fitFollowsItsFormula() {
    QFETCH(bool, rulers);
    CanvasTestFixture f(QSize(700, 650), QSizeF(400, 300));
    f.container()->setShowRulers(rulers);
    f.view->setZoomFactor(0.125);
    // Measured at the smallest zoom, before the fit, so that no scroll bar takes room from the
    // size used in the formula.
    const QSize vp = f.view->viewport()->size();
    const double m = kSpacingMargin + (rulers ? 72 : 0);
    // The canvas counts one point larger in both directions, and the tighter direction wins. For a
    // 700 by 650 viewport without rulers that is min(652 / 401, 602 / 301) = 1.626; with rulers
    // the margin is 120 and the width gives 580 / 401 = 1.446.
    const double expected = std::min((vp.width() - m) / 401.0, (vp.height() - m) / 301.0);
    f.view->canvasZoomSizeToFit();
    QVERIFY2(std::abs(f.view->zoomFactor() - expected) < 1e-6, qPrintable(QString::number(f.view->zoomFactor())));
  }

  void fitOfAnotherContainerUsesItsCanvasAndLeavesTheScrollAlone() {
    CanvasTestFixture f(QSize(700, 650));
    f.view->setZoomFactor(0.125);
    ECObjectsContainer other;
    other.setSize(QSizeF(1000, 200));
    const QSize vp = f.view->viewport()->size();
    f.view->canvasZoomSizeToFitForObjectsContainer(&other);
    // The other container's width decides: 652 / 1001 is about 0.65 for a viewport 700 wide, while
    // its height of 200 would allow almost 3.
    QVERIFY(std::abs(f.view->zoomFactor() - (vp.width() - kSpacingMargin) / 1001.0) < 1e-6);
    const double z = f.view->zoomFactor();
    // A null container is accepted and leaves the zoom as it was.
    f.view->canvasZoomSizeToFitForObjectsContainer(nullptr);
    QCOMPARE(f.view->zoomFactor(), z);
  }

  void aViewWithoutRoomFitsAtTheSmallestZoom() {
    // A viewport with no room (a canvas squeezed to nothing) must not divide into a broken zoom.
    CanvasTestFixture f;
    f.view->setFixedSize(0, 0);
    QApplication::processEvents();
    // Confirms that the viewport is really empty. The margin then makes the room negative, 0 - 48,
    // and the three fits below must end at the lower limit.
    QCOMPARE(f.view->visibleRect().size(), QSizeF(0, 0));
    f.view->canvasZoomSizeToFit();
    QCOMPARE(f.view->zoomFactor(), 0.125);
    f.view->canvasZoomSizeToFitToNearestLevel();
    QCOMPARE(f.view->zoomFactor(), 0.125);
    f.view->canvasZoomSizeToFitButNotOver100Percent();
    QCOMPARE(f.view->zoomFactor(), 0.125);
    f.layer()->beginZooming();  // the zoom-keeping scroll with no room
    f.view->setZoomFactor(3);
    f.layer()->endZooming();
    QCOMPARE(f.view->zoomFactor(), 3.0);
    // Nothing is compared here; centring merely has to return with an empty viewport.
    f.view->canvasCenter();
  }

  void autoFitWritesTheSettingOnlyOnChanges_data() {
    QTest::addColumn<bool>("inDocumentWindow");
    QTest::newRow("a document window's canvas") << true;
    QTest::newRow("a preview canvas") << false;
  }
  void autoFitWritesTheSettingOnlyOnChanges() {
    QFETCH(bool, inDocumentWindow);
    CanvasTestFixture f(QSize(640, 480));
    MainWindow documentWindow(nullptr);
    if (inDocumentWindow) f.view->setMainWindow(&documentWindow);
    QCOMPARE(f.view->mainWindow() != nullptr, inDocumentWindow);
    auto* defaults = ECUserDefaults::standardUserDefaults();
    // With the key gone, contains() tells a written value from one left over by an earlier row.
    defaults->removeObjectForKey(CanvasSettings::autoAdjustZoomLevelIsDefault.name());
    f.view->setZoomFactor(3);
    f.view->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
    QVERIFY(f.view->autoAdjustZoomSizeToFitIfViewIsResized());
    // Only the user's choice in a document window becomes the default of new windows.
    QCOMPARE(defaults->contains(CanvasSettings::autoAdjustZoomLevelIsDefault.name()), inDocumentWindow);
    QCOMPARE(defaults->boolForKey(CanvasSettings::autoAdjustZoomLevelIsDefault.name()), inDocumentWindow);
    // For a canvas 500 high, the height decides: (480 - 48) / 501 is about 0.86, far from the 3
    // set above.
    QVERIFY(f.view->zoomFactor() < 1.0);  // fitted at once
    QApplication::processEvents();  // the scroll bars of the old zoom go on the next event cycle
    const QPointF offset = f.layer()->currentFrameOfContentArea().center() - f.view->visibleRect().center();
    QVERIFY(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1);

    defaults->removeObjectForKey(CanvasSettings::autoAdjustZoomLevelIsDefault.name());
    f.view->setAutoAdjustZoomSizeToFitIfViewIsResized(true);  // no change: nothing written
    QVERIFY(!defaults->contains(CanvasSettings::autoAdjustZoomLevelIsDefault.name()));

    // Stored as true by hand, so that a write by canvasZoomIn, which turns auto-fit off, would
    // show up as false.
    defaults->setBool(true, CanvasSettings::autoAdjustZoomLevelIsDefault.name());
    f.view->canvasZoomIn();  // turns auto-fit off without writing the setting
    QVERIFY(!f.view->autoAdjustZoomSizeToFitIfViewIsResized());
    QVERIFY(defaults->boolForKey(CanvasSettings::autoAdjustZoomLevelIsDefault.name()));

    f.view->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
    f.view->setAutoAdjustZoomSizeToFitIfViewIsResized(false);
    QVERIFY(defaults->contains(CanvasSettings::autoAdjustZoomLevelIsDefault.name()));
    // The two rows get here differently. In a document window the last call wrote false; for a
    // preview canvas nothing was written, and the true stored by hand above is still there.
    QCOMPARE(defaults->boolForKey(CanvasSettings::autoAdjustZoomLevelIsDefault.name()), !inDocumentWindow);
  }

  void resizingRefitsOnlyWithAutoFit() {
    CanvasTestFixture f(QSize(500, 400));
    f.view->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
    const double small = f.view->zoomFactor();
    f.window->resize(900, 800);
    QApplication::processEvents();
    QVERIFY2(f.view->zoomFactor() > small, "resizing with auto-fit on did not refit");

    f.view->setAutoAdjustZoomSizeToFitIfViewIsResized(false);
    f.view->setZoomFactor(4);
    f.view->horizontalScrollBar()->setValue(f.view->horizontalScrollBar()->maximum() / 2);
    f.view->verticalScrollBar()->setValue(f.view->verticalScrollBar()->maximum() / 2);
    // The top left corner is what must stay put when the window grows, unlike zooming, which keeps
    // the centre.
    const QPointF topLeft = f.layer()->convertPointFromRootLayerToCanvasCoordinates(f.view->visibleRect().topLeft());
    f.window->resize(950, 850);
    QApplication::processEvents();
    QCOMPARE(f.view->zoomFactor(), 4.0);
    const QPointF after = f.layer()->convertPointFromRootLayerToCanvasCoordinates(f.view->visibleRect().topLeft());
    // Half a canvas point is two pixels at zoom 4.
    QVERIFY2(QLineF(topLeft, after).length() <= 0.5, "the canvas moved under the user when the window grew");
  }

  void zoomChangesAreReported() {
    CanvasTestFixture f;
    QSignalSpy spy(f.view, &CanvasView::canvasViewDidChangeZoomFactor);
    f.view->setZoomFactor(2);
    // Exactly one signal per change, although view and layer both report the zoom.
    QCOMPARE(spy.count(), 1);
  }

  void renderingModePassesThrough() {
    CanvasTestFixture f;
    QSignalSpy spy(f.view, &CanvasView::renderingModeChanged);
    f.view->setRenderingMode(ECRenderingMode::Wireframe);
    QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::Wireframe);
    QCOMPARE(spy.count(), 1);
    // Setting the mode already in force must not signal again.
    f.view->setRenderingMode(ECRenderingMode::Wireframe);
    QCOMPARE(spy.count(), 1);
    f.layer()->setRenderingMode(
        ECRenderingMode::PixelAligned);  // changes made on the layer reach the view's observers too
    QCOMPARE(f.view->renderingMode(), ECRenderingMode::PixelAligned);
    QCOMPARE(spy.count(), 2);
  }

  void paintingDrawsTheCanvasWhereTheLayerPutsIt() {
    CanvasTestFixture f(QSize(600, 500), QSizeF(300, 200), {});
    f.container()->setBackgroundColor(QColor(200, 30, 40));
    f.view->setZoomFactor(1);
    f.view->canvasCenter();
    QApplication::processEvents();
    const QImage shot = f.view->viewport()->grab().toImage();
    const QPoint centre = f.viewportPointOfCanvasPoint(QPointF(150, 100));
    // The grabbed image is in device pixels, the point in logical ones; on a display with ratio 2
    // the unscaled point would hit the wrong place.
    const QColor seen = shot.pixelColor(centre * shot.devicePixelRatio());
    QVERIFY2(std::abs(seen.red() - 200) < 8 && std::abs(seen.green() - 30) < 8, qPrintable(seen.name()));
  }
};

// The environment is isolated before QApplication exists and before a test touches the user
// defaults. The result of qExec is the number of failed tests, so 0 means success to the caller.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  CanvasViewZoomTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_canvasview_zoom.moc"
