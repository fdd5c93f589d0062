// The decorative shapes. Each is built around the unit circle (or in the unit square), then fitted to its
// frame, so every outline fills its frame whatever the parameters.
#include "ECShapeGeometry.h"

#include "ECLimits.h"

#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace ECShapeGeometry {
namespace {
constexpr qreal kPi = 3.14159265358979323846;
constexpr qreal kTop = -kPi / 2;  // the first point of radial shapes is at 12 o'clock

qreal clamp01(qreal v) { return std::isfinite(v) ? std::clamp<qreal>(v, 0, 1) : 0; }
QPointF polar(qreal r, qreal a) { return QPointF(r * std::cos(a), r * std::sin(a)); }
qreal degrees(qreal radians) { return radians * 180 / kPi; }
QRectF circleRect(qreal r) { return QRectF(-r, -r, 2 * r, 2 * r); }

// Appends a clockwise (on screen) arc of the circle of radius r about the origin, from angle a through sweep.
void arcClockwise(QPainterPath& p, qreal r, qreal a, qreal sweep) {
  p.arcTo(circleRect(r), -degrees(a), -degrees(sweep));
}

QPainterPath closedPolygon(const QPolygonF& poly) {
  QPainterPath p;
  p.addPolygon(poly);
  p.closeSubpath();
  return p;
}

QPainterPath circle(QPointF c, qreal r) {
  QPainterPath p;
  p.addEllipse(c, r, r);
  return p;
}

// A bar of half-width hw from a to b.
QPainterPath bar(QPointF a, QPointF b, qreal hw) {
  QPointF d = b - a;
  const qreal len = std::hypot(d.x(), d.y());
  if (len < 1e-12) return {};
  const QPointF n(-d.y() / len * hw, d.x() / len * hw);
  return closedPolygon(QPolygonF{a + n, b + n, b - n, a - n});
}

QPainterPath fitted(const QPainterPath& unit, const QRectF& frame) { return fittedToRect(unit, frame); }

// Maps the unit circle onto the frame's ellipse (for shapes whose own bounds are lopsided).
QPainterPath unitCircleInFrame(const QPainterPath& unit, const QRectF& frame) {
  const QTransform t = QTransform::fromTranslate(frame.center().x(), frame.center().y()).scale(frame.width() / 2, frame.height() / 2);
  QPainterPath out = t.map(unit);
  out.setFillRule(Qt::WindingFill);
  return out;
}

// Deterministic noise in [0, 1) for the cloud's bumps: the same seed gives the same cloud everywhere.
qreal noise(int seed, int index) {
  quint64 z = (quint64(quint32(seed)) << 32) ^ quint64(quint32(index)) ^ 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return qreal(z >> 11) / qreal(1ULL << 53);
}
}  // namespace

QPainterPath arrow(const QRectF& frame, qreal headLength, qreal headWidth, qreal shaftWidth, bool doubleHeaded) {
  // Unit space: the frame is 1 × 1, the head fills headWidth of the height about the middle.
  const qreal hl = std::clamp<qreal>(clamp01(headLength), 0.02, doubleHeaded ? 0.5 : 1.0);
  const qreal hh = std::max<qreal>(clamp01(headWidth), 0.02) / 2;
  const qreal sh = std::max<qreal>(clamp01(shaftWidth), 0.02) * hh;
  const qreal backX = 1 - hl, frontX = doubleHeaded ? hl : 0;
  QPolygonF poly;
  poly << QPointF(1, 0.5) << QPointF(backX, 0.5 + hh) << QPointF(backX, 0.5 + sh);
  if (doubleHeaded) {
    poly << QPointF(frontX, 0.5 + sh) << QPointF(frontX, 0.5 + hh) << QPointF(0, 0.5) << QPointF(frontX, 0.5 - hh)
         << QPointF(frontX, 0.5 - sh);
  } else {
    poly << QPointF(0, 0.5 + sh) << QPointF(0, 0.5 - sh);
  }
  poly << QPointF(backX, 0.5 - sh) << QPointF(backX, 0.5 - hh);
  QPainterPath unit;
  addOriented(unit, closedPolygon(poly), true);
  QTransform t = QTransform::fromTranslate(frame.left(), frame.top()).scale(frame.width(), frame.height());
  QPainterPath out = t.map(unit);
  out.setFillRule(Qt::WindingFill);
  return out;
}

QPainterPath loopedRect(const QRectF& frame, int loopCount, qreal loopSize) {
  // Lobes along each edge of a rectangle; large loops swell past their base into round loops.
  const int shortCount = std::clamp(loopCount, 1, 200);
  const qreal w = std::max<qreal>(frame.width(), 1e-6), h = std::max<qreal>(frame.height(), 1e-6);
  const qreal ratio = std::max(w, h) / std::min(w, h);
  // The long sides keep the short sides' spacing up to a bound: past it, lobes only get longer.
  const int longCount = int(std::clamp<qreal>(std::round(shortCount * ratio), 1, ECLimits::maxDerivedRepeats));
  const int nx = w >= h ? longCount : shortCount, ny = w >= h ? shortCount : longCount;
  const qreal s = clamp01(loopSize);
  const QPointF corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const int counts[4] = {nx, ny, nx, ny};
  QPainterPath p;
  p.moveTo(corners[0]);
  for (int side = 0; side < 4; ++side) {
    const QPointF a = corners[side], b = corners[(side + 1) % 4];
    const QPointF along = (b - a) / counts[side];
    const qreal step = std::hypot(along.x(), along.y());
    const QPointF unitAlong = along / step, outward(unitAlong.y(), -unitAlong.x());
    const qreal height = s * step * 0.75 * 4 / 3, spread = s * step * 0.35;
    for (int i = 0; i < counts[side]; ++i) {
      const QPointF p0 = a + along * i, p1 = a + along * (i + 1);
      p.cubicTo(p0 + outward * height - unitAlong * spread, p1 + outward * height + unitAlong * spread, p1);
    }
  }
  p.closeSubpath();
  QPainterPath unit;
  addOriented(unit, p, true);
  return fitted(unit, frame);
}

QPainterPath crown(const QRectF& frame, int numberOfPeaks, qreal peakDepth) {
  const int n = std::clamp(numberOfPeaks, 2, 100);
  const qreal ball = 0.05, valley = ball + 0.6 * clamp01(peakDepth), band = 0.8;
  QPolygonF poly;
  poly << QPointF(0, 1) << QPointF(0, band);
  for (int i = 0; i < n; ++i) {
    const qreal x = qreal(i) / (n - 1);
    poly << QPointF(x, ball);
    if (i + 1 < n) poly << QPointF((i + 0.5) / (n - 1), valley);
  }
  poly << QPointF(1, band) << QPointF(1, 1);
  // The side peaks lean in a little so their balls stay over the band.
  poly[2].setX(0.06 * (1 - band));
  poly[poly.size() - 3].setX(1 - 0.06 * (1 - band));
  QPainterPath unit;
  addOriented(unit, closedPolygon(poly), true);
  for (int i = 0; i < n; ++i) {
    const QPointF tip = poly[2 + 2 * i];
    addOriented(unit, circle(QPointF(tip.x(), ball), ball), true);
  }
  return fitted(unit, frame);
}

QPainterPath star(const QRectF& frame, int numberOfPoints, qreal innerRadius) {
  const int n = std::clamp(numberOfPoints, 3, 1000);
  const qreal ri = std::max<qreal>(clamp01(innerRadius), 0.02);
  QPolygonF poly;
  for (int k = 0; k < 2 * n; ++k) poly << polar(k % 2 == 0 ? 1.0 : ri, kTop + k * kPi / n);
  QPainterPath unit;
  addOriented(unit, closedPolygon(poly), true);
  return fitted(unit, frame);
}

QPainterPath shine(const QRectF& frame, int numberOfRays, qreal rayWidth, qreal innerRadius) {
  const int n = std::clamp(numberOfRays, 3, 1000);
  const qreal period = 2 * kPi / n;
  const qreal width = std::max<qreal>(clamp01(rayWidth), 0.02) * period;
  const qreal ri = std::min<qreal>(clamp01(innerRadius), 0.95);
  QPainterPath unit;
  for (int k = 0; k < n; ++k) {
    const qreal mid = kTop + k * period;
    QPainterPath ray;
    ray.moveTo(polar(ri, mid));
    ray.lineTo(polar(1, mid - width / 2));
    arcClockwise(ray, 1, mid - width / 2, width);
    ray.closeSubpath();
    addOriented(unit, ray, true);
  }
  return fitted(unit, frame);
}

QPainterPath flower(const QRectF& frame, int numberOfPetals, qreal petalDepth) {
  const int n = std::clamp(numberOfPetals, 3, 1000);
  const qreal period = 2 * kPi / n;
  const qreal ri = 1 - 0.8 * clamp01(petalDepth);
  // A petal is one cubic between two valleys whose middle reaches radius 1: B(½) = (P0 + 3P1 + 3P2 + P3) / 8.
  const qreal spread = period * 0.4;
  const qreal k = (8 - 2 * ri * std::cos(period / 2)) / (6 * std::cos(spread));
  QPainterPath p;
  p.moveTo(polar(ri, kTop - period / 2));
  for (int i = 0; i < n; ++i) {
    const qreal mid = kTop + i * period;
    p.cubicTo(polar(k, mid - spread), polar(k, mid + spread), polar(ri, mid + period / 2));
  }
  p.closeSubpath();
  QPainterPath unit;
  addOriented(unit, p, true);
  return fitted(unit, frame);
}

QPainterPath cogwheel(const QRectF& frame, int numberOfTeeth, qreal toothDepth, qreal holeRadius) {
  const int n = std::clamp(numberOfTeeth, 4, 1000);
  const qreal period = 2 * kPi / n;
  const qreal root = 1 - 0.5 * clamp01(toothDepth);
  // Per tooth: root arc, rising flank, top arc, falling flank.
  const qreal rootShare = 0.45, flank = 0.1, topShare = 0.35;
  QPainterPath p;
  const qreal a0 = kTop - period * (rootShare + flank + topShare / 2);
  p.moveTo(polar(root, a0));
  for (int i = 0; i < n; ++i) {
    const qreal a = a0 + i * period;
    arcClockwise(p, root, a, rootShare * period);
    p.lineTo(polar(1, a + (rootShare + flank) * period));
    arcClockwise(p, 1, a + (rootShare + flank) * period, topShare * period);
    p.lineTo(polar(root, a + period));
  }
  p.closeSubpath();
  QPainterPath unit;
  addOriented(unit, p, true);
  const qreal hole = clamp01(holeRadius) * root * 0.9;
  if (hole > 1e-3) addOriented(unit, circle(QPointF(0, 0), hole), false);
  return fitted(unit, frame);
}

QPainterPath cloud(const QRectF& frame, int numberOfBumps, int randomSeed) {
  const int n = std::clamp(numberOfBumps, 3, 1000);
  const qreal period = 2 * kPi / n;
  QList<qreal> angles;
  QList<qreal> heights;
  for (int i = 0; i < n; ++i) {
    angles << kTop + (i + 0.6 * (noise(randomSeed, 2 * i) - 0.5)) * period;
    heights << 0.75 + 0.5 * noise(randomSeed, 2 * i + 1);
  }
  // The base is a flattened ellipse; each bump is a cubic bulging outward from one valley to the next.
  auto base = [](qreal a) { return QPointF(std::cos(a), 0.8 * std::sin(a)); };
  QPainterPath p;
  p.moveTo(base(angles[0]));
  for (int i = 0; i < n; ++i) {
    const qreal a = angles[i], b = i + 1 < n ? angles[i + 1] : angles[0] + 2 * kPi;
    const QPointF p0 = base(a), p1 = base(b);
    const qreal chord = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
    const qreal bulge = chord * 0.75 * heights[i];
    p.cubicTo(p0 + polar(bulge, a - period * 0.1), p1 + polar(bulge, b + period * 0.1), p1);
  }
  p.closeSubpath();
  QPainterPath unit;
  addOriented(unit, p, true);
  return fitted(unit, frame);
}

QPainterPath radioactive(const QRectF& frame, int numberOfBlades, qreal innerRadius, qreal gapAngle) {
  const int n = std::clamp(numberOfBlades, 2, 1000);
  const qreal period = 2 * kPi / n;
  const qreal blade = (1 - std::min<qreal>(clamp01(gapAngle), 0.95)) * period;
  const qreal ri = std::min<qreal>(clamp01(innerRadius), 0.9);
  QPainterPath unit;
  for (int k = 0; k < n; ++k) {
    const qreal from = kTop + k * period - blade / 2;
    QPainterPath b;
    b.moveTo(polar(ri, from));
    b.lineTo(polar(1, from));
    arcClockwise(b, 1, from, blade);
    if (ri > 1e-3) {
      b.lineTo(polar(ri, from + blade));
      b.arcTo(circleRect(ri), -degrees(from + blade), degrees(blade));
    } else {
      b.lineTo(0, 0);
    }
    b.closeSubpath();
    addOriented(unit, b, true);
  }
  // The disc at the centre, clear of the blades.
  if (ri > 0.05) addOriented(unit, circle(QPointF(0, 0), ri * 0.65), true);
  // The symbol stays centred on its disc, so the unit circle (not the blades' bounds) maps to the frame.
  return unitCircleInFrame(unit, frame);
}

QPainterPath regularConvex(const QRectF& frame, int numberOfCorners, qreal cornerRounding) {
  const int n = std::clamp(numberOfCorners, 3, 1000);
  const qreal t = clamp01(cornerRounding) / 2;
  QPolygonF v;
  for (int k = 0; k < n; ++k) v << polar(1, kTop + k * 2 * kPi / n);
  QPainterPath p;
  if (t <= 1e-6) {
    p = closedPolygon(v);
  } else {
    // Each corner is cut back by t of its edges and replaced by a curve with the corner as control point.
    for (int k = 0; k < n; ++k) {
      const QPointF prev = v[(k + n - 1) % n], corner = v[k], next = v[(k + 1) % n];
      const QPointF a = corner + (prev - corner) * t, b = corner + (next - corner) * t;
      if (k == 0) p.moveTo(a);
      else p.lineTo(a);
      p.quadTo(corner, b);
    }
    p.closeSubpath();
  }
  QPainterPath unit;
  addOriented(unit, p, true);
  return fitted(unit, frame);
}

QPainterPath dotCircle(const QRectF& frame, int numberOfDots, qreal dotSize) {
  const int n = std::clamp(numberOfDots, 3, 10000);
  const qreal s = std::max<qreal>(clamp01(dotSize), 0.02);
  // Dots of diameter s × (distance between neighbours), touching the unit circle from inside.
  const qreal half = std::sin(kPi / n);
  const qreal centreRadius = 1 / (1 + s * half);
  const qreal r = s * centreRadius * half;
  QPainterPath unit;
  for (int k = 0; k < n; ++k) addOriented(unit, circle(polar(centreRadius, kTop + k * 2 * kPi / n), r), true);
  return unitCircleInFrame(unit, frame);
}

QPainterPath atom(const QRectF& frame, int numberOfOrbits, qreal orbitWidth, bool showsNucleus) {
  const int n = std::clamp(numberOfOrbits, 1, 1000);
  constexpr qreal a = 1, b = 0.34;
  const qreal band = std::max<qreal>(clamp01(orbitWidth) * b, 0.015);
  QPainterPath unit;
  for (int k = 0; k < n; ++k) {
    QTransform r;
    r.rotate(180.0 * k / n);
    QPainterPath outer;
    outer.addEllipse(QPointF(0, 0), a, b);
    addOriented(unit, r.map(outer), true);
    if (b - band > 1e-3) {
      QPainterPath inner;
      inner.addEllipse(QPointF(0, 0), a - band, b - band);
      addOriented(unit, r.map(inner), false);
    }
  }
  if (showsNucleus) addOriented(unit, circle(QPointF(0, 0), 0.16), true);
  return fitted(unit, frame);
}

QPainterPath snowFlake(const QRectF& frame, int numberOfArms, int branchLevels) {
  const int n = std::clamp(numberOfArms, 3, 1000);
  const int levels = std::clamp(branchLevels, 0, 10);
  constexpr qreal hw = 0.035, branchAngle = kPi / 4;
  QPainterPath unit;
  for (int k = 0; k < n; ++k) {
    const qreal a = kTop + k * 2 * kPi / n;
    addOriented(unit, bar(QPointF(0, 0), polar(1, a), hw), true);
    for (int l = 1; l <= levels; ++l) {
      const qreal along = 0.25 + 0.6 * (l - 1) / std::max(levels, 1);
      const qreal length = 0.42 * (1 - along) + 0.08;
      const QPointF root = polar(along, a);
      addOriented(unit, bar(root, root + polar(length, a - branchAngle), hw * 0.8), true);
      addOriented(unit, bar(root, root + polar(length, a + branchAngle), hw * 0.8), true);
    }
  }
  addOriented(unit, circle(QPointF(0, 0), 0.09), true);
  return fitted(unit, frame);
}

QPainterPath spiderWeb(const QRectF& frame, int numberOfSpokes, int numberOfRings, qreal sag) {
  const int n = std::clamp(numberOfSpokes, 3, 1000);
  const int rings = std::clamp(numberOfRings, 1, 1000);
  const qreal width = 0.03;
  const qreal pull = clamp01(sag) * 0.35;
  QPainterPath unit;
  for (int k = 0; k < n; ++k) addOriented(unit, bar(QPointF(0, 0), polar(1, kTop + k * 2 * kPi / n), width / 2), true);
  for (int r = 1; r <= rings; ++r) {
    const qreal radius = qreal(r) / rings;
    QPainterPath ring;
    ring.moveTo(polar(radius, kTop));
    for (int k = 1; k <= n; ++k) {
      const QPointF from = polar(radius, kTop + (k - 1) * 2 * kPi / n), to = polar(radius, kTop + k * 2 * kPi / n);
      const QPointF mid = (from + to) / 2;
      ring.quadTo(mid * (1 - pull), to);
    }
    ring.closeSubpath();
    unit.addPath(strokedOutline(ring, width, Qt::RoundJoin));
  }
  return fitted(unit, frame);
}

QPainterPath whirl(const QRectF& frame, int numberOfArms, qreal twist) {
  const int n = std::clamp(numberOfArms, 1, 1000);
  const qreal period = 2 * kPi / n, width = period * 0.5;
  const qreal turn = clamp01(twist) * 2 * kPi;  // how far an arm winds from the centre to the rim
  constexpr int segments = 6;
  // An arm edge is the spiral p(s) = s·(cos φ, sin φ), φ = φ0 + turn·s; each piece is a cubic Hermite step.
  auto point = [turn](qreal phi0, qreal s) { return polar(s, phi0 + turn * s); };
  auto tangent = [turn](qreal phi0, qreal s) {
    const qreal phi = phi0 + turn * s;
    return QPointF(std::cos(phi) - s * turn * std::sin(phi), std::sin(phi) + s * turn * std::cos(phi));
  };
  QPainterPath unit;
  for (int k = 0; k < n; ++k) {
    const qreal phiA = kTop + k * period, phiB = phiA + width;
    QPainterPath arm;
    arm.moveTo(0, 0);
    for (int i = 0; i < segments; ++i) {
      const qreal s0 = qreal(i) / segments, s1 = qreal(i + 1) / segments, ds = s1 - s0;
      arm.cubicTo(point(phiA, s0) + tangent(phiA, s0) * ds / 3, point(phiA, s1) - tangent(phiA, s1) * ds / 3, point(phiA, s1));
    }
    arcClockwise(arm, 1, phiA + turn, width);
    for (int i = segments; i > 0; --i) {
      const qreal s0 = qreal(i) / segments, s1 = qreal(i - 1) / segments, ds = s1 - s0;
      arm.cubicTo(point(phiB, s0) + tangent(phiB, s0) * ds / 3, point(phiB, s1) - tangent(phiB, s1) * ds / 3, point(phiB, s1));
    }
    arm.closeSubpath();
    addOriented(unit, arm, true);
  }
  return fitted(unit, frame);
}

}  // namespace ECShapeGeometry
