/*
 * Supplies three paths for a bordered ellipse: the plain ellipse, the border area and the border's
 * centre line. The last two depend on the inherited stroke width; the kind registers no fields of
 * its own.
 */
#include "ECStrokedEllipseObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"

const ECClassInfo& ECStrokedEllipseObject::staticClassInfo() {
  using S = ECStrokedEllipseObject;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECStrokedEllipseObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .build();
  return *info;
}

QString ECStrokedEllipseObject::displayName() const { return ECKindString("_ObjectName_StrokedEllipse"); }

QPainterPath ECStrokedEllipseObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::ellipse(frame); }

// The outline already has the border's thickness, so it is meant to be filled.
QPainterPath ECStrokedEllipseObject::strokeKindOutline(const QRectF& frame) const { return ECShapeGeometry::strokedEllipse(frame, m_strokeWidth); }

QPainterPath ECStrokedEllipseObject::strokeKindCentreLine(const QRectF& frame) const { return ECShapeGeometry::strokedEllipseCentreLine(frame, m_strokeWidth); }
