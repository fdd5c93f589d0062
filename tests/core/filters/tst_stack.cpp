// The style catalogue and the style stack of an object: stacking rules, the single distorter, moves with
// final-index semantics, ownership of filters, and undo of every structural change.
#include "ECBaseFilter.h"
#include "ECDistorters.h"
#include "ECEffectFilters.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECObservation.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>
#include <future>
#include <utility>

#include "ECEllipseObject.h"

namespace {
// Looks the class up by name at run time, so an unregistered or misspelt name gives null instead
// of a build error. The lookups depend on initTestCase having registered the core classes. No
// object is passed, so the caller decides who gets to own the style.
ECBaseFilterRef make(const char* className) {
  const ECClassInfo* info = ECClassInfo::named(QString::fromLatin1(className));
  return info ? ECBaseFilter::filterWithClass(*info, nullptr) : nullptr;
}

// Gives the class names from index 0 upwards, so a stack order can be compared as a plain string
// list. A distorter does not appear here: it sits in a slot of its own, beside the stack.
QStringList classNames(const ECBaseObject& o) {
  QStringList out;
  for (const auto& f : o.typedFilters()) out << f->className();
  return out;
}

// An ellipse that, when its styles ask whether it has an outline, has another thread copy one of them
// meanwhile, as copying the ellipse does while it holds the ellipse: that copy must not wait for the question.
class ProbingEllipse : public ECEllipseObject {
 public:
  using ECEllipseObject::ECEllipseObject;
  // The style to copy at the next question; null means no probe is armed. It is mutable because
  // the const question below has to clear it.
  mutable ECBaseFilterRef copiedWhileAsked;
  // Becomes true only if the copy ended while the question was still open. Waiting for the copy
  // afterwards does not change it.
  mutable bool copiedMeanwhile = false;
  // Outlives the question: a copy kept waiting by it ends after it.
  mutable std::future<bool> copy;
  // Answers as the base class does, but the first question after arming also runs the probe.
  // std::exchange clears the member before the copy starts, so a question asked by the copy
  // itself, or a later one, goes straight to the base class and no second copy starts.
  bool hasValidMaskRect() const override {
    if (const ECBaseFilterRef style = std::exchange(copiedWhileAsked, nullptr)) {
      // std::launch::async forces a real second thread; a deferred call would run nothing until
      // get(). The future goes into a member because the destructor of a local one would wait for
      // the copy here, while the asking style might still be locked, and a failed test would turn
      // into a deadlock.
      copy = std::async(std::launch::async, [style] { return style->copy() != nullptr; });
      // Ready at once unless the asking style stays locked.
      copiedMeanwhile = copy.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
    return ECEllipseObject::hasValidMaskRect();
  }
};

// The container is handed to the constructor but the ellipse is not added to it; a test that needs
// it among the container's objects calls addObject. The 100 by 60 frame gives an outline that
// styles can be valid for.
ECRef<ECEllipseObject> ellipse(ECObjectsContainer* container = nullptr) {
  auto e = std::make_shared<ECEllipseObject>(container);
  e->setFrame(QRectF(10, 10, 100, 60));
  return e;
}
}  // namespace

// Slots ending in _data fill a table for the slot with the same name, which then runs once per row
// and reads its columns with QFETCH. Column names and types must match between the two.
class TestStack : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the other slots. Without the registration the lookups in make and
  // kindsAndTypes would find no class.
  void initTestCase() { ECRegisterCoreClasses(); }

  // A style's validity asks its object while the style stays free: a copy of the object, which holds the
  // object and then takes each style, could otherwise wait for the style while the style waits for the object.
  void validityHoldsNoStyleWhileAskingTheObject() {
    ECObjectsContainer container;
    const auto e = std::make_shared<ProbingEllipse>(&container);
    e->setFrame(QRectF(10, 10, 100, 60));
    auto stroke = std::make_shared<ECStrokeFilter>(QColor(Qt::black));
    e->addFilter(stroke);
    // Armed after addFilter, so that a question asked while the style is being added cannot use up
    // the single probe.
    e->copiedWhileAsked = stroke;
    QVERIFY(stroke->valueForKey(QStringLiteral("isValid")).toBool());
    // A cleared member proves that the object really was asked; otherwise the test could pass
    // without probing. On failure it also leaves the slot before get() is called on a future that
    // was never set.
    QVERIFY(!e->copiedWhileAsked);
    // Waits for the copy to end, however late, and checks that it produced a style. Whether it
    // ended in time is the separate check below.
    QVERIFY(e->copy.get());
    QVERIFY(e->copiedMeanwhile);
  }

  void validityIsAnnouncedWhenTheObjectChanges() {
    ECObjectsContainer container;
    const auto e = ellipse(&container);
    auto stroke = std::make_shared<ECStrokeFilter>(QColor(Qt::black));
    e->addFilter(stroke);
    QVERIFY(stroke->isValid());
    QList<bool> seen;
    // Declared after the list it writes to, so it is destroyed first and the callback never holds
    // a reference to a dead list.
    const ECObservation watch(stroke, QStringLiteral("isValid"), [&](ECObject*, const QString&, const QVariant&, const QVariant& now) {
      seen << now.toBool();
    });
    // An empty frame leaves the ellipse without a usable outline, which makes the stroke invalid.
    e->setFrame(QRectF(10, 10, 0, 0));
    QVERIFY(!stroke->isValid());
    // Setting the same empty frame again must announce nothing, as the validity stays false. The
    // three frames 0x0, 0x0 and 50x50 therefore give two entries, false and then true.
    e->setFrame(QRectF(10, 10, 0, 0));
    e->setFrame(QRectF(10, 10, 50, 50));
    QCOMPARE(seen, (QList<bool>{false, true}));
  }

  void catalogue() {
    const auto classes = ECBaseFilter::allFilterClasses();
    // A lower bound, so that new style classes can be added without touching this test.
    QVERIFY(classes.size() >= 15);
    const auto grouped = ECBaseFilter::groupedFilterClassesByPrincipalCategory(classes);
    // Exact, unlike the class count: a new principal category has to be added to this list.
    QCOMPARE(grouped.keys(), (QList<int>{1, 2, 3, 4, 5, 6}));
    for (int category : grouped.keys()) {
      QVERIFY(!ECBaseFilter::principalCategoryNameForPrincipalCategory(category).startsWith(QLatin1Char('_')));
      QVERIFY(!ECBaseFilter::principalCategoryIconForPrincipalCategory(category, false).isNull());
      for (const ECClassInfo* c : grouped[category]) {
        const QString name = ECBaseFilter::displayName(*c);
        QVERIFY2(!name.isEmpty() && !name.startsWith(QLatin1Char('_')), qPrintable(c->name()));
      }
      // Sub-groups cover every class of the category exactly once, with display texts.
      const auto groups = ECBaseFilter::groupedFilterClassDictionariesWithCategoryNamesAndOrder(grouped[category]);
      // Sums the sizes of the sub-groups, to be compared with the size of the whole category.
      int count = 0;
      for (const auto& g : groups) {
        QVERIFY(!g.nameKey.startsWith(QLatin1Char('_')));
        count += int(g.classes.size());
      }
      QCOMPARE(count, int(grouped[category].size()));
    }
    // Numbers outside 1 to 6 are answered with an empty name or a null icon, not with an error; 99
    // and 0 try both ends.
    QVERIFY(ECBaseFilter::principalCategoryNameForPrincipalCategory(99).isEmpty());
    QVERIFY(ECBaseFilter::principalCategoryIconForPrincipalCategory(0, true).isNull());
    QVERIFY(ECBaseFilter::areAllFilterClassesOfSameCategory(grouped[1]));
    QVERIFY(!ECBaseFilter::areAllFilterClassesOfSameCategory(classes));
  }

  // In these rows the type is 2 for fills, 1 for the stroke and 0 for the rest. Shadows, bevel,
  // blend and distorters thus share a type and differ by category alone.
  void kindsAndTypes_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("type");
    QTest::newRow("colour") << "ECFillWithColorFilter" << 1 << 2;
    QTest::newRow("gradient") << "ECFillWithGradientFilter" << 1 << 2;
    QTest::newRow("pattern") << "ECFillWithPatternFilter" << 1 << 2;
    QTest::newRow("stroke") << "ECStrokeFilter" << 2 << 1;
    QTest::newRow("shadow") << "ECShadowFilter" << 3 << 0;
    QTest::newRow("inner shadow") << "ECInnerShadowFilter" << 3 << 0;
    QTest::newRow("glow") << "ECGlowFilter" << 3 << 0;
    QTest::newRow("bevel") << "ECBevelFilter" << 4 << 0;
    QTest::newRow("blend") << "ECBlendFilter" << 5 << 0;
    QTest::newRow("arc") << "ECArcDistorter" << 6 << 0;
    QTest::newRow("wave") << "ECWaveDistorter" << 6 << 0;
    QTest::newRow("taper") << "ECTaperDistorter" << 6 << 0;
  }
  void kindsAndTypes() {
    QFETCH(QString, className);
    QFETCH(int, category);
    QFETCH(int, type);
    const ECClassInfo* info = ECClassInfo::named(className);
    QVERIFY(info);
    QCOMPARE(ECBaseFilter::principalCategory(*info), category);
    QCOMPARE(ECBaseFilter::filterType(*info), type);
    // Every description names a registered key of its target.
    const auto filter = ECBaseFilter::filterWithClass(*info, ellipse().get());
    for (const QVariant& v : filter->propertyEditDictionaries()) {
      const QVariantMap d = v.toMap();
      QVERIFY(!d.value("PropertyEditorClassName").toString().isEmpty());
      const QString key = d.value("ValueTargetKey").toString();
      // A description may leave out its target key, but not its editor class. When a key is given
      // it must exist on the filter, or the editor would have nothing to read or write.
      if (!key.isEmpty()) QVERIFY2(filter->hasKey(key), qPrintable(className + "." + key));
    }
  }

  void validity() {
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(ellipse());
    QString reason;
    QVERIFY(!ECBaseFilter::isValidForObject(ECArcDistorter::staticClassInfo(), group.get(), &reason));
    QVERIFY(!reason.isEmpty() && !reason.startsWith(QLatin1Char('_')));
    // The reason is optional: null may be passed when the caller needs just the answer.
    QVERIFY(ECBaseFilter::isValidForObject(ECShadowFilter::staticClassInfo(), group.get(), nullptr));
    // A registered class that is no style at all, here the ellipse's own, is refused as well.
    QVERIFY(!ECBaseFilter::isValidForObject(ECEllipseObject::staticClassInfo(), ellipse().get(), &reason));
    // Groups get no distorters; a shape with a group gets what both support.
    const auto forBoth = ECBaseFilter::filterClassesForObjects({ellipse(), group});
    QVERIFY(!forBoth.contains(&ECArcDistorter::staticClassInfo()));
    QVERIFY(forBoth.contains(&ECShadowFilter::staticClassInfo()));
    QVERIFY(ECBaseFilter::filterClassesForObjects({ellipse()}).contains(&ECArcDistorter::staticClassInfo()));
    // No objects means no classes. The result is what the given objects have in common, so without
    // this rule an empty list could be read as allowing the whole catalogue.
    QVERIFY(ECBaseFilter::filterClassesForObjects({}).isEmpty());
  }

  void stackingOrder_data() {
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");
    // The styles arrive in the wrong order on purpose. The stroke goes below the shadow, the fill
    // below both, and the bevel ends up between fill and stroke.
    QTest::newRow("categories sort") << QStringList{"ECShadowFilter", "ECStrokeFilter", "ECFillWithColorFilter", "ECBevelFilter"}
                                     << QStringList{"ECFillWithColorFilter", "ECBevelFilter", "ECStrokeFilter", "ECShadowFilter"};
    // Front means the higher index. The gradient arrives last and stops at index 1: after the
    // colour fill already there, but still before the stroke.
    QTest::newRow("new goes to the front of its run")
        << QStringList{"ECFillWithColorFilter", "ECStrokeFilter", "ECFillWithGradientFilter"}
        << QStringList{"ECFillWithColorFilter", "ECFillWithGradientFilter", "ECStrokeFilter"};
    QTest::newRow("effects between strokes and shadows") << QStringList{"ECGlowFilter", "ECBlendFilter", "ECStrokeFilter"}
                                                         << QStringList{"ECStrokeFilter", "ECBlendFilter", "ECGlowFilter"};
  }
  void stackingOrder() {
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    auto o = ellipse();
    for (const QString& c : added) o->addNewlyCreatedFilterAndInsertWhereAppropriate(make(qPrintable(c)));
    QCOMPARE(classNames(*o), expected);
    // Inserting also sets the back reference, which a style needs to ask its object about
    // validity.
    for (const auto& f : o->typedFilters()) QCOMPARE(f->object(), o);
  }

  void singleDistorter() {
    auto o = ellipse();
    auto arc = make("ECArcDistorter");
    o->addNewlyCreatedFilterAndInsertWhereAppropriate(arc);
    QVERIFY(o->filters().isEmpty());
    QCOMPARE(o->distorter(), arc);
    auto wave = make("ECWaveDistorter");
    // Even the plain addFilter sends a distorter to the single slot. The wave pushes the arc out,
    // and the arc must lose its reference to the object.
    o->addFilter(wave);
    QCOMPARE(o->distorter(), wave);
    QVERIFY(!arc->object());
    // Kinds without distorters refuse one.
    auto group = std::make_shared<ECGroupObject>();
    // The refusal is silent: the call returns normally and the slot stays empty.
    group->addNewlyCreatedFilterAndInsertWhereAppropriate(make("ECTaperDistorter"));
    QVERIFY(!group->distorter());
  }

  // The target is the index the style has after the move, counted once it has been taken out. For
  // "up", removing shadow leaves glow blend, and inserting at 2 gives glow blend shadow.
  void moves_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("allowed");
    // Stack: shadow0 glow1 blend2 (no fills, no strokes): any order is allowed.
    QTest::newRow("up") << 0 << 2 << "glow blend shadow" << true;
    QTest::newRow("down") << 2 << 0 << "blend shadow glow" << true;
    // An index past the end is refused by canMoveFilter, yet moveFilter brings 9 down to the last
    // index, 2, so the order equals that of "up".
    QTest::newRow("clamped") << 0 << 9 << "glow blend shadow" << false;
  }
  void moves() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    QFETCH(bool, allowed);
    auto o = ellipse();
    QHash<ECBaseFilter*, QString> names;
    for (const char* c : {"ECShadowFilter", "ECGlowFilter", "ECBlendFilter"}) {
      auto f = make(c);
      // Shortens the class name for the expected strings: ECShadowFilter becomes shadow. Raw
      // pointers will do as keys because the object keeps the styles alive.
      names[f.get()] = QString::fromLatin1(c).remove("EC").remove("Filter").toLower();
      o->addFilter(f);
    }
    const auto f = o->typedFilters()[from];
    // Asked before the move, since the answer depends on the current order. The move is then made
    // even when the answer is no, which is how the clamped row reaches its result.
    QCOMPARE(o->canMoveFilter(f, to), allowed);
    o->moveFilter(f, to);
    QStringList order;
    for (const auto& g : o->typedFilters()) order << names[g.get()];
    QCOMPARE(order.join(' '), expected);
  }

  void fillsStayBelowStrokes() {
    auto o = ellipse();
    auto fill = make("ECFillWithColorFilter");
    auto stroke = make("ECStrokeFilter");
    auto shadow = make("ECShadowFilter");
    o->addFilter(fill);
    o->addFilter(stroke);
    o->addFilter(shadow);
    // The stack is fill 0, stroke 1, shadow 2. Fill to 1 and stroke to 0 both describe the same
    // forbidden swap, while the shadow may pass below either of them.
    QVERIFY(!o->canMoveFilter(fill, 1));
    QVERIFY(!o->canMoveFilter(stroke, 0));
    QVERIFY(o->canMoveFilter(shadow, 0));
    // A style that is not on this stack cannot be moved, even to a valid index.
    QVERIFY(!o->canMoveFilter(make("ECGlowFilter"), 0));
    QVERIFY(o->hasMaskReplaceFilters());
    QVERIFY(!o->hasFiltersDependingOnCompositorImages());
    o->addFilter(make("ECBlendFilter"));
    QVERIFY(o->hasFiltersDependingOnCompositorImages());
  }

  void filterHasOneOwner() {
    auto a = ellipse();
    auto b = ellipse();
    auto fill = make("ECFillWithColorFilter");
    a->addFilter(fill);
    // The fill already belongs to a, so b must end up with an instance of its own. The original
    // stays with a and keeps pointing to it; one instance in two stacks could name just one of its
    // objects.
    b->addFilter(fill);
    QCOMPARE(a->filters().size(), 1);
    QCOMPARE(b->filters().size(), 1);
    QVERIFY(b->filters().first() != a->filters().first());
    QCOMPARE(fill->object(), a);
    // A copy of an object holds detached copies of its styles.
    auto copy = a->copyAs<ECBaseObject>();
    QCOMPARE(copy->filters().size(), 1);
    QVERIFY(copy->filters().first() != fill);
    a->removeFilter(fill);
    QVERIFY(!fill->object());
  }

  void undoOfEveryChange() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    // No event loop runs between the steps, so grouping by event is off and the groups are opened
    // by hand below.
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto o = ellipse(container.get());
    container->addObject(o);
    // Drops what the set-up registered, so that the undo calls below meet the four steps of this
    // test and nothing older.
    undo.removeAllActions();
    int announced = 0;
    o->addObserver("filters", [&](ECObject*, const QString&, const QVariant&, const QVariant&) { ++announced; });
    // Each user action is one group, as the event loop would make it.
    auto step = [&](const std::function<void()>& action) {
      // The guard lives as long as this lambda's body, so the group closes when the action returns
      // and before the next step begins.
      ECUndoGroupGuard group(&undo);
      action();
    };
    auto fill = make("ECFillWithColorFilter");
    auto stroke = make("ECStrokeFilter");
    step([&] { o->addNewlyCreatedFilterAndInsertWhereAppropriate(stroke); });
    step([&] { o->addNewlyCreatedFilterAndInsertWhereAppropriate(fill); });
    step([&] { o->addNewlyCreatedFilterAndInsertWhereAppropriate(make("ECArcDistorter")); });
    step([&] { o->flushFilters(); });
    QVERIFY(o->filters().isEmpty() && !o->distorter());
    // The stroke, the fill and the flush announce one change each. Setting the distorter announces
    // nothing under this key, although the flush clears it too.
    QCOMPARE(announced, 3);
    QVERIFY(undo.undo());  // the flush, as one step
    QCOMPARE(classNames(*o), (QStringList{"ECFillWithColorFilter", "ECStrokeFilter"}));
    QVERIFY(o->distorter());
    // Undo restores the back reference as well as the place in the stack.
    QCOMPARE(fill->object(), o);
    // The remaining undos run backwards through the distorter, the fill and the stroke, until the
    // stack is empty.
    QVERIFY(undo.undo());
    QVERIFY(!o->distorter());
    QVERIFY(undo.undo());
    QVERIFY(undo.undo());
    QVERIFY(o->filters().isEmpty());
    while (undo.canRedo()) QVERIFY(undo.redo());
    // Redoing to the end replays the flush too, so an empty stack is the right outcome here.
    QVERIFY(o->filters().isEmpty());
    // A style's own values are undoable and mark the object for redrawing.
    undo.undo();
    // The undo just above took back the flush, so the stack is fill and stroke again and the last
    // style is the stroke.
    auto strokeFilter = std::dynamic_pointer_cast<ECStrokeFilter>(o->typedFilters().last());
    const qint64 before = o->contentIsDirtyMagicNumber();
    step([&] { strokeFilter->setWidth(20); });
    QVERIFY(o->contentIsDirtyMagicNumber() != before);
    QVERIFY(undo.undo());
    // 4 is the width the stroke was created with; no step before this one had set it.
    QCOMPARE(strokeFilter->width(), 4.0);
  }
};

int main(int argc, char** argv) {
  // Called before the application object is built, so that what it sets up is in place when Qt
  // starts.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestStack test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_stack.moc"
