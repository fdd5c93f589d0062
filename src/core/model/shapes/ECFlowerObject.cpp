/*
 * Connects the petal count and depth to the keyed fields, to the sliders that edit them and to the
 * geometry call that draws the petals.
 */
#include "ECFlowerObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECFlowerObject::staticClassInfo() {
  using S = ECFlowerObject;
  // Field names here, the keys in the setters and the keys in kindDescriptions() must be the same
  // strings; renaming one means renaming all three.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECFlowerObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfPetals", &S::m_numberOfPetals, {.minValue = 3, .maxValue = 40, .defaultValue = 8})
          .field("petalDepth", &S::m_petalDepth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .build();
  return *info;
}

QString ECFlowerObject::displayName() const { return ECKindString("_ObjectName_Flower"); }

QPainterPath ECFlowerObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::flower(frame, m_numberOfPetals, m_petalDepth); }

QVariantList ECFlowerObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfPetals", 7000, "_ShapeProperty_numberOfPetals").round(),
          ECValueDescription::slider(*this, "petalDepth", 6900, "_ShapeProperty_petalDepth")};
}
