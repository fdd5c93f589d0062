/*
 * Registers the web's spoke count, ring count and sag, hands them to the geometry code for the
 * outline and describes them for editing. The argument order in shapeOutline matters, because
 * spokes and rings are both ints and swapping them would still compile.
 */
#include "ECSpiderWebObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECSpiderWebObject::staticClassInfo() {
  using S = ECSpiderWebObject;
  // Initialised once, on the first call. Each range and default belongs to the member named beside
  // it.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECSpiderWebObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfSpokes", &S::m_numberOfSpokes, {.minValue = 3, .maxValue = 30, .defaultValue = 8})
          .field("numberOfRings", &S::m_numberOfRings, {.minValue = 1, .maxValue = 20, .defaultValue = 4})
          .field("sag", &S::m_sag, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.4})
          .build();
  return *info;
}

QString ECSpiderWebObject::displayName() const { return ECKindString("_ObjectName_SpiderWeb"); }

QPainterPath ECSpiderWebObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::spiderWeb(frame, m_numberOfSpokes, m_numberOfRings, m_sag); }

QVariantList ECSpiderWebObject::kindDescriptions() const {
  // The two counts are rounded to suit their int members; sag stays continuous between 0 and 1.
  return {ECValueDescription::slider(*this, "numberOfSpokes", 7000, "_ShapeProperty_numberOfSpokes").round(),
          ECValueDescription::slider(*this, "numberOfRings", 6900, "_ShapeProperty_numberOfRings").round(),
          ECValueDescription::slider(*this, "sag", 6800, "_ShapeProperty_sag")};
}
