// Rectangles, triangles, ellipses and the stroke kinds (line, arc, wave), built directly in frame space.
#include "ECShapeGeometry.h"

#include <QLineF>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace ECShapeGeometry {
namespace {
constexpr qreal kPi = 3.14159265358979323846;

qreal clamp01(qreal v) { return std::isfinite(v) ? std::clamp<qreal>(v, 0, 1) : 0; }
qreal finiteOr(qreal v, qreal fallback) { return std::isfinite(v) ? v : fallback; }
// The finite check comes first because std::clamp would pass NaN through. Zero and negative widths
// become 0.01 and NaN becomes 1, so the pen width is always positive.
qreal usableWidth(qreal w) { return std::clamp<qreal>(finiteOr(w, 1), 0.01, 10000); }

QPainterPath polygonPath(const QPolygonF& polygon) {
  QPainterPath p;
  p.addPolygon(polygon);
  p.closeSubpath();
  QPainterPath out;
  addOriented(out, p, true);
  return out;
}

// The rectangle with its corners treated; r in points, already limited to half the shorter side.
QPainterPath cornerTreatedRect(const QRectF& f, int edgeMode, qreal r) {
  QPainterPath p;
  // The two sharp modes ignore r, and a zero radius turns every mode into a plain rectangle, which
  // avoids empty arcs and repeated points.
  if (r <= 1e-9 || edgeMode == EdgeSharp || edgeMode == EdgeSharpPlain) {
    p.addRect(f);
  } else if (edgeMode == EdgeRounded) {
    p.addRoundedRect(f, r, r);
  } else if (edgeMode == EdgeBevelled) {
    p.addPolygon(QPolygonF{{f.left() + r, f.top()},
                           {f.right() - r, f.top()},
                           {f.right(), f.top() + r},
                           {f.right(), f.bottom() - r},
                           {f.right() - r, f.bottom()},
                           {f.left() + r, f.bottom()},
                           {f.left(), f.bottom() - r},
                           {f.left(), f.top() + r}});
    p.closeSubpath();
  } else {
    // Inset corners: quarter circles centred on the corners, curving into the shape.
    const qreal d = 2 * r;
    p.moveTo(f.left() + r, f.top());
    p.lineTo(f.right() - r, f.top());
    // Qt measures arc angles anticlockwise from three o'clock. Each arc starts where the line
    // before it ended, here 180° at (right − r, top), and turns 90° to the next side; another
    // start angle would add a connecting line.
    p.arcTo(QRectF(f.right() - r, f.top() - r, d, d), 180, 90);
    p.lineTo(f.right(), f.bottom() - r);
    p.arcTo(QRectF(f.right() - r, f.bottom() - r, d, d), 90, 90);
    p.lineTo(f.left() + r, f.bottom());
    p.arcTo(QRectF(f.left() - r, f.bottom() - r, d, d), 0, 90);
    p.lineTo(f.left(), f.top() + r);
    p.arcTo(QRectF(f.left() - r, f.top() - r, d, d), 270, 90);
    p.closeSubpath();
  }
  QPainterPath out;
  addOriented(out, p, true);
  return out;
}

// Half the shorter side is the largest radius two neighbouring corners can share. For an 80 × 60
// frame, 0.25 gives 15 points and 0.8 is held at 30.
qreal cornerRadiusInPoints(const QRectF& f, qreal fraction) {
  const qreal shorter = std::min(f.width(), f.height());
  return std::clamp<qreal>(finiteOr(fraction, 0), 0, 0.5) * shorter;
}

// The apex slides along the top edge: 0 is above the left corner, 1 above the right, and 0.5 gives
// an isosceles triangle.
QPolygonF trianglePoints(const QRectF& f, qreal apex) {
  return QPolygonF{{f.left() + clamp01(apex) * f.width(), f.top()}, {f.right(), f.bottom()}, {f.left(), f.bottom()}};
}

// Moves every edge of a convex, clockwise polygon inward by d; empty when the polygon would vanish.
QPolygonF insetConvexPolygon(const QPolygonF& poly, qreal d) {
  const int n = int(poly.size());
  QPolygonF out;
  for (int i = 0; i < n; ++i) {
    const QPointF a = poly[(i + n - 1) % n], b = poly[i], c = poly[(i + 1) % n];
    auto inwardNormal = [](QPointF from, QPointF to) {
      // Turning the edge to (−y, x) points into the polygon only for clockwise order with y down:
      // a top edge running right, (1, 0), gives (0, 1), downwards. strokedTriangleCentreLine()
      // calls clockwise() first for that reason.
      const QPointF e = to - from;
      const qreal len = std::hypot(e.x(), e.y());
      return len > 0 ? QPointF(-e.y() / len, e.x() / len) : QPointF();
    };
    const QPointF n1 = inwardNormal(a, b), n2 = inwardNormal(b, c);
    const QLineF l1(a + n1 * d, b + n1 * d), l2(b + n2 * d, c + n2 * d);
    QPointF hit;
    // A crossing beyond the segments' ends counts too; parallel neighbours, as in a triangle of
    // zero height, have none and end the inset.
    if (l1.intersects(l2, &hit) == QLineF::NoIntersection) return {};
    out.append(hit);
  }
  // An inset larger than the inscribed circle turns the polygon inside out.
  qreal area = 0;
  for (int i = 0; i < n; ++i) area += out[i].x() * out[(i + 1) % n].y() - out[(i + 1) % n].x() * out[i].y();
  qreal original = 0;
  for (int i = 0; i < n; ++i) original += poly[i].x() * poly[(i + 1) % n].y() - poly[(i + 1) % n].x() * poly[i].y();
  if (area * original <= 0 || std::abs(area) < 1e-9) return {};
  return out;
}

// The sum is twice the signed area, and with y down a positive value means clockwise. (50, 0),
// (100, 100), (0, 100) gives 10000 and keeps its order; a negative sum reverses the points.
QPolygonF clockwise(QPolygonF p) {
  qreal a = 0;
  for (int i = 0; i < p.size(); ++i) a += p[i].x() * p[(i + 1) % p.size()].y() - p[(i + 1) % p.size()].x() * p[i].y();
  if (a < 0) std::reverse(p.begin(), p.end());
  return p;
}
}  // namespace

QPainterPath rect(const QRectF& frame, int edgeMode, qreal cornerRadius) {
  return cornerTreatedRect(frame, edgeMode, cornerRadiusInPoints(frame, cornerRadius));
}

QPainterPath strokedRectCentreLine(const QRectF& frame, int edgeMode, qreal cornerRadius, qreal strokeWidth) {
  const qreal d = usableWidth(strokeWidth) / 2;
  if (d * 2 >= std::min(frame.width(), frame.height())) return {};
  const qreal r = cornerRadiusInPoints(frame, cornerRadius);
  // Chosen so that the outer edge of the stroke reproduces the unstroked corner.
  qreal inner = r;
  // With r = 15 and a width of 8, a rounded centre line gets 11, and the outer edge 4 points
  // further out is back at 15. A bevel loses only about 0.586 × 4, leaving 12.66.
  if (edgeMode == EdgeRounded) inner = r - d;
  else if (edgeMode == EdgeBevelled) inner = r - d * (2 - std::sqrt(2.0));
  else if (edgeMode == EdgeInset) inner = r + d;
  const QRectF f = frame.adjusted(d, d, -d, -d);
  // A wide stroke can make d larger than r; the negative radius becomes 0, a sharp centre line.
  inner = std::clamp<qreal>(inner, 0, std::min(f.width(), f.height()) / 2);
  return cornerTreatedRect(f, edgeMode, inner);
}

QPainterPath strokedRect(const QRectF& frame, int edgeMode, qreal cornerRadius, qreal strokeWidth) {
  const QPainterPath centre = strokedRectCentreLine(frame, edgeMode, cornerRadius, strokeWidth);
  if (centre.isEmpty()) return rect(frame, edgeMode, cornerRadius);  // the border fills the whole shape
  // Miter joins keep sharp and bevelled corners pointed, where round joins would blunt them.
  const Qt::PenJoinStyle join = edgeMode == EdgeRounded ? Qt::RoundJoin : Qt::MiterJoin;
  return strokedOutline(centre, usableWidth(strokeWidth), join);
}

QPainterPath triangle(const QRectF& frame, qreal apexPosition) { return polygonPath(trianglePoints(frame, apexPosition)); }

QPainterPath strokedTriangleCentreLine(const QRectF& frame, qreal apexPosition, qreal strokeWidth) {
  const QPolygonF inset = insetConvexPolygon(clockwise(trianglePoints(frame, apexPosition)), usableWidth(strokeWidth) / 2);
  return inset.isEmpty() ? QPainterPath() : polygonPath(inset);
}

QPainterPath strokedTriangle(const QRectF& frame, qreal apexPosition, qreal strokeWidth) {
  const QPainterPath centre = strokedTriangleCentreLine(frame, apexPosition, strokeWidth);
  if (centre.isEmpty()) return triangle(frame, apexPosition);
  return strokedOutline(centre, usableWidth(strokeWidth), Qt::MiterJoin);
}

QPainterPath ellipse(const QRectF& frame) {
  QPainterPath p;
  p.addEllipse(frame);
  QPainterPath out;
  addOriented(out, p, true);
  return out;
}

QPainterPath strokedEllipseCentreLine(const QRectF& frame, qreal strokeWidth) {
  const qreal d = usableWidth(strokeWidth) / 2;
  if (d * 2 >= std::min(frame.width(), frame.height())) return {};
  // Taking half the width off every side keeps the stroke within the frame: 100 × 60 with a width
  // of 8 becomes 92 × 52.
  return ellipse(frame.adjusted(d, d, -d, -d));
}

QPainterPath strokedEllipse(const QRectF& frame, qreal strokeWidth) {
  const QPainterPath centre = strokedEllipseCentreLine(frame, strokeWidth);
  if (centre.isEmpty()) return ellipse(frame);
  return strokedOutline(centre, usableWidth(strokeWidth), Qt::RoundJoin);
}

// --- Line -----------------------------------------------------------------------------------------------------
namespace {
qreal capExtent(int cap, qreal w) {
  switch (cap) {
    case CapRound:
    case CapSquare:
      return w / 2;
    case CapArrow:
      return 1.5 * w;
    default:
      return w / 2;  // a flat end's corners still reach half the width sideways
  }
}

// A line may not be so wide for its frame that its ends meet: the width gives way first.
qreal lineWidthForFrame(const QRectF& frame, qreal w, int startCap, int endCap) {
  // Extents for a width of 1 are multiples of the width. The limit holds the end inset to a
  // quarter of the shorter side: in a 200 × 100 frame, 100 / (4 × 0.5) = 50 without caps and 100 /
  // (4 × 1.5) ≈ 16.7 with an arrow.
  const qreal factor = std::max(capExtent(startCap, 1), capExtent(endCap, 1));
  const qreal shorter = std::min(frame.width(), frame.height());
  const qreal limit = (shorter > 0 ? shorter : std::max(frame.width(), frame.height())) / (4 * factor);
  return std::max<qreal>(std::min(w, limit), 0.01);
}

struct LineEnds {
  QPointF start, end;
};

LineEnds lineEnds(const QRectF& frame, qreal w, int startCap, int endCap) {
  // Both ends take the larger inset, so the line stays centred. Without caps, a width of 4 in a
  // 200 × 100 frame runs from (2, 98) to (198, 2).
  const qreal inset = std::max(capExtent(startCap, w), capExtent(endCap, w));
  const qreal ix = std::min(inset, frame.width() / 2), iy = std::min(inset, frame.height() / 2);
  return {QPointF(frame.left() + ix, frame.bottom() - iy), QPointF(frame.right() - ix, frame.top() + iy)};
}

// Traces the cap at tip, from the left side of the shaft's end to its right side. shaftEnd is where the
// shaft stops (before an arrow head), dir points towards the tip, n is the left normal (on screen).
void traceCap(QPainterPath& p, QPointF tip, QPointF shaftEnd, QPointF dir, QPointF n, qreal hw, int cap) {
  switch (cap) {
    case CapRound: {
      // y is negated because Qt's angles grow anticlockwise while screen y grows downwards. For a
      // line to the right n is (0, −1), so the arc starts at 90° and sweeps clockwise round the
      // tip. The path must already stand at tip + n * hw.
      const qreal from = std::atan2(-n.y(), n.x()) * 180 / kPi;
      p.arcTo(QRectF(tip.x() - hw, tip.y() - hw, 2 * hw, 2 * hw), from, -180);
      break;
    }
    case CapSquare:
      p.lineTo(tip + n * hw + dir * hw);
      p.lineTo(tip - n * hw + dir * hw);
      p.lineTo(tip - n * hw);
      break;
    case CapArrow: {
      const qreal half = 3 * hw;
      p.lineTo(shaftEnd + n * half);
      p.lineTo(tip);
      p.lineTo(shaftEnd - n * half);
      p.lineTo(shaftEnd - n * hw);
      break;
    }
    default:
      p.lineTo(tip - n * hw);
      break;
  }
}
}  // namespace

QPainterPath lineCentreLine(const QRectF& frame, qreal strokeWidth, int startCap, int endCap) {
  const qreal w = lineWidthForFrame(frame, usableWidth(strokeWidth), startCap, endCap);
  const LineEnds e = lineEnds(frame, w, startCap, endCap);
  QPainterPath p;
  p.moveTo(e.start);
  p.lineTo(e.end);
  return p;
}

QPainterPath line(const QRectF& frame, qreal strokeWidth, int startCap, int endCap) {
  const qreal w = lineWidthForFrame(frame, usableWidth(strokeWidth), startCap, endCap), hw = w / 2;
  const LineEnds e = lineEnds(frame, w, startCap, endCap);
  QPointF dir = e.end - e.start;
  const qreal len = std::hypot(dir.x(), dir.y());
  // A line without length has no direction; pointing right avoids dividing by zero and still gives
  // the caps a side to face.
  dir = len > 1e-9 ? dir / len : QPointF(1, 0);
  const QPointF n(dir.y(), -dir.x());
  // Arrow heads take their length out of the line; on a short line they shrink to share it.
  const int heads = (startCap == CapArrow) + (endCap == CapArrow);
  // In a 60 × 60 frame with width 10 and two arrows the line is 42.4 long, so each head gets 21.2
  // instead of 30 and the shaft shrinks to nothing.
  const qreal head = heads ? std::min(3 * w, len / heads) : 0;
  const QPointF shaftStart = e.start + dir * (startCap == CapArrow ? head : 0);
  const QPointF shaftEnd = e.end - dir * (endCap == CapArrow ? head : 0);
  QPainterPath p;
  p.moveTo(shaftStart + n * hw);
  p.lineTo(shaftEnd + n * hw);
  traceCap(p, e.end, shaftEnd, dir, n, hw, endCap);
  p.lineTo(shaftStart - n * hw);
  // Negating both vectors treats the start as an end seen from the other side, so the cap begins
  // on the shaft's right and finishes at the first point.
  traceCap(p, e.start, shaftStart, -dir, -n, hw, startCap);
  p.closeSubpath();
  QPainterPath out;
  addOriented(out, p, true);
  return out;
}

// --- Arc ------------------------------------------------------------------------------------------------------
namespace {
qreal normalizedSweep(qreal start, qreal end) {
  // fmod keeps the sign of the difference, so 270 to 90 gives −180 and then 180. Equal angles give
  // 360, a full turn, not an empty arc.
  qreal sweep = std::fmod(finiteOr(end, 0) - finiteOr(start, 0), 360.0);
  if (sweep <= 1e-9) sweep += 360.0;
  return sweep;
}

// Bounds of the unit-circle arc from start through sweep (degrees clockwise on screen, y down).
QRectF unitArcBounds(qreal start, qreal sweep) {
  auto point = [](qreal deg) { return QPointF(std::cos(deg * kPi / 180), std::sin(deg * kPi / 180)); };
  QPointF lo = point(start), hi = lo;
  auto include = [&lo, &hi](QPointF p) {
    lo = QPointF(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()));
    hi = QPointF(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()));
  };
  include(point(start + sweep));
  // An arc's extremes are its ends and the multiples of 90° it passes: from 45° through 90°, the
  // point at 90° adds y = 1, which neither end reaches.
  for (int k = int(std::ceil(start / 90.0)); k * 90.0 <= start + sweep; ++k) include(point(k * 90.0));
  return QRectF(lo, hi);
}
}  // namespace

QPainterPath arcCentreLine(const QRectF& frame, qreal startAngle, qreal endAngle, qreal strokeWidth) {
  const qreal d = std::min({usableWidth(strokeWidth) / 2, frame.width() / 2, frame.height() / 2});
  const QRectF f = frame.adjusted(d, d, -d, -d);
  const qreal start = std::fmod(finiteOr(startAngle, 0), 360.0);
  const qreal sweep = normalizedSweep(startAngle, endAngle);
  QRectF b = unitArcBounds(start, sweep);
  // A very flat arc would need a huge ellipse to fill the frame; keep some depth instead.
  constexpr qreal minExtent = 0.2;
  // The padding is split between both sides, which keeps the arc centred. A height of 0.004
  // stretched to 100 points would need a scale of 25000; padded to 0.2 it needs 500.
  if (b.width() < minExtent) b.adjust(-(minExtent - b.width()) / 2, 0, (minExtent - b.width()) / 2, 0);
  if (b.height() < minExtent) b.adjust(0, -(minExtent - b.height()) / 2, 0, (minExtent - b.height()) / 2);
  const qreal sx = f.width() / b.width(), sy = f.height() / b.height();
  // Scales and shifts the unit circle until the arc's bounds fill f. A quarter from 0° to 90° has
  // bounds 0…1, so a 100 × 100 f at the origin gives an ellipse centred there, 200 across.
  const QRectF ellipseRect(f.left() + (-1 - b.left()) * sx, f.top() + (-1 - b.top()) * sy, 2 * sx, 2 * sy);
  QPainterPath p;
  // Angles here grow clockwise and Qt's anticlockwise, hence the minus signs. Without arcMoveTo(),
  // arcTo() would first draw a line from the origin.
  p.arcMoveTo(ellipseRect, -start);
  p.arcTo(ellipseRect, -start, -sweep);
  return p;
}

QPainterPath arc(const QRectF& frame, qreal startAngle, qreal endAngle, qreal strokeWidth) {
  return strokedOutline(arcCentreLine(frame, startAngle, endAngle, strokeWidth), usableWidth(strokeWidth),
                        Qt::RoundJoin, Qt::FlatCap);
}

// --- Wave -----------------------------------------------------------------------------------------------------
QPainterPath waveCentreLine(const QRectF& frame, int numberOfWaves, qreal amplitude, qreal strokeWidth) {
  const int waves = std::clamp(numberOfWaves, 1, 1000);
  // Capping d at half of each side keeps f from getting a negative size when the stroke is wider
  // than the frame.
  const qreal d = std::min({usableWidth(strokeWidth) / 2, frame.width() / 2, frame.height() / 2});
  const QRectF f = frame.adjusted(d, d, -d, -d);
  const qreal a = clamp01(amplitude) * f.height() / 2, mid = f.center().y();
  // Each half wave as one cubic: controls at a third of its width and 4/3 of the crest's height (close to a
  // sine, and exact at the crest).
  const int halves = 2 * waves;
  // Three waves in a 200 × 100 frame with a width of 8 make six halves of 32 points; amplitude 0.5
  // puts the crests 23 points from the middle.
  const qreal step = f.width() / halves;
  QPainterPath p;
  p.moveTo(f.left(), mid);
  for (int i = 0; i < halves; ++i) {
    const qreal x0 = f.left() + i * step, sign = (i % 2 == 0) ? -1 : 1;
    const qreal peak = mid + sign * a * 4.0 / 3.0;
    p.cubicTo(QPointF(x0 + step / 3, peak), QPointF(x0 + 2 * step / 3, peak), QPointF(x0 + step, mid));
  }
  return p;
}

QPainterPath wave(const QRectF& frame, int numberOfWaves, qreal amplitude, qreal strokeWidth) {
  return strokedOutline(waveCentreLine(frame, numberOfWaves, amplitude, strokeWidth), usableWidth(strokeWidth),
                        Qt::RoundJoin, Qt::FlatCap);
}

}  // namespace ECShapeGeometry
