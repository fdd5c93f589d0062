// Stacking order, moves, reorders and their undo, lifetimes across undo, delegates and re-homing.
#include "ECBackgroundObject.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECLabel.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECObservation.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// A tree written as "A G( p q ) B": names are userNames; "Name(" opens a group, ")" closes it; names that begin
// with "bg" are backgrounds.
struct Tree {
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  // Strong references: an object stays alive here after an operation takes it out of the
  // container, so later steps can name it again and checkMembership can confirm that it is gone.
  QHash<QString, ECBaseObjectRef> byName;
  // Null until withUndo is called; tests that keep a manager in a local variable leave it so.
  std::unique_ptr<ECUndoManager> undo;

  // The stack holds the groups still open, innermost last. For "A G( p ) B", A goes to the
  // container, G goes there too and is pushed, p joins G, ")" pops G and B lands at the top level
  // again. Brackets must balance, and each ")" must stand alone between spaces to be seen as a
  // token.
  void build(const QString& layout) {
    QList<ECGroupObjectRef> stack;
    for (const QString& token : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (token == QLatin1String(")")) {
        stack.removeLast();
        continue;
      }
      ECBaseObjectRef object;
      QString name = token;
      if (token.endsWith(QLatin1Char('('))) {
        name.chop(1);
        object = std::make_shared<ECGroupObject>();
      } else if (name.startsWith(QLatin1String("bg"))) {
        object = std::make_shared<ECBackgroundObject>();
      } else {
        object = std::make_shared<ECBaseObject>();
        object->setSize(QSizeF(10, 10));
      }
      object->setUserName(name);
      // Names must be unique within a layout: inserting a name again replaces the earlier entry,
      // and operations would then reach only the later object.
      byName.insert(name, object);
      if (stack.isEmpty()) {
        container->addObject(object);
      } else {
        stack.last()->addSubObject(object);
      }
      // A group is pushed after it has joined its own parent, so it enters the tree empty and its
      // members are added while it is already in place.
      if (auto g = std::dynamic_pointer_cast<ECGroupObject>(object)) stack.append(g);
    }
  }

  // The reverse of build, with the same spacing, so that layouts can be compared as plain strings.
  // A group without a userName prints as a bare "(", which is how a group made by the "group"
  // operation shows up in an expected layout.
  static QString dumpList(const ECBaseObjectList& list) {
    QStringList out;
    for (const auto& o : list) {
      if (auto g = std::dynamic_pointer_cast<ECGroupObject>(o)) {
        out << o->userName() + QLatin1Char('(');
        const QString inner = dumpList(g->subObjects());
        // An empty group must come out as "G( )"; appending its empty inner text would put two
        // spaces between the brackets.
        if (!inner.isEmpty()) out << inner;
        out << QStringLiteral(")");
      } else {
        out << o->userName();
      }
    }
    return out.join(QLatin1Char(' '));
  }
  QString dump() const { return dumpList(container->objects()); }

  // containsObject against a walk of the lists, for every object the tree ever named.
  void checkMembership() const {
    // Built from the lists alone, so it does not depend on the answer of containsObject that it is
    // compared with.
    QSet<const ECBaseObject*> reachable;
    for (const auto& o : container->allObjectsIncludingSubObjects()) reachable.insert(o.get());
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) {
      QVERIFY2(container->containsObject(it.value().get()) == reachable.contains(it.value().get()), qPrintable(it.key()));
    }
  }

  // "-" stands for the top level, which the container's move calls take as a null group. A name
  // that is unknown or not a group's also gives null, so a mistyped row would act on the top
  // level.
  ECGroupObject* group(const QString& name) const {
    return name == QLatin1String("-") ? nullptr : dynamic_cast<ECGroupObject*>(byName.value(name).get());
  }

  // Each step a test takes is an entry of its own: no event loop groups them.
  ECUndoManager& withUndo() {
    // Call this after build: the manager is attached only now, so building the tree leaves nothing
    // to undo and undoing everything ends at the initial layout.
    undo = std::make_unique<ECUndoManager>();
    undo->setGroupsByEvent(false);
    container->setUndoManager(undo.get());
    return *undo;
  }

  // Keeps the order of the names, which matters to moveObjects: "B,A" puts B before A.
  ECBaseObjectList objects(const QString& commaSeparatedNames) const {
    ECBaseObjectList out;
    for (const QString& name : commaSeparatedNames.split(QLatin1Char(','))) out << byName.value(name);
    return out;
  }

  // Runs one step written as words: the operation, the name it acts on, then a target group or an
  // index. Single-object operations use the object looked up below; the batch ones split the same
  // word at its commas.
  void run(const QString& op) {
    const QStringList p = op.split(QLatin1Char(' '));
    // For a batch such as "a,b" this lookup finds nothing and gives null, which is harmless
    // because those branches call objects() instead.
    const auto object = byName.value(p.value(1));
    // The index is a gap counted while the object is still in its list. In "A B C" gap 2 lies
    // between B and C, so "reorder A 2" gives "B A C", with A ending at index 1.
    if (p[0] == QLatin1String("reorder")) container->reorderObject(object, p[2].toInt());
    else if (p[0] == QLatin1String("reorderSub")) object->enclosingGroupObject()->reorderSubObject(object, p[2].toInt());
    else if (p[0] == QLatin1String("move")) container->moveObject(object, group(p[2]));
    else if (p[0] == QLatin1String("moveAll")) {
      // "moveAll a,b G 2": a and b into G (or - for the top level) at gap 2 of G without them.
      container->moveObjects(objects(p[1]), group(p[2]), p[3].toInt());
    } else if (p[0] == QLatin1String("removeAll"))
      container->removeObjects(objects(p[1]));
    else if (p[0] == QLatin1String("group"))
      container->groupObjects(objects(p[1]));
    else if (p[0] == QLatin1String("ungroup"))
      container->ungroupObjects(objects(p[1]));
    else if (p[0] == QLatin1String("lock")) object->setLocked(true);
    else if (p[0] == QLatin1String("front")) container->bringToFront(object);
    else if (p[0] == QLatin1String("back")) container->sendToBack(object);
    else if (p[0] == QLatin1String("remove")) container->removeObject(object);
    else if (p[0] == QLatin1String("addSub")) group(p[2])->addSubObject(object, p[3].toInt());
    else if (p[0] == QLatin1String("newgroup")) {
      // The group is entered in byName so that later steps of the same row can move objects into
      // it by name.
      auto g = std::make_shared<ECGroupObject>();
      g->setUserName(p[1]);
      byName.insert(p[1], g);
      container->addNewlyCreatedObject(g);
    } else QFAIL(qPrintable(QStringLiteral("unknown op ") + op));
  }
};

// What an observer of a group's "subObjects" heard: each notice's lists, and the list it saw at the time.
struct MembersWatch {
  struct Notice {
    // old and now come with the notice; current is read from the group while the notice is being
    // delivered. Comparing them shows whether the notice came before the list had settled.
    QString old, now, current;
  };
  // Keeps the group alive even when the watched step takes it out of the tree, as ungrouping does.
  ECGroupObjectRef group;
  QList<Notice> notices;
  // Declared last and therefore destroyed first, before the notices that its callback appends to.
  ECObservation observation;

  // The callback captures this, so a watch must stay at one address for as long as it observes.
  explicit MembersWatch(const ECGroupObjectRef& g) : group(g) {
    observation = ECObservation(
        g, QStringLiteral("subObjects"), [this](ECObject*, const QString&, const QVariant& old, const QVariant& now) {
          notices.append({names(old.value<ECObjectList>()), names(now.value<ECObjectList>()), members()});
        });
  }
  // The members' own names only: a nested group's members may have changed since the notice.
  template <typename List>
  static QString names(const List& list) {
    // A template because the notice carries lists of ECObject while subObjects() gives lists of
    // ECBaseObject. Each element has to be an ECBaseObject, since userName is read straight from
    // the cast.
    QStringList out;
    for (const auto& o : list) out << std::dynamic_pointer_cast<ECBaseObject>(o)->userName();
    return out.join(QLatin1Char(' '));
  }
  QString members() const { return names(group->subObjects()); }
};

// Stands in for the embedded-document kind: only its class attribute matters here.
class EmbedLike : public ECBaseObject {
  EC_CLASS_INFO
};
const ECClassInfo& EmbedLike::staticClassInfo() {
  // A local static is initialised once, on the first call, so each later call returns the same
  // class info.
  static const ECClassInfo* info = ECClassBuilder<EmbedLike>("TestEmbedLike", &ECBaseObject::staticClassInfo())
                                       .factory([] { return std::make_shared<EmbedLike>(); })
                                       .attribute("postsEmbeddedDocumentRemovalNotice", true)
                                       .build();
  return *info;
}

class RecordingDelegate : public ECObjectsContainerDelegate {
 public:
  // One entry for each call, so a test can count the calls as well as look at the objects in them.
  // The optional is stored as received, which keeps "no list" apart from an empty list.
  QList<std::optional<ECBaseObjectList>> calls;
  int unsavedChanges = 0;
  void objectsDidChange(const std::optional<ECBaseObjectList>& objects) override { calls.append(objects); }
  void objectDidChangeWithoutAnUndoRegistrationButRequiringObjectsContainerToBeSaved(ECObject*) override {
    ++unsavedChanges;
  }
};
}  // namespace

// Checks the container, its groups and their undo through small trees written as text. A slot
// ending in _data fills a table, and Qt Test runs the slot of the same name without that ending
// once for each row. Tests build their own containers, so they do not depend on one another's
// order. Most structural checks compare the dumped layout after a step, after its undo and after
// its redo.
class TestStructure : public QObject {
  Q_OBJECT
 private slots:
  void orderOperations_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("expected");
    // The layers panel's arithmetic relies on gap indices; each row is a drop it performs.
    QTest::newRow("1 reorder up by gap") << "A B C" << QStringList{"reorder A 2"} << "B A C";
    // "move" into a group puts the object in front of the members: X gives "X p q", and gap 2 of
    // that list lies between p and q. Had it been appended, gap 2 would have left it last.
    QTest::newRow("2 into group then between") << "G( p q ) X" << QStringList{"move X G", "reorderSub X 2"} << "G( p X q )";
    // Moving out to the top level appends: "A G1( ) X", where gap 1 lies between A and G1.
    QTest::newRow("3 out of group then between") << "A G1( X )" << QStringList{"move X -", "reorder X 1"} << "A X G1( )";
    QTest::newRow("4 within group to top") << "G( p q r )" << QStringList{"reorderSub p 3"} << "G( q r p )";
    // A goes first and gives "B C D A"; B then goes to the same gap 4, behind A, so the pair keeps
    // its order.
    QTest::newRow("5 two up keep order") << "A B C D" << QStringList{"reorder A 4", "reorder B 4"} << "C D A B";
    // Moving down, the gap has to grow by one for each object: C at 0 gives "C A B D", then D at 1
    // lands right behind C.
    QTest::newRow("6 two down keep order") << "A B C D" << QStringList{"reorder C 0", "reorder D 1"} << "C D A B";
    // Index -1 means the end of the list. Each object enters at the front of G and is then sent to
    // the back, so A and B follow p in the order they were dropped.
    QTest::newRow("7 drop onto group")
        << "G( p ) A B" << QStringList{"move A G", "reorderSub A -1", "move B G", "reorderSub B -1"} << "G( p A B )";
    // The members are moved in reverse, y before x, because each one enters at the front of the
    // group.
    QTest::newRow("8 grouping") << "a x b y" << QStringList{"newgroup G", "reorder G 1", "move y G", "move x G"}
                                << "a G( x y ) b";
    QTest::newRow("9 ungroup top level")
        << "o0 o1 o2 o3 G( m0 m1 m2 )"
        << QStringList{"move m0 -", "reorder m0 4", "move m1 -", "reorder m1 5", "move m2 -", "reorder m2 6", "remove G"}
        << "o0 o1 o2 o3 m0 m1 m2";
    // Each member enters P at the front, so the gap counts it as well as those already placed:
    // with "m0 a b c d G e", gap 5 is just before G. The next member then needs 6 and the last one
    // 7.
    QTest::newRow("10 ungroup inside parent")
        << "P( a b c d G( m0 m1 m2 ) e )"
        << QStringList{"move m0 P", "reorderSub m0 5", "move m1 P", "reorderSub m1 6", "move m2 P", "reorderSub m2 7",
                       "remove G"}
        << "P( a b c d m0 m1 m2 e )";
    QTest::newRow("gap beyond count clamps") << "A B C" << QStringList{"reorder A 99"} << "B C A";
    QTest::newRow("front and back in own parent") << "X G( p q r )" << QStringList{"front p", "back r"} << "X G( r q p )";
    QTest::newRow("move to current parent is no change") << "G( p q ) A" << QStringList{"move p G", "move A -"}
                                                         << "G( p q ) A";
    QTest::newRow("cycle refused") << "G( H( x ) )" << QStringList{"move G H", "move H H"} << "G( H( x ) )";
    // Unlike a reorder gap, this index is where the object ends up: A becomes member 1 of G.
    QTest::newRow("addSubObject index is final") << "G( p q ) A" << QStringList{"addSub A G 1"} << "G( p A q )";
    QTest::newRow("remove member") << "G( p q ) A" << QStringList{"remove q"} << "G( p ) A";
    // Several objects in one move: the layers panel's drop, the Arrange commands.
    QTest::newRow("moveAll into a group") << "G( p q ) A B" << QStringList{"moveAll A,B G 1"} << "G( p A B q )";
    QTest::newRow("moveAll out of a group") << "A G( p q r )" << QStringList{"moveAll p,r - 0"} << "p r A G( q )";
    // Here the gap is counted without the moved objects: "C D" is left, gap 2 is its end, and B
    // and A follow in the order given.
    QTest::newRow("moveAll within a list keeps the given order") << "A B C D" << QStringList{"moveAll B,A - 2"} << "C D B A";
    QTest::newRow("moveAll front-most") << "A B C" << QStringList{"moveAll A - -1"} << "B C A";
    QTest::newRow("moveAll to the same place") << "A B C" << QStringList{"moveAll B - 1"} << "A B C";
    // A member listed along with its group travels inside it and is not pulled out to the top
    // level.
    QTest::newRow("moveAll a member with its group") << "G( p ) A" << QStringList{"moveAll G,p - -1"} << "A G( p )";
    QTest::newRow("moveAll into a locked group") << "G( p ) A" << QStringList{"lock G G", "moveAll A G 0"} << "G( p ) A";
    // A lock keeps objects from entering the group, but its own members can still change places.
    QTest::newRow("moveAll reorders inside a locked group") << "G( p q ) A" << QStringList{"lock G G", "moveAll p G -1"}
                                                           << "G( q p ) A";
    // Backgrounds join no group, but move among the top-level objects like any other.
    QTest::newRow("a background to the back") << "A B bg" << QStringList{"back bg"} << "bg A B";
    QTest::newRow("a background to the front") << "bg A B" << QStringList{"front bg"} << "A B bg";
    QTest::newRow("a background reordered") << "bg A B" << QStringList{"reorder bg 2"} << "A bg B";
    QTest::newRow("a background into a group") << "G( p ) bg" << QStringList{"move bg G", "moveAll bg G 0"} << "G( p ) bg";
    // One impossible move refuses the whole batch: A could have gone into H, yet it stays where it
    // was because G cannot.
    QTest::newRow("moveAll into its own descendant") << "G( H( x ) ) A" << QStringList{"moveAll A,G H 0"} << "G( H( x ) ) A";
  }

  void orderOperations() {
    QFETCH(QString, initial);
    QFETCH(QStringList, ops);
    QFETCH(QString, expected);
    Tree tree;
    tree.build(initial);
    // Makes sure the row is written exactly as dumpList prints it, since the fully undone state is
    // later compared with this same text.
    QCOMPARE(tree.dump(), initial);
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    tree.container->setUndoManager(&undo);
    for (const QString& op : ops) {
      tree.run(op);
      tree.checkMembership();
    }
    QCOMPARE(tree.dump(), expected);
    // Every step is undoable back to the start and redoable to the end.
    while (undo.canUndo()) {
      // A failed undo ends the test at this point, so the loop cannot go round forever on an entry
      // that stays in place. Membership is checked after each entry, which covers the states in
      // between and not just the two ends.
      QVERIFY(undo.undo());
      tree.checkMembership();
    }
    QCOMPARE(tree.dump(), initial);
    while (undo.canRedo()) {
      QVERIFY(undo.redo());
      tree.checkMembership();
    }
    QCOMPARE(tree.dump(), expected);
    // Back references agree with the lists.
    for (const auto& o : tree.container->allObjectsIncludingSubObjects()) {
      // Nested objects name the container directly as well as their group, and the group has to
      // list them in return.
      QCOMPARE(o->objectsContainer(), tree.container.get());
      if (auto g = o->enclosingGroupObject()) QVERIFY(g->subObjects().contains(o));
      else QVERIFY(tree.container->objects().contains(o));
    }
  }

  void membersObserversHearABatchOnce_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QString>("expected");
    QTest::newRow("into a group") << "G( p ) a b c"
                                  << "moveAll a,b,c G 1" << QStringList{"G"} << "G( p a b c )";
    // Both groups are watched: G should hear once that it lost three members and H once that it
    // gained three.
    QTest::newRow("from one group to another") << "G( p q r s ) H( x )"
                                               << "moveAll p,r,s H 0" << QStringList{"G", "H"} << "G( q ) H( p r s x )";
    QTest::newRow("within a group") << "G( p q r s )"
                                    << "moveAll s,p G 1" << QStringList{"G"} << "G( q s p r )";
    // x sits in H, inside G. Each group reports only its own list, so G goes from "p H q r" to "H
    // q" and H from "x y" to "y".
    QTest::newRow("members and a nested group removed")
        << "G( p H( x y ) q r ) a"
        << "removeAll p,x,r" << QStringList{"G", "H"} << "G( H( y ) q ) a";
    // G itself leaves the tree but is still expected to report that its list became empty, and to
    // report its members again on undo.
    QTest::newRow("ungrouped into its parent") << "P( a G( m0 m1 m2 ) b )"
                                               << "ungroup G" << QStringList{"P", "G"} << "P( a m0 m1 m2 b )";
    // The new group has no userName, hence the bare "(" in the expected layout.
    QTest::newRow("grouped inside a group") << "P( a b c G( x ) )"
                                            << "group a,c" << QStringList{"P"} << "P( ( a c ) b G( x ) )";
  }

  void membersObserversHearABatchOnce() {
    QFETCH(QString, initial);
    QFETCH(QString, op);
    QFETCH(QStringList, watched);
    QFETCH(QString, expected);
    Tree tree;
    tree.build(initial);
    ECUndoManager& undo = tree.withUndo();
    // Held by pointer so that growing the vector does not move a watch whose callback has captured
    // its address.
    std::vector<std::unique_ptr<MembersWatch>> watches;
    for (const QString& name : watched)
      watches.push_back(std::make_unique<MembersWatch>(tree.byName.value(name)->sharedAs<ECGroupObject>()));
    // Each step tells each group's observers once, with its list before and after the whole step.
    const auto step = [&](const QString& what, const std::function<void()>& run, const QString& dump) {
      // Taken before the step runs; a notice sent for each object would carry a later,
      // half-changed list as its old value and fail the comparison. For "moveAll a,b,c G 1" on "G(
      // p )" the old list has to be "p" and the new one "p a b c".
      QHash<const MembersWatch*, QString> before;
      for (const auto& w : watches) {
        before.insert(w.get(), w->members());
        w->notices.clear();
      }
      run();
      QCOMPARE(tree.dump(), dump);
      tree.checkMembership();
      for (const auto& w : watches) {
        const QString context = what + QLatin1Char(' ') + w->group->userName() + QLatin1Char(':');
        QVERIFY2(w->notices.size() == 1,
                 qPrintable(context + QString::number(w->notices.size()) + QStringLiteral(" notices")));
        const auto& n = w->notices.first();
        QVERIFY2(n.old == before.value(w.get()), qPrintable(context + QStringLiteral(" old ") + n.old));
        // Two conditions: the list already had its new content when the notice arrived, and
        // nothing changed it afterwards.
        QVERIFY2(n.now == w->members() && n.current == n.now, qPrintable(context + QStringLiteral(" new ") + n.now));
      }
    };
    step(
        QStringLiteral("do"), [&] { tree.run(op); }, expected);
    // The whole batch is a single entry, so one undo in the next step must bring back the initial
    // layout.
    QCOMPARE(undo.undoCount(), 1);
    step(
        QStringLiteral("undo"), [&] { QVERIFY(undo.undo()); }, initial);
    step(
        QStringLiteral("redo"), [&] { QVERIFY(undo.redo()); }, expected);
    step(
        QStringLiteral("undo again"), [&] { QVERIFY(undo.undo()); }, initial);
    // A batch that changes nothing leaves no entry (one would take the redo away).
    tree.container->removeObjects({std::make_shared<ECBaseObject>()});
    QCOMPARE(undo.undoCount(), 0);
    QCOMPARE(undo.redoCount(), 1);
  }

  // The walk goes depth first and names a group before its members. Locking H also leaves out q,
  // which is not locked itself, because q is inside H.
  void treeOrderAndUnlocked() {
    Tree tree;
    tree.build("A G( p H( q ) r ) B");
    QStringList names;
    for (const auto& o : tree.container->allObjectsIncludingSubObjects()) names << o->userName();
    QCOMPARE(names, (QStringList{"A", "G", "p", "H", "q", "r", "B"}));
    tree.byName["H"]->setLocked(true);
    tree.byName["B"]->setLocked(true);
    names.clear();
    for (const auto& o : tree.container->allUnlockedObjectsIncludingSubObjects()) names << o->userName();
    QCOMPARE(names, (QStringList{"A", "G", "p", "r"}));
    // The tree has two groups, but H is nested and locked at this point, and just one is expected
    // to be found.
    QCOMPARE(tree.container->findObjectsOfClass(ECGroupObject::staticClassInfo()).size(), 1);
  }

  // Membership is kept beside the lists: it must follow every way objects come and go, including those
  // that replace the whole list and objects that only name the container.
  void membershipFollowsTheLists_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("expected");
    // Naming a container in the constructor sets the back reference only; the object is not in any
    // list and must not count as contained.
    QTest::newRow("made for the container, never added") << "A" << QStringList{"make X"} << "A";
    QTest::newRow("removed, then naming the container again") << "A B" << QStringList{"remove A", "claim A"} << "B";
    // Removing, undoing and removing again takes G and p through membership twice. Claiming the
    // container afterwards must not bring either of them back in.
    QTest::newRow("removed twice over undo, then naming the container")
        << "A G( p )" << QStringList{"remove G", "undo", "remove G", "claim G", "claim p"} << "A";
    // Replacing the list drops A and G, and with G its member p, while B stays and X comes in new.
    QTest::newRow("list set by key") << "A G( p ) B" << QStringList{"setList B,X"} << "B X";
    QTest::newRow("taken by another container") << "A G( p ) B" << QStringList{"elsewhere G"} << "A B";
    QTest::newRow("member taken by another container") << "A G( p q )" << QStringList{"elsewhere p"} << "A G( q )";
    QTest::newRow("copy of the container") << "A G( p ) B" << QStringList{"copy"} << "A G( p ) B";
    QTest::newRow("teardown") << "A G( p ) B" << QStringList{"teardown"} << "";
  }

  void membershipFollowsTheLists() {
    QFETCH(QString, initial);
    QFETCH(QStringList, ops);
    QFETCH(QString, expected);
    Tree tree;
    tree.build(initial);
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    tree.container->setUndoManager(&undo);
    // Declared outside the loop so that the objects it takes over still have their container when
    // the tree is checked.
    auto other = std::make_shared<ECObjectsContainer>();
    for (const QString& op : ops) {
      const QStringList p = op.split(QLatin1Char(' '));
      if (p[0] == QLatin1String("make")) {
        auto made = std::make_shared<ECBaseObject>(tree.container.get());
        made->setUserName(p[1]);
        tree.byName.insert(p[1], made);
      } else if (p[0] == QLatin1String("setList")) {
        // The value for the key is a list of ECObject, not of ECBaseObject, so the objects are
        // gathered in that type before they are wrapped in a QVariant.
        ECObjectList list;
        for (const QString& name : p[1].split(QLatin1Char(','))) {
          if (!tree.byName.contains(name)) {
            auto made = std::make_shared<ECBaseObject>();
            made->setUserName(name);
            tree.byName.insert(name, made);
          }
          list.append(tree.byName.value(name));
        }
        tree.container->setValueForKey(QStringLiteral("objects"), QVariant::fromValue(list));
      } else if (p[0] == QLatin1String("elsewhere")) {
        // Adding to another container has to take the object out of its present list, or out of
        // its group; checkMembership below then verifies that the first container has let go of
        // it.
        other->addObject(tree.byName.value(p[1]));
        QVERIFY(other->containsObject(tree.byName.value(p[1]).get()));
      } else if (p[0] == QLatin1String("copy")) {
        // Copies and originals are different objects, so each container must know its own and deny
        // the other's.
        const auto copy = tree.container->copyContainer();
        for (const auto& o : copy->allObjectsIncludingSubObjects()) {
          QVERIFY(copy->containsObject(o.get()));
          QVERIFY(!tree.container->containsObject(o.get()));
        }
        for (const auto& o : tree.container->allObjectsIncludingSubObjects()) QVERIFY(!copy->containsObject(o.get()));
      } else if (p[0] == QLatin1String("claim")) {
        tree.byName.value(p[1])->setObjectsContainer(tree.container.get());
      } else if (p[0] == QLatin1String("undo")) {
        QVERIFY(undo.undo());
      } else if (p[0] == QLatin1String("teardown")) {
        tree.container->teardown();
      } else {
        tree.run(op);
      }
      tree.checkMembership();
    }
    QCOMPARE(tree.dump(), expected);
  }

  void lifetimesAcrossUndo() {
    // Tree is not used here: its byName would hold strong references and no object would ever
    // expire.
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    ECWeak<ECBaseObject> weak;
    {
      auto object = std::make_shared<ECBaseObject>();
      weak = object;
      container->addNewlyCreatedObject(object);
    }
    QVERIFY(!weak.expired());
    QVERIFY(undo.undo());
    QVERIFY(container->objects().isEmpty());
    QVERIFY2(!weak.expired(), "the redo entry keeps the removed object");
    // Undoing the addition must also clear the back reference, although the object itself lives on
    // in the redo entry.
    QCOMPARE(weak.lock()->objectsContainer(), nullptr);
    QVERIFY(undo.redo());
    QCOMPARE(container->objects().size(), 1);
    // The reference from lock() is a temporary that ends with this statement, so afterwards only
    // the undo entry keeps the object.
    container->removeObject(weak.lock());
    QVERIFY(!weak.expired());
    undo.removeAllActions();
    QVERIFY2(weak.expired(), "nothing holds a removed object once its undo is gone");

    // A group's members live and die with it.
    ECWeak<ECBaseObject> member;
    {
      auto group = std::make_shared<ECGroupObject>();
      auto m = std::make_shared<ECBaseObject>();
      member = m;
      group->addSubObject(m);
      container->addObject(group);
    }
    container->removeObject(container->objects().first());
    // The chain that keeps the member alive is undo entry, group, member; clearing the history
    // lets go of all three at once.
    QVERIFY(!member.expired());
    undo.removeAllActions();
    QVERIFY(member.expired());
  }

  void teardownClearsBackReferences() {
    auto container = std::make_shared<ECObjectsContainer>();
    auto group = std::make_shared<ECGroupObject>();
    auto member = std::make_shared<ECBaseObject>();
    group->addSubObject(member);
    container->addObject(group);
    QCOMPARE(member->objectsContainer(), container.get());
    container->teardown();
    // Called twice on purpose: a second teardown must change nothing.
    container->teardown();
    QVERIFY(container->objects().isEmpty());
    QCOMPARE(group->objectsContainer(), nullptr);
    QCOMPARE(member->objectsContainer(), nullptr);
    // Teardown cuts the links to the container but leaves the group whole, so it can be added
    // elsewhere with its member, which then takes on the new container too.
    QCOMPARE(member->enclosingGroupObject(), group.get());
    auto other = std::make_shared<ECObjectsContainer>();
    other->addObject(group);
    QCOMPARE(member->objectsContainer(), other.get());
  }

  void writesByKeyAreUndoableOnlyInAContainer() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto object = std::make_shared<ECBaseObject>(container.get());
    container->addObject(object);
    // Clears the entry left by adding the object, so the counts below concern only the property
    // writes.
    undo.removeAllActions();
    {
      // The braces matter: the undo group closes when the guard goes out of scope, and the entries
      // are counted only after that.
      ECUndoGroupGuard g(&undo);
      object->setOpacity(0.25);
    }
    QCOMPARE(undo.undoCount(), 1);
    undo.undo();
    QCOMPARE(object->opacity(), 1.0);
    auto copy = object->copyAs<ECBaseObject>();
    QCOMPARE(copy->objectsContainer(), nullptr);
    {
      ECUndoGroupGuard g(&undo);
      copy->setOpacity(0.5);
    }
    // The copy belongs to no container and so reaches no undo manager. The undo above left the
    // count at 0, and a group in which nothing was registered must not add an entry.
    QCOMPARE(undo.undoCount(), 0);
    // View state is saved but never undoable.
    auto group = std::make_shared<ECGroupObject>();
    container->addObject(group);
    undo.removeAllActions();
    {
      ECUndoGroupGuard g(&undo);
      group->setIsCollapsed(true);
    }
    QCOMPARE(undo.undoCount(), 0);
  }

  void delegatesGatherOncePerEventTurn() {
    Tree tree;
    tree.build("A G( p H( q ) ) B");
    RecordingDelegate delegate;
    tree.container->addDelegate(&delegate);
    // Added twice on purpose: the delegate must still be called only once for each turn.
    tree.container->addDelegate(&delegate);
    tree.byName["q"]->setOpacity(0.5);
    tree.byName["q"]->setOpacity(0.4);
    tree.byName["A"]->setLocked(true);
    // Nothing is delivered during the change itself; the call comes when the event loop runs.
    QVERIFY(delegate.calls.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(delegate.calls.size(), 1);
    QVERIFY(delegate.calls[0].has_value());
    QStringList names;
    for (const auto& o : *delegate.calls[0]) names << o->userName();
    // Sorted because the test fixes which objects are reported, not their order.
    names.sort();
    // q appears once despite two changes, and brings along G and H, the groups around it. p and B
    // were not touched and are absent.
    QCOMPARE(names, (QStringList{"A", "G", "H", "q"}));

    // Structure changes report too; view state goes to the second call.
    delegate.calls.clear();
    tree.container->reorderObject(tree.byName["B"], 0);
    static_cast<ECGroupObject*>(tree.byName["G"].get())->setIsCollapsed(true);
    // Checked before events are processed: this call arrives at once, unlike the gathered one.
    QCOMPARE(delegate.unsavedChanges, 1);
    QCoreApplication::processEvents();
    QCOMPARE(delegate.calls.size(), 1);

    delegate.calls.clear();
    tree.container->removeDelegate(&delegate);
    tree.byName["B"]->setOpacity(0.1);
    QCoreApplication::processEvents();
    QVERIFY(delegate.calls.isEmpty());

    // A destroyed delegate is removed by itself.
    {
      // Goes out of scope with a change still pending, so the events processed afterwards must not
      // reach the destroyed delegate.
      RecordingDelegate shortLived;
      tree.container->addDelegate(&shortLived);
      tree.byName["B"]->setOpacity(0.2);
    }
    QCoreApplication::processEvents();
  }

  void canvasSettingsClampAndUndo_data() {
    QTest::addColumn<QSizeF>("input");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("zero") << QSizeF(0, 0) << QSizeF(1, 1);
    // Width and height are limited separately, each to between 1 and 16384: -5 becomes 1 while 20
    // stays.
    QTest::newRow("negative") << QSizeF(-5, 20) << QSizeF(1, 20);
    QTest::newRow("huge") << QSizeF(20000, 16384.5) << QSizeF(16384, 16384);
    // An infinite side becomes 1, the lower limit, and not 16384 as a very large finite one would.
    QTest::newRow("not finite") << QSizeF(qInf(), qQNaN()) << QSizeF(1, 1);
    QTest::newRow("ordinary") << QSizeF(640, 480) << QSizeF(640, 480);
  }

  void canvasSettingsClampAndUndo() {
    QFETCH(QSizeF, input);
    QFETCH(QSizeF, expected);
    auto container = std::make_shared<ECObjectsContainer>();
    QCOMPARE(container->size(), QSizeF(500, 500));
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    {
      ECUndoGroupGuard g(&undo);
      container->setSize(input);
      // Out of range as well: 3 is brought down to 1.0. Sharing the guard with the size puts both
      // writes into one undo entry.
      container->setRulerOpacity(3);
    }
    QCOMPARE(container->size(), expected);
    QCOMPARE(container->rulerOpacity(), 1.0);
    if (expected != QSizeF(500, 500)) {
      QVERIFY(undo.undo());
      QCOMPARE(container->size(), QSizeF(500, 500));
    }
  }

  void copyIsDeepAndDetached() {
    Tree tree;
    tree.build("A G( p q ) B");
    ECUndoManager undo;
    tree.container->setUndoManager(&undo);
    auto label = std::make_shared<ECLabel>();
    tree.container->addLabel(label);
    tree.byName["p"]->setAssignedLabel(label);
    RecordingDelegate delegate;
    // Joins after the tree has been built and labelled, and is expected to hear nothing at all by
    // the end, neither those earlier changes nor what happens in the copy.
    tree.container->addDelegate(&delegate);
    const auto copy = tree.container->copyContainer();
    QCOMPARE(Tree::dumpList(copy->objects()), tree.dump());
    QCOMPARE(copy->undoManager(), nullptr);
    QCOMPARE(copy->availableLabels().size(), 1);
    QVERIFY(copy->availableLabels().first() != label);
    const auto all = tree.container->allObjectsIncludingSubObjects();
    const auto copied = copy->allObjectsIncludingSubObjects();
    QCOMPARE(copied.size(), all.size());
    // Compares by position, which works because both walks visit the objects in the same order: A,
    // G, p, q, B. Identifiers are kept in the copy although the objects are new.
    for (int i = 0; i < all.size(); ++i) {
      QVERIFY(copied[i] != all[i]);
      QCOMPARE(copied[i]->uniqueIdentifier(), all[i]->uniqueIdentifier());
      QCOMPARE(copied[i]->objectsContainer(), copy.get());
    }
    auto copiedGroup = std::dynamic_pointer_cast<ECGroupObject>(copied[1]);
    QCOMPARE(copiedGroup->subObjects().first()->enclosingGroupObject(), copiedGroup.get());
    // Index 2 is p. Its label must be the copy's own, since pointing at the original's label would
    // tie the two containers together.
    QCOMPARE(copied[2]->assignedLabel(), copy->availableLabels().first());
    // The copy reports to nobody.
    copied[0]->setOpacity(0.3);
    QCoreApplication::processEvents();
    QVERIFY(delegate.calls.isEmpty());
    QCOMPARE(all[0]->opacity(), 1.0);
  }

  void embeddedDocumentRemovalNotice() {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    // A plain pointer into the document, which therefore has to stay in scope for the whole test.
    ECObjectsContainer* c = document->objectsContainer();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    c->setUndoManager(&undo);
    QList<ECObject*> removed;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(
        ECObjectsContainerDidRemoveEmbeddedDocumentObjectNotificationName, c, &context, [&](const ECNotification& n) {
          // Only the address is kept, which is enough for counting and does not prolong the
          // object's life.
          removed << n.userInfo.value(QStringLiteral("deletedObject")).value<ECObjectRef>().get();
        });
    auto group = std::make_shared<ECGroupObject>();
    auto nested = std::make_shared<EmbedLike>();
    group->addSubObject(nested);
    auto loose = std::make_shared<EmbedLike>();
    c->addObject(group);
    c->addObject(loose);
    c->reorderObject(loose, 0);  // out and back in: not a removal
    c->moveObject(loose, group.get());
    // Events are processed before each check so that a notice delivered late would still be
    // counted.
    QCoreApplication::processEvents();
    QVERIFY(removed.isEmpty());
    c->removeObject(group);  // nested ones count
    QCoreApplication::processEvents();
    // Two, because loose was moved into the group earlier and goes out with nested.
    QCOMPARE(removed.size(), 2);
    removed.clear();
    QVERIFY(undo.undo());
    QCoreApplication::processEvents();
    // Putting the objects back is no removal; redoing it is one, and must post both notices again.
    QVERIFY(removed.isEmpty());
    QVERIFY(undo.redo());
    QCoreApplication::processEvents();
    QCOMPARE(removed.size(), 2);
    // Temporary containers post nothing.
    removed.clear();
    auto temporary = std::make_shared<ECObjectsContainer>();
    auto e = std::make_shared<EmbedLike>();
    temporary->addObject(e);
    temporary->removeObject(e);
    QCoreApplication::processEvents();
    QVERIFY(removed.isEmpty());
  }

  void labels() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto red = std::make_shared<ECLabel>();
    auto blue = std::make_shared<ECLabel>();
    QVERIFY(red->title().startsWith(QLatin1String("Label ")));
    // Labels made one after the other get different colours.
    QVERIFY(red->platformColor() != blue->platformColor());
    container->addLabel(red);
    container->addLabel(blue);
    auto object = std::make_shared<ECBaseObject>();
    container->addObject(object);
    red->assignLabelToObject(object.get());
    QCOMPARE(red->localizedObjectsCountString(), QStringLiteral("1 object"));
    QCOMPARE(blue->localizedObjectsCountString(), QStringLiteral("No objects"));
    undo.removeAllActions();

    // The null pointer in the set stands for objects without a label and is turned into
    // noLabelIdentifier.
    const std::optional<QSet<ECLabel*>> set = QSet<ECLabel*>{red.get(), nullptr};
    const auto ids = container->uniqueIdentifiersForLabels(set);
    QCOMPARE(ids, (QStringList{ECObjectsContainer::noLabelIdentifier, red->uniqueIdentifier()}));
    QCOMPARE(container->labelsForUniqueIdentifiers(ids), set);
    QCOMPARE(container->labelsForUniqueIdentifiers(std::nullopt), std::nullopt);
    // An unknown identifier is dropped and leaves an empty set, which is not the same as the
    // nullopt of the line above.
    QCOMPARE(container->labelsForUniqueIdentifiers(QStringList{"unknown"}), QSet<ECLabel*>());

    container->setVisibleLabelsOfObjects(QSet<ECLabel*>{red.get()});
    // Choosing which labels are visible is not undoable, so the count stays at 0.
    QCOMPARE(undo.undoCount(), 0);
    container->removeLabel(red);
    // Removing a label also takes it off the objects that had it, and one undo restores both the
    // label and its assignment.
    QCOMPARE(object->assignedLabel(), nullptr);
    QCOMPARE(container->availableLabels().size(), 1);
    QCOMPARE(container->visibleLabelsOfObjects(), QSet<ECLabel*>());  // stale labels are ignored, not "all"
    QVERIFY(undo.undo());
    QCOMPARE(container->availableLabels().size(), 2);
    QCOMPARE(object->assignedLabel(), red);
    QVERIFY(undo.redo());
    QCOMPARE(object->assignedLabel(), nullptr);
  }
};

int main(int argc, char** argv) {
  // Has to come before the application object, so that everything the application sets up on
  // construction already sees the isolated environment.
  EmbloraTest::isolateEnvironment();
  // Needed for the event loop: several tests call processEvents to have gathered changes and
  // notices delivered.
  QGuiApplication app(argc, argv);
  TestStructure test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_structure.moc"
