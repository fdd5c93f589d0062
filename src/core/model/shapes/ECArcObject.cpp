/*
 * Turns an arc's two angles into geometry. They are registered as keyed properties, then handed to
 * ECShapeGeometry with the stroke width kept by the base, once for the outline and once for the
 * centre line along which the base lays brushes and dashes.
 */
#include "ECArcObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECArcObject::staticClassInfo() {
  using S = ECArcObject;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECArcObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("startAngle", &S::m_startAngle, {.minValue = 0.0, .maxValue = 360.0, .defaultValue = 180.0})
          .field("endAngle", &S::m_endAngle, {.minValue = 0.0, .maxValue = 360.0, .defaultValue = 360.0})
          .build();
  return *info;
}

QString ECArcObject::displayName() const { return ECKindString("_ObjectName_Arc"); }

QPainterPath ECArcObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::arc(frame, m_startAngle, m_endAngle, m_strokeWidth); }

// Takes the same frame, angles and width as shapeOutline and must keep doing so, or the line and
// the outline would describe different arcs.
QPainterPath ECArcObject::strokeKindCentreLine(const QRectF& frame) const { return ECShapeGeometry::arcCentreLine(frame, m_startAngle, m_endAngle, m_strokeWidth); }

QVariantList ECArcObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "startAngle", 6900, "_ShapeProperty_startAngle"),
          ECValueDescription::slider(*this, "endAngle", 6800, "_ShapeProperty_endAngle")};
}
