/*
 * Builds a block arrow from three proportions, each registered with the range 0 to 1, and a flag
 * for the second head. The outline reads the fields whenever the base asks for it.
 */
#include "ECArrowObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECArrowObject::staticClassInfo() {
  using S = ECArrowObject;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECArrowObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("headLength", &S::m_headLength, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.4})
          .field("headWidth", &S::m_headWidth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 1.0})
          .field("shaftWidth", &S::m_shaftWidth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.45})
          .field("doubleHeaded", &S::m_doubleHeaded, {.defaultValue = false})
          .build();
  return *info;
}

QString ECArrowObject::displayName() const { return ECKindString("_ObjectName_Arrow"); }

// Work from the frame argument, not from size(): for a border the base passes a smaller frame.
// With a stroke width of 8, a 100 x 60 shape arrives here as 92 x 52.
QPainterPath ECArrowObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::arrow(frame, m_headLength, m_headWidth, m_shaftWidth, m_doubleHeaded); }

// The numbers fall in list order and stay above the 1500 to 1300 of the base's own rows.
QVariantList ECArrowObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "headLength", 7000, "_ShapeProperty_headLength"),
          ECValueDescription::slider(*this, "headWidth", 6900, "_ShapeProperty_headWidth"),
          ECValueDescription::slider(*this, "shaftWidth", 6800, "_ShapeProperty_shaftWidth"),
          ECValueDescription::boolean(*this, "doubleHeaded", 6700, "_ShapeProperty_doubleHeaded")};
}
