/*
 * Declares loop count and loop size as fields, builds the outline from them and the given frame,
 * and returns a slider for each.
 */
#include "ECLoopedRectObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECLoopedRectObject::staticClassInfo() {
  using S = ECLoopedRectObject;
  // The parent's info is an argument of the builder, so the base class is described before this
  // one.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECLoopedRectObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("loopCount", &S::m_loopCount, {.minValue = 1, .maxValue = 20, .defaultValue = 5})
          .field("loopSize", &S::m_loopSize, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .build();
  return *info;
}

QString ECLoopedRectObject::displayName() const { return ECKindString("_ObjectName_LoopedRect"); }

QPainterPath ECLoopedRectObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::loopedRect(frame, m_loopCount, m_loopSize); }

QVariantList ECLoopedRectObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "loopCount", 7000, "_ShapeProperty_loopCount").round(),
          ECValueDescription::slider(*this, "loopSize", 6900, "_ShapeProperty_loopSize")};
}
