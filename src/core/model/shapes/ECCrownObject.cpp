/*
 * Describes the crown in its class info, turns its peak count and depth into an outline through
 * the shared geometry, and lists both values for editing.
 */
#include "ECCrownObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECCrownObject::staticClassInfo() {
  using S = ECCrownObject;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECCrownObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfPeaks", &S::m_numberOfPeaks, {.minValue = 2, .maxValue = 15, .defaultValue = 5})
          .field("peakDepth", &S::m_peakDepth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .build();
  return *info;
}

QString ECCrownObject::displayName() const { return ECKindString("_ObjectName_Crown"); }

QPainterPath ECCrownObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::crown(frame, m_numberOfPeaks, m_peakDepth); }

// The count is a whole number and gets round(); the depth is a fraction from 0 to 1 and does not.
QVariantList ECCrownObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfPeaks", 7000, "_ShapeProperty_numberOfPeaks").round(),
          ECValueDescription::slider(*this, "peakDepth", 6900, "_ShapeProperty_peakDepth")};
}
