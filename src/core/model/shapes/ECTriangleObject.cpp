/*
 * Registers the apex position, draws the filled triangle from it and offers it as a slider. This
 * kind overrides neither stroke path, so the stroke width plays no part here.
 */
#include "ECTriangleObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECTriangleObject::staticClassInfo() {
  using S = ECTriangleObject;
  // The default of 0.5 equals the member initialiser, which centres the apex.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECTriangleObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("apexPosition", &S::m_apexPosition, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .build();
  return *info;
}

QString ECTriangleObject::displayName() const { return ECKindString("_ObjectName_Triangle"); }

QPainterPath ECTriangleObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::triangle(frame, m_apexPosition); }

QVariantList ECTriangleObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "apexPosition", 7000, "_ShapeProperty_apexPosition")};
}
