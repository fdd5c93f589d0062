/*
 * Sets out the polygon's corner count and rounding as keyed fields, as sliders and as arguments of
 * the geometry call that draws it.
 */
#include "ECRegularConvexObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECRegularConvexObject::staticClassInfo() {
  using S = ECRegularConvexObject;
  // Three is the lowest count because fewer corners enclose no area. The rounding starts at 0.0,
  // so a new polygon has its corners unrounded until the value is raised.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECRegularConvexObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfCorners", &S::m_numberOfCorners, {.minValue = 3, .maxValue = 30, .defaultValue = 6})
          .field("cornerRounding", &S::m_cornerRounding, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.0})
          .build();
  return *info;
}

QString ECRegularConvexObject::displayName() const { return ECKindString("_ObjectName_RegularConvex"); }

QPainterPath ECRegularConvexObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::regularConvex(frame, m_numberOfCorners, m_cornerRounding); }

QVariantList ECRegularConvexObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfCorners", 7000, "_ShapeProperty_numberOfCorners").round(),
          ECValueDescription::slider(*this, "cornerRounding", 6900, "_ShapeProperty_cornerRounding")};
}
