/*
 * Fills an outline with a small motif repeated on a grid. The pattern holds the motif path and its
 * layout values; it normalizes the path to a unit box, then sizes, turns and repeats it into one
 * large path. The filter owns such a pattern and turns it into planes: an optional background,
 * then the tiled path clipped to the outline. Paths are checked before they are stored, and the
 * later steps rely on that for their divisions and for bounded work. The motif path and the
 * filter's pattern pointer are read under the state lock.
 */
#include "ECGeneratedPattern.h"

#include "ECBaseObject.h"
#include "ECFilterKindSupport.h"
#include "ECFilterPlanes.h"
#include "ECValueDescription.h"

#include <QtMath>
#include <cmath>

namespace {
// Outside data (archives, clip art) decides the motif: its size and the work of tiling it are bounded.
constexpr int maxMotifElements = 20000;
// Shared out over the motif's elements, this allows 30 tiles of a 20000-element motif. For motifs
// of up to 30 elements the limit on the number of motifs applies first.
constexpr qsizetype maxTiledElements = 600000;
constexpr int maxMotifs = 20000;

// Drawn around the origin with a radius of 0.5, the same scale normalizedMotif gives to other
// paths, so tiledPath can treat both alike.
QPainterPath defaultMotif() {
  // A five-pointed star.
  QPainterPath star;
  for (int i = 0; i < 10; ++i) {
    // Even points lie on the outer radius and odd ones on the inner, 36 degrees apart. Point 0 is
    // (0, -0.5), the upper tip, because y grows downwards.
    const double r = i % 2 ? 0.2 : 0.5, a = -M_PI / 2 + i * M_PI / 5;
    const QPointF p(r * std::cos(a), r * std::sin(a));
    i ? star.lineTo(p) : star.moveTo(p);
  }
  star.closeSubpath();
  return star;
}

}  // namespace

// --- The motif ----------------------------------------------------------------------------------------------

const ECClassInfo& ECGeneratedPattern::staticClassInfo() {
  using P = ECGeneratedPattern;
  // The path is registered with an accessor instead of a plain field so that values written by key
  // pass the check in storePathRef. The size's lower bound of 2 matters because tiledPath divides
  // by a cell derived from it.
  static const ECClassInfo* info = [] {
    ECClassBuilder<P> b("ECGeneratedPattern", &ECStylePart::staticClassInfo());
    b.factory([] { return std::make_shared<P>(); })
          .accessor<QPainterPath>(
              "pathRef", [](const P& p) { return p.pathRef(); }, [](P& p, const QPainterPath& path) { p.storePathRef(path); })
          .field("motifSize", &P::m_motifSize, {.minValue = 2.0, .maxValue = 400.0, .defaultValue = 24.0})
          .field("spacing", &P::m_spacing, {.minValue = 0.0, .maxValue = 4.0, .defaultValue = 0.5})
          .field("rowOffset", &P::m_rowOffset, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5})
          .field("motifRotation", &P::m_motifRotation, {.minValue = 0.0, .maxValue = 360.0})
          .field("backgroundColor", &P::m_backgroundColor);
    return ecStyleColorProperties(b, &P::m_color, "colorHandle", "color").build();
  }();
  return *info;
}

ECGeneratedPattern::ECGeneratedPattern() : m_color(*this, "color", QColor(0x2c, 0x5d, 0xa8)) {}

// A path with no extent in both directions is refused because normalizedMotif divides by the
// longer side; a straight horizontal or vertical line still passes. The finite and 1e7 checks keep
// the later coordinate arithmetic in range.
bool ECGeneratedPattern::isUsableMotif(const QPainterPath& path) {
  if (path.isEmpty() || path.elementCount() > maxMotifElements) return false;
  const QRectF b = path.boundingRect();
  return std::isfinite(b.left()) && std::isfinite(b.top()) && std::isfinite(b.width()) && std::isfinite(b.height()) &&
         (b.width() > 0 || b.height() > 0) && std::abs(b.left()) < 1e7 && std::abs(b.top()) < 1e7 && b.width() < 1e7 && b.height() < 1e7;
}

QPainterPath ECGeneratedPattern::pathRef() const {
  auto guard = lockState();
  return m_pathRef;
}

// An unusable path is stored as an empty one, which normalizedMotif replaces by the star.
void ECGeneratedPattern::storePathRef(const QPainterPath& path) {
  auto guard = lockState();
  m_pathRef = isUsableMotif(path) ? path : QPainterPath();
}

// Unlike storePathRef, this keeps the present motif when the new path is unusable. A good path is
// written by key and so reaches storePathRef through the accessor.
void ECGeneratedPattern::setPathRef(const QPainterPath& path) {
  if (!isUsableMotif(path)) return;
  setValueForKey(QStringLiteral("pathRef"), QVariant::fromValue(path));
}

QPainterPath ECGeneratedPattern::normalizedMotif() const {
  const QPainterPath motif = pathRef();
  if (motif.isEmpty()) return defaultMotif();
  const QRectF b = motif.boundingRect();
  const double side = std::max(b.width(), b.height());
  QTransform t;
  // Qt applies the later call first, so points are centred and then scaled. For a box at (10,20)
  // sized 40 by 20, the corner (10,20) becomes (-20,-10) and then (-0.5,-0.25). Using the longer
  // side keeps the proportions.
  t.scale(1 / side, 1 / side);
  t.translate(-b.center().x(), -b.center().y());
  QPainterPath out = t.map(motif);
  out.setFillRule(motif.fillRule());
  return out;
}

// The origin is a corner of cell (0,0), not the centre of a motif. The result runs past the area
// on all sides, so callers have to clip it.
QPainterPath ECGeneratedPattern::tiledPath(const QRectF& area, const QPointF& origin) const {
  QPainterPath out;
  if (!area.isValid() || area.isEmpty()) return out;
  const QPainterPath unit = normalizedMotif();
  // Spacing is a share of the motif size: 24 with a spacing of 0.5 gives cells of 36.
  double size = m_motifSize, cell = size * (1 + m_spacing);
  const double columns = std::ceil(area.width() / cell) + 2, rows = std::ceil(area.height() / cell) + 2;
  const qsizetype perMotif = std::max(1, unit.elementCount());
  const double allowed = std::min<double>(maxMotifs, double(maxTiledElements / perMotif));
  if (columns * rows > allowed) {
    // Too many tiles enlarge the motif instead of leaving part of the area bare. Size and cell
    // grow alike, so the look is kept: 80000 tiles against 20000 allowed gives a factor of 2,
    // which quarters the count.
    const double grow = std::sqrt(columns * rows / std::max(allowed, 1.0));
    size *= grow;
    cell *= grow;
  }
  QTransform shape;
  shape.rotate(m_motifRotation);
  shape.scale(size, size);
  QPainterPath motif = shape.map(unit);
  // A new path starts with the odd-even rule, which would open holes where parts of a winding
  // motif overlap.
  out.setFillRule(unit.fillRule());
  // The extra row at each end catches motifs that reach out of their cell, as a turned one does at
  // spacing 0. With the area's top at the origin, a height of 100 and cells of 36, the rows run
  // from -1 to 4.
  const int firstRow = int(std::floor((area.top() - origin.y()) / cell)) - 1;
  const int lastRow = int(std::ceil((area.bottom() - origin.y()) / cell)) + 1;
  for (int r = firstRow; r <= lastRow; ++r) {
    // The bit test also holds for negative rows, so row -1 is shifted like row 1. The shift is
    // taken off again in the column range below, otherwise shifted rows would start too far right.
    const double shift = (r & 1) ? m_rowOffset * cell : 0;
    const int firstColumn = int(std::floor((area.left() - origin.x() - shift) / cell)) - 1;
    const int lastColumn = int(std::ceil((area.right() - origin.x() - shift) / cell)) + 1;
    for (int c = firstColumn; c <= lastColumn; ++c) {
      out.addPath(motif.translated(origin.x() + shift + (c + 0.5) * cell, origin.y() + (r + 0.5) * cell));
    }
  }
  return out;
}

// --- The fill -----------------------------------------------------------------------------------------------

const ECClassInfo& ECFillWithGeneratedPatternFilter::staticClassInfo() {
  using F = ECFillWithGeneratedPatternFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECFillWithGeneratedPatternFilter", &ECBaseFilter::staticClassInfo());
    // The owned flag on the pattern is also what lets the suggestions' colour search descend into
    // it.
    b.factory([] { return std::make_shared<F>(); })
        .field("generatedPattern", &F::m_pattern,
               {.flags = ECPropertyStandard | ECPropertyOwned, .objectClass = &ECGeneratedPattern::staticClassInfo()})
        .field("opacity", &F::m_opacity, ecOpacityOptions());
    return styleAttributes(b, "_Filter_FillWithGeneratedPattern", ECFilterCategoryFills, ECFilterTypeMaskReplacingFill, 35,
                           "_FilterGroup_PatternsAndImages")
        .build();
  }();
  return *info;
}

ECFillWithGeneratedPatternFilter::ECFillWithGeneratedPatternFilter(const ECBaseObject* object)
    : m_pattern(std::make_shared<ECGeneratedPattern>()) {}

// Null when the property holds nothing or an object of another class, so callers check the result.
ECRef<ECGeneratedPattern> ECFillWithGeneratedPatternFilter::generatedPattern() const {
  auto guard = lockState();
  return std::dynamic_pointer_cast<ECGeneratedPattern>(m_pattern);
}

ECColorHandleRef ECFillWithGeneratedPatternFilter::colorHandle() const {
  const auto p = generatedPattern();
  return p ? p->colorHandle() : nullptr;
}

void ECFillWithGeneratedPatternFilter::adaptToObject(const ECBaseObject* object) {
  // About six motifs across the object's shorter side.
  const QRectF bounds = object ? object->canvasOutlinePath().boundingRect() : QRectF();
  const double shorter = std::min(bounds.width(), bounds.height());
  // A ninth of the side at the default spacing of 0.5 makes a cell a sixth of it: a side of 360
  // gives motifs of 40 in cells of 60. Without an object, or with a flat one, the size stays as it
  // is.
  if (auto p = generatedPattern(); p && shorter > 0) p->setMotifSize(std::clamp(shorter / 9, 4.0, 120.0));
}

void ECFillWithGeneratedPatternFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const auto p = generatedPattern();
  if (!p || context.outline.isEmpty()) return;
  const QRectF bounds = context.outline.boundingRect();
  const QColor background = ecClampedColor(p->backgroundColor());
  // Appended before the motifs, which belong on top of it; a fully transparent background adds no
  // plane.
  if (background.alpha() > 0) planes.append(ECPlaneList::fillPlane(context.outline, QBrush(background), m_opacity));
  // Motifs start at the object's top-left corner, so the pattern moves with the object; previews scale it.
  auto scaled = p->copyAs<ECGeneratedPattern>();
  if (!scaled) return;
  // The scaling goes onto the copy, so rendering a preview never changes the size stored in the
  // document's pattern.
  scaled->setMotifSize(p->motifSize() * context.effectsScaling);
  ECPlane motifs = ECPlaneList::fillPlane(scaled->tiledPath(bounds, bounds.topLeft()), QBrush(ecClampedColor(p->color())), m_opacity);
  // Tiles overrun the bounds, and the outline need not be a rectangle, so the clip gives the fill
  // its shape.
  motifs.clip = context.outline;
  motifs.hasClip = true;
  planes.append(motifs);
}

QVariantList ECFillWithGeneratedPatternFilter::propertyEditDictionaries() const {
  const auto p = generatedPattern();
  // Without a pattern no controls are offered at all, not even the opacity, which belongs to the
  // filter itself.
  if (!p) return {};
  // The motif's values are written on the motif, under the filter's identifiers.
  using D = ECValueDescription;
  const QString filter = className();
  return {D::toolMode(*p, "pathRef", 5000, "_FilterValue_ChooseMotif", *p).identifiedAs(filter).target(*p),
          D::colorHandle(*p, "colorHandle", 4950, "_FilterValue_Color").identifiedAs(filter).target(*p),
          D::slider(*p, "motifSize", 4900, "_FilterValue_Size")
              .identifiedAs(filter)
              .target(*p)
              .usage(ValueDescriptionUsage::Length),
          D::slider(*p, "spacing", 4800, "_FilterValue_Spacing").identifiedAs(filter).target(*p),
          D::slider(*p, "rowOffset", 4700, "_FilterValue_RowOffset").identifiedAs(filter).target(*p),
          D::slider(*p, "motifRotation", 4600, "_FilterValue_Rotation").identifiedAs(filter).target(*p),
          D::color(*p, "backgroundColor", 4550, "_FilterValue_BackgroundColor").identifiedAs(filter).target(*p),
          ECValueDescription::slider(*this, "opacity", 4500, "_FilterValue_Opacity").target(*this)};
}
