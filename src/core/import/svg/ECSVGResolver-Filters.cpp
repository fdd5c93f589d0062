// Filter properties: lists of filter elements and filter functions, each primitive with its subregion, units
// and colour space.
#include "ECSVGErrors.h"
#include "ECSVGResolverPrivate.h"

#include <QtMath>

namespace {
// Chains longer than this are not what drawings use; they draw unfiltered rather than slowly.
constexpr size_t maxPrimitives = 64;
// A filter list of more filters than this is not what drawings use either.
constexpr int maxListLength = 16;

using Primitive = ECSVGFilterPrimitive;

// A property of a filter element or primitive as the cascade gives it: the attribute, then the style sheet's
// rules, then the style attribute (declarations marked important last, in the same order).
QString property(const ECSVGElement& e, const char* name, const ECSVGStyleSheet& sheet) {
  const QLatin1StringView key(name);
  QString value = e.attribute(QString(key));
  // The sheet and the style attribute are both kept as name and value pairs, so the loop below can
  // run them through the same comparison. An empty sheet skips rule matching altogether.
  const ECSVGDeclarations rules = sheet.isEmpty() ? ECSVGDeclarations() : sheet.declarationsFor(e);
  const ECSVGDeclarations own = ECSVGStyleSheet::parseDeclarations(e.attribute(QStringLiteral("style")));
  // Each match overwrites the last, so the order of the loops is the precedence: normal rules,
  // normal style attribute, important rules, important style attribute. Important names carry a
  // leading '!'. With an attribute of red, a rule of blue marked important and a style of green,
  // the value goes red, green, blue and ends blue.
  for (const bool important : {false, true})
    for (const ECSVGDeclarations* list : {&rules, &own})
      for (const auto& d : *list)
        if (d.first.startsWith(u'!') == important && QStringView(d.first).mid(important ? 1 : 0) == key) value = d.second;
  return value.trimmed();
}

// color-interpolation-filters, inherited from the element's ancestors: linear light unless sRGB is asked for.
bool linearRGBFrom(const ECSVGElement* e, const ECSVGStyleSheet& sheet) {
  // The nearest element with a recognised value decides. Any other text, such as inherit or a
  // misspelling, is passed over and the search goes on with the parent.
  for (; e; e = e->parent) {
    const QString v = property(*e, "color-interpolation-filters", sheet);
    if (v == QLatin1String("sRGB")) return false;
    if (v == QLatin1String("linearRGB") || v == QLatin1String("auto")) return true;
  }
  return true;
}

// Four rows of five numbers, one row per output channel; the fifth column is a constant that is
// added. Each colour row sums to 1, so greys keep their value. At s = 1 the matrix is the
// identity; at s = 0 all three colour rows become 0.213, 0.715, 0.072, which is plain grey.
QList<double> saturateMatrix(double s) {
  return {0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s, 0, 0, 0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s, 0, 0,
          0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s, 0, 0, 0, 0, 0, 1, 0};
}

// Uses the same row layout and luminance weights as saturateMatrix. At 0 degrees c = 1 and s = 0
// give the identity. At 180 degrees the first row is -0.574, 1.43, 0.144, which still sums to 1,
// so greys are unchanged by the rotation.
QList<double> hueRotateMatrix(double degrees) {
  const double c = std::cos(qDegreesToRadians(degrees)), s = std::sin(qDegreesToRadians(degrees));
  return {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928, 0, 0,
          0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283, 0, 0,
          0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072, 0, 0,
          0, 0, 0, 1, 0};
}

// The 3 × 3 colour part of a matrix that mixes an amount a of the given matrix into the identity.
QList<double> mixedMatrix(const std::array<double, 9>& full, double a) {
  QList<double> m(20, 0.0);
  // The source has three columns and the target five, hence the two strides. For grayscale at a =
  // 0.5 the first row becomes 0.5 + 0.5 * 0.2126 = 0.6063, then 0.3576 and 0.0361; the alpha and
  // constant columns stay zero.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 5 + c] = (r == c ? 1 - a : 0) + a * full[size_t(r * 3 + c)];
  // Index 18 is row 3, column 3: alpha passes through unchanged. Left at zero, it would make the
  // result fully transparent.
  m[18] = 1;
  return m;
}

// Describes the channel function slope * value + intercept, as brightness and contrast need it;
// the fields of the other transfer types keep their defaults.
Primitive::Transfer linearTransfer(double slope, double intercept) {
  Primitive::Transfer t;
  t.type = Primitive::Transfer::Linear;
  t.slope = slope;
  t.intercept = intercept;
  return t;
}

// An amount of a filter function: a number or a percentage, none when negative or malformed.
std::optional<double> amount(QStringView text, double fallback) {
  QStringView t = text.trimmed();
  // An absent amount is not an error: the caller's fallback stands in for it, so an empty argument
  // differs from a malformed one, which gives nullopt.
  if (t.isEmpty()) return fallback;
  double scale = 1;
  if (t.endsWith(u'%')) {
    t.chop(1);
    scale = 0.01;
  }
  const auto n = ECSVGValues::parseNumber(t);
  if (!n || *n < 0) return std::nullopt;
  // There is no upper limit here: "50%" gives 0.5 and "250%" gives 2.5. Callers that need at most
  // 1 cap the result themselves.
  return *n * scale;
}

// An angle in degrees: deg, grad, rad or turn, or a bare zero.
std::optional<double> angle(QStringView text) {
  QStringView t = text.trimmed();
  if (t.isEmpty()) return 0.0;
  // The order matters, because the units are matched as suffixes and "100grad" also ends in "rad".
  // With grad tested first it gives 100 * 0.9 = 90 degrees; with rad first the number left over
  // would be "100g".
  static const std::pair<const char*, double> units[] = {{"deg", 1}, {"grad", 0.9}, {"rad", 180 / M_PI}, {"turn", 360}};
  for (const auto& [unit, factor] : units) {
    if (t.endsWith(QLatin1String(unit))) {
      const auto n = ECSVGValues::parseNumber(t.chopped(qsizetype(qstrlen(unit))));
      if (!n) return std::nullopt;
      return *n * factor;
    }
  }
  const auto n = ECSVGValues::parseNumber(t);
  // Without a unit only zero has a clear meaning, so "90" is refused while "0" is accepted.
  if (!n || *n != 0) return std::nullopt;
  return 0.0;
}

// The words of a function's arguments, keeping parenthesised parts (colours) whole.
QStringList words(QStringView text) {
  QStringList out;
  QString current;
  int depth = 0;
  for (QChar c : text) {
    if (c == u'(') ++depth;
    if (c == u')') --depth;
    // Separators count only outside parentheses, and a run of them makes no empty words. "2px 3px
    // rgb(0, 0, 0)" gives three words, the last being the whole colour with its commas and spaces.
    if (depth == 0 && (c.isSpace() || c == u',')) {
      if (!current.isEmpty()) out.append(current);
      current.clear();
      continue;
    }
    current += c;
  }
  if (!current.isEmpty()) out.append(current);
  return out;
}
}  // namespace

// Reads the property from left to right, turning each url() or function into a filter of its own,
// and links them through next in the order written. Null means the element is drawn unfiltered.
// One entry that cannot be used gives null for the whole list, never a shortened chain.
std::shared_ptr<const ECSVGFilter> ECSVGResolution::filterList(const ECSVGStyle& style, const ECSVGNode& target,
                                                               const ECSVGContext& ctx) {
  const QString& value = style.filterValue;
  if (value.isEmpty() || value == QLatin1String("none")) return nullptr;
  std::vector<std::shared_ptr<ECSVGFilter>> filters;
  qsizetype i = 0;
  while (i < value.size()) {
    while (i < value.size() && value[i].isSpace()) ++i;
    // Trailing space ends the list here; without this check the search for an opening parenthesis
    // would fail and reject a valid value.
    if (i >= value.size()) break;
    const qsizetype open = value.indexOf(u'(', i);
    if (open < 0) return nullptr;  // malformed: the property is ignored
    const QStringView name = QStringView(value).mid(i, open - i).trimmed();
    qsizetype close = open + 1;
    int depth = 1;
    QChar quote;
    // Looks for the parenthesis that closes this function. Those inside quotes are ignored and
    // nested ones are counted: in "drop-shadow(1px 1px rgb(0, 0, 0)) blur(2px)" the depth rises to
    // 2 at rgb and the scan stops at the second closing one. The depth is lowered inside the
    // condition, so it changes at each unquoted closing parenthesis.
    for (; close < value.size(); ++close) {
      const QChar c = value[close];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'(') {
        ++depth;
      } else if (c == u')' && --depth == 0) {
        break;
      }
    }
    // The scan ran to the end without a break, so the function or a quote inside it was never
    // closed.
    if (close >= value.size()) return nullptr;
    const QStringView arguments = QStringView(value).mid(open + 1, close - open - 1);
    i = close + 1;
    std::shared_ptr<ECSVGFilter> f;
    if (name == QLatin1String("url")) {
      const ECSVGElement* element =
          elementById(ECSVGValues::urlReference(QStringLiteral("url(") + arguments.toString() + u')'));
      // A reference to nothing, or to something that is not a filter, leaves the element unfiltered.
      if (!element || element->name != QLatin1String("filter")) return nullptr;
      f = filterElement(*element, target, ctx);
    } else {
      f = filterFunction(name, arguments, target, style);
    }
    if (!f) return nullptr;
    filters.push_back(std::move(f));
    // Checked after adding, so 16 filters pass and the 17th drops the whole list. Testing inside
    // the loop also stops the work there, however long the property is.
    if (filters.size() > size_t(maxListLength)) {
      warn(ECSVGErrors::text("_SVGImport_FilterTooLong", {QString::number(maxListLength)}));
      return nullptr;
    }
  }
  if (filters.empty()) return nullptr;
  // Every filter was newly made for this list, so setting next cannot alter another element's
  // chain, even when one <filter> is named twice. The size is at least 1 here; for an empty list
  // the unsigned subtraction would wrap around.
  for (size_t k = filters.size() - 1; k > 0; --k) filters[k - 1]->next = filters[k];
  return filters.front();
}

// Works out the filter region from the target's bounds, then turns each child into a primitive.
// The two kinds of failure differ: a filter without primitives makes the element draw nothing,
// while null makes filterList leave it unfiltered.
std::shared_ptr<ECSVGFilter> ECSVGResolution::filterElement(const ECSVGElement& element, const ECSVGNode& target,
                                                            const ECSVGContext& ctx) {
  auto out = std::make_shared<ECSVGFilter>();
  // A filter that its own feImage leads back to draws nothing where the loop closes.
  if (m_referencing.contains(&element)) return out;
  // Must live until the function returns: filterPrimitive can resolve an feImage whose content
  // uses this same filter, and the check above ends that recursion only while the element is still
  // marked.
  const ECSVGReferenceGuard guard(*this, &element);
  const QRectF box = userBounds(target);
  const bool userSpaceRegion = element.attribute(QStringLiteral("filterUnits")) == QLatin1String("userSpaceOnUse");
  const bool boxPrimitives = element.attribute(QStringLiteral("primitiveUnits")) == QLatin1String("objectBoundingBox");
  const double fontSize = 16;
  // A side of a region or subregion: user units (percentages of the viewport) or fractions of the box.
  auto side = [&](const ECSVGElement& e, const char* key, bool userSpace, ECSVGAxis axis,
                  bool origin) -> std::optional<double> {
    const auto l = ECSVGValues::parseLength(e.attribute(QString::fromLatin1(key)));
    if (!l) return std::nullopt;
    // A percentage in user space is taken of the viewport, along the axis the side belongs to.
    if (userSpace) return ECSVGValues::toUserUnits(*l, fontSize, percentReference(ctx.viewport, axis));
    // In box units "10%" and "0.1" mean the same. With a box at x = 10 and 200 wide, either gives
    // 10 + 0.1 * 200 = 30 as an x, but 20 as a width, since sizes do not add the box's origin.
    const double fraction = l->unit == ECSVGUnit::Percent ? l->value / 100 : l->value;
    const double boxOrigin = axis == ECSVGAxis::X ? box.x() : box.y(),
                 boxSize = axis == ECSVGAxis::X ? box.width() : box.height();
    return (origin ? boxOrigin : 0) + fraction * boxSize;
  };
  // The default region reaches a tenth of the box past each side: a 100 by 50 box at the origin
  // gives -10, -5, 120, 60. Each side falls back on its own, so a filter may give just its width
  // and keep the other three.
  const QRectF byDefault(box.x() - 0.1 * box.width(), box.y() - 0.1 * box.height(), 1.2 * box.width(),
                         1.2 * box.height());
  const QRectF userRegion(side(element, "x", userSpaceRegion, ECSVGAxis::X, true).value_or(byDefault.x()),
                          side(element, "y", userSpaceRegion, ECSVGAxis::Y, true).value_or(byDefault.y()),
                          side(element, "width", userSpaceRegion, ECSVGAxis::X, false).value_or(byDefault.width()),
                          side(element, "height", userSpaceRegion, ECSVGAxis::Y, false).value_or(byDefault.height()));
  // A region of no size draws nothing.
  if (!(userRegion.width() > 0 && userRegion.height() > 0)) return out;
  out->userRegion = userRegion;
  // mapRect gives the upright rectangle around the transformed region, so under a rotation this
  // covers more than userRegion does.
  out->region = target.transform.mapRect(userRegion);
  out->linearRGB = linearRGBFrom(&element, m_styleSheet);
  for (const auto& child : element.children) {
    if (child->isText()) continue;
    const ECSVGElement& e = *child;
    ECSVGFilterPrimitive p;
    // The subregion's sides stay unset when the attribute is missing or malformed, so that a
    // missing side can be told from a zero one. primitiveUnits governs them, not filterUnits,
    // which applies to the region alone.
    p.x = side(e, "x", !boxPrimitives, ECSVGAxis::X, true);
    p.y = side(e, "y", !boxPrimitives, ECSVGAxis::Y, true);
    p.width = side(e, "width", !boxPrimitives, ECSVGAxis::X, false);
    p.height = side(e, "height", !boxPrimitives, ECSVGAxis::Y, false);
    // The search starts at the primitive and climbs through the filter element, so a primitive
    // with no value of its own takes the filter's.
    p.linearRGB = linearRGBFrom(&e, m_styleSheet);
    if (!filterPrimitive(e, target, ctx, box, userRegion, boxPrimitives, p)) {
      // Anything else in a filter is no part of its chain.
      if (e.name.startsWith(QLatin1String("fe")))
        warn(ECSVGErrors::text("_SVGImport_FilterPrimitiveLeftOut", {e.name}));
      continue;
    }
    if (p.kind == ECSVGFilterPrimitive::DiffuseLighting || p.kind == ECSVGFilterPrimitive::SpecularLighting) {
      // A surface without a light is an error in the filter: it is not applied.
      bool lit = false;
      for (const auto& l : e.children)
        lit = lit || l->name == QLatin1String("feDistantLight") || l->name == QLatin1String("fePointLight") ||
              l->name == QLatin1String("feSpotLight");
      // Null reaches filterList, so a single unlit surface drops the whole property, including the
      // other filters listed with this one. An unknown primitive, by contrast, is just left out of
      // the chain.
      if (!lit) return nullptr;
    }
    out->primitives.push_back(std::move(p));
    // 64 primitives pass; the 65th discards the filter as a whole, because a chain cut short would
    // draw something else than the file describes.
    if (out->primitives.size() > maxPrimitives) {
      warn(ECSVGErrors::text("_SVGImport_FilterTooLong", {QString::number(maxPrimitives)}));
      return nullptr;
    }
  }
  return out;
}

// Fills p from the element's attributes and returns false when the element is not a primitive
// known here. The caller must have set p's subregion first, because feImage reads it. Units are
// converted to the target's user space on the way, so the primitive no longer depends on
// primitiveUnits.
bool ECSVGResolution::filterPrimitive(const ECSVGElement& e, const ECSVGNode& target, const ECSVGContext& ctx,
                                      const QRectF& box, const QRectF& region, bool boxUnits, ECSVGFilterPrimitive& p) {
  auto numbers = [&](const ECSVGElement& from, const char* key) {
    return ECSVGValues::parseNumberList(from.attribute(QString::fromLatin1(key)));
  };
  auto number = [&](const ECSVGElement& from, const char* key, double fallback) {
    const QList<double> l = numbers(from, key);
    return l.isEmpty() ? fallback : l.first();
  };
  // Factors from primitive units to user units, 1 when they are the same. In box units a deviation
  // of 0.1 on a 200 by 50 box becomes 20 across and 5 down.
  const double unitX = boxUnits ? box.width() : 1, unitY = boxUnits ? box.height() : 1;
  // For lengths that belong to neither axis, such as depth and displacement. In user units it is
  // sqrt((1 + 1) / 2) = 1; a 30 by 40 box gives sqrt(2500 / 2), about 35.4.
  const double unitDiagonal = std::sqrt((unitX * unitX + unitY * unitY) / 2);
  auto colour = [&](const char* key, const char* opacityKey, const QColor& fallback) {
    const QString text = property(e, key, m_styleSheet);
    QColor c = fallback;
    if (text == QLatin1String("currentColor"))
      c = styleInDocument(e).color;
    else if (!text.isEmpty())
      c = ECSVGValues::parseColor(text).value_or(fallback);
    // The opacity multiplies the alpha the colour already has, so half opacity on a half
    // transparent colour leaves a quarter. Values over 1 are capped, and a negative or malformed
    // one leaves the alpha as it was. Lighting passes no key, as it has no opacity property.
    if (opacityKey) {
      if (const auto a = amount(property(e, opacityKey, m_styleSheet), 1)) c.setAlphaF(float(c.alphaF() * std::min(*a, 1.0)));
    }
    return c;
  };
  // Two numbers, the second the first's when it is not given; none when there are none.
  auto pair = [&](const char* key) -> std::optional<std::pair<double, double>> {
    const QList<double> l = numbers(e, key);
    if (l.isEmpty()) return std::nullopt;
    return std::pair(l[0], l.size() > 1 ? l[1] : l[0]);
  };
  p.in = e.attribute(QStringLiteral("in"));
  p.in2 = e.attribute(QStringLiteral("in2"));
  p.result = e.attribute(QStringLiteral("result"));
  auto blur = [&](double fallback) {
    const auto d = pair("stdDeviation").value_or(std::pair(fallback, fallback));
    // A negative deviation turns the blur off; a zero one turns off that direction.
    const bool off = d.first < 0 || d.second < 0;
    p.stdDeviationX = off ? 0 : d.first * unitX;
    p.stdDeviationY = off ? 0 : d.second * unitY;
  };
  const QString& n = e.name;
  if (n == QLatin1String("feGaussianBlur")) {
    p.kind = Primitive::Blur;
    blur(0);
    // Beyond its input's edges a blur sees nothing unless edgeMode says otherwise.
    const QString edges = e.attribute(QStringLiteral("edgeMode")).trimmed();
    // Edge codes are 0 for duplicate, 1 for wrap and 2 for none. feConvolveMatrix uses the same
    // codes but defaults to 0, so the two defaults must not be merged.
    p.mode = edges == QLatin1String("duplicate") ? 0 : edges == QLatin1String("wrap") ? 1 : 2;
  } else if (n == QLatin1String("feOffset")) {
    p.kind = Primitive::Offset;
    p.dx = number(e, "dx", 0) * unitX;
    p.dy = number(e, "dy", 0) * unitY;
  } else if (n == QLatin1String("feFlood")) {
    p.kind = Primitive::Flood;
    p.flood = colour("flood-color", "flood-opacity", Qt::black);
  } else if (n == QLatin1String("feDropShadow")) {
    p.kind = Primitive::DropShadow;
    blur(2);
    p.dx = number(e, "dx", 2) * unitX;
    p.dy = number(e, "dy", 2) * unitY;
    p.flood = colour("flood-color", "flood-opacity", Qt::black);
  } else if (n == QLatin1String("feComposite")) {
    p.kind = Primitive::Composite;
    static const QStringList ops{QStringLiteral("over"), QStringLiteral("in"),  QStringLiteral("out"),
                                 QStringLiteral("atop"), QStringLiteral("xor"), QStringLiteral("arithmetic")};
    // The mode is the operator's place in the list, from 0 for over to 5 for arithmetic, so the
    // order must not change. A missing or unknown operator gives -1, which is raised to 0.
    p.mode = std::max<int>(0, int(ops.indexOf(e.attribute(QStringLiteral("operator")).trimmed())));
    p.k1 = number(e, "k1", 0), p.k2 = number(e, "k2", 0), p.k3 = number(e, "k3", 0), p.k4 = number(e, "k4", 0);
  } else if (n == QLatin1String("feMerge")) {
    p.kind = Primitive::Merge;
    for (const auto& node : e.children)
      if (node->name == QLatin1String("feMergeNode")) p.mergeInputs.append(node->attribute(QStringLiteral("in")));
  } else if (n == QLatin1String("feColorMatrix")) {
    p.kind = Primitive::ColorMatrix;
    const QString type = e.attribute(QStringLiteral("type")).trimmed();
    // The meaning of values depends on type: one number for saturate and hueRotate, twenty for a
    // full matrix, unused for luminanceToAlpha. Missing numbers give the identity, since
    // saturation falls back to 1 and rotation to 0.
    const QList<double> values = numbers(e, "values");
    if (type == QLatin1String("saturate"))
      p.matrix = saturateMatrix(values.isEmpty() ? 1 : std::max(0.0, values[0]));
    else if (type == QLatin1String("hueRotate"))
      p.matrix = hueRotateMatrix(values.value(0));
    else if (type == QLatin1String("luminanceToAlpha"))
      p.matrix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125, 0.7154, 0.0721, 0, 0};
    else if (values.size() == 20)
      p.matrix = values;
    else
      p.matrix = saturateMatrix(1);  // the identity
  } else if (n == QLatin1String("feBlend")) {
    p.kind = Primitive::Blend;
    p.mode = ecSVGBlendMode(e.attribute(QStringLiteral("mode")).trimmed());
  } else if (n == QLatin1String("feComponentTransfer")) {
    p.kind = Primitive::ComponentTransfer;
    static const char* const functions[] = {"feFuncR", "feFuncG", "feFuncB", "feFuncA"};
    for (const auto& f : e.children) {
      for (size_t c = 0; c < 4; ++c) {
        if (f->name != QLatin1String(functions[c])) continue;
        Primitive::Transfer t;
        static const QStringList types{QStringLiteral("identity"), QStringLiteral("table"), QStringLiteral("discrete"),
                                       QStringLiteral("linear"), QStringLiteral("gamma")};
        // The cast takes the list position as the enum value, so the list must stay in the enum's
        // order. A missing or unknown type becomes the first entry, identity.
        t.type = Primitive::Transfer::Type(
            std::max<int>(0, int(types.indexOf(f->attribute(QStringLiteral("type")).trimmed()))));
        t.table = numbers(*f, "tableValues");
        t.slope = number(*f, "slope", 1), t.intercept = number(*f, "intercept", 0);
        t.amplitude = number(*f, "amplitude", 1), t.exponent = number(*f, "exponent", 1),
        t.offset = number(*f, "offset", 0);
        p.transfer[c] = t;  // the last function of a channel counts
      }
    }
  } else if (n == QLatin1String("feMorphology")) {
    p.kind = Primitive::Morphology;
    p.mode = e.attribute(QStringLiteral("operator")).trimmed() == QLatin1String("dilate") ? 1 : 0;
    const auto r = pair("radius").value_or(std::pair(0.0, 0.0));
    // A radius that is not positive turns the primitive off.
    const bool off = !(r.first > 0 && r.second > 0);
    p.radiusX = off ? 0 : r.first * unitX;
    p.radiusY = off ? 0 : r.second * unitY;
  } else if (n == QLatin1String("feTile")) {
    p.kind = Primitive::Tile;
  } else if (n == QLatin1String("feImage")) {
    p.kind = Primitive::Image;
    const QString href = e.attribute(QStringLiteral("href"));
    const QString id = ECSVGValues::localHref(href);
    if (!id.isEmpty()) {
      // An element of the drawing, drawn in the filtered element's user space as a use of it would be, moved
      // to the subregion's corner when it gives one.
      if (const ECSVGElement* referenced = elementById(id)) {
        ECSVGContext imageCtx = ctx;
        // The left factor is applied first: the content is moved in the target's user space and
        // then carried along by the target's transform. In the other order the offset would ignore
        // the target's scale and rotation.
        imageCtx.transform = QTransform::fromTranslate(p.x.value_or(0), p.y.value_or(0)) * target.transform;
        imageCtx.inClip = false;
        // The referenced element inherits from its own place in the document, not from the filter
        // or from the element being filtered.
        const ECSVGStyle parentStyle = referenced->parent ? styleInDocument(*referenced->parent) : ECSVGStyle();
        p.image = resolveElement(*referenced, parentStyle, imageCtx);
      }
    } else if (const QImage picture = this->picture(href); !picture.isNull()) {
      // The picture fills the subregion (by default the filter region) as preserveAspectRatio says.
      const QRectF viewport(p.x.value_or(region.x()), p.y.value_or(region.y()), p.width.value_or(region.width()),
                            p.height.value_or(region.height()));
      if (viewport.width() > 0 && viewport.height() > 0) {
        const auto ratio = ECSVGValues::parsePreserveAspectRatio(e.attribute(QStringLiteral("preserveAspectRatio")));
        const QRectF own(0, 0, picture.width(), picture.height());
        auto node = std::make_shared<ECSVGNode>();
        node->kind = ECSVGNode::Image;
        node->transform = target.transform;
        node->image = picture;
        node->imageRect = ECSVGValues::viewBoxTransform(own, ratio, viewport).mapRect(own);
        // Only slice can reach past the viewport and need a clip. A 200 by 100 picture sliced into
        // a 100 by 100 viewport keeps its size and overhangs by 100, while meet would shrink it to
        // 100 by 50 and none would stretch it to fit exactly.
        if (ratio.slice && !ratio.none) node->imageClip = viewport;
        p.image = node;
      }
    }
  } else if (n == QLatin1String("feTurbulence")) {
    p.kind = Primitive::Turbulence;
    const auto f = pair("baseFrequency").value_or(std::pair(0.0, 0.0));
    // A frequency counts per unit, so it is divided where lengths are multiplied: 2 per box width
    // on a box 100 wide is 0.02 per user unit.
    p.baseFrequencyX = std::max(0.0, f.first) / unitX;
    p.baseFrequencyY = std::max(0.0, f.second) / unitY;
    // Clamped while still a double, because converting a number too large for int is undefined; a
    // fraction is then cut off, so 3.7 gives 3.
    p.octaves = int(std::clamp(number(e, "numOctaves", 1), 0.0, 1e6));
    p.seed = number(e, "seed", 0);
    p.stitchTiles = e.attribute(QStringLiteral("stitchTiles")).trimmed() == QLatin1String("stitch");
    p.mode = e.attribute(QStringLiteral("type")).trimmed() == QLatin1String("fractalNoise") ? 1 : 0;
  } else if (n == QLatin1String("feDisplacementMap")) {
    p.kind = Primitive::DisplacementMap;
    p.scale = number(e, "scale", 0) * unitDiagonal;
    auto channel = [&](const char* key) {
      const int c = int(QStringLiteral("RGBA").indexOf(e.attribute(QString::fromLatin1(key)).trimmed()));
      // The length test is needed because indexOf finds an empty string at 0 and "GB" at 1. Only a
      // single letter of RGBA counts, so "G" gives 1; everything else means alpha, 3.
      return e.attribute(QString::fromLatin1(key)).trimmed().size() == 1 && c >= 0 ? c : 3;
    };
    p.xChannel = channel("xChannelSelector");
    p.yChannel = channel("yChannelSelector");
  } else if (n == QLatin1String("feConvolveMatrix")) {
    p.kind = Primitive::ConvolveMatrix;
    const auto order = pair("order").value_or(std::pair(3.0, 3.0));
    p.orderX = int(std::clamp(order.first, 0.0, 1e4));
    p.orderY = int(std::clamp(order.second, 0.0, 1e4));
    p.matrix = numbers(e, "kernelMatrix");
    // The default target is the middle cell, rounded down and counted from zero: 1 for an order of
    // 3, 2 for an order of 4.
    p.targetX = int(number(e, "targetX", std::floor(p.orderX / 2.0)));
    p.targetY = int(number(e, "targetY", std::floor(p.orderY / 2.0)));
    p.divisor = number(e, "divisor", 0);
    p.bias = number(e, "bias", 0);
    const QString edges = e.attribute(QStringLiteral("edgeMode")).trimmed();
    p.mode = edges == QLatin1String("wrap") ? 1 : edges == QLatin1String("none") ? 2 : 0;
    p.preserveAlpha = e.attribute(QStringLiteral("preserveAlpha")).trimmed() == QLatin1String("true");
    // A kernel that does not fill its order, or a target outside it, turns the primitive off.
    if (p.orderX < 1 || p.orderY < 1 || p.matrix.size() != qsizetype(p.orderX) * p.orderY || p.targetX < 0 ||
        p.targetX >= p.orderX || p.targetY < 0 || p.targetY >= p.orderY)
      p.matrix.clear();
  } else if (n == QLatin1String("feDiffuseLighting") || n == QLatin1String("feSpecularLighting")) {
    const bool specular = n == QLatin1String("feSpecularLighting");
    p.kind = specular ? Primitive::SpecularLighting : Primitive::DiffuseLighting;
    p.surfaceScale = number(e, "surfaceScale", 1);
    // A negative constant is raised to 0, and the exponent is held between 1 and 128.
    p.lightingConstant = std::max(0.0, number(e, specular ? "specularConstant" : "diffuseConstant", 1));
    p.specularExponent = std::clamp(number(e, "specularExponent", 1), 1.0, 128.0);
    p.flood = colour("lighting-color", nullptr, Qt::white);
    for (const auto& l : e.children) {
      Primitive::Light light;
      if (l->name == QLatin1String("feDistantLight")) {
        light.type = Primitive::Light::Distant;
        light.azimuth = number(*l, "azimuth", 0);
        light.elevation = number(*l, "elevation", 0);
      } else if (l->name == QLatin1String("fePointLight") || l->name == QLatin1String("feSpotLight")) {
        light.type = l->name == QLatin1String("fePointLight") ? Primitive::Light::Point : Primitive::Light::Spot;
        // In box units a light's position is measured from the box's corner: x = 0.5 on a box at
        // 10 and 200 wide gives 110. Depth has no origin to add and is scaled by the diagonal.
        const double ox = boxUnits ? box.x() : 0, oy = boxUnits ? box.y() : 0;
        light.x = ox + number(*l, "x", 0) * unitX, light.y = oy + number(*l, "y", 0) * unitY,
        light.z = number(*l, "z", 0) * unitDiagonal;
        light.pointsAtX = ox + number(*l, "pointsAtX", 0) * unitX,
        light.pointsAtY = oy + number(*l, "pointsAtY", 0) * unitY;
        light.pointsAtZ = number(*l, "pointsAtZ", 0) * unitDiagonal;
        light.spotExponent = number(*l, "specularExponent", 1);
        // Set only when given, so a spot light without a cone limit keeps the field's default
        // instead of getting a cone of zero.
        if (const QList<double> cone = numbers(*l, "limitingConeAngle"); !cone.isEmpty())
          light.coneAngle = cone.first();
      } else {
        continue;
      }
      p.light = light;
      break;  // the first light counts
    }
  } else {
    return false;
  }
  if (p.kind == Primitive::ConvolveMatrix || p.kind == Primitive::DiffuseLighting ||
      p.kind == Primitive::SpecularLighting) {
    // Cells that are not positive leave the picture's own pixels as the kernel's unit.
    if (const auto k = pair("kernelUnitLength"); k && k->first > 0 && k->second > 0 &&
                                                 ECSVGValues::isFiniteBounded(k->first) && ECSVGValues::isFiniteBounded(k->second))
      p.kernelUnit = std::pair(k->first * unitX, k->second * unitY);
  }
  return true;
}

// Builds a filter of a single primitive from a filter function, with no element behind it. Null
// means a wrong name or argument, and filterList then ignores the whole property.
std::shared_ptr<ECSVGFilter> ECSVGResolution::filterFunction(QStringView name, QStringView arguments,
                                                             const ECSVGNode& target, const ECSVGStyle& style) {
  ECSVGFilterPrimitive p;
  double spread = 0;  // how far the result reaches past the element (user units)
  const QStringList args = words(arguments);
  auto length = [&](const QString& text) -> std::optional<double> {
    const auto l = ECSVGValues::parseLength(text);
    // Percentages are refused because these functions give them nothing to refer to, which is also
    // why the reference passed below can be 0. Font-relative lengths use the element's own font
    // size.
    if (!l || l->unit == ECSVGUnit::Percent) return std::nullopt;
    return ECSVGValues::toUserUnits(*l, style.fontSize, 0);
  };
  auto colourMatrix = [&](QList<double> m) {
    p.kind = ECSVGFilterPrimitive::ColorMatrix;
    p.matrix = std::move(m);
  };
  if (name == QLatin1String("blur")) {
    const auto sigma = args.isEmpty() ? std::optional(0.0) : length(args.first());
    // blur() with no argument is valid and means zero; a second argument, a negative length or a
    // malformed one is not.
    if (!sigma || *sigma < 0 || args.size() > 1) return nullptr;
    p.kind = ECSVGFilterPrimitive::Blur;
    p.mode = 2;  // no edges repeated
    p.stdDeviationX = p.stdDeviationY = *sigma;
    // Almost all of a Gaussian lies within three deviations, so this is how far the blur is taken
    // to spread.
    spread = 3 * *sigma;
  } else if (name == QLatin1String("drop-shadow")) {
    QList<double> lengths;
    QString colourText;
    // Sorting words into lengths and colour lets the colour stand before or after the lengths:
    // "red 2px 3px" gives the lengths 2 and 3 and the colour "red". A misspelt length ends up in
    // the colour text and makes it fail to parse.
    for (const QString& a : args) {
      if (const auto l = length(a))
        lengths.append(*l);
      else
        colourText += (colourText.isEmpty() ? QString() : QStringLiteral(" ")) + a;
    }
    if (lengths.size() < 2 || lengths.size() > 3 || (lengths.size() == 3 && lengths[2] < 0)) return nullptr;
    QColor c = style.color;
    if (!colourText.isEmpty() && colourText != QLatin1String("currentColor")) {
      const auto parsed = ECSVGValues::parseColor(colourText);
      if (!parsed) return nullptr;
      c = *parsed;
    }
    p.kind = ECSVGFilterPrimitive::DropShadow;
    p.dx = lengths[0], p.dy = lengths[1];
    // The blur length is the standard deviation, as for blur().
    p.stdDeviationX = p.stdDeviationY = lengths.value(2);
    p.flood = c;
    // The shadow is both moved and blurred, so the reaches add up: offsets 3 and 4 with a
    // deviation of 2 give 6 + 5 = 11.
    spread = 3 * p.stdDeviationX + std::hypot(p.dx, p.dy);
  } else {
    const bool angular = name == QLatin1String("hue-rotate");
    if (args.size() > 1) return nullptr;
    // With no argument an amount counts as 1, the full effect for grayscale or sepia, and an angle
    // as 0.
    const std::optional<double> a = angular ? angle(args.value(0)) : amount(args.value(0), 1);
    if (!a) return nullptr;
    // Grayscale, sepia, invert and opacity stop at 1. Saturate, brightness and contrast take the
    // uncapped amount, since values above 1 strengthen them.
    const double clamped = std::min(*a, 1.0);
    if (name == QLatin1String("grayscale")) {
      colourMatrix(mixedMatrix({0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722}, clamped));
    } else if (name == QLatin1String("sepia")) {
      colourMatrix(mixedMatrix({0.393, 0.769, 0.189, 0.349, 0.686, 0.168, 0.272, 0.534, 0.131}, clamped));
    } else if (name == QLatin1String("saturate")) {
      colourMatrix(saturateMatrix(*a));
    } else if (angular) {
      colourMatrix(hueRotateMatrix(*a));
    } else if (name == QLatin1String("invert") || name == QLatin1String("opacity")) {
      p.kind = ECSVGFilterPrimitive::ComponentTransfer;
      ECSVGFilterPrimitive::Transfer t;
      t.type = ECSVGFilterPrimitive::Transfer::Table;
      if (name == QLatin1String("invert")) {
        // A two-entry table runs straight from its value at 0 to its value at 1. invert(1) gives 1
        // to 0, a full inversion, and invert(0.5) gives 0.5 throughout. Alpha is left alone.
        t.table = {clamped, 1 - clamped};
        p.transfer[0] = p.transfer[1] = p.transfer[2] = t;
      } else {
        // Scales alpha alone: 0 stays 0 and full alpha becomes the amount.
        t.table = {0, clamped};
        p.transfer[3] = t;
      }
    } else if (name == QLatin1String("brightness")) {
      p.kind = ECSVGFilterPrimitive::ComponentTransfer;
      p.transfer[0] = p.transfer[1] = p.transfer[2] = linearTransfer(*a, 0);
    } else if (name == QLatin1String("contrast")) {
      p.kind = ECSVGFilterPrimitive::ComponentTransfer;
      // The intercept keeps mid grey fixed. For an amount of 2 it is -0.5, so 0.5 stays 0.5 while
      // 0.75 rises to 1.
      p.transfer[0] = p.transfer[1] = p.transfer[2] = linearTransfer(*a, 0.5 - 0.5 * *a);
    } else {
      return nullptr;  // an unknown function makes the property invalid
    }
  }
  auto out = std::make_shared<ECSVGFilter>();
  // The region holds the element, its lines and what the function spreads.
  const QRectF box = userBounds(target);
  // The larger side is used for both directions, so a thin element still gets room. A 100 by 40
  // box with a blur of 5 gets a margin of 100 + 15 = 115 and a region of 330 by 270.
  const double margin = std::max(box.width(), box.height()) + spread;
  out->userRegion = box.adjusted(-margin, -margin, margin, margin);
  out->region = target.transform.mapRect(out->userRegion);
  out->primitives.push_back(p);
  return out;
}
