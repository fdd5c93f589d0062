// Ready-made variants of a style kind, tuned to the colours a document already uses: the colours of its
// colour list (most used first), of its objects' styles and its canvas, so that a suggestion fits the design.
// Each kind's variants are a table of value sets written by key; kinds without a table offer none.
#include "ECBaseFilter.h"

#include "ECBaseObject.h"
#include "ECColor.h"
#include "ECColorsContainer.h"
#include "ECGeneratedPattern.h"
#include "ECGradient.h"
#include "ECObjectsContainer.h"

#include <functional>

namespace {
// The cut falls at the end of a kind's list, so a table must put its best variants first.
// Gradients make three per colour, for example: six colours give 18 sets and the last two are
// dropped.
constexpr int maxSuggestions = 16;
using Values = QVariantMap;
using Palette = QList<QColor>;

// Alpha is ignored. Channel differences are summed: (100,100,100) and (108,108,107) differ by 23
// and count as one colour, while (108,108,108) reaches 24 and stays separate.
bool sameColor(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
}

// Keeps the palette free of near-duplicates. The colour added first wins, so the order of the
// calls sets both the ranking and which shade survives.
void addColor(Palette& palette, const QColor& c) {
  // Nearly transparent colours are skipped because they would enter the palette at full strength
  // below.
  if (!c.isValid() || c.alpha() < 40) return;
  const QColor opaque = ecClampedColor(c).toRgb();
  for (const QColor& known : palette) {
    if (sameColor(known, opaque)) return;
  }
  // Built from the three channels alone, so the entry is opaque; tables that want translucency set
  // it through withAlpha.
  palette.append(QColor(opaque.red(), opaque.green(), opaque.blue()));
}

// Walks the properties through their class descriptors, so a style needs no code of its own here.
// The style itself is depth 0 and parts down to depth 4 are read, which also ends the recursion if
// parts refer to each other in a loop.
void collectStyleColors(const ECObject& part, Palette& palette, int depth = 0) {
  if (depth > 4) return;
  for (const ECPropertyDescriptor* d : part.classInfo().allProperties()) {
    const QVariant v = d->getter(part);
    if (v.metaType() == QMetaType::fromType<QColor>()) addColor(palette, v.value<QColor>());
    // A colour counts on any property, but only owned parts are entered; following other
    // references could lead out of the style into unrelated objects.
    if (!d->has(ECPropertyOwned)) continue;
    ECObjectList children;
    if (v.metaType() == QMetaType::fromType<ECObjectRef>()) children.append(v.value<ECObjectRef>());
    if (v.metaType() == QMetaType::fromType<ECObjectList>()) children = v.value<ECObjectList>();
    for (const auto& c : children) {
      if (c) collectStyleColors(*c, palette, depth + 1);
    }
  }
}

// The document's colours, most significant first, then a neutral set so every kind has enough to vary.
Palette paletteOf(const ECObjectsContainer* container) {
  // Without a container the palette consists of the neutral set alone.
  Palette palette;
  if (container) {
    if (const ECColorsContainer* colors = container->colorsContainer()) {
      for (const auto& c : colors->colorsSortedByUsage()) addColor(palette, c->platformColor());
    }
    int objects = 0;
    for (const auto& o : container->allObjectsIncludingSubObjects()) {
      // Bounds the work on large documents: the walk stops at the 501st object, and objects
      // without styles count too.
      if (++objects > 500) break;
      for (const auto& f : o->typedFilters()) collectStyleColors(*f, palette);
    }
  }
  // These pass through addColor as well, so one that resembles a document colour is left out
  // instead of appearing twice.
  for (const QColor& c : {QColor(0x2c, 0x5d, 0xa8), QColor(0xe8, 0x6a, 0x33), QColor(0x2f, 0x9e, 0x6e), QColor(0xc9, 0x3a, 0x5b),
                          QColor(0xf2, 0xc1, 0x4e), QColor(0x1f, 0x2a, 0x44)}) {
    addColor(palette, c);
  }
  return palette;
}

QColor withAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// Makes a new gradient on each call, so no two value sets hold the same object.
QVariant gradientOf(const QColor& a, const QColor& b) { return ecVariantFromObject(std::make_shared<ECGradient>(a, b)); }

using Generator = std::function<QList<Values>(const Palette&)>;

// Looked up by exact class name, so a renamed style class silently loses its suggestions unless
// its key here changes too. The inner keys are property key paths and must match the names
// registered by the style. The table is built once, on first use.
const QHash<QString, Generator>& generators() {
  static const QHash<QString, Generator> table = {
      {QStringLiteral("ECFillWithColorFilter"),
       [](const Palette& p) {
         QList<Values> out;
         for (const QColor& c : p) out.append({{QStringLiteral("color"), c}});
         // Lighter versions of the four leading colours follow the plain ones: six colours give
         // ten fills. With sixteen or more colours the cap leaves no room for them.
         for (const QColor& c : p.mid(0, 4)) out.append({{QStringLiteral("color"), c.lighter(140)}});
         return out;
       }},
      {QStringLiteral("ECFillWithGradientFilter"),
       [](const Palette& p) {
         QList<Values> out;
         for (qsizetype i = 0; i < p.size(); ++i) {
           // The second colour is the next in the palette, wrapping at the end: with six colours,
           // index 5 pairs with index 0.
           const QColor a = p[i], b = p[(i + 1) % p.size()];
           out.append({{QStringLiteral("gradient"), gradientOf(a.lighter(130), a.darker(130))}, {QStringLiteral("angle"), 0.0}});
           out.append({{QStringLiteral("gradient"), gradientOf(a, b)}, {QStringLiteral("angle"), -90.0}});
           out.append({{QStringLiteral("gradient"), gradientOf(a.lighter(150), a)}, {QStringLiteral("gradientType"), 1}});
         }
         return out;
       }},
      {QStringLiteral("ECFillWithGeneratedPatternFilter"),
       [](const Palette& p) {
         QList<Values> out;
         for (qsizetype i = 0; i < p.size(); ++i) {
           // Dotted keys reach through the filter into the pattern it owns. Spacing is a share of
           // the motif size, so even entries sit in cells of 1.8 motif sizes and odd ones in cells
           // of 1.3.
           out.append({{QStringLiteral("generatedPattern.color"), p[i]},
                       {QStringLiteral("generatedPattern.backgroundColor"), p[(i + 1) % p.size()].lighter(170)},
                       {QStringLiteral("generatedPattern.spacing"), i % 2 ? 0.3 : 0.8}});
         }
         return out;
       }},
      {QStringLiteral("ECStrokeFilter"),
       [](const Palette& p) {
         QList<Values> out;
         for (const QColor& c : p) {
           out.append({{QStringLiteral("color"), c}, {QStringLiteral("width"), 3.0}, {QStringLiteral("strokePosition"), 1}});
           out.append({{QStringLiteral("color"), c}, {QStringLiteral("width"), 8.0}, {QStringLiteral("strokePosition"), 2}});
         }
         return out;
       }},
      {QStringLiteral("ECShadowFilter"),
       [](const Palette& p) {
         // The three black shadows come first so that they survive the cap, which then leaves room
         // for 13 palette colours.
         QList<Values> out = {
             {{QStringLiteral("color"), QColor(0, 0, 0, 110)}, {QStringLiteral("offset"), QPointF(3, 3)}, {QStringLiteral("blur"), 4.0}},
             {{QStringLiteral("color"), QColor(0, 0, 0, 80)}, {QStringLiteral("offset"), QPointF(0, 8)}, {QStringLiteral("blur"), 16.0}},
             {{QStringLiteral("color"), QColor(0, 0, 0, 160)}, {QStringLiteral("offset"), QPointF(6, 6)}, {QStringLiteral("blur"), 0.0}}};
         for (const QColor& c : p) out.append({{QStringLiteral("color"), withAlpha(c.darker(160), 140)}, {QStringLiteral("offset"), QPointF(4, 4)}, {QStringLiteral("blur"), 6.0}});
         return out;
       }},
      {QStringLiteral("ECInnerShadowFilter"),
       [](const Palette& p) {
         QList<Values> out = {{{QStringLiteral("color"), QColor(0, 0, 0, 120)}, {QStringLiteral("offset"), QPointF(2, 2)}, {QStringLiteral("blur"), 5.0}}};
         for (const QColor& c : p) out.append({{QStringLiteral("color"), withAlpha(c.darker(150), 150)}, {QStringLiteral("offset"), QPointF(0, 3)}, {QStringLiteral("blur"), 8.0}});
         return out;
       }},
      {QStringLiteral("ECGlowFilter"),
       [](const Palette& p) {
         QList<Values> out;
         for (const QColor& c : p) {
           // Each colour gives a tight, strong glow and a wide, fainter one, so eight colours fill
           // the cap.
           out.append({{QStringLiteral("color"), withAlpha(c.lighter(120), 220)}, {QStringLiteral("radius"), 8.0}});
           out.append({{QStringLiteral("color"), withAlpha(c, 160)}, {QStringLiteral("radius"), 20.0}});
         }
         return out;
       }},
      {QStringLiteral("ECLongShadowFilter"),
       [](const Palette& p) {
         QList<Values> out;
         // These sets leave the length at the style's own default, and the coloured ones below
         // leave the angle, since keys that are not listed are not written.
         for (double angle : {45.0, 135.0, 315.0}) out.append({{QStringLiteral("angle"), angle}, {QStringLiteral("color"), QColor(0, 0, 0, 70)}});
         for (const QColor& c : p) out.append({{QStringLiteral("color"), withAlpha(c.darker(170), 120)}, {QStringLiteral("length"), 60.0}});
         return out;
       }},
  };
  return table;
}
}  // namespace

// Gives an empty list for a class without a table or one that is not a filter class. Otherwise it
// gathers the palette once, lets the table turn it into value sets and makes one new filter per
// set.
QList<ECRef<ECBaseFilter>> ECBaseFilter::configuredFilterSuggestionsForObjectsContainer(const ECClassInfo& filterClass,
                                                                                        const ECObjectsContainer* container) {
  QList<ECRef<ECBaseFilter>> out;
  const auto it = generators().find(filterClass.name());
  if (it == generators().end() || !isFilterClass(filterClass)) return out;
  const Palette palette = paletteOf(container);
  for (const Values& values : (*it)(palette)) {
    if (out.size() >= maxSuggestions) break;
    auto filter = filterWithClass(filterClass, nullptr);
    if (!filter) break;
    // The map iterates in key order, not in the order written in the table, so a set must not rely
    // on one value being written before another.
    for (auto v = values.begin(); v != values.end(); ++v) filter->setValueForKeyPath(v.key(), v.value());
    out.append(filter);
  }
  return out;
}
