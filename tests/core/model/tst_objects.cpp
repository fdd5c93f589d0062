// Object geometry, state keys and their announcements, value descriptions and groups' derived frames.
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECObservation.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtConcurrent>
#include <QtMath>
#include <QtTest>
#include <functional>
#include <optional>

namespace {
// The object belongs to no container, so its changes are recorded for undo only after a test adds
// it to one.
ECBaseObjectRef makeObject(QRectF frame, double rotation = 0) {
  auto o = std::make_shared<ECBaseObject>();
  o->setFrame(frame);
  o->setRotation(rotation);
  return o;
}

// Uses an absolute tolerance because a coordinate meant to be 0 can come out as something like
// 1e-15, which a relative comparison would reject. A NaN in either rectangle makes the result
// false.
bool fuzzyRect(const QRectF& a, const QRectF& b) {
  const double e = 1e-6;
  return std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
         std::abs(a.height() - b.height()) < e;
}

// A loose object and a group of three in a container with undo, for telling moves from other changes.
struct Moves {
  // Declared before the container, which is given its address, so that it is destroyed after it.
  ECUndoManager undo;
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  ECBaseObjectRef loose;
  ECRef<ECGroupObject> group;
  ECBaseObjectList members;
  Moves() {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    container->setSize(QSizeF(500, 400));
    {
      // The set-up is kept out of the history, so an undo inside a change can only take back what
      // that change did.
      ECUndoRegistrationDisabler off(&undo);
      loose = makeObject(QRectF(10, 20, 50, 30));
      container->addObject(loose);
      for (int i = 0; i < 3; ++i) {
        // The members differ in place and rotation: 100,80 at 0°, 140,90 at 20° and 180,100 at
        // 40°. Grouping therefore has to cope with members that are not aligned.
        members.append(makeObject(QRectF(100 + i * 40, 80 + i * 10, 30, 20), i * 20));
        container->addObject(members.last());
      }
      // The members are already in the container when they are grouped; the list keeps them
      // reachable so that changes can touch one member directly.
      group = container->groupObjects(members);
    }
    undo.removeAllActions();
  }
};
using Change = std::function<void(Moves&)>;
}  // namespace
// Lets QtTest store the function type in a data column. It has to stand at global scope and ahead
// of the addColumn call that uses it.
Q_DECLARE_METATYPE(Change)

class TestObjects : public QObject {
  Q_OBJECT
 private slots:
  void maskRect_data() {
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("plain") << QRectF(10, 20, 100, 50) << 0.0 << QRectF(10, 20, 100, 50);
    // The centre 50,25 stays put while the sides swap to 50 × 100, so the corner is 50 - 25 = 25
    // and 25 - 50 = -25.
    QTest::newRow("quarter turn about centre") << QRectF(0, 0, 100, 50) << 90.0 << QRectF(25, -25, 50, 100);
    QTest::newRow("half turn") << QRectF(0, 0, 100, 50) << 180.0 << QRectF(0, 0, 100, 50);
    // An object without extent still reports where it is, although its mask rectangle does not
    // count as valid.
    QTest::newRow("empty outline at position") << QRectF(7, 8, 0, 0) << 0.0 << QRectF(7, 8, 0, 0);
  }
  void maskRect() {
    QFETCH(QRectF, frame);
    QFETCH(double, rotation);
    QFETCH(QRectF, expected);
    const auto o = makeObject(frame, rotation);
    QVERIFY2(fuzzyRect(o->maskRect(), expected), qPrintable(QDebug::toString(o->maskRect())));
    // Validity depends on the frame having an area, not on the rotation.
    QCOMPARE(o->hasValidMaskRect(), !frame.isEmpty());
  }

  void rotationIsClockwiseAndNormalised_data() {
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    // Stored angles lie from 0 up to but not including 360: -90 + 360 = 270, 450 - 360 = 90, and
    // 360 itself becomes 0.
    QTest::newRow("negative") << -90.0 << 270.0;
    QTest::newRow("over a turn") << 450.0 << 90.0;
    QTest::newRow("full turn") << 360.0 << 0.0;
  }
  void rotationIsClockwiseAndNormalised() {
    QFETCH(double, input);
    QFETCH(double, stored);
    const auto o = makeObject(QRectF(0, 0, 100, 100), input);
    QCOMPARE(o->rotation(), stored);
    // Clockwise on a y-down canvas: the top-left corner of a 90° turn lands at the top-right.
    const auto turned = makeObject(QRectF(0, 0, 100, 100), 90);
    // The corner lies at -50,-50 from the centre 50,50. A quarter turn takes that offset to
    // 50,-50, which is the canvas point 100,0.
    const QPointF p = turned->objectToCanvasTransform().map(QPointF(0, 0));
    // y is expected to be 0, where qFuzzyCompare is of no use, so it gets an absolute bound
    // instead.
    QVERIFY(qFuzzyCompare(p.x(), 100.0) && std::abs(p.y()) < 1e-9);
  }

  void scaleByDelta_data() {
    QTest::addColumn<QSizeF>("factors");
    QTest::addColumn<QRectF>("expected");
    // The top-left corner is the fixed point: 20 × 20 becomes 40 × 60 while the position stays at
    // 10,10.
    QTest::newRow("double about top-left") << QSizeF(2, 3) << QRectF(10, 10, 40, 60);
    // One unusable factor cancels the whole call. The height keeps its 20 here even though its own
    // factor of 2 is valid.
    QTest::newRow("zero ignored") << QSizeF(0, 2) << QRectF(10, 10, 20, 20);
    QTest::newRow("negative ignored") << QSizeF(-1, 1) << QRectF(10, 10, 20, 20);
    QTest::newRow("nan ignored") << QSizeF(qQNaN(), 1) << QRectF(10, 10, 20, 20);
    QTest::newRow("infinite ignored") << QSizeF(qInf(), 1) << QRectF(10, 10, 20, 20);
  }
  void scaleByDelta() {
    QFETCH(QSizeF, factors);
    QFETCH(QRectF, expected);
    const auto o = makeObject(QRectF(10, 10, 20, 20));
    o->scaleByDelta(factors);
    QVERIFY2(fuzzyRect(o->frame(), expected), qPrintable(QDebug::toString(o->frame())));
  }

  void mirrorKeepsMaskRectAndIsUndoable() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    const auto o = makeObject(QRectF(10, 10, 100, 40), 30);
    container->addObject(o);
    // Adding the object is recorded too; without this the count of 1 below would not stand for the
    // mirroring alone.
    undo.removeAllActions();
    const QRectF before = o->maskRect();
    // A corner is followed as well as the mask rectangle, because the rectangle looks the same
    // before and after and could not show that anything was mirrored.
    const QPointF corner = o->objectToCanvasTransform().map(QPointF(0, 0));
    o->mirrorHorizontal();
    QVERIFY(o->flipHorizontal());
    QVERIFY(fuzzyRect(o->maskRect(), before));
    // A point maps to its reflection across the vertical line through the mask's centre.
    const QPointF mirrored = o->objectToCanvasTransform().map(QPointF(0, 0));
    // A reflection across a vertical line at x = c sends x to 2c - x and leaves y as it is.
    QVERIFY(std::abs(mirrored.x() - (2 * before.center().x() - corner.x())) < 1e-6);
    QVERIFY(std::abs(mirrored.y() - corner.y()) < 1e-6);
    QCOMPARE(undo.undoCount(), 1);
    undo.undo();
    QVERIFY(!o->flipHorizontal());
    // The rotation is checked along with the flip, as the single undo has to restore the object's
    // whole placement.
    QCOMPARE(o->rotation(), 30.0);
  }

  void groupFrameFollowsMembers() {
    auto group = std::make_shared<ECGroupObject>();
    // Without members there is nothing to derive a frame from, so an empty group has neither a
    // valid mask nor a preview.
    QVERIFY(!group->hasValidMaskRect());
    QVERIFY(!group->hasAnyContentToPreview());
    QList<QRectF> heard;
    // Registered before the first member is added, so that the change caused by each addition is
    // recorded.
    group->addObserver(QStringLiteral("frame"),
                       [&](ECObject*, const QString&, const QVariant&, const QVariant& v) { heard << v.toRectF(); });
    group->addSubObject(makeObject(QRectF(0, 0, 10, 10)));
    group->addSubObject(makeObject(QRectF(30, 20, 10, 10)));
    QCOMPARE(group->frame(), QRectF(0, 0, 40, 30));
    // The frame follows from the members' list: whoever watches it hears of each member.
    QCOMPARE(heard, (QList<QRectF>{QRectF(0, 0, 10, 10), QRectF(0, 0, 40, 30)}));
    // A group's frame is the union of its members' frames, so setting its position shifts the
    // members: the move from 0,0 to 100,100 takes the second one from 30,20 to 130,120.
    group->setPosition(QPointF(100, 100));
    QCOMPARE(group->subObjects()[1]->position(), QPointF(130, 120));
    // Scales about the group's top-left corner. The second member's offset 30,20 becomes 60,40,
    // hence 160,140, and its sides grow from 10 to 20.
    group->scaleByDelta(QSizeF(2, 2));
    QCOMPARE(group->frame(), QRectF(100, 100, 80, 60));
    QCOMPARE(group->subObjects()[1]->frame(), QRectF(160, 140, 20, 20));
    // The group spans x from 100 to 180, so the axis is at 140 and the first member's span of 100
    // to 120 lands on 160 to 180. The group's own frame is unchanged.
    group->mirrorHorizontal();
    QCOMPARE(group->subObjects()[0]->frame(), QRectF(160, 100, 20, 20));
    QCOMPARE(group->frame(), QRectF(100, 100, 80, 60));
  }

  void groupPositionMoveIsOneUndoStep() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(makeObject(QRectF(0, 0, 10, 10)));
    container->addObject(group);
    undo.removeAllActions();
    {
      // Moving a group changes its members. The guard closes before the undo below, which must
      // bring them back in one step.
      ECUndoGroupGuard g(&undo);
      group->setPosition(QPointF(50, 50));
    }
    QVERIFY(undo.undo());
    QCOMPARE(group->frame(), QRectF(0, 0, 10, 10));
    // Redo has to move the members again, since the group's frame is worked out from them.
    QVERIFY(undo.redo());
    QCOMPARE(group->frame(), QRectF(50, 50, 10, 10));
  }

  void groupRotationTurnsItsMembers_data() {
    QTest::addColumn<double>("from");  // the members' rotation before
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("turned");  // how far the members go round the group's centre
    QTest::newRow("a quarter turn") << 0.0 << 90.0 << 90.0;
    // From 10° to 350° is 340° forwards but only 20° backwards, and the members take the shorter
    // way.
    QTest::newRow("the nearer way back") << 10.0 << 350.0 << -20.0;
    // 450° is the same direction as 90°, so no extra full turn is made.
    QTest::newRow("past a whole turn") << 0.0 << 450.0 << 90.0;
    QTest::newRow("unchanged") << 30.0 << 30.0 << 0.0;
  }
  // A group shows its members' turn as its rotation; a new one turns each member about the mean of their
  // centres, in one undo step, and whoever shows the group's rotation hears of a member turning.
  void groupRotationTurnsItsMembers() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, turned);
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    // One group sits inside another so that the turn must reach members at different depths and
    // still go round one common centre.
    auto outer = std::make_shared<ECGroupObject>();
    auto inner = std::make_shared<ECGroupObject>();
    const ECBaseObjectRef a = makeObject(QRectF(0, 0, 20, 10), from);
    const ECBaseObjectRef b = makeObject(QRectF(40, 0, 20, 10), from);
    inner->addSubObject(a);
    outer->addSubObject(inner);
    outer->addSubObject(b);
    container->addObject(outer);
    undo.removeAllActions();
    // Both members share one rotation, and the group reports it as its own.
    QCOMPARE(outer->valueForKey(QStringLiteral("rotation")).toDouble(), from);
    // The centres 10,5 and 50,5 give the pivot 30,5.
    const QPointF pivot = (a->frame().center() + b->frame().center()) / 2;
    // Works out the expected place independently of the group's code. For a turn of 90°, the first
    // centre's offset -20,0 becomes 0,-20, so it should land on 30,-15, and the second one on
    // 30,25.
    const auto turnedAbout = [&](const QPointF& p) {
      const double r = qDegreesToRadians(turned);
      const QPointF d = p - pivot;
      return pivot + QPointF(d.x() * std::cos(r) - d.y() * std::sin(r), d.x() * std::sin(r) + d.y() * std::cos(r));
    };
    // Computed before the turn, because the lambda's results depend on the members' old centres.
    const QPointF aWillBe = turnedAbout(a->frame().center()), bWillBe = turnedAbout(b->frame().center());
    {
      ECUndoGroupGuard step(&undo);
      outer->setValueForKey(QStringLiteral("rotation"), to);
    }
    // 450 gives 90. The remainder keeps the sign of its input, so this fits only because the table
    // has no negative targets.
    const double shown = std::fmod(to, 360.0);
    QCOMPARE(outer->valueForKey(QStringLiteral("rotation")).toDouble(), shown);
    QCOMPARE(inner->valueForKey(QStringLiteral("rotation")).toDouble(), shown);
    QCOMPARE(a->rotation(), shown);
    QCOMPARE(b->rotation(), shown);
    QVERIFY(QLineF(a->frame().center(), aWillBe).length() < 1e-6);
    QVERIFY(QLineF(b->frame().center(), bWillBe).length() < 1e-6);
    // Setting the rotation a group already shows must leave no step behind, even inside an open
    // undo group. There is then nothing to undo in the rest of the test.
    if (turned == 0) {
      QCOMPARE(undo.undoCount(), 0);
      return;
    }
    QCOMPARE(undo.undoCount(), 1);
    QList<double> heard;
    // The observation is attached to the outer group although the undo changes the members. The
    // list it fills is declared earlier and so outlives it.
    const ECObservation watch(
        outer, QStringLiteral("rotation"),
        [&](ECObject*, const QString&, const QVariant&, const QVariant& now) { heard << now.toDouble(); });
    QVERIFY(undo.undo());
    QCOMPARE(outer->valueForKey(QStringLiteral("rotation")).toDouble(), from);
    QCOMPARE(a->frame(), QRectF(0, 0, 20, 10));
    QCOMPARE(b->frame(), QRectF(40, 0, 20, 10));
    // Members turn back one after another and values in between may be announced too, so only the
    // presence of the final one is required.
    QVERIFY(heard.contains(from));
    // An empty group has nothing to turn.
    auto empty = std::make_shared<ECGroupObject>(container.get());
    // Setting the key on a group without members has no effect, and it goes on reporting 0.
    empty->setValueForKey(QStringLiteral("rotation"), 45.0);
    QCOMPARE(empty->valueForKey(QStringLiteral("rotation")).toDouble(), 0.0);
  }

  void visibilityAndCombineKeysAnnounced() {
    auto outer = std::make_shared<ECGroupObject>();
    auto inner = std::make_shared<ECGroupObject>();
    auto leaf = makeObject(QRectF(0, 0, 5, 5));
    // The nesting is in place before the leaf joins, so the visibility change below has to pass
    // through two levels to reach it.
    outer->addSubObject(inner);
    QList<QVariant> visibleValues;
    QList<QVariant> canAssign;
    leaf->addObserver(QStringLiteral("visible"), [&](ECObject*, const QString&, const QVariant&, const QVariant& v) { visibleValues << v; });
    leaf->addObserver(QStringLiteral("canAssignEnclosingGroupObjectCombineMode"),
                      [&](ECObject*, const QString&, const QVariant&, const QVariant& v) { canAssign << v; });
    // Combining refers to an enclosing group, so an object outside any group cannot have a mode
    // assigned.
    QVERIFY(!leaf->canAssignEnclosingGroupObjectCombineMode());
    inner->addSubObject(leaf);
    // Joining a group is announced exactly once, with the new value.
    QCOMPARE(canAssign, QList<QVariant>{true});
    // The leaf's own enabled state is not touched: visibility depends on the enclosing groups as
    // well, and the leaf's observers must hear of a change above it.
    outer->setEnabled(false);
    QVERIFY(!leaf->visible());
    outer->setEnabled(true);
    QCOMPARE(visibleValues, (QList<QVariant>{false, true}));
    // A mode beyond the accepted range is not stored as given; 7 reads back as 3.
    leaf->setEnclosingGroupObjectCombineMode(7);
    QCOMPARE(leaf->enclosingGroupObjectCombineMode(), 3);
  }

  void dirtyNumberChangesWithMembers() {
    auto group = std::make_shared<ECGroupObject>();
    auto leaf = makeObject(QRectF(0, 0, 5, 5));
    group->addSubObject(leaf);
    const qint64 before = group->contentIsDirtyMagicNumber();
    // Both numbers are read before the edit, as a change in the leaf has to show up in the leaf
    // and in the group around it.
    const qint64 leafBefore = leaf->contentIsDirtyMagicNumber();
    leaf->setOpacity(0.5);
    QVERIFY(leaf->contentIsDirtyMagicNumber() != leafBefore);
    QVERIFY(group->contentIsDirtyMagicNumber() != before);
    const qint64 settled = leaf->contentIsDirtyMagicNumber();
    // A name is not part of what is drawn, so renaming must not make a finished drawing out of
    // date.
    leaf->setUserName(QStringLiteral("renamed"));
    QCOMPARE(leaf->contentIsDirtyMagicNumber(), settled);
  }

  // Whoever drew an object keeps its stamp and may move the drawing along when only moves happened since:
  // anything else must answer none, and a group only moved as a whole.
  void movedSinceTellsMovesApart_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("askGroup");
    QTest::addColumn<bool>("moved");
    // Only looked at in rows that expect a move; the others leave it at a default point.
    QTest::addColumn<QPointF>("by");
    // Moves add up: 3 + 1.5 = 4.5 and 4 - 2 = 2.
    QTest::newRow("moved twice") << Change([](Moves& m) {
      m.loose->moveByDelta(QPointF(3, 4));
      m.loose->moveByDelta(QPointF(1.5, -2));
    }) << false << true << QPointF(4.5, 2);
    // Ending at the start is a move by 0,0 and not a missing answer, because the earlier drawing
    // still fits.
    QTest::newRow("moved there and back") << Change([](Moves& m) {
      m.loose->moveByDelta(QPointF(3, 4));
      m.loose->moveByDelta(QPointF(-3, -4));
    }) << false << true << QPointF(0, 0);
    // Undoing a move counts as a move as well, so the pair cancels out to 0,0.
    QTest::newRow("a move undone") << Change([](Moves& m) {
      m.loose->moveByDelta(QPointF(7, 5));
      m.undo.undo();
    }) << false << true << QPointF(0, 0);
    QTest::newRow("a move undone and redone") << Change([](Moves& m) {
      m.loose->moveByDelta(QPointF(7, 5));
      m.undo.undo();
      m.undo.redo();
    }) << false << true << QPointF(7, 5);
    // The order makes no difference: a change of size, rotation or opacity before or after the
    // move rules out reusing the drawing.
    QTest::newRow("moved, then resized") << Change([](Moves& m) {
      m.loose->moveByDelta(QPointF(3, 4));
      m.loose->setSize(QSizeF(30, 12));
    }) << false << false << QPointF();
    QTest::newRow("turned, then moved") << Change([](Moves& m) {
      m.loose->setRotation(30);
      m.loose->moveByDelta(QPointF(3, 4));
    }) << false << false << QPointF();
    QTest::newRow("moved, then made translucent") << Change([](Moves& m) {
      m.loose->moveByDelta(QPointF(3, 4));
      m.loose->setOpacity(0.5);
    }) << false << false << QPointF();
    QTest::newRow("group moved") << Change([](Moves& m) { m.group->moveByDelta(QPointF(-6, 2)); }) << true << true
                                 << QPointF(-6, 2);
    QTest::newRow("group moved and undone") << Change([](Moves& m) {
      m.group->moveByDelta(QPointF(-6, 2));
      m.undo.undo();
    }) << true << true << QPointF(0, 0);
    // The group's frame may shift in this case, but its members no longer keep their distances, so
    // no single offset describes the change.
    QTest::newRow("one member of the group moved")
        << Change([](Moves& m) { m.members[1]->moveByDelta(QPointF(4, 0)); }) << true << false << QPointF();
    // Moving each member by the same offset, one at a time, is equal to moving the group, and the
    // answer has to be the same.
    QTest::newRow("every member moved alike") << Change([](Moves& m) {
      for (const auto& o : m.members) o->moveByDelta(QPointF(4, 1));
    }) << true << true << QPointF(4, 1);
    QTest::newRow("group moved, a member made translucent") << Change([](Moves& m) {
      m.group->moveByDelta(QPointF(-6, 2));
      m.members[0]->setOpacity(0.5);
    }) << true << false << QPointF();
    QTest::newRow("group moved and turned") << Change([](Moves& m) {
      m.group->moveByDelta(QPointF(-6, 2));
      m.group->setRotation(15);
    }) << true << false << QPointF();
    // Even with the remaining members in place the group now looks different, so it must answer
    // none.
    QTest::newRow("a member taken out") << Change([](Moves& m) { m.container->removeObjects({m.members[1]}); }) << true
                                        << false << QPointF();
  }
  void movedSinceTellsMovesApart() {
    QFETCH(Change, change);
    QFETCH(bool, askGroup);
    QFETCH(bool, moved);
    QFETCH(QPointF, by);
    // Built anew for each row, so that no stamp, move or undo step carries over from another.
    Moves m;
    const ECBaseObjectRef asked = askGroup ? ECBaseObjectRef(m.group) : m.loose;
    const ECBaseObject::PlacementStamp stamp = asked->placementStamp();
    const QRectF before = asked->maskRect();
    // Right after the stamp is taken the answer is a move by 0,0, which is distinct from an empty
    // optional.
    QCOMPARE(asked->movedSince(stamp), std::optional<QPointF>(QPointF()));
    change(m);
    const auto answer = asked->movedSince(stamp);
    QCOMPARE(answer.has_value(), moved);
    if (!moved) return;
    QCOMPARE(*answer, by);
    // The reported offset has to match the real one: shifting the old mask rectangle by it gives
    // the new one.
    QVERIFY(fuzzyRect(asked->maskRect(), before.translated(by)));
  }

  void aCopyIsNoMoveOfItsOriginal() {
    const auto o = makeObject(QRectF(1, 2, 30, 40));
    const auto copy = o->copyAs<ECBaseObject>();
    QVERIFY(copy);
    // The copy has the same geometry, yet a stamp is only meaningful for the object that gave it
    // out.
    QCOMPARE(copy->movedSince(o->placementStamp()), std::nullopt);
  }

  void copyKeepsIdentityData() {
    auto group = std::make_shared<ECGroupObject>();
    auto leaf = makeObject(QRectF(1, 2, 3, 4), 45);
    leaf->setUserName(QStringLiteral("leaf"));
    leaf->setFlipVertical(true);
    group->addSubObject(leaf);
    const auto copy = group->copyAs<ECGroupObject>();
    QVERIFY(copy);
    // A copy is the same object as far as the document is concerned, but a separate one in memory:
    // the unique identifier is kept and the object identity is new.
    QCOMPARE(copy->uniqueIdentifier(), group->uniqueIdentifier());
    QVERIFY(copy->objectIdentity() != group->objectIdentity());
    // The copy starts outside any group, while its copied members point to the copy and not to the
    // original group.
    QCOMPARE(copy->enclosingGroupObject(), nullptr);
    const auto copiedLeaf = copy->subObjects().first();
    QVERIFY(copiedLeaf != leaf);
    QCOMPARE(copiedLeaf->uniqueIdentifier(), leaf->uniqueIdentifier());
    QCOMPARE(copiedLeaf->frame(), leaf->frame());
    QCOMPARE(copiedLeaf->rotation(), 45.0);
    QVERIFY(copiedLeaf->flipVertical());
    QCOMPARE(copiedLeaf->userName(), QStringLiteral("leaf"));
    QCOMPARE(copiedLeaf->enclosingGroupObject(), copy.get());
    // Passing just the group is enough, as the members inside it get new identifiers too.
    ECObjectsContainer::reassignUniqueIDForPasteOrDuplicateInObjects({copy});
    QVERIFY(copy->uniqueIdentifier() != group->uniqueIdentifier());
    QVERIFY(copiedLeaf->uniqueIdentifier() != leaf->uniqueIdentifier());
  }

  void copiesOnWorkersWhileTheMainThreadEdits() {
    auto group = std::make_shared<ECGroupObject>();
    for (int i = 0; i < 50; ++i) group->addSubObject(makeObject(QRectF(i, i, 10, 10)));
    // Atomic because this thread writes it while the worker reads it.
    std::atomic<bool> stop{false};
    auto copier = QtConcurrent::run([&] {
      int copies = 0;
      // At least 20 copies are made even if the edits below finish before the worker gets going.
      while (!stop || copies < 20) {
        const auto copy = group->copyAs<ECGroupObject>();
        // A copy taken in the middle of an edit must still be whole: all 50 members, opacities
        // within 0 to 1 and each member linked to this copy. -1 reports a violation, since
        // QtTest's checks would only return from the lambda.
        if (!copy || copy->subObjects().size() != 50) return -1;
        for (const auto& m : copy->subObjects()) {
          const double o = m->opacity();
          if (o < 0 || o > 1 || m->enclosingGroupObject() != copy.get()) return -1;
        }
        ++copies;
      }
      return copies;
    });
    for (int round = 0; round < 200; ++round) {
      // Opacities run through 0.0 to 0.9 and each round also moves the group, so both the members'
      // style and their geometry change under the worker.
      for (const auto& m : group->subObjects()) m->setOpacity((round % 10) / 10.0);
      group->moveByDelta(QPointF(1, 0));
    }
    // Must come before result(), which blocks until the worker returns. That wait also keeps the
    // locals captured by reference alive for as long as the worker uses them.
    stop = true;
    QVERIFY(copier.result() > 0);
  }

  void commonDescriptions() {
    auto container = std::make_shared<ECObjectsContainer>();
    auto leaf = std::make_shared<ECBaseObject>(container.get());
    auto group = std::make_shared<ECGroupObject>(container.get());
    QStringList ids;
    for (const QVariant& v : leaf->propertyEditDictionaries()) {
      const QVariantMap d = v.toMap();
      QVERIFY(!d.value(QStringLiteral("PropertyEditorClassName")).toString().isEmpty());
      const int order = d.value(QStringLiteral("Order")).toInt();
      QVERIFY(order >= 8000 && order <= 9000);
      const QString key = d.value(QStringLiteral("ValueTargetKey")).toString();
      // An editor reads and writes through this key, so one the object does not know would leave
      // it without effect.
      QVERIFY2(leaf->hasKey(key), qPrintable(key));
      ids << d.value(QStringLiteral("Identifier")).toString();
      // The label editor also needs the container, and it has to be the very one the object was
      // created with.
      if (key == QLatin1String("assignedLabel")) {
        QCOMPARE(ecObjectFromVariant<ECObjectsContainer>(d.value(QStringLiteral("ObjectsContainer"))), container);
      }
    }
    QVERIFY(ids.contains(QStringLiteral("ECBaseObject.size")));
    // The set drops repeated identifiers, so equal sizes prove that each occurs once.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    // A group shows its size (a new one scales its members) and its members' rotation.
    QStringList groupIds;
    for (const QVariant& v : group->propertyEditDictionaries()) groupIds << v.toMap().value(QStringLiteral("Identifier")).toString();
    QVERIFY(groupIds.contains(QStringLiteral("ECBaseObject.size")));
    QVERIFY(groupIds.contains(QStringLiteral("ECBaseObject.rotation")));
    QCOMPARE(leaf->displayName().isEmpty(), false);
  }

  void drawContentFillsOutline() {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto o = makeObject(QRectF(5, 5, 10, 10));
    {
      // The painter lives in its own scope because painting has to end before the pixels are read.
      QPainter p(&image);
      o->drawContent(p);
    }
    // 10,10 lies inside the outline, which runs from 5 to 15. Building a QColor from a QRgb
    // ignores the alpha, so only the colour is compared.
    QCOMPARE(QColor(image.pixel(10, 10)), ECBaseObject::defaultContentColor());
    // 2,2 lies outside the outline and must stay as transparent as the image was filled.
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestObjects test;
  // The result is 0 when the tests pass, and it becomes the exit status that a test runner reads.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_objects.moc"
