/*
 * Registers the number of arms and the twist, passes both to the geometry code for the outline and
 * describes them as sliders under the same keys.
 */
#include "ECWhirlObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECWhirlObject::staticClassInfo() {
  using S = ECWhirlObject;
  // Built once, on the first call. A single arm is allowed, whereas the twist runs from 0 to 1.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECWhirlObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfArms", &S::m_numberOfArms, {.minValue = 1, .maxValue = 20, .defaultValue = 5})
          .field("twist", &S::m_twist, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .build();
  return *info;
}

QString ECWhirlObject::displayName() const { return ECKindString("_ObjectName_Whirl"); }

QPainterPath ECWhirlObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::whirl(frame, m_numberOfArms, m_twist); }

QVariantList ECWhirlObject::kindDescriptions() const {
  // The arm count is an int and is rounded; the twist is left continuous.
  return {ECValueDescription::slider(*this, "numberOfArms", 7000, "_ShapeProperty_numberOfArms").round(),
          ECValueDescription::slider(*this, "twist", 6900, "_ShapeProperty_twist")};
}
