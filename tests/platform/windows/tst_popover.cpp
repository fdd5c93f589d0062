// The popover: edge numbers by the anchor's flippedness, placement with its fallbacks and clamping, the
// order of its signals, and what counts as a press inside it.
#include "PopoverWindow.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// Tests where a popover opens, how it announces its life and when it closes. Placement and edge
// conversion are static functions, checked by tables of numbers without a window; the remaining
// tests show real windows. A popover is anchored to a rectangle in a widget and keeps to that
// widget: a press outside closes it, and so does the anchor's destruction. Closing has two steps,
// willClose while it is still visible and didClose after it is hidden, and the second needs the
// event loop to turn.
Q_DECLARE_METATYPE(PopoverEdge)
Q_DECLARE_METATYPE(RectEdge)

class TestPopover : public QObject {
  Q_OBJECT
 private slots:
  // Flipping swaps only the two y edges; the x edges mean left and right either way.
  void edgeNumbersFollowTheAnchorsFlippedness_data() {
    QTest::addColumn<RectEdge>("edge");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<PopoverEdge>("expected");
    QTest::newRow("0 unflipped") << RectEdge::MinXEdge << false << PopoverEdge::Left;
    QTest::newRow("0 flipped") << RectEdge::MinXEdge << true << PopoverEdge::Left;
    QTest::newRow("1 unflipped: min-y is the bottom") << RectEdge::MinYEdge << false << PopoverEdge::Bottom;
    QTest::newRow("1 flipped: min-y is the top") << RectEdge::MinYEdge << true << PopoverEdge::Top;
    QTest::newRow("2 unflipped") << RectEdge::MaxXEdge << false << PopoverEdge::Right;
    QTest::newRow("2 flipped") << RectEdge::MaxXEdge << true << PopoverEdge::Right;
    QTest::newRow("3 unflipped") << RectEdge::MaxYEdge << false << PopoverEdge::Top;
    QTest::newRow("3 flipped") << RectEdge::MaxYEdge << true << PopoverEdge::Bottom;
  }
  void edgeNumbersFollowTheAnchorsFlippedness() {
    QFETCH(RectEdge, edge);
    QFETCH(bool, flipped);
    QFETCH(PopoverEdge, expected);
    QCOMPARE(popoverEdgeFromRectEdge(edge, flipped), expected);
    QWidget anchor;
    // The flag is a dynamic property, so a plain QWidget can stand for either kind of anchor.
    anchor.setProperty("isFlipped", flipped);
    QCOMPARE(PopoverWindow::isAnchorFlipped(&anchor), flipped);
  }

  // A one-pixel border on each side and an arrow of 9 give the sizes: 100 + 2 = 102 wide and 50 +
  // 2 + 9 = 61 high with the arrow above or below.
  void placementFallsBackAndClamps_data() {
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<PopoverEdge>("preferred");
    QTest::addColumn<PopoverEdge>("chosen");
    QTest::addColumn<QRect>("frame");
    // Content 100 × 50 makes a window of 111 × 52 beside and 102 × 61 above or below; the room is 0,0 800×600.
    QTest::newRow("below, room") << QRect(300, 300, 40, 20) << PopoverEdge::Bottom << PopoverEdge::Bottom << QRect(268, 320, 102, 61);
    // QRect's centre rounds down: the anchor's middle is x = 319, and 319 - 102 / 2 = 268. The
    // bottom edge of the window touches the anchor: 300 - 61 = 239.
    QTest::newRow("above, room") << QRect(300, 300, 40, 20) << PopoverEdge::Top << PopoverEdge::Top << QRect(268, 239, 102, 61);
    QTest::newRow("left, room") << QRect(300, 300, 40, 20) << PopoverEdge::Left << PopoverEdge::Left << QRect(189, 283, 111, 52);
    QTest::newRow("right, room") << QRect(300, 300, 40, 20) << PopoverEdge::Right << PopoverEdge::Right << QRect(340, 283, 111, 52);
    // Below would end at 580 + 61 = 641, past 600, so the opposite edge is taken: 560 - 61 = 499.
    QTest::newRow("no room below: above") << QRect(300, 560, 40, 20) << PopoverEdge::Bottom << PopoverEdge::Top << QRect(268, 499, 102, 61);
    QTest::newRow("no room left: right") << QRect(20, 300, 40, 20) << PopoverEdge::Left << PopoverEdge::Right << QRect(60, 283, 111, 52);
    // The anchor fills the whole width, so neither the preferred side nor its opposite has room
    // and the other axis is tried.
    QTest::newRow("no room on either side: below") << QRect(0, 100, 800, 20) << PopoverEdge::Left << PopoverEdge::Bottom << QRect(348, 120, 102, 61);
    // No edge fits, so the preferred one is kept and the frame pushed back into the room: 600 - 61
    // = 539. It then covers part of the anchor.
    QTest::newRow("nowhere whole: preferred, clamped") << QRect(0, 0, 800, 600) << PopoverEdge::Bottom << PopoverEdge::Bottom << QRect(348, 539, 102, 61);
    // Centred, it would start at 9 - 51 = -42. Moving it to 0 is enough, since only the room in
    // the edge's own direction decides the edge.
    QTest::newRow("near the left edge: shifted in, not flipped to the side") << QRect(0, 300, 20, 20) << PopoverEdge::Bottom << PopoverEdge::Bottom << QRect(0, 320, 102, 61);
  }
  void placementFallsBackAndClamps() {
    QFETCH(QRect, anchor);
    QFETCH(PopoverEdge, preferred);
    QFETCH(PopoverEdge, chosen);
    QFETCH(QRect, frame);
    const PopoverWindow::Placement p = PopoverWindow::placement(QSize(100, 50), anchor, preferred, QRect(0, 0, 800, 600));
    QCOMPARE(p.edge, chosen);
    QCOMPARE(p.frame, frame);
    // The arrow points at the anchor's middle where the bubble allows it.
    const bool beside = chosen == PopoverEdge::Left || chosen == PopoverEdge::Right;
    // The anchor's middle in the window's own coordinates: 319 - 268 = 51 for the first row, half
    // of 102. After a shift, as near the left edge, it is off centre.
    const int along = beside ? anchor.center().y() - frame.top() : anchor.center().x() - frame.left();
    // Keeps the whole arrow off the rounded corners, so a shifted bubble's arrow may point beside
    // the anchor's middle.
    const int margin = PopoverWindow::kCornerRadius + PopoverWindow::kArrowHalfWidth;
    QCOMPARE(p.arrowCenter, qBound(margin, along, (beside ? frame.height() : frame.width()) - margin));
  }

  void signalsArriveInOrderAndDidCloseAfterTheHide() {
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    PopoverWindow popover;
    auto* content = new QWidget;
    popover.setContentView(content);
    popover.setContentSize(QSize(80, 40));
    QStringList log;
    // Each entry records visibility at the moment of the signal, 0 or 1, so one list checks both
    // the order and the state.
    connect(&popover, &PopoverWindow::willShow, [&] { log << QString("willShow %1").arg(popover.isVisible()); });
    connect(&popover, &PopoverWindow::didShow, [&] { log << QString("didShow %1").arg(popover.isVisible()); });
    connect(&popover, &PopoverWindow::willClose, [&] { log << QString("willClose %1").arg(popover.isVisible()); });
    connect(&popover, &PopoverWindow::didClose, [&] { log << QString("didClose %1").arg(popover.isVisible()); });
    popover.showRelativeToRect(QRect(10, 10, 20, 20), &window, PopoverEdge::Bottom);
    // Showing it again neither signals nor moves it: the edge stays Bottom although Top is asked
    // for.
    popover.showRelativeToRect(QRect(10, 10, 20, 20), &window, PopoverEdge::Top);  // shown already
    QCOMPARE(log, QStringList({"willShow 0", "didShow 1"}));
    QCOMPARE(popover.currentEdge(), PopoverEdge::Bottom);
    // With the popover below its anchor the arrow is on top, so the content starts below the arrow
    // and inside the border.
    QCOMPARE(content->geometry(), QRect(1, 1 + PopoverWindow::kArrowLength, 80, 40));
    popover.setContentSize(QSize(90, 40));  // re-placed while shown
    QCOMPARE(popover.size(), PopoverWindow::windowSizeForContent(QSize(90, 40), PopoverEdge::Bottom));
    popover.performClose();
    QCOMPARE(log.last(), QString("willClose 1"));
    // isShown turns false as soon as closing begins, while the window itself is hidden later.
    QVERIFY(!popover.isShown());
    QTRY_COMPARE(log.last(), QString("didClose 0"));
    // Neither the second show nor the new size added an entry.
    QCOMPARE(log.size(), 4);
  }

  void pressesInItsOwnWindowsCountAsInside() {
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    PopoverWindow popover;
    auto* content = new QWidget;
    popover.setContentView(content);
    popover.showRelativeToRect(QRect(10, 10, 20, 20), &window, PopoverEdge::Bottom);
    auto* field = new QWidget(content);
    // A stack object whose parent is the content. It is declared after the popover and so
    // destroyed first; the other way round, a content deleted with the popover would delete it
    // too.
    QDialog dialog(content);  // a dialog opened from inside the popover
    PopoverWindow nested;  // a popover opened from a control inside this one
    auto* nestedContent = new QWidget;
    nested.setContentView(nestedContent);
    // Anchored to a widget inside the first popover: this link is what makes the nested one's
    // content count as inside the first.
    nested.showRelativeToRect(QRect(0, 0, 10, 10), field, PopoverEdge::Right);
    QVERIFY(popover.isInside(&popover));
    QVERIFY(popover.isInside(field));
    QVERIFY(popover.isInside(&dialog));
    QVERIFY(popover.isInside(nestedContent));
    QVERIFY(!popover.isInside(&window));
    // The relation goes one way: the outer popover's content is outside the nested one.
    QVERIFY(!nested.isInside(content));
    // A press in the nested popover must leave the outer one open; only the press in the window
    // beneath closes it.
    QTest::mousePress(nestedContent, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(popover.isShown());
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!popover.isShown());
  }

  void theAnchorsDestructionCloses() {
    QWidget window;
    window.show();
    // Created on the heap so that it can be deleted while its window and the popover live on.
    auto* anchor = new QWidget(&window);
    PopoverWindow popover;
    QSignalSpy closed(&popover, &PopoverWindow::willClose);
    popover.showRelativeToRect(QRect(0, 0, 5, 5), anchor, PopoverEdge::Left);
    QVERIFY(popover.isShown());
    delete anchor;
    // Read right after the delete with no event loop in between, so the closing has to start
    // during the anchor's destruction.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!popover.isShown());
  }
};

// The test object is made after the application, because the widgets its tests create need a
// QApplication.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestPopover test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_popover.moc"
