/*
 * Registers the star's point count and inner radius, and feeds both to the geometry code whenever
 * an outline is asked for. The sliders refer to the same two keys as the registration.
 */
#include "ECStarObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECStarObject::staticClassInfo() {
  using S = ECStarObject;
  // A function-local static, so the class info is built when first needed, after the base class's
  // info it refers to.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECStarObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfPoints", &S::m_numberOfPoints, {.minValue = 3, .maxValue = 50, .defaultValue = 5})
          .field("innerRadius", &S::m_innerRadius, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.45})
          .build();
  return *info;
}

QString ECStarObject::displayName() const { return ECKindString("_ObjectName_Star"); }

QPainterPath ECStarObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::star(frame, m_numberOfPoints, m_innerRadius); }

QVariantList ECStarObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfPoints", 7000, "_ShapeProperty_numberOfPoints").round(),
          ECValueDescription::slider(*this, "innerRadius", 6900, "_ShapeProperty_innerRadius")};
}
