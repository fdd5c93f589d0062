/*
 * Draws an outline as one vector plane: the object's path with a pen, plus a clip that hides half
 * of a doubled pen for inside and outside strokes. buildPlanes() scales the width by the effects
 * scaling and appends the plane. outset() works out from the same width, position and join how
 * much room the stroke needs, so a change to the pen's geometry concerns both.
 */
#include "ECStrokeFilter.h"

#include "ECBaseObject.h"
#include "ECFilterKindSupport.h"
#include "ECFilterPlanes.h"
#include "ECValueDescription.h"

const ECClassInfo& ECStrokeFilter::staticClassInfo() {
  using F = ECStrokeFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECStrokeFilter", &ECColoredFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("width", &F::m_width, {.minValue = 0.5, .maxValue = 100.0, .defaultValue = 4.0})
        .field("opacity", &F::m_opacity, ecOpacityOptions())
        .field("strokePosition", &F::m_position, {.minValue = 0, .maxValue = 2, .defaultValue = 1})
        .field("lineJoin", &F::m_join, {.minValue = 0, .maxValue = 2, .defaultValue = 1})
        .field("lineCap", &F::m_cap, {.minValue = 0, .maxValue = 2, .defaultValue = 0})
        .field("miterLimit", &F::m_miterLimit, {.minValue = 1.0, .maxValue = 100.0, .defaultValue = 4.0})
        .field("lineDashDescriptor", &F::m_dash,
               {.flags = ECPropertyStandard | ECPropertyOwned, .objectClass = &ECLineDashDescriptor::staticClassInfo()});
    return styleAttributes(b, "_Filter_Stroke", ECFilterCategoryStrokes, ECFilterTypeStroke, 10, "_FilterGroup_Outlines").build();
  }();
  return *info;
}

ECStrokeFilter::ECStrokeFilter(const ECBaseObject* object) : ECColoredFilter(QColor(0x1f, 0x2a, 0x44)) {}

void ECStrokeFilter::adaptToObject(const ECBaseObject* object) {
  // A border in proportion to the object: about 3 % of its shorter side, within 1…12 points.
  const QRectF r = object->maskRect();
  // A 200 × 100 object gets 3 points, a 20 × 20 one is raised from 0.6 to 1, and a 1000 × 800 one
  // is held at 12 instead of 24. An empty rectangle keeps the present width. object must not be
  // null.
  if (!r.isEmpty()) m_width = std::clamp(std::min(r.width(), r.height()) * 0.03, 1.0, 12.0);
}

void ECStrokeFilter::setLineDashDescriptor(const ECLineDashDescriptorRef& d) {
  // Stores a copy, so the caller's descriptor and this filter's do not change each other. Null is
  // passed on and means a solid line.
  setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(d ? d->copyAs<ECLineDashDescriptor>() : d));
}

double ECStrokeFilter::outset(double effectsScaling) const {
  if (m_position == ECStrokeInside) return 0;
  // A mitred corner reaches out to the limit times half the width.
  const double corner = m_join == ECLineJoinMiter ? std::max(1.0, m_miterLimit) : 1.0;
  // Width 4 at scaling 1: centred with round joins gives 4 × 0.5 × 1 × 2 = 4 points; outside with
  // a miter limit of 4 gives 4 × 1 × 4 × 2 = 32.
  return m_width * effectsScaling * (m_position == ECStrokeOutside ? 1.0 : 0.5) * corner * 2;
}

void ECStrokeFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  if (context.outline.isEmpty()) return;
  const double w = m_width * context.effectsScaling;
  ECPlane plane;
  plane.kind = ECPlane::Path;
  plane.path = context.outline;
  // Inside and outside strokes are a double-width pen clipped to one side of the outline.
  QPen pen(ecClampedColor(color()), m_position == ECStrokeCentre ? w : 2 * w, Qt::SolidLine, ecPenCapStyle(m_cap), ecPenJoinStyle(m_join));
  pen.setMiterLimit(m_miterLimit);
  // Comes after the pen has its width, because Qt measures dash patterns in pen widths.
  if (const auto dash = lineDashDescriptor()) dash->applyToPen(pen, context.outline.length());
  plane.pen = pen;
  plane.opacity = m_opacity;
  if (m_position == ECStrokeInside) {
    // Of the pen's 2 × w only the inner half passes the clip, which leaves a stroke w wide.
    plane.clip = context.outline;
    plane.hasClip = true;
  } else if (m_position == ECStrokeOutside) {
    QPainterPath outside;
    // The rectangle must lie beyond the stroke, or its border would cut it: at w = 4 straight runs
    // and round joins reach 4 points out, and the margin is 9.
    outside.addRect(context.outline.boundingRect().adjusted(-2 * w - 1, -2 * w - 1, 2 * w + 1, 2 * w + 1));
    // Subtracting costs far more than linearly; a very large outline is cut out by the even-odd rule
    // instead, which differs only where its own parts overlap.
    constexpr int maxSubtractedElements = 20000;
    if (context.outline.elementCount() <= maxSubtractedElements) {
      plane.clip = outside.subtracted(context.outline);
    } else {
      // A point outside the outline lies in the rectangle alone, an odd count, and is kept; a
      // point inside lies in both, an even count, and is cut out.
      outside.addPath(context.outline);
      outside.setFillRule(Qt::OddEvenFill);
      plane.clip = outside;
    }
    plane.hasClip = true;
  }
  planes.append(plane);
}

// The position texts stand in the order of ECStrokePosition, 0 to 2. Join, cap, miter limit and
// dash are registered as fields but get no control here.
QVariantList ECStrokeFilter::propertyEditDictionaries() const {
  return {colorDescription(5000),
          ECValueDescription::slider(*this, "width", 4900, "_FilterValue_Width")
              .target(*this)
              .usage(ValueDescriptionUsage::Length),
          ECValueDescription::popUp(*this, "strokePosition", 4800, "_FilterValue_StrokePosition",
                                    {ecFilterText("_FilterValue_Inside"), ecFilterText("_FilterValue_Centre"),
                                     ecFilterText("_FilterValue_Outside")})
              .target(*this),
          ECValueDescription::slider(*this, "opacity", 4700, "_FilterValue_Opacity").target(*this)};
}
