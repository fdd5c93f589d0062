/*
 * Draws an atom from an orbit count, an orbit width and a nucleus switch. The three are registered
 * as keyed properties, offered for editing under the same keys, and passed on to ECShapeGeometry
 * when the base needs the outline.
 */
#include "ECAtomObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECAtomObject::staticClassInfo() {
  using S = ECAtomObject;
  // The count starts at 1, so the registered range leaves no atom without an orbit, even with the
  // nucleus off.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECAtomObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("numberOfOrbits", &S::m_numberOfOrbits, {.minValue = 1, .maxValue = 12, .defaultValue = 3})
          .field("orbitWidth", &S::m_orbitWidth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.25})
          .field("showsNucleus", &S::m_showsNucleus, {.defaultValue = true})
          .build();
  return *info;
}

QString ECAtomObject::displayName() const { return ECKindString("_ObjectName_Atom"); }

QPainterPath ECAtomObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::atom(frame, m_numberOfOrbits, m_orbitWidth, m_showsNucleus); }

QVariantList ECAtomObject::kindDescriptions() const {
  // The count is an int, hence round(); the orbit width stays continuous.
  return {ECValueDescription::slider(*this, "numberOfOrbits", 7000, "_ShapeProperty_numberOfOrbits").round(),
          ECValueDescription::slider(*this, "orbitWidth", 6900, "_ShapeProperty_orbitWidth"),
          ECValueDescription::boolean(*this, "showsNucleus", 6800, "_ShapeProperty_showsNucleus")};
}
