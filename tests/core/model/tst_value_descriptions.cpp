/*
 * Checks that the maps describing how a value is edited are filled correctly from an object's
 * registered class info and from chained modifiers. Two small classes register double fields with
 * differing limits, one class holding the other so that a key path can cross objects. The tests
 * build descriptions from a live object and a key, then compare single map entries, including
 * entries that must be absent. Class info is built on the first request and kept, so the tests
 * need no registration step.
 */
#include "ECObject.h"
#include "ECValueDescription.h"

#include <QtTest>

namespace {
class Part : public ECObject {
  EC_CLASS_INFO
 public:
  double depth = 0.5;
};

class Owner : public ECObject {
  EC_CLASS_INFO
 public:
  // The four fields cover each mix of limits. The start values respect them: 0.5 lies in 0 to 1, 1
  // is above 0.5 and 1 is below 8.
  double both = 0.5, minOnly = 1, maxOnly = 1, free = 0;
  ECObjectRef part = std::make_shared<Part>();
};

const ECClassInfo& Part::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<Part>("TestDescribedPart", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<Part>(); })
                                       .field("depth", &Part::depth, {.minValue = -2.0, .maxValue = 3.0})
                                       .build();
  return *info;
}

const ECClassInfo& Owner::staticClassInfo() {
  // The static pointer makes the builder run once, on the first call. A limit left out of the
  // braces keeps its default, which must count as no limit.
  static const ECClassInfo* info = ECClassBuilder<Owner>("TestDescribedOwner", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<Owner>(); })
                                       .field("both", &Owner::both, {.minValue = 0.0, .maxValue = 1.0})
                                       .field("minOnly", &Owner::minOnly, {.minValue = 0.5})
                                       .field("maxOnly", &Owner::maxOnly, {.maxValue = 8.0})
                                       .field("free", &Owner::free)
                                       .field("part", &Owner::part, {.flags = ECPropertyStandard | ECPropertyOwned})
                                       .build();
  return *info;
}
}  // namespace

namespace K = ValueDescriptionKey;

class TestValueDescriptions : public QObject {
  Q_OBJECT
 private slots:
  // A limit the registry lacks stays out of the description (a missing minimum once crashed a helper).
  void sliderRangeComesFromTheRegistry_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("min");
    QTest::addColumn<QVariant>("max");
    QTest::newRow("both limits") << "both" << QVariant(0.0) << QVariant(1.0);
    QTest::newRow("minimum only") << "minOnly" << QVariant(0.5) << QVariant();
    QTest::newRow("maximum only") << "maxOnly" << QVariant() << QVariant(8.0);
    QTest::newRow("no limits") << "free" << QVariant() << QVariant();
    // The range -2 to 3 is registered for depth in the part's class, not in the owner's, so the
    // lookup has to follow the path.
    QTest::newRow("key path reads the part") << "part.depth" << QVariant(-2.0) << QVariant(3.0);
  }
  void sliderRangeComesFromTheRegistry() {
    QFETCH(QString, key);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);
    const auto owner = std::make_shared<Owner>();
    const QVariantMap d = ECValueDescription::slider(*owner, key, 700, nullptr);
    // value() gives an invalid QVariant for a missing key, so rows with an empty expectation pass
    // when the limit is absent.
    QCOMPARE(d.value(K::MinValue), min);
    QCOMPARE(d.value(K::MaxValue), max);
    QCOMPARE(d.value(K::PropertyEditorClassName).toString(), QStringLiteral("SliderValueEditor"));
    // The prefix is the class of the object passed in, even for a path:
    // "TestDescribedOwner.part.depth".
    QCOMPARE(d.value(K::Identifier).toString(), QStringLiteral("TestDescribedOwner.") + key);
    QCOMPARE(d.value(K::ValueTargetKey).toString(), key);
    QCOMPARE(d.value(K::Order).toInt(), 700);
    QVERIFY(!d.contains(K::TextDescription));
  }

  void overridesAndModifiers() {
    const auto owner = std::make_shared<Owner>();
    // The key has 0 to 1 registered, so reading back 0.25 and 0.75 shows that sliderRange() wins
    // over the registry.
    const QVariantMap d = ECValueDescription::slider(*owner, "both", 10, "_Common_OK")
                              .sliderRange(0.25, 0.75)
                              .round()
                              .deltas()
                              .usage(ValueDescriptionUsage::Length)
                              .enabledBy("free")
                              .identifiedAs("Common")
                              .target(*owner);
    QCOMPARE(d.value(K::MinValue).toDouble(), 0.25);
    QCOMPARE(d.value(K::MaxValue).toDouble(), 0.75);
    QCOMPARE(d.value(K::RoundValue).toBool(), true);
    QCOMPARE(d.value(K::UsesDeltaValuesForAdditionalValueTargets).toBool(), true);
    QCOMPARE(d.value(K::UsageIdentifier).toString(), ValueDescriptionUsage::Length);
    QCOMPARE(d.value(K::ValueEnabledKey).toString(), QStringLiteral("free"));
    // identifiedAs() replaces the class name before the dot and leaves the key after it.
    QCOMPARE(d.value(K::Identifier).toString(), QStringLiteral("Common.both"));
    // Two shared pointers are compared, so the target must be this very object and not an equal
    // copy.
    QCOMPARE(ecObjectFromVariant<Owner>(d.value(K::ValueTarget)), owner);
    QVERIFY(!d.value(K::TextDescription).toString().isEmpty());
  }

  void popUpsButtonsAndGroups() {
    const auto owner = std::make_shared<Owner>();
    const QVariantMap pop = ECValueDescription::popUp(*owner, "free", 5, nullptr, {"a", "b", "c"});
    QCOMPARE(pop.value(K::PopUpMenuTags).toList(), (QVariantList{0, 1, 2}));
    const QVariantMap tagged = ECValueDescription::popUp(*owner, "free", 5, nullptr, {"a", "b"}).tags({1, 4});
    QCOMPARE(tagged.value(K::PopUpMenuTags).toList(), (QVariantList{1, 4}));

    const QVariantMap button = ECValueDescription::button(*owner, "edit", 3, "EditPathButtonPlaceholder");
    QCOMPARE(button.value(K::PlaceholderType).toString(), QStringLiteral("EditPathButtonPlaceholder"));
    QCOMPARE(button.value(K::Identifier).toString(), QStringLiteral("TestDescribedOwner.edit"));
    QVERIFY(!button.contains(K::ValueTargetKey));
    const QVariantMap label = ECValueDescription::label(*owner, "note", 4, "fixed");
    QCOMPARE(label.value(K::LabelString).toString(), QStringLiteral("fixed"));
    QVERIFY(!label.contains(K::ValueTargetKey));

    // The dereferenced pointer is a temporary, but the object outlives the call because
    // owner->part also holds it.
    const QVariantMap mode = ECValueDescription::toolMode(*owner, "enter", 2, nullptr,
                                                          *ecObjectFromVariant<ECObject>(owner->valueForKey("part")));
    QCOMPARE(ecObjectFromVariant<ECObject>(mode.value(K::ObjectForToolsMode)), owner->part);
    QVERIFY(!mode.contains(K::ValueTargetKey));

    const QVariantMap group =
        ECValueDescription::group("G", 10000, "Title", {ECValueDescription::embedded(QVariant(7))});
    const QVariantList inner = group.value(K::GroupValueDescriptionProperties).toList();
    QCOMPARE(inner.size(), 1);
    QCOMPARE(inner.first().toMap().value(K::PropertyEditorClassName).toString(),
             QStringLiteral("EmbeddedSubViewValueEditor"));
    // An embedded view is built from a value alone, with no object or key to form an identifier
    // from.
    QVERIFY(!inner.first().toMap().contains(K::Identifier));
  }
};

QTEST_GUILESS_MAIN(TestValueDescriptions)
#include "tst_value_descriptions.moc"
