/*
 * Fits, centres and bounds rectangles without keeping any state. The fitting functions share one
 * path: refuse non-finite bounds, normalise them, take one uniform factor from fitScale and place
 * the result around the centre. A factor of 0 stands for "no area", and the callers turn it into a
 * zero-size result.
 */
#include "OVGeometryHelper.h"

#include <algorithm>
#include <cmath>

namespace {
// The finiteness test is needed beside the comparisons, since an infinite side would pass as
// greater than 0.
bool hasArea(const QSizeF& size) {
  return OVGeometryHelper::isFinite(size) && size.width() > 0 && size.height() > 0;
}

QRectF zeroRectAtCentre(const QRectF& bounds) {
  if (!OVGeometryHelper::isFinite(bounds)) return QRectF();
  return QRectF(bounds.center(), QSizeF(0, 0));
}

// Scale factor that makes size fit target; 0 when either has no area.
qreal fitScale(const QSizeF& size, const QSizeF& target) {
  if (!hasArea(size) || !hasArea(target)) return 0;
  // The smaller ratio is the one at which both sides fit: 400x200 into 100x100 gives min(0.25,
  // 0.5) = 0.25, so 100x50.
  return std::min(target.width() / size.width(), target.height() / size.height());
}

QRectF placedAtCentre(const QRectF& bounds, const QSizeF& size) {
  const QPointF c = bounds.center();
  return QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
}
}  // namespace

bool OVGeometryHelper::isFinite(const QRectF& rect) {
  return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) && std::isfinite(rect.height());
}

bool OVGeometryHelper::isFinite(const QSizeF& size) { return std::isfinite(size.width()) && std::isfinite(size.height()); }

QRectF OVGeometryHelper::fittedRectInBounds(const QRectF& bounds, const QSizeF& size) {
  if (!isFinite(bounds)) return QRectF();
  const QRectF b = bounds.normalized();
  const qreal scale = fitScale(size, b.size());
  // Dividing two finite sides can still overflow to infinity or underflow to 0, so the factor is
  // checked again here.
  if (scale <= 0 || !std::isfinite(scale)) return zeroRectAtCentre(b);
  QSizeF fitted = size * scale;
  // Rounding may push one side a hair past the bounds; the bounds win.
  fitted = fitted.boundedTo(b.size());
  return placedAtCentre(b, fitted);
}

QRectF OVGeometryHelper::scaledRectInBounds(const QRectF& bounds, const QSizeF& size) {
  if (!isFinite(bounds)) return QRectF();
  const QRectF b = bounds.normalized();
  const qreal scale = fitScale(size, b.size());
  if (scale <= 0 || !std::isfinite(scale)) return zeroRectAtCentre(b);
  // A factor of 1 or more means the size already fits: 40x20 in a 100x100 rectangle at the origin
  // has factor 2.5, keeps its size and lands at (30, 40).
  if (scale >= 1) return placedAtCentre(b, size);
  return placedAtCentre(b, (size * scale).boundedTo(b.size()));
}

QRectF OVGeometryHelper::centerRect(const QRectF& rect, const QRectF& inRect) {
  if (!isFinite(rect) || !isFinite(inRect)) return QRectF();
  const QRectF r = rect.normalized();
  return placedAtCentre(inRect.normalized(), r.size());
}

QSizeF OVGeometryHelper::proportionallyScaleSize(const QSizeF& size, const QSizeF& toFitInSize) {
  const qreal scale = fitScale(size, toFitInSize);
  if (scale <= 0 || !std::isfinite(scale)) return QSizeF(0, 0);
  return (size * scale).boundedTo(toFitInSize);
}

QRectF OVGeometryHelper::boundsOfPoints(const QList<QPointF>& points) {
  bool any = false;
  qreal minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const QPointF& p : points) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
    // The first usable point sets all four extremes; starting from the zeros above would pull the
    // origin into every result.
    if (!any) {
      minX = maxX = p.x();
      minY = maxY = p.y();
      any = true;
      continue;
    }
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  if (!any) return QRectF();
  return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

QRectF OVGeometryHelper::rectFromPoint(const QPointF& from, const QPointF& toPoint) {
  return boundsOfPoints({from, toPoint});
}

QRectF OVGeometryHelper::integralRect(const QRectF& rect) {
  if (!isFinite(rect)) return QRectF();
  const QRectF r = rect.normalized();
  const qreal x = std::floor(r.x());
  const qreal y = std::floor(r.y());
  if (r.width() <= 0 || r.height() <= 0) return QRectF(x, y, 0, 0);
  // The edges are rounded, not the width: x 1.5 with width 2 ends at 3.5 and becomes 1 to 4, where
  // a rounded origin with the old width would stop at 3 and cut the rectangle off.
  return QRectF(QPointF(x, y), QPointF(std::ceil(r.right()), std::ceil(r.bottom())));
}
