/*
 * Defines the line's two cap settings and passes them, with the stroke width held by the base, to
 * the shared geometry for both the border area and the centre line.
 */
#include "ECLineObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECLineObject::staticClassInfo() {
  using S = ECLineObject;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECLineObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("startCap", &S::m_startCap, {.minValue = 0, .maxValue = 3, .defaultValue = 0})
          .field("endCap", &S::m_endCap, {.minValue = 0, .maxValue = 3, .defaultValue = 0})
          .build();
  return *info;
}

QString ECLineObject::displayName() const { return ECKindString("_ObjectName_Line"); }

QPainterPath ECLineObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::line(frame, m_strokeWidth, m_startCap, m_endCap); }

// Takes the same four arguments as shapeOutline(): the width limit and end insets come from them,
// and must agree for dashes to follow the drawn border.
QPainterPath ECLineObject::strokeKindCentreLine(const QRectF& frame) const { return ECShapeGeometry::lineCentreLine(frame, m_strokeWidth, m_startCap, m_endCap); }

QVariantList ECLineObject::kindDescriptions() const {
  // One title for each of the four values 0 to 3, shared by both ends.
  const QStringList caps = {ECKindString("_ShapeProperty_Cap_None"), ECKindString("_ShapeProperty_Cap_Round"),
                                 ECKindString("_ShapeProperty_Cap_Square"), ECKindString("_ShapeProperty_Cap_Arrow")};
  return {ECValueDescription::popUp(*this, "startCap", 6900, "_ShapeProperty_startCap", caps),
          ECValueDescription::popUp(*this, "endCap", 6800, "_ShapeProperty_endCap", caps)};
}
