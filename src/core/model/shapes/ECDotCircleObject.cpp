/*
 * Ties the dot count and dot size to their keys, hands them to the shared geometry for the outline
 * and offers them as sliders.
 */
#include "ECDotCircleObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECDotCircleObject::staticClassInfo() {
  using S = ECDotCircleObject;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECDotCircleObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfDots", &S::m_numberOfDots, {.minValue = 3, .maxValue = 200, .defaultValue = 12})
          .field("dotSize", &S::m_dotSize, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.6})
          .build();
  return *info;
}

QString ECDotCircleObject::displayName() const { return ECKindString("_ObjectName_DotCircle"); }

// The frame comes from the caller, so the object's own size isn't read here; filledOutlinePath()
// passes a frame at the origin with size().
QPainterPath ECDotCircleObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::dotCircle(frame, m_numberOfDots, m_dotSize); }

QVariantList ECDotCircleObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfDots", 7000, "_ShapeProperty_numberOfDots").round(),
          ECValueDescription::slider(*this, "dotSize", 6900, "_ShapeProperty_dotSize")};
}
