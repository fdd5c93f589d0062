/*
 * Supplies the ellipse's class info, name and outline; the outline depends on the frame alone,
 * since the kind has no parameters of its own.
 */
#include "ECEllipseObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"

const ECClassInfo& ECEllipseObject::staticClassInfo() {
  using S = ECEllipseObject;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECEllipseObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .build();
  return *info;
}

QString ECEllipseObject::displayName() const { return ECKindString("_ObjectName_Ellipse"); }

QPainterPath ECEllipseObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::ellipse(frame); }
