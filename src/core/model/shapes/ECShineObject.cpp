/*
 * Registers the shine's ray count, ray width and inner radius under string keys, turns the current
 * values into an outline and offers a slider for each. The keys tie this together: the setters and
 * the sliders use the names registered here, so renaming one means changing it in those places
 * too.
 */
#include "ECShineObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECShineObject::staticClassInfo() {
  using S = ECShineObject;
  // build() runs on the first call only; later calls return the same class info.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECShineObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfRays", &S::m_numberOfRays, {.minValue = 3, .maxValue = 100, .defaultValue = 16})
          .field("rayWidth", &S::m_rayWidth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .field("innerRadius", &S::m_innerRadius, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.2})
          .build();
  return *info;
}

QString ECShineObject::displayName() const { return ECKindString("_ObjectName_Shine"); }

QPainterPath ECShineObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::shine(frame, m_numberOfRays, m_rayWidth, m_innerRadius); }

QVariantList ECShineObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfRays", 7000, "_ShapeProperty_numberOfRays").round(),
          ECValueDescription::slider(*this, "rayWidth", 6900, "_ShapeProperty_rayWidth"),
          ECValueDescription::slider(*this, "innerRadius", 6800, "_ShapeProperty_innerRadius")};
}
