// Computed style: presentation attributes, then style sheet rules, then the style attribute; inherit and
// currentColor resolved; lengths in user units.
#include "ECSVGResolverPrivate.h"

#include <cmath>

namespace {

const QSet<QString>& styleProperties() {
  static const QSet<QString> names = {
      QStringLiteral("fill"), QStringLiteral("fill-opacity"), QStringLiteral("fill-rule"), QStringLiteral("clip-rule"),
      QStringLiteral("stroke"), QStringLiteral("stroke-width"), QStringLiteral("stroke-linecap"),
      QStringLiteral("stroke-linejoin"), QStringLiteral("stroke-miterlimit"), QStringLiteral("stroke-dasharray"),
      QStringLiteral("stroke-dashoffset"), QStringLiteral("stroke-opacity"), QStringLiteral("color"),
      QStringLiteral("visibility"), QStringLiteral("font-family"), QStringLiteral("font-size"),
      QStringLiteral("font-weight"), QStringLiteral("font-style"), QStringLiteral("text-anchor"),
      QStringLiteral("opacity"), QStringLiteral("display"), QStringLiteral("clip-path"), QStringLiteral("mask"),
      QStringLiteral("stop-color"), QStringLiteral("stop-opacity"), QStringLiteral("overflow"), QStringLiteral("font")};
  return names;
}

double opacityValue(const QString& v, double fallback) {
  QString t = v.trimmed();
  double scale = 1;
  if (t.endsWith(u'%')) {
    t.chop(1);
    scale = 0.01;
  }
  const auto n = ECSVGValues::parseNumber(t);
  return n ? std::clamp(*n * scale, 0.0, 1.0) : fallback;
}

int fontWeightValue(const QString& v, int parent) {
  if (v == QLatin1String("normal")) return 400;
  if (v == QLatin1String("bold")) return 700;
  if (v == QLatin1String("bolder")) return std::min(900, parent + 300);
  if (v == QLatin1String("lighter")) return std::max(100, parent - 300);
  const auto n = ECSVGValues::parseNumber(v);
  return n ? std::clamp(int(std::lround(*n)), 1, 1000) : parent;
}

QStringList fontFamiliesValue(const QString& v) {
  QStringList out;
  for (QString f : v.split(u',', Qt::SkipEmptyParts)) {
    f = f.trimmed();
    if (f.size() >= 2 && (f.front() == u'"' || f.front() == u'\'') && f.back() == f.front()) f = f.mid(1, f.size() - 2);
    if (!f.isEmpty()) out.append(f);
  }
  return out;
}

}  // namespace

double ECSVGResolution::percentReference(const QSizeF& viewport, ECSVGAxis axis) {
  switch (axis) {
    case ECSVGAxis::X: return viewport.width();
    case ECSVGAxis::Y: return viewport.height();
    case ECSVGAxis::Diagonal:
      return std::sqrt((viewport.width() * viewport.width() + viewport.height() * viewport.height()) / 2);
  }
  return 0;
}

double ECSVGResolution::length(const ECSVGElement& e, const char* attribute, const ECSVGStyle& style,
                               const ECSVGContext& ctx, ECSVGAxis axis, double fallback) const {
  const auto l = ECSVGValues::parseLength(e.attribute(QString::fromLatin1(attribute)));
  if (!l) return fallback;
  return ECSVGValues::toUserUnits(*l, style.fontSize, percentReference(ctx.viewport, axis));
}

ECSVGStyle ECSVGResolution::computeStyle(const ECSVGElement& e, const ECSVGStyle& parent, const ECSVGContext& ctx) {
  ECSVGStyle s = parent;
  s.opacity = 1;
  s.displayNone = false;
  s.clipPathId.clear();
  s.maskId.clear();
  s.stopColor = Qt::black;
  s.stopOpacity = 1;
  s.overflowVisible = false;

  // Later declarations win: attributes, then rules by specificity, then the style attribute.
  QHash<QString, QString> declared;
  for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it)
    if (styleProperties().contains(it.key())) declared.insert(it.key(), it.value().trimmed());
  if (!m_styleSheet.isEmpty())
    for (const auto& d : m_styleSheet.declarationsFor(e)) declared.insert(d.first, d.second);
  for (const auto& d : ECSVGStyleSheet::parseDeclarations(e.attribute(QStringLiteral("style")))) declared.insert(d.first, d.second);
  if (declared.isEmpty()) return s;

  // An element declares a handful of properties: scanning them beats building a key string for each of the
  // many properties asked about below.
  auto value = [&](const char* name) -> std::optional<QString> {
    const QLatin1StringView key(name);
    for (auto it = declared.cbegin(); it != declared.cend(); ++it) {
      if (it.key() != key) continue;
      if (it->isEmpty() || *it == QLatin1String("inherit")) return std::nullopt;
      return *it;
    }
    return std::nullopt;
  };
  const double diagonal = percentReference(ctx.viewport, ECSVGAxis::Diagonal);

  if (auto v = value("font-size")) {
    if (const auto l = ECSVGValues::parseLength(*v)) {
      const double size = l->unit == ECSVGUnit::Percent ? parent.fontSize * l->value / 100.0
                                                        : ECSVGValues::toUserUnits(*l, parent.fontSize, 0);
      if (size > 0 && ECSVGValues::isFiniteBounded(size)) s.fontSize = size;
    }
  }
  if (auto v = value("color")) s.color = ECSVGValues::parseColor(*v).value_or(s.color);
  if (auto v = value("fill")) {
    s.fill = parsePaint(*v, s, parent.fill);
    s.fillUsesCurrentColor = *v == QLatin1String("currentColor");
  }
  if (auto v = value("stroke")) {
    s.stroke.paint = parsePaint(*v, s, parent.stroke.paint);
    s.strokeUsesCurrentColor = *v == QLatin1String("currentColor");
  }
  if (s.fillUsesCurrentColor) s.fill = ECSVGPaint{ECSVGPaint::Color, s.color, {}};
  if (s.strokeUsesCurrentColor) s.stroke.paint = ECSVGPaint{ECSVGPaint::Color, s.color, {}};
  if (auto v = value("fill-opacity")) s.fillOpacity = opacityValue(*v, s.fillOpacity);
  if (auto v = value("stroke-opacity")) s.stroke.opacity = opacityValue(*v, s.stroke.opacity);
  if (auto v = value("opacity")) s.opacity = opacityValue(*v, 1);
  if (auto v = value("fill-rule")) s.fillRule = *v == QLatin1String("evenodd") ? Qt::OddEvenFill : Qt::WindingFill;
  if (auto v = value("clip-rule")) s.clipRule = *v == QLatin1String("evenodd") ? Qt::OddEvenFill : Qt::WindingFill;
  if (auto v = value("stroke-width")) {
    if (const auto l = ECSVGValues::parseLength(*v)) {
      const double w = ECSVGValues::toUserUnits(*l, s.fontSize, diagonal);
      if (w >= 0) s.stroke.width = w;
    }
  }
  if (auto v = value("stroke-linecap"))
    s.stroke.cap = *v == QLatin1String("round") ? Qt::RoundCap : *v == QLatin1String("square") ? Qt::SquareCap : Qt::FlatCap;
  if (auto v = value("stroke-linejoin"))
    s.stroke.join = *v == QLatin1String("round") ? Qt::RoundJoin : *v == QLatin1String("bevel") ? Qt::BevelJoin : Qt::SvgMiterJoin;
  if (auto v = value("stroke-miterlimit")) {
    const auto n = ECSVGValues::parseNumber(*v);
    if (n && *n >= 1) s.stroke.miterLimit = *n;
  }
  if (auto v = value("stroke-dasharray")) {
    QList<double> dashes;
    bool valid = *v != QLatin1String("none");
    for (const ECSVGLength& l : ECSVGValues::parseLengthList(*v)) {
      const double d = ECSVGValues::toUserUnits(l, s.fontSize, diagonal);
      if (d < 0) valid = false;
      dashes.append(d);
    }
    double total = 0;
    for (double d : dashes) total += d;
    if (!valid || total <= 0 || dashes.size() > 1000) dashes.clear();
    if (dashes.size() % 2 == 1) dashes += QList<double>(dashes);
    s.stroke.dashes = dashes;
  }
  if (auto v = value("stroke-dashoffset")) {
    if (const auto l = ECSVGValues::parseLength(*v)) s.stroke.dashOffset = ECSVGValues::toUserUnits(*l, s.fontSize, diagonal);
  }
  if (auto v = value("visibility")) s.visible = *v == QLatin1String("visible");
  if (auto v = value("display")) s.displayNone = *v == QLatin1String("none");
  if (auto v = value("overflow")) s.overflowVisible = *v == QLatin1String("visible") || *v == QLatin1String("auto");
  if (auto v = value("font-family")) {
    const QStringList families = fontFamiliesValue(*v);
    if (!families.isEmpty()) s.fontFamilies = families;
  }
  if (auto v = value("font-weight")) s.fontWeight = fontWeightValue(*v, parent.fontWeight);
  if (auto v = value("font-style")) s.italic = *v == QLatin1String("italic") || *v == QLatin1String("oblique");
  if (auto v = value("text-anchor"))
    s.textAnchor = *v == QLatin1String("middle") ? 0.5 : *v == QLatin1String("end") ? 1.0 : 0.0;
  if (auto v = value("clip-path")) s.clipPathId = ECSVGValues::urlReference(*v);
  if (auto v = value("mask")) s.maskId = ECSVGValues::urlReference(*v);
  if (auto v = value("stop-color")) {
    if (*v == QLatin1String("currentColor")) s.stopColor = s.color;
    else s.stopColor = ECSVGValues::parseColor(v->section(u' ', 0, 0)).value_or(Qt::black);
  }
  if (auto v = value("stop-opacity")) s.stopOpacity = opacityValue(*v, 1);
  return s;
}
