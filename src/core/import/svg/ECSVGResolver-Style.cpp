// Computed style: presentation attributes, then style sheet rules, then the style attribute; inherit and
// currentColor resolved; lengths in user units.
#include "ECSVGResolverPrivate.h"

#include <array>
#include <cmath>

namespace {

// The properties computeStyle reads, in one table so that each declaration is matched once.
enum Property {
  // The order must match propertyNames entry for entry: propertyOf returns an index into that
  // table, and computeStyle uses it as a Property. Add a property at the same place in both.
  Fill,
  FillOpacity,
  FillRule,
  ClipRule,
  Stroke,
  StrokeWidth,
  StrokeLinecap,
  StrokeLinejoin,
  StrokeMiterlimit,
  StrokeDasharray,
  StrokeDashoffset,
  StrokeOpacity,
  Color,
  Visibility,
  FontFamily,
  FontSize,
  FontWeight,
  FontStyle,
  TextAnchor,
  Opacity,
  Display,
  ClipPath,
  Mask,
  StopColor,
  StopOpacity,
  Overflow,
  Font,
  Filter,
  MarkerStart,
  MarkerMid,
  MarkerEnd,
  Marker,
  PaintOrder,
  VectorEffect,
  MixBlendMode,
  Isolation,
  TransformOrigin,
  TransformBox,
  Transform,
  ImageRendering,
  LetterSpacing,
  WordSpacing,
  BaselineShift,
  DominantBaseline,
  AlignmentBaseline,
  Direction,
  WhiteSpace,
  FontVariant,
  FontStretch,
  TextDecoration,
  TextDecorationLine,
  WritingMode,
  GlyphOrientationVertical,
  TextOrientation,
  // Must stay last, as it sizes the name table and the declared values and ends the search loop.
  PropertyCount
};

// A table with too few names still compiles: the entries left over at the end are empty and match
// nothing, while every name after the gap maps to the wrong property.
constexpr QLatin1StringView propertyNames[PropertyCount] = {QLatin1StringView("fill"),
                                                            QLatin1StringView("fill-opacity"),
                                                            QLatin1StringView("fill-rule"),
                                                            QLatin1StringView("clip-rule"),
                                                            QLatin1StringView("stroke"),
                                                            QLatin1StringView("stroke-width"),
                                                            QLatin1StringView("stroke-linecap"),
                                                            QLatin1StringView("stroke-linejoin"),
                                                            QLatin1StringView("stroke-miterlimit"),
                                                            QLatin1StringView("stroke-dasharray"),
                                                            QLatin1StringView("stroke-dashoffset"),
                                                            QLatin1StringView("stroke-opacity"),
                                                            QLatin1StringView("color"),
                                                            QLatin1StringView("visibility"),
                                                            QLatin1StringView("font-family"),
                                                            QLatin1StringView("font-size"),
                                                            QLatin1StringView("font-weight"),
                                                            QLatin1StringView("font-style"),
                                                            QLatin1StringView("text-anchor"),
                                                            QLatin1StringView("opacity"),
                                                            QLatin1StringView("display"),
                                                            QLatin1StringView("clip-path"),
                                                            QLatin1StringView("mask"),
                                                            QLatin1StringView("stop-color"),
                                                            QLatin1StringView("stop-opacity"),
                                                            QLatin1StringView("overflow"),
                                                            QLatin1StringView("font"),
                                                            QLatin1StringView("filter"),
                                                            QLatin1StringView("marker-start"),
                                                            QLatin1StringView("marker-mid"),
                                                            QLatin1StringView("marker-end"),
                                                            QLatin1StringView("marker"),
                                                            QLatin1StringView("paint-order"),
                                                            QLatin1StringView("vector-effect"),
                                                            QLatin1StringView("mix-blend-mode"),
                                                            QLatin1StringView("isolation"),
                                                            QLatin1StringView("transform-origin"),
                                                            QLatin1StringView("transform-box"),
                                                            QLatin1StringView("transform"),
                                                            QLatin1StringView("image-rendering"),
                                                            QLatin1StringView("letter-spacing"),
                                                            QLatin1StringView("word-spacing"),
                                                            QLatin1StringView("baseline-shift"),
                                                            QLatin1StringView("dominant-baseline"),
                                                            QLatin1StringView("alignment-baseline"),
                                                            QLatin1StringView("direction"),
                                                            QLatin1StringView("white-space"),
                                                            QLatin1StringView("font-variant"),
                                                            QLatin1StringView("font-stretch"),
                                                            QLatin1StringView("text-decoration"),
                                                            QLatin1StringView("text-decoration-line"),
                                                            QLatin1StringView("writing-mode"),
                                                            QLatin1StringView("glyph-orientation-vertical"),
                                                            QLatin1StringView("text-orientation")};

// Which properties an element declares is one bit each.
static_assert(PropertyCount <= 64);

// Most names differ in length or first letter, so the few string compares left are the matches.
int propertyOf(QStringView name) {
  // Has to come before front(), which needs a non-empty view.
  if (name.isEmpty()) return -1;
  const char16_t first = name.front().unicode();
  for (int i = 0; i < PropertyCount; ++i) {
    const QLatin1StringView& candidate = propertyNames[i];
    // The cheap tests run first, and the size test also keeps data() from being read for an empty
    // entry. The match is case-sensitive.
    if (candidate.size() == name.size() && char16_t(uchar(*candidate.data())) == first && candidate == name) return i;
  }
  return -1;
}

// Reads a number or a percentage and clamps it: "50%" gives 0.5 and "1.7" gives 1. Text that is no
// number gives the fallback, which callers set to the inherited value for fill and stroke opacity
// and to 1 for the properties that do not inherit.
double opacityValue(QStringView v, double fallback) {
  QStringView t = v.trimmed();
  double scale = 1;
  if (t.endsWith(u'%')) {
    t.chop(1);
    scale = 0.01;
  }
  const auto n = ECSVGValues::parseNumber(t);
  return n ? std::clamp(*n * scale, 0.0, 1.0) : fallback;
}

// The relative words step by 300 from the parent's weight within 100 to 900: "bolder" turns 400
// into 700 and 700 into 900, "lighter" turns 300 into 100. Plain numbers are rounded and held to 1
// to 1000, and anything unreadable keeps the parent's weight.
int fontWeightValue(QStringView v, int parent) {
  if (v == QLatin1String("normal")) return 400;
  if (v == QLatin1String("bold")) return 700;
  if (v == QLatin1String("bolder")) return std::min(900, parent + 300);
  if (v == QLatin1String("lighter")) return std::max(100, parent - 300);
  const auto n = ECSVGValues::parseNumber(v);
  return n ? std::clamp(int(std::lround(*n)), 1, 1000) : parent;
}

// "fill", "stroke" and "markers" in any order; the parts not named follow in their usual order.
std::array<ECSVGStyle::PaintPart, 3> paintOrderValue(QStringView v, const std::array<ECSVGStyle::PaintPart, 3>& parent) {
  if (v == QLatin1String("normal")) return {ECSVGStyle::PaintFill, ECSVGStyle::PaintStroke, ECSVGStyle::PaintMarkers};
  // "markers" alone gives markers, fill, stroke. The casts need the PaintPart values 0, 1 and 2 to
  // be fill, stroke and markers, in the order the words are numbered below.
  std::array<ECSVGStyle::PaintPart, 3> order{};
  int n = 0;
  bool seen[3] = {};
  for (QStringView word : v.split(u' ', Qt::SkipEmptyParts)) {
    const int part = word == QLatin1String("fill") ? 0 : word == QLatin1String("stroke") ? 1 : word == QLatin1String("markers") ? 2 : -1;
    // Refusing repeats also keeps n from passing 3, the size of the array.
    if (part < 0 || seen[part]) return parent;  // invalid: the declaration is ignored
    seen[part] = true;
    order[n++] = ECSVGStyle::PaintPart(part);
  }
  if (n == 0) return parent;
  for (int part = 0; part < 3; ++part)
    if (!seen[part]) order[n++] = ECSVGStyle::PaintPart(part);
  return order;
}

// CSS font-stretch keywords and percentages as QFont's stretch factors; none for anything else.
std::optional<int> fontStretchValue(QStringView v) {
  static const char* const names[] = {"ultra-condensed", "extra-condensed", "condensed",
                                      "semi-condensed",  "normal",          "semi-expanded",
                                      "expanded",        "extra-expanded",  "ultra-expanded"};
  // Parallel to the names above, index by index.
  static const int factors[] = {50, 62, 75, 87, 100, 112, 125, 150, 200};
  for (int i = 0; i < int(std::size(names)); ++i)
    if (v == QLatin1String(names[i])) return factors[i];
  if (v.endsWith(u'%')) {
    // Percentages are rounded to whole factors, and those outside 50 to 200 count as no value, so
    // "40%" is refused. In computeStyle the font-stretch property then keeps what it had.
    if (const auto n = ECSVGValues::parseNumber(v.chopped(1)); n && *n >= 50 && *n <= 200) return int(std::lround(*n));
  }
  return std::nullopt;
}

// Several keywords share one baseline, which is why TextTop and TextBottom each appear twice in
// the second table; the two tables must stay aligned. An unknown word gives back the value passed
// in as parent.
ECSVGStyle::Baseline baselineValue(QStringView v, ECSVGStyle::Baseline parent) {
  static const char* const names[] = {"alphabetic", "middle",          "central",     "hanging",     "text-before-edge",
                                      "text-top",   "text-after-edge", "text-bottom", "ideographic", "mathematical"};
  static const ECSVGStyle::Baseline kinds[] = {ECSVGStyle::Alphabetic,  ECSVGStyle::Middle,     ECSVGStyle::Central,
                                               ECSVGStyle::Hanging,     ECSVGStyle::TextTop,    ECSVGStyle::TextTop,
                                               ECSVGStyle::TextBottom,  ECSVGStyle::TextBottom, ECSVGStyle::Ideographic,
                                               ECSVGStyle::Mathematical};
  for (int i = 0; i < int(std::size(names)); ++i)
    if (v == QLatin1String(names[i])) return kinds[i];
  if (v == QLatin1String("auto") || v == QLatin1String("baseline")) return ECSVGStyle::Alphabetic;
  return parent;
}

QStringList fontFamiliesValue(QStringView v) {
  QStringList out;
  for (QStringView f : v.split(u',', Qt::SkipEmptyParts)) {
    f = f.trimmed();
    // Quotes go only when both ends carry the same one, so "'My Font', serif" becomes My Font and
    // serif. The size test comes first because front() and back() need a non-empty view.
    if (f.size() >= 2 && (f.front() == u'"' || f.front() == u'\'') && f.back() == f.front()) f = f.mid(1, f.size() - 2);
    if (!f.isEmpty()) out.append(f.toString());
  }
  return out;
}

}  // namespace

// The position in the table is cast straight to the enum, so the names must stay in the order of
// ECSVGNode::BlendMode. Unknown words give Normal.
ECSVGNode::BlendMode ecSVGBlendMode(QStringView v) {
  static const char* const names[] = {
      "normal",     "multiply",   "screen",     "overlay",   "darken", "lighten",    "color-dodge", "color-burn",
      "hard-light", "soft-light", "difference", "exclusion", "hue",    "saturation", "color",       "luminosity"};
  for (int i = 0; i < int(std::size(names)); ++i)
    if (v == QLatin1String(names[i])) return ECSVGNode::BlendMode(i);
  return ECSVGNode::Normal;
}

// The length that 100% stands for along an axis. Lengths that belong to neither direction, such as
// a circle's radius or a stroke width, use the diagonal divided by the square root of 2: a
// viewport of 300 by 400 gives about 353.6, and a square one gives its side.
double ECSVGResolution::percentReference(const QSizeF& viewport, ECSVGAxis axis) {
  switch (axis) {
    case ECSVGAxis::X: return viewport.width();
    case ECSVGAxis::Y: return viewport.height();
    case ECSVGAxis::Diagonal:
      return std::sqrt((viewport.width() * viewport.width() + viewport.height() * viewport.height()) / 2);
  }
  return 0;
}

// Reads a length attribute in user units, with font-relative units taken from the given style. A
// missing and an unreadable attribute both give the fallback, returned as it is; resolveShape
// passes -1 to tell an ellipse radius that was not given from one of 0.
double ECSVGResolution::length(const ECSVGElement& e, const char* attribute, const ECSVGStyle& style,
                               const ECSVGContext& ctx, ECSVGAxis axis, double fallback) const {
  const auto l = ECSVGValues::parseLength(e.attribute(QString::fromLatin1(attribute)));
  if (!l) return fallback;
  return ECSVGValues::toUserUnits(*l, style.fontSize, percentReference(ctx.viewport, axis));
}

// Works in three steps: copy the parent and reset what does not inherit, gather the winning text
// of each property, then apply the properties in a fixed order. The parent's style must be
// complete already, so callers go from the root down, as styleInDocument does.
ECSVGStyle ECSVGResolution::computeStyle(const ECSVGElement& e, const ECSVGStyle& parent, const ECSVGContext& ctx) {
  ECSVGStyle s = parent;
  // These properties do not inherit. A new one of that sort must be reset here too, or a group's
  // value, such as an opacity of 0.5, would carry over into each of its children.
  s.opacity = 1;
  s.displayNone = false;
  s.clipPathId.clear();
  s.maskId.clear();
  s.filterValue.clear();
  s.stopColor = Qt::black;
  s.stopOpacity = 1;
  s.overflowVisible = false;
  s.nonScalingStroke = false;
  s.blendMode = ECSVGNode::Normal;
  s.isolate = false;
  s.transformOrigin.clear();
  s.transformFillBox = false;
  s.transform.reset();
  s.baselineShift = 0;
  s.alignmentBaseline.reset();

  // Later declarations win: attributes, then rules by specificity, then the style attribute. The views
  // point into the element and into the two lists below, which outlive them.
  std::array<QStringView, PropertyCount> declared{};
  // Bit p is set once property p has been declared, even with empty text, so one test tells
  // whether the element declares anything at all.
  quint64 present = 0;
  auto declare = [&](QStringView name, QStringView text) {
    // Every attribute passes through here, including ones like x or id that are no style
    // properties; those are dropped.
    const int p = propertyOf(name);
    if (p < 0) return;
    declared[p] = text;
    present |= quint64(1) << p;
  };
  for (const auto& [name, text] : e.attributes) declare(name, QStringView(text).trimmed());
  const ECSVGDeclarations sheet = m_styleSheet.isEmpty() ? ECSVGDeclarations() : m_styleSheet.declarationsFor(e);
  // The parsed lists stay in local variables because the declared values are only views into their
  // text.
  const QString* style = e.attributes.find(u"style");
  const ECSVGDeclarations inlineStyle = style ? ECSVGStyleSheet::parseDeclarations(*style) : ECSVGDeclarations();
  // Style sheet, then the style attribute; declarations marked important override both, in the same order.
  for (const bool important : {false, true}) {
    for (const ECSVGDeclarations* list : {&sheet, &inlineStyle}) {
      for (const auto& d : *list) {
        // An important declaration carries a leading "!" in its name, which is stripped before the
        // lookup. With "fill" red as an attribute, "!fill" blue in the sheet and "fill" green in
        // the style attribute, the first pass ends at green and the second at blue.
        if (d.first.startsWith(u'!') == important) declare(important ? QStringView(d.first).mid(1) : QStringView(d.first), d.second);
      }
    }
  }
  // Nothing declared means the colour is the parent's too, so an inherited currentColor paint is
  // already right and the work below can be skipped.
  if (!present) return s;

  // Gives the winning text, or nothing for an absent, empty or "inherit" value. For inherited
  // properties s still holds the parent's value, so leaving it alone is inheriting. An "inherit"
  // in the style attribute also hides a plain attribute, since it has replaced that text by now.
  auto value = [&](Property p) -> std::optional<QStringView> {
    if (!(present & (quint64(1) << p))) return std::nullopt;
    const QStringView v = declared[p];
    if (v.isEmpty() || v == QLatin1String("inherit")) return std::nullopt;
    return v;
  };
  const double diagonal = percentReference(ctx.viewport, ECSVGAxis::Diagonal);

  // Comes before the other lengths, which measure font-relative units by s.fontSize. The size
  // itself is relative to the parent's: with a parent at 16, "150%" gives 24. Percentages are
  // worked out here because the conversion is given 0 as its reference. A size that is zero,
  // negative or out of bounds is ignored.
  if (auto v = value(FontSize)) {
    if (const auto l = ECSVGValues::parseLength(*v)) {
      const double size = l->unit == ECSVGUnit::Percent ? parent.fontSize * l->value / 100.0
                                                        : ECSVGValues::toUserUnits(*l, parent.fontSize, 0);
      if (size > 0 && ECSVGValues::isFiniteBounded(size)) s.fontSize = size;
    }
  }
  // Must precede the paints and the stop colour, which read s.color when they say currentColor.
  if (auto v = value(Color)) s.color = ECSVGValues::parseColor(*v).value_or(s.color);
  if (auto v = value(Fill)) {
    // Takes s, which already has this element's own colour, and the parent's fill as the answer
    // for a value that cannot be read.
    s.fill = parsePaint(*v, s, parent.fill);
    s.fillUsesCurrentColor = *v == QLatin1String("currentColor");
  }
  if (auto v = value(Stroke)) {
    s.stroke.paint = parsePaint(*v, s, parent.stroke.paint);
    s.strokeUsesCurrentColor = *v == QLatin1String("currentColor");
  }
  // currentColor inherits as a keyword, not as the colour it gave the parent. If a group has fill
  // currentColor and colour red, a child that only sets colour blue is filled blue. The flags come
  // from the parent unless this element declares the paint itself.
  if (s.fillUsesCurrentColor) s.fill = ECSVGPaint{ECSVGPaint::Color, s.color, {}};
  if (s.strokeUsesCurrentColor) s.stroke.paint = ECSVGPaint{ECSVGPaint::Color, s.color, {}};
  if (auto v = value(FillOpacity)) s.fillOpacity = opacityValue(*v, s.fillOpacity);
  if (auto v = value(StrokeOpacity)) s.stroke.opacity = opacityValue(*v, s.stroke.opacity);
  if (auto v = value(Opacity)) s.opacity = opacityValue(*v, 1);
  if (auto v = value(FillRule)) s.fillRule = *v == QLatin1String("evenodd") ? Qt::OddEvenFill : Qt::WindingFill;
  if (auto v = value(ClipRule)) s.clipRule = *v == QLatin1String("evenodd") ? Qt::OddEvenFill : Qt::WindingFill;
  // Percentages refer to the viewport's diagonal. Zero is a valid width, while a negative one
  // leaves the inherited width in place.
  if (auto v = value(StrokeWidth)) {
    if (const auto l = ECSVGValues::parseLength(*v)) {
      const double w = ECSVGValues::toUserUnits(*l, s.fontSize, diagonal);
      if (w >= 0) s.stroke.width = w;
    }
  }
  if (auto v = value(StrokeLinecap))
    s.stroke.cap = *v == QLatin1String("round") ? Qt::RoundCap : *v == QLatin1String("square") ? Qt::SquareCap : Qt::FlatCap;
  if (auto v = value(StrokeLinejoin))
    s.stroke.join = *v == QLatin1String("round") ? Qt::RoundJoin : *v == QLatin1String("bevel") ? Qt::BevelJoin : Qt::SvgMiterJoin;
  if (auto v = value(StrokeMiterlimit)) {
    const auto n = ECSVGValues::parseNumber(*v);
    // A limit below 1 is invalid in SVG, so the inherited one stays.
    if (n && *n >= 1) s.stroke.miterLimit = *n;
  }
  if (auto v = value(StrokeDasharray)) {
    QList<double> dashes;
    bool valid = *v != QLatin1String("none");
    for (const ECSVGLength& l : ECSVGValues::parseLengthList(*v)) {
      const double d = ECSVGValues::toUserUnits(l, s.fontSize, diagonal);
      if (d < 0) valid = false;
      dashes.append(d);
    }
    double total = 0;
    for (double d : dashes) total += d;
    // One negative dash spoils the whole list, and a list that adds up to zero would never advance
    // along the path; both give a solid line. The cap on the count is applied before the doubling
    // below.
    if (!valid || total <= 0 || dashes.size() > 1000) dashes.clear();
    // Qt's dash patterns need an even number of entries, and SVG repeats an odd list to get one: 5
    // 3 2 becomes 5 3 2 5 3 2. The copy avoids appending the list to itself.
    if (dashes.size() % 2 == 1) dashes += QList<double>(dashes);
    s.stroke.dashes = dashes;
  }
  if (auto v = value(StrokeDashoffset)) {
    if (const auto l = ECSVGValues::parseLength(*v)) s.stroke.dashOffset = ECSVGValues::toUserUnits(*l, s.fontSize, diagonal);
  }
  // Visibility inherits but can be turned on again: a child that says "visible" inside a hidden
  // group has this set to true. Display below is reset for each element instead.
  if (auto v = value(Visibility)) s.visible = *v == QLatin1String("visible");
  if (auto v = value(Display)) s.displayNone = *v == QLatin1String("none");
  if (auto v = value(Overflow)) s.overflowVisible = *v == QLatin1String("visible") || *v == QLatin1String("auto");
  // The shorthand first, so that the longhands refine it: [style] [variant] [weight] [stretch] size[/height] families.
  if (auto v = value(Font)) {
    // For "italic bold 12px/1.5 My Font, serif" the loop sets italic, then weight 700, then size
    // 12 from the text before the slash, and takes the remaining text as the families. Weights
    // such as "700" are tested before lengths, as a bare number can be a length as well.
    const QList<QStringView> words = v->split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
      const QStringView w = words[i];
      if (w == QLatin1String("italic") || w == QLatin1String("oblique"))
        s.italic = true;
      else if (w == QLatin1String("small-caps"))
        s.smallCaps = true;
      else if (w == QLatin1String("normal"))
        continue;
      else if (w == QLatin1String("bold") || w == QLatin1String("bolder") || w == QLatin1String("lighter") ||
               (w.size() == 3 && w.endsWith(QLatin1String("00")) && w.front().isDigit()))
        s.fontWeight = fontWeightValue(w, parent.fontWeight);
      else if (const auto stretch = fontStretchValue(w))
        s.fontStretch = *stretch;
      else if (const auto l = ECSVGValues::parseLength(w.left(w.indexOf(u'/') < 0 ? w.size() : w.indexOf(u'/')))) {
        // Relative to the parent's font size, as for font-size above.
        const double size = l->unit == ECSVGUnit::Percent ? parent.fontSize * l->value / 100.0
                                                          : ECSVGValues::toUserUnits(*l, parent.fontSize, 0);
        if (size > 0 && ECSVGValues::isFiniteBounded(size)) s.fontSize = size;
        // The families are the rest, commas and quotes as in font-family.
        const qsizetype at = v->indexOf(w) + w.size();
        // Cuts the families from the original text rather than from the split words, so that names
        // containing spaces stay whole.
        const QStringList families = fontFamiliesValue(v->mid(at));
        if (!families.isEmpty()) s.fontFamilies = families;
        // The size is the last part before the families, so no word after it may be read as a
        // style or weight.
        break;
      } else {
        break;  // not a font shorthand: ignored
      }
    }
  }
  if (auto v = value(FontFamily)) {
    const QStringList families = fontFamiliesValue(*v);
    // A list with no usable name, such as a lone comma, keeps the families already set.
    if (!families.isEmpty()) s.fontFamilies = families;
  }
  if (auto v = value(FontVariant)) s.smallCaps = *v == QLatin1String("small-caps");
  if (auto v = value(FontStretch)) s.fontStretch = fontStretchValue(*v).value_or(s.fontStretch);
  // Shared by letter and word spacing. "normal" is 0, and "0.1em" at a font size of 20 is 2.
  // Percentages, unreadable text and values out of bounds keep the inherited spacing.
  auto spacing = [&](QStringView v, double inherited) {
    if (v == QLatin1String("normal")) return 0.0;
    const auto l = ECSVGValues::parseLength(v);
    if (!l || l->unit == ECSVGUnit::Percent) return inherited;
    const double d = ECSVGValues::toUserUnits(*l, s.fontSize, 0);
    return ECSVGValues::isFiniteBounded(d) ? d : inherited;
  };
  if (auto v = value(LetterSpacing)) s.letterSpacing = spacing(*v, s.letterSpacing);
  if (auto v = value(WordSpacing)) s.wordSpacing = spacing(*v, s.wordSpacing);
  // Positive values raise the text. A percentage refers to the font size, so "50%" at size 20
  // gives 10. Other words, "baseline" among them, leave the 0 set at the start.
  if (auto v = value(BaselineShift)) {
    // As rsvg-convert and the other renderers draw them: super raises by 0.4 em, sub lowers by 0.2 em.
    if (*v == QLatin1String("super"))
      s.baselineShift = 0.4 * s.fontSize;
    else if (*v == QLatin1String("sub"))
      s.baselineShift = -0.2 * s.fontSize;
    else if (const auto l = ECSVGValues::parseLength(*v))
      s.baselineShift = ECSVGValues::toUserUnits(*l, s.fontSize, s.fontSize);
  }
  // Has to be settled before alignment-baseline, which falls back to it for unknown words. That
  // one stays unset for "auto" and "baseline", so an element without an alignment of its own can
  // be told apart.
  if (auto v = value(DominantBaseline)) s.dominantBaseline = baselineValue(*v, s.dominantBaseline);
  if (auto v = value(AlignmentBaseline); v && *v != QLatin1String("auto") && *v != QLatin1String("baseline"))
    s.alignmentBaseline = baselineValue(*v, s.dominantBaseline);
  if (auto v = value(Direction)) s.rightToLeft = *v == QLatin1String("rtl");
  // The prefixes cover the older "tb" and "tb-rl" as well as "vertical-rl" and "vertical-lr";
  // every other value is horizontal.
  if (auto v = value(WritingMode))
    s.vertical = v->startsWith(QLatin1String("tb")) || v->startsWith(QLatin1String("vertical"));
  // The older property's angles, then the newer's keywords over it.
  if (auto v = value(GlyphOrientationVertical)) {
    // Only 0 and 90 degrees and "auto" have a counterpart here. Other angles leave the inherited
    // orientation.
    if (*v == QLatin1String("0") || *v == QLatin1String("0deg"))
      s.textOrientation = ECSVGStyle::Upright;
    else if (*v == QLatin1String("90") || *v == QLatin1String("90deg"))
      s.textOrientation = ECSVGStyle::Sideways;
    else if (*v == QLatin1String("auto"))
      s.textOrientation = ECSVGStyle::Mixed;
  }
  if (auto v = value(TextOrientation)) {
    if (*v == QLatin1String("upright"))
      s.textOrientation = ECSVGStyle::Upright;
    else if (*v == QLatin1String("sideways") || *v == QLatin1String("sideways-right"))
      s.textOrientation = ECSVGStyle::Sideways;
    else if (*v == QLatin1String("mixed"))
      s.textOrientation = ECSVGStyle::Mixed;
  }
  // Decorations reach the text of descendants, which cannot take them away.
  for (const Property p : {TextDecoration, TextDecorationLine}) {
    // Flags are added to the parent's and never cleared, so "none" simply matches no word. Colours
    // and line styles in the shorthand are passed over in the same way.
    if (auto v = value(p)) {
      for (QStringView word : v->split(u' ', Qt::SkipEmptyParts)) {
        if (word == QLatin1String("underline"))
          s.textDecoration |= ECSVGStyle::Underline;
        else if (word == QLatin1String("overline"))
          s.textDecoration |= ECSVGStyle::Overline;
        else if (word == QLatin1String("line-through"))
          s.textDecoration |= ECSVGStyle::LineThrough;
      }
    }
  }
  // These values keep white space as written; any other, "nowrap" included, turns that off again
  // for this element.
  if (auto v = value(WhiteSpace))
    s.preserveSpaces =
        *v == QLatin1String("pre") || *v == QLatin1String("pre-wrap") || *v == QLatin1String("break-spaces");
  // Measured from the parent's weight, not from s, so "bolder" under a parent of 400 gives 700
  // even when the font shorthand has just set another weight.
  if (auto v = value(FontWeight)) s.fontWeight = fontWeightValue(*v, parent.fontWeight);
  if (auto v = value(FontStyle)) s.italic = *v == QLatin1String("italic") || *v == QLatin1String("oblique");
  // "start" and unknown words both give 0.
  if (auto v = value(TextAnchor))
    s.textAnchor = *v == QLatin1String("middle") ? 0.5 : *v == QLatin1String("end") ? 1.0 : 0.0;
  if (auto v = value(ClipPath)) s.clipPathId = ECSVGValues::urlReference(*v);
  if (auto v = value(Mask)) s.maskId = ECSVGValues::urlReference(*v);
  if (auto v = value(Filter)) s.filterValue = v->trimmed().toString();
  // Resolved here against this element's own colour. The opacity stays separate and is multiplied
  // into the alpha when gradient() builds its stops.
  if (auto v = value(StopColor)) {
    if (*v == QLatin1String("currentColor")) s.stopColor = s.color;
    else s.stopColor = ECSVGValues::parseColor(ECSVGValues::firstWord(*v)).value_or(Qt::black);
  }
  if (auto v = value(StopOpacity)) s.stopOpacity = opacityValue(*v, 1);
  // The shorthand first, so that the longhands refine it.
  if (auto v = value(Marker)) s.markers.fill(ECSVGValues::urlReference(*v));
  // Slots 0, 1 and 2 are start, mid and end. Each longhand replaces only its own slot of the three
  // the shorthand filled.
  if (auto v = value(MarkerStart)) s.markers[0] = ECSVGValues::urlReference(*v);
  if (auto v = value(MarkerMid)) s.markers[1] = ECSVGValues::urlReference(*v);
  if (auto v = value(MarkerEnd)) s.markers[2] = ECSVGValues::urlReference(*v);
  // An invalid order gives back the parent's, so the declaration has no effect.
  if (auto v = value(PaintOrder)) s.paintOrder = paintOrderValue(*v, parent.paintOrder);
  if (auto v = value(VectorEffect)) s.nonScalingStroke = *v == QLatin1String("non-scaling-stroke");
  if (auto v = value(MixBlendMode)) s.blendMode = ecSVGBlendMode(*v);
  if (auto v = value(Isolation)) s.isolate = *v == QLatin1String("isolate");
  // Kept as text, since the element's shape is not known here and percentages need its box.
  if (auto v = value(TransformOrigin)) s.transformOrigin = v->toString();
  // The attribute, or a style's transform property over it.
  if (auto v = value(Transform)) s.transform = ECSVGValues::parseTransform(*v);
  // Both box keywords set the same flag, so "stroke-box" is treated as "fill-box".
  if (auto v = value(TransformBox)) s.transformFillBox = *v == QLatin1String("fill-box") || *v == QLatin1String("stroke-box");
  // Smoothing is turned off only by these three words. Any other value turns it on, even below a
  // parent that had it off.
  if (auto v = value(ImageRendering))
    s.smoothImages = !(*v == QLatin1String("optimizeSpeed") || *v == QLatin1String("pixelated") || *v == QLatin1String("crisp-edges"));
  return s;
}
