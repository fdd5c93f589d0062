// The colour design suggestion generator: grouping of similar colours, harmonies, neutral colours, kept
// contrasts, determinism per seed, the document untouched until apply, one undo step, and no reports after
// stop.
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECInstanceObject.h"
#include "ECObjectsContainer.h"
#include "ECObjectsContainerColorDesignSuggestionGenerator.h"
#include "ECPDFObject.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"
#include "OVColorHelper.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QHash>
#include <QTimer>
#include <QtTest>
#include <cmath>

using Generator = ECObjectsContainerColorDesignSuggestionGenerator;

namespace {
// Channels run from 0 to 1, as QColor::fromRgbF and the colour helpers take them.
struct Rgb {
  float r, g, b;
};

// Counts the two kinds of report apart. A test can wait for a number to rise, or let pending
// events run and check that it has not.
struct CountingDelegate : ECObjectsContainerColorDesignSuggestionGeneratorDelegate {
  int regenerated = 0;
  int updated = 0;
  void designSuggestionGeneratorDelegateDidRegenerateAllSuggestions(Generator*) override { ++regenerated; }
  void designSuggestionGeneratorDelegateDidUpdateSuggestions(Generator*) override { ++updated; }
};

// A document of rectangles, each filled with one colour, a colour used `uses` times.
struct Design {
  // The order of the members matters: the container is taken from the document, so it has to
  // follow it. They are destroyed in reverse, and the teardown in the destructor's body runs while
  // all of them still exist.
  ECRef<ECDocument> document = std::make_shared<ECDocument>();
  ECObjectsContainer* container = document->objectsContainer();
  ECUndoManager undo;

  Design(const QList<std::pair<Rgb, int>>& colours, QColor background = Qt::white) {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    // Building the design is not recorded, so undoCount starts at 0 and a test can count the steps
    // it causes itself.
    ECUndoRegistrationDisabler off(&undo);
    container->setBackgroundColor(background);
    // Numbers the rectangles through all colours, 20 to a row: number 23 lies at x = 10 + 3 * 20 =
    // 70, y = 10 + 1 * 20 = 30. Objects therefore stand in the order of the list, and tests find a
    // colour by its index.
    int n = 0;
    for (const auto& [c, uses] : colours) {
      for (int i = 0; i < uses; ++i) {
        auto o = std::make_shared<ECRectObject>(container);
        o->setFrame(QRectF(10 + (n % 20) * 20, 10 + (n / 20) * 20, 15, 15));
        o->addFilter(std::make_shared<ECFillWithColorFilter>(QColor::fromRgbF(c.r, c.g, c.b)));
        container->addObject(o);
        ++n;
      }
    }
  }
  ~Design() { document->teardown(); }
};

// Takes the first colour fill among the filters and gives null when there is none.
ECRef<ECColor> fillColorOf(const ECBaseObjectRef& object) {
  for (const auto& filter : object->typedFilters()) {
    if (auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(filter)) return fill->colorHandle()->color();
  }
  return nullptr;
}

// Keeps the order of the objects and skips those without a colour fill. Two containers compare
// equal only if the same colours stand in the same order, alpha included.
QList<std::array<float, 4>> colorsOfObjects(const ECObjectsContainer& container) {
  QList<std::array<float, 4>> out;
  for (const auto& o : container.allObjectsIncludingSubObjects()) {
    if (const auto c = fillColorOf(o)) out.append({c->r(), c->g(), c->b(), c->a()});
  }
  return out;
}

// Hue, saturation and value all run from 0 to 1 here, so a hue has to be multiplied by 360 to get
// degrees.
OVHSVComponents hsvOf(const ECColor& c) { return convertRGBtoHSV(c.r(), c.g(), c.b()); }

// Hues lie on a circle, so the shorter way round counts. For 0.98 and 0.01 the difference is 0.97,
// the way round is 0.03, and the result is 10.8 degrees.
float hueDistanceInDegrees(float x, float y) {
  float d = std::fabs(x - y);
  d = std::min(d, 1.0f - d);
  return d * 360.0f;
}

float luminanceOf(const ECColor& c) { return relativeLuminanceOfRGB(c.r(), c.g(), c.b()); }

void startAndWait(Generator& generator, CountingDelegate& delegate) {
  // The number is noted before the start, so the wait is for a new report even when the delegate
  // has counted earlier ones. The report needs the event loop, which the waiting macro keeps
  // running.
  const int before = delegate.regenerated;
  generator.start();
  QTRY_VERIFY_WITH_TIMEOUT(delegate.regenerated > before, 60000);
}

// Lets every event already due and one timer falling due after this call run.
void runPendingEvents() {
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  QTRY_VERIFY(fired);
  // Runs what the handlers above have posted in their turn.
  QCoreApplication::processEvents();
}

// Hues of similar luminance on a mid-grey canvas: no pair, and no colour against the canvas, reaches 3:1, so
// no kept contrast moves anything; the second colour lies within the default threshold of the first.
QList<std::pair<Rgb, int>> quietColours() {
  // The uses add up to 17 rectangles. The two reds join into one group, so there are five groups,
  // led by the red used 5 times, and objects 0 to 5 are the reds and 6 to 9 the greens.
  return {{{0.80f, 0.25f, 0.25f}, 5}, {{0.78f, 0.28f, 0.26f}, 1}, {{0.25f, 0.55f, 0.30f}, 4},
          {{0.35f, 0.40f, 0.85f}, 3}, {{0.75f, 0.45f, 0.15f}, 2}, {{0.60f, 0.30f, 0.70f}, 2}};
}
const QColor kQuietBackground = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

// The harmony's name as the user reads it.
QString harmonyName(int mode) {
  // The names are spelt out here and not asked of the generator, so a changed label is noticed. An
  // unknown mode gives an empty string.
  static const QHash<int, QString> names = {{Generator::HueFree, QStringLiteral("Free Colors")},
                                            {Generator::HueAnalogous, QStringLiteral("Analogous")},
                                            {Generator::HueComplementary, QStringLiteral("Complementary")},
                                            {Generator::HueTriadic, QStringLiteral("Triadic")},
                                            {Generator::HueMonochrome, QStringLiteral("Monochrome")}};
  return names.value(mode);
}

// Tells whether any colour reaches 3:1 against the background or against another colour. The uses
// play no part, and with j below i each pair is looked at once.
bool reachesKeptContrast(const QList<std::pair<Rgb, int>>& colours, const QColor& background) {
  QList<float> l;
  for (const auto& [c, uses] : colours) l.append(relativeLuminanceOfRGB(c.r, c.g, c.b));
  const float bg = relativeLuminanceOfRGB(background.redF(), background.greenF(), background.blueF());
  for (int i = 0; i < l.size(); ++i) {
    if (contrastRatioOfLuminances(l[i], bg) >= 3) return true;
    for (int j = 0; j < i; ++j) {
      if (contrastRatioOfLuminances(l[i], l[j]) >= 3) return true;
    }
  }
  return false;
}
}  // namespace

class TestColorSuggestions : public QObject {
  Q_OBJECT
 private slots:
  // Guards what later tests take for granted. If an edited colour reached 3:1, the generator could
  // move saturation or value to keep that contrast, and tests that expect them unchanged would
  // fail for a reason hard to see.
  void initTestCase() { QVERIFY(!reachesKeptContrast(quietColours(), kQuietBackground)); }

  void labMatchesKnownValues_data() {
    // The columns are float, so the rows need the f suffix: Qt Test refuses a value whose type is
    // not exactly the column's.
    QTest::addColumn<float>("r");
    QTest::addColumn<float>("g");
    QTest::addColumn<float>("b");
    QTest::addColumn<float>("l");
    QTest::addColumn<float>("a");
    // Named bb because b is already the blue channel.
    QTest::addColumn<float>("bb");
    QTest::newRow("white") << 1.f << 1.f << 1.f << 100.f << 0.f << 0.f;
    QTest::newRow("black") << 0.f << 0.f << 0.f << 0.f << 0.f << 0.f;
    QTest::newRow("red") << 1.f << 0.f << 0.f << 53.24f << 80.09f << 67.20f;
    QTest::newRow("blue") << 0.f << 0.f << 1.f << 32.30f << 79.19f << -107.86f;
    QTest::newRow("mid grey") << 0.5f << 0.5f << 0.5f << 53.39f << 0.f << 0.f;
  }
  void labMatchesKnownValues() {
    QFETCH(float, r);
    QFETCH(float, g);
    QFETCH(float, b);
    QFETCH(float, l);
    QFETCH(float, a);
    QFETCH(float, bb);
    const OVLabComponents lab = convertRGBtoLab(r, g, b);
    // L runs to 100, so 0.1 is a thousandth of its scale. The known values have only two decimals
    // and cannot be met exactly.
    QVERIFY2(std::fabs(lab.l - l) < 0.1f && std::fabs(lab.a - a) < 0.1f && std::fabs(lab.b - bb) < 0.1f,
             qPrintable(QStringLiteral("%1 %2 %3").arg(lab.l).arg(lab.a).arg(lab.b)));
    // Black and white are the extremes of contrast: (1 + 0.05) / (0 + 0.05) = 21.
    QCOMPARE(contrastRatioOfLuminances(relativeLuminanceOfRGB(1, 1, 1), relativeLuminanceOfRGB(0, 0, 0)), 21.0f);
  }

  void canSuggestOnlyWithColours() {
    ECObjectsContainer empty;
    // Neither an empty container nor a null pointer is an error; both simply have nothing to
    // suggest.
    QVERIFY(!Generator::canGenerateSuggestionsForObjectsContainer(&empty));
    QVERIFY(!Generator::canGenerateSuggestionsForObjectsContainer(nullptr));
    Design one({{{0.2f, 0.4f, 0.6f}, 1}});
    QVERIFY(Generator::canGenerateSuggestionsForObjectsContainer(one.container));
    // Only inside a group counts as well.
    ECObjectsContainer grouped;
    auto group = std::make_shared<ECGroupObject>(&grouped);
    auto member = std::make_shared<ECRectObject>(&grouped);
    // The only fill belongs to a member of the group and none to the group, so a search that stops
    // at the top level would miss it.
    member->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(Qt::red)));
    group->addSubObject(member);
    grouped.addObject(group);
    QVERIFY(Generator::canGenerateSuggestionsForObjectsContainer(&grouped));
  }

  void countIsClamped_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("accepted");
    // Together the rows fix the range at 1 to 24, with both bounds accepted unchanged.
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("-5") << -5 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("24") << 24 << 24;
    QTest::newRow("99") << 99 << 24;
  }
  void countIsClamped() {
    QFETCH(int, asked);
    QFETCH(int, accepted);
    Design design({{{0.2f, 0.4f, 0.6f}, 1}});
    CountingDelegate delegate;
    Generator generator(design.document->objectsContainerRef(), &delegate);
    generator.setSuggestionsCount(asked);
    QCOMPARE(generator.suggestionsCount(), accepted);
    startAndWait(generator, delegate);
    // The clamped number has to reach the generation as well as the getter. Even a design with a
    // single colour gives the full number of suggestions.
    QCOMPARE(generator.suggestions().size(), accepted);
  }

  void otherOptionsAreClamped() {
    Design design({{{0.2f, 0.4f, 0.6f}, 1}});
    Generator generator(design.document->objectsContainerRef(), nullptr);
    // NaN cannot be clamped, so the threshold remains at 0.2.
    generator.setColorSimilarityThreshold(std::nanf(""));
    QCOMPARE(generator.colorSimilarityThreshold(), 0.2f);
    generator.setColorSimilarityThreshold(7);
    QCOMPARE(generator.colorSimilarityThreshold(), 1.0f);
    generator.setColorSimilarityThreshold(-1);
    QCOMPARE(generator.colorSimilarityThreshold(), 0.0f);
    generator.setColorHueSuggestionMode(3);
    QCOMPARE(generator.colorHueSuggestionMode(), 3);
    // An unknown mode falls back to 0 and is not moved to the nearest valid one. Mode 3 is set
    // first so that the fallback can be told from a value left unchanged.
    generator.setColorHueSuggestionMode(17);
    QCOMPARE(generator.colorHueSuggestionMode(), 0);
    generator.setAutoFillMode(0);
    QCOMPARE(generator.autoFillMode(), 0);
    // The fallback here is 1, although 0 is valid and nearer to -4. Setting 0 first shows that the
    // old value is not simply kept.
    generator.setAutoFillMode(-4);
    QCOMPARE(generator.autoFillMode(), 1);
  }

  void similarColoursFormGroups_data() {
    QTest::addColumn<float>("threshold");
    QTest::addColumn<int>("groups");
    QTest::newRow("0.2 joins") << 0.2f << 1;
    QTest::newRow("0.05 keeps apart") << 0.05f << 2;
  }
  void similarColoursFormGroups() {
    QFETCH(float, threshold);
    QFETCH(int, groups);
    // Two greys about 10 apart in Lab (0.1 of the scale).
    const Rgb x{0.46f, 0.46f, 0.46f}, y{0.56f, 0.56f, 0.56f};
    const float distance = labDistance(convertRGBtoLab(x.r, x.g, x.b), convertRGBtoLab(y.r, y.g, y.b));
    // Guards the rows: a distance of about 10 on a scale of 100 is 0.1, which lies between the
    // thresholds 0.05 and 0.2. Outside this window both rows could give the same number of groups.
    QVERIFY2(distance > 8 && distance < 12, qPrintable(QString::number(distance)));
    Design design({{x, 2}, {y, 5}});
    Generator generator(design.document->objectsContainerRef(), nullptr);
    generator.setColorSimilarityThreshold(threshold);
    // Groups are available without start() and follow the threshold just set.
    const auto colours = generator.adjustableColors();
    QCOMPARE(colours.size(), groups);
    // The more used colour leads; the group counts every handle.
    QVERIFY(std::fabs(colours.first()->originalColor()->r() - y.r) < 1e-3f);
    // Joined, the group counts 2 + 5 = 7 uses; apart, the leading grey has its own 5.
    QCOMPARE(colours.first()->usageCount(), groups == 1 ? 7 : 5);
    // A new colour is the generator's to change until a test or the user takes it over, and it has
    // a random colour ready before anything has been generated.
    QVERIFY(colours.first()->shouldRandomizeAdjustedColor());
    QVERIFY(colours.first()->originalRandomizedColor());
  }

  void adjustableColoursAreSortedByUsage() {
    // The most used colour stands second, so an order taken over from the document would give 5,
    // 12, 1. The three lie too far apart to be joined.
    Design design({{{0.9f, 0.1f, 0.1f}, 5}, {{0.1f, 0.9f, 0.1f}, 12}, {{0.1f, 0.1f, 0.9f}, 1}});
    Generator generator(design.document->objectsContainerRef(), nullptr);
    QList<int> usage;
    for (const auto& c : generator.adjustableColors()) usage.append(c->usageCount());
    QCOMPARE(usage, QList<int>({12, 5, 1}));
  }

  void randomHuesFollowTheHarmony_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("free") << int(Generator::HueFree);
    QTest::newRow("analogous") << int(Generator::HueAnalogous);
    QTest::newRow("complementary") << int(Generator::HueComplementary);
    QTest::newRow("triadic") << int(Generator::HueTriadic);
    QTest::newRow("monochrome") << int(Generator::HueMonochrome);
  }
  void randomHuesFollowTheHarmony() {
    QFETCH(int, mode);
    Design design(quietColours(), kQuietBackground);
    // Many seeds are needed because the hues are random: a rule that holds for one seed may do so
    // by luck.
    for (quint64 seed = 1; seed <= 50; ++seed) {
      CountingDelegate delegate;
      Generator generator(design.document->objectsContainerRef(), &delegate);
      // Seed and mode have to be set before the start, which is when the suggestions are drawn.
      generator.setRandomSeed(seed);
      generator.setColorHueSuggestionMode(mode);
      startAndWait(generator, delegate);
      const auto originals = generator.adjustableColors();
      QCOMPARE(originals.size(), 5);  // the two reds are one
      // The leading group holds both reds, which the check of the members further down depends on.
      QVERIFY(originals.first()->members().size() == 2);
      for (const auto& suggestion : generator.suggestions()) {
        QCOMPARE(suggestion->label(), harmonyName(mode));
        const auto colours = suggestion->adjustableColors().value();
        // The most used colour takes the base hue; the others the harmony's hues around it, in usage order.
        const float base = hsvOf(*colours.first()->adjustedColor()).h;
        // The list is built around the hue the leader actually received, so the test need not know
        // which base was drawn.
        const QList<float> harmony = Generator::harmonyHues(mode, base);
        for (int i = 0; i < colours.size(); ++i) {
          const auto& c = colours[i];
          const OVHSVComponents now = hsvOf(*c->adjustedColor());
          // The first member is the group's leading colour as it was in the document.
          const ECColorDesignSuggestionMember& was = c->members().first();
          // Only the hue is flagged: saturation and value stay.
          QVERIFY2(std::fabs(now.s - was.s) < 1e-4f && std::fabs(now.v - was.v) < 1e-4f,
                   qPrintable(QString::number(seed)));
          // A mode that prescribes no hues gives an empty list, and then only saturation, value
          // and the members are checked.
          if (!harmony.isEmpty()) {
            // With fewer hues than colours the list starts over: of five colours on three hues,
            // the fourth and fifth take the first and second hue again.
            const float expected = harmony[i % harmony.size()];
            QVERIFY2(hueDistanceInDegrees(now.h, expected) <= 1.0f,
                     qPrintable(QStringLiteral("seed %1 colour %2: %3 not %4")
                                    .arg(seed)
                                    .arg(i)
                                    .arg(now.h * 360)
                                    .arg(expected * 360)));
          }
          // The container's colours are the suggestion's: each member follows its leader's shift of hue.
          for (int m = 0; m < c->members().size(); ++m) {
            const ECColorDesignSuggestionMember& member = c->members()[m];
            const OVHSVComponents shown = hsvOf(*c->memberColors()[m]);
            // Adding 2 keeps the sum positive, since fmod keeps the sign of its argument. A hue of
            // 0.05 with a shift of -0.30 gives 1.75 and so 0.75, not -0.25.
            const float expected = std::fmod(member.h + (now.h - was.h) + 2.0f, 1.0f);
            QVERIFY(hueDistanceInDegrees(shown.h, expected) <= 1.0f);
            QVERIFY(std::fabs(shown.s - member.s) < 1e-3f && std::fabs(shown.v - member.v) < 1e-3f);
          }
        }
        // Every rectangle shows one of its group's colours, and the suggestion's copy holds them.
        QCOMPARE(suggestion->objectsContainer()->allObjectsIncludingSubObjects().size(), 17);
        // The first rectangle has the first red, so the colour it shows must be the first of the
        // leader's member colours.
        QCOMPARE(fillColorOf(suggestion->objectsContainer()->objects().first()),
                 colours.first()->memberColors().first());
      }
    }
  }

  void flaggedComponentsOnly_data() {
    QTest::addColumn<bool>("hue");
    QTest::addColumn<bool>("saturation");
    QTest::addColumn<bool>("value");
    QTest::newRow("saturation") << false << true << false;
    QTest::newRow("value") << false << false << true;
    QTest::newRow("nothing") << false << false << false;
  }
  // Hue is off in all the rows, so a change of hue in any of them is wrong, while saturation and
  // value are tested by themselves.
  void flaggedComponentsOnly() {
    QFETCH(bool, hue);
    QFETCH(bool, saturation);
    QFETCH(bool, value);
    Design design(quietColours(), kQuietBackground);
    CountingDelegate delegate;
    Generator generator(design.document->objectsContainerRef(), &delegate);
    generator.setRandomSeed(11);
    generator.setRandomizeColorHue(hue);
    generator.setRandomizeColorSaturation(saturation);
    generator.setRandomizeColorValue(value);
    startAndWait(generator, delegate);
    bool anyChanged = false;
    for (const auto& suggestion : generator.suggestions()) {
      const auto colours = suggestion->adjustableColors().value();
      for (const auto& c : colours) {
        const OVHSVComponents now = hsvOf(*c->adjustedColor());
        const ECColorDesignSuggestionMember& was = c->members().first();
        // Hue is worked out anew from red, green and blue, so a small tolerance in degrees is
        // needed even when nothing was changed.
        QVERIFY(hueDistanceInDegrees(now.h, was.h) < 0.5f);
        if (!saturation) QVERIFY(std::fabs(now.s - was.s) < 1e-4f);
        if (!value) QVERIFY(std::fabs(now.v - was.v) < 1e-4f);
        // The step of 0.01 is far above the tolerance of 1e-4, so rounding cannot pass for a
        // change. One changed colour in any suggestion is enough.
        anyChanged = anyChanged || std::fabs(now.s - was.s) > 0.01f || std::fabs(now.v - was.v) > 0.01f;
      }
    }
    // The other half of the test: a flag that is on has to have an effect, or a generator that
    // changes nothing would pass all the rows.
    QCOMPARE(anyChanged, saturation || value);
  }

  void neutralColours_data() {
    QTest::addColumn<int>("autoFill");
    QTest::newRow("keep") << int(Generator::AutoFillKeepNeutral);
    QTest::newRow("tint") << int(Generator::AutoFillTintNeutral);
  }
  void neutralColours() {
    QFETCH(int, autoFill);
    auto colours = quietColours();
    colours.append({{0.45f, 0.45f, 0.45f}, 1});
    // The added grey brings new pairs, so the check made in initTestCase has to be repeated for
    // the longer list.
    QVERIFY(!reachesKeptContrast(colours, kQuietBackground));
    Design design(colours, kQuietBackground);
    for (quint64 seed = 1; seed <= 20; ++seed) {
      CountingDelegate delegate;
      Generator generator(design.document->objectsContainerRef(), &delegate);
      generator.setRandomSeed(seed);
      // Monochrome gives all colours the leader's hue, so the hue of a tint is known without
      // knowing the random base.
      generator.setColorHueSuggestionMode(Generator::HueMonochrome);
      generator.setAutoFillMode(autoFill);
      startAndWait(generator, delegate);
      for (const auto& suggestion : generator.suggestions()) {
        const auto list = suggestion->adjustableColors().value();
        // The grey is found by its original saturation and not by its index, as its place among
        // the less used colours is not what is tested here. The other colours are far more
        // saturated than 0.05.
        const auto grey =
            std::find_if(list.begin(), list.end(), [](const auto& c) { return c->members().first().s < 0.05f; });
        QVERIFY(grey != list.end());
        const ECColor& now = *(*grey)->adjustedColor();
        if (autoFill == Generator::AutoFillKeepNeutral) {
          // Kept means unchanged: all three channels have to come back as 0.45, not merely as some
          // grey.
          QCOMPARE(now.r(), 0.45f);
          QCOMPARE(now.g(), 0.45f);
          QCOMPARE(now.b(), 0.45f);
        } else {
          const OVHSVComponents hsv = hsvOf(now);
          QVERIFY(hsv.s > 0.05f);
          // A tint adds hue and saturation but leaves the value, since only the hue is set to be
          // random.
          QVERIFY(std::fabs(hsv.v - 0.45f) < 1e-4f);
          QVERIFY(hueDistanceInDegrees(hsv.h, hsvOf(*list.first()->adjustedColor()).h) <= 1.0f);
        }
      }
    }
  }

  void keptContrastsHoldOverSeeds() {
    // Black text on white, a dark blue and a light yellow: most pairs reach 3:1 and must keep it.
    Design design({{{0.1f, 0.1f, 0.1f}, 6},
                   {{0.1f, 0.2f, 0.6f}, 4},
                   {{0.95f, 0.9f, 0.5f}, 3},
                   {{0.8f, 0.3f, 0.2f}, 2},
                   {{0.5f, 0.8f, 0.9f}, 2}});
    // One delegate and one generator serve all 200 rounds, so each round also shows that a
    // generator can be stopped, set anew and started again.
    CountingDelegate delegate;
    Generator generator(design.document->objectsContainerRef(), &delegate);
    generator.setRandomizeColorSaturation(true);
    generator.setRandomizeColorValue(true);
    const float background = relativeLuminanceOfRGB(1, 1, 1);
    // Counts the checks really made. If no pair reached 3:1 the loops below would check nothing
    // and still pass.
    int keptPairs = 0;
    for (quint64 seed = 1; seed <= 200; ++seed) {
      generator.setRandomSeed(seed);
      // Runs through the modes 0 to 4 in turn: seed 4 gives mode 4, seed 5 gives mode 0 again.
      generator.setColorHueSuggestionMode(int(seed % 5));
      generator.setSuggestionsCount(1);
      generator.stop();
      startAndWait(generator, delegate);
      const auto originals = generator.adjustableColors();
      const auto now = *generator.suggestions().first()->adjustableColors();
      // Both lists hold the groups in the same order, so an index means the same colour before and
      // after.
      for (int i = 0; i < originals.size(); ++i) {
        const float was = luminanceOf(*originals[i]->originalColor());
        const float shown = luminanceOf(*now[i]->adjustedColor());
        // Only contrasts that held before have to hold afterwards. The near-black has a luminance
        // of about 0.010, so against white it starts at 1.05 / 0.060, about 17.5, and may fall,
        // but not below 3.
        if (contrastRatioOfLuminances(was, background) >= 3) {
          QVERIFY2(contrastRatioOfLuminances(shown, background) >= 2.999f,
                   qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(i)));
          ++keptPairs;
        }
        for (int j = 0; j < i; ++j) {
          // A pair below 3:1 in the original is free to move either way.
          if (contrastRatioOfLuminances(was, luminanceOf(*originals[j]->originalColor())) < 3) continue;
          const float ratio = contrastRatioOfLuminances(shown, luminanceOf(*now[j]->adjustedColor()));
          QVERIFY2(ratio >= 2.999f,
                   qPrintable(QStringLiteral("seed %1, %2 and %3: %4").arg(seed).arg(i).arg(j).arg(ratio)));
          ++keptPairs;
        }
      }
    }
    // Asks for more than one check per seed on average.
    QVERIFY(keptPairs > 200);
  }

  void sameSeedSameSuggestions() {
    Design design(quietColours());
    // Each call uses a new generator and delegate, so the seed is the only thing that can carry a
    // result from one run to the next.
    auto run = [&](quint64 seed) {
      CountingDelegate delegate;
      Generator generator(design.document->objectsContainerRef(), &delegate);
      generator.setRandomSeed(seed);
      generator.setRandomizeColorValue(true);
      startAndWait(generator, delegate);
      QList<QList<std::array<float, 4>>> out;
      // Colours are copied out as plain numbers, since the generator and its suggestions end with
      // the call.
      for (const auto& s : generator.suggestions()) out.append(colorsOfObjects(*s->objectsContainer()));
      return out;
    };
    const auto first = run(5);
    // The floats are compared exactly, so the same seed has to give the same colours down to the
    // last bit.
    QCOMPARE(run(5), first);
    // Without this check a generator that ignores its seed would pass.
    QVERIFY(run(6) != first);
  }

  void fixedColoursAreExactAndStay() {
    Design design(quietColours(), kQuietBackground);
    CountingDelegate delegate;
    Generator generator(design.document->objectsContainerRef(), &delegate);
    startAndWait(generator, delegate);
    const auto leader = generator.adjustableColors().first();
    // Taken out of the generator's hands before the colour is set, so that no later random draw
    // replaces it.
    leader->setShouldRandomizeAdjustedColor(false);
    leader->setAdjustedAndSimilarColor(0.123f, 0.456f, 0.789f, 1.0f);
    // The suggestions follow at once; the report comes once in a later turn.
    auto check = [&] {
      for (const auto& suggestion : generator.suggestions()) {
        const auto own = suggestion->adjustableColors().value().first();
        // The first rectangle has the leading red, so the colour is checked where it is drawn and
        // not only in the list of colours.
        const ECColor& shown = *fillColorOf(suggestion->objectsContainer()->objects().first());
        QCOMPARE(shown.r(), 0.123f);
        QCOMPARE(shown.g(), 0.456f);
        QCOMPARE(shown.b(), 0.789f);
        QCOMPARE(own->adjustedColor()->b(), 0.789f);
        // The similar red follows the same shift of hue.
        const OVHSVComponents moved = hsvOf(*own->memberColors()[1]);
        // The shift is measured from the fixed colour as shown to the red as it was; the second
        // red has to move by the same amount from its own hue.
        const float shift = hsvOf(shown).h - own->members()[0].h;
        QVERIFY(hueDistanceInDegrees(moved.h, std::fmod(own->members()[1].h + shift + 2.0f, 1.0f)) <= 1.0f);
      }
    };
    // Called without running events in between: the suggestions must already have changed when the
    // setter returns.
    check();
    // Two setters were called, but the changes are gathered into one report.
    QTRY_COMPARE(delegate.updated, 1);
    generator.regenerateNewSuggestions();
    QTRY_COMPARE(delegate.regenerated, 2);
    // New suggestions have to respect the fixed colour too, so the same check has to pass again.
    check();
    // Handed back, the colour is the generator's again.
    leader->setShouldRandomizeAdjustedColor(true);
    // Read directly after the flag is set back, without waiting for events, so the generator's own
    // colour has to return at once.
    QVERIFY(fillColorOf(generator.suggestions().first()->objectsContainer()->objects().first())->b() != 0.789f);
  }

  void documentChangesOnlyOnApplyAndUndoesInOneStep() {
    Design design(quietColours());
    // The archive's bytes stand for the whole document, so a change to something other than a
    // colour would be noticed too.
    const QByteArray before = ECDocument::archiveDocument(design.document.get(), nullptr, ECArchiveLimits{}, false);
    QVERIFY(!before.isEmpty());
    const auto coloursBefore = colorsOfObjects(*design.container);
    CountingDelegate delegate;
    Generator generator(design.document->objectsContainerRef(), &delegate);
    generator.setRandomizeColorValue(true);
    startAndWait(generator, delegate);
    // A fixed colour and a second generation are included because both rewrite the suggestions,
    // and neither may reach the document.
    generator.adjustableColors().first()->setShouldRandomizeAdjustedColor(false);
    generator.adjustableColors().first()->setAdjustedAndSimilarColor(0.1f, 0.9f, 0.1f, 1);
    generator.regenerateNewSuggestions();
    QTRY_COMPARE(delegate.regenerated, 2);
    QCOMPARE(ECDocument::archiveDocument(design.document.get(), nullptr, ECArchiveLimits{}, false), before);
    // Building the design was not recorded, so a step counted here would come from the generator.
    QCOMPARE(design.undo.undoCount(), 0);

    // A copy, changed on its own, applies as it stands.
    const auto copy = generator.suggestions()[2]->copy();
    // Index 1 is the second most used group, the green. Its rectangles follow the 5 + 1 reds, so
    // object 6 is the first of them.
    copy->adjustableColors().value().at(1)->setAdjustedAndSimilarColor(0.2f, 0.3f, 0.4f, 1);
    QCOMPARE(fillColorOf(copy->objectsContainer()->objects()[6])->r(), 0.2f);  // the copy changed at once
    // The suggestion it was copied from keeps its own colours, so copies do not share their
    // containers.
    QVERIFY(fillColorOf(generator.suggestions()[2]->objectsContainer()->objects()[6])->r() != 0.2f);
    generator.applySuggestionToOriginalObjectsContainer(copy);
    QCOMPARE(colorsOfObjects(*design.container), colorsOfObjects(*copy->objectsContainer()));
    // The first rectangle has the colour fixed above, whose green is 0.9; it came through
    // generation, copy and apply unchanged.
    QCOMPARE(fillColorOf(design.container->objects().first())->g(), 0.9f);
    // Grouping by event is off, so applying has to open a group itself. Otherwise the recolouring
    // of 17 rectangles could not be taken back in one step.
    QCOMPARE(design.undo.undoCount(), 1);
    QVERIFY(design.undo.undo());
    QCOMPARE(colorsOfObjects(*design.container), coloursBefore);
  }

  void noReportAfterStopOrDestruction() {
    Design design(quietColours());
    // Lives outside the block, so it is still there to count a report that arrives after the
    // generator is gone.
    CountingDelegate delegate;
    {
      Generator generator(design.document->objectsContainerRef(), &delegate);
      generator.start();
      // Stopped before the event loop has run, so the report of this start must never arrive.
      generator.stop();
      runPendingEvents();
      QCOMPARE(delegate.regenerated, 0);
      startAndWait(generator, delegate);
      // Has a report of an update on its way, which the stop in the next line has to cancel. The
      // change after it must not cause a new one.
      generator.adjustableColors().first()->setShouldRandomizeAdjustedColor(false);
      generator.stop();
      generator.adjustableColors().first()->setAdjustedAndSimilarColor(0.5f, 0.5f, 0.1f, 1);
      runPendingEvents();
      QCOMPARE(delegate.updated, 0);
      // Started again and destroyed at once by the end of the block, with no stop in between, so
      // the destructor has to cancel the work.
      generator.start();
    }
    runPendingEvents();  // destroyed with a regeneration on its way
    // The single report is the one awaited in the middle; neither the first start nor the last
    // adds to it.
    QCOMPARE(delegate.regenerated, 1);
  }

  void oddDesignsWork() {
    // One colour on a 1 × 1 canvas, beside an image, an instance of the coloured object and a PDF page.
    Design design({{{0.3f, 0.6f, 0.9f}, 1}});
    const QByteArray page = EmbloraTest::onePagePdf(QSizeF(20, 20), Qt::green);
    {
      // The additions are part of the setting and are not recorded as undo steps.
      ECUndoRegistrationDisabler off(&design.undo);
      // The rectangle lies at (10, 10) and so wholly outside this canvas. Its colour has to count
      // all the same.
      design.container->setSize(QSizeF(1, 1));
      auto image = std::make_shared<ECImageObject>(design.container);
      QImage pixels(4, 4, QImage::Format_ARGB32_Premultiplied);
      pixels.fill(Qt::red);
      image->setImageRefFromPlatformImage(pixels);
      design.container->addObject(image);
      auto instance = std::make_shared<ECInstanceObject>(design.container);
      design.container->addObject(instance);
      // Makes the coloured rectangle the instance's root. The objects now stand as rectangle,
      // image, instance and PDF, at the indices 0 to 3 used below.
      QVERIFY(instance->setRootObjectOfInstance(design.container->objects().first()));
      auto pdf = std::make_shared<ECPDFObject>(design.container);
      pdf->setPdfData(page);
      design.container->addObject(pdf);
    }
    CountingDelegate delegate;
    Generator generator(design.document->objectsContainerRef(), &delegate);
    startAndWait(generator, delegate);
    // Image, instance and PDF add no group of their own; the rectangle's fill is the only colour
    // to adjust.
    QCOMPARE(generator.adjustableColors().size(), 1);
    const auto suggestion = generator.suggestions().first();
    const auto image = std::dynamic_pointer_cast<ECImageObject>(suggestion->objectsContainer()->objects()[1]);
    QVERIFY(image);
    QCOMPARE(image->imageRef().pixelColor(1, 1), QColor(Qt::red));  // pixels are never recoloured
    const auto pdf = std::dynamic_pointer_cast<ECPDFObject>(suggestion->objectsContainer()->objects()[3]);
    QVERIFY(pdf);
    // The page holds a colour too, but its data has to reach the suggestion byte for byte.
    QCOMPARE(pdf->pdfData(), page);
    generator.applySuggestionToOriginalObjectsContainer(suggestion);
    QCOMPARE(colorsOfObjects(*design.container), colorsOfObjects(*suggestion->objectsContainer()));
  }

  void tenThousandColoursGroupWithoutHanging() {
    QList<std::pair<Rgb, int>> colours;
    // Writes i as digits over a grid of 22 x 22 x 21 steps, so all 10,000 colours differ. For i =
    // 500 the digits are 16, 0 and 1, which gives red 16/21, green 0 and blue 1/20.
    for (int i = 0; i < 10000; ++i)
      colours.append({{float(i % 22) / 21.0f, float((i / 22) % 22) / 21.0f, float(i / 484) / 20.0f}, 1});
    Design design(colours);
    CountingDelegate delegate;
    Generator generator(design.document->objectsContainerRef(), &delegate);
    // At the default threshold neighbours on the grid join, so the number falls well below 10,000,
    // yet the colours must not all run together.
    QVERIFY(generator.adjustableColors().size() > 10);
    QVERIFY(generator.adjustableColors().size() < 10000);
    generator.setColorSimilarityThreshold(0);
    // With a threshold of 0 only equal colours could join, and there are none. That leaves the
    // largest number of groups, which is the hardest case for the generation below.
    QCOMPARE(generator.adjustableColors().size(), 10000);
    // One suggestion is enough, as the test is about the number of colours. The time limit in
    // startAndWait turns a hang into a failure.
    generator.setSuggestionsCount(1);
    startAndWait(generator, delegate);
    QCOMPARE(generator.suggestions().size(), 1);
  }
};

int main(int argc, char** argv) {
  // Comes before the application object, so that the application already starts in the isolated
  // environment.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestColorSuggestions test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_colorsuggestions.moc"
