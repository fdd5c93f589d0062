/*
 * Checks the property registry through three small classes declared here: how a written value is
 * converted, limited, compared, announced to observers, copied and undone. Writes go through
 * setValueForKey, which looks the key up in the table the class built with ECClassBuilder;
 * assigning a member directly skips all that, and the tests do so to set up a state quietly. Slots
 * ending in _data supply rows for the slot of the same name, which makes fresh objects for each
 * row. What the tests share is the class tables, the default notification center and g_manager, so
 * a test that touches the last two puts them back.
 */
#include "ECNotificationCenter.h"
#include "ECObject.h"
#include "ECObservation.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QColor>
#include <QtTest>
#include <cmath>
#include <optional>

namespace {
// Null to begin with, so that writes to a Thing find no undo manager; writesRegisterUndo points it
// at a manager of its own for the length of that test.
ECUndoManager* g_manager = nullptr;

// The smallest useful object: a target for the path "child.title", and a value to tell apart by
// identity, since two new leaves have equal contents.
class Leaf : public ECObject {
  EC_CLASS_INFO
 public:
  QString title;
};

// The defaults are part of the tests: a refused write is recognised by opacity still being 1.0 or
// points still 5, and "5 points" is the summary of an untouched Thing.
class Thing : public ECObject {
  EC_CLASS_INFO
 public:
  double opacity = 1.0;
  int points = 5;
  bool locked = false;
  QString name;
  ECObjectRef child;    // owned: copied deeply
  ECObjectRef label;    // shared: copies keep the reference

 protected:
  // Asked by the base class for the manager that a write registers its undo with. Reading the
  // global lets a test switch undo on without touching the object.
  ECUndoManager* undoManagerForRegistration() const override { return g_manager; }
};

const ECClassInfo& Leaf::staticClassInfo() {
  // Built on the first call and kept for the whole run, so a class has one info at one address and
  // can be compared by pointer.
  static const ECClassInfo* info = ECClassBuilder<Leaf>("TestLeaf", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<Leaf>(); })
                                       .field("title", &Leaf::title)
                                       .build();
  return *info;
}

const ECClassInfo& Thing::staticClassInfo() {
  // The options carry the rules under test: limits for opacity and points, owned or shared for the
  // two references, and "affects", which makes a write to points announce summary as well. The
  // summary is computed from points on reading and has no setter.
  static const ECClassInfo* info =
      ECClassBuilder<Thing>("TestThing", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<Thing>(); })
          .field("opacity", &Thing::opacity, {.minValue = 0.0, .maxValue = 1.0})
          .field("points", &Thing::points, {.minValue = 3, .maxValue = 50, .affects = {"summary"}})
          .field("locked", &Thing::locked)
          .field("name", &Thing::name)
          .field("child", &Thing::child, {.flags = ECPropertyStandard | ECPropertyOwned})
          .field("label", &Thing::label, {.flags = ECPropertyStandard | ECPropertyShared})
          .computed<QString>("summary", [](const Thing& t) { return QStringLiteral("%1 points").arg(t.points); })
          .build();
  return *info;
}
// One stored value of each kind a write compares before it announces.
class Values : public ECObject {
  EC_CLASS_INFO
 public:
  bool flag = false;
  int count = 0;
  double amount = 1.0;
  float ratio = 0.5f;
  QString text;
  QPointF point;
  QSizeF size;
  QRectF rect;
  QColor tint = Qt::red;
  ECObjectRef item;
  ECObjectList items;
};

const ECClassInfo& Values::staticClassInfo() {
  // The item takes only objects of class Leaf. For a list, maxValue counts entries, so items keeps
  // two at most.
  static const ECClassInfo* info = ECClassBuilder<Values>("TestValues", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<Values>(); })
                                       .field("flag", &Values::flag)
                                       .field("count", &Values::count)
                                       .field("amount", &Values::amount)
                                       .field("ratio", &Values::ratio)
                                       .field("text", &Values::text)
                                       .field("point", &Values::point)
                                       .field("size", &Values::size)
                                       .field("rect", &Values::rect)
                                       .field("tint", &Values::tint)
                                       .field("item", &Values::item,
                                              {.flags = ECPropertyStandard | ECPropertyOwned,
                                               .objectClass = &Leaf::staticClassInfo()})
                                       .field("items", &Values::items,
                                              {.flags = ECPropertyStandard | ECPropertyOwned, .maxValue = 2})
                                       .build();
  return *info;
}
}  // namespace

class TestRegistry : public QObject {
  Q_OBJECT
 private slots:
  // Values are converted first and then brought within the limits: 7.6 rounds to 8, and 1 is
  // raised to the minimum of 3. What cannot be converted leaves the default in place.
  void conversionsAndClamping_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("double clamps high") << "opacity" << QVariant(3.5) << QVariant(1.0);
    QTest::newRow("double from int") << "opacity" << QVariant(0) << QVariant(0.0);
    QTest::newRow("int clamps low") << "points" << QVariant(1) << QVariant(3);
    QTest::newRow("int rounds double") << "points" << QVariant(7.6) << QVariant(8);
    QTest::newRow("bool from non-zero number") << "locked" << QVariant(2) << QVariant(true);
    // NaN is neither below 0 nor above 1, so limits alone do not catch it; the write has to be
    // dropped.
    QTest::newRow("nan ignored") << "opacity" << QVariant(qQNaN()) << QVariant(1.0);
    QTest::newRow("wrong type ignored") << "points" << QVariant(QPointF(1, 2)) << QVariant(5);
  }
  void conversionsAndClamping() {
    QFETCH(QString, key);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);
    auto t = std::make_shared<Thing>();
    t->setValueForKey(key, input);
    QCOMPARE(t->valueForKey(key), expected);
  }

  // A write announces exactly when the stored value changes as QVariant compares it: numbers exactly,
  // geometry within its own tolerance, objects by identity.
  void writesAnnounceRealChanges_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<bool>("announced");
    // Both leaves are empty and differ only in identity. The variants in the rows hold references
    // to them, so they live on after this function returns.
    const ECObjectRef leaf = std::make_shared<Leaf>();
    const ECObjectRef other = std::make_shared<Leaf>();
    QTest::newRow("bool same") << "flag" << QVariant(true) << QVariant(true) << false;
    QTest::newRow("bool from number") << "flag" << QVariant(true) << QVariant(0.0) << true;
    // 4.2 is rounded to 4 before the comparison, so nothing has changed.
    QTest::newRow("int rounded to same") << "count" << QVariant(4) << QVariant(4.2) << false;
    QTest::newRow("int changed") << "count" << QVariant(4) << QVariant(5) << true;
    // The sum lies five of the smallest steps above 1.0. A fuzzy comparison, as by qFuzzyCompare,
    // would take the two for equal and lose the write.
    QTest::newRow("double by 1e-15") << "amount" << QVariant(1.0) << QVariant(1.0 + 1e-15) << true;
    QTest::newRow("double from int") << "amount" << QVariant(2.0) << QVariant(2) << false;
    // Zero and minus zero compare equal as floating-point numbers, so a change of sign alone is
    // not announced.
    QTest::newRow("double minus zero") << "amount" << QVariant(0.0) << QVariant(-0.0) << false;
    QTest::newRow("double nan refused") << "amount" << QVariant(3.0) << QVariant(qQNaN()) << false;
    QTest::newRow("float same") << "ratio" << QVariant(0.25) << QVariant(0.25f) << false;
    // The next float after 1 is about 1.00000012: the smallest possible change upwards still
    // counts.
    QTest::newRow("float next") << "ratio" << QVariant(1.0f) << QVariant(std::nextafter(1.0f, 2.0f)) << true;
    QTest::newRow("string same") << "text" << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("a")) << false;
    QTest::newRow("string changed") << "text" << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("b")) << true;
    // QPointF compares its coordinates with a tolerance of about one part in 10^12. A shift of
    // 1e-13 falls within it, the 0.001 of the next row does not.
    QTest::newRow("point within tolerance") << "point" << QVariant(QPointF(1, 1)) << QVariant(QPointF(1 + 1e-13, 1)) << false;
    QTest::newRow("point moved") << "point" << QVariant(QPointF(1, 1)) << QVariant(QPointF(1.001, 1)) << true;
    QTest::newRow("size same") << "size" << QVariant(QSizeF(2, 3)) << QVariant(QSizeF(2, 3)) << false;
    QTest::newRow("size changed") << "size" << QVariant(QSizeF(2, 3)) << QVariant(QSizeF(2, 4)) << true;
    QTest::newRow("rect same") << "rect" << QVariant(QRectF(0, 0, 2, 3)) << QVariant(QRectF(0, 0, 2, 3)) << false;
    QTest::newRow("rect changed") << "rect" << QVariant(QRectF(0, 0, 2, 3)) << QVariant(QRectF(1, 0, 2, 3)) << true;
    QTest::newRow("colour same") << "tint" << QVariant(QColor(Qt::blue)) << QVariant(QColor(Qt::blue)) << false;
    QTest::newRow("colour changed") << "tint" << QVariant(QColor(Qt::blue)) << QVariant(QColor(Qt::green)) << true;
    QTest::newRow("object same") << "item" << QVariant::fromValue(leaf) << QVariant::fromValue(leaf) << false;
    QTest::newRow("object replaced") << "item" << QVariant::fromValue(leaf) << QVariant::fromValue(other) << true;
    // A Values object is not a Leaf, so the write is refused and the item keeps the first leaf.
    QTest::newRow("object of another class refused")
        << "item" << QVariant::fromValue(leaf) << QVariant::fromValue<ECObjectRef>(std::make_shared<Values>()) << false;
    QTest::newRow("list same") << "items" << QVariant::fromValue(ECObjectList{leaf, other})
                               << QVariant::fromValue(ECObjectList{leaf, other}) << false;
    QTest::newRow("list reordered") << "items" << QVariant::fromValue(ECObjectList{leaf, other})
                                    << QVariant::fromValue(ECObjectList{other, leaf}) << true;
    // The third entry is cut off before the comparison, which leaves the two already stored.
    QTest::newRow("list cut to the most it keeps") << "items" << QVariant::fromValue(ECObjectList{leaf, other})
                                                   << QVariant::fromValue(ECObjectList{leaf, other, leaf}) << false;
  }
  void writesAnnounceRealChanges() {
    QFETCH(QString, key);
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(bool, announced);
    auto v = std::make_shared<Values>();
    v->setValueForKey(key, first);
    // Read back instead of reusing first, because storing may convert a value. The observer is
    // added only after this, so the first write is not counted.
    const QVariant before = v->valueForKey(key);
    int calls = 0;
    v->addObserver(key, [&](auto&&...) { ++calls; });
    v->setValueForKey(key, second);
    QCOMPARE(calls, announced ? 1 : 0);
    if (!announced) QCOMPARE(v->valueForKey(key), before);
  }

  void unknownKeysAreHarmless() {
    // Outside the tests' strict mode an unknown key is only logged.
    const QByteArray strict = qgetenv("EMBLORA_STRICT_KEYS");
    qunsetenv("EMBLORA_STRICT_KEYS");
    // A guard, because a failing QVERIFY returns from the middle of the test and the later tests
    // still need the strict mode. A null value means the variable was not set, and it then stays
    // unset.
    const auto restore = qScopeGuard([&] {
      if (!strict.isNull()) qputenv("EMBLORA_STRICT_KEYS", strict);
    });
    auto t = std::make_shared<Thing>();
    QVERIFY(!t->valueForKey(QStringLiteral("nope")).isValid());
    t->setValueForKey(QStringLiteral("nope"), 3);
    // A computed key without a setter ignores the write; the text still comes from the default of
    // 5 points.
    t->setValueForKey(QStringLiteral("summary"), QStringLiteral("read only"));
    QCOMPARE(t->valueForKey(QStringLiteral("summary")).toString(), QStringLiteral("5 points"));
  }

  // One write to points yields two calls in a fixed order: first the key itself, with old and new
  // value, then the summary that depends on it.
  void observationAndDependentKeys() {
    auto t = std::make_shared<Thing>();
    QStringList seen;
    t->addObserver(QStringLiteral("points"), [&](ECObject*, const QString& k, const QVariant& o, const QVariant& n) {
      seen << QStringLiteral("%1:%2->%3").arg(k, o.toString(), n.toString());
    });
    t->addObserver(QStringLiteral("summary"), [&](ECObject*, const QString& k, const QVariant&, const QVariant& n) { seen << n.toString(); });
    t->setValueForKey(QStringLiteral("points"), 6);
    t->setValueForKey(QStringLiteral("points"), 6);  // equal: nothing announced
    QCOMPARE(seen, (QStringList{"points:5->6", "6 points"}));
  }

  void keyPathObservationFollowsReplacement() {
    auto t = std::make_shared<Thing>();
    auto a = std::make_shared<Leaf>();
    a->title = QStringLiteral("A");
    t->child = a;
    QStringList seen;
    // ECObservingInitial calls back at once with an empty old value, which gives the first entry,
    // ">A". The child was assigned directly before this, so that assignment adds no entry.
    auto token = t->addObserver(QStringLiteral("child.title"),
                                [&](ECObject*, const QString& k, const QVariant& o, const QVariant& n) { seen << o.toString() + ">" + n.toString(); },
                                ECObservingInitial);
    a->setValueForKey(QStringLiteral("title"), QStringLiteral("A2"));
    auto b = std::make_shared<Leaf>();
    b->title = QStringLiteral("B");
    // Replacing the object in the middle of the path counts as a change of its end: "A2>B" is
    // announced though no title was written. From here on the path follows b.
    t->setValueForKey(QStringLiteral("child"), QVariant::fromValue<ECObjectRef>(b));
    a->setValueForKey(QStringLiteral("title"), QStringLiteral("old one"));  // no longer observed
    b->setValueForKey(QStringLiteral("title"), QStringLiteral("B2"));
    QCOMPARE(seen, (QStringList{">A", "A>A2", "A2>B", "B>B2"}));
    QCOMPARE(t->valueForKeyPath(QStringLiteral("child.title")).toString(), QStringLiteral("B2"));
    // A dotted key is walked to its last object, so this writes the title of b and adds the fifth
    // entry, "B2>dotted".
    t->setValueForKey(QStringLiteral("child.title"), QStringLiteral("dotted"));
    QCOMPARE(b->title, QStringLiteral("dotted"));
    t->removeObserver(token);
    b->setValueForKey(QStringLiteral("title"), QStringLiteral("quiet"));
    QCOMPARE(seen.size(), 5);  // the dotted write was announced too, the later one not
  }

  // How an owner lets go of an observation, and whether a later change still reaches the callback.
  void observationsEndThemselves_data() {
    // The test compares this text to choose its steps. "kept" matches none of them and shows that
    // the callback works when nothing ends it.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("stillCalled");
    QTest::newRow("kept") << "kept" << true;
    QTest::newRow("reset") << "reset" << false;
    QTest::newRow("reset twice") << "reset twice" << false;
    QTest::newRow("destroyed") << "destroyed" << false;
    QTest::newRow("assigned over") << "assigned over" << false;
    QTest::newRow("moved, then the new owner resets") << "moved" << false;
    QTest::newRow("moved, the new owner keeps it") << "moved and kept" << true;
    QTest::newRow("target torn down first") << "target torn down" << false;
  }
  void observationsEndThemselves() {
    QFETCH(QString, ending);
    QFETCH(bool, stillCalled);
    auto t = std::make_shared<Thing>();
    int calls = 0;
    const auto count = [&](ECObject*, const QString&, const QVariant&, const QVariant&) { ++calls; };
    // The optional separates two endings: observation->reset() ends the observation and keeps its
    // holder, while observation.reset() destroys the holder, whose destructor must end it too.
    std::optional<ECObservation> observation(std::in_place, t, QStringLiteral("points"), count);
    ECObservation other;
    QVERIFY(observation->isActive());
    if (ending == "reset") observation->reset();
    if (ending == "reset twice") {
      observation->reset();
      observation->reset();
    }
    if (ending == "destroyed") observation.reset();
    // The assignment ends the observation of points and starts one of name. The write to points
    // below therefore calls nobody, yet the Thing still has an observer, which is why the checks
    // at the end make an exception for this row.
    if (ending == "assigned over") *observation = ECObservation(t, QStringLiteral("name"), count);
    if (ending.startsWith("moved")) {
      // The observation passes to other. If the emptied holder still ended it when destroyed,
      // "moved and kept" would see no call.
      other = std::move(*observation);
      QVERIFY(!observation->isActive());
      observation.reset();  // the moved-from shell ends nothing
      if (ending == "moved") other.reset();
    }
    // Tearing the target down ends its observations while the object itself still exists, so the
    // write below succeeds unheard.
    if (ending == "target torn down") t->teardown();
    t->setValueForKey(QStringLiteral("points"), 7);
    QCOMPARE(calls, stillCalled ? 1 : 0);
    QCOMPARE(t->hasObservers(), stillCalled || ending == "assigned over");
    // The optional is tested first, as it is empty after "destroyed" and after both moves.
    const bool active = (observation && observation->isActive()) || other.isActive();
    QCOMPARE(active, stillCalled || ending == "assigned over");
  }

  // Targets may go before their observations, whether held by a reference or living on the stack.
  // Both holders are declared outside the block so that they outlast the objects.
  void observationOutlivesItsTarget() {
    ECObservation onShared;
    ECObservation onStack;
    int calls = 0;
    {
      auto shared = std::make_shared<Thing>();
      Thing stack;  // not owned by a reference: the observation still ends with it
      onShared = ECObservation(shared, QStringLiteral("points"), [&](auto&&...) { ++calls; });
      // The child is still null, so the path leads nowhere yet, and the observation is active all
      // the same. The write to points below does not concern it, and calls stays 0.
      onStack = ECObservation(&stack, QStringLiteral("child.title"), [&](auto&&...) { ++calls; });
      stack.setValueForKey(QStringLiteral("points"), 4);
      QVERIFY(onShared.isActive() && onStack.isActive());
    }
    QVERIFY(!onShared.isActive());
    QVERIFY(!onStack.isActive());
    // Resetting after the target is gone must do nothing, not reach for the destroyed object.
    onShared.reset();
    onStack.reset();
    QCOMPARE(calls, 0);
  }

  // The count includes the notice posted before the ending, so 1 means that the second post went
  // unheard.
  void notificationObservationsEndThemselves_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("calls");
    QTest::newRow("kept") << "kept" << 2;
    QTest::newRow("reset") << "reset" << 1;
    QTest::newRow("destroyed") << "destroyed" << 1;
    QTest::newRow("assigned over") << "assigned over" << 1;
    QTest::newRow("moved, then the new owner resets") << "moved" << 1;
    QTest::newRow("context destroyed") << "context destroyed" << 1;
  }
  void notificationObservationsEndThemselves() {
    QFETCH(QString, ending);
    QFETCH(int, calls);
    ECNotificationCenter* center = ECNotificationCenter::defaultCenter();
    const QString name = QStringLiteral("TestRegistryNotice");
    // The default center serves the whole process and may already have observers. The test
    // compares with this count at the end, so an observation left behind shows up.
    const int before = center->observerCount();
    int seen = 0;
    auto context = std::make_unique<QObject>();
    std::optional<ECNotificationObservation> observation(std::in_place, name, nullptr, context.get(),
                                                         [&](const ECNotification&) { ++seen; });
    center->post(name);
    if (ending == "reset") observation->reset();
    if (ending == "destroyed") observation.reset();
    // The new observation listens for another name and has no callback, so the second post can
    // only be heard by the old one, if that had not ended.
    if (ending == "assigned over") *observation = ECNotificationObservation(QStringLiteral("TestRegistryOther"), nullptr, nullptr, {});
    if (ending == "moved") {
      // The new owner lives only to the end of this block, and its destructor ends the observation
      // before the second post.
      ECNotificationObservation other = std::move(*observation);
      QVERIFY(!observation->isActive());
    }
    if (ending == "context destroyed") {
      // The observation is tied to the context object and ends with it, without a call to reset.
      context.reset();
      QVERIFY(!observation->isActive());
    }
    center->post(name);
    QCOMPARE(seen, calls);
    observation.reset();
    QCOMPARE(center->observerCount(), before);
  }

  // The copy gets its own child, because that field is owned, and points to the same label,
  // because that one is shared. Its identity is new, so original and copy can be told apart.
  void copyIsDeepForOwnedAndSharedForReferences() {
    auto t = std::make_shared<Thing>();
    t->child = std::make_shared<Leaf>();
    t->label = std::make_shared<Leaf>();
    t->points = 9;
    auto c = t->copyAs<Thing>();
    QVERIFY(c);
    QCOMPARE(c->points, 9);
    QVERIFY(c->child && c->child != t->child);
    QCOMPARE(c->label, t->label);
    QVERIFY(c->objectIdentity() != t->objectIdentity());
  }

  void writesRegisterUndo() {
    // Declared before the Thing and so destroyed after it: the object does not outlive the manager
    // it registers with.
    ECUndoManager m;
    g_manager = &m;
    auto t = std::make_shared<Thing>();
    t->setValueForKey(QStringLiteral("name"), QStringLiteral("first"));
    // Events are processed between the writes, and each write is expected to be an undo step of
    // its own: the first undo gives "first", not the empty name from before both.
    QCoreApplication::processEvents();
    t->setValueForKey(QStringLiteral("name"), QStringLiteral("second"));
    QCoreApplication::processEvents();
    QVERIFY(m.undo());
    QCOMPARE(t->name, QStringLiteral("first"));
    QVERIFY(m.redo());
    QCOMPARE(t->name, QStringLiteral("second"));
    QVERIFY(m.undo());
    QVERIFY(m.undo());
    QCOMPARE(t->name, QString());
    // The manager dies with this function, so the pointer is cleared before a later test can write
    // through it.
    g_manager = nullptr;
  }

  void registryLookups() {
    QVERIFY(!ECClassInfo::named(QStringLiteral("NoSuchClass")));
    // Compared by address: a lookup by name must return the very table the class uses, not an
    // equal one.
    QCOMPARE(ECClassInfo::named(QStringLiteral("TestThing")), &Thing::staticClassInfo());
    QVERIFY(Thing::staticClassInfo().isSubclassOf(ECObject::staticClassInfo()));
    QVERIFY(!Thing::staticClassInfo().isSubclassOf(Leaf::staticClassInfo()));
  }
};

// Written out instead of using a QtTest macro, because the environment has to be isolated before
// the application object exists and the class tables built before the tests run.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  // Builds the table before registryLookups asks for "TestThing" by name. Within that comparison
  // C++ does not fix whether the lookup or staticClassInfo() runs first.
  Thing::staticClassInfo();
  Leaf::staticClassInfo();
  TestRegistry t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_registry.moc"
