// Style presets: the built-in catalogue by category, applying as one undo step, objects that suit none
// of a preset's styles keeping theirs, user preset files and the clipboard, and refusal of bad data. Every
// built-in preset is drawn on a shape, a text and an image and goes through its data unchanged.
#include "ECBackgroundObject.h"
#include "ECCompositor.h"
#include "ECDistorters.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECPattern.h"
#include "ECRectObject.h"
#include "ECRenderPlanner.h"
#include "ECStrokeFilter.h"
#include "ECTextObject.h"
#include "ECWaveObject.h"
#include "ECPathBrush.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QtConcurrent>
#include <QtTest>

#include "ECEllipseObject.h"

// Checks ECFilterPreset through its public calls, from listing and applying to saving and drawing.
// Small helpers build fresh objects and presets, and allBuiltIns feeds the tests that go through
// the whole catalogue. Tests with a twin ending in _data run once per row of it; the metatype
// declared here lets such a row carry a preset. Objects and undo managers are made anew in each
// test, but the user preset folder, the notification center and the pasteboard outlive a single
// test. main isolates the environment first, and initTestCase registers the core classes before
// the first test.
Q_DECLARE_METATYPE(ECFilterPresetRef)

namespace {
ECRef<ECEllipseObject> ellipse() {
  auto e = std::make_shared<ECEllipseObject>();
  e->setFrame(QRectF(0, 0, 80, 60));
  return e;
}

ECRef<ECTextObject> text() {
  auto t = std::make_shared<ECTextObject>();
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  t->textContainer()->setFont(font);
  t->textContainer()->setFontSize(48);
  t->textContainer()->setText(QStringLiteral("Logo"));
  return t;
}

ECRef<ECImageObject> image() {
  // The frame set below is twice the pixel size both ways, 40 by 30 into 80 by 60, so the picture
  // keeps its proportions. The fill colour is opaque.
  QImage pixels(40, 30, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(QColor(0x40, 0x90, 0xd0));
  auto i = std::make_shared<ECImageObject>();
  i->setImageRefFromPlatformImage(pixels);
  i->setFrame(QRectF(0, 0, 80, 60));
  return i;
}

// Share of pixels that are at least partly covered.
double coveredShare(const QImage& image) {
  // A null image has no pixels, so the division at the end would be zero by zero. Returning 0
  // makes a failed drawing fail the callers' minimum instead.
  if (image.isNull()) return 0;
  // One known 32-bit layout lets each scan line be read as QRgb values, whatever format the image
  // came in.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  qint64 covered = 0;
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    // The comparison adds 1 or 0, so a faint pixel with alpha 1 counts as much as a solid one: 25
    // such pixels in a 10 by 10 image give 0.25.
    for (int x = 0; x < argb.width(); ++x) covered += qAlpha(row[x]) > 0;
  }
  return double(covered) / (qint64(argb.width()) * argb.height());
}

// Keeps the order of the styles, so comparing two of these lists checks kind, count and order at
// once, but not the values inside the styles.
QStringList classNames(const QList<ECBaseFilterRef>& filters) {
  QStringList names;
  for (const auto& f : filters) names << f->className();
  return names;
}

// Leaves user presets out, so tests built on this list do not depend on what another test has
// saved to the user folder.
QList<ECFilterPresetRef> allBuiltIns() {
  QList<ECFilterPresetRef> out;
  for (const auto& p : ECFilterPreset::allFilterPresets()) {
    if (!p->isUserPreset()) out.append(p);
  }
  return out;
}

// Gives null for an unknown identifier; a caller has to check the result or be sure the identifier
// exists.
ECFilterPresetRef builtIn(const QString& identifier) {
  for (const auto& p : allBuiltIns()) {
    if (p->fileIdentifier() == identifier) return p;
  }
  return nullptr;
}

// Builds a preset in memory, outside the catalogue. An empty filter list with a distorter gives
// one that only distorts, as objectsThatSuitNothingKeepTheirStyles needs.
ECFilterPresetRef presetWith(const QList<ECBaseFilterRef>& filters, const ECBaseFilterRef& distorter = nullptr) {
  auto p = std::make_shared<ECFilterPreset>();
  p->setFilters(filters, distorter);
  return p;
}
}  // namespace

// Qt Test runs the private slots in the order they are declared unless told otherwise. The order
// matters for catalogue, which expects no user presets at all and so must come before the tests
// that save some.
class TestPresets : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void catalogue() {
    const auto presets = ECFilterPreset::allFilterPresets();
    QVERIFY(presets.size() >= 60);
    QSet<QString> ids;
    for (const auto& p : presets) {
      // This looks at the full list rather than at allBuiltIns, so a user preset left in the
      // folder would fail here.
      QVERIFY(!p->isUserPreset());
      QVERIFY(!p->filters().isEmpty());
      ids.insert(p->fileIdentifier());
    }
    QCOMPARE(ids.size(), int(presets.size()));
    const auto groups = ECFilterPreset::allFilterPresetsValidForObjects({ellipse()}, true);
    QCOMPARE(groups.first().value("categoryKey").toString(), QString("All"));
    // Brush presets need a stroke line; the filled ellipse is offered every other preset.
    const auto withoutBrush = std::count_if(presets.begin(), presets.end(), [](const ECFilterPresetRef& p) { return !p->brush(); });
    // Makes sure the catalogue holds at least one brush preset; otherwise the count compared next
    // would not show that brush presets are held back.
    QVERIFY(withoutBrush < presets.size());
    QCOMPARE(groups.first().value("filterPresets").toList().size(), int(withoutBrush));
    // Starts below -1, so a first group may have the sorting order -1. Each later one must be
    // strictly greater, which also rules out two groups with the same order.
    int last = -2;
    for (const auto& g : groups) {
      QVERIFY(g.value("sortingOrder").toInt() > last);
      last = g.value("sortingOrder").toInt();
      // A leading underscore in a shown name counts as a failure here, as it does for preset names
      // in builtInPresets.
      QVERIFY(!g.value("localizedCategoryName").toString().startsWith('_'));
      QVERIFY(!g.value("filterPresets").toList().isEmpty());
    }
    // Groups take no distorters: the distorting presets are left out for them.
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(ellipse());
    const auto forGroup = ECFilterPreset::allFilterPresetsValidForObjects({group}, false);
    for (const auto& g : forGroup) QVERIFY(g.value("categoryKey").toString() != "Distort");
  }

  // For several objects at once the catalogue offers a preset exactly when it suits each of them alone, and
  // asking a preset of the whole list agrees.
  void catalogueForSeveralObjectsIsWhatSuitsEach() {
    auto line = std::make_shared<ECRectObject>();
    line->setFrame(QRectF(0, 0, 90, 60));
    line->setDrawsOutline(true);
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(ellipse());
    auto blank = text();
    blank->textContainer()->setText(QString());
    // The first two cases hold the same kinds in reverse order, so an answer taken from the first
    // object alone would show. Four ellipses with one group check that a lone different object
    // still counts among many alike.
    const QList<std::pair<const char*, QList<ECBaseObjectRef>>> cases = {
        {"ellipse and line", {ellipse(), line}},
        {"line and ellipse", {line, ellipse()}},
        {"ellipse and group", {ellipse(), group}},
        {"text and image", {text(), image()}},
        {"blank text and ellipse", {blank, ellipse()}},
        {"image, line, group, text", {image(), line, group, text()}},
        {"many of a kind and one other", {ellipse(), ellipse(), ellipse(), ellipse(), group}},
        {"ellipse and none", {ellipse(), nullptr}},
    };
    const auto presets = allBuiltIns();
    for (const auto& [name, objects] : cases) {
      QSet<QString> offered;
      for (const auto& category : ECFilterPreset::allFilterPresetsValidForObjects(objects, false)) {
        for (const QVariant& v : category.value("filterPresets").toList())
          offered.insert(ecObjectFromVariant<ECFilterPreset>(v)->fileIdentifier());
      }
      for (const auto& p : presets) {
        // Asks about one object at a time and joins the answers. A null entry suits nothing, so
        // for "ellipse and none" this is false for every preset, and the catalogue has to offer
        // none.
        const bool each = std::all_of(objects.begin(), objects.end(),
                                      [&](const ECBaseObjectRef& o) { return o && p->isValidForObjects({o}); });
        // Equality tests both directions: a preset offered though one object does not suit it
        // fails, and so does a suitable one that is missing.
        QVERIFY2(offered.contains(p->fileIdentifier()) == each,
                 qPrintable(QString("%1: %2").arg(name, p->fileIdentifier())));
        QVERIFY2(p->isValidForObjects(objects) == each, qPrintable(QString("%1: %2").arg(name, p->fileIdentifier())));
      }
    }
  }

  void builtInPresets_data() {
    QTest::addColumn<ECFilterPresetRef>("preset");
    // The identifier serves as the row's name, so a failure tells which preset it was.
    for (const auto& p : allBuiltIns()) QTest::newRow(qPrintable(p->fileIdentifier())) << p;
  }

  // Each built-in preset suits shapes and text (brush presets: shapes drawn as a line) and draws on a
  // rectangle, a wave line, a text and (where it suits one) an image; what it draws is not what the bare
  // object draws.
  void builtInPresets() {
    QFETCH(ECFilterPresetRef, preset);
    QVERIFY2(!preset->name().isEmpty() && !preset->name().startsWith('_'), qPrintable(preset->name()));
    QVERIFY(!preset->localizedCategoryName().startsWith('_'));
    auto rect = std::make_shared<ECRectObject>();
    rect->setFrame(QRectF(0, 0, 90, 60));
    // A brush needs a line to run along, so the rectangle is drawn as an outline just for presets
    // that have one.
    rect->setDrawsOutline(bool(preset->brush()));
    auto wave = std::make_shared<ECWaveObject>();
    wave->setFrame(QRectF(0, 0, 120, 60));
    const QList<ECBaseObjectRef> objects = {rect, wave, text(), image()};
    for (const auto& object : objects) {
      const bool isImage = object->className() == QLatin1String("ECImageObject");
      // Only two refusals are accepted: by an image, and by an object without brush support when
      // the preset has a brush. Any other refusal falls through to the check below and fails
      // there.
      if ((isImage || (preset->brush() && !object->supportsBrush())) && !preset->isValidForObjects({object})) continue;
      QVERIFY2(preset->isValidForObjects({object}), qPrintable(object->className()));
      // The styles go onto a copy, so that the object itself stays bare for the two drawings
      // compared further down.
      const auto target = object->copyAs<ECBaseObject>();
      preset->applyToObject(target);
      QCOMPARE(classNames(target->typedFilters()), classNames(preset->filters()));
      // A kind that takes no distorter may drop the preset's one, so presence is compared only
      // where distorters are supported.
      if (target->supportsDistorter()) QCOMPARE(bool(target->distorter()), bool(preset->distorter()));
      for (const auto& f : target->typedFilters()) QCOMPARE(f->object(), target);
      if (preset->brush()) {
        // The target must hold a brush of its own: one shared with the preset would let an edit of
        // the object change a built-in.
        QVERIFY(target->brush() && target->brush() != preset->brush());
        QCOMPARE(target->brush()->name(), preset->brush()->name());
        QCOMPARE(target->brushWidth(), preset->brushWidth());
      }

      const QImage drawn = preset->thumbnailWithObject(object, 1, QSizeF(120, 90));
      // More than a twentieth of the pixels must show something; in an image of 120 by 90 that is
      // over 540 of 10800.
      QVERIFY2(coveredShare(drawn) > 0.05, qPrintable(object->className()));
      const auto bare = ECCompositor::imageFromObject(object, QSizeF(120, 90), 1, 2, false, true);
      QVERIFY(bare);
      const QImage bareImage = bare->createCGImageRef();
      // Another size already counts as another drawing, and testing it first means that only
      // images of equal size are compared by pixel. A channel has to differ by more than 8, so
      // slight rounding does not pass for a style.
      QVERIFY2(drawn.size() != bareImage.size() || EmbloraTest::maxChannelDifference(drawn, bareImage) > 8, qPrintable(object->className()));
    }
  }

  // Through the preset's bytes and back: the same styles with the same values, drawing the same pixels.
  void builtInPresetsRoundTrip_data() { builtInPresets_data(); }
  void builtInPresetsRoundTrip() {
    QFETCH(ECFilterPresetRef, preset);
    const QByteArray data = preset->encodedData();
    ECError error;
    const auto back = ECFilterPreset::presetFromData(data, &error);
    QVERIFY2(back, qPrintable(error.domain));
    QCOMPARE(back->name(), preset->name());
    QCOMPARE(classNames(back->filters()), classNames(preset->filters()));
    QCOMPARE(bool(back->distorter()), bool(preset->distorter()));
    if (preset->distorter()) QCOMPARE(back->distorter()->className(), preset->distorter()->className());
    QCOMPARE(bool(back->brush()), bool(preset->brush()));
    if (preset->brush()) QCOMPARE(back->brush()->patternPath(), preset->brush()->patternPath());
    // Encoding the decoded preset again must give the same bytes. This covers the values that the
    // class names above do not, as far as they are written to the data.
    QCOMPARE(back->encodedData(), data);
    const QImage before = preset->rectThumbnailWithContentsScale(1, QSizeF(80, 60));
    const QImage after = back->rectThumbnailWithContentsScale(1, QSizeF(80, 60));
    QVERIFY(!before.isNull());
    QCOMPARE(after.size(), before.size());
    QVERIFY(EmbloraTest::maxChannelDifference(after, before) <= 2);
  }

  void builtInIdentifiersAreUniqueAndNamed() {
    QSet<QString> ids, names;
    for (const auto& p : allBuiltIns()) {
      QVERIFY2(p->fileIdentifier().startsWith(QStringLiteral("builtin:") + p->categoryName() + '/'), qPrintable(p->fileIdentifier()));
      QVERIFY2(!ids.contains(p->fileIdentifier()), qPrintable(p->fileIdentifier()));
      // The names set spans the whole catalogue, so two presets may not share a name even in
      // different categories.
      QVERIFY2(!names.contains(p->name()), qPrintable(p->name()));
      ids.insert(p->fileIdentifier());
      names.insert(p->name());
    }
  }

  // Identifiers are stored in documents and settings: an identifier keeps naming the preset it named.
  void identifiersKeepTheirPresets_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QString>("distorter");
    QTest::newRow("first fill") << "builtin:Fills/1" << QStringList{"ECFillWithColorFilter"} << QString();
    QTest::newRow("radial gradient") << "builtin:Gradients/5" << QStringList{"ECFillWithGradientFilter"} << QString();
    QTest::newRow("dashed outline") << "builtin:Outlines/6" << QStringList{"ECFillWithColorFilter", "ECStrokeFilter"} << QString();
    QTest::newRow("long shadow") << "builtin:Shadows/5" << QStringList{"ECFillWithGradientFilter", "ECLongShadowFilter"} << QString();
    QTest::newRow("inner shadow") << "builtin:Shadows/8" << QStringList{"ECFillWithGradientFilter", "ECInnerShadowFilter"} << QString();
    QTest::newRow("glow") << "builtin:Glows/8" << QStringList{"ECFillWithColorFilter", "ECStrokeFilter", "ECGlowFilter"} << QString();
    QTest::newRow("bevel") << "builtin:Relief/8" << QStringList{"ECFillWithGradientFilter", "ECBevelFilter", "ECShadowFilter"} << QString();
    QTest::newRow("blend") << "builtin:Effects/6" << QStringList{"ECFillWithColorFilter", "ECBlendFilter"} << QString();
    QTest::newRow("arch down") << "builtin:Distort/6" << QStringList{"ECFillWithGradientFilter"} << "ECArcDistorter";
    QTest::newRow("plain background") << "builtin:Backgrounds/5" << QStringList{"ECFillWithGradientFilter"} << QString();
  }
  void identifiersKeepTheirPresets() {
    QFETCH(QString, identifier);
    QFETCH(QStringList, classes);
    QFETCH(QString, distorter);
    const auto p = builtIn(identifier);
    QVERIFY(p);
    QCOMPARE(classNames(p->filters()), classes);
    // Rows given no distorter name check that the preset has none.
    QCOMPARE(p->distorter() ? p->distorter()->className() : QString(), distorter);
    // Class names cannot tell one plain fill from another, so this row also pins the colour. The
    // "arch down" row pins its bend in the same way, since an arc bent upwards has the same class.
    if (identifier == QLatin1String("builtin:Fills/1")) {
      QCOMPARE(std::dynamic_pointer_cast<ECFillWithColorFilter>(p->filters().first())->color(), QColor(0xff, 0x5f, 0x6d));
    }
    if (identifier == QLatin1String("builtin:Distort/6")) QCOMPARE(std::dynamic_pointer_cast<ECArcDistorter>(p->distorter())->bend(), -0.5);
  }

  // The kinds added after the first catalogue each have presets to start from.
  void laterKindsHavePresets_data() {
    QTest::addColumn<QString>("className");
    for (const char* name : {"ECDoubleStrokeFilter", "ECOutlineGlowFilter", "ECInnerGlowFilter", "ECEmbossFilter", "ECReflectionFilter",
                             "ECNoiseFilter", "ECLongShadowFilter", "ECFillWithGeneratedPatternFilter", "ECShadedMaterialFilter",
                             "ECShadedBorderFilter", "ECPerspectiveDistorter", "ECFlagDistorter"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void laterKindsHavePresets() {
    QFETCH(QString, className);
    int uses = 0;
    for (const auto& p : allBuiltIns()) {
      // Each contains adds 0 or 1, so uses counts presets, not styles. The name may be that of a
      // filter or of a distorter, hence the second sum.
      uses += classNames(p->filters()).contains(className);
      uses += p->distorter() && p->distorter()->className() == className;
    }
    QVERIFY(uses > 0);
  }

  void backgroundPresetsSuitBackgrounds() {
    auto container = std::make_shared<ECObjectsContainer>();
    // The background is made from a raw container pointer; the local reference keeps the container
    // alive while the background is in use.
    const auto background = ECBackgroundObject::backgroundWithDefaultStyle(container.get());
    int count = 0;
    for (const auto& p : allBuiltIns()) {
      if (p->categoryName() != QLatin1String("Backgrounds")) continue;
      ++count;
      QVERIFY2(p->isValidForObjects({background}), qPrintable(p->fileIdentifier()));
    }
    // Without this the test would pass with nothing checked if no preset carried the category
    // name.
    QVERIFY(count > 0);
  }

  // Renders work on copies; a copy's styles must know their object, or a reflection is cut off at the object.
  void copiesKeepTheirStylesReach() {
    auto r = std::make_shared<ECRectObject>();
    r->setFrame(QRectF(0, 0, 100, 80));
    r->addFilter(std::make_shared<ECReflectionFilter>());
    const auto copy = r->copyAs<ECBaseObject>();
    QCOMPARE(copy->typedFilters().first()->object(), copy);
    QCOMPARE(ECRenderPlanner::drawnBounds(*copy), ECRenderPlanner::drawnBounds(*r));
    // The rectangle ends at 80, so the bounds must reach below 120, which is more than half its
    // height further down.
    QVERIFY(ECRenderPlanner::drawnBounds(*copy).bottom() > 80 + 80 * 0.5);
  }

  void sampleIsARoundedSquare() {
    const QImage sample = builtIn("builtin:Fills/1")->sampleImageThumbnailWithContentsScale(1, QSizeF(100, 100));
    QCOMPARE(sample.width(), sample.height());
    // The drawn bounds keep a point of margin around the shape.
    QCOMPARE(qAlpha(sample.pixel(3, 3)), 0);
    // Same row as the clear corner pixel, but halfway along and solid. Together they show that the
    // corner is cut away by the rounding and not by the margin.
    QCOMPARE(qAlpha(sample.pixel(sample.width() / 2, 3)), 255);
    QCOMPARE(qAlpha(sample.pixel(sample.width() / 2, sample.height() / 2)), 255);
  }

  void applyIsOneStep() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    // The undo steps counted below have to come from applyToObject itself, not from grouping by
    // event.
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto o = ellipse();
    container->addObject(o);
    o->addFilter(std::make_shared<ECStrokeFilter>());
    // Forgets the setup, adding the object and its first stroke, so that an empty undo list after
    // one undo proves that applying made exactly one step.
    undo.removeAllActions();
    const auto preset = presetWith({std::make_shared<ECFillWithGradientFilter>(), std::make_shared<ECStrokeFilter>()},
                                   std::make_shared<ECWaveDistorter>());
    preset->applyToObject(o);
    // The ellipse had one stroke and the preset brings two styles. Two rather than three shows
    // that the old style is replaced, not added to.
    QCOMPARE(o->filters().size(), 2);
    QVERIFY(o->distorter());
    QVERIFY(o->filters().first() != preset->filters().first());  // copies, not the preset's own
    QCOMPARE(o->typedFilters().first()->object(), ECRef<ECBaseObject>(o));
    QVERIFY(undo.undo());
    QCOMPARE(o->filters().size(), 1);
    QVERIFY(!o->distorter());
    QVERIFY(!undo.canUndo());
  }

  // A line's brush goes into the preset made from it and comes back, with its width, on another line in one
  // undo step; a filled shape takes the preset's styles but has no line for the brush.
  void brushesTravelWithPresets() {
    auto source = std::make_shared<ECWaveObject>();
    source->setFrame(QRectF(0, 0, 120, 60));
    // value gives a null brush instead of reading past the end if the list is shorter, and the
    // check on the preset's brush below would then fail.
    source->setBrush(ECPathBrush::allPresetBrushes().value(3));
    source->setBrushWidth(14);
    const auto preset = ECFilterPreset::presetFromObjectFilters(source.get());
    QVERIFY(preset && preset->brush());  // a brush alone is worth a preset
    QCOMPARE(preset->brushWidth(), 14.0);
    // The brush applied below comes from the decoded preset, so the test covers writing and
    // reading it as well as applying it.
    const auto back = ECFilterPreset::presetFromData(preset->encodedData());
    QVERIFY(back && back->brush());

    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto target = std::make_shared<ECWaveObject>();
    target->setFrame(QRectF(0, 0, 120, 60));
    container->addObject(target);
    undo.removeAllActions();
    back->applyToObject(target);
    QVERIFY(target->brush());
    QCOMPARE(target->brush()->patternPath(), source->brush()->patternPath());
    QCOMPARE(target->brushWidth(), 14.0);
    QVERIFY(undo.undo());
    QVERIFY(!target->brush());
    // One undo took back the brush, and nothing is left to undo, so the width was not recorded as
    // a second step.
    QVERIFY(!undo.canUndo());

    const auto styled = presetWith({std::make_shared<ECFillWithGradientFilter>()});
    styled->setBrush(ECPathBrush::allPresetBrushes().value(0), 9);
    auto filled = ellipse();
    // Validity is judged for the preset as a whole, while applyToObject works part by part: the
    // ellipse is refused here, yet it still gets the gradient fill below and only the brush is
    // left out.
    QVERIFY(!styled->isValidForObjects({filled}));
    styled->applyToObject(filled);
    QCOMPARE(filled->typedFilters().size(), 1);
    QVERIFY(!filled->brush());
  }

  void objectsThatSuitNothingKeepTheirStyles() {
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(ellipse());
    auto fill = std::make_shared<ECFillWithColorFilter>();
    group->addFilter(fill);
    // The preset holds nothing but a distorter, which a group does not take. As applying normally
    // replaces the styles, a clear done before looking for suitable ones would lose the fill.
    presetWith({}, std::make_shared<ECArcDistorter>())->applyToObject(group);
    QCOMPARE(group->filters().size(), 1);
    // Compares references, so it must be the very same fill, not an equal copy put back.
    QCOMPARE(group->filters().first(), ECObjectRef(fill));
  }

  void userPresetsRoundTrip() {
    int notices = 0;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(ECFilterPreset_UserFilterPresetsChangedNotification, nullptr, &context,
                                                       [&](const ECNotification&) { ++notices; });
    auto o = ellipse();
    auto stroke = std::make_shared<ECStrokeFilter>();
    stroke->setWidth(7);
    o->addFilter(stroke);
    o->setDistorter(std::make_shared<ECTaperDistorter>());
    const auto preset = ECFilterPreset::presetFromObjectFilters(o.get());
    QVERIFY(preset);
    // An ellipse with no styles, distorter or brush gives null: there is nothing to make a preset
    // of.
    QVERIFY(!ECFilterPreset::presetFromObjectFilters(ellipse().get()));
    ECError error;
    QVERIFY(ECFilterPreset::saveFilterPresetToUserPresets(preset, &error));
    QCOMPARE(notices, 1);
    ECFilterPresetRef saved;
    // Picks the saved preset out of the catalogue instead of reusing the one passed in, so the
    // width and distorter checked below are those the catalogue gives back.
    for (const auto& p : ECFilterPreset::allFilterPresets()) {
      if (p->isUserPreset()) saved = p;
    }
    QVERIFY(saved);
    QVERIFY(saved->fileIdentifier().endsWith(".embloraFilterPreset"));
    QCOMPARE(std::dynamic_pointer_cast<ECStrokeFilter>(saved->filters().first())->width(), 7.0);
    QVERIFY(saved->distorter());
    QVERIFY(ECFilterPreset::deleteUserPreset(saved, &error));
    QCOMPARE(notices, 2);
    QVERIFY(!ECFilterPreset::deleteUserPreset(ECFilterPreset::allFilterPresets().first(), &error));  // built-ins refused
    QCOMPARE(error.domain, QString("ECFilterPreset"));
    // Still 2: the save and the delete each posted one notice, the refused delete none.
    QCOMPARE(notices, 2);
  }

  // A save the device fails is reported, posts no change and leaves no file behind.
  void savingOntoAFailingDevice_data() { EmbloraTest::addSaveFaultRows(); }
  void savingOntoAFailingDevice() {
    QFETCH(ECAtomicFile::FailingDevice, device);
    QFETCH(bool, large);
    int notices = 0;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(ECFilterPreset_UserFilterPresetsChangedNotification, nullptr, &context,
                                                       [&](const ECNotification&) { ++notices; });
    auto o = ellipse();
    if (large) {
      auto fill = std::make_shared<ECFillWithPatternFilter>();
      // Noise compresses badly, so the pattern keeps the preset's data large; the size check below
      // demands more than 524288 bytes for these rows and more than 100 for the others.
      fill->setPattern(std::make_shared<ECPattern>(QStringLiteral("noise"), EmbloraTest::noiseImage(400)));
      o->addFilter(fill);
    }
    o->addFilter(std::make_shared<ECStrokeFilter>());
    const auto preset = ECFilterPreset::presetFromObjectFilters(o.get());
    QVERIFY(preset);
    QVERIFY(preset->encodedData().size() > (large ? 1 << 19 : 100));
    const QString folder = ECFilterPreset::urlForUserSavedFilterPresets().toLocalFile();
    // The folder has to exist beforehand, so that its entries can be listed and a missing folder
    // is not what makes the save fail.
    QDir().mkpath(folder);
    const QStringList before = EmbloraTest::folderEntries(folder);
    ECError error;
    {
      // The fault lasts only for this block; the folder is listed again after it has ended.
      EmbloraTest::ScopedFailingDevice failing(device);
      QVERIFY(!ECFilterPreset::saveFilterPresetToUserPresets(preset, &error));
    }
    QCOMPARE(error.domain, QStringLiteral("ECFilterPreset"));
    QCOMPARE(error.code, 1);
    QVERIFY(!error.localizedFailureReason.isEmpty());
    QCOMPARE(notices, 0);
    QCOMPARE(EmbloraTest::folderEntries(folder), before);
    ECNotificationCenter::defaultCenter()->removeObserver(&context);
  }

  void savingOntoAFullDisk() {
    const QString folder = ECFilterPreset::urlForUserSavedFilterPresets().toLocalFile();
    EmbloraTest::SmallFilesystem disk(folder, 256 << 10);
    // Where the small disk cannot be mounted the test is skipped with the reason, since filling
    // the folder would then prove nothing.
    if (!disk.isMounted()) QSKIP(qPrintable(disk.whyNot()));
    disk.fill();
    auto o = ellipse();
    o->addFilter(std::make_shared<ECStrokeFilter>());
    const auto preset = ECFilterPreset::presetFromObjectFilters(o.get());
    ECError error;
    QVERIFY(!ECFilterPreset::saveFilterPresetToUserPresets(preset, &error));
    QCOMPARE(error.localizedFailureReason, qt_error_string(ENOSPC));
    // The filler is the sole entry, so the failed save left no partial or temporary file.
    QCOMPARE(EmbloraTest::folderEntries(folder), QStringList{QStringLiteral(".filler")});
    disk.makeRoom();
    QVERIFY(ECFilterPreset::saveFilterPresetToUserPresets(preset, &error));
    // The same preset now saves, and the single entry is its file, with the filler gone.
    QCOMPARE(EmbloraTest::folderEntries(folder).size(), 1);
  }

  void badPresetData_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("a class that is not a style") << "unknown-class.embloraFilterPreset";
    QTest::newRow("truncated") << "truncated.embloraFilterPreset";
    QTest::newRow("a brush point far out of range") << "bad-brush.embloraFilterPreset";
    QTest::newRow("a brush that is not an object") << "brush-not-an-object.embloraFilterPreset";
  }
  void badPresetData() {
    QFETCH(QString, file);
    ECError error;
    QVERIFY(!ECFilterPreset::presetFromFile(QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + file, &error));
    // Whatever is wrong with the file, the caller sees the same error domain.
    QCOMPARE(error.domain, QString("ECFilterPreset"));
    // Well-formed data with nothing in it is refused too. No error object is passed here, as
    // callers may leave it out.
    QVERIFY(!ECFilterPreset::presetFromData("{}"));
  }

  void clipboard() {
    auto source = ellipse();
    source->addFilter(std::make_shared<ECFillWithGradientFilter>());
    ECFilterPreset::copyFilterPresetToPasteboardFromObject(source.get());
    QVERIFY(ECFilterPreset::canApplyFiltersFromPasteboard());
    auto target = ellipse();
    ECFilterPreset::applyFilterPresetFromPasteboardFromObject(target);
    QCOMPARE(target->typedFilters().size(), 1);
    QCOMPARE(target->typedFilters().first()->className(), QString("ECFillWithGradientFilter"));
  }

  // Thumbnails are drawn on worker threads, several of one preset at a time: the same pixels as on the main
  // thread, and the shared built-in presets stay as they were.
  void thumbnailsOnWorkerThreads() {
    const auto presets = allBuiltIns();
    QList<QImage> expected;
    QList<QByteArray> data;
    for (const auto& p : presets) {
      expected << p->rectThumbnailWithContentsScale(1, QSizeF(60, 40));
      data << p->encodedData();
    }
    QList<int> jobs;
    for (int round = 0; round < 3; ++round) {
      // Three rounds over all indexes put each preset in the list three times, so with 60 presets
      // jobs 0, 60 and 120 draw the same one and may overlap.
      for (int i = 0; i < presets.size(); ++i) jobs << i;
    }
    // blockingMapped returns the results in the order of the jobs, so drawn[j] belongs to jobs[j].
    // It also waits for them all, which is why the lambda may hold presets by reference.
    const QList<QImage> drawn = QtConcurrent::blockingMapped(jobs, [&presets](int i) { return presets[i]->rectThumbnailWithContentsScale(1, QSizeF(60, 40)); });
    for (int j = 0; j < jobs.size(); ++j) {
      const int i = jobs[j];
      QVERIFY2(drawn[j].size() == expected[i].size() && EmbloraTest::maxChannelDifference(drawn[j], expected[i]) <= 2,
               qPrintable(presets[i]->fileIdentifier()));
    }
    // Compares the bytes taken before any worker ran with those after, so a drawing that changed a
    // shared preset shows up even if its pixels came out right.
    for (int i = 0; i < presets.size(); ++i) QCOMPARE(presets[i]->encodedData(), data[i]);
  }

  void thumbnails() {
    const auto preset = ECFilterPreset::allFilterPresets().first();
    const QImage rect = preset->rectThumbnailWithContentsScale(2, QSizeF(60, 40));
    QVERIFY(!rect.isNull());
    // The size is given in points: 60 by 40 at scale 2 allows at most 120 by 80 pixels, and the
    // thumbnail may be smaller.
    QVERIFY(rect.width() <= 120 && rect.height() <= 80);
    QVERIFY(!preset->sampleImageThumbnailWithContentsScale(1, QSizeF(50, 50)).isNull());
  }
};

int main(int argc, char** argv) {
  // Comes before the application object, so that what it sets up is in place when Qt starts.
  // QGuiApplication in turn must exist before the tests use fonts.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPresets test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_presets.moc"
