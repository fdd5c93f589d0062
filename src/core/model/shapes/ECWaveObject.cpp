/*
 * Registers the wave count and amplitude, and builds both the thick wave and its centre line from
 * them. The two paths take identical arguments, so they describe the same curve.
 */
#include "ECWaveObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECWaveObject::staticClassInfo() {
  using S = ECWaveObject;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECWaveObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfWaves", &S::m_numberOfWaves, {.minValue = 1, .maxValue = 20, .defaultValue = 2})
          .field("amplitude", &S::m_amplitude, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.6})
          .build();
  return *info;
}

QString ECWaveObject::displayName() const { return ECKindString("_ObjectName_Wave"); }

// This outline is already the stroked line and uses the stroke width, which is why the kind needs
// no separate strokeKindOutline override.
QPainterPath ECWaveObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::wave(frame, m_numberOfWaves, m_amplitude, m_strokeWidth); }

QPainterPath ECWaveObject::strokeKindCentreLine(const QRectF& frame) const { return ECShapeGeometry::waveCentreLine(frame, m_numberOfWaves, m_amplitude, m_strokeWidth); }

QVariantList ECWaveObject::kindDescriptions() const {
  // Waves are counted in whole numbers, so only this slider is rounded.
  return {ECValueDescription::slider(*this, "numberOfWaves", 6900, "_ShapeProperty_numberOfWaves").round(),
          ECValueDescription::slider(*this, "amplitude", 6800, "_ShapeProperty_amplitude")};
}
