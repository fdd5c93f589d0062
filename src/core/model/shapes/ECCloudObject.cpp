/*
 * Publishes the cloud's bump count and seed as keyed fields, passes both to the shared geometry
 * when an outline is asked for, and offers them for editing.
 */
#include "ECCloudObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECCloudObject::staticClassInfo() {
  using S = ECCloudObject;
  // Built once, on the first call; later calls return the same object. The defaults repeat the
  // member initialisers in the header.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECCloudObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfBumps", &S::m_numberOfBumps, {.minValue = 3, .maxValue = 30, .defaultValue = 9})
          .field("randomSeed", &S::m_randomSeed, {.minValue = 0, .maxValue = 1000000, .defaultValue = 0})
          .build();
  return *info;
}

QString ECCloudObject::displayName() const { return ECKindString("_ObjectName_Cloud"); }

QPainterPath ECCloudObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::cloud(frame, m_numberOfBumps, m_randomSeed); }

QVariantList ECCloudObject::kindDescriptions() const {
  return {ECValueDescription::slider(*this, "numberOfBumps", 7000, "_ShapeProperty_numberOfBumps").round(),
          ECValueDescription::number(*this, "randomSeed", 6900, "_ShapeProperty_randomSeed")};
}
