/*
 * Turns a set of colour steps into pixels, images and brushes. Colour work starts from
 * sortedStops(), a sorted copy of the steps, which colorAt() reads for one position and
 * colorTable() for 256. Raster output sends that table through renderTable() to an image, and
 * rasterBrush() fits the image to the rectangle; vector output hands the stops to Qt's own
 * gradients. Both take their centre, axis and radius from GradientGeometry, so a change there
 * moves them together.
 */
#include "ECGradient.h"

#include "ECFilterPlanes.h"
#include "ECNotificationCenter.h"
#include "OVPainterStateGuard.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <QVarLengthArray>
#include <cmath>

const ECClassInfo& ECGradientStep::staticClassInfo() {
  using S = ECGradientStep;
  static const ECClassInfo* info = [] {
    ECClassBuilder<S> b("ECGradientStep", &ECStylePart::staticClassInfo());
    b.factory([] { return std::make_shared<S>(); }).field("position", &S::m_position, {.minValue = 0.0, .maxValue = 1.0});
    return ecStyleColorProperties(b, &S::m_color, "colorHandle", "color").build();
  }();
  return *info;
}

const ECClassInfo& ECGradient::staticClassInfo() {
  using G = ECGradient;
  static const ECClassInfo* info =
      ECClassBuilder<G>("ECGradient", &ECStylePart::staticClassInfo())
          .factory([] { return std::make_shared<G>(); })
          .field("gradientSteps", &G::m_steps, {.flags = ECPropertyStandard | ECPropertyOwned, .objectClass = &ECGradientStep::staticClassInfo()})
          .build();
  return *info;
}

ECGradient::ECGradient() : ECGradient(QColor(0x2f, 0x80, 0xed), QColor(0x56, 0xcc, 0xf2)) {}

ECGradient::ECGradient(const QColor& start, const QColor& end) {
  m_steps = {std::make_shared<ECGradientStep>(0.0, start), std::make_shared<ECGradientStep>(1.0, end)};
}

// Copies the list under the state lock, so callers walk their own list after the lock is gone. The
// steps in it are the shared objects, not copies.
QList<ECGradientStepRef> ECGradient::gradientSteps() const {
  auto guard = lockState();
  QList<ECGradientStepRef> out;
  for (const auto& s : m_steps) {
    if (auto step = std::dynamic_pointer_cast<ECGradientStep>(s)) out.append(step);
  }
  return out;
}

void ECGradient::setGradientSteps(const QList<ECGradientStepRef>& steps) {
  setValueForKey(QStringLiteral("gradientSteps"), ecVariantFromObjectList(steps));
}

// Steps at 0, 0.2 and 1 leave gaps of 0.2 and 0.8, so the new one lands at 0.6. Of equal gaps the
// first wins, as the test is a strict greater-than. The colour is read before the step joins the
// list, hence it is the one shown there so far.
ECGradientStepRef ECGradient::addGradientStep() {
  QList<double> positions;
  for (const auto& s : gradientSteps()) positions.append(s->position());
  std::sort(positions.begin(), positions.end());
  double at = 0.5;
  if (positions.size() >= 2) {
    double gap = -1;
    for (int i = 0; i + 1 < positions.size(); ++i) {
      if (positions[i + 1] - positions[i] > gap) {
        gap = positions[i + 1] - positions[i];
        at = (positions[i] + positions[i + 1]) / 2;
      }
    }
  }
  auto step = std::make_shared<ECGradientStep>(at, positions.isEmpty() ? QColor(Qt::black) : colorAtPosition(at));
  auto steps = gradientSteps();
  steps.append(step);
  setGradientSteps(steps);
  return step;
}

void ECGradient::removeGradientStep(const ECGradientStepRef& step) {
  auto steps = gradientSteps();
  // Compared by object, not by position or colour. An unknown step returns here, before anything
  // is written.
  if (steps.removeAll(step) == 0) return;
  setGradientSteps(steps);
}

QList<std::pair<double, QColor>> ECGradient::sortedStops() const {
  QList<std::pair<double, QColor>> stops;
  for (const auto& s : gradientSteps()) stops.append({s->position(), ecClampedColor(s->color())});
  // Stability keeps tied steps in list order, which decides the sides of a hard edge: red then
  // blue, both at 0.5, ends the lower part in red and starts the upper part in blue.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return stops;
}

namespace {
QColor mix(const QColor& a, const QColor& b, double t) {
  // Interpolated in premultiplied space, so a fade to transparent keeps its hue.
  const double aa = a.alphaF(), ba = b.alphaF();
  const double alpha = aa + (ba - aa) * t;
  // Weights a channel by its alpha, blends, then divides by the blended alpha. Opaque red to
  // transparent blue at t = 0.5 has alpha 0.5, red 0.5 / 0.5 = 1 and blue 0, so it stays red at
  // half strength. At alpha 0 the channels become 0 instead of being divided by it.
  auto ch = [&](double ca, double cb) {
    const double v = ca * aa + (cb * ba - ca * aa) * t;
    return alpha > 0 ? std::clamp(v / alpha, 0.0, 1.0) : 0.0;
  };
  return QColor::fromRgbF(float(ch(a.redF(), b.redF())), float(ch(a.greenF(), b.greenF())), float(ch(a.blueF(), b.blueF())),
                          float(std::clamp(alpha, 0.0, 1.0)));
}

QColor colorAt(const QList<std::pair<double, QColor>>& stops, double t) {
  if (stops.isEmpty()) return QColor(0, 0, 0, 0);
  if (t <= stops.first().first) return stops.first().second;
  if (t >= stops.last().first) return stops.last().second;
  for (int i = 0; i + 1 < stops.size(); ++i) {
    const auto& [p0, c0] = stops[i];
    const auto& [p1, c1] = stops[i + 1];
    if (t >= p0 && t <= p1) return p1 - p0 < 1e-9 ? c1 : mix(c0, c1, (t - p0) / (p1 - p0));
  }
  return stops.last().second;
}

// Parameter of a canvas point for each gradient type, 0…1.
struct GradientGeometry {
  int type = ECGradientLinear;
  QPointF centre;
  QPointF direction;  // linear: unit axis
  double start = 0, length = 1;
  double radius = 1;
  double startAngle = 0;  // angular, radians

  // Projects the corners on the axis, so the ramp runs from the first corner it meets to the last.
  // A 100 × 50 rectangle at −90° has the direction (1, 0) and corners at ±50: start is −50, length
  // 100, and the centre gets (0 + 50) / 100 = 0.5.
  GradientGeometry(const QRectF& rect, double angleDegrees, int t) : type(t), centre(rect.center()) {
    const double a = qDegreesToRadians(angleDegrees + 90.0);
    direction = QPointF(std::cos(a), std::sin(a));
    double lo = 1e300, hi = -1e300;
    for (const QPointF& c : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
      const double d = QPointF::dotProduct(c - centre, direction);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    start = lo;
    length = std::max(1e-9, hi - lo);
    // Half the diagonal, so the corners reach 1: 60 × 80 gives 50. The floor keeps at() from
    // dividing by zero.
    radius = std::max(1e-9, std::hypot(rect.width(), rect.height()) / 2);
    startAngle = qDegreesToRadians(angleDegrees);
  }
  // Linear and radial results are not clamped: a point outside the rectangle can fall outside 0…1,
  // and renderTable() limits the table index instead.
  double at(const QPointF& p) const {
    const QPointF v = p - centre;
    switch (type) {
      case ECGradientRadial: return std::hypot(v.x(), v.y()) / radius;
      case ECGradientAngular: {
        double a = std::atan2(v.y(), v.x()) - startAngle;
        // Brings the angle into one turn. With a start angle of 0, a point straight above the
        // centre has −90°, which becomes 270° and so 0.75.
        a = std::fmod(a, 2 * M_PI);
        if (a < 0) a += 2 * M_PI;
        return a / (2 * M_PI);
      }
      default: return (QPointF::dotProduct(v, direction) - start) / length;
    }
  }
};
}  // namespace

QColor ECGradient::colorAtPosition(double position) const { return colorAt(sortedStops(), position); }

std::array<QRgb, 256> ECGradient::colorTable() const {
  std::array<QRgb, 256> table{};
  const auto stops = sortedStops();
  if (stops.isEmpty()) return table;
  // The same premultiplied interpolation as colorAt, walked once along the stops without QColor on the way:
  // every raster gradient fill builds a table.
  struct Stop {
    double position, r, g, b, a;
  };
  QVarLengthArray<Stop, 8> s;
  for (const auto& [position, c] : stops) s.append({position, c.redF(), c.greenF(), c.blueF(), c.alphaF()});
  auto pixel = [](double r, double g, double b, double a) {
    const auto byte = [](double v) { return int(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    return qPremultiply(qRgba(byte(r), byte(g), byte(b), byte(a)));
  };
  // t grows with i, so k need not go back between entries.
  int k = 0;
  for (int i = 0; i < 256; ++i) {
    const double t = i / 255.0;
    if (t <= s.first().position) {
      table[i] = pixel(s.first().r, s.first().g, s.first().b, s.first().a);
      continue;
    }
    if (t >= s.last().position) {
      table[i] = pixel(s.last().r, s.last().g, s.last().b, s.last().a);
      continue;
    }
    while (k + 1 < s.size() && !(t >= s[k].position && t <= s[k + 1].position)) ++k;
    if (k + 1 >= s.size()) {
      table[i] = pixel(s.last().r, s.last().g, s.last().b, s.last().a);
      continue;
    }
    const Stop& c0 = s[k];
    const Stop& c1 = s[k + 1];
    if (c1.position - c0.position < 1e-9) {
      table[i] = pixel(c1.r, c1.g, c1.b, c1.a);
      continue;
    }
    const double u = (t - c0.position) / (c1.position - c0.position);
    const double alpha = c0.a + (c1.a - c0.a) * u;
    const auto ch = [&](double ca, double cb) {
      const double v = ca * c0.a + (cb * c1.a - ca * c0.a) * u;
      return alpha > 0 ? v / alpha : 0.0;
    };
    table[i] = pixel(ch(c0.r, c1.r), ch(c0.g, c1.g), ch(c0.b, c1.b), alpha);
  }
  return table;
}

namespace {
QImage renderTable(const std::array<QRgb, 256>& table, const QRectF& rect, double angle, int type, double scale) {
  // Written as a negation so that a NaN scale is refused too.
  if (rect.isEmpty() || !(scale > 0)) return {};
  scale = ECRaster::fittedScale(rect, scale);
  // Rounding up keeps the rectangle covered; sx and sy below then shrink a pixel to fit. A width
  // of 10.5 points at a fitted scale of 1 gives 11 pixels of about 0.95 points.
  const int w = std::max(1, int(std::ceil(rect.width() * scale)));
  const int h = std::max(1, int(std::ceil(rect.height() * scale)));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  const GradientGeometry g(rect, angle, type);
  // Linear gradients change by a constant step per pixel, so each row is an affine walk.
  const double sx = rect.width() / w, sy = rect.height() / h;
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const QPointF p0(rect.left() + 0.5 * sx, rect.top() + (y + 0.5) * sy);
    if (type == ECGradientLinear) {
      // p0 is the centre of the row's first pixel. At −90°, 100 points across 200 pixels make sx
      // 0.5 and dt 0.5 / 100 = 0.005.
      double t = g.at(p0);
      const double dt = g.direction.x() * sx / g.length;
      for (int x = 0; x < w; ++x, t += dt) row[x] = table[std::clamp(int(t * 255 + 0.5), 0, 255)];
    } else {
      for (int x = 0; x < w; ++x) {
        const double t = g.at(QPointF(p0.x() + x * sx, p0.y()));
        row[x] = table[std::clamp(int(t * 255 + 0.5), 0, 255)];
      }
    }
  }
  return image;
}
}  // namespace

QImage ECGradient::renderImage(const QRectF& rect, double angle, int type, double scale) const {
  if (gradientSteps().isEmpty()) return {};
  return renderTable(colorTable(), rect, angle, type, scale);
}

QBrush ECGradient::rasterBrush(const std::array<QRgb, 256>& table, const QRectF& rect, double angle, int type,
                               double scale) {
  const QImage image = renderTable(table, rect, angle, type, scale);
  if (image.isNull()) return Qt::NoBrush;
  QBrush brush(image);
  // A texture brush starts at the origin with one unit per pixel; this moves it to the rectangle
  // and sizes its pixels to fill it.
  QTransform t;
  t.translate(rect.left(), rect.top());
  t.scale(rect.width() / image.width(), rect.height() / image.height());
  brush.setTransform(t);
  return brush;
}

QBrush ECGradient::brushForRect(const QRectF& rect, double angle, int type, double scale, bool vector) const {
  const auto stops = sortedStops();
  if (stops.isEmpty() || rect.isEmpty()) return Qt::NoBrush;
  if (stops.size() == 1) return QBrush(stops.first().second);
  if (!vector) return rasterBrush(colorTable(), rect, angle, type, scale);
  const GradientGeometry g(rect, angle, type);
  QGradientStops qstops;
  for (const auto& [p, c] : stops) qstops.append({std::clamp(p, 0.0, 1.0), c});
  switch (type) {
    case ECGradientRadial: {
      QRadialGradient q(g.centre, g.radius);
      q.setStops(qstops);
      return QBrush(q);
    }
    case ECGradientAngular: {
      // Qt's conical gradient runs counter-clockwise on screen; mirror the stops to run clockwise.
      QGradientStops mirrored;
      // Walking backwards keeps the positions rising after the flip, as 0, 0.3, 1 becomes 0, 0.7,
      // 1. The start angle is negated for the same change of direction.
      for (auto it = qstops.rbegin(); it != qstops.rend(); ++it) mirrored.append({1.0 - it->first, it->second});
      QConicalGradient q(g.centre, -angle);
      q.setStops(mirrored);
      return QBrush(q);
    }
    default: {
      QLinearGradient q(g.centre + g.direction * g.start, g.centre + g.direction * (g.start + g.length));
      q.setStops(qstops);
      return QBrush(q);
    }
  }
}

void ECGradient::drawInRect(const QRectF& rect, float withAngle, QPainter& inContext, int withBlendMode) const {
  if (rect.isEmpty() || gradientSteps().isEmpty()) return;
  OVPainterStateGuard guard(inContext);
  static const QPainter::CompositionMode modes[] = {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply,
                                                    QPainter::CompositionMode_Screen, QPainter::CompositionMode_Overlay};
  // Out-of-range modes fall to the nearest end of the table: −1 draws normal, 7 draws overlay.
  inContext.setCompositionMode(modes[std::clamp(withBlendMode, 0, 3)]);
  // The length of the transformed x unit, so a rotation does not change it: twice the size turned
  // by 90° has m11 0 and m12 ±2, hence 2. It is held at 1 or more, so a shrunken view still gets a
  // full-size image.
  const double scale = std::max(1.0, std::hypot(inContext.deviceTransform().m11(), inContext.deviceTransform().m12()));
  inContext.fillRect(rect, brushForRect(rect, withAngle, ECGradientLinear, scale, false));
}

void ECGradient::partDidChange() {
  ECStylePart::partDidChange();
  // A gradient for which styleUndoManager() gives nothing changes without a notification.
  if (styleUndoManager()) ECNotificationCenter::defaultCenter()->post(ECGradientChangedNotificationName, this);
}
