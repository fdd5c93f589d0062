/*
 * Fills the area a painter can currently reach with a linear gradient. The two-colour overload
 * forwards to the general one with stops at 0 and 1 and both ends extended. The general one checks
 * its input, measures the area in user space, builds sorted stops and fills, adding a band-shaped
 * clip when an end is not to be extended. The area has to be measured before that clip is set,
 * because the band's size is derived from it.
 */
#include "OVGradientsHelper.h"

#include "OVPainterStateGuard.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
bool finitePoint(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The area a gradient covers: the clip when there is one, else the device, in user space.
QRectF paintedArea(const QPainter& painter) {
  if (painter.hasClipping()) return painter.clipBoundingRect();
  const QPaintDevice* device = painter.device();
  if (!device) return QRectF();
  const QRectF deviceRect(0, 0, device->width(), device->height());
  bool invertible = false;
  // The device rectangle is mapped back into user space. Under a rotation the result is the
  // bounding box, which may be larger than the device; a transform without an inverse gives an
  // empty area, and nothing is drawn.
  const QTransform inverse = painter.combinedTransform().inverted(&invertible);
  return invertible ? inverse.mapRect(deviceRect) : QRectF();
}

// A band bounded by the perpendicular lines through the chosen ends, wide enough to cover area.
QPainterPath halfPlaneBand(const QPointF& from, const QPointF& to, bool before, bool after, const QRectF& area) {
  const QPointF axis = to - from;
  const qreal length = std::hypot(axis.x(), axis.y());
  // The caller has already turned away axes of 1e-9 or shorter, so this does not divide by zero.
  const QPointF dir = axis / length;
  const QPointF normal(-dir.y(), dir.x());
  // The sum is at least the distance from either end to the farthest corner of the area. A 30x40
  // area centred on from, with an axis of length 10, gives 50 + 0 + 10 = 60.
  const qreal reach = std::hypot(area.width(), area.height()) + std::hypot(area.center().x() - from.x(), area.center().y() - from.y()) + length;
  // An extended end is pushed out by reach; the other stays on its point, so the band's edge runs
  // exactly through it.
  const QPointF start = before ? from - dir * reach : from;
  const QPointF end = after ? to + dir * reach : to;
  QPainterPath band;
  band.moveTo(start + normal * reach);
  band.lineTo(end + normal * reach);
  band.lineTo(end - normal * reach);
  band.lineTo(start - normal * reach);
  band.closeSubpath();
  return band;
}
}  // namespace

void OVGradientsHelper::drawGradientFromPoint(QPainter& painter, const QPointF& fromPoint, const QPointF& toPoint,
                                              const QColor& withPlattformStartColor, const QColor& andPlattformEndColor) {
  drawGradientFromPoint(painter, fromPoint, toPoint, {withPlattformStartColor, andPlattformEndColor}, {0.0, 1.0}, true, true);
}

void OVGradientsHelper::drawGradientFromPoint(QPainter& painter, const QPointF& fromPoint, const QPointF& toPoint,
                                              const QList<QColor>& withPlattformColors, const QList<qreal>& andLocations,
                                              bool drawsBeforeStartPoint, bool drawsAfterStartPoint) {
  if (!painter.isActive() || !finitePoint(fromPoint) || !finitePoint(toPoint)) return;
  const qsizetype count = std::min(withPlattformColors.size(), andLocations.size());
  if (count == 0) return;
  const QPointF axis = toPoint - fromPoint;
  if (std::hypot(axis.x(), axis.y()) <= 1e-9) return;  // no direction: nothing sensible to draw
  const QRectF area = paintedArea(painter);
  if (area.isEmpty()) return;

  QGradientStops stops;
  for (qsizetype i = 0; i < count; ++i) {
    // A location of 1.4 becomes 1, and a NaN or infinite one becomes 0.
    const qreal at = std::isfinite(andLocations[i]) ? std::clamp(andLocations[i], qreal(0), qreal(1)) : 0;
    stops.append({at, withPlattformColors[i]});
  }
  // The stable sort keeps colours with equal locations in the order the caller gave them.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QLinearGradient gradient(fromPoint, toPoint);
  gradient.setStops(stops);
  // Padding continues the end colours past both points, which is what fills the extended sides.
  gradient.setSpread(QGradient::PadSpread);

  OVPainterStateGuard guard(painter);
  if (!drawsBeforeStartPoint || !drawsAfterStartPoint) {
    // Intersecting keeps the caller's clip in force; replacing it could paint outside a clip that
    // is not a rectangle.
    painter.setClipPath(halfPlaneBand(fromPoint, toPoint, drawsBeforeStartPoint, drawsAfterStartPoint, area), Qt::IntersectClip);
  }
  painter.fillRect(area, gradient);
}
