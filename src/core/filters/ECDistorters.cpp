/*
 * Bends an outline by moving its points: distortPath flattens the path, cuts the segments into
 * short pieces and sends each point, with the path's bounding box, through the subclass's
 * mapPoint. The mappings keep nothing between points and read only the filter's amounts, the point
 * and the box, so all subpaths are bent by one common field. isIdentity is asked first, and the
 * arc relies on that because it divides by its amount. Each concrete class registers its amounts
 * as named fields, and its sliders refer to them by the same names.
 */
#include "ECDistorters.h"

#include "ECBaseObject.h"
#include "ECFilterKindSupport.h"
#include "ECValueDescription.h"

#include <QtMath>
#include <cmath>

namespace {
// Flattened outlines with more points than this are mapped as they are (no further subdivision), which
// bounds the work for huge paths.
constexpr int maxPoints = 200000;

// Registers one distorter: the parent's class info, a factory using the default constructor
// argument, the fields, then the attributes the group shares. Callers keep the result in a
// function-local static, so this runs once per class.
template <class C> const ECClassInfo* distorterInfo(const char* name, const char* nameKey, int order,
                                                    const std::function<void(ECClassBuilder<C>&)>& fields) {
  ECClassBuilder<C> b(name, &ECBaseDistorter::staticClassInfo());
  b.factory([] { return std::make_shared<C>(); });
  fields(b);
  return styleAttributes(b, nameKey, ECFilterCategoryDistorters, ECFilterTypeOrdinary, order, "_FilterGroup_Distorters").build();
}
}  // namespace

const ECClassInfo& ECBaseDistorter::staticClassInfo() {
  // No factory is set, because mapPoint and isIdentity are pure virtual and only subclasses can be
  // made.
  static const ECClassInfo* info = ECClassBuilder<ECBaseDistorter>("ECBaseDistorter", &ECBaseFilter::staticClassInfo()).build();
  return *info;
}

// A null object skips the distorter test and goes straight to the base class check; reason may be
// null when no text is wanted.
bool ECBaseDistorter::validForObject(const ECBaseObject* object, QString* reason) const {
  if (object && !object->supportsDistorter()) {
    if (reason) *reason = ecFilterText("_Filter_Invalid_NoDistorter");
    return false;
  }
  return ECBaseFilter::validForObject(object, reason);
}

QPainterPath ECBaseDistorter::distortPath(const QPainterPath& path) const {
  if (isIdentity() || path.isEmpty()) return path;
  const QRectF bounds = path.boundingRect();
  // Only a box without extent in both directions is given back. A horizontal or vertical line
  // still has one positive side, which keeps step above zero.
  if (bounds.width() <= 0 && bounds.height() <= 0) return path;
  // Segments no longer than 1/150 of the larger side keep the bend smooth at any zoom we render at.
  const double step = std::max(bounds.width(), bounds.height()) / 150.0;
  QPainterPath out;
  out.setFillRule(path.fillRule());
  // Shared by all subpaths, so many small contours use it up just as one long contour does.
  int budget = maxPoints;
  for (const QPolygonF& polygon : path.toSubpathPolygons()) {
    if (polygon.isEmpty()) continue;
    QPolygonF mapped;
    mapped.append(mapPoint(polygon.first(), bounds));
    for (int i = 1; i < polygon.size(); ++i) {
      const QPointF a = polygon[i - 1], b = polygon[i];
      // A 300 × 100 box gives step 2, so a segment of length 45 becomes 23 pieces. The lower limit
      // of 1 keeps the end point of a zero-length segment; once the budget is spent, only the
      // flattened points themselves are mapped.
      const int n = budget > 0 ? std::clamp(int(std::ceil(QLineF(a, b).length() / step)), 1, 1000) : 1;
      budget -= n;
      // k starts at 1 because the segment's start is already in mapped, as the first point or the
      // previous segment's end.
      for (int k = 1; k <= n; ++k) mapped.append(mapPoint(a + (b - a) * (double(k) / n), bounds));
    }
    out.addPolygon(mapped);
    // First and last points of a closed polygon are equal and map to the same place, so the
    // contour still meets itself here.
    if (polygon.isClosed()) out.closeSubpath();
  }
  return out;
}

// --- Arc ----------------------------------------------------------------------------------------------------

const ECClassInfo& ECArcDistorter::staticClassInfo() {
  static const ECClassInfo* info = distorterInfo<ECArcDistorter>("ECArcDistorter", "_Filter_ArcDistorter", 10, [](auto& b) {
    b.field("bend", &ECArcDistorter::m_bend, {.minValue = -1.0, .maxValue = 1.0, .defaultValue = 0.5});
  });
  return *info;
}

QPointF ECArcDistorter::mapPoint(const QPointF& p, const QRectF& bounds) const {
  // The width becomes an arc of |bend| × 180°. The inner edge keeps its length on a circle of radius
  // width / sweep; the shape's height stacks outwards from it, so nothing folds through the centre.
  const double sweep = std::abs(m_bend) * M_PI;
  // distortPath has already returned for |bend| below 1e-4, so sweep is not zero. Bend 0.5 on a
  // width of 200 gives sweep π/2 and radius about 127.3.
  const double radius = bounds.width() / sweep;
  const double theta = (p.x() - bounds.center().x()) / bounds.width() * sweep;
  if (m_bend > 0) {
    // The circle's centre lies below the box and the bottom is the inner edge. For a box from (0,
    // 0) to (200, 100) at bend 0.5, the bottom middle stays at (100, 100), while the bottom right
    // corner has theta π/4 and lands near (190, 137.3).
    const QPointF centre(bounds.center().x(), bounds.bottom() + radius);
    const double d = radius + (bounds.bottom() - p.y());
    return centre + QPointF(std::sin(theta) * d, -std::cos(theta) * d);
  }
  // Mirror case: the centre lies above the box, the top edge keeps its length and the ends lift.
  const QPointF centre(bounds.center().x(), bounds.top() - radius);
  const double d = radius + (p.y() - bounds.top());
  return centre + QPointF(std::sin(theta) * d, std::cos(theta) * d);
}

QVariantList ECArcDistorter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "bend", 5000, "_FilterValue_Bend").target(*this)};
}

// --- Wave ---------------------------------------------------------------------------------------------------

const ECClassInfo& ECWaveDistorter::staticClassInfo() {
  static const ECClassInfo* info = distorterInfo<ECWaveDistorter>("ECWaveDistorter", "_Filter_WaveDistorter", 20, [](auto& b) {
    b.field("amplitude", &ECWaveDistorter::m_amplitude, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.4})
        .field("frequency", &ECWaveDistorter::m_frequency, {.minValue = 0.1, .maxValue = 10.0, .defaultValue = 1.0});
  });
  return *info;
}

QPointF ECWaveDistorter::mapPoint(const QPointF& p, const QRectF& bounds) const {
  const double u = bounds.width() > 0 ? (p.x() - bounds.left()) / bounds.width() : 0;
  // Amplitude 0.4 on a height of 100 with frequency 1 moves a point at u = 0.25 by 10 units in y.
  // A flat horizontal line has no height and therefore stays as it is.
  return QPointF(p.x(), p.y() + m_amplitude * bounds.height() * 0.25 * std::sin(2 * M_PI * m_frequency * u));
}

QVariantList ECWaveDistorter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "amplitude", 5000, "_FilterValue_Amplitude").target(*this),
          ECValueDescription::slider(*this, "frequency", 4900, "_FilterValue_Frequency").target(*this)};
}

// --- Taper --------------------------------------------------------------------------------------------------

const ECClassInfo& ECTaperDistorter::staticClassInfo() {
  static const ECClassInfo* info = distorterInfo<ECTaperDistorter>("ECTaperDistorter", "_Filter_TaperDistorter", 30, [](auto& b) {
    b.field("horizontal", &ECTaperDistorter::m_horizontal, {.minValue = -1.0, .maxValue = 1.0, .defaultValue = 0.5})
        .field("vertical", &ECTaperDistorter::m_vertical, {.minValue = -1.0, .maxValue = 1.0});
  });
  return *info;
}

QPointF ECTaperDistorter::mapPoint(const QPointF& p, const QRectF& bounds) const {
  const QPointF c = bounds.center();
  const double u = bounds.width() > 0 ? (p.x() - bounds.left()) / bounds.width() : 0.5;
  const double v = bounds.height() > 0 ? (p.y() - bounds.top()) / bounds.height() : 0.5;
  // Horizontal taper scales heights along x; at full strength the narrow side shrinks to a point.
  const double fy = m_horizontal >= 0 ? 1 - m_horizontal * u : 1 + m_horizontal * (1 - u);
  // Vertical 0.5 leaves the top at full width and halves the bottom; −0.5 does the reverse. Within
  // −1…1 both factors stay in 0…1, so points move towards the centre lines and not out of the box.
  const double fx = m_vertical >= 0 ? 1 - m_vertical * v : 1 + m_vertical * (1 - v);
  return QPointF(c.x() + (p.x() - c.x()) * fx, c.y() + (p.y() - c.y()) * fy);
}

QVariantList ECTaperDistorter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "horizontal", 5000, "_FilterValue_Horizontal").target(*this),
          ECValueDescription::slider(*this, "vertical", 4900, "_FilterValue_Vertical").target(*this)};
}

// --- Bulge --------------------------------------------------------------------------------------------------

const ECClassInfo& ECBulgeDistorter::staticClassInfo() {
  static const ECClassInfo* info = distorterInfo<ECBulgeDistorter>("ECBulgeDistorter", "_Filter_BulgeDistorter", 40, [](auto& b) {
    b.field("amount", &ECBulgeDistorter::m_amount, {.minValue = -1.0, .maxValue = 1.0, .defaultValue = 0.4});
  });
  return *info;
}

QPointF ECBulgeDistorter::mapPoint(const QPointF& p, const QRectF& bounds) const {
  const QPointF c = bounds.center();
  // The tiny lower limit avoids a division by zero for a flat outline, whose offset on that axis
  // is zero anyway.
  const double rx = std::max(1e-9, bounds.width() / 2), ry = std::max(1e-9, bounds.height() / 2);
  const double dx = (p.x() - c.x()) / rx, dy = (p.y() - c.y()) / ry;
  // Normalised by the corner distance, so the edges of a rectangle move too.
  const double r2 = std::min(1.0, (dx * dx + dy * dy) / 2);
  // With amount 0.4 the factor is 1.2 near the centre, 1.1 at the middle of an edge (r2 = 0.5) and
  // 1 at the corners, which stay put.
  const double f = 1 + m_amount * 0.5 * (1 - r2);
  return QPointF(c.x() + dx * f * rx, c.y() + dy * f * ry);
}

QVariantList ECBulgeDistorter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "amount", 5000, "_FilterValue_Amount").target(*this)};
}

// --- Twist --------------------------------------------------------------------------------------------------

const ECClassInfo& ECTwistDistorter::staticClassInfo() {
  static const ECClassInfo* info = distorterInfo<ECTwistDistorter>("ECTwistDistorter", "_Filter_TwistDistorter", 50, [](auto& b) {
    b.field("angle", &ECTwistDistorter::m_angle, {.minValue = -360.0, .maxValue = 360.0, .defaultValue = 60.0});
  });
  return *info;
}

QPointF ECTwistDistorter::mapPoint(const QPointF& p, const QRectF& bounds) const {
  const QPointF c = bounds.center();
  const double rmax = std::max(1e-9, std::hypot(bounds.width(), bounds.height()) / 2);
  const QPointF d = p - c;
  const double r = std::hypot(d.x(), d.y());
  // The turn fades linearly to nothing at the corner distance. In a 60 × 80 box rmax is 50, so
  // with an angle of 60° a point 25 from the centre turns by 30°.
  const double a = qDegreesToRadians(m_angle) * std::max(0.0, 1 - r / rmax);
  return c + QPointF(d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a));
}

QVariantList ECTwistDistorter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "angle", 5000, "_FilterValue_Angle").target(*this)};
}
