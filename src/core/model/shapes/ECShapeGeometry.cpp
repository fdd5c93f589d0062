/*
 * Fits paths to frames, merges pieces into one filled path and turns strokes into closed outlines.
 * Merging rests on one convention: solid contours run clockwise on screen and holes the other way,
 * so winding fill joins overlapping solids and leaves holes open. Strokes pass through
 * boundedStroke, which limits their element count, then addOriented, which sets their direction;
 * outlineMode finally shrinks the result into the frame.
 */
#include "ECShapeGeometry.h"

#include "ECLimits.h"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>
#include <cmath>

namespace ECShapeGeometry {

QPainterPath fittedToRect(const QPainterPath& path, const QRectF& rect) {
  const QRectF b = path.boundingRect();
  if (path.isEmpty()) return path;
  // A side with no extent, such as a horizontal line's height, keeps scale 1 instead of dividing
  // by zero.
  const qreal sx = b.width() > 1e-12 ? rect.width() / b.width() : 1.0;
  const qreal sy = b.height() > 1e-12 ? rect.height() / b.height() : 1.0;
  QTransform t;
  // These calls act on points in reverse order: b's centre moves to the origin, is scaled there,
  // then lands on rect's centre.
  t.translate(rect.center().x(), rect.center().y());
  t.scale(sx, sy);
  t.translate(-b.center().x(), -b.center().y());
  QPainterPath out = t.map(path);
  out.setFillRule(Qt::WindingFill);
  return out;
}

QPainterPath keptInside(const QPainterPath& path, const QRectF& frame) {
  const QRectF b = path.boundingRect();
  if (path.isEmpty() || frame.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(b)) return path;
  const QPointF c = frame.center();
  // The largest uniform scale about c that brings every side of b back inside the frame.
  qreal scale = 1;
  // For one side, reach is b's extent from c and room is the frame's: 60 against 50 allows about
  // 0.83. Starting at 1, scale can only shrink.
  auto limit = [&scale](qreal reach, qreal room) {
    if (reach > 1e-12) scale = std::min(scale, room / reach);
  };
  limit(c.x() - b.left(), c.x() - frame.left());
  limit(b.right() - c.x(), frame.right() - c.x());
  limit(c.y() - b.top(), c.y() - frame.top());
  limit(b.bottom() - c.y(), frame.bottom() - c.y());
  QTransform t = QTransform::fromTranslate(c.x(), c.y()).scale(scale, scale).translate(-c.x(), -c.y());
  QPainterPath out = t.map(path);
  out.setFillRule(path.fillRule());
  return out;
}

// Measures the first subpath only; with y pointing down, a positive result means clockwise on
// screen.
qreal signedArea(const QPainterPath& path) {
  const QList<QPolygonF> polygons = path.toSubpathPolygons();
  if (polygons.isEmpty()) return 0;
  const QPolygonF& p = polygons.first();
  qreal sum = 0;
  for (int i = 0; i < p.size(); ++i) {
    const QPointF& a = p[i];
    const QPointF& b = p[(i + 1) % p.size()];
    sum += a.x() * b.y() - b.x() * a.y();
  }
  return sum / 2;
}

namespace {
// The subpath with the largest area decides a piece's direction (a stroked ring has an inner contour too).
qreal dominantSignedArea(const QPainterPath& path) {
  qreal best = 0;
  for (const QPolygonF& p : path.toSubpathPolygons()) {
    qreal sum = 0;
    for (int i = 0; i < p.size(); ++i) {
      const QPointF& a = p[i];
      const QPointF& b = p[(i + 1) % p.size()];
      sum += a.x() * b.y() - b.x() * a.y();
    }
    if (std::abs(sum) > std::abs(best)) best = sum;
  }
  return best / 2;
}
}  // namespace

void addOriented(QPainterPath& target, const QPainterPath& piece, bool solid) {
  target.setFillRule(Qt::WindingFill);
  if (piece.isEmpty()) return;
  const qreal area = dominantSignedArea(piece);
  const bool clockwise = area >= 0;
  // The piece is reversed as a whole, so its inner contours keep their direction relative to the
  // outer one.
  target.addPath(clockwise == solid ? piece : piece.toReversed());
}

QPainterPath strokedOutline(const QPainterPath& path, qreal width, Qt::PenJoinStyle join, Qt::PenCapStyle cap, qreal miterLimit) {
  QPainterPathStroker stroker;
  stroker.setWidth(std::max<qreal>(width, 0.01));
  stroker.setJoinStyle(join);
  stroker.setCapStyle(cap);
  stroker.setMiterLimit(miterLimit);
  stroker.setCurveThreshold(strokeCurveThreshold);
  QPainterPath out;
  addOriented(out, boundedStroke(stroker, path), true);
  return out;
}

QPainterPath boundedStroke(QPainterPathStroker& stroker, const QPainterPath& path) {
  QPainterPath out = stroker.createStroke(path);
  // Each retry flattens curves four times more coarsely. After eight, the last stroke is returned
  // even if still over the limit, and the caller's stroker keeps the raised threshold.
  for (int i = 0; i < 8 && out.elementCount() > ECLimits::maxOutlineElements; ++i) {
    stroker.setCurveThreshold(stroker.curveThreshold() * 4);
    out = stroker.createStroke(path);
  }
  return out;
}

// The stroke spreads half its width to each side, so a width of 10 needs a shape inset by 5 to
// stay in the frame.
QPainterPath outlineMode(const QPainterPath& insetShape, const QRectF& frame, qreal strokeWidth) {
  if (insetShape.isEmpty()) return insetShape;
  QPainterPathStroker stroker;
  stroker.setWidth(std::max<qreal>(strokeWidth, 0.01));
  stroker.setJoinStyle(Qt::MiterJoin);
  stroker.setMiterLimit(4);
  stroker.setCurveThreshold(strokeCurveThreshold);
  QPainterPath out;
  addOriented(out, boundedStroke(stroker, insetShape), true);
  // Sharp corners can carry a miter past the frame; bring the whole outline back inside.
  return keptInside(out, frame);
}

}  // namespace ECShapeGeometry
