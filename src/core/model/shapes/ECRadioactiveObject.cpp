/*
 * Backs the blade symbol: three keyed parameters feed one geometry call, and the same keys name
 * the sliders, so an edit and the next outline meet in the members.
 */
#include "ECRadioactiveObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECRadioactiveObject::staticClassInfo() {
  using S = ECRadioactiveObject;
  // C++ initialises a local static once even when several threads make the first call together;
  // the others wait for it.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECRadioactiveObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfBlades", &S::m_numberOfBlades, {.minValue = 2, .maxValue = 12, .defaultValue = 3})
          .field("innerRadius", &S::m_innerRadius, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.3})
          .field("gapAngle", &S::m_gapAngle, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .build();
  return *info;
}

QString ECRadioactiveObject::displayName() const { return ECKindString("_ObjectName_Radioactive"); }

QPainterPath ECRadioactiveObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::radioactive(frame, m_numberOfBlades, m_innerRadius, m_gapAngle); }

// The orders step down by 100 from 7000, which leaves room for further entries between them.
QVariantList ECRadioactiveObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfBlades", 7000, "_ShapeProperty_numberOfBlades").round(),
          ECValueDescription::slider(*this, "innerRadius", 6900, "_ShapeProperty_innerRadius"),
          ECValueDescription::slider(*this, "gapAngle", 6800, "_ShapeProperty_gapAngle")};
}
