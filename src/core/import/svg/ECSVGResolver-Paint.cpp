// Paint values and gradients (href inheritance of attributes and stops, units, spread, transform).
#include "ECSVGResolverPrivate.h"

namespace {

bool isGradient(const ECSVGElement* e) {
  return e && (e->name == QLatin1String("linearGradient") || e->name == QLatin1String("radialGradient"));
}

}  // namespace

QString ECSVGResolution::inheritedAttribute(const QList<const ECSVGElement*>& chain, const QString& key) {
  for (const ECSVGElement* e : chain)
    if (e->hasAttribute(key)) return e->attribute(key);
  return {};
}

QList<const ECSVGElement*> ECSVGResolution::hrefChain(const ECSVGElement& first) const {
  // Both gradient elements are of one kind: a radial gradient inherits from a linear one.
  auto kind = [](const ECSVGElement* e) { return isGradient(e) ? QStringLiteral("gradient") : e->name; };
  QList<const ECSVGElement*> chain;
  for (const ECSVGElement* e = &first; e && kind(e) == kind(&first) && !chain.contains(e) && chain.size() < 64;
       e = elementById(ECSVGValues::localHref(e->attribute(QStringLiteral("href")))))
    chain.append(e);
  return chain;
}

ECSVGPaint ECSVGResolution::parsePaint(QStringView value, const ECSVGStyle& current, const ECSVGPaint& inherited) {
  const QStringView v = value.trimmed();
  if (v == QLatin1String("none")) return {};
  if (v == QLatin1String("currentColor")) return {ECSVGPaint::Color, current.color, {}};
  // Outside a marker's or a use's content there is no context element: nothing is painted.
  if (v == QLatin1String("context-fill")) return m_contextPaint ? m_contextPaint->fill : ECSVGPaint{};
  if (v == QLatin1String("context-stroke")) return m_contextPaint ? m_contextPaint->stroke : ECSVGPaint{};
  if (v.startsWith(QLatin1String("url("))) {
    QString fallback;
    const QString id = ECSVGValues::urlReference(v, &fallback);
    if (auto g = gradient(id, ECSVGContext{QTransform(), QSizeF(), false})) {
      if (g->stops.isEmpty()) return {};
      // One stop, or a gradient of no length or radius, paints the (last) stop's colour.
      if (g->stops.size() == 1 || (g->radial ? g->radius == 0 : g->p1 == g->p2))
        return {ECSVGPaint::Color, g->stops.last().second, {}};
      return {ECSVGPaint::Gradient, QColor(), g};
    }
    if (auto p = pattern(id)) {
      ECSVGPaint paint;
      if (!p->content) return paint;  // a pattern without content paints nothing
      paint.kind = ECSVGPaint::Pattern;
      paint.pattern = p;
      return paint;
    }
    // Missing references, patterns and anything else we cannot draw use the fallback.
    if (fallback.isEmpty() || fallback == QLatin1String("none")) return {};
    return parsePaint(fallback, current, inherited);
  }
  // "#abc icc-color(…)": the sRGB colour is the first word, or the first function ("rgb(1, 2, 3)") whole.
  const qsizetype open = v.indexOf(u'('), close = v.indexOf(u')');
  const QStringView colour = open > 0 && close > open && v.left(open).trimmed().size() == open ? v.left(close + 1) : ECSVGValues::firstWord(v);
  if (const auto c = ECSVGValues::parseColor(colour)) return {ECSVGPaint::Color, *c, {}};
  return inherited;
}

ECSVGStyle ECSVGResolution::styleInDocument(const ECSVGElement& e) {
  std::vector<const ECSVGElement*> chain;
  for (const ECSVGElement* p = &e; p && chain.size() <= size_t(m_limits.maxDepth); p = p->parent) chain.push_back(p);
  ECSVGStyle style;
  ECSVGContext ctx;
  ctx.viewport = m_rootViewport;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) style = computeStyle(**it, style, ctx);
  return style;
}

std::shared_ptr<const ECSVGGradient> ECSVGResolution::gradient(const QString& id, const ECSVGContext&) {
  if (id.isEmpty()) return nullptr;
  if (const auto it = m_gradients.constFind(id); it != m_gradients.cend()) return *it;
  m_gradients.insert(id, nullptr);  // a reference back to this id while it resolves finds "none"
  const ECSVGElement* element = elementById(id);
  if (!isGradient(element)) return nullptr;

  const QList<const ECSVGElement*> chain = hrefChain(*element);

  auto g = std::make_shared<ECSVGGradient>();
  g->radial = element->name == QLatin1String("radialGradient");
  g->objectBoundingBox = inheritedAttribute(chain, QStringLiteral("gradientUnits")) != QLatin1String("userSpaceOnUse");
  g->gradientTransform = ECSVGValues::parseTransform(inheritedAttribute(chain, QStringLiteral("gradientTransform"))).value_or(QTransform());
  const QString spread = inheritedAttribute(chain, QStringLiteral("spreadMethod"));
  g->spread = spread == QLatin1String("reflect") ? QGradient::ReflectSpread
              : spread == QLatin1String("repeat") ? QGradient::RepeatSpread : QGradient::PadSpread;

  // Bounding-box units take fractions; user-space percentages refer to the root viewport.
  const QSizeF viewport = m_rootViewport;
  auto coordinate = [&](const char* key, const QString& fallback, ECSVGAxis axis) {
    QString text = inheritedAttribute(chain, QString::fromLatin1(key));
    if (text.isEmpty()) text = fallback;
    const auto l = ECSVGValues::parseLength(text).value_or(ECSVGValues::parseLength(fallback).value_or(ECSVGLength{}));
    if (g->objectBoundingBox) return l.unit == ECSVGUnit::Percent ? l.value / 100.0 : l.value;
    return ECSVGValues::toUserUnits(l, 16, percentReference(viewport, axis));
  };
  if (g->radial) {
    g->p1 = QPointF(coordinate("cx", QStringLiteral("50%"), ECSVGAxis::X), coordinate("cy", QStringLiteral("50%"), ECSVGAxis::Y));
    g->radius = coordinate("r", QStringLiteral("50%"), ECSVGAxis::Diagonal);
    g->focalRadius = std::max(0.0, coordinate("fr", QStringLiteral("0%"), ECSVGAxis::Diagonal));
    const QString fx = inheritedAttribute(chain, QStringLiteral("fx")), fy = inheritedAttribute(chain, QStringLiteral("fy"));
    g->p2 = QPointF(fx.isEmpty() ? g->p1.x() : coordinate("fx", QString(), ECSVGAxis::X),
                    fy.isEmpty() ? g->p1.y() : coordinate("fy", QString(), ECSVGAxis::Y));
  } else {
    g->p1 = QPointF(coordinate("x1", QStringLiteral("0%"), ECSVGAxis::X), coordinate("y1", QStringLiteral("0%"), ECSVGAxis::Y));
    g->p2 = QPointF(coordinate("x2", QStringLiteral("100%"), ECSVGAxis::X), coordinate("y2", QStringLiteral("0%"), ECSVGAxis::Y));
  }

  // Stops come from the first gradient of the chain that has any.
  for (const ECSVGElement* e : chain) {
    double last = 0;
    for (const auto& child : e->children) {
      if (child->name != QLatin1String("stop")) continue;
      // A stop's currentColor is the colour its own ancestors give it.
      const ECSVGStyle stopStyle = styleInDocument(*child);
      QString offsetText = child->attribute(QStringLiteral("offset")).trimmed();
      double scale = 1;
      if (offsetText.endsWith(u'%')) {
        offsetText.chop(1);
        scale = 0.01;
      }
      double offset = std::max(last, std::clamp(ECSVGValues::parseNumber(offsetText).value_or(0) * scale, 0.0, 1.0));
      // Qt merges stops at one position; a hair apart keeps a hard colour change.
      if (!g->stops.isEmpty() && offset <= g->stops.last().first) offset = std::min(1.0, g->stops.last().first + 1e-6);
      last = offset;
      QColor c = stopStyle.stopColor;
      c.setAlphaF(float(c.alphaF() * stopStyle.stopOpacity));
      g->stops.append({offset, c});
    }
    if (!g->stops.isEmpty()) break;
  }
  m_gradients.insert(id, g);
  return g;
}
