// The document window's minimum size, as a user meets it with the real panels: at that size nothing of the
// window overlaps, is cut or lies outside it, whatever the placement; it follows the columns as they come
// and go, and a restored frame is held to it.
#include "../window-toolbar/WindowFixture.h"

#include "ButtonBar.h"
#include "CanvasView.h"
#include "ContainerView.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QtTest>
#include <cmath>

namespace {
UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }
const QString kLeft = QStringLiteral("mainWindowOuterSplitViewLeftColumnWidth");
const QString kRight = QStringLiteral("mainWindowOuterSplitViewRightColumnWidth");

// Codes for the layers, inspector, styles and style presets panels, in that order.
void place(const QList<int>& codes) {
  const QStringList panels{"LayersContentView", "InspectorContentView", "StylesContentView", "StylePresetsContentView"};
  for (int i = 0; i < panels.size(); ++i)
    defaults()->setInteger(codes[i], MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(panels[i]));
}

QRect frameIn(QWidget* w, QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

QString describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Waits until the window's areas have followed its size and the button bar holds its item views.
bool settled(MainWindow* window) {
  return window->outerSplitView()->size() == window->backgroundView()->viewForSubViews()->size() &&
         !window->canvasButtonBar()->hasPendingRebuild();
}

// No two items of the canvas button bar overlap and each lies inside the bar; every placed pane keeps its
// panels' minimum size; the columns, panes, canvas area and bar lie inside the window.
void verifyNothingOverlapsOrIsCut(MainWindow* window) {
  ButtonBar* bar = window->canvasButtonBar();
  QList<QRect> items;
  for (const ButtonBarItemRef& item : bar->items()) {
    ButtonBarItemView* view = bar->findViewForItem(item);
    QVERIFY2(view && view->isVisible(), qPrintable(item->identifier()));
    QVERIFY2(bar->rect().contains(view->geometry()),
             qPrintable(item->identifier() + QLatin1Char(' ') + describe(view->geometry())));
    // A pop-up in an item is not cut by it.
    if (const QWidget* custom = item->customView())
      QVERIFY2(view->rect().contains(custom->geometry()),
               qPrintable(item->identifier() + QStringLiteral(" shows ") + describe(custom->geometry()) +
                          QStringLiteral(" in ") + describe(view->rect())));
    for (const QRect& other : std::as_const(items))
      QVERIFY2(!other.intersects(view->geometry()),
               qPrintable(item->identifier() + QLatin1Char(' ') + describe(view->geometry()) +
                          QStringLiteral(" overlaps ") + describe(other)));
    items << view->geometry();
  }
  QList<QWidget*> parts{window->canvasOuterContainerView(), bar, window->canvasView()};
  for (PanelPlacement code : kPanelColumns) {
    ContainerView* pane = window->containerViewForPlacement(code);
    if (!pane->isVisible()) continue;
    parts << pane;
    const QSizeF minimum = pane->combinedMinimumSizeOfContentViews();
    QVERIFY2(pane->width() >= minimum.width() && pane->height() >= minimum.height(),
             qPrintable(pane->objectName() + QLatin1Char(' ') + describe(pane->geometry())));
  }
  for (MainWindowSplitView* column : {window->leftSideSplitView(), window->rightSideSplitView()}) {
    if (column->isVisible()) parts << column;
  }
  for (QWidget* part : parts) {
    QVERIFY2(window->rect().contains(frameIn(part, window)),
             qPrintable(part->objectName() + QLatin1Char(' ') + describe(frameIn(part, window))));
  }
  // The canvas keeps room to see the design by.
  QVERIFY(window->canvasView()->width() >= MainWindow::canvasViewMinimumSize.width());
  QVERIFY(window->canvasView()->height() >= MainWindow::canvasViewMinimumSize.height());
}
}  // namespace

class TestMinimumSize : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }

  void init() {
    for (const QString& k : {kLeft, kRight}) defaults()->removeObjectForKey(k);
  }

  // Opened large and made as small as it goes, or opened at that size: columns at their saved widths give
  // way down to their panels' minimum, the canvas area to its own.
  void nothingOverlapsAtTheMinimumSize_data() {
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("savedLeft");  // 0: the default width
    QTest::addColumn<int>("savedRight");
    QTest::newRow("default placements") << QList<int>{0, 2, 5, 1} << 0 << 0;
    QTest::newRow("default placements, widest columns") << QList<int>{0, 2, 5, 1} << 400 << 400;
    QTest::newRow("a wide left and a narrow right column") << QList<int>{0, 2, 5, 1} << 400 << 250;
    QTest::newRow("two panes in each column") << QList<int>{0, 2, 3, 1} << 0 << 0;
    QTest::newRow("only a right column") << QList<int>{5, 2, 5, 5} << 0 << 0;
    QTest::newRow("only a left column") << QList<int>{0, 5, 5, 1} << 0 << 0;
    QTest::newRow("tabs in one pane each") << QList<int>{2, 2, 0, 0} << 0 << 0;
    QTest::newRow("styles in a window of its own") << QList<int>{0, 2, 4, 1} << 0 << 0;
    QTest::newRow("no columns") << QList<int>{5, 5, 5, 5} << 0 << 0;
  }
  void nothingOverlapsAtTheMinimumSize() {
    QFETCH(QList<int>, codes);
    QFETCH(int, savedLeft);
    QFETCH(int, savedRight);
    place(codes);
    if (savedLeft) defaults()->setInteger(savedLeft, kLeft);
    if (savedRight) defaults()->setInteger(savedRight, kRight);
    for (bool openedLarge : {true, false}) {
      WindowFixture w(controller);
      MainWindow* window = w.window();
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      if (openedLarge) {
        window->resize(1400, 900);
        QTRY_VERIFY(settled(window));
        verifyNothingOverlapsOrIsCut(window);
        if (QTest::currentTestFailed()) return;
      }
      const QSize minimum = window->minimumSize();
      window->resize(minimum);
      QTRY_COMPARE(window->size(), minimum);
      QTRY_VERIFY(settled(window));
      verifyNothingOverlapsOrIsCut(window);
      if (QTest::currentTestFailed()) return;
    }
  }

  // Placing panels changes the least room the window needs: a window smaller than the new minimum grows to
  // it, one with room keeps its size.
  void minimumFollowsTheColumns_data() {
    QTest::addColumn<QList<int>>("from");
    QTest::addColumn<QList<int>>("to");
    QTest::newRow("a left column comes") << QList<int>{5, 2, 5, 5} << QList<int>{0, 2, 5, 5};
    QTest::newRow("a second pane comes") << QList<int>{5, 2, 5, 5} << QList<int>{5, 2, 3, 5};
    QTest::newRow("both columns come") << QList<int>{5, 5, 5, 5} << QList<int>{0, 2, 3, 1};
    QTest::newRow("the left column goes") << QList<int>{0, 2, 5, 1} << QList<int>{5, 2, 5, 5};
    QTest::newRow("a pane moves to a window of its own") << QList<int>{5, 2, 3, 5} << QList<int>{5, 2, 4, 5};
  }
  void minimumFollowsTheColumns() {
    QFETCH(QList<int>, from);
    QFETCH(QList<int>, to);
    place(from);
    WindowFixture w(controller);
    MainWindow* window = w.window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize before = window->minimumSize();
    window->resize(before);
    QTRY_COMPARE(window->size(), before);
    place(to);
    const QSize after = window->minimumSize();
    QVERIFY2(after != before, qPrintable(QStringLiteral("%1x%2").arg(after.width()).arg(after.height())));
    QTRY_COMPARE(window->size(), before.expandedTo(after));
    QTRY_VERIFY(settled(window));
    verifyNothingOverlapsOrIsCut(window);
    // And made as small as it now goes.
    window->resize(after);
    QTRY_COMPARE(window->size(), after);
    QTRY_VERIFY(settled(window));
    verifyNothingOverlapsOrIsCut(window);
  }

  void restoredFrameIsHeldToTheMinimum() {
    place({0, 2, 5, 1});
    defaults()->setObject(QStringLiteral("{{40, 50}, {400, 300}}"),
                          MainWindow::windowFrameKeyForFileName("Logo.emblora"));
    WindowFixture w(controller);
    MainWindow* window = w.window();
    window->show();
    window->restorePositionsWithFileName("Logo.emblora");
    QTRY_COMPARE(window->size(), window->minimumSize());
    QVERIFY(window->minimumSize().width() > 400 && window->minimumSize().height() > 300);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // A screen with room for the largest minimum (the test platform's own is 800 × 600, and a window's
  // minimum keeps within its screen).
  const QString config = EmbloraTest::makeTempDir(QStringLiteral("screens")) + QStringLiteral("/screens.json");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(
          R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1000, "dpi": 96, "dpr": 1}]})") < 0)
    return 1;
  file.close();
  if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen")))
    qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(config).toLocal8Bit());
  QApplication app(argc, argv);
  TestMinimumSize t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_minimumsize.moc"
