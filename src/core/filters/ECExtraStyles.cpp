/*
 * Adds line, glow, relief, mirror and distortion styles on top of the shared filter classes. The
 * double stroke stays a vector: it appends path planes made from the outline. The glows and the
 * reflection render an image at a fitted scale, change its pixels and append it as an image plane.
 * The emboss takes its fields from the bevel, and the two distorters supply a point mapping that
 * ECBaseDistorter::distortPath calls for each point. Lengths such as widths, gaps and radii are
 * multiplied by effectsScaling first, and by the raster scale only when pixels are needed.
 */
#include "ECExtraStyles.h"

#include "ECBaseObject.h"
#include "ECFilterKindSupport.h"
#include "ECFilterPlanes.h"
#include "ECShadowFilters.h"
#include "ECValueDescription.h"

#include <QPainterPathStroker>
#include <QtMath>
#include <cmath>

namespace {
// Makes a plane that strokes the path and has no raster step, so the line stays sharp at any
// scale. Round caps and joins avoid spikes at sharp corners of an offset outline.
ECPlane strokePlane(const QPainterPath& path, const QColor& color, double width) {
  ECPlane plane;
  plane.kind = ECPlane::Path;
  plane.path = path;
  plane.pen = QPen(ecClampedColor(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return plane;
}

// Elements of both operands past which a path boolean is not made: its cost grows far faster than its size
// (an outline of 50,000 elements took minutes).
constexpr int maxBooleanElements = 8000;

// The area within distance of the outline on either side. The stroker's width covers both sides
// together, hence the factor 2; the sign of distance does not matter here.
QPainterPath offsetBand(const QPainterPath& outline, double distance) {
  QPainterPathStroker stroker;
  stroker.setWidth(2 * std::abs(distance));
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(outline);
}

// An outline moved outwards (distance > 0) or inwards along its normals: the stroke's outer or inner edge.
QPainterPath offsetOutline(const QPainterPath& outline, const QPainterPath& band, double distance) {
  // Only the sign of distance is used past this line, so band must have been made by offsetBand
  // with the same amount. A near-zero distance skips the costly boolean and returns the outline
  // itself.
  if (std::abs(distance) < 1e-6) return outline;
  return distance > 0 ? outline.united(band) : outline.subtracted(band);
}
}  // namespace

// --- Double stroke ------------------------------------------------------------------------------------------

const ECClassInfo& ECDoubleStrokeFilter::staticClassInfo() {
  using F = ECDoubleStrokeFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECDoubleStrokeFilter", &ECColoredFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("width", &F::m_width, {.minValue = 0.5, .maxValue = 50.0, .defaultValue = 2.0})
        .field("gap", &F::m_gap, {.minValue = 0.0, .maxValue = 100.0, .defaultValue = 4.0});
    return styleAttributes(b, "_Filter_DoubleStroke", ECFilterCategoryStrokes, ECFilterTypeStroke, 20, "_FilterGroup_Outlines").build();
  }();
  return *info;
}

// The object is not used; the constructor only hands the default colour to the base class.
ECDoubleStrokeFilter::ECDoubleStrokeFilter(const ECBaseObject* object) : ECColoredFilter(QColor(0x1f, 0x2a, 0x44)) {}

void ECDoubleStrokeFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  if (context.outline.isEmpty()) return;
  // half is the distance from the outline to the middle of each line. With width 2, gap 4 and a
  // scaling of 1 it is 3, so the lines cover 2 to 4 units on each side and exactly 4 units stay
  // free between them.
  const double es = context.effectsScaling, w = m_width * es, half = (m_gap * es + w) / 2;
  const QPainterPath band = offsetBand(context.outline, half);
  // The band is built before this test because its own elements count towards the limit. A finely
  // flattened outline can pass the limit through its band alone.
  if (context.outline.elementCount() + band.elementCount() > maxBooleanElements) {
    // The band's own edges lie at both distances; only details finer than the gap differ.
    planes.append(strokePlane(band, color(), w));
    return;
  }
  // Both calls share one band, since the outer and the inner line lie equally far from the
  // outline. A closed shape thinner than twice half is covered by the band completely, which
  // leaves the inner path empty and only the outer line visible.
  planes.append(strokePlane(offsetOutline(context.outline, band, half), color(), w));
  planes.append(strokePlane(offsetOutline(context.outline, band, -half), color(), w));
}

QVariantList ECDoubleStrokeFilter::propertyEditDictionaries() const {
  return {colorDescription(5000),
          ECValueDescription::slider(*this, "width", 4900, "_FilterValue_Width")
              .target(*this)
              .usage(ValueDescriptionUsage::Length),
          ECValueDescription::slider(*this, "gap", 4800, "_FilterValue_Gap")
              .target(*this)
              .usage(ValueDescriptionUsage::Length)};
}

// --- Outline glow -------------------------------------------------------------------------------------------

const ECClassInfo& ECOutlineGlowFilter::staticClassInfo() {
  using F = ECOutlineGlowFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECOutlineGlowFilter", &ECColoredFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("radius", &F::m_radius, {.minValue = 0.5, .maxValue = 100.0, .defaultValue = 6.0});
    return styleAttributes(b, "_Filter_OutlineGlow", ECFilterCategoryShadowsAndGlows, ECFilterTypeOrdinary, 35, "_FilterGroup_Glows").build();
  }();
  return *info;
}

ECOutlineGlowFilter::ECOutlineGlowFilter(const ECBaseObject* object) : ECColoredFilter(QColor(0x6f, 0xe3, 0xff, 230)) {}

// Draws the outline as a line, blurs its alpha and colours the result, so the glow spreads to both
// sides of the edge and does not depend on the object's fill.
void ECOutlineGlowFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  if (context.outline.isEmpty()) return;
  const double r = m_radius * context.effectsScaling;
  // The edge as a thin line, blurred both ways.
  const double lineWidth = std::max(1.0, r / 3);
  // A line a third of the radius wide, but at least 1 unit, so that small radii still leave
  // something to blur. Radius 6 at a scaling of 1 gives a line of 2 and a margin of 10 in the call
  // below.
  std::optional<QMarginsF> past;
  const QRectF area = ecBlurArea(context, ECPlaneList(), r * 1.5 + 1, &past, lineWidth / 2);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  // ecBlurArea may leave this unset. When it is set, it is scaled here to match the pixel radius
  // given to blurredAlpha.
  if (past) past = *past * scale;
  ECPlaneList edge;
  // Black is only a carrier: the steps after this use the line's alpha, and the filter's colour is
  // put on at the end.
  edge.append(strokePlane(context.outline, Qt::black, lineWidth));
  const QImage line = edge.rasterize(area, scale);
  if (line.isNull()) return;
  // The blur spreads the narrow line's alpha over a much wider band, which leaves it faint; the
  // boost that follows makes up for this and has to come before the colour is applied.
  QImage glow = ECRaster::blurredAlpha(line, r * scale, past);
  ECRaster::boostAlpha(glow, 3);
  const QImage colored = ECRaster::colorizedAlpha(glow, ecClampedColor(color()));
  planes.append(ECPlaneList::imagePlane(colored, ECRaster::imageRect(area, colored, scale)));
}

QVariantList ECOutlineGlowFilter::propertyEditDictionaries() const {
  return {colorDescription(5000), ECValueDescription::slider(*this, "radius", 4900, "_FilterValue_Radius")
                                      .target(*this)
                                      .usage(ValueDescriptionUsage::Length)};
}

// --- Inner glow ---------------------------------------------------------------------------------------------

const ECClassInfo& ECInnerGlowFilter::staticClassInfo() {
  using F = ECInnerGlowFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECInnerGlowFilter", &ECColoredFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("radius", &F::m_radius, {.minValue = 0.5, .maxValue = 100.0, .defaultValue = 8.0});
    return styleAttributes(b, "_Filter_InnerGlow", ECFilterCategoryShadowsAndGlows, ECFilterTypeOrdinary, 36, "_FilterGroup_Glows").build();
  }();
  return *info;
}

ECInnerGlowFilter::ECInnerGlowFilter(const ECBaseObject* object) : ECColoredFilter(QColor(0xff, 0xf4, 0xc2, 220)) {}

void ECInnerGlowFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const double r = m_radius * context.effectsScaling;
  // The margin of 1 leaves a strip of outside around the shape. The glow comes from the outside,
  // so without that strip a shape filling its area would have nothing to blur inwards.
  const QRectF area = ecEffectArea(context, ECPlaneList(), 1);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  const QImage shape = ecSilhouette(context, ECPlaneList(), area, scale);
  if (shape.isNull()) return;
  // The outside blurred into the shape, kept where the shape is.
  QImage inner(shape.size(), QImage::Format_ARGB32_Premultiplied);
  // Opaque means outside in this image, so a pixel the blurred picture did not cover would count
  // as outside.
  inner.fill(QColor(0, 0, 0, 255));
  {
    // The painter lives in its own block, so it has finished with inner before boostAlpha changes
    // the pixels.
    QPainter p(&inner);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Inverting first makes the surroundings opaque and the shape clear; the blur then carries
    // alpha over the edge into the shape, strongest at the edge and fading inwards. Source mode
    // replaces the fill instead of mixing with it.
    p.drawImage(0, 0, ECRaster::blurredAlpha(ECRaster::invertedAlpha(shape), r * scale));
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // DestinationIn multiplies what is there by the shape's alpha. Outside the shape nothing
    // remains, and a soft edge pixel with shape alpha 128 keeps about half: a blurred value of 192
    // becomes roughly 96.
    p.drawImage(0, 0, shape);
  }
  ECRaster::boostAlpha(inner, 2);
  const QImage colored = ECRaster::colorizedAlpha(inner, ecClampedColor(color()));
  planes.append(ECPlaneList::imagePlane(colored, ECRaster::imageRect(area, colored, scale)));
}

QVariantList ECInnerGlowFilter::propertyEditDictionaries() const {
  return {colorDescription(5000), ECValueDescription::slider(*this, "radius", 4900, "_FilterValue_Radius")
                                      .target(*this)
                                      .usage(ValueDescriptionUsage::Length)};
}

// --- Emboss -------------------------------------------------------------------------------------------------

const ECClassInfo& ECEmbossFilter::staticClassInfo() {
  static const ECClassInfo* info = [] {
    // The parent is ECBevelFilter, whose size, depth and light angle fields serve here as well, so
    // no field is added. The bevel's buildPlanes asks reliefDirection for the side the light falls
    // on.
    ECClassBuilder<ECEmbossFilter> b("ECEmbossFilter", &ECBevelFilter::staticClassInfo());
    b.factory([] { return std::make_shared<ECEmbossFilter>(); });
    return styleAttributes(b, "_Filter_Emboss", ECFilterCategoryShading, ECFilterTypeOrdinary, 15, "_FilterGroup_Relief").build();
  }();
  return *info;
}

ECEmbossFilter::ECEmbossFilter(const ECBaseObject* object) : ECBevelFilter(object) {}

// --- Reflection ---------------------------------------------------------------------------------------------

const ECClassInfo& ECReflectionFilter::staticClassInfo() {
  using F = ECReflectionFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECReflectionFilter", &ECBaseFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("gap", &F::m_gap, {.minValue = 0.0, .maxValue = 200.0, .defaultValue = 2.0})
        .field("opacity", &F::m_opacity, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.45})
        .field("length", &F::m_length, {.minValue = 0.05, .maxValue = 1.0, .defaultValue = 0.6});
    return styleAttributes(b, "_Filter_Reflection", ECFilterCategoryEffects, ECFilterTypeOrdinary, 30, "_FilterGroup_Mirroring").build();
  }();
  return *info;
}

ECReflectionFilter::ECReflectionFilter(const ECBaseObject* object) {}

// The extra room the reflection takes up beyond the object. With gap 2, a scaling of 1, a mask
// height of 100 and length 0.6 it is 62. Without an object only the gap counts.
double ECReflectionFilter::outset(double effectsScaling) const {
  const auto o = object();
  return m_gap * effectsScaling + (o ? o->maskRect().height() * m_length : 0);
}

void ECReflectionFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  // What the object drew so far, mirrored about its bottom edge; the area of interest does not limit the
  // source, since the part drawn may come from outside it.
  ECFilterRenderContext whole = context;
  // Cleared on a copy, so the caller's context keeps its area. Both the area and the silhouette
  // must use this copy, otherwise the image would not fit its rectangle.
  whole.areaOfInterest = QRectF();
  const QRectF area = ecEffectArea(whole, planes, 0);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  const QImage source = ecSilhouette(whole, planes, area, scale);
  if (source.isNull()) return;
  // After the flip, row 0 is the object's bottom edge, the row closest to the original. The
  // premultiplied format lets the loop below fade a pixel by multiplying all four channels by the
  // same factor.
  QImage mirrored = source.mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The number of rows until the reflection has vanished; at least 1, so the division below cannot
  // be by zero.
  const double fade = std::max(1.0, mirrored.height() * m_length);
  for (int y = 0; y < mirrored.height(); ++y) {
    // With 100 rows, length 0.6 and opacity 0.45, k is 0.45 in row 0, 0.225 in row 30 and 0 from
    // row 60 on. The lower limit keeps later rows from turning negative.
    const double k = m_opacity * std::max(0.0, 1 - y / fade);
    QRgb* row = reinterpret_cast<QRgb*>(mirrored.scanLine(y));
    for (int x = 0; x < mirrored.width(); ++x) {
      const QRgb c = row[x];
      // Truncating each channel after the same factor keeps colour at or below alpha, as the
      // premultiplied format requires.
      row[x] = qRgba(int(qRed(c) * k), int(qGreen(c) * k), int(qBlue(c) * k), int(qAlpha(c) * k));
    }
  }
  // Starts below the bottom edge by the scaled gap. The size comes from imageRect, so the
  // reflection is drawn at the scale of the source image. The planes already in the list remain,
  // as this one is only appended.
  const QRectF target(QPointF(area.left(), area.bottom() + m_gap * context.effectsScaling), ECRaster::imageRect(area, mirrored, scale).size());
  planes.append(ECPlaneList::imagePlane(mirrored, target));
}

QVariantList ECReflectionFilter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "opacity", 5000, "_FilterValue_Opacity").target(*this),
          ECValueDescription::slider(*this, "length", 4900, "_FilterValue_Length").target(*this),
          ECValueDescription::slider(*this, "gap", 4800, "_FilterValue_Gap")
              .target(*this)
              .usage(ValueDescriptionUsage::Length)};
}

// --- Perspective --------------------------------------------------------------------------------------------

const ECClassInfo& ECPerspectiveDistorter::staticClassInfo() {
  using D = ECPerspectiveDistorter;
  static const ECClassInfo* info = [] {
    // distorterInfo is local to ECDistorters.cpp, so the parent, category and group are spelled
    // out here and must agree with what it sets.
    ECClassBuilder<D> b("ECPerspectiveDistorter", &ECBaseDistorter::staticClassInfo());
    b.factory([] { return std::make_shared<D>(); })
        .field("horizontal", &D::m_horizontal, {.minValue = -1.0, .maxValue = 1.0, .defaultValue = 0.4})
        .field("vertical", &D::m_vertical, {.minValue = -1.0, .maxValue = 1.0});
    return styleAttributes(b, "_Filter_PerspectiveDistorter", ECFilterCategoryDistorters, ECFilterTypeOrdinary, 60, "_FilterGroup_Distorters").build();
  }();
  return *info;
}

QPointF ECPerspectiveDistorter::mapPoint(const QPointF& p, const QRectF& bounds) const {
  // The bounds' corners go to a trapezoid; the edge that narrows keeps at least a tenth of its length.
  const double h = std::clamp(m_horizontal, -0.9, 0.9) / 2, v = std::clamp(m_vertical, -0.9, 0.9) / 2;
  const double w = bounds.width(), ht = bounds.height();
  QPolygonF to;
  // Corners run top left, top right, bottom right, bottom left, matching the rectangle's polygon.
  // Positive horizontal narrows the top and negative the bottom; positive vertical narrows the
  // right side and negative the left. Horizontal 0.4 on a width of 200 gives h = 0.2, so the top
  // runs from 40 to 160. Without the limit of 0.9, full strength would put two corners on one
  // point.
  to << QPointF(bounds.left() + w * std::max(h, 0.0), bounds.top() + ht * std::max(-v, 0.0))
     << QPointF(bounds.right() - w * std::max(h, 0.0), bounds.top() + ht * std::max(v, 0.0))
     << QPointF(bounds.right() - w * std::max(-h, 0.0), bounds.bottom() - ht * std::max(v, 0.0))
     << QPointF(bounds.left() + w * std::max(-h, 0.0), bounds.bottom() - ht * std::max(-v, 0.0));
  QTransform t;
  // QPolygonF(bounds) repeats its first corner as a fifth point, while quadToQuad needs exactly
  // four, hence mid(0, 4). A flat box or a failed transform leaves the point where it is.
  if (w <= 0 || ht <= 0 || !QTransform::quadToQuad(QPolygonF(bounds).mid(0, 4), to, t)) return p;
  return t.map(p);
}

QVariantList ECPerspectiveDistorter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "horizontal", 5000, "_FilterValue_Horizontal").target(*this),
          ECValueDescription::slider(*this, "vertical", 4900, "_FilterValue_Vertical").target(*this)};
}

// --- Flag ---------------------------------------------------------------------------------------------------

const ECClassInfo& ECFlagDistorter::staticClassInfo() {
  using D = ECFlagDistorter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<D> b("ECFlagDistorter", &ECBaseDistorter::staticClassInfo());
    b.factory([] { return std::make_shared<D>(); })
        .field("amplitude", &D::m_amplitude, {.minValue = 0.0, .maxValue = 0.5, .defaultValue = 0.12})
        .field("waves", &D::m_waves, {.minValue = 0.25, .maxValue = 5.0, .defaultValue = 1.5});
    return styleAttributes(b, "_Filter_FlagDistorter", ECFilterCategoryDistorters, ECFilterTypeOrdinary, 70, "_FilterGroup_Distorters").build();
  }();
  return *info;
}

QPointF ECFlagDistorter::mapPoint(const QPointF& p, const QRectF& bounds) const {
  // A vertical line has no pole and free end to tell apart, so it stays unchanged; this also
  // guards the division below.
  if (bounds.width() <= 0) return p;
  const double u = (p.x() - bounds.left()) / bounds.width();
  // Fixed at the pole (u = 0); the cloth swings more towards its free end and gathers a little as it waves.
  const double phase = 2 * M_PI * m_waves * u;
  // With amplitude 0.12, 1.5 waves and a height of 100, the middle (u = 0.5) has sin = −1 and
  // moves by −6 in y. The free end has a phase of 3π, so its dy is zero.
  const double dy = m_amplitude * bounds.height() * u * std::sin(phase);
  // The bracket runs from 0 to 2 and the sign is negative, so points are drawn towards the pole
  // and not away from it. For a width of 200 and the same values, the free end moves by −1.92 in x
  // and the middle by −0.48.
  const double dx = -0.04 * m_amplitude * bounds.width() * u * (1 - std::cos(phase));
  return QPointF(p.x() + dx, p.y() + dy);
}

QVariantList ECFlagDistorter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "amplitude", 5000, "_FilterValue_Amplitude").target(*this),
          ECValueDescription::slider(*this, "waves", 4900, "_FilterValue_Waves").target(*this)};
}
