/*
 * Gives the cogwheel its keyed fields, its outline and its editing entries; the outline is worked
 * out from the current tooth count, depth and hole radius at each call, with nothing cached here.
 */
#include "ECCogwheelObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECCogwheelObject::staticClassInfo() {
  using S = ECCogwheelObject;
  // The local static is filled on the first call and kept. A new parameter needs a field here, a
  // member, and an argument in shapeOutline() if it affects the outline.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECCogwheelObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfTeeth", &S::m_numberOfTeeth, {.minValue = 4, .maxValue = 100, .defaultValue = 12})
          .field("toothDepth", &S::m_toothDepth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.3})
          .field("holeRadius", &S::m_holeRadius, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.35})
          .build();
  return *info;
}

QString ECCogwheelObject::displayName() const { return ECKindString("_ObjectName_Cogwheel"); }

QPainterPath ECCogwheelObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::cogwheel(frame, m_numberOfTeeth, m_toothDepth, m_holeRadius); }

QVariantList ECCogwheelObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfTeeth", 7000, "_ShapeProperty_numberOfTeeth").round(),
          ECValueDescription::slider(*this, "toothDepth", 6900, "_ShapeProperty_toothDepth"),
          ECValueDescription::slider(*this, "holeRadius", 6800, "_ShapeProperty_holeRadius")};
}
