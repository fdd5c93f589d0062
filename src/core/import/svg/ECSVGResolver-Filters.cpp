// Filter elements: the primitives drop shadows and glows are made of, and the region they draw into.
#include "ECSVGResolverPrivate.h"

#include <QtMath>

namespace {
// Chains longer than this are not what drawings use; they draw unfiltered rather than slowly.
constexpr size_t maxPrimitives = 32;

std::optional<QColor> floodColor(const ECSVGElement& e, const ECSVGDeclarations& style) {
  QString colour = e.attribute(QStringLiteral("flood-color")), opacity = e.attribute(QStringLiteral("flood-opacity"));
  for (const auto& d : style) {
    if (d.first == QLatin1String("flood-color")) colour = d.second;
    if (d.first == QLatin1String("flood-opacity")) opacity = d.second;
  }
  QColor c = colour.isEmpty() ? QColor(Qt::black) : ECSVGValues::parseColor(colour).value_or(QColor(Qt::black));
  if (!opacity.isEmpty()) {
    const auto numbers = ECSVGValues::parseNumberList(opacity);
    if (!numbers.isEmpty()) c.setAlphaF(float(c.alphaF() * std::clamp(numbers.first(), 0.0, 1.0)));
  }
  return c;
}

QList<double> saturateMatrix(double s) {
  return {0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s, 0, 0, 0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s, 0, 0,
          0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s, 0, 0, 0, 0, 0, 1, 0};
}

QList<double> hueRotateMatrix(double degrees) {
  const double c = std::cos(qDegreesToRadians(degrees)), s = std::sin(qDegreesToRadians(degrees));
  return {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928, 0, 0,
          0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283, 0, 0,
          0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072, 0, 0,
          0, 0, 0, 1, 0};
}
}  // namespace

std::shared_ptr<const ECSVGFilter> ECSVGResolution::filter(const QString& id, const ECSVGNode& target) {
  const ECSVGElement* element = elementById(id);
  // A reference to something that is not a filter, or to nothing, disables the element's rendering in SVG;
  // drawing it unfiltered loses less of a drawing that a later tool broke.
  if (!element || element->name != QLatin1String("filter")) return nullptr;
  auto out = std::make_shared<ECSVGFilter>();
  const QRectF box = userBounds(target);
  const bool userSpaceRegion = element->attribute(QStringLiteral("filterUnits")) == QLatin1String("userSpaceOnUse");
  const bool boxPrimitives = element->attribute(QStringLiteral("primitiveUnits")) == QLatin1String("objectBoundingBox");
  auto regionValue = [&](const char* key, double fallback, double boxOrigin, double boxSize) {
    const auto l = ECSVGValues::parseLength(element->attribute(QString::fromLatin1(key)));
    if (!l) return userSpaceRegion ? fallback : boxOrigin + fallback * boxSize;
    if (userSpaceRegion) return l->value;
    const double fraction = l->unit == ECSVGUnit::Percent ? l->value / 100 : l->value;
    return boxOrigin + fraction * boxSize;
  };
  auto regionSize = [&](const char* key, double boxSize) {
    const auto l = ECSVGValues::parseLength(element->attribute(QString::fromLatin1(key)));
    if (!l) return 1.2 * boxSize;
    if (userSpaceRegion) return l->value;
    return (l->unit == ECSVGUnit::Percent ? l->value / 100 : l->value) * boxSize;
  };
  const QRectF userRegion(regionValue("x", userSpaceRegion ? box.x() - 0.1 * box.width() : -0.1, box.x(), box.width()),
                          regionValue("y", userSpaceRegion ? box.y() - 0.1 * box.height() : -0.1, box.y(), box.height()),
                          regionSize("width", box.width()), regionSize("height", box.height()));
  if (userRegion.isEmpty()) return nullptr;
  out->userRegion = userRegion;
  out->region = target.transform.mapRect(userRegion);
  // Drawing editors write the colour space in the filter's style attribute.
  QString space = element->attribute(QStringLiteral("color-interpolation-filters"));
  for (const auto& d : ECSVGStyleSheet::parseDeclarations(element->attribute(QStringLiteral("style"))))
    if (d.first == QLatin1String("color-interpolation-filters")) space = d.second;
  out->linearRGB = space.trimmed() != QLatin1String("sRGB");
  const double unitX = boxPrimitives ? box.width() : 1, unitY = boxPrimitives ? box.height() : 1;

  for (const auto& child : element->children) {
    if (child->isText()) continue;
    const ECSVGElement& e = *child;
    const ECSVGDeclarations style = ECSVGStyleSheet::parseDeclarations(e.attribute(QStringLiteral("style")));
    ECSVGFilterPrimitive p;
    p.in = e.attribute(QStringLiteral("in"));
    p.in2 = e.attribute(QStringLiteral("in2"));
    p.result = e.attribute(QStringLiteral("result"));
    const QString& n = e.name;
    if (n == QLatin1String("feGaussianBlur")) {
      p.kind = ECSVGFilterPrimitive::Blur;
      const auto d = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("stdDeviation")));
      if (!d.isEmpty()) {
        p.stdDeviationX = std::max(0.0, d[0]) * unitX;
        p.stdDeviationY = std::max(0.0, d.size() > 1 ? d[1] : d[0]) * unitY;
      }
    } else if (n == QLatin1String("feOffset")) {
      p.kind = ECSVGFilterPrimitive::Offset;
      p.dx = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("dx"))).value(0) * unitX;
      p.dy = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("dy"))).value(0) * unitY;
    } else if (n == QLatin1String("feFlood")) {
      p.kind = ECSVGFilterPrimitive::Flood;
      p.flood = *floodColor(e, style);
    } else if (n == QLatin1String("feComposite")) {
      p.kind = ECSVGFilterPrimitive::Composite;
      static const QStringList ops{QStringLiteral("over"), QStringLiteral("in"), QStringLiteral("out"), QStringLiteral("atop"),
                                   QStringLiteral("xor"), QStringLiteral("arithmetic")};
      p.mode = std::max<int>(0, int(ops.indexOf(e.attribute(QStringLiteral("operator")))));
      p.k1 = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("k1"))).value(0);
      p.k2 = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("k2"))).value(0);
      p.k3 = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("k3"))).value(0);
      p.k4 = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("k4"))).value(0);
    } else if (n == QLatin1String("feMerge")) {
      p.kind = ECSVGFilterPrimitive::Merge;
      for (const auto& node : e.children) {
        if (node->name == QLatin1String("feMergeNode")) p.mergeInputs.append(node->attribute(QStringLiteral("in")));
      }
    } else if (n == QLatin1String("feColorMatrix")) {
      p.kind = ECSVGFilterPrimitive::ColorMatrix;
      const QString type = e.attribute(QStringLiteral("type"));
      const QList<double> values = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("values")));
      if (type == QLatin1String("saturate")) p.matrix = saturateMatrix(values.isEmpty() ? 1 : values[0]);
      else if (type == QLatin1String("hueRotate")) p.matrix = hueRotateMatrix(values.value(0));
      else if (type == QLatin1String("luminanceToAlpha")) p.matrix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125, 0.7154, 0.0721, 0, 0};
      else if (values.size() == 20) p.matrix = values;
      else p.matrix = saturateMatrix(1);  // the identity
    } else if (n == QLatin1String("feBlend")) {
      p.kind = ECSVGFilterPrimitive::Blend;
      static const QStringList modes{QStringLiteral("normal"), QStringLiteral("multiply"), QStringLiteral("screen"),
                                     QStringLiteral("darken"), QStringLiteral("lighten")};
      p.mode = std::max<int>(0, int(modes.indexOf(e.attribute(QStringLiteral("mode")))));
    } else {
      // A primitive we cannot draw (lighting, turbulence, images, …): the element draws unfiltered.
      return nullptr;
    }
    out->primitives.push_back(p);
    if (out->primitives.size() > maxPrimitives) return nullptr;
  }
  return out;
}
