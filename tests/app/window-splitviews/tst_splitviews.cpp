// The document window's split views: divider limits from the panels' sizes, which pane takes a window
// resize, the frozen state during a rollover, and the sizes kept in the settings.
#include "../window-support/WindowTestPanels.h"

#include "MainWindow.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QtTest>
#include <cmath>

using namespace WindowTest;

namespace {
UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }
const QStringList kPanels{"LayersContentView", "InspectorContentView", "StylesContentView", "StylePresetsContentView"};
const QString kLeft = QStringLiteral("mainWindowOuterSplitViewLeftColumnWidth");
const QString kRight = QStringLiteral("mainWindowOuterSplitViewRightColumnWidth");
const QString kLeftShare = QStringLiteral("mainWindowLeftSideSplitViewRelativeHeight");
const QString kRightShare = QStringLiteral("mainWindowRightSideSplitViewRelativeHeight");

void place(const QList<int>& codes) {
  for (int i = 0; i < kPanels.size(); ++i) defaults()->setInteger(codes[i], MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(kPanels[i]));
}

void prepare(MainWindow& window, QSize size = QSize(1200, 900), bool loaded = true) {
  window.resize(size);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.updateContentViewStructure();
  if (loaded) window.documentIsDoneLoadingMainWindow();
}

// Drags divider index of split to position with the mouse, through its grab zone.
void dragDivider(MainWindowSplitView* split, int index, int position) {
  const int start = split->positionOfDividerAtIndex(index);
  QWidget* handle = nullptr;
  for (QWidget* w : split->findChildren<QWidget*>(QStringLiteral("MainWindowSplitViewHandle"), Qt::FindDirectChildrenOnly)) {
    if (w->geometry().contains(split->isVertical() ? QPoint(start, 10) : QPoint(10, start))) handle = w;
  }
  QVERIFY(handle);
  const QPoint from = handle->mapFrom(split, split->isVertical() ? QPoint(start, 10) : QPoint(10, start));
  const QPoint to = handle->mapFrom(split, split->isVertical() ? QPoint(position, 10) : QPoint(10, position));
  QTest::mousePress(handle, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), handle->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
}
// The columns, the canvas area and each column's panes tile the window's content area edge to edge, with
// the 1-point dividers between them and nothing overlapping or running past its edge.
void verifyTiled(MainWindow& window) {
  const QRect area = window.backgroundView()->viewForSubViews()->rect();
  QCOMPARE(window.outerSplitView()->geometry(), area);
  int x = 0;
  for (QWidget* part : window.outerSplitView()->arrangedSubviews()) {
    QCOMPARE(part->geometry(), QRect(x, 0, part->width(), area.height()));
    QVERIFY(part->width() >= 0);
    x += part->width() + 1;
    auto* column = qobject_cast<MainWindowSplitView*>(part);
    if (!column) continue;
    int y = 0;
    for (QWidget* pane : column->arrangedSubviews()) {
      QCOMPARE(pane->geometry(), QRect(0, y, column->width(), pane->height()));
      y += pane->height() + 1;
    }
    QCOMPARE(y - 1, area.height());
  }
  QCOMPARE(x - 1, area.width());
  QWidget* canvas = window.canvasOuterContainerView();
  QCOMPARE(window.canvasScrollViewBackgroundView()->geometry(), QRect(0, 0, canvas->width(), canvas->height() - 32));
  QCOMPARE(window.canvasButtonBar()->geometry(), QRect(0, canvas->height() - 32, canvas->width(), 32));
  QCOMPARE(window.canvasView()->size(), window.canvasScrollViewBackgroundView()->size());
}
}  // namespace

class TestSplitViews : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    for (const QString& p : kPanels) defaults()->removeObjectForKey(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(p));
    for (const QString& k : {kLeft, kRight, kLeftShare, kRightShare}) defaults()->removeObjectForKey(k);
    registerContainerViewPanelClasses();
  }

  void outerDividerLimits_data() {
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("proposed");
    QTest::addColumn<int>("expectedColumnWidth");
    QTest::addColumn<bool>("leftColumn");
    QTest::newRow("left too narrow") << QList<int>{0, 2, 5, 1} << 0 << 100 << 250 << true;
    QTest::newRow("left too wide") << QList<int>{0, 2, 5, 1} << 0 << 700 << 400 << true;
    QTest::newRow("left inside") << QList<int>{0, 2, 5, 1} << 0 << 333 << 333 << true;
    QTest::newRow("right too narrow") << QList<int>{0, 2, 5, 1} << 1 << 1150 << 250 << false;
    QTest::newRow("right too wide") << QList<int>{0, 2, 5, 1} << 1 << 100 << 400 << false;
    QTest::newRow("only a right column") << QList<int>{5, 2, 5, 5} << 0 << 1150 << 250 << false;
    QTest::newRow("only a right column, wide") << QList<int>{5, 2, 5, 5} << 0 << 10 << 400 << false;
  }
  void outerDividerLimits() {
    QFETCH(QList<int>, codes);
    QFETCH(int, index);
    QFETCH(int, proposed);
    QFETCH(int, expectedColumnWidth);
    QFETCH(bool, leftColumn);
    place(codes);
    MainWindow window(nullptr);
    prepare(window);
    dragDivider(window.outerSplitView(), index, proposed);
    QCOMPARE((leftColumn ? window.leftSideSplitView() : window.rightSideSplitView())->width(), expectedColumnWidth);
    const int w = window.outerSplitView()->width();
    const int columns = window.leftSideSplitView()->isVisible() ? window.leftSideSplitView()->width() + 1 : 0;
    QCOMPARE(window.canvasOuterContainerView()->width(), w - columns - window.rightSideSplitView()->width() - 1);
    // Dragging stored the width of the column's container.
    QCOMPARE(defaults()->integerForKey(leftColumn ? kLeft : kRight), expectedColumnWidth);
  }

  void sideDividerLimits_data() {
    QTest::addColumn<int>("proposed");
    QTest::addColumn<int>("expectedTop");
    QTest::newRow("above the top minimum") << 100 << 300;
    QTest::newRow("below the bottom minimum") << 850 << -300;
    QTest::newRow("inside") << 450 << 450;
  }
  void sideDividerLimits() {
    QFETCH(int, proposed);
    QFETCH(int, expectedTop);
    place({0, 2, 5, 1});
    MainWindow window(nullptr);
    prepare(window);
    MainWindowSplitView* side = window.leftSideSplitView();
    const int s = side->height();
    dragDivider(side, 0, proposed);
    const int top = window.leftTopContainerView()->height();
    if (expectedTop > 0) QCOMPARE(top, expectedTop);
    else QCOMPARE(window.leftBottomContainerView()->height(), -expectedTop);
    QCOMPARE(defaults()->floatForKey(kLeftShare), float(top) / float(s));
  }

  void storedShareOfHalf() {
    place({0, 2, 5, 1});
    MainWindow window(nullptr);
    prepare(window, QSize(1200, 900));
    MainWindowSplitView* side = window.leftSideSplitView();
    side->resize(side->width(), 900);
    side->setPositionOfDividerAtIndex(450, 0);
    QCOMPARE(window.leftTopContainerView()->height(), 450);
    QCOMPARE(defaults()->floatForKey(kLeftShare), 0.5f);
  }

  void disabledDividersIgnoreTheMouse() {
    place({0, 2, 5, 1});
    MainWindow window(nullptr);
    prepare(window);
    MainWindowSplitView* outer = window.outerSplitView();
    const int before = window.leftSideSplitView()->width();
    outer->setDisabled(true);
    QVERIFY(outer->disabled());
    QVERIFY(outer->isEnabled());
    dragDivider(outer, 0, before + 60);
    QCOMPARE(window.leftSideSplitView()->width(), before);
    for (QWidget* h : outer->findChildren<QWidget*>(QStringLiteral("MainWindowSplitViewHandle"), Qt::FindDirectChildrenOnly)) QVERIFY(!h->testAttribute(Qt::WA_SetCursor));
    outer->setDisabled(false);
    dragDivider(outer, 0, before + 60);
    QCOMPARE(window.leftSideSplitView()->width(), before + 60);
  }

  void grabZoneIsSixPointsAroundTheDivider() {
    place({0, 2, 5, 1});
    MainWindow window(nullptr);
    prepare(window);
    MainWindowSplitView* outer = window.outerSplitView();
    const int p = outer->positionOfDividerAtIndex(0);
    QCOMPARE(outer->effectiveRectOfDividerAtIndex(0), QRect(p - 3, 0, 6, outer->height()));
    MainWindowSplitView* side = window.leftSideSplitView();
    const int q = side->positionOfDividerAtIndex(0);
    QCOMPARE(side->effectiveRectOfDividerAtIndex(0), QRect(0, q - 3, side->width(), 6));
  }

  void windowResizeChangesOnlyTheCanvas() {
    place({0, 2, 5, 1});
    MainWindow window(nullptr);
    prepare(window, QSize(1200, 900));
    const int left = window.leftSideSplitView()->width();
    const int right = window.rightSideSplitView()->width();
    const int canvas = window.canvasOuterContainerView()->width();
    window.resize(1000, 900);
    QTRY_COMPARE(window.canvasOuterContainerView()->width(), canvas - 200);
    QCOMPARE(window.leftSideSplitView()->width(), left);
    QCOMPARE(window.rightSideSplitView()->width(), right);
  }

  // A first launch: nothing saved, the window shown as the application shows it (its content area has
  // no real size until then). Columns open at their default widths, and a window made smaller than they
  // need never squeezes them below their panels' minimum width.
  void columnsOpenAtTheirDefaultWidths_data() {
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::newRow("default placements") << QList<int>{0, 2, 5, 1} << 290 << 330;
    QTest::newRow("only a right column") << QList<int>{5, 2, 5, 5} << 0 << 330;
    QTest::newRow("only a left column") << QList<int>{0, 5, 5, 1} << 290 << 0;
  }
  void columnsOpenAtTheirDefaultWidths() {
    QFETCH(QList<int>, codes);
    QFETCH(int, left);
    QFETCH(int, right);
    place(codes);
    MainWindow window(nullptr);
    // The test platform's screen is narrower than the columns and the canvas area need side by side: the
    // window is given a size with room before it shows, as a larger screen would give it.
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(left ? window.leftSideSplitView()->width() : 0, left);
    QCOMPARE(right ? window.rightSideSplitView()->width() : 0, right);
    QCOMPARE(window.canvasOuterContainerView()->width(), window.outerSplitView()->width() - left - right - (left && right ? 2 : 1));

    // A content area far too small for both columns (a window not shown yet): none below its minimum.
    MainWindow hidden(nullptr);
    hidden.outerSplitView()->resize(120, 400);
    if (left) QCOMPARE(hidden.leftSideSplitView()->width(), 250);
    if (right) QCOMPARE(hidden.rightSideSplitView()->width(), 250);
  }

  // Opened at the smallest window and at a large one, and resized from one to the other: the columns keep
  // their widths where the window has room (the canvas takes the difference), never go below their
  // panels' minimum width, and everything stays tiled.
  void columnsTileAtEverySize_data() {
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("savedLeft");  // 0: the default width
    QTest::addColumn<int>("savedRight");
    QTest::addColumn<int>("left");  // the width with room to spare
    QTest::addColumn<int>("right");
    QTest::newRow("default widths") << QList<int>{0, 2, 5, 1} << 0 << 0 << 290 << 330;
    QTest::newRow("widest columns") << QList<int>{0, 2, 5, 1} << 400 << 400 << 400 << 400;
    QTest::newRow("two panes on the right") << QList<int>{0, 2, 3, 1} << 0 << 0 << 290 << 330;
    QTest::newRow("only a right column") << QList<int>{5, 2, 5, 5} << 0 << 0 << 0 << 330;
  }
  void columnsTileAtEverySize() {
    QFETCH(QList<int>, codes);
    QFETCH(int, savedLeft);
    QFETCH(int, savedRight);
    QFETCH(int, left);
    QFETCH(int, right);
    place(codes);
    if (savedLeft) defaults()->setInteger(savedLeft, kLeft);
    if (savedRight) defaults()->setInteger(savedRight, kRight);
    const auto widths = [&](MainWindow& window) {
      return QPair<int, int>(left ? window.leftSideSplitView()->width() : 0, window.rightSideSplitView()->width());
    };
    const QSize large(2400, 1500);
    // Asked for 1 × 1, a window keeps the smallest size it allows for these columns.
    const QSize smallest(1, 1);
    for (bool openedLarge : {true, false}) {
      MainWindow window(nullptr);
      const QSize first = openedLarge ? large : smallest;
      prepare(window, first, false);
      QTRY_VERIFY(!window.canvasButtonBar()->hasPendingRebuild());
      // Before its first show a window cannot know the size its bar's pop-ups take when shown, so one asked for
      // 1 × 1 then may keep a few points more than it needs: asked again, it takes the smallest size it allows.
      if (!openedLarge) window.resize(smallest);
      QTRY_COMPARE(window.size(), openedLarge ? large : window.minimumSize());
      QTRY_COMPARE(window.outerSplitView()->size(), window.backgroundView()->viewForSubViews()->size());
      verifyTiled(window);
      if (openedLarge) QCOMPARE(widths(window), qMakePair(left, right));
      const QPair<int, int> opened = widths(window);
      QVERIFY(opened.second >= 250 && opened.second <= right);
      if (left) QVERIFY(opened.first >= 250 && opened.first <= left);
      // To the other size and back.
      window.resize(openedLarge ? smallest : large);
      QTRY_COMPARE(window.outerSplitView()->size(), window.backgroundView()->viewForSubViews()->size());
      verifyTiled(window);
      const QPair<int, int> resized = widths(window);
      window.resize(first);
      QTRY_COMPARE(window.outerSplitView()->size(), window.backgroundView()->viewForSubViews()->size());
      verifyTiled(window);
      // Squeezed columns stay as narrow as the small window made them; the canvas takes the room again.
      if (openedLarge) QCOMPARE(widths(window), resized);
    }
  }

  void containerAtMinimumKeepsItsHeight() {
    place({0, 2, 5, 1});
    MainWindow window(nullptr);
    prepare(window, QSize(1200, 900));
    MainWindowSplitView* side = window.leftSideSplitView();
    side->setPositionOfDividerAtIndex(side->height() - 301, 0);
    QCOMPARE(window.leftBottomContainerView()->height(), 300);
    window.resize(1200, 800);
    QTRY_COMPARE(side->height(), window.outerSplitView()->height());
    QCOMPARE(window.leftBottomContainerView()->height(), 300);
    QCOMPARE(window.leftTopContainerView()->height(), side->height() - 301);
  }

  void noSizesWrittenWhileBuildingOrHidden() {
    place({0, 2, 5, 1});
    {
      MainWindow window(nullptr);
      prepare(window, QSize(1200, 900), false);
      window.leftSideSplitView()->setPositionOfDividerAtIndex(500, 0);
      window.outerSplitView()->setPositionOfDividerAtIndex(300, 0);
    }
    for (const QString& k : {kLeft, kRight, kLeftShare, kRightShare}) QVERIFY2(!defaults()->contains(k), qPrintable(k));
    MainWindow hidden(nullptr);
    hidden.resize(1200, 900);
    hidden.documentIsDoneLoadingMainWindow();
    hidden.updateContentViewStructure();
    hidden.outerSplitView()->setPositionOfDividerAtIndex(300, 0);
    for (const QString& k : {kLeft, kRight, kLeftShare, kRightShare}) QVERIFY2(!defaults()->contains(k), qPrintable(k));
  }

  void columnWithoutHeightStoresNoShare() {
    place({0, 2, 5, 1});
    MainWindow window(nullptr);
    prepare(window);
    defaults()->removeObjectForKey(kLeftShare);
    window.leftSideSplitView()->resize(window.leftSideSplitView()->width(), 0);
    window.splitViewDidResizeSubviews(window.leftSideSplitView());
    // No share is derived from a zero height: nothing, rather than an infinite or undefined number.
    QVERIFY(!defaults()->contains(kLeftShare) || std::isfinite(defaults()->doubleForKey(kLeftShare)));
    QVERIFY(!defaults()->contains(kLeftShare));
  }

  void splitViewAlone_data() {
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("grow evenly") << QList<int>{100, 100} << 301 << QList<int>{150, 150};
    QTest::newRow("shrink in proportion") << QList<int>{300, 100} << 201 << QList<int>{150, 50};
    QTest::newRow("shrink unevenly") << QList<int>{10, 300} << 101 << QList<int>{3, 97};
    QTest::newRow("to nothing") << QList<int>{50, 50} << 1 << QList<int>{0, 0};
  }
  void splitViewAlone() {
    QFETCH(QList<int>, lengths);
    QFETCH(int, total);
    QFETCH(QList<int>, expected);
    MainWindowSplitView split(true);
    split.resize(QSize(lengths[0] + lengths[1] + 1, 50));
    auto* a = new QWidget;
    auto* b = new QWidget;
    split.addSubview(a);
    split.addSubview(b);
    a->resize(lengths[0], 50);
    b->resize(lengths[1], 50);
    split.resize(total, 50);
    split.adjustSubviews();
    QCOMPARE(a->width(), expected[0]);
    QCOMPARE(b->width(), expected[1]);
    QCOMPARE(b->x(), expected[0] + 1);
    QVERIFY(a->width() >= 0 && b->width() >= 0);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestSplitViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_splitviews.moc"
