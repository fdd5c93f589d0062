// Panel containers: building panels by name, the tab strip, relaying events to every panel, combined
// sizes and the rollover presentation.
#include "../window-support/WindowTestPanels.h"

#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"
#include "ECMeasurementUnitManager.h"
#include "ECObjectsContainer.h"
#include "ECUserDefaults.h"
#include "MainWindow.h"
#include "MeasurementUnits.h"
#include "NotificationCenter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QtTest>
#include <cfloat>

using namespace WindowTest;
// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below. It serves the two list columns of combinedSizes_data().
Q_DECLARE_METATYPE(QList<QSizeF>)

namespace {
// The largest finite float widened to double, used as the height of a panel without an upper
// limit. A smaller limit of another panel wins over it: combined with 900 the result is 900.
constexpr double kUnlimited = 3.4028234663852886e38;

// Writes a preference that outlives the calling test function, which is why init() puts it back
// before each run.
void setAnimations(bool on) { ECPreferenceController::userDefaults()->setBool(on, EmbloraCorePreference_AnimateGUI); }

// Lets queued slide work and deferred deletions run.
void settle() {
  // Several rounds, because work done in one round may queue more for the next. Deferred deletions
  // are sent by hand since processEvents() called outside a running event loop does not deliver
  // them. No time is spent waiting, so a timed slide needs QTRY_COMPARE instead.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}
}  // namespace

// A panel whose top bar items its owner changes while it shows.
class ItemsPanel : public RecordingContentView {
 public:
  using RecordingContentView::RecordingContentView;
  QList<ButtonBarItemRef> topButtonBarItems() const override { return m_items; }
  // The list is stored before the signal goes out, so a listener that calls topButtonBarItems()
  // from its slot gets the new items.
  void setItems(const QList<ButtonBarItemRef>& items) {
    m_items = items;
    emit topButtonBarItemsChanged();
  }

 private:
  QList<ButtonBarItemRef> m_items;
};

// The test functions share the log and the size table that log() and sizes() give access to.
// init() empties the log but leaves the sizes alone, so a function that changes the size of a
// panel others use must put it back.
class TestContainers : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    registerRecordingPanels({"A", "B", "C", "Tall", "Wide"}, {"Refused"});
    registerRecordingPanels({"Refused"}, {"Refused"});
    // The first pair is the minimum and the second the maximum. The minimum height of 550 is what
    // rolloverOverItsContainer() later finds in the combined minimum.
    sizes()["Tall"] = PanelSizes{{250, 550}, {400, kUnlimited}, {0, 0}};
    sizes()["Wide"] = PanelSizes{{350, 300}, {500, kUnlimited}, {0, 0}};
    setAnimations(false);
  }
  // QtTest calls this before every data row as well as every plain function. Switching animations
  // off here also covers a run in which rolloverWithAnimationKeepsHookOrder() stopped at a failed
  // check before its own last line.
  void init() {
    log().clear();
    setAnimations(false);
  }

  void classNamesMakePanels_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<bool>("strip");
    QTest::newRow("one") << QStringList{"A"} << QStringList{"A"} << false;
    QTest::newRow("two") << QStringList{"A", "B"} << QStringList{"A", "B"} << true;
    QTest::newRow("unknown name skipped") << QStringList{"A", "NoSuchPanel", "B"} << QStringList{"A", "B"} << true;
    // Two names are asked for but one panel results, so no strip is expected: the strip depends on
    // the panels made, not on the names given.
    QTest::newRow("refused class skipped") << QStringList{"Refused", "C"} << QStringList{"C"} << false;
    QTest::newRow("empty") << QStringList{} << QStringList{} << false;
    QTest::newRow("all fail") << QStringList{"NoSuchPanel", "Refused"} << QStringList{} << false;
  }
  void classNamesMakePanels() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, made);
    QFETCH(bool, strip);
    ContainerView container(QRect(0, 0, 300, 600));
    container.setContentViewClassNames(names);
    QStringList built;
    // Reads the names back from the panels themselves, in container order, so a skipped name must
    // leave neither a gap nor a change of order.
    for (BaseContainerContentView* v : container.allContentViews()) built << v->contentViewClassName();
    QCOMPARE(built, made);
    QCOMPARE(container.selectionView() != nullptr, strip);
    // With no panels the function must stop here, since the checks below take first() of the panel
    // list, which is not allowed on an empty list.
    if (made.isEmpty()) {
      QVERIFY(!container.currentFrontContentView());
      QCOMPARE(container.combinedMinimumSizeOfContentViews(), QSizeF(0, 0));
      QCOMPARE(container.combinedMaximumSizeOfContentViews(), QSizeF(0, 0));
      return;
    }
    BaseContainerContentView* front = container.currentFrontContentView();
    QCOMPARE(front, container.allContentViews().first());
    QVERIFY(front->isVisibleTo(&container));
    // The strip takes the top 32 pixels and the front panel the rest: 600 - 32 = 568. Without a
    // strip the panel fills the container.
    QCOMPARE(front->geometry(), strip ? QRect(0, 32, 300, 568) : QRect(0, 0, 300, 600));
    if (strip) QCOMPARE(container.selectionView()->geometry(), QRect(0, 0, 300, 32));
    // Every panel made its subviews once, the front one came to front.
    for (const QString& name : made) QCOMPARE(entriesOf(name + ".createSubviews").size(), 1);
  }

  void stripGoesWithTheSecondPanel() {
    ContainerView container(QRect(0, 0, 300, 400));
    container.show();
    container.setContentViewClassNames({"A", "B"});
    QVERIFY(container.selectionView());
    // Going from two names to one has to remove the strip and hand its 32 pixels back, so the
    // panel starts at y = 0 again. The later resize shows that the layout no longer reserves that
    // space.
    container.setContentViewClassNames({"A"});
    settle();
    QVERIFY(!container.selectionView());
    QCOMPARE(container.currentFrontContentView()->geometry(), QRect(0, 0, 300, 400));
    container.resize(260, 380);
    QCOMPARE(container.currentFrontContentView()->geometry(), QRect(0, 0, 260, 380));
  }

  // Setting an identical list is not a no-op. The log is not cleared between the two calls, so it
  // holds two createSubviews entries for A, one for each build, and one teardown for each panel of
  // the first build.
  void sameNamesAgainRecreatePanels() {
    ContainerView container(QRect(0, 0, 300, 400));
    container.setContentViewClassNames({"A", "B"});
    // A QPointer turns null when its object is destroyed, which lets the check below tell a
    // deleted panel from one that was merely dropped from the list.
    QPointer<BaseContainerContentView> first = container.allContentViews().first();
    container.setContentViewClassNames({"A", "B"});
    settle();
    QVERIFY(!first);
    QCOMPARE(entriesOf("A.createSubviews").size(), 2);
    QCOMPARE(entriesOf("A.teardown").size(), 1);
    QCOMPARE(entriesOf("B.teardown").size(), 1);
  }

  void combinedSizes_data() {
    QTest::addColumn<QList<QSizeF>>("minimums");
    QTest::addColumn<QList<QSizeF>>("maximums");
    QTest::addColumn<QSizeF>("minimum");
    QTest::addColumn<QSizeF>("maximum");
    // Each axis is combined on its own, the larger minimum and the smaller maximum winning. Widths
    // 250 and 300 give a minimum of 300, heights 300 and 550 give 550; the maximums 400 and 300
    // give 300, and unlimited against 900 gives 900.
    QTest::newRow("defaults and a limited panel") << QList<QSizeF>{{250, 300}, {300, 550}} << QList<QSizeF>{{400, kUnlimited}, {300, 900}}
                                                  << QSizeF(300, 550) << QSizeF(300, 900);
    QTest::newRow("one panel") << QList<QSizeF>{{250, 300}} << QList<QSizeF>{{400, kUnlimited}} << QSizeF(250, 300) << QSizeF(400, kUnlimited);
    // The first panel's maximum of 0 x 0 must not win as the smaller one, so the second panel's
    // 200 x 100 stands. The minimum mixes both panels: width 30 from the second, height 20 from
    // the first.
    QTest::newRow("zero maximum is not set") << QList<QSizeF>{{10, 20}, {30, 5}} << QList<QSizeF>{{0, 0}, {200, 100}} << QSizeF(30, 20)
                                             << QSizeF(200, 100);
  }
  void combinedSizes() {
    QFETCH(QList<QSizeF>, minimums);
    QFETCH(QList<QSizeF>, maximums);
    QFETCH(QSizeF, minimum);
    QFETCH(QSizeF, maximum);
    QStringList names;
    for (int i = 0; i < minimums.size(); ++i) {
      const QString name = QStringLiteral("Sized%1").arg(i);
      registerRecordingPanels({name});
      // Rows reuse the names Sized0 and Sized1, so the sizes are overwritten for each row before
      // the container builds its panels.
      sizes()[name] = PanelSizes{minimums[i], maximums[i], {0, 0}};
      names << name;
    }
    ContainerView container(QRect(0, 0, 300, 400));
    container.setContentViewClassNames(names);
    QCOMPARE(container.combinedMinimumSizeOfContentViews(), minimum);
    QCOMPARE(container.combinedMaximumSizeOfContentViews(), maximum);
  }

  void requiredSizeAnnouncements() {
    sizes()["A"].required = QSizeF(120, 480);
    ContainerView container(QRect(0, 0, 300, 400));
    // The spy is in place before the panels are built, so an announcement that escaped during the
    // build would be counted; the expected count there is 0.
    QSignalSpy spy(&container, &ContainerView::combinedRequiredSizeForCompleteContentOfContentViewsChanged);
    container.setContentViewClassNames({"A", "B"});
    QCOMPARE(spy.count(), 0);
    QCOMPARE(container.combinedRequiredHeightForCompleteContentOfContentViewsForWidth(300).height(), 480.0);
    // Outside a rebuild a panel's announcement reaches the container's observers.
    static_cast<RecordingContentView*>(container.allContentViews().at(1))->announceRequiredSize();
    QCOMPARE(spy.count(), 1);
    // Puts A's entry back, because the size table is shared with the functions that run after this
    // one.
    sizes()["A"].required = QSizeF(0, 0);
  }

  void relaysReachEveryPanel() {
    ContainerView container(QRect(0, 0, 300, 600));
    container.setContentViewClassNames({"A", "B"});
    log().clear();
    // An absent list and an empty list are different messages: the first is logged as "all", the
    // second as "0" for its number of objects. The container must pass the difference on.
    container.objectsDidChange(std::nullopt);
    container.objectsDidChange(QList<ECRef<ECBaseObject>>{});
    container.selectedObjectsDidChange();
    container.canvasRootLayerDidEnterSingleObjectToolMode(nullptr);
    container.canvasRootLayerDidExitSingleObjectToolMode(nullptr);
    container.userIsCurrentlyModifyingObjectsDidChange(true);
    container.userIsCurrentlyModifyingObjectsDidChange(false);
    container.setUserDataForContentViews(QVariant(42));
    // This call has no counterpart in the list of hooks below, so the comparison also shows that
    // it writes nothing to the panels' logs.
    container.canvasRootLayerMinimumSizeChanged();
    const QStringList hooks{"objectsDidChange:all", "objectsDidChange:0", "selectedObjectsDidChange", "canvasDidEnterSingleObjectToolsMode",
                            "canvasDidExitSingleObjectToolsMode", "userDidBeginChangingObjects", "userDidEndChangingObjects",
                            "userDataChangedInContainerView"};
    QStringList expected;
    // The expected order is by event and then by panel: A and B both hear one event before either
    // hears the next.
    for (const QString& hook : hooks) expected << "A." + hook << "B." + hook;
    QCOMPARE(log(), expected);
    QCOMPARE(container.userDataForContentViews(), QVariant(42));
  }

  void documentReachesPanelsAndContainerReportsChanges() {
    ContainerView container(QRect(0, 0, 300, 600));
    container.setContentViewClassNames({"A", "B"});
    ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    log().clear();
    container.setDocument(document);
    // Both panels hear of the document before either hears of the unit manager, so a panel's unit
    // hook runs when its neighbours already know of the new document.
    QCOMPARE(log(), (QStringList{"A.documentInContainerDidChange", "B.documentInContainerDidChange", "A.measurementUnitManagerInContainerDidChange",
                                 "B.measurementUnitManagerInContainerDidChange"}));
    QVERIFY(container.measurementUnitManager());
    QCOMPARE(container.allContentViews().first()->document(), document);
    // The panels' property editors are handed a converter that follows the document's unit.
    PropertyEditorUnitConverter* units = container.allContentViews().first()->propertyEditorUnitConverter();
    QVERIFY(units);
    QSignalSpy unitChanges(units, &PropertyEditorUnitConverter::measurementUnitDidChange);
    // The unit changes on the document, not on the converter, so the signal shows the converter
    // following it. Value 4 reads back as "in", and 144 canvas units become 2.0, which is 72 to
    // the inch.
    document->setValueForKey(QStringLiteral("measurementUnit"), 4);
    QCOMPARE(unitChanges.count(), 1);
    QCOMPARE(units->abbreviation(), QStringLiteral("in"));
    QCOMPARE(units->convertLengthFromCanvas(144), 2.0);
    log().clear();
    // Setting the document that is already set must not run the hooks a second time.
    container.setDocument(document);
    QVERIFY(log().isEmpty());
    // The container joined the objects container's delegates: a change there reaches the panels.
    document->objectsContainerRef()->setSize(QSizeF(640, 480));
    // Waits with the event loop running, since the change may reach the panels on a later turn
    // rather than inside setSize().
    QTRY_VERIFY(!entriesOf("B.objectsDidChange").isEmpty());
    // A container gone from the document hears nothing more.
    container.setDocument(nullptr);
    QVERIFY(!container.measurementUnitManager());
    QVERIFY(!container.propertyEditorUnitConverter());
    log().clear();
    document->objectsContainerRef()->setSize(QSizeF(320, 200));
    // Gives a late notification the chance to arrive before the log is checked; without this an
    // empty log would prove little.
    settle();
    QVERIFY(entriesOf("A.objectsDidChange").isEmpty());
    document->teardown();
  }

  void canvasRootLayerEventsReachPanels() {
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    document->objectsContainer()->setUndoManager(&undo);
    ECCanvasRootLayer layer;
    layer.setFrame(QRectF(0, 0, 800, 600));
    layer.setDocument(document);
    auto rect = std::make_shared<ECRectObject>(document->objectsContainer());
    {
      // Undo registration stays off until the closing brace, so the frame and the snapping setting
      // are not recorded, while the objects are added after it has been turned on again.
      ECUndoRegistrationDisabler off(&undo);
      rect->setFrame(QRectF(100, 100, 50, 50));
      document->objectsContainer()->setSnappingEnabled(false);
    }
    document->objectsContainer()->addNewlyCreatedObject(rect);
    auto path = std::make_shared<ECPathObject>(document->objectsContainer());
    document->objectsContainer()->addNewlyCreatedObject(path);

    ContainerView container(QRect(0, 0, 300, 600));
    container.setCanvasRootLayer(&layer);
    // The second identical call is deliberate: the container must appear among the layer's
    // delegates once, or each event would reach the panels twice.
    container.setCanvasRootLayer(&layer);
    QCOMPARE(layer.delegates().count(&container), 1);
    container.setContentViewClassNames({"A", "B"});
    BaseContainerContentView* back = container.allContentViews().at(1);
    log().clear();
    layer.setSelectedObjects(ECBaseObjectList{rect});
    // One entry for each panel, although the layer was set twice and the panels were built after
    // the container had joined it.
    QCOMPARE(log(), (QStringList{"A.selectedObjectsDidChange", "B.selectedObjectsDidChange"}));
    QCOMPARE(back->selectedObjects(), ECBaseObjectList{rect});
    QCOMPARE(back->representativeSelectedObject(), std::static_pointer_cast<ECBaseObject>(rect));
    // A panel's selection goes to the canvas.
    back->setSelectedObjects(ECBaseObjectList{});
    QVERIFY(layer.selectedObjects().isEmpty());
    QVERIFY(!back->representativeSelectedObject());

    // A drag that moves the object: begin and end of the change reach every panel.
    layer.setSelectedObjects(ECBaseObjectList{rect});
    log().clear();
    // The canvas point (120, 120) lies inside the rectangle, whose frame spans 100 to 150 on both
    // axes. The mouse calls take root layer coordinates, hence the conversion.
    const QPointF from = layer.convertPointFromCanvasCoordinatesToRootLayer(QPointF(120, 120));
    layer.mouseDownAtPoint(from, ECModifierNone, 1);
    // The last step, i = 4, is offset by (20, 12), the very point at which the button is released.
    for (int i = 1; i <= 4; ++i) layer.mouseDraggedToPoint(from + QPointF(5 * i, 3 * i), ECModifierNone);
    layer.mouseUpAtPoint(from + QPointF(20, 12), ECModifierNone);
    // Four drag steps still make a single begin and a single end. The prefix "B.userDid" leaves
    // the other hooks that ran during the drag out of the comparison.
    QCOMPARE(entriesOf("B.userDid"), (QStringList{"B.userDidBeginChangingObjects", "B.userDidEndChangingObjects"}));

    log().clear();
    layer.enterSingleObjectToolModeForObject(path);
    QVERIFY(layer.isInSingleObjectToolMode());
    layer.exitSingleObjectToolMode();
    QCOMPARE(entriesOf("A.canvas"), (QStringList{"A.canvasDidEnterSingleObjectToolsMode", "A.canvasDidExitSingleObjectToolsMode"}));

    // A container that leaves the layer hears nothing more.
    container.setCanvasRootLayer(nullptr);
    QVERIFY(!layer.delegates().contains(&container));
    log().clear();
    layer.setSelectedObjects(ECBaseObjectList{path});
    QVERIFY(log().isEmpty());
    // The layer still has a selection, but a panel asks through its container, which has no layer
    // any more, and so gets an empty list.
    QVERIFY(back->selectedObjects().isEmpty());
    layer.teardown();
    document->teardown();
  }

  void windowStateReachesPanels() {
    MainWindow window(nullptr);
    ContainerView container(QRect(0, 0, 300, 600));
    container.setContentViewClassNames({"A"});
    container.setContainerWindowToObserveForWindowState(&window);
    log().clear();
    NotificationCenter::defaultCenter()->post(WindowDidBecomeMainNotification, static_cast<QWidget*>(&window));
    NotificationCenter::defaultCenter()->post(WindowDidResignMainNotification, static_cast<QWidget*>(&window));
    QWidget other;
    // A notification about an unrelated widget adds nothing: the log below holds two entries for
    // three posts.
    NotificationCenter::defaultCenter()->post(WindowDidBecomeMainNotification, static_cast<QWidget*>(&other));
    QCOMPARE(log(), (QStringList{"A.windowStateDidChange", "A.windowStateDidChange"}));
    container.setContainerWindowToObserveForWindowState(nullptr);
  }

  // A torn-down container calls no panel again: neither for what it followed nor after a late call of its
  // owner (a document revert, a window set again).
  void aTornDownContainerCallsNoPanelAgain() {
    MainWindow window(nullptr);
    ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECRef<ECDocument> later = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto rect = std::make_shared<ECRectObject>(document->objectsContainer());
    document->objectsContainer()->addObject(rect);
    ECCanvasRootLayer layer;
    layer.setFrame(QRectF(0, 0, 800, 600));
    layer.setDocument(document);
    // On the heap, because the container has to survive its own teardown() for the late calls
    // below and then be deleted before the senders are used once more.
    auto* container = new ContainerView(QRect(0, 0, 300, 600));
    container->setCanvasRootLayer(&layer);
    container->setContainerWindowToObserveForWindowState(&window);
    container->setDocument(document);
    container->setContentViewClassNames({"A", "B"});
    QPointer<BaseContainerContentView> panel = container->allContentViews().first();
    container->teardown();
    settle();
    QVERIFY(!panel);  // the panels are gone with it
    log().clear();

    // The first three calls come from what the container followed before its teardown. Those after
    // them are the owner's, and each tries to attach it anew; the changes to the later document
    // and the last post then test whether any of them did.
    document->objectsContainerRef()->setSize(QSizeF(640, 480));
    layer.setSelectedObjects(ECBaseObjectList{rect});
    NotificationCenter::defaultCenter()->post(WindowDidBecomeMainNotification, static_cast<QWidget*>(&window));
    container->setUserDataForContentViews(QVariant(7));
    container->resize(320, 500);
    container->setDocument(later);
    container->setContainerWindowToObserveForWindowState(&window);
    container->setCanvasRootLayer(&layer);
    container->setContentViewClassNames({"A"});
    later->objectsContainerRef()->setSize(QSizeF(200, 100));
    NotificationCenter::defaultCenter()->post(WindowDidResignMainNotification, static_cast<QWidget*>(&window));
    settle();
    // One comparison covers all of the calls above, and it comes after settle() so that queued
    // deliveries are included.
    QCOMPARE(log(), QStringList{});
    QVERIFY(!layer.delegates().contains(container));
    QVERIFY(container->allContentViews().isEmpty());
    QVERIFY(!container->measurementUnitManager());
    delete container;
    // Nothing the container joined still calls it.
    document->objectsContainerRef()->setSize(QSizeF(300, 300));
    later->objectsContainerRef()->setSize(QSizeF(300, 300));
    layer.setSelectedObjects(ECBaseObjectList{});
    NotificationCenter::defaultCenter()->post(WindowDidBecomeMainNotification, static_cast<QWidget*>(&window));
    settle();
    layer.teardown();
    document->teardown();
    later->teardown();
  }

  void tabStripHitTesting_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("index");
    const QStringList three{"A", "B", "C"};
    // At width 100 three tabs get 100 / 3 = 33 whole pixels each, so the segments start at 0, 33
    // and 66 and end at 99. The pixel left over belongs to no tab, which is why 99.5 gives -1.
    QTest::newRow("first") << 100 << three << 0.0 << 0;
    QTest::newRow("last pixel of first") << 100 << three << 32.9 << 0;
    QTest::newRow("second starts at 33") << 100 << three << 33.0 << 1;
    QTest::newRow("third") << 100 << three << 98.9 << 2;
    QTest::newRow("beyond the whole segments") << 100 << three << 99.5 << -1;
    // Here 301 / 2 = 150, so 149.5 is still in the first tab and 150.0 starts the second.
    QTest::newRow("two tabs") << 301 << QStringList{"A", "B"} << 149.5 << 0;
    QTest::newRow("second of two") << 301 << QStringList{"A", "B"} << 150.0 << 1;
  }
  void tabStripHitTesting() {
    QFETCH(int, width);
    QFETCH(QStringList, names);
    QFETCH(double, x);
    QFETCH(int, index);
    ContainerView container(QRect(0, 0, width, 400));
    container.setContentViewClassNames(names);
    ContainerViewContentViewSelectionView* strip = container.selectionView();
    QVERIFY(strip);
    QCOMPARE(strip->segmentWidth(), width / int(names.size()));
    QCOMPARE(strip->indexOfContentViewAtPoint(QPointF(x, 16)), index);
  }

  void tabStripClickBringsPanelToFront() {
    ContainerView container(QRect(0, 0, 300, 400));
    container.setContentViewClassNames({"A", "B", "C"});
    container.show();
    ContainerViewContentViewSelectionView* strip = container.selectionView();
    log().clear();
    // Three tabs on 300 pixels are 100 wide each, so x = 150 is the middle of the second; y = 16
    // is half the height of the strip.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(150, 16));
    QCOMPARE(container.currentFrontContentView(), container.allContentViews().at(1));
    // The old front panel goes through both of its removal hooks before the new one gets its
    // first, so the two are never in front together as far as the hooks tell.
    QCOMPARE(log(), (QStringList{"A.willRemoveAsFrontView", "A.didRemoveAsFrontView", "B.willAddAsFrontView", "B.didAddAsFrontView"}));
    QVERIFY(!container.allContentViews().at(0)->isVisible());
    QCOMPARE(container.allContentViews().at(1)->geometry(), QRect(0, 32, 300, 368));
    // The strip is redrawn for the new front view; painting must not fail for any state.
    QImage image(strip->size(), QImage::Format_ARGB32_Premultiplied);
    strip->render(&image);
  }

  void rolloverOverItsContainer() {
    ContainerView container(QRect(0, 0, 400, 600));
    container.setContentViewClassNames({"A"});
    container.show();
    // The panel is made by hand and is not among the class names. Once presented it belongs to the
    // container, which destroys it after the slide-out, as the guard below shows.
    auto* panel = new RecordingContentView(&container, "Tall");
    log().clear();
    container.setCurrentRolloverContentView(panel);
    ContainerViewRolloverTargetView* target = container.currentRolloverTargetView();
    QVERIFY(target);
    // The container's 400 x 600 has room for the panel's minimum of 250 x 550, so the target lies
    // inside the container and covers it whole.
    QCOMPARE(target->parentWidget(), container.viewForSubViews());
    QCOMPARE(target->geometry(), QRect(0, 0, 400, 600));
    QVERIFY(panel->isPresentedAsRolloverContentView());
    settle();
    QCOMPARE(panel->geometry(), QRect(0, 0, 400, 600));
    QCOMPARE(log(), (QStringList{"Tall.createSubviews", "Tall.willAddAsFrontView", "Tall.didAddAsFrontView"}));
    // Shown, the panel takes part in relays and combined sizes, and has the rollover bar.
    QCOMPARE(container.combinedMinimumSizeOfContentViews(), QSizeF(250, 550));
    QVERIFY(panel->topButtonBar());
    QStringList ids;
    for (const ButtonBarItemRef& item : panel->topButtonBarItems()) ids << item->identifier();
    QCOMPARE(ids, (QStringList{"DisplayName", "DoneButton"}));
    // Runs the action of the Done button without an event. The relay check that follows still
    // finds the panel in place, so the action by itself does not end the presentation here.
    panel->topButtonBarItems().last()->mouseUpAction()(nullptr);
    log().clear();
    container.selectedObjectsDidChange();
    QCOMPARE(log(), (QStringList{"A.selectedObjectsDidChange", "Tall.selectedObjectsDidChange"}));

    QPointer<RecordingContentView> guard(panel);
    log().clear();
    container.setCurrentRolloverContentView(nullptr);
    // The slide-out runs on a later turn: the caller returns first.
    QVERIFY(log().isEmpty());
    // The container forgets the rollover at once, while the panel itself lives on until its
    // slide-out has run in settle().
    QVERIFY(!container.currentRolloverContentView());
    settle();
    QCOMPARE(log(), (QStringList{"Tall.willRemoveAsFrontView", "Tall.didRemoveAsFrontView", "Tall.teardown"}));
    QVERIFY(!guard);
    QCOMPARE(container.combinedMinimumSizeOfContentViews(), QSizeF(250, 300));
  }

  void rolloverWithAnimationKeepsHookOrder() {
    setAnimations(true);
    ContainerView container(QRect(0, 0, 400, 600));
    container.setContentViewClassNames({"A"});
    container.show();
    auto* panel = new RecordingContentView(&container, "B");
    log().clear();
    container.setCurrentRolloverContentView(panel);
    // The slide starts just past the right edge of the container, at x = 400 for a width of 400,
    // and ends at x = 0.
    QCOMPARE(panel->geometry().x(), 400);
    QTRY_COMPARE(entriesOf("B.didAddAsFrontView").size(), 1);
    QCOMPARE(panel->geometry(), QRect(0, 0, 400, 600));
    container.setCurrentRolloverContentView(nullptr);
    QTRY_COMPARE(entriesOf("B.teardown").size(), 1);
    // The same six hooks in the same order as without animation; only the time between them
    // differs.
    QCOMPARE(log(), (QStringList{"B.createSubviews", "B.willAddAsFrontView", "B.didAddAsFrontView", "B.willRemoveAsFrontView",
                                 "B.didRemoveAsFrontView", "B.teardown"}));
    setAnimations(false);
  }

  void replacingRolloverSlidesBothAtOnce() {
    ContainerView container(QRect(0, 0, 400, 600));
    container.setContentViewClassNames({"A"});
    container.show();
    auto* first = new RecordingContentView(&container, "B");
    auto* second = new RecordingContentView(&container, "C");
    container.setCurrentRolloverContentView(first);
    settle();
    log().clear();
    container.setCurrentRolloverContentView(second);
    // The second panel counts as current as soon as the call returns, although the first has yet
    // to go through its removal hooks.
    QCOMPARE(container.currentRolloverContentView(), second);
    settle();
    QCOMPARE(entriesOf("B."), (QStringList{"B.willRemoveAsFrontView", "B.didRemoveAsFrontView", "B.teardown"}));
    QCOMPARE(entriesOf("C.didAddAsFrontView").size(), 1);
  }

  void teardownEndsShownRolloverAtOnce() {
    auto* container = new ContainerView(QRect(0, 0, 400, 600));
    container->setContentViewClassNames({"A"});
    auto* panel = new RecordingContentView(container, "B");
    container->setCurrentRolloverContentView(panel);
    settle();
    log().clear();
    container->teardown();
    // Checked without settle(): unlike a rollover set to null, one that is ended by teardown() has
    // run its hooks when the call returns.
    QCOMPARE(entriesOf("B."), (QStringList{"B.willRemoveAsFrontView", "B.didRemoveAsFrontView", "B.teardown"}));
    QVERIFY(!container->currentRolloverContentView());
    // A repeated teardown has to be accepted, as does deleting the container afterwards.
    container->teardown();
    delete container;
    settle();
  }

  void panelWithoutRolloverHasNoBarOrShadow() {
    ContainerView container(QRect(0, 0, 300, 400));
    container.setContentViewClassNames({"A"});
    BaseContainerContentView* panel = container.currentFrontContentView();
    QVERIFY(panel->topButtonBarItems().isEmpty());
    QVERIFY(!panel->topButtonBar());
    QVERIFY(!panel->graphicsEffect());
    QCOMPARE(panel->viewForSubviews()->geometry(), panel->rect());
  }

  // A panel on screen whose bar items come and go: the bar stands above the subviews' area instead of
  // lying over its top, and the area takes the whole panel again once the bar is gone.
  void topBarItemsChangingOnScreen() {
    // Made without a parent, so that it is a window of its own and can be waited for until it is
    // exposed.
    ItemsPanel panel(nullptr, "Bar");
    panel.resize(300, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.viewForSubviews()->geometry(), QRect(0, 0, 300, 400));
    panel.setItems({std::make_shared<ButtonBarItem>(QStringLiteral("Add"))});
    QVERIFY(panel.topButtonBar());
    // The bar exists right after setItems(), but the area below it may be laid out on a later
    // turn, so its geometry is waited for. The height is 400 - 32 = 368, and after the resize 300
    // - 32 = 268.
    QTRY_COMPARE(panel.viewForSubviews()->geometry(), QRect(0, 32, 300, 368));
    QCOMPARE(panel.topButtonBar()->geometry(), QRect(0, 0, 300, 32));
    panel.resize(260, 300);
    QTRY_COMPARE(panel.viewForSubviews()->geometry(), QRect(0, 32, 260, 268));
    panel.setItems({});
    QVERIFY(!panel.topButtonBar());
    QTRY_COMPARE(panel.viewForSubviews()->geometry(), QRect(0, 0, 260, 300));
  }
};

// The environment is isolated before QApplication is created, so the application starts up in it.
// The exit code is qExec()'s result, which is 0 when no test failed.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestContainers test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_containers.moc"
