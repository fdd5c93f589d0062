/*
 * Draws four kinds of canvas guide grid (square, isometric, radial and golden ratio) and finds the
 * grid point or line nearest to a given position. A base type holds the shared spacing,
 * subdivisions, colour and opacity, registers them as fields, describes them for a property editor
 * and supplies the pen; each derived type adds its own geometry. Positions are in canvas units,
 * and zoom is used only while drawing, to thin out lines that would crowd together. Snapping works
 * from the stored settings alone, so it can land on lines that are not drawn at a low zoom.
 * Preview tiles go through the same drawInCanvas as the canvas does.
 */
#include "ECBaseSmartGrid.h"

#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECValueDescription.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The golden section 1/φ = (√5 − 1)/2. Its complement 1 − kGolden, about 0.382, is the same cut
// measured from the other end.
constexpr double kGolden = 0.6180339887498949;
}  // namespace

// The description is built once, on the first call, and the parent's is built before it because it
// is an argument of the builder. No factory is set here, unlike in the four derived types. The
// field names come back as string keys in propertyEditorDictionaries and its overrides, so a
// rename has to be made in both places.
const ECClassInfo& ECBaseSmartGrid::staticClassInfo() {
  using G = ECBaseSmartGrid;
  static const ECClassInfo* info =
      ECClassBuilder<G>("ECBaseSmartGrid", &ECObject::staticClassInfo())
          .field("floatsAboveObjects", &G::m_floatsAboveObjects)
          .field("spacing", &G::m_spacing, {.minValue = 2.0, .maxValue = 1000.0, .defaultValue = 20.0})
          .field("subdivisions", &G::m_subdivisions, {.minValue = 1, .maxValue = 10, .defaultValue = 1})
          .field("color", &G::m_color)
          .field("opacity", &G::m_opacity, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .build();
  return *info;
}

const ECClassInfo& ECSquareSmartGrid::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<ECSquareSmartGrid>("ECSquareSmartGrid", &ECBaseSmartGrid::staticClassInfo())
                                       .factory([] { return std::make_shared<ECSquareSmartGrid>(); })
                                       .attribute("title", QStringLiteral("_Grid_Square"))
                                       .build();
  return *info;
}

const ECClassInfo& ECIsometricSmartGrid::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<ECIsometricSmartGrid>("ECIsometricSmartGrid", &ECBaseSmartGrid::staticClassInfo())
          .factory([] { return std::make_shared<ECIsometricSmartGrid>(); })
          .attribute("title", QStringLiteral("_Grid_Isometric"))
          .build();
  return *info;
}

const ECClassInfo& ECRadialSmartGrid::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<ECRadialSmartGrid>("ECRadialSmartGrid", &ECBaseSmartGrid::staticClassInfo())
                                       .factory([] { return std::make_shared<ECRadialSmartGrid>(); })
                                       .attribute("title", QStringLiteral("_Grid_Radial"))
                                       .field("numberOfRays", &ECRadialSmartGrid::m_rays, {.minValue = 0, .maxValue = 72, .defaultValue = 12})
                                       .build();
  return *info;
}

// Inherits the spacing and subdivisions fields although this grid's geometry reads neither; only
// levels and the canvas size place its lines.
const ECClassInfo& ECGoldenRatioSmartGrid::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<ECGoldenRatioSmartGrid>("ECGoldenRatioSmartGrid", &ECBaseSmartGrid::staticClassInfo())
          .factory([] { return std::make_shared<ECGoldenRatioSmartGrid>(); })
          .attribute("title", QStringLiteral("_Grid_GoldenRatio"))
          .field("levels", &ECGoldenRatioSmartGrid::m_levels, {.minValue = 1, .maxValue = 4, .defaultValue = 2})
          .build();
  return *info;
}

// The list is written by hand: a new grid type has to be added here to be offered. The base is
// left out, as it has no factory and no title of its own.
QList<const ECClassInfo*> ECBaseSmartGrid::availableSmartGridClasses() {
  return {&ECSquareSmartGrid::staticClassInfo(), &ECIsometricSmartGrid::staticClassInfo(),
          &ECRadialSmartGrid::staticClassInfo(), &ECGoldenRatioSmartGrid::staticClassInfo()};
}

// Takes the class description rather than a grid, so a type can be named without creating an
// instance. A class with no title, or an empty one, is shown under its class name.
QString ECBaseSmartGrid::title(const ECClassInfo& gridClass) {
  const QString key = gridClass.attribute(QStringLiteral("title")).toString();
  return key.isEmpty() ? gridClass.name() : ECLocalizedString(key);
}

// A grid that is not in a container has no undo manager, so callers have to expect null.
ECUndoManager* ECBaseSmartGrid::undoManagerForRegistration() const {
  return m_container ? m_container->undoManager() : nullptr;
}

void ECBaseSmartGrid::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  // Undoable through the container's manager, which marks the document edited; the canvas observes the grid.
  ECObject::didChangeValueForKey(key, oldValue, newValue);
}

QVariantList ECBaseSmartGrid::propertyEditorDictionaries() const {
  using D = ECValueDescription;
  const QString grid = QStringLiteral("ECBaseSmartGrid");
  // Narrower on purpose: the slider gives fine control over the spacings grids are drawn at; a typed value
  // may go up to the stored limit of 1000, which documents and settings keep.
  return {D::slider(*this, "spacing", 500, "_Grid_Spacing")
              .identifiedAs(grid)
              .sliderRange(2, 200)
              .usage(ValueDescriptionUsage::Length),
          D::slider(*this, "subdivisions", 400, "_Grid_Subdivisions").identifiedAs(grid).round(),
          D::color(*this, "color", 300, "_Grid_Color").identifiedAs(grid),
          D::slider(*this, "opacity", 200, "_Grid_Opacity").identifiedAs(grid),
          D::boolean(*this, "floatsAboveObjects", 100, "_Grid_FloatsAboveObjects").identifiedAs(grid)};
}

// Extends the base list, so a change to the shared controls shows up here too. The added slider
// carries the base's identifier, as the other entries do.
QVariantList ECRadialSmartGrid::propertyEditorDictionaries() const {
  QVariantList list = ECBaseSmartGrid::propertyEditorDictionaries();
  list.append(ECValueDescription::slider(*this, "numberOfRays", 350, "_Grid_NumberOfRays")
                  .identifiedAs(QStringLiteral("ECBaseSmartGrid"))
                  .round());
  return list;
}

// Filters the base list instead of repeating it. Spacing and subdivisions are dropped because
// linePositions uses neither, and the levels slider takes over the 500 that the spacing slider
// had.
QVariantList ECGoldenRatioSmartGrid::propertyEditorDictionaries() const {
  QVariantList list;
  for (const auto& v : ECBaseSmartGrid::propertyEditorDictionaries()) {
    const QString key = v.toMap().value(ValueDescriptionKey::ValueTargetKey).toString();
    if (key != QLatin1String("spacing") && key != QLatin1String("subdivisions")) list.append(v);
  }
  list.append(ECValueDescription::slider(*this, "levels", 500, "_Grid_Levels")
                  .identifiedAs(QStringLiteral("ECBaseSmartGrid"))
                  .round());
  return list;
}

// Minor lines get half the opacity of major ones: at 0.5 a major line has alpha 0.5 and a minor
// one 0.25. The alpha of m_color itself is replaced, not multiplied. The zoom plays no part, since
// the pen is cosmetic.
QPen ECBaseSmartGrid::linePen(double zoom, bool major) const {
  QColor c = m_color;
  c.setAlphaF(float(std::clamp(m_opacity * (major ? 1.0 : 0.5), 0.0, 1.0)));
  QPen pen(c);
  pen.setCosmetic(true);  // one device pixel whatever the zoom
  pen.setWidthF(1.0);
  return pen;
}

// The base has no lines to offer. An empty result means that there is no straight line to snap to
// on that axis. The orientation names the coordinate being snapped: Horizontal passes an x and so
// looks for vertical lines.
std::optional<double> ECBaseSmartGrid::nearestLine(Qt::Orientation, double, double, const QSizeF&) const { return std::nullopt; }

QImage ECBaseSmartGrid::generatePreviewImageWithSize(const QSizeF& size, float scale) const {
  // Written as a negated comparison so that NaN is caught along with zero and negative scales.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const QSize px(std::clamp(int(std::ceil(size.width() * scale)), 1, 1024), std::clamp(int(std::ceil(size.height() * scale)), 1, 1024));
  QImage image(px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  image.setDevicePixelRatio(scale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The tile shows a 100 pt canvas so that spacing reads the same on every tile.
  const double side = 100;
  // The shorter side of the tile spans the 100 units. A 50 × 80 tile gives fit 0.5 and a canvas of
  // 100 × 160, which fills the tile without distorting the grid.
  const double fit = std::min(size.width(), size.height()) / side;
  p.scale(fit, fit);
  const QSizeF canvas(size.width() / fit, size.height() / fit);
  // The zoom handed on is device pixels per canvas unit: the painter is scaled by fit here and by
  // the image's device pixel ratio on top. Passing fit alone would thin the lines too early on
  // high-density tiles.
  drawInCanvas(p, canvas, QRectF(QPointF(0, 0), canvas), fit * scale);
  p.end();
  return image;
}

QImage ECBaseSmartGrid::noGridImage(const QSizeF& size, float scale) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const QSize px(std::clamp(int(std::ceil(size.width() * scale)), 1, 1024), std::clamp(int(std::ceil(size.height() * scale)), 1, 1024));
  QImage image(px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  image.setDevicePixelRatio(scale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(QColor(0xd0, 0x30, 0x30));
  pen.setWidthF(2);
  p.setPen(pen);
  // A struck-out frame: the usual "none" tile.
  const QRectF r = QRectF(QPointF(0, 0), size).adjusted(size.width() * 0.2, size.height() * 0.2, -size.width() * 0.2, -size.height() * 0.2);
  p.drawLine(r.bottomLeft(), r.topRight());
  // The painter holds its own copy of the pen, so the new colour counts only after setPen is
  // called again. The frame is drawn second and covers the ends of the diagonal.
  pen.setColor(QColor(0x90, 0x90, 0x90));
  p.setPen(pen);
  p.drawRect(r);
  p.end();
  return image;
}

// --- Square -------------------------------------------------------------------------------------------------

void ECSquareSmartGrid::drawInCanvas(QPainter& p, const QSizeF& canvas, const QRectF& visible, double zoom) const {
  // Only the visible part of the canvas is walked, so the cost follows what is on screen and not
  // the size of the canvas.
  const QRectF area = visible.intersected(QRectF(QPointF(0, 0), canvas));
  if (area.isEmpty() || !(m_spacing > 0)) return;
  const double fine = m_spacing / std::max(1, m_subdivisions);
  // When fine lines pass this test the main step is not widened below, because m_spacing is at
  // least as large as fine. The two passes therefore share one lattice.
  const bool drawFine = m_subdivisions > 1 && fine * zoom >= minimumLineGap;
  // Widen the step when even main lines would crowd together.
  double step = m_spacing;
  while (step * zoom < minimumLineGap) step *= 2;
  p.save();
  // Pass 0 draws the faint subdivisions and pass 1 the main lines over them. Without fine lines
  // the loop starts at pass 1.
  for (int pass = drawFine ? 0 : 1; pass < 2; ++pass) {
    const double s = pass == 0 ? fine : step;
    p.setPen(linePen(zoom, pass == 1));
    // Starts at the first multiple of s inside the area, so lines stay tied to the canvas origin
    // while the view scrolls: with left 33 and s 20 the first line is at 40.
    for (double x = std::ceil(area.left() / s) * s; x <= area.right(); x += s) {
      if (pass == 0 && std::fmod(x, step) < 1e-6) continue;
      p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    for (double y = std::ceil(area.top() / s) * s; y <= area.bottom(); y += s) {
      if (pass == 0 && std::fmod(y, step) < 1e-6) continue;
      p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
  }
  p.restore();
}

// Both axes share one lattice, so the orientation is ignored. Subdivisions count even when they
// are too dense to be drawn: with spacing 20 and 4 subdivisions, s is 5 and 13 snaps to 15. The
// result is not limited to the canvas.
std::optional<double> ECSquareSmartGrid::nearestLine(Qt::Orientation, double value, double, const QSizeF&) const {
  const double s = m_spacing / std::max(1, m_subdivisions);
  if (!(s > 0)) return std::nullopt;
  return std::round(value / s) * s;
}

QPointF ECSquareSmartGrid::nearestGridPoint(const QPointF& p, const QSizeF& canvas) const {
  return QPointF(*nearestLine(Qt::Horizontal, p.x(), p.y(), canvas), *nearestLine(Qt::Vertical, p.y(), p.x(), canvas));
}

// --- Isometric ----------------------------------------------------------------------------------------------
// Vertical lines every spacing × cos 30°; the slanted lines cross them every spacing / 2 in y, shifted by
// half that on every other column.

void ECIsometricSmartGrid::drawInCanvas(QPainter& p, const QSizeF& canvas, const QRectF& visible, double zoom) const {
  const QRectF area = visible.intersected(QRectF(QPointF(0, 0), canvas));
  if (area.isEmpty() || !(m_spacing > 0)) return;
  // The step only ever doubles, so the columns and crossings that remain are a subset of those
  // that nearestGridPoint snaps to.
  double s = m_spacing;
  while (s * zoom < minimumLineGap * 2) s *= 2;
  // From one column to the next a slanted line moves by dx · t = s · sin 30° = s / 2 in y. That is
  // what makes both slopes meet on the vertical lines; changing dx or t alone would break the
  // triangles.
  const double dx = s * std::cos(std::numbers::pi / 6);
  const double t = std::tan(std::numbers::pi / 6);  // slope of the 30° lines
  p.save();
  p.setClipRect(area, Qt::IntersectClip);
  p.setPen(linePen(zoom, true));
  for (double x = std::ceil(area.left() / dx) * dx; x <= area.right(); x += dx) p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  // Lines y = ±t·x + k·s: cover the area's span of k for both slopes.
  for (int sign : {1, -1}) {
    // k is the line's offset at x = 0 in steps of s, so the range has to allow for the rise across
    // the area. For a 100 × 100 area at the origin with s = 20, the rising lines need k from −3 to
    // 5 and the falling ones from 0 to 8.
    const double k0 = std::floor((area.top() - std::max(sign * t * area.left(), sign * t * area.right())) / s);
    const double k1 = std::ceil((area.bottom() - std::min(sign * t * area.left(), sign * t * area.right())) / s);
    for (double k = k0; k <= k1; ++k) {
      const double y0 = sign * t * area.left() + k * s;
      const double y1 = sign * t * area.right() + k * s;
      p.drawLine(QPointF(area.left(), y0), QPointF(area.right(), y1));
    }
  }
  p.restore();
}

// Chooses the column first and then the crossing on it. With spacing 20, the point (20, 12) falls
// on column 1 at x = 17.32, where crossings are shifted by 10, so it snaps to (17.32, 10).
QPointF ECIsometricSmartGrid::nearestGridPoint(const QPointF& p, const QSizeF&) const {
  if (!(m_spacing > 0)) return p;
  const double dx = m_spacing * std::cos(std::numbers::pi / 6);
  const double col = std::round(p.x() / dx);
  const double x = col * dx;
  // On column col the crossings sit at y = col·s/2 + k·s.
  const double offset = std::fmod(std::abs(col), 2.0) * m_spacing / 2;
  const double y = std::round((p.y() - offset) / m_spacing) * m_spacing + offset;
  return QPointF(x, y);
}

std::optional<double> ECIsometricSmartGrid::nearestLine(Qt::Orientation axis, double value, double, const QSizeF&) const {
  // Only the vertical lines have a fixed coordinate. A slanted line has no single y, so the other
  // axis gets no result.
  if (axis != Qt::Horizontal || !(m_spacing > 0)) return std::nullopt;
  const double dx = m_spacing * std::cos(std::numbers::pi / 6);
  return std::round(value / dx) * dx;
}

// --- Radial ----------------------------------------------------------------------------------------------------

void ECRadialSmartGrid::drawInCanvas(QPainter& p, const QSizeF& canvas, const QRectF& visible, double zoom) const {
  const QRectF bounds(QPointF(0, 0), canvas);
  const QRectF area = visible.intersected(bounds);
  if (area.isEmpty() || !(m_spacing > 0)) return;
  const QPointF c = bounds.center();
  double s = m_spacing;
  while (s * zoom < minimumLineGap) s *= 2;
  // Half the diagonal reaches the corners from the centre: 250 for a 300 × 400 canvas.
  const double maxR = std::hypot(canvas.width(), canvas.height()) / 2;
  p.save();
  p.setClipRect(area, Qt::IntersectClip);
  p.setPen(linePen(zoom, true));
  p.setBrush(Qt::NoBrush);
  for (double r = s; r <= maxR; r += s) {
    const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Skips rings that cannot show. A ring is out of sight when its bounding square misses the
    // area, or when the area lies wholly within the square inscribed in the ring, whose half side
    // is r / √2 (70.7 for r = 100). The second case matters when zoomed in near the centre.
    if (ring.intersects(area) && !QRectF(c.x() - r / std::numbers::sqrt2, c.y() - r / std::numbers::sqrt2, r * std::numbers::sqrt2,
                                         r * std::numbers::sqrt2)
                                      .contains(area)) {
      p.drawEllipse(ring);
    }
  }
  for (int i = 0; i < m_rays; ++i) {
    // Ray 0 points towards smaller y, hence the quarter turn taken off; 12 rays stand 30° apart.
    // nearestGridPoint adds the same quarter turn before rounding, so the two have to change
    // together. With no rays the loop does not run and nothing is divided by zero.
    const double a = 2 * std::numbers::pi * i / m_rays - std::numbers::pi / 2;
    p.drawLine(c, c + QPointF(std::cos(a), std::sin(a)) * maxR);
  }
  p.restore();
}

QPointF ECRadialSmartGrid::nearestGridPoint(const QPointF& p, const QSizeF& canvas) const {
  const QPointF c(canvas.width() / 2, canvas.height() / 2);
  const QPointF d = p - c;
  const double r = std::hypot(d.x(), d.y());
  // At the centre there is no direction to follow and d could not be scaled to a ring, so the
  // centre itself is the answer.
  if (r < 1e-9 || !(m_spacing > 0)) return c;
  // The nearer of: the closest ring (along the same direction) and the closest ray (at the same radius).
  const double ringR = std::max(m_spacing, std::round(r / m_spacing) * m_spacing);
  // Scales d to the ring's radius, which keeps the direction. The radius is at least one spacing,
  // as there is no ring of radius 0: with spacing 20, a distance of 47 goes to 40 and a distance
  // of 5 goes to 20.
  const QPointF onRing = c + d * (ringR / r);
  if (m_rays <= 0) return onRing;
  const double a = std::atan2(d.y(), d.x()) + std::numbers::pi / 2;
  const double step = 2 * std::numbers::pi / m_rays;
  const double rayA = std::round(a / step) * step - std::numbers::pi / 2;
  const QPointF dir(std::cos(rayA), std::sin(rayA));
  // The projection of d on the ray, so onRay is the foot of the perpendicular from p. A negative
  // value would lie on the far side of the centre, where there is no ray; this can happen with a
  // single ray, and the centre is used then.
  const double along = std::max(0.0, d.x() * dir.x() + d.y() * dir.y());
  const QPointF onRay = c + dir * along;
  const auto dist = [&](const QPointF& q) { return std::hypot(q.x() - p.x(), q.y() - p.y()); };
  // The result lies on a ring or on a ray, not necessarily where the two cross. A tie goes to the
  // ring.
  return dist(onRing) <= dist(onRay) ? onRing : onRay;
}

// --- Golden ratio ----------------------------------------------------------------------------------------------

QList<double> ECGoldenRatioSmartGrid::linePositions(double extent) const {
  QList<double> out;
  // Each level cuts the remaining span at the golden section from both ends.
  double lo = 0, hi = extent;
  // The next level works on the middle part between the two cuts. For an extent of 100, level 1
  // gives 38.2 and 61.8, and level 2 gives 47.2 and 52.8. An extent of 0 gives no lines.
  for (int level = 0; level < m_levels && hi - lo > 1e-6; ++level) {
    const double span = hi - lo;
    const double a = lo + span * (1 - kGolden);
    const double b = lo + span * kGolden;
    out.append(a);
    out.append(b);
    lo = a;
    hi = b;
  }
  // Levels are appended from the outside in, so the list is out of order from the second level on.
  // std::unique compares neighbours only and needs the sort first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end(), [](double x, double y) { return std::abs(x - y) < 1e-9; }), out.end());
  return out;
}

void ECGoldenRatioSmartGrid::drawInCanvas(QPainter& p, const QSizeF& canvas, const QRectF& visible, double zoom) const {
  const QRectF area = visible.intersected(QRectF(QPointF(0, 0), canvas));
  if (area.isEmpty()) return;
  p.save();
  p.setPen(linePen(zoom, true));
  // Positions come from the whole canvas and are filtered afterwards. Computing them from the
  // visible area would make the lines move as the view scrolls.
  for (double x : linePositions(canvas.width())) {
    if (x >= area.left() && x <= area.right()) p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  for (double y : linePositions(canvas.height())) {
    if (y >= area.top() && y <= area.bottom()) p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }
  p.restore();
}

std::optional<double> ECGoldenRatioSmartGrid::nearestLine(Qt::Orientation axis, double value, double, const QSizeF& canvas) const {
  const QList<double> lines = linePositions(axis == Qt::Horizontal ? canvas.width() : canvas.height());
  if (lines.isEmpty()) return std::nullopt;
  double best = lines.first();
  for (double l : lines) {
    // The strict comparison keeps the earlier line on a tie, which is the smaller position because
    // the list is sorted.
    if (std::abs(l - value) < std::abs(best - value)) best = l;
  }
  return best;
}

// Each axis snaps on its own. An axis without lines, as on a canvas with no extent there, keeps
// the point's own coordinate.
QPointF ECGoldenRatioSmartGrid::nearestGridPoint(const QPointF& p, const QSizeF& canvas) const {
  return QPointF(nearestLine(Qt::Horizontal, p.x(), p.y(), canvas).value_or(p.x()),
                 nearestLine(Qt::Vertical, p.y(), p.x(), canvas).value_or(p.y()));
}
