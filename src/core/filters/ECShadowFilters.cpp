/*
 * Builds shadows and glows as bitmaps from the alpha of an object's silhouette. Each buildPlanes()
 * takes one path: find the area in points, fit a scale to it, rasterise the silhouette there, work
 * on its alpha in pixels, colour it, and add the result to the plane list as one image plane. The
 * drop shadow, glow and long shadow start from the planes already in the list and prepend theirs;
 * the inner shadow starts from the outline and appends. An empty area or a null bitmap leaves the
 * list unchanged.
 */
#include "ECShadowFilters.h"

#include "ECFilterKindSupport.h"
#include "ECFilterPlanes.h"
#include "ECValueDescription.h"

#include <QtMath>

namespace {
// Must make the same choice as ecSilhouette(), planes first and the outline only without them;
// otherwise the area would be measured on one shape and the bitmap drawn from another.
QRectF silhouetteBounds(const ECFilterRenderContext& context, const ECPlaneList& planes) {
  return planes.isEmpty() ? context.outline.boundingRect() : planes.bounds();
}
}  // namespace

QRectF ecEffectArea(const ECFilterRenderContext& context, const ECPlaneList& planes, double reach) {
  const QRectF source = silhouetteBounds(context, planes);
  QRectF area = source.adjusted(-reach, -reach, reach, reach);
  // Content up to reach outside the area of interest can still throw its effect into it, so that
  // rectangle grows as well. An empty area of interest sets no limit.
  if (!context.areaOfInterest.isEmpty()) area = area.intersected(context.areaOfInterest.adjusted(-reach, -reach, reach, reach));
  if (area.isEmpty()) return {};
  // Edges are rounded outwards to the device grid so that no partly covered pixel is lost: at
  // scale 2 a left edge of 1.3 becomes floor(2.6) / 2 = 1, and a right edge of 4.6 becomes
  // ceil(9.2) / 2 = 5. The scale must not be zero.
  const double s = context.deviceScale;
  return QRectF(QPointF(std::floor(area.left() * s) / s, std::floor(area.top() * s) / s),
                QPointF(std::ceil(area.right() * s) / s, std::ceil(area.bottom() * s) / s));
}

QRectF ecBlurArea(const ECFilterRenderContext& context, const ECPlaneList& planes, double reach, std::optional<QMarginsF>* past,
                  double outset) {
  const QRectF whole = ecEffectArea(context, planes, reach);
  // Cleared first, so a value in past on return tells the caller that the area was cut.
  past->reset();
  const QRectF& shown = context.areaOfInterest;
  const double margin = std::max(shown.width(), shown.height());
  // Example at scale 1: a 100 × 50 area of interest starting at x = 0 gives a margin of 100. A
  // reach of 150 exceeds it, so the area starts at -100 instead of -150, and a silhouette starting
  // at x = -500 leaves 400 points in past on the left.
  if (shown.isEmpty() || !(reach > margin) || whole.isEmpty()) return whole;
  // Past the width of what is drawn, more reach costs pixels of all of it for the few that show.
  const QRectF area = ECRaster::alignedToPixels(whole & shown.adjusted(-margin, -margin, margin, margin), context.deviceScale);
  if (area.isEmpty()) return {};
  // The silhouette goes on past the cut as far as its own bounds.
  const QRectF content = silhouetteBounds(context, planes).adjusted(-outset, -outset, outset, outset);
  *past = QMarginsF(std::max(0.0, area.left() - content.left()), std::max(0.0, area.top() - content.top()),
                         std::max(0.0, content.right() - area.right()), std::max(0.0, content.bottom() - area.bottom()));
  return area;
}

QImage ecSilhouette(const ECFilterRenderContext& context, const ECPlaneList& planes, const QRectF& area, double scale) {
  if (!planes.isEmpty()) return planes.rasterize(area, scale);
  ECPlaneList outline;
  // The effects here recolour the result, so the brush only has to be opaque; its black is never
  // seen.
  outline.append(ECPlaneList::fillPlane(context.outline, QBrush(Qt::black)));
  return outline.rasterize(area, scale);
}

namespace {
// Moves the picture within a bitmap of the same size: what passes the edge is dropped, and what is
// uncovered stays transparent. Smooth sampling lets an offset of 2.5 pixels land between pixels.
QImage shifted(const QImage& image, const QPointF& byPixels) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(byPixels, image);
  return out;
}

}  // namespace

// --- Drop shadow --------------------------------------------------------------------------------------------

const ECClassInfo& ECShadowFilter::staticClassInfo() {
  using F = ECShadowFilter;
  // Built on the first call and then kept. The field names are the keys used by the setters and
  // propertyEditDictionaries(), so a rename has to reach all of them.
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECShadowFilter", &ECColoredFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("offset", &F::m_offset)
        .field("blur", &F::m_blur, {.minValue = 0.0, .maxValue = 100.0, .defaultValue = 6.0});
    return styleAttributes(b, "_Filter_Shadow", ECFilterCategoryShadowsAndGlows, ECFilterTypeOrdinary, 10, "_FilterGroup_Shadows").build();
  }();
  return *info;
}

ECShadowFilter::ECShadowFilter(const ECBaseObject* object) : ECColoredFilter(QColor(0, 0, 0, 128)) {}

// The larger offset component counts for every side, so the result holds whichever way the shadow
// falls: blur 6 and offset (4, 4) at scaling 1 give 6 × 1.5 + 4 = 13 points.
double ECShadowFilter::outset(double effectsScaling) const {
  return (m_blur * 1.5 + std::max(std::abs(m_offset.x()), std::abs(m_offset.y()))) * effectsScaling;
}

void ECShadowFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const double es = context.effectsScaling;
  const QPointF offset = m_offset * es;
  // The area covers both the silhouette and where its shadow lands.
  std::optional<QMarginsF> past;
  const QRectF near = ecBlurArea(context, planes, m_blur * es * 1.5, &past);
  if (near.isEmpty()) return;
  const QRectF area = near.united(near.translated(offset));
  // From here on pixels are counted with this scale, not context.deviceScale: the silhouette,
  // blur, offset and final rectangle must share it, or the shadow would shift or change size.
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  if (past) {
    // What the silhouette goes on past the area it is now drawn over, in pixels.
    const QMarginsF drawn(near.left() - area.left(), near.top() - area.top(), area.right() - near.right(), area.bottom() - near.bottom());
    // The bitmap covers area, which is larger than near on the sides the shadow moves to, so that
    // part is no longer missing. With near 100 wide and an offset of 10 to the right, 30 points
    // past the right side become 20, or 40 pixels at scale 2.
    const QMarginsF left = *past - drawn;
    past = QMarginsF(std::max(0.0, left.left()), std::max(0.0, left.top()), std::max(0.0, left.right()), std::max(0.0, left.bottom())) * scale;
  }
  const QImage shape = ecSilhouette(context, planes, area, scale);
  if (shape.isNull()) return;
  // Blur first, move afterwards: past describes the sides of the silhouette where it stands, not
  // where its shadow lands.
  const QImage blurred = ECRaster::blurredAlpha(shape, m_blur * es * scale, past);
  const QImage shadow = ECRaster::colorizedAlpha(shifted(blurred, offset * scale), ecClampedColor(color()));
  planes.prepend(ECPlaneList::imagePlane(shadow, ECRaster::imageRect(area, shadow, scale)));
}

// Also serves ECInnerShadowFilter, which inherits both fields and does not override this.
QVariantList ECShadowFilter::propertyEditDictionaries() const {
  return {colorDescription(5000),
          ECValueDescription::point(*this, "offset", 4900, "_FilterValue_Offset")
              .target(*this)
              .usage(ValueDescriptionUsage::Position),
          ECValueDescription::slider(*this, "blur", 4800, "_FilterValue_Blur")
              .target(*this)
              .usage(ValueDescriptionUsage::Length)};
}

// --- Inner shadow -------------------------------------------------------------------------------------------

const ECClassInfo& ECInnerShadowFilter::staticClassInfo() {
  using F = ECInnerShadowFilter;
  // Registers no fields of its own; offset and blur belong to the parent class info named here.
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECInnerShadowFilter", &ECShadowFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); });
    return styleAttributes(b, "_Filter_InnerShadow", ECFilterCategoryShadowsAndGlows, ECFilterTypeOrdinary, 20, "_FilterGroup_Shadows").build();
  }();
  return *info;
}

ECInnerShadowFilter::ECInnerShadowFilter(const ECBaseObject* object) : ECShadowFilter(object) {
  // The base constructor has already put in the drop shadow's values, so these are assigned in the
  // body to replace them.
  setInitialColor(QColor(0, 0, 0, 150));
  m_offset = QPointF(2, 3);
  m_blur = 4;
}

void ECInnerShadowFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const double es = context.effectsScaling;
  // One point of reach is enough whatever the blur, because nothing shows outside the shape; that
  // rim gives the inverse some outside pixels along the edge. The empty list makes the outline the
  // source even when planes exist.
  const QRectF area = ecEffectArea(context, ECPlaneList(), 1);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  const QImage shape = ecSilhouette(context, ECPlaneList(), area, scale);
  if (shape.isNull()) return;
  // The shadow of the outside falls into the shape: blur the inverse, move it, keep what lies inside.
  QImage inner(shape.size(), QImage::Format_ARGB32_Premultiplied);
  inner.fill(QColor(0, 0, 0, 255));  // pixels the shift uncovers at the edge count as outside
  {
    // The painter lives in its own block so that it has finished before inner is read below.
    QPainter p(&inner);
    // Source replaces the black fill, transparent pixels included; the default mode would leave
    // the whole bitmap opaque. With offset (2, 3) at scale 2 the picture moves 4 pixels right and
    // 6 down, and the black left at the top and left is the shadow there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(m_offset * es * scale, ECRaster::blurredAlpha(ECRaster::invertedAlpha(shape), m_blur * es * scale));
    // Multiplies what is there by the shape's alpha, so the outside vanishes and antialiased edges
    // stay soft.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, shape);
  }
  const QImage shadow = ECRaster::colorizedAlpha(inner, ecClampedColor(color()));
  planes.append(ECPlaneList::imagePlane(shadow, ECRaster::imageRect(area, shadow, scale)));
}

// --- Glow ---------------------------------------------------------------------------------------------------

const ECClassInfo& ECGlowFilter::staticClassInfo() {
  using F = ECGlowFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECGlowFilter", &ECColoredFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("radius", &F::m_radius, {.minValue = 0.0, .maxValue = 100.0, .defaultValue = 10.0});
    return styleAttributes(b, "_Filter_Glow", ECFilterCategoryShadowsAndGlows, ECFilterTypeOrdinary, 30, "_FilterGroup_Glows").build();
  }();
  return *info;
}

ECGlowFilter::ECGlowFilter(const ECBaseObject* object) : ECColoredFilter(QColor(0xff, 0xd2, 0x4a, 220)) {}

void ECGlowFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const double r = m_radius * context.effectsScaling;
  std::optional<QMarginsF> past;
  // The reach is the same 1.5 radii that outset() reports; change them together.
  const QRectF area = ecBlurArea(context, planes, r * 1.5, &past);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  // With no offset the bitmap covers exactly this area, so past only needs converting from points
  // to pixels.
  if (past) past = *past * scale;
  const QImage shape = ecSilhouette(context, planes, area, scale);
  if (shape.isNull()) return;
  // A boosted blur keeps the glow bright near the edge and fading outwards.
  QImage glow = ECRaster::blurredAlpha(shape, r * scale, past);
  ECRaster::boostAlpha(glow, 2);
  const QImage colored = ECRaster::colorizedAlpha(glow, ecClampedColor(color()));
  planes.prepend(ECPlaneList::imagePlane(colored, ECRaster::imageRect(area, colored, scale)));
}

QVariantList ECGlowFilter::propertyEditDictionaries() const {
  return {colorDescription(5000), ECValueDescription::slider(*this, "radius", 4900, "_FilterValue_Radius")
                                      .target(*this)
                                      .usage(ValueDescriptionUsage::Length)};
}

// --- Long shadow --------------------------------------------------------------------------------------------

const ECClassInfo& ECLongShadowFilter::staticClassInfo() {
  using F = ECLongShadowFilter;
  // The declared defaults repeat the member initialisers in the header, 40 and 45.
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECLongShadowFilter", &ECColoredFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("length", &F::m_length, {.minValue = 0.0, .maxValue = 500.0, .defaultValue = 40.0})
        .field("angle", &F::m_angle, {.minValue = 0.0, .maxValue = 360.0, .defaultValue = 45.0});
    return styleAttributes(b, "_Filter_LongShadow", ECFilterCategoryShadowsAndGlows, ECFilterTypeOrdinary, 40, "_FilterGroup_Shadows").build();
  }();
  return *info;
}

ECLongShadowFilter::ECLongShadowFilter(const ECBaseObject* object) : ECColoredFilter(QColor(0, 0, 0, 70)) {}

void ECLongShadowFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const double len = m_length * context.effectsScaling;
  // One point more than the length leaves room for the soft edge of the last stamp.
  const QRectF area = ecEffectArea(context, planes, len + 1);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  const QImage shape = ecSilhouette(context, planes, area, scale);
  if (shape.isNull()) return;
  // The silhouette stamped once per device pixel along the direction: a hard extrusion. Stamps are laid as
  // copies of runs of stamps (1, 2, 4, … of them), so a long shadow takes some twenty passes over the
  // bitmap instead of one per pixel of its length.
  const QPointF dir(std::cos(qDegreesToRadians(m_angle)), std::sin(qDegreesToRadians(m_angle)));
  // At least one stamp, so a length of 0 does not divide by zero below. At most 2048: 80 pixels
  // give 80 steps of 1 pixel, while 5000 pixels give 2048 steps of about 2.44.
  const int steps = std::clamp(int(len * scale), 1, 2048);
  const QPointF step = dir * (len * scale / steps);
  auto blank = [&shape] {
    QImage image(shape.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
  };
  // The painter ends when this returns, so the target can serve as a source in the next call.
  auto stampOnto = [](QImage& target, const QImage& source, QPointF offset) {
    QPainter p(&target);
    p.drawImage(offset, source);
  };
  QImage run = blank();  // stamps 1 … runLength
  stampOnto(run, shape, step);
  int runLength = 1;
  QImage smear = blank();  // stamps 1 … done
  int done = 0;
  // Walks the bits of steps, lowest first. For 5 (binary 101): run 1 goes into smear, the run
  // doubles to 2, that bit is clear, the run doubles to 4 and is laid one step further on, giving
  // stamps 2 to 5. done must be the offset before it grows.
  for (int left = steps;;) {
    if (left & 1) {
      stampOnto(smear, run, step * done);
      done += runLength;
    }
    left >>= 1;
    // Leaves before doubling a run that no remaining bit would use.
    if (!left) break;
    // Drawn from a copy, since run is also the target. Moved by its own length, it adds stamps
    // runLength + 1 to 2 × runLength.
    stampOnto(run, run.copy(), step * runLength);
    runLength *= 2;
  }
  const QImage colored = ECRaster::colorizedAlpha(smear, ecClampedColor(color()));
  planes.prepend(ECPlaneList::imagePlane(colored, ECRaster::imageRect(area, colored, scale)));
}

QVariantList ECLongShadowFilter::propertyEditDictionaries() const {
  return {colorDescription(5000),
          ECValueDescription::slider(*this, "length", 4900, "_FilterValue_Length")
              .target(*this)
              .usage(ValueDescriptionUsage::Length),
          ECValueDescription::slider(*this, "angle", 4800, "_FilterValue_Angle").target(*this)};
}
