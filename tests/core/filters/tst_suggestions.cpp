// Style suggestions: variants in the document's own colours first, at most sixteen, detached, drawable, and
// none for kinds without variants.
#include "ECCompositor.h"
#include "ECEffectFilters.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGradient.h"
#include "ECObjectsContainer.h"
#include "ECRenderPlanner.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// Asks ECBaseFilter for ready-made style variants and checks their colours, their number and that
// they visibly draw. ellipseFilled supplies the document content whose colours the suggestions
// pick up, and drawsSomething renders a copy of a variant to see whether it leaves a mark. One
// test looks at the colours of the first variants, one runs the same checks over several filter
// kinds looked up by class name, and the last covers classes that offer nothing.
ECRef<ECEllipseObject> ellipseFilled(const QColor& c) {
  auto e = std::make_shared<ECEllipseObject>();
  e->setFrame(QRectF(20, 20, 100, 80));
  auto fill = std::make_shared<ECFillWithColorFilter>();
  fill->setColor(c);
  e->addFilter(fill);
  return e;
}

// Compares three renders on opaque white: an empty page, a filled ellipse, and an ellipse with the
// variant. The variant must differ from the empty page in over 5% of the 16800 pixels (840) and
// from the plain ellipse in over 0.2% (34 or more), so a style that adds nothing to the fill does
// not pass on the strength of the fill alone.
bool drawsSomething(const ECRef<ECBaseFilter>& filter) {
  auto e = std::make_shared<ECEllipseObject>();
  e->setFrame(QRectF(20, 20, 100, 80));
  e->addFilter(std::make_shared<ECFillWithColorFilter>());
  // A copy is attached, so the suggestion itself stays without an object.
  e->addFilter(filter->copyFilter());
  ECRenderSettings settings;
  const QImage blank = ECCompositor::renderPlanes({}, QRectF(0, 0, 140, 120), QSize(140, 120), Qt::white, false);
  const QImage plain = ECCompositor::renderPlanes(ECCompositor::planesForObjects({ellipseFilled(QColor(0x4a, 0x90, 0xd9))}, settings, false),
                                                  QRectF(0, 0, 140, 120), QSize(140, 120), Qt::white, false);
  const QImage styled = ECCompositor::renderPlanes(ECCompositor::planesForObjects({e}, settings, false), QRectF(0, 0, 140, 120),
                                                   QSize(140, 120), Qt::white, false);
  return EmbloraTest::differingPixelShare(styled, blank, 8) > 0.05 && EmbloraTest::differingPixelShare(styled, plain, 8) > 0.002;
}
}  // namespace

class TestSuggestions : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void documentColoursComeFirst() {
    auto container = std::make_shared<ECObjectsContainer>();
    // The only object in the document, so its red is the one colour the suggestions can take from
    // it.
    container->addObject(ellipseFilled(QColor(0xd0, 0x30, 0x30)));
    const auto fills = ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(ECFillWithColorFilter::staticClassInfo(), container.get());
    QVERIFY(!fills.isEmpty());
    QCOMPARE(std::static_pointer_cast<ECFillWithColorFilter>(fills.first())->color(), QColor(0xd0, 0x30, 0x30));
    const auto gradients =
        ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(ECFillWithGradientFilter::staticClassInfo(), container.get());
    QVERIFY(!gradients.isEmpty());
    const auto g = std::static_pointer_cast<ECFillWithGradientFilter>(gradients.first())->gradient();
    QVERIFY(g && g->gradientSteps().size() == 2);
    // Sampling halfway tests the blend of both steps, not just one end.
    QVERIFY(g->colorAtPosition(0.5).red() > g->colorAtPosition(0.5).blue());  // a red gradient
  }

  void boundedDetachedAndDrawable_data() {
    QTest::addColumn<QString>("className");
    for (const char* name : {"ECFillWithColorFilter", "ECFillWithGradientFilter", "ECFillWithGeneratedPatternFilter", "ECStrokeFilter",
                             "ECShadowFilter", "ECInnerShadowFilter", "ECGlowFilter", "ECLongShadowFilter"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void boundedDetachedAndDrawable() {
    QFETCH(QString, className);
    // A document of many colours still gives at most sixteen variants.
    auto container = std::make_shared<ECObjectsContainer>();
    // Hues run from 0 to 351 in steps of 9, which stays within the 0 to 359 that fromHsv accepts
    // and gives 40 different colours, well above the limit of sixteen.
    for (int i = 0; i < 40; ++i) container->addObject(ellipseFilled(QColor::fromHsv(i * 9, 200, 200)));
    const ECClassInfo* info = ECClassInfo::named(className);
    // The lookup by name gives a null pointer for an unknown class, and info is dereferenced just
    // below.
    QVERIFY(info);
    const auto suggestions = ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(*info, container.get());
    QVERIFY(!suggestions.isEmpty());
    QVERIFY(suggestions.size() <= 16);
    for (const auto& s : suggestions) {
      QCOMPARE(s->classInfo().name(), className);
      QVERIFY(!s->object());
      QVERIFY2(drawsSomething(s), qPrintable(className));
    }
    // Without a container the neutral colours still give variants.
    QVERIFY(!ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(*info, nullptr).isEmpty());
  }

  void kindsWithoutVariants() {
    auto container = std::make_shared<ECObjectsContainer>();
    QVERIFY(ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(ECBlendFilter::staticClassInfo(), container.get()).isEmpty());
    // A class that is no filter at all also gives an empty list instead of an error.
    QVERIFY(ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(ECEllipseObject::staticClassInfo(), container.get()).isEmpty());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // The platform plugin is chosen when QGuiApplication is constructed, so this must be set first;
  // "offscreen" lets the test run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestSuggestions t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_suggestions.moc"
