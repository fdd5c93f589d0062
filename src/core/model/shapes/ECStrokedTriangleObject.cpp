/*
 * Supplies the plain triangle, its border area and the border's centre line, with one registered
 * parameter, the apex position, shared by the three. The stroke width comes from the base class
 * and affects only the border paths.
 */
#include "ECStrokedTriangleObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECStrokedTriangleObject::staticClassInfo() {
  using S = ECStrokedTriangleObject;
  // Built on the first call and reused afterwards; the factory creates objects without a
  // container.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECStrokedTriangleObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("apexPosition", &S::m_apexPosition, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .build();
  return *info;
}

QString ECStrokedTriangleObject::displayName() const { return ECKindString("_ObjectName_StrokedTriangle"); }

QPainterPath ECStrokedTriangleObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::triangle(frame, m_apexPosition); }

QPainterPath ECStrokedTriangleObject::strokeKindOutline(const QRectF& frame) const { return ECShapeGeometry::strokedTriangle(frame, m_apexPosition, m_strokeWidth); }

// Gets the same apex and stroke width as strokeKindOutline, so the line follows the border.
QPainterPath ECStrokedTriangleObject::strokeKindCentreLine(const QRectF& frame) const { return ECShapeGeometry::strokedTriangleCentreLine(frame, m_apexPosition, m_strokeWidth); }

QVariantList ECStrokedTriangleObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "apexPosition", 6900, "_ShapeProperty_apexPosition")};
}
