/*
 * Turns a centre line and a dash pattern into one fillable path.
 */
#include "ECStrokeDash.h"

#include "ECLineDashDescriptor.h"
#include "ECShapeGeometry.h"

#include <QPainterPathStroker>

QPainterPath ECDashedStrokeOutline(const QPainterPath& centre, double width, const ECLineDashDescriptor* dash,
                                   Qt::PenJoinStyle join, Qt::PenCapStyle cap, double miterLimit) {
  if (!dash || dash->isSolid() || centre.isEmpty()) return {};
  // Qt treats a zero-width pen as cosmetic and measures dash patterns in pen widths, so the width
  // is kept at 0.01 or more.
  QPen pen(Qt::black, std::max(width, 0.01));
  pen.setJoinStyle(join);
  pen.setCapStyle(cap);
  pen.setMiterLimit(miterLimit);
  dash->applyToPen(pen, centre.length());
  // The stroker takes its settings from the pen when constructed, so the dashes must be applied
  // first.
  QPainterPathStroker stroker(pen);
  stroker.setCurveThreshold(ECShapeGeometry::strokeCurveThreshold);
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  out.addPath(ECShapeGeometry::boundedStroke(stroker, centre));
  return out;
}
