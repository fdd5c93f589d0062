// The root layer headless: geometry and zoom, selection, hit testing, clicks, marquee, Tab, painting.

#include "CanvasFixture.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECLabel.h"
#include "ECPathObject.h"
#include "ECNotificationCenter.h"
#include "ECAppearanceHelper.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
// Records the delegate calls in order.
struct RecordingDelegate : ECCanvasRootLayerProtocol {
  QStringList calls;
  ECCanvasRootLayer* layer = nullptr;
  double zoomSeenDuringMinimumSize = 0;
  // Left empty unless a test fills it, in which case the layer is told that only this part of it
  // can be seen.
  std::optional<QRectF> visible;
  void selectedObjectsDidChange() override { calls << QStringLiteral("selection"); }
  void canvasRootLayerMinimumSizeChanged() override {
    calls << QStringLiteral("minimumSize");
    // Reads the zoom back from inside the callback, so a test can tell whether the layer stored
    // the new factor before calling out. Without a layer the recorded value stays 0.
    if (layer) zoomSeenDuringMinimumSize = layer->zoomFactor();
  }
  void canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer*, double from, double to) override {
    // A double passed to arg() is written in its short form, so a change from 1 to 2.0 is recorded
    // as "zoom 1 2". The expected text in the test is built the same way.
    calls << QStringLiteral("zoom %1 %2").arg(from).arg(to);
  }
  std::optional<QRectF> currentlyVisibleRectForCanvasRootLayer(ECCanvasRootLayer*) override { return visible; }
};
}  // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot ending in
// _data fills a table for the slot of the same name, which then runs once per row. The tests build
// their own CanvasFixture, so selection, zoom and undo state do not carry over from one to the
// next.
class TestCanvasLayer : public QObject {
  Q_OBJECT
 private slots:
  void zoomClampsAndCallsDelegatesInOrder_data();
  void zoomClampsAndCallsDelegatesInOrder();
  void geometryCentresTheCanvasAndConvertsBothWays();
  void rulersAddInsetsAndMinimumSize();
  void selectionKeepsOrderAndIgnoresForeignObjects();
  void allSelectedRootObjectsAreTopLevelWithoutRepeats();
  void clicksSelectToggleAndClear();
  void lockedAndHiddenObjectsAreNotHit_data();
  void lockedAndHiddenObjectsAreNotHit();
  void groupsAreEnteredByDoubleClick();
  void marqueeSelectsIntersectingObjects();
  void tabCyclesThroughUnlockedObjects();
  void selectNotificationSelectsOnlyForOwnContainer();
  void deleteSelectionIsOneUndoStep();
  void removedObjectsLeaveTheSelection();
  void paintOfExposedRectMatchesFullPaint();
  void renderingModeIsTheCompositorsAndObservable();
  void delegateThatGoesAwayIsForgotten();
  void wireframeDrawsOutlinesOnly();
  void convertToPathReplacesInPlaceAsOneStep();
  void overlayTakesItsClick();
  void highlightsShowWhileNothingIsHovered();
  void previewCanvasTakesNoEdits();
  void rulersShowTheDocumentsUnit();
  void surroundAndRulersFollowTheAppearance_data();
  void surroundAndRulersFollowTheAppearance();
};

void TestCanvasLayer::zoomClampsAndCallsDelegatesInOrder_data() {
  QTest::addColumn<double>("requested");
  QTest::addColumn<double>("expected");
  QTest::newRow("in range") << 2.0 << 2.0;
  // Rows outside the range expect the nearest limit: 20 becomes 8 and 0.01 becomes 0.125.
  QTest::newRow("above") << 20.0 << 8.0;
  QTest::newRow("below") << 0.01 << 0.125;
  // Comparisons with NaN are false, so a plain pair of less-than checks could let it through. This
  // row pins it to the lower limit.
  QTest::newRow("nan") << std::nan("") << 0.125;
  QTest::newRow("negative") << -3.0 << 0.125;
}

void TestCanvasLayer::zoomClampsAndCallsDelegatesInOrder() {
  QFETCH(double, requested);
  QFETCH(double, expected);
  CanvasFixture f;
  RecordingDelegate d;
  d.layer = &f.layer;
  f.layer.addDelegate(&d);
  f.layer.setZoomFactor(requested);
  QCOMPARE(f.layer.zoomFactor(), expected);
  QCOMPARE(f.layer.compositor()->zoomFactor(), expected);
  // A new layer starts at zoom 1, so the first row expects "minimumSize" followed by "zoom 1 2".
  // The comparison covers the order as well as the calls, and an extra call would fail it too.
  QCOMPARE(d.calls, QStringList({QStringLiteral("minimumSize"), QStringLiteral("zoom 1 %1").arg(expected)}));
  // The new factor is already in place when the size callback arrives (the view reads it right after).
  QCOMPARE(d.zoomSeenDuringMinimumSize, expected);
  d.calls.clear();
  // In the clamped rows the request still differs from the current factor, such as 20 against 8.
  // The test for no change therefore has to use the clamped value, not the requested one.
  f.layer.setZoomFactor(requested);  // no change, no calls
  QVERIFY(d.calls.isEmpty());
  f.layer.removeDelegate(&d);
}

void TestCanvasLayer::geometryCentresTheCanvasAndConvertsBothWays() {
  CanvasFixture f;
  // 500 × 400 canvas + 24 spacing each side = 548 × 448 minimum; the 800 × 600 view centres it.
  QCOMPARE(f.layer.minimumSize(), QSizeF(548, 448));
  // The spare room is split evenly: (800 - 500) / 2 = 150 on the left and (600 - 400) / 2 = 100 at
  // the top.
  QCOMPARE(f.layer.currentFrameOfContentArea(), QRectF(150, 100, 500, 400));
  QCOMPARE(f.layer.convertPointToContentLayer(QPointF(160, 110)), QPointF(10, 10));
  f.layer.setZoomFactor(2);
  // 1000 × 800 zoomed: larger than the view, so the canvas starts after the spacing.
  QCOMPARE(f.layer.minimumSize(), QSizeF(1048, 848));
  // With the view at exactly the minimum size, centring leaves just the spacing: (1048 - 1000) / 2
  // = 24.
  f.layer.setFrame(QRectF(QPointF(0, 0), f.layer.minimumSize()));
  QCOMPARE(f.layer.currentFrameOfContentArea(), QRectF(24, 24, 1000, 800));
  const QPointF canvas(123.5, 77.25);
  const QPointF v = f.layer.convertPointFromCanvasCoordinatesToRootLayer(canvas);
  QCOMPARE(v, QPointF(24 + 247, 24 + 154.5));
  // The content layer's coordinates are already zoomed, so getting back to canvas points takes a
  // division: (271 - 24) / 2 = 123.5.
  QCOMPARE(f.layer.convertPointToContentLayer(v) / f.layer.zoomFactor(), canvas);
  // Without a document nothing is drawn and nothing is needed.
  f.layer.setDocument(nullptr);
  QVERIFY(f.layer.currentFrameOfContentArea().isEmpty());
  QCOMPARE(f.layer.minimumSize(), QSizeF(0, 0));
}

void TestCanvasLayer::rulersAddInsetsAndMinimumSize() {
  CanvasFixture f;
  RecordingDelegate d;
  f.layer.addDelegate(&d);
  // Showing the rulers changes the space the layer needs, and the delegate must hear of it exactly
  // once.
  f.container->setShowRulers(true);
  QCOMPARE(d.calls.count(QStringLiteral("minimumSize")), 1);
  const ECEdgeInsets in = f.layer.additionalEdgeInsetsForContent();
  QCOMPARE(in.top, 24.f);
  QCOMPARE(in.left, 24.f);
  // The insets count on the top and left only, once per axis: 548 + 24 = 572 and 448 + 24 = 472.
  QCOMPARE(f.layer.minimumSize(), QSizeF(572, 472));
  f.layer.setProvidesAdditionalEdgeInsetsForContent(false);
  QCOMPARE(f.layer.additionalEdgeInsetsForContent(), ECEdgeInsets());
  f.layer.setContentViewSpacing(8);
  // With the insets switched off only the spacing is left, on both sides: 500 + 2 × 8 = 516 and
  // 400 + 2 × 8 = 416.
  QCOMPARE(f.layer.minimumSize(), QSizeF(516, 416));
  f.layer.removeDelegate(&d);
}

void TestCanvasLayer::selectionKeepsOrderAndIgnoresForeignObjects() {
  CanvasFixture f;
  auto a = f.addRect({10, 10, 50, 50});
  auto b = f.addRect({100, 10, 50, 50});
  auto c = f.addRect({200, 10, 50, 50});
  // Never added to the fixture's container, so the layer must refuse to select it.
  auto stranger = std::make_shared<ECRectObject>();
  RecordingDelegate d;
  f.layer.addDelegate(&d);
  // The stranger and the second c drop out, and the others keep the order in which they first
  // appear. The whole change reports once, not once per object.
  f.layer.setSelectedObjects(ECBaseObjectList{c, stranger, a, c});
  QCOMPARE(f.layer.selectedObjects(), (ECBaseObjectList{c, a}));
  QCOMPARE(d.calls.count(QStringLiteral("selection")), 1);
  // a is selected already and keeps its place; only b is appended, so the order of the argument
  // does not reorder the selection.
  f.layer.addObjectsToSelectedObjects({b, a});
  QCOMPARE(f.layer.selectedObjects(), (ECBaseObjectList{c, a, b}));
  f.layer.removeObjectsFromSelectedObjects({c});
  QCOMPARE(f.layer.selectedObjects(), (ECBaseObjectList{a, b}));
  d.calls.clear();
  f.layer.setSelectedObjects(ECBaseObjectList{a, b});  // same: no call
  QVERIFY(d.calls.isEmpty());
  f.layer.setSelectedObjects(std::nullopt);
  QVERIFY(f.layer.selectedObjects().isEmpty());
  QCOMPARE(d.calls, QStringList{QStringLiteral("selection")});
  f.layer.removeDelegate(&d);
}

void TestCanvasLayer::allSelectedRootObjectsAreTopLevelWithoutRepeats() {
  CanvasFixture f;
  auto a = f.addRect({10, 10, 50, 50});
  auto m1 = f.addRect({100, 100, 20, 20});
  auto m2 = f.addRect({150, 100, 20, 20});
  auto group = f.container->groupObjects({m1, m2});
  QVERIFY(group);
  // m2 comes first and stands for its group, so the group leads the result. m1 leads to the same
  // group and adds nothing, which leaves the group and then a.
  f.layer.setSelectedObjects(ECBaseObjectList{m2, a, m1});
  QCOMPARE(f.layer.allSelectedRootObjects(), (ECBaseObjectList{group, a}));
}

void TestCanvasLayer::clicksSelectToggleAndClear() {
  CanvasFixture f;
  auto a = f.addRect({10, 10, 50, 50});
  auto b = f.addRect({100, 10, 50, 50});
  auto front = f.addRect({30, 30, 50, 50});  // overlaps a; in front
  // This point lies in a, which covers 10 to 60, but not in front, which begins at 30.
  f.click({20, 20});
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{a});
  f.click({40, 40});  // where both are: the front-most
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{front});
  f.click({120, 20}, ECModifierShift);
  QCOMPARE(f.layer.selectedObjects(), (ECBaseObjectList{front, b}));
  f.click({40, 40}, ECModifierShift);  // Shift-click on a selected object removes it
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{b});
  f.click({400, 300});  // empty canvas
  QVERIFY(f.layer.selectedObjects().isEmpty());
}

void TestCanvasLayer::lockedAndHiddenObjectsAreNotHit_data() {
  QTest::addColumn<QString>("state");
  QTest::newRow("locked") << "locked";
  QTest::newRow("hidden") << "hidden";
  QTest::newRow("hidden group") << "hiddenGroup";
  QTest::newRow("label not shown") << "label";
}

void TestCanvasLayer::lockedAndHiddenObjectsAreNotHit() {
  QFETCH(QString, state);
  CanvasFixture f;
  // Both rectangles have the same frame, so a hit that passes over front must land on back. Had
  // the state no effect, front would be found, since it was added later.
  auto back = f.addRect({10, 10, 100, 100});
  auto front = f.addRect({10, 10, 100, 100});
  {
    ECUndoRegistrationDisabler off(&f.undo);
    if (state == "locked") front->setLocked(true);
    if (state == "hidden") front->setEnabled(false);
    if (state == "hiddenGroup") {
      // Only the group is disabled. front itself stays enabled, so hit testing has to take the
      // state of its parents into account.
      auto g = f.container->groupObjects({front});
      g->setEnabled(false);
    }
    if (state == "label") {
      auto label = std::make_shared<ECLabel>();
      f.container->addLabel(label);
      front->setAssignedLabel(label);
      // The null entry stands for objects without a label. back has none and stays visible, while
      // front's label is missing from the set and so front is hidden.
      f.container->setVisibleLabelsOfObjects(QSet<ECLabel*>{nullptr});  // only objects without label
    }
  }
  QCOMPARE(f.layer.objectAtPoint(f.view({50, 50})), ECBaseObjectRef(back));
  f.click({50, 50});
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{back});
  // Select All leaves it out too.
  f.layer.selectAll();
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{back});
}

void TestCanvasLayer::groupsAreEnteredByDoubleClick() {
  CanvasFixture f;
  auto m1 = f.addRect({100, 100, 40, 40});
  auto m2 = f.addRect({200, 100, 40, 40});
  auto group = f.container->groupObjects({m1, m2});
  f.click({120, 120});
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{group});
  // A click count of 2 goes one level into the group, to the member under the mouse. m1 covers 100
  // to 140, so (120, 120) is its centre.
  f.click({120, 120}, ECModifierNone, 2);
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{m1});
  // Inside the group, a click reaches the sibling directly.
  f.click({220, 120});
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{m2});
  // Leaving: a click elsewhere clears, and the next click selects the group again.
  f.click({400, 350});
  f.click({220, 120});
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{group});
}

void TestCanvasLayer::marqueeSelectsIntersectingObjects() {
  CanvasFixture f;
  auto a = f.addRect({10, 10, 40, 40});
  auto b = f.addRect({100, 10, 40, 40});
  auto c = f.addRect({300, 300, 40, 40});
  auto locked = f.addRect({60, 60, 20, 20});
  {
    ECUndoRegistrationDisabler off(&f.undo);
    locked->setLocked(true);
  }
  // The marquee reaches x 120 while b covers 100 to 140, so touching an object is enough to select
  // it. The locked rectangle at 60 to 80 lies wholly inside and is still left out.
  f.drag({5, 5}, {120, 90});
  QCOMPARE(f.layer.selectedObjects(), (ECBaseObjectList{a, b}));
  QVERIFY(f.layer.currentMarqueeRect().isEmpty());
  // Shift adds to what was selected.
  f.drag({290, 290}, {350, 350}, ECModifierShift);
  QCOMPARE(f.layer.selectedObjects(), (ECBaseObjectList{a, b, c}));
  // A marquee moves nothing and leaves no undo step.
  QCOMPARE(a->frame(), QRectF(10, 10, 40, 40));
  // The rectangles were added and locked with undo registration off, so any step found here would
  // come from the marquee.
  QVERIFY(!f.undo.canUndo());
}

void TestCanvasLayer::tabCyclesThroughUnlockedObjects() {
  CanvasFixture f;
  auto a = f.addRect({10, 10, 40, 40});
  auto b = f.addRect({100, 10, 40, 40});
  auto c = f.addRect({200, 10, 40, 40});
  {
    ECUndoRegistrationDisabler off(&f.undo);
    // b sits between a and c, so stepping from one to the other has to skip it. The cycle is just
    // a and c.
    b->setLocked(true);
  }
  // No selection: the last unlocked object; Tab goes back, Shift-Tab forward, both wrap.
  QVERIFY(f.layer.selectNextObjectForTabKey(false));
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{c});
  QVERIFY(f.layer.selectNextObjectForTabKey(false));
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{a});
  QVERIFY(f.layer.selectNextObjectForTabKey(false));
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{c});
  QVERIFY(f.layer.selectNextObjectForTabKey(true));
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{a});
  // A locked selected object counts as no selection.
  f.layer.setSelectedObjects(ECBaseObjectList{b});
  QVERIFY(f.layer.selectNextObjectForTabKey(false));
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{c});
  CanvasFixture empty;
  // With no object to select the call returns false and makes no selection.
  QVERIFY(!empty.layer.selectNextObjectForTabKey(false));
}

void TestCanvasLayer::selectNotificationSelectsOnlyForOwnContainer() {
  CanvasFixture f;
  CanvasFixture other;
  auto a = f.addRect({10, 10, 40, 40});
  auto* center = ECNotificationCenter::defaultCenter();
  // The notification's sender decides, not the objects it carries: a belongs to this layer's
  // container, yet a post from the other container must change nothing. The next post has no
  // sender and is ignored as well.
  center->post(ECCanvasRootLayer_ShouldSelectObjectsNotification, other.container,
               {{QStringLiteral("objects"), QVariant::fromValue(ECObjectList{a})}});
  QVERIFY(f.layer.selectedObjects().isEmpty());
  center->post(ECCanvasRootLayer_ShouldSelectObjectsNotification, nullptr, {{QStringLiteral("objects"), QVariant::fromValue(ECObjectList{a})}});
  QVERIFY(f.layer.selectedObjects().isEmpty());
  center->post(ECCanvasRootLayer_ShouldSelectObjectsNotification, f.container, {{QStringLiteral("objects"), QVariant::fromValue(ECObjectList{a})}});
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{a});
  // An empty list from the right container is a valid request, and it clears the selection.
  center->post(ECCanvasRootLayer_ShouldSelectObjectsNotification, f.container, {{QStringLiteral("objects"), QVariant::fromValue(ECObjectList{})}});
  QVERIFY(f.layer.selectedObjects().isEmpty());
}

void TestCanvasLayer::deleteSelectionIsOneUndoStep() {
  CanvasFixture f;
  auto a = f.addRect({10, 10, 40, 40});
  auto b = f.addRect({100, 10, 40, 40});
  auto c = f.addRect({200, 10, 40, 40});
  // a and c are not neighbours, so undo has to return each to its own index, on either side of b,
  // rather than append them.
  f.layer.setSelectedObjects(ECBaseObjectList{a, c});
  f.layer.deleteSelection();
  QCOMPARE(f.container->objects(), ECBaseObjectList{b});
  QVERIFY(f.layer.selectedObjects().isEmpty());
  // The fixture turns grouping by event off, so deleteSelection itself has to gather both removals
  // into one step.
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(f.container->objects(), (ECBaseObjectList{a, b, c}));
}

void TestCanvasLayer::removedObjectsLeaveTheSelection() {
  CanvasFixture f;
  auto a = f.addRect({10, 10, 40, 40});
  auto b = f.addRect({100, 10, 40, 40});
  f.layer.setSelectedObjects(ECBaseObjectList{a, b});
  f.container->removeObject(a);
  // The check comes after the flush; this test says nothing about the selection before the
  // container's pending changes have gone out.
  f.container->flushPendingChanges();
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{b});
}

void TestCanvasLayer::paintOfExposedRectMatchesFullPaint() {
  CanvasFixture f;
  f.addRect({10, 10, 200, 120});
  auto r = f.addRect({150, 200, 300, 150});
  {
    ECUndoRegistrationDisabler off(&f.undo);
    // A rotated rectangle has slanted edges that cross the exposed area, so the comparison covers
    // partly covered pixels as well as flat fill.
    r->setRotation(30);
  }
  f.layer.setSelectedObjects(ECBaseObjectList{r});
  QImage full(800, 600, QImage::Format_ARGB32_Premultiplied);
  // A transparent start makes untouched pixels recognisable, since they still read as zero in
  // every channel.
  full.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image's pixels are read.
    QPainter p(&full);
    f.layer.paint(p, QRectF(0, 0, 800, 600));
  }
  // The canvas is drawn where the layer says, with the canvas colour.
  const QRectF content = f.layer.currentFrameOfContentArea();
  // Three pixels in from the canvas's bottom right corner, at (647, 497) in the view, where
  // neither rectangle reaches. The next check looks 10 pixels outside the top left corner, where
  // the surround must have another colour.
  QCOMPARE(QColor(full.pixel(int(content.right()) - 3, int(content.bottom()) - 3)), QColor(Qt::white));
  QVERIFY(QColor(full.pixel(int(content.left()) - 10, int(content.top()) - 10)) != QColor(Qt::white));
  // An object pixel differs from the canvas.
  const QPointF inside = f.view({100, 60});
  QVERIFY(QColor(full.pixel(inside.toPoint())) != QColor(Qt::white));

  // r starts at (300, 300) in the view before it is turned, so this area cuts through it and part
  // of the surrounding canvas instead of holding it whole.
  const QRect exposed(300, 250, 160, 120);
  QImage part(800, 600, QImage::Format_ARGB32_Premultiplied);
  part.fill(Qt::transparent);
  {
    QPainter p(&part);
    f.layer.paint(p, exposed);
  }
  // Inside the exposed rectangle the same pixels; outside it nothing was touched.
  QCOMPARE(EmbloraTest::maxChannelDifference(part.copy(exposed), full.copy(exposed)) <= 2, true);
  QCOMPARE(part.pixel(10, 10), qRgba(0, 0, 0, 0));
  // Two pixels left of the exposed area, which catches painting that spills just over its edge.
  // The check above only covers a far corner.
  QCOMPARE(part.pixel(exposed.left() - 2, exposed.top() + 10), qRgba(0, 0, 0, 0));
}

void TestCanvasLayer::renderingModeIsTheCompositorsAndObservable() {
  CanvasFixture f;
  QList<int> seen;
  f.layer.addObserver(QStringLiteral("renderingMode"),
                      [&](ECObject*, const QString&, const QVariant&, const QVariant& v) { seen << v.toInt(); });
  // The repeated 2 must not notify, so four calls give three entries in seen. Layer and compositor
  // have to agree after each call.
  for (int mode : {1, 2, 2, 0}) {
    f.layer.setRenderingMode(ECRenderingMode(mode));
    QCOMPARE(f.layer.renderingMode(), ECRenderingMode(mode));
    QCOMPARE(f.layer.compositor()->renderingMode(), ECRenderingMode(mode));
  }
  QCOMPARE(seen, (QList<int>{1, 2, 0}));
  // A new document keeps the mode on its new compositor.
  f.layer.setRenderingMode(ECRenderingMode::Wireframe);
  f.layer.setDocument(ECDocument::configuredDocumentWithEmptyObjectsContainer());
  QCOMPARE(f.layer.compositor()->renderingMode(), ECRenderingMode::Wireframe);
}

void TestCanvasLayer::delegateThatGoesAwayIsForgotten() {
  CanvasFixture f;
  {
    RecordingDelegate d;
    f.layer.addDelegate(&d);
    // Adding the same delegate twice keeps one entry, so its callbacks would not arrive doubled.
    f.layer.addDelegate(&d);
    QCOMPARE(f.layer.delegates().size(), 1);
  }
  // There was no removeDelegate call, so the end of the delegate's life alone has to take it off
  // the list.
  QVERIFY(f.layer.delegates().isEmpty());
  f.layer.setZoomFactor(3);  // would crash on a dangling delegate
  QCOMPARE(f.layer.zoomFactor(), 3.0);
}

namespace {
// Paints the whole view into an image of the fixture's frame size, so a point in view coordinates
// is also the pixel to look at.
QImage paintLayer(ECCanvasRootLayer& layer) {
  QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  layer.paint(p, QRectF(0, 0, 800, 600));
  return image;
}
}  // namespace

void TestCanvasLayer::wireframeDrawsOutlinesOnly() {
  CanvasFixture f;
  f.addRect({100, 100, 200, 150});
  // The centre of the rectangle, far from its edges, so only a fill can colour it.
  const QPoint inside = f.view({200, 175}).toPoint();
  const QImage full = paintLayer(f.layer);
  f.layer.setRenderingMode(ECRenderingMode::Wireframe);
  const QImage wire = paintLayer(f.layer);
  QVERIFY(QColor(full.pixel(inside)) != QColor(Qt::white));
  QCOMPARE(QColor(wire.pixel(inside)), QColor(Qt::white));  // the fill is gone
  // The outline is still there.
  const QPoint edge = f.view({100, 175}).toPoint();
  // The edge falls on x 250 in the view, right between two pixels, so the line may show in either
  // neighbour. One of them being coloured is enough.
  QVERIFY(QColor(wire.pixel(edge)) != QColor(Qt::white) || QColor(wire.pixel(edge + QPoint(1, 0))) != QColor(Qt::white));
  f.layer.setRenderingMode(ECRenderingMode::PixelAligned);
  const QImage aligned = paintLayer(f.layer);
  QVERIFY(QColor(aligned.pixel(inside)) != QColor(Qt::white));
}

void TestCanvasLayer::convertToPathReplacesInPlaceAsOneStep() {
  CanvasFixture f;
  auto a = f.addRect({10, 10, 40, 40});
  auto m = f.addRect({100, 100, 60, 30});
  auto n = f.addRect({200, 100, 20, 20});
  auto group = f.container->groupObjects({m, n});
  QVERIFY(group);
  // Grouping was recorded as an undo step. It is dropped here so that the count further down
  // covers the conversion alone.
  f.undo.removeAllActions();
  QVERIFY(f.layer.canConvertObjectsToPathObjects({m}));
  // An empty list has nothing to convert and must be refused.
  QVERIFY(!f.layer.canConvertObjectsToPathObjects({}));
  f.layer.convertObjectsToPathObjects({m});
  QCOMPARE(group->subObjects().size(), 2);
  auto path = std::dynamic_pointer_cast<ECPathObject>(group->subObjects().first());
  QVERIFY(path);  // in the rectangle's place: the same group, the same index
  QCOMPARE(group->subObjects().last(), ECBaseObjectRef(n));
  QVERIFY(!f.container->containsObject(m.get()));
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{path});
  // The path is built anew from the rectangle's shape, so its width is compared with a tolerance
  // of half a point instead of exactly.
  QVERIFY(std::abs(path->maskRect().width() - 60) < 0.5);
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  // Undo must bring back the same object m, since references are compared here, and at its old
  // index in the group.
  QCOMPARE(group->subObjects().first(), ECBaseObjectRef(m));
  QCOMPARE(f.container->objects().first(), ECBaseObjectRef(a));
}

void TestCanvasLayer::overlayTakesItsClick() {
  CanvasFixture f;
  auto r = f.addRect({100, 100, 100, 100});
  QVariantList clicked;
  auto overlay = std::make_shared<ECCanvasPointOfInterestCustomOverlayLayer>(QPointF(150, 150), QVariant(7), QSizeF(20, 20));
  overlay->setClickHandler([&](const QVariant& v) { clicked << v; });
  f.layer.addCustomOverlayLayer(overlay);
  // Two points off the overlay's position on each axis, so within its 20 × 20 size, and also
  // inside r. The overlay has to be asked before the objects are.
  f.click({152, 148});
  QCOMPARE(clicked, QVariantList{7});
  QVERIFY(f.layer.selectedObjects().isEmpty());  // not the object below
  // Still inside r but 40 points from the overlay's position, so the click passes it by and
  // selects the object.
  f.click({110, 110});
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{r});
  f.layer.removeAllCustomOverlayLayers();
  f.click({150, 150});
  // The count stays at 1: a removed overlay gets no more clicks, even at its own position.
  QCOMPARE(clicked.size(), 1);
}

void TestCanvasLayer::highlightsShowWhileNothingIsHovered() {
  CanvasFixture f;
  auto r = f.addRect({100, 100, 100, 100});
  const QImage plain = paintLayer(f.layer);
  // The layer has had no mouse event in this test, so no object is hovered and the highlight may
  // show.
  f.layer.setObjectsToHighlightIfNoneIsUnderMouse(ECBaseObjectList{r});
  const QPoint edge = f.view({100, 150}).toPoint();
  const QImage lit = paintLayer(f.layer);
  QVERIFY(lit.pixel(edge) != plain.pixel(edge));
  int repaints = 0;
  // Connected only now, so repaints counts what clearing the highlight asks for and not what
  // setting it did. Without such a request a view would go on showing the old highlight.
  connect(&f.layer, &ECCanvasRootLayer::needsDisplayInRect, this, [&] { ++repaints; });
  f.layer.setObjectsToHighlightIfNoneIsUnderMouse(std::nullopt);
  QVERIFY(repaints > 0);
  QCOMPARE(paintLayer(f.layer).pixel(edge), plain.pixel(edge));
}

void TestCanvasLayer::previewCanvasTakesNoEdits() {
  CanvasFixture f;
  auto r = f.addRect({100, 100, 100, 100});
  f.layer.setIsUserEditible(false);
  // On an editable canvas this drag starts on r and would select and move it.
  f.drag({150, 150}, {250, 250});
  QVERIFY(f.layer.selectedObjects().isEmpty());
  QCOMPARE(r->frame(), QRectF(100, 100, 100, 100));
  f.layer.selectAll();
  QVERIFY(f.layer.selectedObjects().isEmpty());
  // Set from code so that the arrow key and the deletion would have something to act on. The
  // frame, the container and the undo manager then show that neither did anything.
  f.layer.setSelectedObjects(ECBaseObjectList{r});
  f.layer.arrowKeyEventWithNormalizedDirection({1, 0}, ECModifierNone);
  f.layer.deleteSelection();
  QCOMPARE(r->frame(), QRectF(100, 100, 100, 100));
  QVERIFY(f.container->containsObject(r.get()));
  QVERIFY(!f.undo.canUndo());
  // Its points of interest still take their clicks: they are what a preview offers.
  QVariantList clicked;
  auto overlay =
      std::make_shared<ECCanvasPointOfInterestCustomOverlayLayer>(QPointF(150, 150), QVariant(3), QSizeF(20, 20));
  overlay->setClickHandler([&](const QVariant& v) { clicked << v; });
  f.layer.addCustomOverlayLayer(overlay);
  // Kept to compare with after the click: the overlay takes the click, so the selection must stay
  // as it was, whatever it holds.
  const ECBaseObjectList selected = f.layer.selectedObjects();
  f.click({151, 149});
  QCOMPARE(clicked, QVariantList{3});
  QCOMPARE(f.layer.selectedObjects(), selected);
}

void TestCanvasLayer::rulersShowTheDocumentsUnit() {
  CanvasFixture f;
  const QImage without = paintLayer(f.layer);
  f.container->setShowRulers(true);
  const QImage points = paintLayer(f.layer);
  // As high as the ruler's inset of 24. Starting at x 60 keeps clear of the corner and the left
  // ruler.
  const QRect topRuler(60, 0, 700, 24);
  QVERIFY(EmbloraTest::maxChannelDifference(without.copy(topRuler), points.copy(topRuler)) > 0);
  f.document->setMeasurementUnit(2, nullptr);  // millimetres: other ticks, other labels
  const QImage millimetres = paintLayer(f.layer);
  QVERIFY(EmbloraTest::differingPixelShare(points.copy(topRuler), millimetres.copy(topRuler), 16) > 0.001);
  f.document->setMeasurementUnit(0, nullptr);
  // Back in the first unit the strip must match pixel for pixel, so nothing drawn for millimetres
  // may linger.
  QCOMPARE(EmbloraTest::maxChannelDifference(points.copy(topRuler), paintLayer(f.layer).copy(topRuler)), 0);
}

void TestCanvasLayer::surroundAndRulersFollowTheAppearance_data() {
  QTest::addColumn<int>("tint");
  QTest::newRow("light") << 0;
  QTest::newRow("dark") << 1;
}

// In the dark appearance the area around the canvas and the rulers are dark too, and back again.
void TestCanvasLayer::surroundAndRulersFollowTheAppearance() {
  QFETCH(int, tint);
  ECUserDefaults* defaults = ECPreferenceController::userDefaults();
  // The tint is set before the fixture exists, so the layer is created and painted entirely under
  // it.
  defaults->setInteger(tint, EmbloraCorePreference_GeneralTint);
  QCOMPARE(ECAppearanceHelper::sharedAppearanceHelper()->generalTint(), tint);
  CanvasFixture f;
  f.container->setShowRulers(true);
  const QImage image = paintLayer(f.layer);
  // Put back before the colour checks, because a failing QCOMPARE returns at once and the tint
  // would stay in the shared defaults for whatever runs next. The image is painted by then.
  defaults->removeObjectForKey(EmbloraCorePreference_GeneralTint);
  const QRectF content = f.layer.currentFrameOfContentArea();
  // x 790 is 10 pixels from the view's right edge, well past a canvas 500 wide. The ruler is read
  // at y 4, within its height of 24.
  const QColor surround(image.pixel(790, int(content.center().y())));
  const QColor ruler(image.pixel(400, 4));
  QCOMPARE(QColor(image.pixel(content.center().toPoint())), QColor(Qt::white));  // the canvas keeps its own colour
  // One check serves both rows: a lightness below a half is expected exactly when the tint is 1,
  // so the light row fails on a dark surround and the dark row on a light one.
  QCOMPARE(surround.lightnessF() < 0.5, tint == 1);
  QCOMPARE(ruler.lightnessF() < 0.5, tint == 1);
}

int main(int argc, char** argv) {
  // Called before the application object is built, so what it sets up is in place when Qt starts.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestCanvasLayer t;
  // qExec returns the number of failed tests, so the process exits with 0 only when none failed.
  return QTest::qExec(&t, argc, argv);
}
#include "tst_canvaslayer.moc"
