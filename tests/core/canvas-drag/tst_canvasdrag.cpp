// Handle drags, moves, snapping, nudging and gestures: the resulting frames, and one undo step each.

#include "CanvasFixture.h"
#include "ECBaseSmartGrid.h"
#include "ECGroupObject.h"
#include "ECObjectsContainerRulerGuide.h"
#include "ECPathObject.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
// Each of the four components must differ by less than eps. The comparison is strict, so a NaN in
// either rectangle makes it false. The default of 1e-6 leaves room for rounding in frames that
// have gone through view coordinates, scaling or a rotation.
bool near(const QRectF& a, const QRectF& b, double eps = 1e-6) {
  return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps &&
         std::abs(a.height() - b.height()) < eps;
}

// The setting is switched with undo registration disabled, so it adds no step and the tests can
// count undo steps from zero. The disabler lasts until the function returns; the drag that follows
// registers as usual.
void noSnapping(CanvasFixture& f) {
  ECUndoRegistrationDisabler off(&f.undo);
  f.container->setSnappingEnabled(false);
}

// Drags a handle of the selection by a canvas delta.
void dragHandle(CanvasFixture& f, ECCanvasRootLayer::Handle h, const QPointF& canvasDelta, ECModifierFlags flags = ECModifierNone) {
  // The handle's point is in the root layer's view coordinates, the same ones the mouse calls
  // take, while the caller's delta is in canvas units.
  const auto start = f.layer.pointOfHandle(h);
  // QVERIFY returns from this helper alone: without a handle the failure is recorded before the
  // point is dereferenced, and the calling test carries on with nothing dragged.
  QVERIFY(start);
  f.layer.mouseDownAtPoint(*start, flags, 1);
  // The delta is scaled by the zoom because the mouse points are view points: a canvas delta of 50
  // at zoom 2 moves the pointer 50, then 100. Going halfway first makes the drag more than one
  // event, so a resize that added each step to the last result would overshoot.
  f.layer.mouseDraggedToPoint(*start + canvasDelta * 0.5 * f.layer.zoomFactor(), flags);
  f.layer.mouseDraggedToPoint(*start + canvasDelta * f.layer.zoomFactor(), flags);
  f.layer.mouseUpAtPoint(*start + canvasDelta * f.layer.zoomFactor(), flags);
}
}  // namespace

// Qt Test runs the private slots in the order declared, and a slot named with _data fills the
// table for the slot of the same name without it. Each test builds its own CanvasFixture, so no
// selection, undo history or setting passes from one to the next. Q_OBJECT inside a .cpp is the
// reason the file ends by including its own moc output.
class TestCanvasDrag : public QObject {
  Q_OBJECT
 private slots:
  void moveIsOneUndoStepAndReportsModifying();
  void moveWithShiftKeepsToOneAxis();
  void lockedObjectsDoNotMove();
  void groupMovesItsMembers();
  void resize_data();
  void resize();
  void resizeOfRotatedObjectKeepsTheOppositeEdge();
  void resizeOfSeveralObjectsScalesAboutTheAnchor();
  void rotate_data();
  void rotate();
  void skewShearsPaths();
  void snapping_data();
  void snapping();
  void escapeCancelsTheRunningDrag();
  void nudgeBurstIsOneUndoStep();
  void gestureRotationIsOneUndoStep();
  void guidesAreMadeMovedAndRemovedWithTheRulers();
  void repaintingWhatIsAskedForMatchesAFullRepaint();
};

// Ten drag events must end up as a single undo step, and the modifying flag must follow the drag:
// off after the press, on while moving, off after the release. The pointer goes from (120, 120) to
// (150, 140), so the frame moves by (30, 20), from (100, 100) to (130, 120).
void TestCanvasDrag::moveIsOneUndoStepAndReportsModifying() {
  CanvasFixture f;
  noSnapping(f);
  auto r = f.addRect({100, 100, 50, 50});
  QList<bool> modifying;
  // Each notification is appended, so the later comparison also catches a flag that is announced
  // again on every drag event.
  f.layer.addObserver(QStringLiteral("userIsCurrentlyModifyingObjects"),
                      [&](ECObject*, const QString&, const QVariant&, const QVariant& v) { modifying << v.toBool(); });
  f.layer.mouseDownAtPoint(f.view({120, 120}), ECModifierNone, 1);
  QVERIFY(!f.layer.userIsCurrentlyModifyingObjects());  // a click alone changes nothing
  for (int i = 1; i <= 10; ++i) f.layer.mouseDraggedToPoint(f.view({120.0 + 3 * i, 120.0 + 2 * i}), ECModifierNone);
  QVERIFY(f.layer.userIsCurrentlyModifyingObjects());
  f.layer.mouseUpAtPoint(f.view({150, 140}), ECModifierNone);
  QVERIFY(!f.layer.userIsCurrentlyModifyingObjects());
  // One true and one false for the whole gesture, although ten events arrived in between.
  QCOMPARE(modifying, (QList<bool>{true, false}));
  QCOMPARE(r->frame(), QRectF(130, 120, 50, 50));
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{r});
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(r->frame(), QRectF(100, 100, 50, 50));
  f.undo.redo();
  QCOMPARE(r->frame(), QRectF(130, 120, 50, 50));
  // A click without movement leaves no step.
  f.click({140, 130});
  // Undo and redo have brought the count back to 1, so an empty step left by the click would show
  // here as 2.
  QCOMPARE(f.undo.undoCount(), 1);
}

// With Shift held, the axis with the larger pointer movement wins and the other offset is dropped.
// Both directions are tried, the second drag starting from where the first one left the rectangle.
void TestCanvasDrag::moveWithShiftKeepsToOneAxis() {
  CanvasFixture f;
  noSnapping(f);
  auto r = f.addRect({100, 100, 50, 50});
  // Shift pressed after the click (a Shift-click would toggle the selection instead).
  f.layer.mouseDownAtPoint(f.view({120, 120}), ECModifierNone, 1);
  // The pointer offset is (40, 10): x is larger, so the frame goes from 100 to 140 and y stays at
  // 100.
  f.layer.mouseDraggedToPoint(f.view({160, 130}), ECModifierShift);
  f.layer.mouseUpAtPoint(f.view({160, 130}), ECModifierShift);
  QCOMPARE(r->frame(), QRectF(140, 100, 50, 50));
  f.layer.mouseDownAtPoint(f.view({160, 120}), ECModifierNone, 1);
  // Now the offset is (2, 30): y wins, and x stays at 140.
  f.layer.mouseDraggedToPoint(f.view({162, 150}), ECModifierShift);
  f.layer.mouseUpAtPoint(f.view({162, 150}), ECModifierShift);
  QCOMPARE(r->frame(), QRectF(140, 130, 50, 50));
}

// A locked object can be part of the selection, yet neither a drag nor an arrow key may shift it,
// while the unlocked object beside it still moves.
void TestCanvasDrag::lockedObjectsDoNotMove() {
  CanvasFixture f;
  noSnapping(f);
  auto a = f.addRect({100, 100, 50, 50});
  auto locked = f.addRect({300, 100, 50, 50});
  {
    ECUndoRegistrationDisabler off(&f.undo);
    // Locked without a registered step, like the rest of the setup.
    locked->setLocked(true);
  }
  f.layer.setSelectedObjects(ECBaseObjectList{a, locked});  // as the layers panel may
  f.drag({120, 120}, {140, 120});
  QCOMPARE(a->frame(), QRectF(120, 100, 50, 50));
  QCOMPARE(locked->frame(), QRectF(300, 100, 50, 50));
  // The nudge takes another path than the mouse, so the lock is checked again. Ending the burst
  // closes what the key event opened before the frame is read.
  f.layer.arrowKeyEventWithNormalizedDirection({1, 0}, ECModifierNone);
  f.layer.endNudgeBurst();
  QCOMPARE(locked->frame(), QRectF(300, 100, 50, 50));
}

// The press lands inside m1, but the selection becomes the whole group, and both members shift by
// the same (10, 30). The members' own frames are read, so a move that changed the group's frame
// alone would fail.
void TestCanvasDrag::groupMovesItsMembers() {
  CanvasFixture f;
  noSnapping(f);
  auto m1 = f.addRect({100, 100, 40, 40});
  auto m2 = f.addRect({200, 100, 40, 40});
  auto g = f.container->groupObjects({m1, m2});
  f.drag({120, 120}, {130, 150});
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{g});
  QCOMPARE(m1->frame(), QRectF(110, 130, 40, 40));
  QCOMPARE(m2->frame(), QRectF(210, 130, 40, 40));
  QCOMPARE(f.undo.undoCount(), 2);  // the grouping, then the move
}

// The rows apply to the rectangle (100, 100, 100, 50) made in resize(). The delta is in canvas
// units; handle and flags travel as int and are cast back to their types there.
void TestCanvasDrag::resize_data() {
  QTest::addColumn<int>("handle");
  QTest::addColumn<QPointF>("delta");
  QTest::addColumn<int>("flags");
  QTest::addColumn<QRectF>("expected");
  using L = ECCanvasRootLayer;
  // The corner goes from (200, 150) to (250, 200) while the top left stays put, giving 150 × 100.
  QTest::newRow("corner") << int(L::BottomRightHandle) << QPointF(50, 50) << 0 << QRectF(100, 100, 150, 100);
  // The pointer asks for 150/100 = 1.5 across and 60/50 = 1.2 down. The larger factor is used for
  // both, so the height becomes 50 × 1.5 = 75.
  QTest::newRow("corner, aspect") << int(L::BottomRightHandle) << QPointF(50, 10) << int(ECModifierShift) << QRectF(100, 100, 150, 75);
  // An edge handle ignores movement along its edge, here the 7 in x. The top goes from 100 to 70
  // and the bottom stays at 150, so the height is 80.
  QTest::newRow("top edge") << int(L::TopHandle) << QPointF(7, -30) << 0 << QRectF(100, 70, 100, 80);
  // The centre x of 150 is the anchor: the right edge goes out by 20 and the left edge mirrors it,
  // so the frame spans 80 to 220.
  QTest::newRow("edge from centre") << int(L::RightHandle) << QPointF(20, 0) << int(ECModifierOption) << QRectF(80, 100, 140, 50);
  // Ten units on both sides of the centre (150, 125) ask for 120 × 70, factors 1.2 and 1.4. The
  // larger one gives 140 × 70, placed around the same centre at (80, 90).
  QTest::newRow("corner, aspect, centre") << int(L::TopLeftHandle) << QPointF(-10, -10) << int(ECModifierShift | ECModifierOption)
                                          << QRectF(80, 90, 140, 70);
  // The height doubles from 50 to 100, so the width doubles too. An edge handle has no side to
  // favour for that, and the extra width spreads evenly around x 150: 50 to 250.
  QTest::newRow("edge, aspect") << int(L::BottomHandle) << QPointF(0, 50) << int(ECModifierShift) << QRectF(50, 100, 200, 100);
  // The right edge would land at -100, left of the anchor at 100. The width stops at 1 rather than
  // turning negative or flipping the object.
  QTest::newRow("past the anchor stops at a point") << int(L::RightHandle) << QPointF(-300, 0) << 0 << QRectF(100, 100, 1, 50);
}

void TestCanvasDrag::resize() {
  QFETCH(int, handle);
  QFETCH(QPointF, delta);
  QFETCH(int, flags);
  QFETCH(QRectF, expected);
  CanvasFixture f;
  noSnapping(f);
  auto r = f.addRect({100, 100, 100, 50});
  f.layer.setSelectedObjects(ECBaseObjectList{r});
  // The helper moves in two steps, so each row also checks that the frame is worked out from where
  // the drag began.
  dragHandle(f, ECCanvasRootLayer::Handle(handle), delta, flags);
  QVERIFY2(near(r->frame(), expected), qPrintable(QStringLiteral("%1,%2 %3×%4").arg(r->frame().x()).arg(r->frame().y()).arg(r->frame().width()).arg(r->frame().height())));
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(r->frame(), QRectF(100, 100, 100, 50));
}

// frame() is the rectangle before rotation, so lengthening a turned object moves the frame's
// origin as well: the edge opposite the handle has to stay put on the canvas, and the centre
// shifts to allow that.
void TestCanvasDrag::resizeOfRotatedObjectKeepsTheOppositeEdge() {
  CanvasFixture f;
  noSnapping(f);
  auto r = f.addRect({100, 100, 100, 50});
  {
    ECUndoRegistrationDisabler off(&f.undo);
    r->setRotation(90);
  }
  f.layer.setSelectedObjects(ECBaseObjectList{r});
  // Turned clockwise, the object's right edge faces down: its handle is below the centre.
  const auto h = f.layer.pointOfHandle(ECCanvasRootLayer::RightHandle);
  QVERIFY(h);
  // The middle of the right edge, (200, 125), turned by 90° about the centre (150, 125) lands at
  // (150, 175).
  QCOMPARE(f.layer.convertPointFromRootLayerToCanvasCoordinates(*h), QPointF(150, 175));
  dragHandle(f, ECCanvasRootLayer::RightHandle, QPointF(0, 20));
  // The left edge faces up at y 75 and stays. The length grows from 100 to 120, so the centre
  // moves to y 75 + 60 = 135, and the unrotated frame starts at (150 - 60, 135 - 25) = (90, 110).
  QVERIFY(near(r->frame(), QRectF(90, 110, 120, 50)));
  QCOMPARE(r->rotation(), 90.0);
}

// Several objects resize as one: positions and sizes both scale about the corner opposite the
// handle, here (100, 100), and the whole change is one undo step.
void TestCanvasDrag::resizeOfSeveralObjectsScalesAboutTheAnchor() {
  CanvasFixture f;
  noSnapping(f);
  auto a = f.addRect({100, 100, 50, 50});
  auto b = f.addRect({200, 150, 100, 50});
  f.layer.setSelectedObjects(ECBaseObjectList{a, b});
  QCOMPARE(f.layer.selectionBounds(), QRectF(100, 100, 200, 100));
  // The corner goes from (300, 200) to (500, 300), so the 200 × 100 bounds double in both
  // directions.
  dragHandle(f, ECCanvasRootLayer::BottomRightHandle, QPointF(200, 100));  // twice the size
  QVERIFY(near(a->frame(), QRectF(100, 100, 100, 100)));
  // b began 100 right of and 50 below the anchor. Doubled, that is 200 and 100, which puts it at
  // (300, 200) with twice its size.
  QVERIFY(near(b->frame(), QRectF(300, 200, 200, 100)));
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(b->frame(), QRectF(200, 150, 100, 50));
}

// The rotation handle starts straight above the centre, at -90°, so the new rotation is the
// pointer's angle plus 90. The result is kept within one positive turn: -110 gives -20, reported
// as 340. With Shift it goes to the nearest multiple of 15: -70 gives 20, which becomes 15.
void TestCanvasDrag::rotate_data() {
  QTest::addColumn<double>("pointerAngle");  // degrees around the centre, y down (−90 = straight up)
  QTest::addColumn<int>("flags");
  QTest::addColumn<double>("expected");
  QTest::newRow("quarter turn") << 0.0 << 0 << 90.0;
  QTest::newRow("back a little") << -110.0 << 0 << 340.0;
  QTest::newRow("steps of 15") << -70.0 << int(ECModifierShift) << 15.0;
}

void TestCanvasDrag::rotate() {
  QFETCH(double, pointerAngle);
  QFETCH(int, flags);
  QFETCH(double, expected);
  CanvasFixture f;
  noSnapping(f);
  auto r = f.addRect({100, 100, 100, 50});
  f.layer.setSelectedObjects(ECBaseObjectList{r});
  const auto h = f.layer.pointOfHandle(ECCanvasRootLayer::RotationHandle);
  QVERIFY(h);
  // The centre is converted to view coordinates because the pointer target is built around it
  // there.
  const QPointF centre = f.view({150, 125});
  const double a = pointerAngle * M_PI / 180;
  // 60 view units from the centre in the wanted direction. The table gives angles alone, so the
  // distance plays no part in the expected rotation.
  const QPointF target = centre + QPointF(std::cos(a), std::sin(a)) * 60;
  f.layer.mouseDownAtPoint(*h, flags, 1);
  f.layer.mouseDraggedToPoint(target, flags);
  f.layer.mouseUpAtPoint(target, flags);
  // The comparison has a tolerance since the angle comes back through sine and cosine.
  QVERIFY2(std::abs(r->rotation() - expected) < 1e-6, qPrintable(QString::number(r->rotation())));
  // About its centre: the frame stays.
  QVERIFY(near(r->frame(), QRectF(100, 100, 100, 50)));
  QCOMPARE(f.undo.undoCount(), 1);
}

// Command on an edge handle shears instead of resizing. The square spans y 100 to 200, and sliding
// its top by 30 shifts each point by 0.3 for every unit it lies above the bottom edge.
void TestCanvasDrag::skewShearsPaths() {
  CanvasFixture f;
  noSnapping(f);
  auto path = std::make_shared<ECPathObject>(f.container);
  {
    ECUndoRegistrationDisabler off(&f.undo);
    ECPathSubpath square{{ECPathNode::corner({0, 0}), ECPathNode::corner({100, 0}), ECPathNode::corner({100, 100}),
                          ECPathNode::corner({0, 100})},
                         true};
    // The nodes are in the path's own coordinates, starting at its origin; the position then
    // places the square at (100, 100) on the canvas.
    path->setSubpaths({square});
    path->setPosition({100, 100});
    f.container->addNewlyCreatedObject(path);
  }
  f.layer.setSelectedObjects(ECBaseObjectList{path});
  // Ctrl on the top edge handle: the top slides right, the bottom stays.
  dragHandle(f, ECCanvasRootLayer::TopHandle, QPointF(30, 0), ECModifierCommand);
  // Node positions are local, so they are mapped to the canvas first. The check then holds whether
  // the shear ends up in the nodes or in the transform. Node 0 is the top left corner, node 3 the
  // bottom left one.
  const auto tl = path->objectToCanvasTransform().map(path->nodeAt(0, 0)->position);
  const auto bl = path->objectToCanvasTransform().map(path->nodeAt(0, 3)->position);
  QVERIFY2(std::abs(tl.x() - 130) < 1e-6 && std::abs(tl.y() - 100) < 1e-6, qPrintable(QStringLiteral("%1,%2").arg(tl.x()).arg(tl.y())));
  QVERIFY(std::abs(bl.x() - 100) < 1e-6 && std::abs(bl.y() - 200) < 1e-6);
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(path->frame(), QRectF(100, 100, 100, 100));
}

// expectedLeft is the left edge after the drop. Without snapping it would be 10 plus the x delta,
// so 137 gives 147, with the centre at 172 and the right edge at 197. The setup name picks the
// scene built in snapping(), and a suffix such as ":1" sets the number of drag steps.
void TestCanvasDrag::snapping_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<QPointF>("delta");
  QTest::addColumn<int>("flags");
  QTest::addColumn<double>("expectedLeft");
  // The moved rectangle starts at x 10, 50 wide; another object sits at x 200…250.
  QTest::newRow("other object's edge") << "" << QPointF(137, 0) << 0 << 150.0;       // right 197 → 200
  // The right edge, at 220, is just as near to the other object's centre at 225 and asks for the
  // same shift of 5, so either match gives 175.
  QTest::newRow("other object's centre") << "" << QPointF(160, 0) << 0 << 175.0;     // centre 195 → 200
  QTest::newRow("canvas centre") << "" << QPointF(218, 300) << 0 << 225.0;           // centre 253 → 250
  QTest::newRow("guide") << "guide" << QPointF(288, 300) << 0 << 300.0;              // left 298 → 300
  QTest::newRow("guide hidden") << "hiddenGuide" << QPointF(288, 300) << 0 << 298.0;
  QTest::newRow("grid") << "grid" << QPointF(33, 300) << 0 << 40.0;                 // left 43 → 40
  // Left 130, centre 155 and right 180 are all at least 20 away from the other object's edges and
  // centre, so nothing pulls.
  QTest::newRow("too far") << "" << QPointF(120, 300) << 0 << 130.0;
  QTest::newRow("switched off") << "off" << QPointF(137, 0) << 0 << 147.0;
  QTest::newRow("Ctrl holds it off") << "" << QPointF(137, 0) << int(ECModifierCommand) << 147.0;
  QTest::newRow("objects not wanted") << "noObjects" << QPointF(137, 0) << 0 << 147.0;
  QTest::newRow("a group's edge") << "group" << QPointF(137, 0) << 0 << 150.0;
  QTest::newRow("a hidden object's edge") << "hidden" << QPointF(137, 0) << 0 << 147.0;
  // Another rectangle at x 144…194 lies as near on the other side (left 147 → 144, right 197 → 194): of
  // equally near edges, those of the object later in the drawing win.
  QTest::newRow("as near as an earlier object's edge") << "tieLater" << QPointF(137, 0) << 0 << 144.0;
  // The rectangle at 144 is now the one drawn first, so the object at 200 wins and the right edge
  // moves from 197 to 200.
  QTest::newRow("as near as a later object's edge") << "tieEarlier" << QPointF(137, 0) << 0 << 150.0;
  // Fifty small squares in a row at x 120.25 + 7.25 i, 4 wide: the right edge of the eleventh, 196.75, is the
  // nearest of all to any edge of the moved rectangle (right 197).
  QTest::newRow("the nearest of a crowd of edges") << "crowd" << QPointF(137, 0) << 0 << 146.75;
  // The first step reads the edges whole, the later ones from their bins: a drag of one step ends on the first.
  QTest::newRow("as near as an earlier object's edge, in one step") << "tieLater:1" << QPointF(137, 0) << 0 << 144.0;
  QTest::newRow("as near as a later object's edge, in one step") << "tieEarlier:1" << QPointF(137, 0) << 0 << 150.0;
  QTest::newRow("the nearest of a crowd of edges, in one step") << "crowd:1" << QPointF(137, 0) << 0 << 146.75;
  // The other object changes after the press has hit-tested the drawing, before the first step gathers edges.
  QTest::newRow("an object moved after the press") << "movedAfterPress" << QPointF(137, 0) << 0 << 150.0;
  QTest::newRow("an object added after the press") << "addedAfterPress" << QPointF(137, 0) << 0 << 150.0;
  // Edges come from what is visible when the drag begins moving: hidden by then, the object no
  // longer pulls and the left edge stays at 147.
  QTest::newRow("an object hidden after the press") << "hiddenAfterPress" << QPointF(137, 0) << 0 << 147.0;
}

// The order matters here: the scene is built, the button pressed, some scenes are changed after
// the press, and then the pointer moves. Moving a change before the press would leave the "after
// the press" rows testing an ordinary scene.
void TestCanvasDrag::snapping() {
  QFETCH(QString, setup);
  QFETCH(QPointF, delta);
  QFETCH(int, flags);
  QFETCH(double, expectedLeft);
  // "setup:n" drags in n steps rather than four.
  const int steps = setup.contains(':') ? setup.section(':', 1).toInt() : 4;
  // Cut off after the step count has been read, so the comparisons below see the bare setup name.
  setup = setup.section(':', 0, 0);
  CanvasFixture f;
  // The order of the addRect calls is the drawing order that decides ties: this rectangle comes
  // before the other object, the tieLater one after it.
  if (setup == "tieEarlier") f.addRect({144, 300, 50, 50});
  auto r = f.addRect({10, 10, 50, 50});
  // Made a group of two parts spanning the same, or hidden.
  auto other = setup == "group"             ? f.addRect({200, 0, 20, 50})
               : setup == "movedAfterPress" ? f.addRect({300, 0, 50, 50})
               : setup == "addedAfterPress" ? nullptr
                                            : f.addRect({200, 0, 50, 50});
  if (setup == "tieLater") f.addRect({144, 300, 50, 50});
  if (setup == "crowd") {
    // With i = 10 the square starts at 120.25 + 72.5 = 192.75 and ends at 196.75. That is 0.25
    // from the moved right edge at 197, while the object at 200 is 3 away, so the left edge goes
    // from 147 to 146.75.
    for (int i = 0; i < 50; ++i) f.addRect({120.25 + 7.25 * i, 400, 4, 4});
  }
  {
    ECUndoRegistrationDisabler off(&f.undo);
    // The parts span x 200 to 220 and 230 to 250, and together y 0 to 50. The group therefore has
    // the same bounds as the single rectangle in the other rows.
    if (setup == "group") f.container->groupObjects({other, f.addRect({230, 20, 20, 30})});
    if (setup == "hidden") other->setEnabled(false);
    if (setup == "guide" || setup == "hiddenGuide") {
      auto guide = std::make_shared<ECObjectsContainerRulerGuide>();
      // A guide with this flag set marks an x position, so it can pull the moved rectangle's left
      // edge.
      guide->setIsHorizontal(true);
      guide->setPosition(300);
      f.container->addRulerGuide(guide);
      // In the hiddenGuide row the guide exists all the same; not being shown is what keeps it
      // from pulling.
      f.container->setShowRulerGuides(setup == "guide");
    }
    if (setup == "grid") {
      auto grid = std::make_shared<ECSquareSmartGrid>();
      grid->setSpacing(20);
      // Spacing 20 puts lines at 40 and 60. Canvas bounds and objects are switched off below, so
      // the pull from 43 to 40 can come from nothing but the grid.
      f.container->setGrid(grid);
      f.container->setSnapsToCanvasBounds(false);
      f.container->setSnapsToObjects(false);
    }
    if (setup == "off") f.container->setSnappingEnabled(false);
    if (setup == "noObjects") f.container->setSnapsToObjects(false);
  }
  // (30, 30) lies inside the moved rectangle, so the press grabs it, and the pointer's offset is
  // also the frame's offset before snapping.
  const QPointF from(30, 30), to = from + delta;
  const auto modifiers = ECModifierFlags(flags);
  f.layer.mouseDownAtPoint(f.view(from), modifiers, 1);
  {
    ECUndoRegistrationDisabler off(&f.undo);
    // Guarded against being recorded, since the change stands for the scene and not for part of
    // the drag.
    if (setup == "movedAfterPress") other->setFrame({200, 0, 50, 50});
    if (setup == "hiddenAfterPress") other->setEnabled(false);
  }
  if (setup == "addedAfterPress") f.addRect({200, 0, 50, 50});
  // Every step is measured from the press point, and the last one is the full delta. Snaps met on
  // the way must not add up: the result depends on 10 + delta alone.
  for (int i = 1; i <= steps; ++i) {
    f.layer.mouseDraggedToPoint(f.view(from + (to - from) * (double(i) / steps)), modifiers);
  }
  f.layer.mouseUpAtPoint(f.view(to), modifiers);
  QVERIFY2(std::abs(r->frame().left() - expectedLeft) < 1e-6, qPrintable(QString::number(r->frame().left())));
}

// Cancelling puts the frame back, ends the modifying state and leaves no undo step, first for a
// move and then for a resize.
void TestCanvasDrag::escapeCancelsTheRunningDrag() {
  CanvasFixture f;
  noSnapping(f);
  auto r = f.addRect({100, 100, 100, 50});
  // With no action running there is nothing to cancel, and the call reports that by returning
  // false.
  QVERIFY(!f.layer.cancelCurrentMouseAction());
  f.layer.mouseDownAtPoint(f.view({120, 120}), ECModifierNone, 1);
  f.layer.mouseDraggedToPoint(f.view({180, 160}), ECModifierNone);
  // Makes sure the drag has really moved the object by (60, 40), so the restored frame below means
  // something.
  QCOMPARE(r->frame().topLeft(), QPointF(160, 140));
  QVERIFY(f.layer.cancelCurrentMouseAction());
  QCOMPARE(r->frame(), QRectF(100, 100, 100, 50));
  QVERIFY(!f.layer.userIsCurrentlyModifyingObjects());
  // The rest of the gesture changes nothing.
  f.layer.mouseDraggedToPoint(f.view({200, 200}), ECModifierNone);
  f.layer.mouseUpAtPoint(f.view({200, 200}), ECModifierNone);
  QCOMPARE(r->frame(), QRectF(100, 100, 100, 50));
  // The late drag and release must not start a new move or close an undo group into an empty step.
  QVERIFY(!f.undo.canUndo());
  // A resize too.
  f.layer.setSelectedObjects(ECBaseObjectList{r});
  const auto h = f.layer.pointOfHandle(ECCanvasRootLayer::BottomRightHandle);
  f.layer.mouseDownAtPoint(*h, ECModifierNone, 1);
  f.layer.mouseDraggedToPoint(*h + QPointF(40, 40), ECModifierNone);
  QVERIFY(f.layer.cancelCurrentMouseAction());
  QCOMPARE(r->frame(), QRectF(100, 100, 100, 50));
  QVERIFY(!f.undo.canUndo());
}

// Key presses add up to one burst that stays open until endNudgeBurst() or an undo closes it.
// Three plain presses give 3 to the right, and one with Shift goes up by 10, so a ends at (103,
// 90).
void TestCanvasDrag::nudgeBurstIsOneUndoStep() {
  CanvasFixture f;
  auto a = f.addRect({100, 100, 50, 50});
  auto b = f.addRect({300, 100, 50, 50});
  f.layer.setSelectedObjects(ECBaseObjectList{a, b});
  for (int i = 0; i < 3; ++i) f.layer.arrowKeyEventWithNormalizedDirection({1, 0}, ECModifierNone);
  f.layer.arrowKeyEventWithNormalizedDirection({0, -1}, ECModifierShift);
  // Between key events the burst is still open, so the flag stays on.
  QVERIFY(f.layer.userIsCurrentlyModifyingObjects());
  f.layer.endNudgeBurst();
  QVERIFY(!f.layer.userIsCurrentlyModifyingObjects());
  QCOMPARE(a->frame().topLeft(), QPointF(103, 90));
  QCOMPARE(b->frame().topLeft(), QPointF(303, 90));
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(a->frame().topLeft(), QPointF(100, 100));
  // An undo in the middle of a burst closes it first; the burst goes on as a new step.
  f.layer.arrowKeyEventWithNormalizedDirection({0, 1}, ECModifierNone);
  // The undo arrives while the burst is open. It has to close the burst and take it back,
  // returning a to y 100.
  f.undo.undo();
  QCOMPARE(a->frame().topLeft(), QPointF(100, 100));
  f.layer.arrowKeyEventWithNormalizedDirection({0, 1}, ECModifierNone);
  f.layer.endNudgeBurst();
  // No undo group may be left open by the interrupted burst, or later changes would be gathered
  // into it.
  QCOMPARE(f.undo.groupingLevel(), 0);
  // One unit down from the undone position: the first press does not count again.
  QCOMPARE(a->frame().topLeft(), QPointF(100, 101));
}

// Begin and end bracket the gesture, and the small turns between them, five of 6°, add up to 30°
// in one undo step.
void TestCanvasDrag::gestureRotationIsOneUndoStep() {
  CanvasFixture f;
  auto r = f.addRect({100, 100, 100, 50});
  f.layer.setSelectedObjects(ECBaseObjectList{r});
  f.layer.beginGestureEvent();
  for (int i = 0; i < 5; ++i) f.layer.rotateByDegrees(6);
  QVERIFY(f.layer.userIsCurrentlyModifyingObjects());
  f.layer.endGestureEvent();
  QVERIFY(!f.layer.userIsCurrentlyModifyingObjects());
  QVERIFY(std::abs(r->rotation() - 30) < 1e-9);
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(r->rotation(), 0.0);
}

// Guides are created, moved and deleted with the mouse alone. The points are raw view coordinates,
// given relative to the content area or inside a ruler.
void TestCanvasDrag::guidesAreMadeMovedAndRemovedWithTheRulers() {
  CanvasFixture f;
  {
    ECUndoRegistrationDisabler off(&f.undo);
    f.container->setShowRulers(true);
  }
  // Read after the rulers are switched on, so the points below are measured from the content area
  // as it is with them showing.
  const QRectF content = f.layer.currentFrameOfContentArea();
  // Out of the top ruler: a guide marking an x position.
  f.layer.mouseDownAtPoint(QPointF(content.left() + 250, 10), ECModifierNone, 1);
  // The guide's position comes from x, 250 from the content's left edge; y matters in leaving the
  // ruler.
  f.layer.mouseDraggedToPoint(QPointF(content.left() + 250, 200), ECModifierNone);
  f.layer.mouseUpAtPoint(QPointF(content.left() + 250, 200), ECModifierNone);
  QCOMPARE(f.container->rulerGuides().size(), 1);
  const auto guide = f.container->rulerGuides().first();
  QVERIFY(guide->isHorizontal());
  QCOMPARE(guide->position(), 250.0);
  QVERIFY(f.container->showRulerGuides());
  // The new guide's undo group must be closed by the release, leaving one complete step.
  QCOMPARE(f.undo.groupingLevel(), 0);
  QCOMPARE(f.undo.undoCount(), 1);
  // Moved: one step.
  const int steps = f.undo.undoCount();
  f.layer.mouseDownAtPoint(QPointF(content.left() + 250, 300), ECModifierNone, 1);
  // The guide can be grabbed anywhere along its line, here at y 300. Moving it 150 to the left
  // changes its position from 250 to 100.
  f.layer.mouseDraggedToPoint(QPointF(content.left() + 100, 300), ECModifierNone);
  f.layer.mouseUpAtPoint(QPointF(content.left() + 100, 300), ECModifierNone);
  QCOMPARE(guide->position(), 100.0);
  QCOMPARE(f.undo.undoCount(), steps + 1);
  f.undo.undo();
  // Back at 250, which is where the next press picks it up.
  QCOMPARE(guide->position(), 250.0);
  // Dragged back onto its ruler: gone, and undo brings it back.
  f.layer.mouseDownAtPoint(QPointF(content.left() + 250, 300), ECModifierNone, 1);
  // At y 5 the pointer is over the top ruler again, and releasing there deletes the guide.
  f.layer.mouseDraggedToPoint(QPointF(content.left() + 250, 5), ECModifierNone);
  f.layer.mouseUpAtPoint(QPointF(content.left() + 250, 5), ECModifierNone);
  QVERIFY(f.container->rulerGuides().isEmpty());
  f.undo.undo();
  QCOMPARE(f.container->rulerGuides().size(), 1);
  // A drag out of the ruler that ends on the ruler makes nothing.
  f.layer.mouseDownAtPoint(QPointF(10, content.top() + 100), ECModifierNone, 1);
  // x 10 and 12 both lie on the left ruler, so the pointer never reaches the canvas. The one guide
  // counted below is the restored one.
  f.layer.mouseDraggedToPoint(QPointF(12, content.top() + 100), ECModifierNone);
  f.layer.mouseUpAtPoint(QPointF(12, content.top() + 100), ECModifierNone);
  QCOMPARE(f.container->rulerGuides().size(), 1);
}

namespace {
// Paints like a widget: only the rectangles the layer asked for, onto what it painted before.
struct View {
  QImage image{800, 600, QImage::Format_ARGB32_Premultiplied};
  QRegion dirty;
  // Whatever lies outside the dirty region keeps its old pixels. A change the layer failed to
  // report therefore stays stale in the image and shows up against a full paint. The region is
  // emptied afterwards so that each step is judged by its own requests.
  void flush(ECCanvasRootLayer& layer) {
    QPainter p(&image);
    layer.paintRegion(p, dirty);
    dirty = QRegion();
  }
};

// The reference for each check: the whole 800 × 600 view painted in one go, from the layer's
// present state.
QImage fullPaint(ECCanvasRootLayer& layer) {
  QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  layer.paint(p, QRectF(0, 0, 800, 600));
  return image;
}
}  // namespace

// Runs through a chain of interactions and after each one compares the incrementally repainted
// image with a full paint. The steps build on each other: the selection and frames left by one are
// what the next starts from, so inserting or moving a step changes the later ones.
void TestCanvasDrag::repaintingWhatIsAskedForMatchesAFullRepaint() {
  CanvasFixture f;
  auto a = f.addRect({50, 50, 60, 60});
  auto b = f.addRect({300, 80, 80, 40});
  auto c = f.addRect({150, 250, 50, 90});
  {
    ECUndoRegistrationDisabler off(&f.undo);
    c->setRotation(20);
  }
  View view;
  // toAlignedRect rounds outwards to whole pixels: a rectangle from x 10.4 to 20.2 covers pixels
  // 10 to 20. Rounding to nearest could leave out a partly covered border.
  connect(&f.layer, &ECCanvasRootLayer::needsDisplayInRect, this, [&](const QRectF& r) { view.dirty += r.toAlignedRect(); });
  // Starts from a complete picture, so every later difference comes from a missed repaint request.
  view.image = fullPaint(f.layer);
  auto check = [&](const char* step) {
    f.container->flushPendingChanges();  // the container's change report, as after an event turn
    view.flush(f.layer);
    const QImage full = fullPaint(f.layer);
    const int diff = EmbloraTest::maxChannelDifference(view.image, full);
    QRect bad;
    for (int y = 0; y < full.height(); ++y) {
      for (int x = 0; x < full.width(); ++x) {
        // The cheap pixel comparison comes first, so one-pixel copies are made just where
        // something differs. Differences of up to 2 are tolerated as in the final check, and the
        // rest grow a bounding box for the failure message.
        if (full.pixel(x, y) != view.image.pixel(x, y) && EmbloraTest::maxChannelDifference(full.copy(x, y, 1, 1), view.image.copy(x, y, 1, 1)) > 2) {
          bad |= QRect(x, y, 1, 1);
        }
      }
    }
    const QString where = QStringLiteral(" in %1,%2 %3x%4").arg(bad.x()).arg(bad.y()).arg(bad.width()).arg(bad.height());
    // Inside the lambda a failure returns from check() alone, so the remaining steps still run and
    // the step name tells which one failed.
    QVERIFY2(diff <= 2, qPrintable(QStringLiteral("%1: %2%3").arg(step).arg(diff).arg(where)));
  };
  f.click({70, 70});
  check("select");
  f.layer.mouseDownAtPoint(f.view({70, 70}), ECModifierNone, 1);
  for (int i = 1; i <= 5; ++i) {
    // Every step has to repaint both the place the object left and the place it reached. The fifth
    // point, (270, 195), is also where the button is released.
    f.layer.mouseDraggedToPoint(f.view({70.0 + 40 * i, 70.0 + 25 * i}), ECModifierNone);
    check("drag step");
  }
  f.layer.mouseUpAtPoint(f.view({270, 195}), ECModifierNone);
  check("drop");
  f.click({340, 100}, ECModifierShift);
  check("shift-click");
  f.layer.arrowKeyEventWithNormalizedDirection({1, 0}, ECModifierShift);
  check("nudge");
  f.layer.endNudgeBurst();
  // Both objects are selected by now, so the handle belongs to their common bounds.
  dragHandle(f, ECCanvasRootLayer::BottomRightHandle, QPointF(30, 30));
  check("resize two");
  f.layer.mouseMovedToPoint(f.view({170, 300}), ECModifierNone);
  check("hover");
  // Nothing is under the pointer here, so the hover mark on c has to be erased.
  f.layer.mouseMovedToPoint(f.view({480, 380}), ECModifierNone);
  check("hover ends");
  f.layer.mouseDownAtPoint(f.view({10, 10}), ECModifierNone, 1);
  f.layer.mouseDraggedToPoint(f.view({200, 150}), ECModifierNone);
  check("marquee");
  // A shrinking marquee must ask for the strip it no longer covers, not just for its new
  // rectangle.
  f.layer.mouseDraggedToPoint(f.view({120, 90}), ECModifierNone);
  check("marquee shrinks");
  f.layer.mouseUpAtPoint(f.view({120, 90}), ECModifierNone);
  check("marquee ends");
  {
    // Changed from elsewhere (an inspector), not selected.
    ECUndoGroupGuard g(&f.undo);
    // c moves from (150, 250) to (380, 250) without any mouse event, so both areas have to be
    // requested through the container's change report. The guard closes its group at the end of
    // the block, which gives the undo below a step to take back.
    c->setFrame(QRectF(380, 250, 60, 60));
  }
  check("changed elsewhere");
  f.undo.undo();
  check("undo");
  {
    ECUndoRegistrationDisabler off(&f.undo);
    f.container->setSnappingEnabled(true);
  }
  f.layer.setSelectedObjects(ECBaseObjectList{b});
  f.layer.mouseDownAtPoint(f.view({340, 100}), ECModifierNone, 1);
  f.layer.mouseDraggedToPoint(f.view({343, 150}), ECModifierNone);  // snapping shows lines
  check("snap lines");
  // Nothing moves at the release, yet the snap lines vanish, and they can reach well beyond the
  // object's own area.
  f.layer.mouseUpAtPoint(f.view({343, 150}), ECModifierNone);
  check("snap lines gone");
}

int main(int argc, char** argv) {
  // Runs before the application object exists, so what it sets up is in place when Qt starts. The
  // layer paints into a QImage, so a QGuiApplication is enough.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestCanvasDrag t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_canvasdrag.moc"
