/*
 * Describes the snowflake's two whole-number parameters to the class system, passes them to the
 * geometry code and exposes them as sliders. Nothing is cached here: shapeOutline builds a new
 * path from the current members on each call.
 */
#include "ECSnowFlakeObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECSnowFlakeObject::staticClassInfo() {
  using S = ECSnowFlakeObject;
  // The factory passes no container, so objects it makes start with the constructor's null
  // default.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECSnowFlakeObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfArms", &S::m_numberOfArms, {.minValue = 3, .maxValue = 12, .defaultValue = 6})
          .field("branchLevels", &S::m_branchLevels, {.minValue = 0, .maxValue = 4, .defaultValue = 2})
          .build();
  return *info;
}

QString ECSnowFlakeObject::displayName() const { return ECKindString("_ObjectName_SnowFlake"); }

QPainterPath ECSnowFlakeObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::snowFlake(frame, m_numberOfArms, m_branchLevels); }

QVariantList ECSnowFlakeObject::kindDescriptions() const {
  // Both members are ints, hence round() on both sliders.
  return {ECValueDescription::slider(*this, "numberOfArms", 7000, "_ShapeProperty_numberOfArms").round(),
          ECValueDescription::slider(*this, "branchLevels", 6900, "_ShapeProperty_branchLevels").round()};
}
