// The document window's structure: placement settings to panel slots, live rebuilds, column widths and
// pane heights from settings and panel limits, the canvas area, window frames, validation and requests.
#include "../window-support/WindowTestPanels.h"

#include "BaseFloatingWidget.h"
#include "ECAppearanceHelper.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "EditLabelsSheet.h"
#include "FloatingWindowContainerView.h"
#include "LayersContentView.h"
#include "MainWindow.h"
#include "StylePresetsContentView.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "NotificationCenter.h"
#include "StructuralValueEditors.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QPointer>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QtTest>

using namespace WindowTest;

namespace {
// Shorthand for the one settings store that the tests write to and the windows read from. Because
// it is shared, a value set by one test stays in place until something removes it.
UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }
// The order matters. Each row of placement codes below is read by index against this list,
// subViewPlacementPossibleClassNames() must return the same sequence, and panels sharing one
// container are expected in this order.
const QStringList kPanels{"LayersContentView", "InspectorContentView", "StylesContentView", "StylePresetsContentView"};
// Used by index: 0 is the left column width, 1 the right column width and 2 the split of the left
// side. The last key is only cleared here.
const QStringList kSizeKeys{"mainWindowOuterSplitViewLeftColumnWidth", "mainWindowOuterSplitViewRightColumnWidth",
                            "mainWindowLeftSideSplitViewRelativeHeight", "mainWindowRightSideSplitViewRelativeHeight"};

// Removes the keys instead of writing default values, so that a test starts with missing settings
// and the window has to work out the defaults itself.
void clearLayoutSettings() {
  for (const QString& p : kPanels) defaults()->removeObjectForKey(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(p));
  for (const QString& k : kSizeKeys) defaults()->removeObjectForKey(k);
}

// Keeps the container's own order, so comparing the result checks the order of the panels as well
// as their presence.
QStringList namesIn(const ContainerView* c) {
  QStringList names;
  for (BaseContainerContentView* v : c->allContentViews()) names << v->contentViewClassName();
  return names;
}

// Flattens all floating containers into one list. The result tells which panels float and in what
// order, but not how they are divided among containers.
QStringList floatingNames(const MainWindow& w) {
  QStringList names;
  for (FloatingWindowContainerView* f : w.floatingContainerViews()) names << namesIn(f);
  return names;
}

// Deferred deletions are sent explicitly because processEvents() alone does not deliver them when
// no outer event loop is running. Handling one round can post further events or deletions, hence
// the repetition.
void settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// A window of a fixed size whose structure was built for that size.
void prepare(MainWindow& window, QSize size = QSize(1200, 800)) {
  window.resize(size);
  window.show();
  // A failed check here returns from this helper only. The test is marked as failed, but its
  // caller carries on with a window that was not rebuilt.
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // The rebuild comes after the window is shown at its requested size, so column widths and pane
  // heights are worked out from real dimensions.
  window.updateContentViewStructure();
}
}  // namespace

// Qt Test calls the private slots: initTestCase once, then init and cleanup around every test
// function and every data row. A slot ending in _data fills the table for the function of the same
// name. The controller is shared by all tests, and cleanup uses its document list to close
// whatever a test left open.
class TestPlacement : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  // The controller has to exist before the first cleanup, which reads its document list without a
  // null check.
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }
  // Clearing before each row means a code written by the previous row, such as 4 for a floating
  // panel, cannot decide where a panel goes in the next one.
  void init() { clearLayoutSettings(); }
  // Runs after a failed test too. Closing the documents can leave deferred deletions behind, and
  // settle() works them off before the next test builds its windows.
  void cleanup() {
    const QList<Document*> open = controller->documents();  // closing removes each from the list
    for (Document* d : open) d->close();
    settle();
  }

  void defaultsAndKeys() {
    QCOMPARE(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("LayersContentView"),
             QStringLiteral("SubViewPlacement_MainWindow_LayersContentView"));
    QCOMPARE(MainWindow::subViewPlacementPossibleClassNames(), kPanels);
    // In the order of kPanels: layers 0 (left top), inspector 2 (right top), styles 5 (not
    // placed), presets 1 (left bottom).
    const QList<int> expected{0, 2, 5, 1};
    for (int i = 0; i < kPanels.size(); ++i) {
      QCOMPARE(int(MainWindow::defaultSubViewPlacementForSubViewClassName(kPanels[i])), expected[i]);
      // A missing setting reads as the default placement, not as 0.
      QCOMPARE(int(MainWindow::subViewPlacementForSubViewClassName(kPanels[i])), expected[i]);
    }
    // An unknown class name gets a usable slot instead of an error.
    QCOMPARE(MainWindow::defaultSubViewPlacementForSubViewClassName("SomethingElse"), PanelPlacement::LeftTop);
    // Set to something other than the inspector's default of 2, to show that writing the standard
    // values only fills gaps: the 3 survives, while the missing styles key becomes 5.
    defaults()->setInteger(3, MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("InspectorContentView"));
    MainWindow::setStandardSubViewPlacementValuesInPreferences();
    QCOMPARE(defaults()->integerForKey(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("InspectorContentView")), 3);
    QCOMPARE(defaults()->integerForKey(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("StylesContentView")), 5);
    QVERIFY(defaults()->contains(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("StylePresetsContentView")));
  }

  void placementsToSlots_data() {
    // Codes 0 to 3 are the four fixed slots in the order of the places column, 4 is floating and 5
    // is not placed. An invalid variant means the key is never written.
    QTest::addColumn<QVariantList>("codes");  // layers, inspector, styles, presets; invalid = missing
    QTest::addColumn<QList<QStringList>>("places");  // left top, left bottom, right top, right bottom, floating
    const QVariant missing;
    QTest::newRow("all missing") << QVariantList{missing, missing, missing, missing}
                                 << QList<QStringList>{{"LayersContentView"}, {"StylePresetsContentView"}, {"InspectorContentView"}, {}, {}};
    QTest::newRow("every slot") << QVariantList{0, 1, 2, 3}
                                << QList<QStringList>{{"LayersContentView"}, {"InspectorContentView"}, {"StylesContentView"}, {"StylePresetsContentView"}, {}};
    QTest::newRow("all in one container keep their order") << QVariantList{3, 3, 3, 3}
                                                           << QList<QStringList>{{}, {}, {}, kPanels, {}};
    // Layers and styles have code 4 and float; the inspector and presets have code 5 and appear
    // nowhere. With all four slots empty, neither side column may be in the split view.
    QTest::newRow("floating and not placed") << QVariantList{4, 5, 4, 5}
                                             << QList<QStringList>{{}, {}, {}, {}, {"LayersContentView", "StylesContentView"}};
    QTest::newRow("styles with the inspector") << QVariantList{0, 2, 2, 1}
                                               << QList<QStringList>{{"LayersContentView"}, {"StylePresetsContentView"},
                                                                     {"InspectorContentView", "StylesContentView"}, {}, {}};
    // 7, -1 and "abc" fall back to the defaults 0, 2 and 5. The string "1" is read as the number
    // 1, which is left bottom. The outcome therefore equals the row with all settings missing.
    QTest::newRow("out of range and garbage read as default") << QVariantList{7, -1, "abc", "1"}
                                                              << QList<QStringList>{{"LayersContentView"}, {"StylePresetsContentView"}, {"InspectorContentView"}, {}, {}};
  }
  void placementsToSlots() {
    QFETCH(QVariantList, codes);
    QFETCH(QList<QStringList>, places);
    for (int i = 0; i < kPanels.size(); ++i) {
      const QString key = MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(kPanels[i]);
      // Skipping the write leaves the key absent, which is a different case from storing an empty
      // or zero value.
      if (codes[i].isValid()) defaults()->setObject(codes[i], key);
    }
    MainWindow window(nullptr);
    prepare(window);
    for (int code = 0; code < 4; ++code)
      QCOMPARE(namesIn(window.containerViewForPlacement(PanelPlacement(code))), places[code]);
    QCOMPARE(floatingNames(window), places[4]);
    // A side column belongs to the outer split view only while at least one of its two panes holds
    // a panel. The canvas is checked separately because it has to be there in every row.
    const bool left = !places[0].isEmpty() || !places[1].isEmpty();
    const bool right = !places[2].isEmpty() || !places[3].isEmpty();
    QCOMPARE(window.outerSplitView()->hasArrangedSubview(window.leftSideSplitView()), left);
    QCOMPARE(window.outerSplitView()->hasArrangedSubview(window.rightSideSplitView()), right);
    QVERIFY(window.outerSplitView()->hasArrangedSubview(window.canvasOuterContainerView()));
    // Each panel's recorded placement is what the structure used.
    for (int i = 0; i < kPanels.size(); ++i) {
      // The map is keyed by the full preference key, not by the class name. It holds the placement
      // after fallback, so a stored 7 for the layers panel is recorded as its default.
      QCOMPARE(window.lastUsedContainerContentClassPlacements().value(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(kPanels[i])),
               MainWindow::subViewPlacementForSubViewClassName(kPanels[i]));
    }
    // The layers panel is found wherever it is placed.
    const bool layersShown =
        MainWindow::subViewPlacementForSubViewClassName("LayersContentView") != PanelPlacement::NotPlaced;
    QCOMPARE(window.layersContentView() != nullptr, layersShown);
    if (layersShown) QCOMPARE(window.layersContentView()->contentViewClassName(), QStringLiteral("LayersContentView"));
  }

  // Runs with default placements, where layers and presets are both shown. The cast also guards
  // the next lines: it yields null for a missing panel or a wrong class, and the test stops before
  // the pointer is used.
  void everyPanelIsItsOwnClass() {
    MainWindow window(nullptr);
    prepare(window);
    BaseContainerContentView* presets = window.contentViewOfClassName(QStringLiteral("StylePresetsContentView"));
    QVERIFY(qobject_cast<StylePresetsContentView*>(presets));
    QCOMPARE(presets->displayName(), QStringLiteral("Style Presets"));
    QCOMPARE(window.layersContentView()->displayName(), QStringLiteral("Layers"));
  }

  void liveRebuildOnPlacementChange() {
    MainWindow first(nullptr);
    MainWindow second(nullptr);
    prepare(first);
    prepare(second);
    // Counted after prepare(), which triggers a rebuild of its own, so that the later difference
    // covers only the setting changes.
    const int before = first.structureUpdateCount();
    const QString stylesKey = MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("StylesContentView");
    defaults()->setInteger(4, stylesKey);
    // Every open window follows at once.
    QCOMPARE(floatingNames(first), QStringList{"StylesContentView"});
    // No events are processed between the write and these checks, so the rebuild has to happen
    // inside the setInteger call, in both windows.
    QCOMPARE(floatingNames(second), QStringList{"StylesContentView"});
    // Guarded pointers turn null when their object is destroyed. That lets the test prove that
    // both the container and its separate window are deleted, not merely hidden.
    QPointer<FloatingWindowContainerView> floating = first.floatingContainerViews().first();
    QPointer<QWidget> panelWindow = floating->panelWindow();
    defaults()->setInteger(2, stylesKey);
    // The old floating container may be deleted through the event queue, so the null checks are
    // only meaningful after the queue has been worked off.
    settle();
    QVERIFY(!floating);
    QVERIFY(!panelWindow);
    QVERIFY(first.floatingContainerViews().isEmpty());
    QCOMPARE(namesIn(first.rightTopContainerView()), (QStringList{"InspectorContentView", "StylesContentView"}));
    // Two panels now share this container, so it needs a view for choosing between them.
    QVERIFY(first.rightTopContainerView()->selectionView());
    const int afterChanges = first.structureUpdateCount();
    // Styles went from 5 to 4 and then from 4 to 2: two changes of placement, two rebuilds.
    QCOMPARE(afterChanges, before + 2);
    // The same value again, or a value that reads as the placement in use, rebuilds nothing.
    defaults()->setInteger(2, stylesKey);
    // The string "2" reads as the 2 already in use. Layers is at its default of 0, so writing 0
    // and then removing the key both leave it there. The counter must not move for any of these
    // writes.
    defaults()->setObject(QStringLiteral("2"), stylesKey);
    defaults()->setInteger(0, MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("LayersContentView"));
    defaults()->removeObjectForKey(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("LayersContentView"));
    QCOMPARE(first.structureUpdateCount(), afterChanges + 0);
    // Other settings do not touch the structure.
    defaults()->setInteger(1, QStringLiteral("SubViewPlacement_MainWindow_UnknownPanel"));
    defaults()->setInteger(12, QStringLiteral("SomethingElse"));
    // The first of the two keys has the same prefix as the real panel keys, so it also shows that
    // the prefix alone does not trigger a rebuild.
    QCOMPARE(first.structureUpdateCount(), afterChanges);
  }

  void columnsAndCanvas_data() {
    QTest::addColumn<QVariantList>("codes");
    QTest::addColumn<QVariant>("leftWidth");
    QTest::addColumn<QVariant>("rightWidth");
    QTest::addColumn<int>("expectedLeft");   // 0: no left column
    QTest::addColumn<int>("expectedRight");  // 0: no right column
    // With no saved widths the left column is 290 wide and the right one 330. The two defaults
    // differ, so mixing up the sides would show.
    QTest::newRow("defaults") << QVariantList{0, 2, 5, 1} << QVariant() << QVariant() << 290 << 330;
    QTest::newRow("only the inspector") << QVariantList{5, 2, 5, 5} << QVariant() << QVariant() << 0 << 330;
    // Saved widths are limited to 250 through 400: here 500 and 900 both become 400, and in the
    // next row 100 and -40 both become 250.
    QTest::newRow("saved widths above the maximum") << QVariantList{0, 2, 5, 1} << QVariant(500) << QVariant(900) << 400 << 400;
    QTest::newRow("saved widths below the minimum") << QVariantList{0, 2, 5, 1} << QVariant(100) << QVariant(-40) << 250 << 250;
    // "wide" is not a number, so the left column takes its default of 290 rather than being read
    // as 0 and raised to 250. The 333 is within the limits and stays as it is.
    QTest::newRow("garbage width reads the default")
        << QVariantList{0, 2, 5, 1} << QVariant("wide") << QVariant(333) << 290 << 333;
    // The inspector floats in this row, and a floating panel takes no column, so the canvas gets
    // the full width.
    QTest::newRow("no columns") << QVariantList{5, 4, 5, 5} << QVariant() << QVariant() << 0 << 0;
  }
  void columnsAndCanvas() {
    QFETCH(QVariantList, codes);
    QFETCH(QVariant, leftWidth);
    QFETCH(QVariant, rightWidth);
    QFETCH(int, expectedLeft);
    QFETCH(int, expectedRight);
    for (int i = 0; i < kPanels.size(); ++i) defaults()->setObject(codes[i], MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(kPanels[i]));
    if (leftWidth.isValid()) defaults()->setObject(leftWidth, kSizeKeys[0]);
    if (rightWidth.isValid()) defaults()->setObject(rightWidth, kSizeKeys[1]);
    MainWindow window(nullptr);
    prepare(window);
    const int w = window.outerSplitView()->width();
    const int h = window.outerSplitView()->height();
    QCOMPARE(window.outerSplitView()->geometry(), window.backgroundView()->viewForSubViews()->rect());
    const QRect canvas = window.canvasOuterContainerView()->geometry();
    // Each visible column adds one divider, one pixel wide. In a split view 1200 wide with the
    // default columns, the canvas gets 1200 - 290 - 330 - 2 = 578 and starts at x = 291.
    const int dividers = (expectedLeft ? 1 : 0) + (expectedRight ? 1 : 0);
    if (expectedLeft) {
      QCOMPARE(window.leftSideSplitView()->width(), expectedLeft);
      QCOMPARE(canvas.x(), expectedLeft + 1);
    } else {
      QCOMPARE(canvas.x(), 0);
    }
    if (expectedRight) {
      QCOMPARE(window.rightSideSplitView()->width(), expectedRight);
      // QRect::right() is x + width - 1, so a column that touches the right edge ends at w - 1.
      QCOMPARE(window.rightSideSplitView()->geometry().right(), w - 1);
    }
    // The canvas takes what the columns leave, measured with the right column's clamped width.
    QCOMPARE(canvas.width(), w - expectedLeft - expectedRight - dividers);
    QCOMPARE(canvas.height(), h);
    // The button bar sits at the bottom of the canvas area, the scroll background fills the rest.
    QCOMPARE(window.canvasButtonBar()->geometry(), QRect(0, h - 32, canvas.width(), 32));
    // The bar and the background together must cover the canvas height exactly. At a height of 800
    // the background takes 0 to 767 and the bar starts at 768.
    QCOMPARE(window.canvasScrollViewBackgroundView()->geometry(), QRect(0, 0, canvas.width(), h - 32));
  }

  void paneHeights_data() {
    QTest::addColumn<QSizeF>("topMinimum");
    QTest::addColumn<QSizeF>("bottomMinimum");
    QTest::addColumn<QVariant>("share");
    QTest::addColumn<double>("expectedShare");  // of the column height, before the divider
    // Three cases in one number: -1 compares by share, a positive value is the exact height of the
    // top pane, and a value below -1 is the negated height of the bottom pane.
    QTest::addColumn<int>("expectedTopFixed");  // -1: by share; else this height
    QTest::newRow("fallback share 0.7") << QSizeF(250, 100) << QSizeF(250, 100) << QVariant() << 0.7 << -1;
    QTest::newRow("saved share") << QSizeF(250, 100) << QSizeF(250, 100) << QVariant(0.25) << 0.25 << -1;
    // In a column 900 high, a share of 0.25 would give the top pane 225, less than its minimum of
    // 600, so it gets 600.
    QTest::newRow("top minimum wins") << QSizeF(250, 600) << QSizeF(250, 100) << QVariant(0.25) << 0.0 << 600;
    // The fallback of 0.7 would leave the bottom pane about 270 of 900, less than its minimum of
    // 400. It therefore gets 400, written as -400.
    QTest::newRow("bottom minimum wins") << QSizeF(250, 100) << QSizeF(250, 400) << QVariant() << 0.0 << -400;
    QTest::newRow("share outside 0…1 reads as fallback") << QSizeF(250, 100) << QSizeF(250, 100) << QVariant(7.5) << 0.7 << -1;
    QTest::newRow("share not a number reads as fallback") << QSizeF(250, 100) << QSizeF(250, 100) << QVariant("nan") << 0.7 << -1;
  }
  void paneHeights() {
    QFETCH(QSizeF, topMinimum);
    QFETCH(QSizeF, bottomMinimum);
    QFETCH(QVariant, share);
    QFETCH(double, expectedShare);
    QFETCH(int, expectedTopFixed);
    // Replaces the classes registered for these two names, so that the test can dictate their
    // sizes. This has to happen before the window creates its panels.
    registerRecordingPanels({"LayersContentView", "StylePresetsContentView"});
    // Only the first size, the minimum, comes from the row; the other two are the same for both
    // panels.
    sizes()["LayersContentView"] = PanelSizes{topMinimum, {400, 3.4028234663852886e38}, {0, 0}};
    sizes()["StylePresetsContentView"] = PanelSizes{bottomMinimum, {400, 3.4028234663852886e38}, {0, 0}};
    if (share.isValid()) defaults()->setObject(share, kSizeKeys[2]);
    MainWindow window(nullptr);
    prepare(window, QSize(1200, 900));
    const int h = window.leftSideSplitView()->height();
    const int top = window.leftTopContainerView()->height();
    const int bottom = window.leftBottomContainerView()->height();
    // The extra pixel is the divider between the two panes.
    QCOMPARE(top + bottom + 1, h);
    // The fixed cases are compared exactly. The share case multiplies in float, cuts to a whole
    // number and allows one pixel of difference: 0.25 of 900 accepts 224 to 226.
    if (expectedTopFixed > 0) QCOMPARE(top, expectedTopFixed);
    else if (expectedTopFixed < -1) QCOMPARE(bottom, -expectedTopFixed);
    else QVERIFY2(std::abs(top - int(float(expectedShare) * float(h))) <= 1, qPrintable(QString::number(top)));
    QCOMPARE(window.leftBottomContainerView()->y(), top + 1);
    // The class registration outlives this test, so later windows would otherwise still be built
    // with the recording panels.
    restoreStandardPanels();
  }

  void initialSize_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("expected");
    // The size starts as 95 percent of the screen width and 85 percent of its height: 1440 * 0.95
    // = 1368 and 900 * 0.85 = 765.
    QTest::newRow("1440 x 900") << QSize(1440, 900) << QSize(720, 480) << QSize(1368, 765);
    // The shares would give 2432 x 1224, which the upper limits cut to 1500 x 800.
    QTest::newRow("2560 x 1440 capped") << QSize(2560, 1440) << QSize(720, 480) << QSize(1500, 800);
    QTest::newRow("small screen raised to minimum") << QSize(640, 480) << QSize(720, 480) << QSize(720, 480);
    // Shows the order of the steps: 760 x 510 is first raised to the minimum of 1600 x 900 and
    // then cut to 1500 x 800. Capping before raising would return 1600 x 900.
    QTest::newRow("caps win over the minimum") << QSize(800, 600) << QSize(1600, 900) << QSize(1500, 800);
  }
  void initialSize() {
    QFETCH(QSize, screen);
    QFETCH(QSize, minimum);
    QFETCH(QSize, expected);
    QCOMPARE(MainWindow::initialWindowSizeForScreenSize(screen, minimum), expected);
  }

  void windowFramePerFileName_data() {
    QTest::addColumn<QString>("stored");
    // Tells whether the stored frame is used at all, not whether it is used unchanged.
    QTest::addColumn<bool>("applied");
    QTest::newRow("on screen") << "{{40, 50}, {900, 600}}" << true;
    // The frame is well formed, so it is accepted, but the window has to be moved onto a screen.
    QTest::newRow("far off screen") << "{{-9000, 12000}, {900, 600}}" << true;
    QTest::newRow("garbage") << "{{a, b}, {c, d}}" << false;
    QTest::newRow("zero size") << "{{10, 10}, {0, 0}}" << false;
    // The text parses into numbers, but the size is unusable. Like the zero size, it must leave
    // the window's geometry as it was.
    QTest::newRow("huge") << "{{0, 0}, {1e30, 1e30}}" << false;
  }
  void windowFramePerFileName() {
    QFETCH(QString, stored);
    QFETCH(bool, applied);
    defaults()->setObject(stored, MainWindow::windowFrameKeyForFileName("Logo.emblora"));
    MainWindow window(nullptr);
    const QRect before = window.geometry();
    window.restorePositionsWithFileName("Logo.emblora");
    if (!applied) {
      QCOMPARE(window.geometry(), before);
      return;
    }
    // Whatever was stored, the frame now lies on a screen that exists.
    const QRect area = window.screen()->availableGeometry();
    // geometry() excludes the frame drawn by the window system, so this check covers the window's
    // content area only.
    QVERIFY2(area.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
    window.savePositionsWithFileName("Other.emblora");
    // A second window that reads the saved entry shows that saving and restoring use the same
    // format and the same key.
    MainWindow again(nullptr);
    again.restorePositionsWithFileName("Other.emblora");
    QCOMPARE(again.geometry(), window.geometry());
    // An untitled document neither restores nor saves.
    window.savePositionsWithFileName(QString());
    QVERIFY(!defaults()->contains(MainWindow::windowFrameKeyForFileName(QString())));
  }

  void undoValidationFollowsGroupingLevel() {
    MyDocument doc;
    MainWindow* window = qobject_cast<MainWindow*>(doc.makeWindow());
    QVERIFY(window);
    ECUndoManager* manager = doc.undoManager();
    // Without automatic grouping, a group is open only between the explicit begin and end calls,
    // which makes the grouping level predictable at every check.
    manager->setGroupsByEvent(false);
    QCOMPARE(window->validateUserInterfaceItem("undo", nullptr), std::optional<bool>(false));
    int value = 0;
    std::function<void()> toggle;
    // The action registers itself again each time it runs. When undo() calls it, that registration
    // becomes the redo step, which is what makes redo available further down. The variable is
    // declared first so that the lambda can refer to it.
    toggle = [&] {
      value ^= 1;
      manager->registerUndoWithTarget(&value, toggle);
    };
    manager->beginUndoGrouping();
    toggle();
    // An open group keeps undo off.
    QCOMPARE(window->validateUserInterfaceItem("undo", nullptr), std::optional<bool>(false));
    manager->endUndoGrouping();
    QCOMPARE(window->validateUserInterfaceItem("undo", nullptr), std::optional<bool>(true));
    QCOMPARE(window->validateUserInterfaceItem("redo", nullptr), std::optional<bool>(false));
    manager->undo();
    QCOMPARE(window->validateUserInterfaceItem("redo", nullptr), std::optional<bool>(true));
    // Even an empty open group is enough to switch redo off, although a redo step exists.
    manager->beginUndoGrouping();
    QCOMPARE(window->validateUserInterfaceItem("redo", nullptr), std::optional<bool>(false));
    manager->endUndoGrouping();
    // An empty optional differs from false: it means the window gives no verdict on this action.
    QCOMPARE(window->validateUserInterfaceItem("saveDocument", nullptr), std::nullopt);
    // The window is deleted by hand while doc still exists, since doc is only destroyed at the end
    // of the scope.
    delete window;
  }

  void pastedContentGoesToTheDocument() {
    MyDocument doc;
    auto* window = qobject_cast<MainWindow*>(doc.makeWindow());
    doc.windowDidLoad(window);
    CanvasViewContentTarget* target = window->canvasView()->contentTarget();
    QVERIFY(target);
    QVERIFY(target->addTextWithString(QStringLiteral("Hello")));
    QCOMPARE(doc.objectsContainer()->objects().size(), 1);
    // Text made only of spaces is refused and adds nothing, so the object count is still 1 at the
    // later check.
    QVERIFY(!target->addTextWithString(QStringLiteral("   ")));
    ECError error;
    QVERIFY(!target->addPDFWithData(QByteArray("not a pdf"), &error));
    QVERIFY(error.isError());
    QCOMPARE(doc.objectsContainer()->objects().size(), 1);
    // From here on the old target is only compared by address and not used, because teardown may
    // have destroyed it.
    window->teardown();
    // The window's target goes with it: the canvas no longer reaches a document being closed.
    QVERIFY(window->canvasView()->contentTarget() != target);
    delete window;
  }

  void labelsRequestOpensSheetForOwnContainerOnly() {
    ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECRef<ECDocument> other = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    MainWindow window(nullptr);
    window.setDocument(document);
    prepare(window);
    // The container travels as the sender of the notification. The foreign one is posted first,
    // because afterwards an open sheet would hide a wrong reaction to it.
    NotificationCenter::defaultCenter()->post(ECLabelsEditRequestInObjectsContainerNotificationName, other->objectsContainerRef().get());
    QVERIFY(window.findChildren<QDialog*>().isEmpty());
    NotificationCenter::defaultCenter()->post(ECLabelsEditRequestInObjectsContainerNotificationName, document->objectsContainerRef().get());
    const QList<QDialog*> dialogs = window.findChildren<QDialog*>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs.first()->isVisible());
    // The sheet is closed and its deletion worked off while the window and its document are still
    // intact.
    dialogs.first()->reject();
    settle();
    window.teardown();
    document->teardown();
    other->teardown();
  }

  void documentReachesEveryContainer() {
    // Makes sure at least one floating container exists; first() on an empty list below would be
    // invalid.
    defaults()->setInteger(4, MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("StylesContentView"));
    ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    MainWindow window(nullptr);
    window.setDocument(document);
    for (int code = 0; code < 4; ++code)
      QCOMPARE(window.containerViewForPlacement(PanelPlacement(code))->document(), document);
    QCOMPARE(window.floatingContainerViews().first()->document(), document);
    // The canvas shows it, and every container follows the canvas's selection and tool modes.
    QVERIFY(window.canvasRootLayer());
    QCOMPARE(window.canvasRootLayer()->document(), document.get());
    for (int code = 0; code < 4; ++code) {
      QCOMPARE(window.containerViewForPlacement(PanelPlacement(code))->canvasRootLayer(), window.canvasRootLayer());
      // A container learns about selection and tool mode changes as a delegate of the canvas
      // layer, so holding a pointer to the layer is not enough.
      QVERIFY(window.canvasRootLayer()->delegates().contains(window.containerViewForPlacement(PanelPlacement(code))));
    }
    QVERIFY(window.canvasRootLayer()->delegates().contains(window.floatingContainerViews().first()));
    // A rebuild hands the document to the new floating containers too.
    defaults()->setInteger(4, MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("LayersContentView"));
    for (FloatingWindowContainerView* f : window.floatingContainerViews()) QCOMPARE(f->document(), document);
    // Teardown releases the document from the containers but keeps the containers themselves,
    // which is why they can still be queried on the next line.
    window.teardown();
    for (int code = 0; code < 4; ++code) QVERIFY(!window.containerViewForPlacement(PanelPlacement(code))->document());
    document->teardown();
  }

  void fullScreenClosesFloatingWidgets() {
    MainWindow window(nullptr);
    prepare(window);
    // The first pass enters full screen and the second leaves it, each with a new widget, because
    // both directions have to close what is open.
    for (bool entering : {true, false}) {
      QPointer<BaseFloatingWidget> widget = new BaseFloatingWidget();
      widget->showAttachedToView(window.canvasView(), QSizeF(200, 120), BaseFloatingWidget::MaxYEdge);
      QVERIFY(BaseFloatingWidget::isAnyWidgetVisible());
      window.toggleFullScreen();
      QCOMPARE(window.isFullScreen(), entering);
      QVERIFY(!widget->isOpen());
      // Listed until its close has finished.
      QTRY_VERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
      settle();
    }
  }

  void windowKeys_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("key");
    // Whether the window accepts the key event. An unused key must stay unaccepted, so that it can
    // still be handled elsewhere.
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("after");
    QTest::newRow("return leaves the tool mode") << "toolMode" << int(Qt::Key_Return) << true << "noMode";
    QTest::newRow("keypad enter leaves the tool mode") << "toolMode" << int(Qt::Key_Enter) << true << "noMode";
    QTest::newRow("return without a mode") << "selected" << int(Qt::Key_Return) << false << "kept";
    QTest::newRow("escape leaves the tool mode") << "toolMode" << int(Qt::Key_Escape) << true << "noMode";
    QTest::newRow("escape without a mode") << "selected" << int(Qt::Key_Escape) << false << "kept";
    // Escape has two possible uses, and a running drag comes before leaving a tool mode.
    QTest::newRow("escape cancels a running drag first") << "dragging" << int(Qt::Key_Escape) << true << "dragCancelled";
    QTest::newRow("delete removes the selection") << "selected" << int(Qt::Key_Delete) << true << "deleted";
    QTest::newRow("backspace removes the selection") << "selected" << int(Qt::Key_Backspace) << true << "deleted";
    QTest::newRow("delete while a floating widget is open") << "widget" << int(Qt::Key_Delete) << false << "kept";
    QTest::newRow("delete while dragging") << "dragging" << int(Qt::Key_Delete) << false << "kept";
  }
  void windowKeys() {
    QFETCH(QString, state);
    QFETCH(int, key);
    QFETCH(bool, used);
    QFETCH(QString, after);
    ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    ECObjectsContainer* container = document->objectsContainer();
    container->setUndoManager(&undo);
    container->setSnappingEnabled(false);
    MainWindow window(nullptr);
    window.setDocument(document);
    prepare(window);
    ECCanvasRootLayer* layer = window.canvasRootLayer();
    QVERIFY(layer);
    // The path is the object for the tool mode and also the one that must remain when the selected
    // rectangle is deleted.
    auto path = std::make_shared<ECPathObject>(container);
    container->addNewlyCreatedObject(path);
    auto rect = std::make_shared<ECRectObject>(container);
    rect->setFrame(QRectF(100, 100, 80, 60));
    container->addNewlyCreatedObject(rect);
    layer->setSelectedObjects(ECBaseObjectList{rect});
    // The centre of the rectangle, whose frame spans 100 to 180 by 100 to 160, so the press hits
    // it. The mouse calls take root layer coordinates, hence the conversion.
    const QPointF start = layer->convertPointFromCanvasCoordinatesToRootLayer(QPointF(140, 130));
    if (state == "toolMode") layer->enterSingleObjectToolModeForObject(path);
    if (state == "dragging") {
      layer->mouseDownAtPoint(start, ECModifierNone, 1);
      // Moves 30 units in three steps, so that the press counts as a drag. The check that follows
      // makes sure one is really running before the key is sent.
      for (int i = 1; i <= 3; ++i) layer->mouseDraggedToPoint(start + QPointF(10 * i, 0), ECModifierNone);
      QVERIFY(layer->userIsCurrentlyModifyingObjects());
    }
    BaseFloatingWidget* widget = nullptr;
    if (state == "widget") {
      widget = new BaseFloatingWidget();
      widget->showAttachedToView(window.canvasView(), QSizeF(200, 100), BaseFloatingWidget::MaxYEdge);
    }
    QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Sent straight to the window, so keyboard focus plays no part, and handled before the call
    // returns. A new key event starts out accepted, so the window has to ignore it actively when
    // it has no use for it.
    QCoreApplication::sendEvent(&window, &press);
    QCOMPARE(press.isAccepted(), used);
    if (after == "noMode") QVERIFY(!layer->isInSingleObjectToolMode());
    if (after == "deleted") QCOMPARE(container->objects(), ECBaseObjectList{path});
    if (after == "kept") QCOMPARE(container->objects().size(), 2);
    if (after == "dragCancelled") {
      QVERIFY(!layer->userIsCurrentlyModifyingObjects());
      // The rectangle is back at its starting point, so cancelling undoes the movement and does
      // not just stop it.
      QCOMPARE(rect->frame().topLeft(), QPointF(100, 100));
    }
    // In the row that presses delete during a drag, the drag is still running here. It is ended
    // before the window is taken down.
    if (layer->userIsCurrentlyModifyingObjects()) layer->mouseUpAtPoint(start, ECModifierNone);
    if (widget) widget->close();
    // The window lets go of the document first, then pending deletions run, and only then is the
    // document itself taken down.
    window.teardown();
    settle();
    document->teardown();
  }

  void appearanceModes() {
    MainWindow window(nullptr);
    window.updateContentViewForChangedAppearance();
    // The tint depends on the environment, so each expected mode is chosen from it and the test
    // holds with either outcome. The window does not need to be shown for this.
    const int tint = ECAppearanceHelper::sharedAppearanceHelper()->generalTint();
    QCOMPARE(int(window.backgroundView()->backgroundMode()), tint == 1 ? 6 : 3);
    QCOMPARE(int(window.canvasScrollViewBackgroundView()->backgroundMode()), tint == 1 ? 5 : 3);
    for (int code = 0; code < 4; ++code)
      QCOMPARE(int(window.containerViewForPlacement(PanelPlacement(code))->backgroundMode()), tint == 1 ? 0 : 4);
  }

 private:
  void restoreStandardPanels() {
    // Put the stand-ins back for the names a test replaced.
    registerContainerViewPanelClasses();
  }
};

int main(int argc, char** argv) {
  // Comes before the application object and before any access to the settings, so that nothing is
  // read or written ahead of it. The test object follows the application because its tests create
  // widgets.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestPlacement test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_placement.moc"
