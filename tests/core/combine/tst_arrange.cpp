// Grouping, ungrouping, alignment, distribution, mirroring and locking: results, one undo step each with
// exact inverses, lifetimes across undo, and nothing registered when an operation cannot apply.
#include "ECBackgroundObject.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// A tree written as "a G( p q ) b"; names are userNames. Leaves are 10 × 10 at x = 20 × their index.
struct Tree {
  // Declared first, so it is destroyed last: the container is handed its plain address at the end
  // of the constructor, and that address must stay valid while the container exists.
  ECUndoManager undo;
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  // These are strong references, so an object stays alive through them after it has left the tree.
  // A lifetime test has to clear the map first. A name used twice would keep just the later
  // object.
  QHash<QString, ECBaseObjectRef> byName;

  // Reads the layout token by token with a stack of open groups. The opening bracket must be
  // attached to the name and the closing one must stand alone between spaces. "a G( p q ) b" puts
  // a, p, q and b at x = 0, 20, 40 and 60.
  explicit Tree(const QString& layout) {
    undo.setGroupsByEvent(false);
    QList<ECGroupObjectRef> stack;
    int leaf = 0;
    for (const QString& token : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (token == QLatin1String(")")) {
        // Layouts must be balanced: a ")" with no open group would take the last element from an
        // empty list.
        stack.removeLast();
        continue;
      }
      ECBaseObjectRef object;
      QString name = token;
      if (token.endsWith(QLatin1Char('('))) {
        name.chop(1);
        object = std::make_shared<ECGroupObject>();
      } else {
        object = std::make_shared<ECBaseObject>();
        // The counter moves on for leaves alone, so a group uses up no place in the row.
        object->setFrame(QRectF(20 * leaf++, 0, 10, 10));
      }
      object->setUserName(name);
      byName.insert(name, object);
      // A group joins its parent while it is still empty and gets its members from the tokens that
      // follow.
      if (stack.isEmpty()) container->addObject(object);
      else stack.last()->addSubObject(object);
      // Pushed after it was added, since the top of the stack is the parent of the next object;
      // pushed earlier, the group would be added to itself.
      if (auto g = std::dynamic_pointer_cast<ECGroupObject>(object)) stack.append(g);
    }
    // Attached last, so building the tree leaves nothing to undo and a test's first undo() meets
    // its own operation.
    container->setUndoManager(&undo);
  }

  // Writes the same notation the constructor reads, so after an undo a test can compare the dump
  // with its input text. A group without a name, such as one groupObjects() has just made, is
  // written as "G"; an empty group comes out as "G( )".
  static QString dumpList(const ECBaseObjectList& list) {
    QStringList out;
    for (const auto& o : list) {
      if (auto g = std::dynamic_pointer_cast<ECGroupObject>(o)) {
        const QString inner = dumpList(g->subObjects());
        out << (o->userName().isEmpty() ? QStringLiteral("G") : o->userName()) + QLatin1Char('(') +
                   (inner.isEmpty() ? QString() : QLatin1Char(' ') + inner) + QStringLiteral(" )");
      } else {
        out << o->userName();
      }
    }
    return out.join(QLatin1Char(' '));
  }
  QString dump() const { return dumpList(container->objects()); }
  // Keeps the order of the names given, which matters because groupObjects() takes its place from
  // the first one. A name that is not in the tree gives a null reference.
  ECBaseObjectList pick(const QString& names) const {
    ECBaseObjectList out;
    for (const QString& n : names.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out.append(byName.value(n));
    return out;
  }
  // Runs one user action as one top-level group; answers whether it left an entry.
  bool step(const std::function<void()>& action) {
    // The group is opened and closed by hand, so all that the action registers is undone by one
    // undo(). The answer of endUndoGrouping() is what the refusal test relies on.
    undo.beginUndoGrouping();
    action();
    return undo.endUndoGrouping();
  }
};
// Maps the edge named in a data row to the container's method. An unknown name calls nothing, and
// the QVERIFY around step() in the callers then fails for want of an undo entry.
void alignTo(ECObjectsContainer& container, const QString& edge, const ECBaseObjectList& objects) {
  if (edge == "left") container.alignObjectsToLeft(objects);
  if (edge == "center") container.alignObjectsToCenter(objects);
  if (edge == "right") container.alignObjectsToRight(objects);
  if (edge == "top") container.alignObjectsToTop(objects);
  if (edge == "middle") container.alignObjectsToMiddle(objects);
  if (edge == "bottom") container.alignObjectsToBottom(objects);
}
}  // namespace

class TestArrange : public QObject {
  Q_OBJECT
 private slots:
  void group_data();
  void group();
  void ungroup_data();
  void ungroup();
  void ungroupInsideALockedGroupKeepsTheMembers();
  void groupedMembersOutliveUndo();
  void refusedOperationsRegisterNothing_data();
  void refusedOperationsRegisterNothing();
  void align_data();
  void align();
  void alignOneToTheCanvas_data();
  void alignOneToTheCanvas();
  void distribute_data();
  void distribute();
  void mirrorAndLock();
};

// The tree column must be written just as dump() writes it, because the undone tree is compared
// with that text. In the rows below, the first name in the selection sets the new group's place,
// while the members keep their order in the tree.
void TestArrange::group_data() {
  QTest::addColumn<QString>("tree");
  QTest::addColumn<QString>("selection");
  QTest::addColumn<QString>("expected");
  QTest::newRow("two of four keep their order") << "a x b y" << "x y" << "a G( x y ) b";
  // y is listed first, so the group stands where y stood, after b; inside it x still comes before
  // y.
  QTest::newRow("the first listed object gives the place") << "a x b y" << "y x" << "a b G( x y )";
  // p is already covered by H, so it stays inside H and does not become a member of the new group
  // as well.
  QTest::newRow("a group and its member count once") << "a H( p q ) b" << "H p b" << "a G( H( p q ) b )";
  QTest::newRow("inside a group takes the first's place") << "a H( p q r ) b" << "q r" << "a H( p G( q r ) ) b";
  // p comes first and lies in H, so the new group is made in H at p's place and b moves down from
  // the top level into it.
  QTest::newRow("members from two levels") << "a H( p q ) b" << "p b" << "a H( G( p b ) q )";
}

// One undo() has to bring back the whole tree and one redo() the whole result. An operation split
// over several entries would stop half-way and fail the comparison.
void TestArrange::group() {
  QFETCH(QString, tree);
  QFETCH(QString, selection);
  QFETCH(QString, expected);
  Tree t(tree);
  ECGroupObjectRef g;
  // The new group is handed out through g, because step() itself answers just whether an entry was
  // left.
  QVERIFY(t.step([&] { g = t.container->groupObjects(t.pick(selection)); }));
  QVERIFY(g);
  QCOMPARE(t.dump(), expected);
  QVERIFY(t.undo.undo());
  QCOMPARE(t.dump(), tree);
  QVERIFY(t.undo.redo());
  QCOMPARE(t.dump(), expected);
}

// The members take over the group's index in its parent. In the first row G is at 4, so m0, m1 and
// m2 land at 4, 5 and 6, and e moves from 5 to 7.
void TestArrange::ungroup_data() {
  QTest::addColumn<QString>("tree");
  QTest::addColumn<QString>("selection");
  QTest::addColumn<QString>("expected");
  QTest::newRow("top level at index 4") << "a b c d G( m0 m1 m2 ) e" << "G" << "a b c d m0 m1 m2 e";
  QTest::newRow("inside a parent") << "P( a b c d G( m0 m1 m2 ) e )" << "G" << "P( a b c d m0 m1 m2 e )";
  QTest::newRow("non-groups are skipped") << "a G( p q ) b" << "a G" << "a p q b";
  // H is a member of G and selected with it. H must still be found and dissolved after G has gone,
  // whichever of the two is taken first.
  QTest::newRow("nested groups both dissolve") << "a G( p H( q r ) ) b" << "G H" << "a p q r b";
}

// Same pattern as group(): one step, then undo and redo compared as text. Undo has to restore the
// dissolved groups with their names, since the dump includes them.
void TestArrange::ungroup() {
  QFETCH(QString, tree);
  QFETCH(QString, selection);
  QFETCH(QString, expected);
  Tree t(tree);
  QVERIFY(t.step([&] { t.container->ungroupObjects(t.pick(selection)); }));
  QCOMPARE(t.dump(), expected);
  QVERIFY(t.undo.undo());
  QCOMPARE(t.dump(), tree);
  QVERIFY(t.undo.redo());
  QCOMPARE(t.dump(), expected);
}

// The members of a group inside a locked one cannot leave it: the group stays, and they with it.
void TestArrange::ungroupInsideALockedGroupKeepsTheMembers() {
  const QString tree = "a L( b G( p q ) ) c";
  Tree t(tree);
  // The lock is on L, the outer group, while G itself is unlocked, so the ungrouping has to look
  // at the enclosing groups too.
  t.byName.value("L")->setLocked(true);
  // The answer of step() is left unchecked; this test is about the tree alone.
  t.step([&] { t.container->ungroupObjects(t.pick("G")); });
  QCOMPARE(t.dump(), tree);
  // Asks the container as well as the dump, so that p is still known to it and not merely listed
  // under G.
  QVERIFY(t.container->containsObject(t.byName.value("p").get()));
}

void TestArrange::groupedMembersOutliveUndo() {
  // Weak references watch the two objects without keeping them alive. They are declared outside
  // the block so they can be read after the tree has been destroyed.
  std::weak_ptr<ECGroupObject> weakGroup;
  ECWeak<ECBaseObject> weakMember;
  {
    Tree t("a x b y");
    weakMember = t.byName.value("x");
    // The returned group goes straight into a weak pointer, so the test holds no strong reference
    // to it.
    t.step([&] { weakGroup = t.container->groupObjects(t.pick("x y")); });
    QVERIFY(t.undo.undo());
    // The undone group is kept alive by the redo entry only.
    QVERIFY(!weakGroup.expired());
    // Undo must also clear the member's link to its group, and redo must set it to the same group
    // object as before, not to a new one.
    QCOMPARE(t.byName.value("x")->enclosingGroupObject(), nullptr);
    QVERIFY(t.undo.redo());
    QCOMPARE(t.byName.value("x")->enclosingGroupObject(), weakGroup.lock().get());
    // Each of these three lines lets go of one possible owner: the map of names, the container and
    // the undo entries. What is still alive after the block is therefore held by something else,
    // such as a reference cycle.
    t.byName.clear();
    t.container->teardown();
    t.undo.removeAllActions();
  }
  QVERIFY(weakGroup.expired());
  QVERIFY(weakMember.expired());
}

// Each string picks a branch in the test below and must be spelt exactly as it is there.
void TestArrange::refusedOperationsRegisterNothing_data() {
  QTest::addColumn<QString>("operation");
  QTest::newRow("group nothing") << "group-empty";
  QTest::newRow("group a background") << "group-background";
  QTest::newRow("ungroup no group") << "ungroup-leaf";
  QTest::newRow("align one object already at the canvas's left edge") << "align-one";
  QTest::newRow("align all locked") << "align-locked";
  QTest::newRow("distribute two") << "distribute-two";
  QTest::newRow("align already aligned") << "align-done";
}

void TestArrange::refusedOperationsRegisterNothing() {
  QFETCH(QString, operation);
  Tree t("a b c");
  auto background = ECBackgroundObject::backgroundWithDefaultStyle(t.container.get());
  {
    // Adding the background is part of the setup, so registration is switched off until the end of
    // this block.
    ECUndoRegistrationDisabler off(&t.undo);
    t.container->addObject(background);
  }
  const QString before = t.dump();
  // A failing QVERIFY in here returns from the lambda alone, so endUndoGrouping() still runs and
  // the group is not left open.
  const bool registered = t.step([&] {
    if (operation == "group-empty") QVERIFY(!t.container->groupObjects({}));
    // One background among the objects is enough to refuse the whole request, even though a could
    // be grouped.
    if (operation == "group-background") QVERIFY(!t.container->groupObjects({t.byName.value("a"), background}));
    if (operation == "ungroup-leaf") t.container->ungroupObjects(t.pick("a b"));
    // a is the first leaf, at x = 0, so aligning it to the left of the canvas moves nothing.
    if (operation == "align-one") t.container->alignObjectsToLeft(t.pick("a"));
    if (operation == "align-locked") {
      // The locks are set inside their own block. Registration is on again when the alignment
      // below runs; otherwise the step would leave no entry for the wrong reason.
      ECUndoRegistrationDisabler off(&t.undo);
      for (const auto& o : t.pick("a b")) o->setLocked(true);
    }
    if (operation == "align-locked") t.container->alignObjectsToLeft(t.pick("a b"));
    if (operation == "distribute-two") t.container->distributeObjectsHorizontal(t.pick("a b"));
    // The three leaves are all built at y = 0, so their tops already agree.
    if (operation == "align-done") t.container->alignObjectsToTop(t.pick("a b c"));
  });
  QVERIFY(!registered);
  QCOMPARE(t.dump(), before);
}

// The locked c counts for the common bounds but is not moved, so its rectangle is the same in each
// row.
void TestArrange::align_data() {
  QTest::addColumn<QString>("edge");
  QTest::addColumn<QList<QRectF>>("expected");
  // Inputs: a (0,0 10×10), b (30,20 20×10), c locked (60,5 10×30); bounds (0,0)–(70,35).
  QTest::newRow("left") << "left" << QList<QRectF>{{0, 0, 10, 10}, {0, 20, 20, 10}, {60, 5, 10, 30}};
  // The bounds run from 0 to 70, so the centre is 35: a goes to 35 − 5 = 30 and b to 35 − 10 = 25.
  QTest::newRow("centre") << "center" << QList<QRectF>{{30, 0, 10, 10}, {25, 20, 20, 10}, {60, 5, 10, 30}};
  QTest::newRow("right") << "right" << QList<QRectF>{{60, 0, 10, 10}, {50, 20, 20, 10}, {60, 5, 10, 30}};
  QTest::newRow("top") << "top" << QList<QRectF>{{0, 0, 10, 10}, {30, 0, 20, 10}, {60, 5, 10, 30}};
  // The middle of 0 to 35 is 17.5, and both movable objects are 10 high, so both go to 12.5.
  // Positions are not rounded to whole points.
  QTest::newRow("middle") << "middle" << QList<QRectF>{{0, 12.5, 10, 10}, {30, 12.5, 20, 10}, {60, 5, 10, 30}};
  QTest::newRow("bottom") << "bottom" << QList<QRectF>{{0, 25, 10, 10}, {30, 25, 20, 10}, {60, 5, 10, 30}};
}

void TestArrange::align() {
  QFETCH(QString, edge);
  QFETCH(QList<QRectF>, expected);
  Tree t("a b c");
  {
    // The frames and the lock are set unregistered, so the alignment is the sole entry and
    // canUndo() must be false after one undo.
    ECUndoRegistrationDisabler off(&t.undo);
    t.byName.value("a")->setFrame(QRectF(0, 0, 10, 10));
    t.byName.value("b")->setFrame(QRectF(30, 20, 20, 10));
    t.byName.value("c")->setFrame(QRectF(60, 5, 10, 30));
    t.byName.value("c")->setLocked(true);
  }
  const auto objects = t.pick("a b c");
  QVERIFY(t.container->canAlignObjects(objects));
  QVERIFY(t.step([&] {
    alignTo(*t.container, edge, objects);
  }));
  for (int i = 0; i < 3; ++i) QCOMPARE(objects[i]->maskRect(), expected[i]);
  QVERIFY(t.undo.undo());
  // b is the one to look at after the undo because it moves in all six rows; a stays where it is
  // for left and top.
  QCOMPARE(objects[1]->maskRect(), QRectF(30, 20, 20, 10));
  QCOMPARE(t.undo.canUndo(), false);
}

// One object, or one group, has nothing to align to but the canvas.
void TestArrange::alignOneToTheCanvas_data() {
  QTest::addColumn<QString>("edge");
  QTest::addColumn<QString>("selected");
  QTest::addColumn<QRectF>("expected");  // of the selected object; canvas 200 × 100
  QTest::newRow("an object to the left") << "left" << "b" << QRectF(0, 30, 20, 10);
  QTest::newRow("an object centred") << "center" << "b" << QRectF(90, 30, 20, 10);
  QTest::newRow("an object to the right") << "right" << "b" << QRectF(180, 30, 20, 10);
  QTest::newRow("an object to the top") << "top" << "b" << QRectF(40, 0, 20, 10);
  QTest::newRow("an object in the middle") << "middle" << "b" << QRectF(40, 45, 20, 10);
  QTest::newRow("an object to the bottom") << "bottom" << "b" << QRectF(40, 90, 20, 10);
  // The group of a (0,0 10×10) and b: (0,0)–(60,40).
  QTest::newRow("a group centred") << "center" << "G" << QRectF(70, 0, 60, 40);
  // The group is 40 high, so it goes to (100 − 40) / 2 = 30 and its x stays 0.
  QTest::newRow("a group in the middle") << "middle" << "G" << QRectF(0, 30, 60, 40);
}

void TestArrange::alignOneToTheCanvas() {
  QFETCH(QString, edge);
  QFETCH(QString, selected);
  QFETCH(QRectF, expected);
  // b is selected inside a group, yet the expected places are measured from the canvas and not
  // from the group's bounds.
  Tree t("G( a b )");
  {
    ECUndoRegistrationDisabler off(&t.undo);
    t.container->setSize(QSizeF(200, 100));
    // a keeps its 10 × 10 frame at the origin from the Tree constructor, so the group reaches from
    // there to b's far corner at (60, 40).
    t.byName.value("b")->setFrame(QRectF(40, 30, 20, 10));
  }
  const ECBaseObjectRef object = t.byName.value(selected);
  const QRectF before = object->maskRect();
  const ECBaseObjectList objects{object};
  QVERIFY(t.container->canAlignObjects(objects));
  QVERIFY(t.step([&] {
    alignTo(*t.container, edge, objects);
  }));
  QCOMPARE(object->maskRect(), expected);
  QVERIFY(t.undo.undo());
  QCOMPARE(object->maskRect(), before);
}

// The expected points are listed as a, b, c, d, not in the order along the axis. On x, b starts
// before c (12 against 20) but its centre is at 27 against 25, so sorting by left edges would give
// other places.
void TestArrange::distribute_data() {
  QTest::addColumn<QString>("axis");
  QTest::addColumn<QList<QPointF>>("expected");
  // a (0,0 10×10), b (12,40 30×10), c (20,10 10×20), d (110,100 10×10): by centres a c b d on both axes;
  // gaps 20 along x (span 120, widths 60) and 20 along y (span 110, heights 50).
  QTest::newRow("horizontal") << "h" << QList<QPointF>{{0, 0}, {60, 40}, {30, 10}, {110, 100}};
  QTest::newRow("vertical") << "v" << QList<QPointF>{{0, 0}, {12, 70}, {20, 30}, {110, 100}};
  QTest::newRow("evenly") << "e" << QList<QPointF>{{0, 0}, {60, 70}, {30, 30}, {110, 100}};
}

void TestArrange::distribute() {
  QFETCH(QString, axis);
  QFETCH(QList<QPointF>, expected);
  Tree t("a b c d");
  const auto objects = t.pick("a b c d");
  {
    ECUndoRegistrationDisabler off(&t.undo);
    objects[0]->setFrame(QRectF(0, 0, 10, 10));
    objects[1]->setFrame(QRectF(12, 40, 30, 10));
    objects[2]->setFrame(QRectF(20, 10, 10, 20));
    objects[3]->setFrame(QRectF(110, 100, 10, 10));
  }
  QVERIFY(t.container->canDistributeObjects(objects));
  QVERIFY(t.step([&] {
    if (axis == "h") t.container->distributeObjectsHorizontal(objects);
    if (axis == "v") t.container->distributeObjectsVertical(objects);
    if (axis == "e") t.container->distributeObjectsEvenly(objects);
  }));
  // a and d are the outermost on both axes and stay where they are; b and c share out the space
  // between them.
  for (int i = 0; i < 4; ++i) QCOMPARE(objects[i]->maskRect().topLeft(), expected[i]);
  QVERIFY(t.undo.undo());
  // b and c are the two that move, so they show whether the undo put everything back, in the
  // "evenly" row on both axes at once.
  QCOMPARE(objects[1]->maskRect().topLeft(), QPointF(12, 40));
  QCOMPARE(objects[2]->maskRect().topLeft(), QPointF(20, 10));
}

void TestArrange::mirrorAndLock() {
  Tree t("a b");
  auto background = ECBackgroundObject::backgroundWithDefaultStyle(t.container.get());
  t.container->addObject(background);
  // The background is part of the selection on purpose: it must not make the mirroring of the
  // other two fail, and locking has to reach it too.
  const auto objects = ECBaseObjectList{t.byName.value("a"), t.byName.value("b"), background};
  QVERIFY(t.step([&] { t.container->mirrorObjectsHorizontal(objects); }));
  QVERIFY(t.byName.value("a")->flipHorizontal() && t.byName.value("b")->flipHorizontal());
  QVERIFY(t.step([&] { t.container->lockObjects(objects, true); }));
  QVERIFY(background->locked() && t.byName.value("a")->locked());
  // Two steps were made, so the first undo takes back the locks and leaves the flips for the
  // second.
  QVERIFY(t.undo.undo());
  QVERIFY(!t.byName.value("b")->locked());
  QVERIFY(t.undo.undo());
  QVERIFY(!t.byName.value("a")->flipHorizontal() && !t.byName.value("b")->flipHorizontal());
}

int main(int argc, char** argv) {
  // Called before the application is constructed, because QGuiApplication reads environment
  // variables, such as the choice of platform plugin, while it starts.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  TestArrange test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_arrange.moc"
