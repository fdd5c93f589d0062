/*
 * Paints the inside of an object's outline with a colour, a gradient, a tiled pattern or an image.
 * Each style registers its editable properties and catalogue attributes in a class description,
 * and the edit descriptions refer to those properties by the same keys. When drawn, a style reads
 * its own members and the context's outline and appends at most one fill plane to the caller's
 * list; a style with nothing to paint appends none. Building planes changes nothing in the style,
 * so new values have to arrive through the properties beforehand.
 */
#include "ECFillFilters.h"

#include "ECBaseObject.h"
#include "ECError.h"
#include "ECFilterKindSupport.h"
#include "ECFilterPlanes.h"
#include "ECValueDescription.h"

#include <QtMath>
#include <algorithm>

// --- Colour -------------------------------------------------------------------------------------------------

const ECClassInfo& ECFillWithColorFilter::staticClassInfo() {
  using F = ECFillWithColorFilter;
  // The description is built on the first call and kept for the life of the program; later calls
  // return the same pointer. Passing the parent's staticClassInfo() builds the parent first,
  // whatever order callers use.
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECFillWithColorFilter", &ECColoredFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("opacity", &F::m_opacity, ecOpacityOptions());
    return styleAttributes(b, "_Filter_FillWithColor", ECFilterCategoryFills, ECFilterTypeMaskReplacingFill, 10, "_FilterGroup_Solid").build();
  }();
  return *info;
}

ECFillWithColorFilter::ECFillWithColorFilter(const ECBaseObject* object) : ECColoredFilter(QColor(0x4a, 0x90, 0xd9)) {}

void ECFillWithColorFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  // The opacity is passed beside the brush instead of being mixed into the colour.
  planes.append(ECPlaneList::fillPlane(context.outline, QBrush(ecClampedColor(color())), m_opacity));
}

QVariantList ECFillWithColorFilter::propertyEditDictionaries() const {
  return {colorDescription(5000),
          ECValueDescription::slider(*this, "opacity", 4900, "_FilterValue_Opacity").target(*this)};
}

// --- Gradient -----------------------------------------------------------------------------------------------

const ECClassInfo& ECFillWithGradientFilter::staticClassInfo() {
  using F = ECFillWithGradientFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECFillWithGradientFilter", &ECBaseFilter::staticClassInfo());
    // The 0 to 2 range must match the three entries of the gradientType pop-up in
    // propertyEditDictionaries, in the same order, so a further type has to be added in both
    // places. The gradient is flagged as owned, unlike the pattern fill's shared pattern.
    b.factory([] { return std::make_shared<F>(); })
        .field("gradient", &F::m_gradient, {.flags = ECPropertyStandard | ECPropertyOwned, .objectClass = &ECGradient::staticClassInfo()})
        .field("gradientType", &F::m_gradientType, {.minValue = 0, .maxValue = 2})
        .field("angle", &F::m_angle, {.minValue = -360.0, .maxValue = 360.0})
        .field("opacity", &F::m_opacity, ecOpacityOptions());
    return styleAttributes(b, "_Filter_FillWithGradient", ECFilterCategoryFills, ECFilterTypeMaskReplacingFill, 20, "_FilterGroup_Gradients").build();
  }();
  return *info;
}

// Starts with a gradient of its own, so gradient() is not null on a new fill and the edit tool has
// something to work on.
ECFillWithGradientFilter::ECFillWithGradientFilter(const ECBaseObject* object) : m_gradient(std::make_shared<ECGradient>()) {}

void ECFillWithGradientFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const auto g = gradient();
  // gradient() casts the stored object, so it is null both when nothing is stored and when the
  // object is of another class.
  if (!g) return;
  // The gradient spans the outline's bounding box. The same rectangle is stored with a raster
  // plane below, so a remade fill lines up with this one.
  const QRectF rect = context.outline.boundingRect();
  // A gradient emptied for a moment (the edit panel removing and re-adding steps) draws nothing.
  const QBrush brush = g->brushForRect(rect, m_angle, m_gradientType, context.deviceScale, context.vectorOutput);
  if (brush.style() == Qt::NoBrush) return;
  ECPlane plane = ECPlaneList::fillPlane(context.outline, brush, m_opacity);
  // A raster fill keeps what it is made from: planes kept for another zoom make it again at its scale.
  if (brush.style() == Qt::TexturePattern) {
    // Keeps the colour table and geometry rather than the gradient object, because planes can
    // outlive this call while the gradient is edited.
    plane.gradient =
        std::make_shared<const ECPlaneGradient>(ECPlaneGradient{g->colorTable(), rect, m_angle, m_gradientType});
    plane.gradientScale = context.deviceScale;
  }
  planes.append(std::move(plane));
}

QVariantList ECFillWithGradientFilter::propertyEditDictionaries() const {
  return {ECValueDescription::toolMode(*this, "gradient", 5000, "_FilterValue_EditGradient", *this).target(*this),
          ECValueDescription::popUp(*this, "gradientType", 4900, "_FilterValue_GradientType",
                                    {ecFilterText("_FilterValue_Linear"), ecFilterText("_FilterValue_Radial"),
                                     ecFilterText("_FilterValue_Angular")})
              .target(*this),
          ECValueDescription::slider(*this, "angle", 4800, "_FilterValue_Angle").target(*this),
          ECValueDescription::slider(*this, "opacity", 4700, "_FilterValue_Opacity").target(*this)};
}

// --- Pattern ------------------------------------------------------------------------------------------------

const ECClassInfo& ECFillWithPatternFilter::staticClassInfo() {
  using F = ECFillWithPatternFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECFillWithPatternFilter", &ECBaseFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("pattern", &F::m_pattern, {.flags = ECPropertyStandard | ECPropertyShared, .objectClass = &ECPattern::staticClassInfo()})
        .field("patternScale", &F::m_scale, {.minValue = 0.1, .maxValue = 10.0, .defaultValue = 1.0})
        .field("patternRotation", &F::m_rotation, {.minValue = 0.0, .maxValue = 360.0})
        .accessor<QPointF>(
            "patternOffset", [](const F& f) { return f.m_offset; },
            [](F& f, const QPointF& v) {
              // Files and pasted styles may carry anything: a broken offset leaves the tiles where they are.
              if (!std::isfinite(v.x()) || !std::isfinite(v.y())) return;
              // The finite test has to come first: std::clamp hands NaN back unchanged. Each axis
              // is limited separately, so (2000000, -5) is stored as (1000000, -5).
              constexpr double limit = 1e6;
              f.m_offset = QPointF(std::clamp(v.x(), -limit, limit), std::clamp(v.y(), -limit, limit));
            })
        .field("opacity", &F::m_opacity, ecOpacityOptions());
    return styleAttributes(b, "_Filter_FillWithPattern", ECFilterCategoryFills, ECFilterTypeMaskReplacingFill, 30, "_FilterGroup_PatternsAndImages").build();
  }();
  return *info;
}

ECFillWithPatternFilter::ECFillWithPatternFilter(const ECBaseObject* object) {
  // The first preset is held directly, not copied, which fits the shared flag on the property.
  // With no presets the pattern stays null and buildPlanes adds nothing.
  const auto presets = ECPattern::allPatternPresets();
  if (!presets.isEmpty()) m_pattern = presets.first();
}

void ECFillWithPatternFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const auto p = pattern();
  if (!p || p->tile().isNull()) return;
  QBrush brush(p->tile());
  // Tiles start at the object's top-left corner (plus the offset), so the pattern moves with the object.
  const QPointF origin = context.outline.boundingRect().topLeft() + m_offset;
  QTransform t;
  // QTransform applies the last call first: a tile is scaled, then turned about its own corner,
  // then moved to the origin. The offset is therefore in unscaled, unrotated canvas points, and
  // reordering these calls would change that.
  t.translate(origin.x(), origin.y());
  t.rotate(m_rotation);
  // At scale 1 a tile pixel covers half a canvas point, so a tile 40 pixels wide repeats every 20
  // points; at scale 3 it repeats every 60.
  t.scale(m_scale / 2, m_scale / 2);
  brush.setTransform(t);
  planes.append(ECPlaneList::fillPlane(context.outline, brush, m_opacity));
}

QVariantList ECFillWithPatternFilter::propertyEditDictionaries() const {
  return {ECValueDescription::toolMode(*this, "pattern", 5000, "_FilterValue_ChoosePattern", *this).target(*this),
          ECValueDescription::slider(*this, "patternScale", 4900, "_FilterValue_Scale").target(*this),
          ECValueDescription::slider(*this, "patternRotation", 4800, "_FilterValue_Rotation").target(*this),
          ECValueDescription::slider(*this, "opacity", 4700, "_FilterValue_Opacity").target(*this)};
}

// --- Image --------------------------------------------------------------------------------------------------

const ECClassInfo& ECFillWithImageFilter::staticClassInfo() {
  using F = ECFillWithImageFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECFillWithImageFilter", &ECBaseFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .accessor<QImage>("image", [](const F& f) { return f.m_image; },
                          [](F& f, const QImage& i) {
                            // Both sides must be within the limit. A null image has zero size and
                            // passes, which clears the fill.
                            if (i.width() <= ECLimits::maxImageSide && i.height() <= ECLimits::maxImageSide) f.m_image = i;
                          })
        .field("opacity", &F::m_opacity, ecOpacityOptions());
    return styleAttributes(b, "_Filter_FillWithImage", ECFilterCategoryFills, ECFilterTypeMaskReplacingFill, 40, "_FilterGroup_PatternsAndImages").build();
  }();
  return *info;
}

ECFillWithImageFilter::ECFillWithImageFilter(const ECBaseObject* object) {}

// Goes through the property instead of assigning m_image, so the size test in the accessor applies
// here too.
void ECFillWithImageFilter::setImage(const QImage& image) { setValueForKey(QStringLiteral("image"), image); }

void ECFillWithImageFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  // Also keeps the divisions below from dividing by a zero width or height.
  if (m_image.isNull()) return;
  const QRectF bounds = context.outline.boundingRect();
  // An outline without area, such as a straight horizontal line, gets no plane.
  if (bounds.isEmpty()) return;
  // Cover: scale so the image fills the bounds, centred, cropped by the outline.
  const double s = std::max(bounds.width() / m_image.width(), bounds.height() / m_image.height());
  // For bounds of 200 × 100 and an image of 400 × 400 the ratios are 0.5 and 0.25; the larger
  // wins, so the image is drawn 200 × 200.
  const QSizeF drawn(m_image.width() * s, m_image.height() * s);
  QBrush brush(m_image);
  QTransform t;
  // Continuing that example, the image starts 50 points above the bounds and ends 50 below. A
  // texture brush repeats, but one copy already covers the bounds, so no seam shows inside the
  // outline.
  t.translate(bounds.center().x() - drawn.width() / 2, bounds.center().y() - drawn.height() / 2);
  t.scale(s, s);
  brush.setTransform(t);
  planes.append(ECPlaneList::fillPlane(context.outline, brush, m_opacity));
}

QVariantList ECFillWithImageFilter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "opacity", 4900, "_FilterValue_Opacity").target(*this)};
}
