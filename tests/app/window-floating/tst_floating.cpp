// Floating panel windows: frames kept per document name and panel set, corner placement without a saved
// frame, frames brought back on screen, visibility following the document window, and rollover panels
// that the document window presents.
#include "../window-support/WindowTestPanels.h"

#include "ECUserDefaults.h"
#include "FloatingWindowContainerView.h"
#include "MainWindow.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "WindowActivity.h"
#include "WindowFrameStrings.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QtTest>

using namespace WindowTest;

namespace {
UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }

void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Reports activation and focus to WindowActivity directly, so the tests do not depend on which
// window the platform gives the focus. The window is shown first because windowHandle() is null
// until the native window exists. A failed QVERIFY here leaves the helper, not the calling test.
void makeMain(QWidget* window) {
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  WindowActivity::instance()->handleApplicationActive(true);
  WindowActivity::instance()->handleFocusWindowChanged(window->windowHandle());
}

// The panel names are set before the position, because the key of the saved frame is made from the
// name and the panel set together. The caller ends the result with teardown() and then lets
// settle() run.
FloatingWindowContainerView* makeFloating(MainWindow* window, const QString& panel, const QString& name) {
  auto* f = new FloatingWindowContainerView();
  f->setContainerWindowToObserveForWindowState(window);
  f->setContentViewClassNames({panel});
  f->setInitialWindowPositionForName(name);
  return f;
}
}  // namespace

// Saved frames and placement preferences go to the shared user defaults and outlast a test
// function, so the tests remove the keys they depend on or give each case a name of its own.
class TestFloating : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
    registerRecordingPanels({"Tall", "Wide", "Narrow"});
    sizes()["Tall"] = PanelSizes{{250, 550}, {400, 3.4028234663852886e38}, {0, 0}};
    sizes()["Wide"] = PanelSizes{{350, 300}, {500, 3.4028234663852886e38}, {0, 0}};
    sizes()["Narrow"] = PanelSizes{{200, 200}, {300, 700}, {0, 0}};
  }
  void init() { log().clear(); }

  void autosaveKeys_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "Logo" << QStringList{"LayersContentView"} << "FloatingWindowAutosave_Logo_LayersContentView";
    QTest::newRow("several panels") << "Logo" << QStringList{"A", "B"} << "FloatingWindowAutosave_Logo_A,B";
    // The composed key keeps slashes, backslashes and percent signs as they are; escaping comes
    // later, when the settings store it.
    QTest::newRow("separators in the name") << "a/b\\c%d" << QStringList{"LayersContentView"} << "FloatingWindowAutosave_a/b\\c%d_LayersContentView";
  }
  void autosaveKeys() {
    QFETCH(QString, name);
    QFETCH(QStringList, panels);
    QFETCH(QString, key);
    QCOMPARE(FloatingWindowContainerView::autosaveNameForName(name, panels), key);
    // The key is escaped on its way into the settings: it stays one key, read back as written, and does
    // not meet the key of a similar name.
    defaults()->setObject(QStringLiteral("{{1, 2}, {300, 400}}"), key);
    QCOMPARE(defaults()->stringForKey(key), QStringLiteral("{{1, 2}, {300, 400}}"));
    // For the third row this makes "a_b_c_d" out of "a/b\c%d". Had the separators simply been
    // replaced by underscores, both names would share one entry. The plain rows have nothing to
    // replace, so the check is skipped for them.
    const QString similar = QString(key).replace('/', '_').replace('\\', '_').replace('%', '_');
    if (similar != key) QVERIFY(!defaults()->contains(similar));
    QVERIFY(!UserDefaults::storedKey(key).contains('/'));
    QVERIFY(!UserDefaults::storedKey(key).contains('\\'));
    defaults()->removeObjectForKey(key);
  }

  // Closing the window while its bases destroy it makes it no longer the main window; a torn-down window
  // must take no more calls from the application-wide senders then (its own members are gone by that time).
  void aTornDownWindowHearsNoApplicationSenders() {
    MainWindow window(nullptr);
    makeMain(&window);
    // disconnect() returns true if there was something to disconnect, so this shows that a live
    // window listens to at least one of the senders. Without it the two checks on the torn-down
    // window could pass for a window that never listened.
    QVERIFY(QObject::disconnect(WindowActivity::instance(), nullptr, &window, nullptr) ||
            QObject::disconnect(QApplication::clipboard(), nullptr, &window, nullptr));
    MainWindow torn(nullptr);
    makeMain(&torn);
    torn.teardown();
    QVERIFY(!QObject::disconnect(WindowActivity::instance(), nullptr, &torn, nullptr));
    QVERIFY(!QObject::disconnect(QApplication::clipboard(), nullptr, &torn, nullptr));
  }
  void cornerPlacementWithoutSavedFrame_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("corner");
    QTest::newRow("layers: top left") << "LayersContentView" << "tl";
    QTest::newRow("presets: bottom left") << "StylePresetsContentView" << "bl";
    QTest::newRow("inspector: top right") << "InspectorContentView" << "tr";
    QTest::newRow("styles: stays") << "StylesContentView" << "none";
  }
  void cornerPlacementWithoutSavedFrame() {
    QFETCH(QString, panel);
    QFETCH(QString, corner);
    // The whole panel window goes into the corner, its title bar included: the title stays on the screen.
    MainWindow window(nullptr);
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString name = QStringLiteral("Corner %1").arg(panel);
    // A frame saved under this key would take precedence over the corner, so it is removed first.
    defaults()->removeObjectForKey(FloatingWindowContainerView::autosaveNameForName(name, {panel}));
    FloatingWindowContainerView* f = makeFloating(&window, panel, name);
    // The panel window has to be on screen before frameGeometry() includes the frame drawn by the
    // platform.
    f->panelWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->panelWindow()));
    const QRect v = window.screen()->availableGeometry();
    const QRect g = f->panelWindow()->frameGeometry();
    QVERIFY(g != f->panelWindow()->geometry());  // the platform draws a frame around it
    // The margin is 12 pixels from each edge. QRect's right() and bottom() name the last pixel
    // inside, so for an area 1920 wide starting at 0, right() is 1919 and the top right corner is
    // expected at x = 1907.
    if (corner == "tl") QCOMPARE(g.topLeft(), QPoint(v.x() + 12, v.y() + 12));
    if (corner == "bl") QCOMPARE(g.bottomLeft(), QPoint(v.x() + 12, v.bottom() - 12));
    if (corner == "tr") QCOMPARE(g.topRight(), QPoint(v.right() - 12, v.y() + 12));
    if (corner == "none") QCOMPARE(g.topLeft(), QPoint(0, 0));
    f->teardown();
    settle();
  }

  void savedFramesRestoredAndClamped_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("exact");
    QTest::newRow("on screen") << "{{100, 80}, {320, 460}}" << true;
    // Neither this row nor the next can be restored as stored, so they are only required to end up
    // inside the available area. The next one must also shrink, since 9000 x 9000 fits no
    // position.
    QTest::newRow("off every screen") << "{{30000, -8000}, {320, 460}}" << false;
    QTest::newRow("larger than the screen") << "{{0, 0}, {9000, 9000}}" << false;
  }
  void savedFramesRestoredAndClamped() {
    QFETCH(QString, stored);
    QFETCH(bool, exact);
    MainWindow window(nullptr);
    const QString key = FloatingWindowContainerView::autosaveNameForName("Saved", {"LayersContentView"});
    defaults()->setObject(stored, key);
    FloatingWindowContainerView* f = makeFloating(&window, "LayersContentView", "Saved");
    const QRect g = f->panelWindow()->geometry();
    const QRect area = window.screen()->availableGeometry();
    if (exact) QCOMPARE(g, *WindowFrameStrings::rectFromString(stored));
    QVERIFY(area.contains(g));
    f->teardown();
    settle();
  }

  void windowLeftOffScreenComesBack() {
    MainWindow window(nullptr);
    FloatingWindowContainerView* f = makeFloating(&window, "LayersContentView", "Lost");
    f->panelWindow()->setGeometry(QRect(25000, 25000, 300, 500));
    f->bringWindowBackOnScreen();
    QVERIFY(window.screen()->availableGeometry().contains(f->panelWindow()->geometry()));
    // The window is moved, not resized: 300 x 500 has to survive the way back.
    QCOMPARE(f->panelWindow()->size(), QSize(300, 500));
    f->teardown();
    settle();
  }

  void movesAndResizesAreSaved() {
    MainWindow window(nullptr);
    const QString key = FloatingWindowContainerView::autosaveNameForName("Moved", {"LayersContentView"});
    defaults()->removeObjectForKey(key);
    FloatingWindowContainerView* f = makeFloating(&window, "LayersContentView", "Moved");
    f->panelWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->panelWindow()));
    f->panelWindow()->setGeometry(QRect(60, 70, 310, 520));
    // The save may come on a later turn, so the stored string is polled. Until there is one,
    // value_or() supplies an empty rectangle, which differs from the expected frame and keeps the
    // wait going.
    QTRY_COMPARE(WindowFrameStrings::rectFromString(defaults()->stringForKey(key)).value_or(QRect()), QRect(60, 70, 310, 520));
    f->teardown();
    settle();
    // Reopened, the stored frame applies.
    FloatingWindowContainerView* again = makeFloating(&window, "LayersContentView", "Moved");
    QCOMPARE(again->panelWindow()->geometry(), QRect(60, 70, 310, 520));
    again->teardown();
    settle();
  }

  void visibleWhileTheDocumentWindowIsActive() {
    MainWindow window(nullptr);
    MainWindow other(nullptr);
    FloatingWindowContainerView* f = makeFloating(&window, "LayersContentView", "Visible");
    f->updateWindowVisibility();
    // The document window has not been made the main one yet, so asking for an update must not
    // show the panel.
    QVERIFY(!f->panelWindow()->isVisible());
    makeMain(&window);
    QVERIFY(f->panelWindow()->isVisible());
    // Focus in the panel itself keeps its document window active.
    WindowActivity::instance()->handleFocusWindowChanged(f->panelWindow()->windowHandle());
    QVERIFY(f->panelWindow()->isVisible());
    makeMain(&other);
    QVERIFY(!f->panelWindow()->isVisible());
    makeMain(&window);
    QVERIFY(f->panelWindow()->isVisible());
    // Deactivating the application hides the panel without changing which document window is the
    // main one, so reactivating it is enough to bring the panel back.
    WindowActivity::instance()->handleApplicationActive(false);
    QVERIFY(!f->panelWindow()->isVisible());
    WindowActivity::instance()->handleApplicationActive(true);
    QVERIFY(f->panelWindow()->isVisible());
    f->teardown();
    settle();
  }

  void titleAndSizeLimitsFollowPanels() {
    MainWindow window(nullptr);
    FloatingWindowContainerView* f = makeFloating(&window, "Narrow", "Limits");
    QCOMPARE(f->panelWindow()->windowTitle(), QStringLiteral("Narrow"));
    QCOMPARE(f->panelWindow()->minimumSize(), QSize(200, 200));
    QCOMPARE(f->panelWindow()->maximumSize(), QSize(300, 700));
    f->setContentViewClassNames({"Tall"});
    QCOMPARE(f->panelWindow()->windowTitle(), QStringLiteral("Tall"));
    QCOMPARE(f->panelWindow()->minimumSize(), QSize(250, 550));
    // The panel's unlimited height does not fit an int, so the window gets QWIDGETSIZE_MAX, Qt's
    // own value for no maximum.
    QCOMPARE(f->panelWindow()->maximumSize().height(), QWIDGETSIZE_MAX);
    QCOMPARE(f->windowToDisplaySheets(), &window);
    f->teardown();
    settle();
  }

  void windowTargetForRolloverTooLarge_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<bool>("rightColumn");
    QTest::addColumn<int>("expectedWidth");
    // The container below is 240 wide, less than the minimum of Tall (250) and of Wide (350), so
    // the document window presents the panel. The right column gives it 330; the strip along the
    // edge is 300, or 350 when the panel's minimum asks for more.
    QTest::newRow("right column") << "Tall" << true << 330;
    QTest::newRow("strip along the edge") << "Tall" << false << 300;
    QTest::newRow("wide panel widens the strip") << "Wide" << false << 350;
  }
  void windowTargetForRolloverTooLarge() {
    QFETCH(QString, panel);
    QFETCH(bool, rightColumn);
    QFETCH(int, expectedWidth);
    for (const QString& p : MainWindow::subViewPlacementPossibleClassNames())
      defaults()->setInteger(rightColumn ? int(MainWindow::defaultSubViewPlacementForSubViewClassName(p)) : 5,
                             MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(p));
    // A column width kept from an earlier run would change the expected 330.
    defaults()->removeObjectForKey("mainWindowOuterSplitViewRightColumnWidth");
    MainWindow window(nullptr);
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.updateContentViewStructure();
    ContainerView small(QRect(0, 0, 240, 600));
    small.setContainerWindowToObserveForWindowState(&window);
    auto* rollover = new RecordingContentView(&small, panel);
    small.setCurrentRolloverContentView(rollover);
    ContainerViewRolloverTargetView* target = small.currentRolloverTargetView();
    QVERIFY(target);
    QCOMPARE(target->parentWidget(), window.centralWidget());
    const QRect c = window.centralWidget()->rect();
    QCOMPARE(target->width(), expectedWidth);
    QCOMPARE(target->geometry().right(), c.right());
    // The columns are locked while the rollover lies over the window, so the space it was placed
    // in cannot change under it.
    QVERIFY(window.outerSplitView()->disabled());
    settle();
    QCOMPARE(entriesOf(panel + ".didAddAsFrontView").size(), 1);
    small.setCurrentRolloverContentView(nullptr);
    settle();
    // The columns are unlocked as soon as the slide-out starts.
    QVERIFY(!window.outerSplitView()->disabled());
    QCOMPARE(entriesOf(panel + ".teardown").size(), 1);
    // Takes the placements out of the shared defaults again so that later tests start without
    // them.
    for (const QString& p : MainWindow::subViewPlacementPossibleClassNames())
      defaults()->removeObjectForKey(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(p));
  }

  void containerTornDownWhileItsRolloverIsOut() {
    MainWindow window(nullptr);
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* small = new FloatingWindowContainerView();
    small->setContainerWindowToObserveForWindowState(&window);
    // At 200 x 300 the container is too small for Tall's 250 x 550, so the rollover goes to the
    // document window and has to be taken back from there.
    small->resize(200, 300);
    auto* rollover = new RecordingContentView(small, "Tall");
    small->setCurrentRolloverContentView(rollover);
    settle();
    QVERIFY(window.outerSplitView()->disabled());
    log().clear();
    // A placement change removes the floating container while the panel is shown over the window.
    small->teardown();
    // Both checks come before settle(): teardown() itself has to unlock the columns and finish the
    // panel's hooks, as no later turn may rely on the container. The target view in the window may
    // go later and is looked for after settle().
    QVERIFY(!window.outerSplitView()->disabled());
    QCOMPARE(log(), (QStringList{"Tall.willRemoveAsFrontView", "Tall.didRemoveAsFrontView", "Tall.teardown"}));
    settle();
    QVERIFY(window.findChildren<ContainerViewRolloverTargetView*>().isEmpty());
  }
};

// As with the container tests, isolation precedes QApplication, which keeps the frames and
// preferences written here within the isolated environment.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestFloating test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_floating.moc"
