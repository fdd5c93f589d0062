// The configurable presets: the registry's grouping, every preset's design and points, that each value a
// point offers changes the picture, and that a chosen clip art replaces the symbol.
#include "ECBaseConfigurableObjectsContainerPreset.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECObjectsContainer.h"
#include "ECPathClipartObject.h"
#include "ECValueDescription.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// Draws the preset's canvas at a fixed 160 by 160, so pictures taken before and after an edit can
// be compared directly. When the compositor returns nothing, the result is a null image.
QImage render(const ECBaseConfigurableObjectsContainerPreset& preset) {
  const auto image =
      ECCompositor::imageFromObjectsContainer(preset.objectsContainer(), QSizeF(160, 160), 1, 1, true, false);
  return image ? image->createPlatformImage() : QImage();
}

// A value unlike the current one, of the property's type.
QVariant changed(const QVariant& current, const QVariantMap& description) {
  // The type of the current value decides the branch; whatever is neither text nor a colour is
  // treated as a number.
  if (current.typeId() == QMetaType::QString) return QStringLiteral("WXYZ WXYZ");
  if (current.typeId() == QMetaType::QColor) {
    const QColor c = current.value<QColor>();
    // Red always changes, because 255 is odd and no whole number equals 255 minus itself. White
    // (255, 255, 255) becomes (0, 128, 85), black becomes (255, 255, 0).
    return QColor(255 - c.red(), 255 - c.green() / 2, c.blue() / 3);
  }
  // A description without limits counts as 0 to 2. A value of 1 then becomes 2, and a value
  // already at 2 becomes 0, so the result differs from the current value as long as the two limits
  // do.
  const double max = description.value(ValueDescriptionKey::MaxValue, 2.0).toDouble();
  const double min = description.value(ValueDescriptionKey::MinValue, 0.0).toDouble();
  return qAbs(current.toDouble() - max) > 1e-6 ? max : min;
}

// Both callbacks write to one list, so a test can check the order between clicks and clip art
// requests and not just their number.
struct RecordingDelegate : ECBaseConfigurableObjectsContainerPresetDelegate {
  QStringList calls;
  void configurableObjectsContainerPresetPointOfInterestHasBeenClicked(ECBaseConfigurableObjectsContainerPreset*,
                                                                       const ECPresetPointOfInterestRef& p) override {
    calls << QStringLiteral("clicked ") + p->identifier();
  }
  void configurableObjectsContainerPresetRequestsClipart(ECBaseConfigurableObjectsContainerPreset*) override {
    calls << QStringLiteral("clip art");
  }
};
}  // namespace

class TestPresets : public QObject {
  Q_OBJECT
 private slots:
  void theRegistryGroupsIntoCategoriesOfTwoSubcategories() {
    // Sets, because several presets may share a subcategory and it must count once.
    QMap<QString, QSet<QString>> subcategories;
    QStringList categoryOrder;
    for (const ECClassInfo* info : ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses()) {
      const auto preset = ECBaseConfigurableObjectsContainerPreset::createPreset(*info);
      QVERIFY2(preset, qPrintable(info->name()));
      QVERIFY(!preset->title().isEmpty() && !preset->title().startsWith(QLatin1Char('_')));
      // A category is appended only when first met, and the check after it wants the current one
      // to be last. With Badges, Monograms, Badges the third preset appends nothing, the last
      // entry stays Monograms, and the test fails.
      if (!categoryOrder.contains(preset->categoryName())) categoryOrder << preset->categoryName();
      // Presets of one category are listed together, so sections appear in a stable order.
      QCOMPARE(categoryOrder.last(), preset->categoryName());
      subcategories[preset->categoryName()].insert(preset->subCategoryName());
    }
    QCOMPARE(categoryOrder, (QStringList{"Badges", "Monograms", "Social Media"}));
    for (const auto& subs : std::as_const(subcategories)) QCOMPARE(subs.size(), 2);
  }

  // The class passed here has class information like a preset does, so the factory must tell by
  // the kind of class and return null.
  void aClassThatIsNoPresetMakesNone() {
    QVERIFY(!ECBaseConfigurableObjectsContainerPreset::createPreset(ECObjectsContainer::staticClassInfo()));
  }

  // One row per registered class, so a new preset is tested without an edit here and a failure
  // shows its class name. The row carries the name, and the test finds the class again through it.
  void everyPresetBuildsAFinishedDesignWithItsPoints_data() {
    QTest::addColumn<QString>("className");
    for (const ECClassInfo* info : ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses())
      QTest::newRow(qPrintable(info->name())) << info->name();
  }
  void everyPresetBuildsAFinishedDesignWithItsPoints() {
    QFETCH(QString, className);
    const auto preset = ECBaseConfigurableObjectsContainerPreset::createPreset(*ECClassInfo::named(className));
    const auto container = preset->objectsContainer();
    QVERIFY(container->objects().size() >= 3);
    QCOMPARE(container->findObjectsOfClass(ECPathClipartObject::staticClassInfo()).size(), 1);
    const QImage image = render(*preset);
    QVERIFY(!image.isNull());
    // Looks at every fourth pixel in both directions, at most 40 by 40 samples in a picture of 160
    // by 160, which is enough to count colours without reading them all.
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); y += 4)
      for (int x = 0; x < image.width(); x += 4) colors.insert(image.pixel(x, y));
    QVERIFY2(colors.size() > 8, "a design, not a blank or flat canvas");
    const auto points = preset->pointsOfInterest();
    QVERIFY(points.size() >= 2 && points.size() <= 4);
    int clipartPoints = 0;
    // Points are given in canvas coordinates, so the canvas rectangle starts at the origin
    // whatever size the container has.
    const QRectF canvas(QPointF(0, 0), container->size());
    for (const auto& point : points) {
      QVERIFY2(canvas.contains(point->pointInCanvas()), qPrintable(point->identifier()));
      // Counts the points that ask for a clip art. There must be exactly one, to match the single
      // symbol found above; the others edit properties.
      clipartPoints += point->requestsClipart() ? 1 : 0;
    }
    QCOMPARE(clipartPoints, 1);
  }

  // The rows come from the presets themselves: one for each property of each point. A row stores
  // the index of the point, since the preset made here is gone when the test runs. The test builds
  // a new one and uses the same index, so a class must list its points in the same order every
  // time.
  void eachValueOfEachPointChangesTheCanvas_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("pointIndex");
    QTest::addColumn<QString>("key");
    for (const ECClassInfo* info : ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses()) {
      const auto preset = ECBaseConfigurableObjectsContainerPreset::createPreset(*info);
      for (int i = 0; i < preset->pointsOfInterest().size(); ++i) {
        const auto point = preset->pointsOfInterest()[i];
        // The clip art point has no value to set through a key; aChosenClipArtReplacesTheSymbol
        // covers its effect.
        if (point->requestsClipart()) continue;
        for (const QVariant& d : preset->propertyEditDictionariesForPointOfInterest(point)) {
          const QString key = d.toMap().value(ValueDescriptionKey::ValueTargetKey).toString();
          QTest::newRow(qPrintable(info->name() + QLatin1Char(' ') + point->identifier() + QLatin1Char(' ') + key))
              << info->name() << i << key;
        }
      }
    }
  }
  void eachValueOfEachPointChangesTheCanvas() {
    QFETCH(QString, className);
    QFETCH(int, pointIndex);
    QFETCH(QString, key);
    const auto preset = ECBaseConfigurableObjectsContainerPreset::createPreset(*ECClassInfo::named(className));
    const auto container = preset->objectsContainer();
    const auto point = preset->pointsOfInterest()[pointIndex];
    // Finds the description again by its key, as changed() needs the limits in it. Without a match
    // it would stay empty and the default limits would apply.
    QVariantMap description;
    for (const QVariant& d : preset->propertyEditDictionariesForPointOfInterest(point))
      if (d.toMap().value(ValueDescriptionKey::ValueTargetKey).toString() == key) description = d.toMap();
    QVERIFY(!description.value(ValueDescriptionKey::TextDescription).toString().startsWith(QLatin1Char('_')));
    // Must be drawn before the value is set: the edit changes the same container, so the old look
    // cannot be drawn afterwards.
    const QImage before = render(*preset);
    preset->setValueForKey(key, changed(preset->valueForKey(key), description));
    QCOMPARE(preset->objectsContainer(), container);  // edited in place
    QVERIFY(render(*preset) != before);
  }

  void aChosenClipArtReplacesTheSymbol() {
    for (const ECClassInfo* info : ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses()) {
      const auto preset = ECBaseConfigurableObjectsContainerPreset::createPreset(*info);
      const QImage before = render(*preset);
      // The inner circle, 20 to 30, lies within the outer one, 0 to 50, and is left out under the
      // path's default odd-even fill. The bounding rectangle is therefore that of the outer
      // circle, 50 by 50, and the symbol must keep it unscaled.
      QPainterPath ring;
      ring.addEllipse(QRectF(0, 0, 50, 50));
      ring.addEllipse(QRectF(20, 20, 10, 10));
      preset->delegateDidSelectClipart(ring);
      const auto symbols = preset->objectsContainer()->findObjectsOfClass(ECPathClipartObject::staticClassInfo());
      QCOMPARE(symbols.size(), 1);
      QCOMPARE(std::static_pointer_cast<ECPathClipartObject>(symbols[0])->pathRef().boundingRect(),
               ring.boundingRect());
      QVERIFY2(render(*preset) != before, qPrintable(info->name()));
      // Unusable symbols are ignored.
      const QImage withRing = render(*preset);
      // Two paths with nothing to fill: an empty one, and a line whose bounding rectangle is 10
      // wide but 0 high. The picture must stay the one with the ring after both.
      preset->delegateDidSelectClipart(QPainterPath());
      QPainterPath line;
      line.moveTo(0, 0);
      line.lineTo(10, 0);
      preset->delegateDidSelectClipart(line);
      QCOMPARE(render(*preset), withRing);
    }
  }

  void clicksOnTheMarkersReachTheDelegate() {
    const auto classes = ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses();
    const auto preset = ECBaseConfigurableObjectsContainerPreset::createPreset(*classes.first());
    RecordingDelegate delegate;
    preset->setDelegate(&delegate);
    ECCanvasRootLayer layer;
    preset->addPointsOfInterestToCanvasRootLayer(&layer);
    const auto overlays = layer.customOverlayLayers();
    // There is one overlay for each point, in the same order, which lets the loop pair them by
    // index.
    QCOMPARE(overlays.size(), preset->pointsOfInterest().size());
    QStringList expected;
    for (int i = 0; i < overlays.size(); ++i) {
      QCOMPARE(overlays[i]->position(), preset->pointsOfInterest()[i]->pointInCanvas());
      overlays[i]->performClick();
      const auto& p = preset->pointsOfInterest()[i];
      expected << QStringLiteral("clicked ") + p->identifier();
      // A clip art point reports twice, first the click and then the request. The expected list is
      // built in that order.
      if (p->requestsClipart()) expected << QStringLiteral("clip art");
    }
    QCOMPARE(delegate.calls, expected);
    // The delegate is declared after the preset and so destroyed before it. Clearing the pointer
    // here keeps the preset from holding the address of a dead object.
    preset->setDelegate(nullptr);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  // Comes before the tests start, because they list the preset classes and look them up by name.
  ECRegisterCoreClasses();
  TestPresets test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_presets.moc"
