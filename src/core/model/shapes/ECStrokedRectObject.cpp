/*
 * Supplies the plain rectangle, its border area and the border's centre line, all from the same
 * edge mode and corner radius so that they agree in shape. Only the latter two also take the
 * inherited stroke width.
 */
#include "ECStrokedRectObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECStrokedRectObject::staticClassInfo() {
  using S = ECStrokedRectObject;
  // The range of edgeMode stops at 3 (EdgeInset), which leaves EdgeSharpPlain (4) out of the
  // registered values.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECStrokedRectObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("edgeMode", &S::m_edgeMode, {.minValue = 0, .maxValue = 3, .defaultValue = 0})
          .field("cornerRadius", &S::m_cornerRadius, {.minValue = 0.0, .maxValue = 0.5, .defaultValue = 0.15})
          .build();
  return *info;
}

QString ECStrokedRectObject::displayName() const { return ECKindString("_ObjectName_StrokedRect"); }

QPainterPath ECStrokedRectObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::rect(frame, m_edgeMode, m_cornerRadius); }

QPainterPath ECStrokedRectObject::strokeKindOutline(const QRectF& frame) const { return ECShapeGeometry::strokedRect(frame, m_edgeMode, m_cornerRadius, m_strokeWidth); }

QPainterPath ECStrokedRectObject::strokeKindCentreLine(const QRectF& frame) const { return ECShapeGeometry::strokedRectCentreLine(frame, m_edgeMode, m_cornerRadius, m_strokeWidth); }

QVariantList ECStrokedRectObject::kindDescriptions() const {
  // The labels are listed in the order of EdgeMode, 0 to 3; keep both orders in step when adding a
  // mode.
  return {ECValueDescription::popUp(
              *this, "edgeMode", 6900, "_ShapeProperty_edgeMode",
              {ECKindString("_ShapeProperty_Edge_Sharp"), ECKindString("_ShapeProperty_Edge_Rounded"),
               ECKindString("_ShapeProperty_Edge_Bevelled"), ECKindString("_ShapeProperty_Edge_Inset")}),
          ECValueDescription::slider(*this, "cornerRadius", 6800, "_ShapeProperty_cornerRadius")};
}
