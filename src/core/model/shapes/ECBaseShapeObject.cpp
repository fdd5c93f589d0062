/*
 * Gives the shape kinds their common drawing. A kind supplies an outline for a given frame, and
 * this code decides whether it is filled, bordered, dashed or followed by a brush. The line that
 * brushes and dashes follow comes from strokeCentrePath, and the dash descriptor is an owned copy
 * whose changes count as changes of the outline.
 */
#include "ECBaseShapeObject.h"

#include "ECKindStrings.h"
#include "ECLineDashDescriptor.h"
#include "ECShapeGeometry.h"
#include "ECStrokeDash.h"
#include "ECValueDescription.h"

const ECClassInfo& ECBaseShapeObject::staticClassInfo() {
  using S = ECBaseShapeObject;
  // Built on the first call and kept from then on. No factory is given here; the concrete kinds
  // register their own.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECBaseShapeObject", &ECBaseObject::staticClassInfo())
          .field("strokeWidth", &S::m_strokeWidth, {.minValue = 0.5, .maxValue = 100.0, .defaultValue = 8.0})
          .field("drawsOutline", &S::m_drawsOutline, {.affects = {"isInStrokePathMode"}})
          .computed<bool>("isInStrokePathMode", [](const S& o) { return o.isInStrokePathMode(); })
          .accessor<ECObjectRef>(
              "lineDashDescriptor", [](const S& o) { return o.m_lineDash; },
              [](S& o, const ECObjectRef& d) { o.storeLineDash(d); },
              {.flags = ECPropertyStandard | ECPropertyOwned, .objectClass = &ECLineDashDescriptor::staticClassInfo()})
          .build();
  return *info;
}

ECRef<ECLineDashDescriptor> ECBaseShapeObject::lineDashDescriptor() const {
  auto guard = lockState();
  return std::dynamic_pointer_cast<ECLineDashDescriptor>(m_lineDash);
}

void ECBaseShapeObject::storeLineDash(const ECObjectRef& dash) {
  // Callers hand the same descriptor to several objects; each keeps its own copy.
  m_lineDash = dash ? dash->copy() : nullptr;
}

// Tries brush, dash, stroke kind, then fill or border, in that order. An empty brush or dash
// result falls through to the next way of drawing. The calls made under the lock take it again,
// which works because it is recursive.
QPainterPath ECBaseShapeObject::computeLocalOutlinePath() const {
  auto guard = lockState();
  const QRectF frame(QPointF(0, 0), size());
  if (frame.width() <= 0 && frame.height() <= 0) return {};
  // A brush draws its pattern along the stroke line; the pattern may reach past the frame.
  if (isInStrokePathMode() && brush()) {
    if (const QPainterPath brushed = brushOutlineAlong(strokeCentrePath()); !brushed.isEmpty()) return brushed;
  }
  // A solid descriptor is treated like none, so the plain outline below is used.
  if (const auto dash = lineDashDescriptor(); dash && !dash->isSolid() && isInStrokePathMode()) {
    const QPainterPath dashed = ECDashedStrokeOutline(strokeCentrePath(), m_strokeWidth, dash.get());
    if (!dashed.isEmpty()) return frame.isEmpty() ? dashed : ECShapeGeometry::keptInside(dashed, frame);
  }
  if (isStrokeKind()) {
    // A line in a frame without height (or width) still has its width; it cannot be kept inside.
    const QPainterPath outline = strokeKindOutline(frame);
    return frame.isEmpty() ? outline : ECShapeGeometry::keptInside(outline, frame);
  }
  if (frame.isEmpty()) return {};
  if (!m_drawsOutline) return shapeOutline(frame);
  // Half the stroke width, capped so that the inset cannot turn the frame inside out. Width 8 in a
  // 100 x 6 frame gives min(4, 50, 3) = 3, an inset of 94 x 0, and so the plain filled shape.
  const qreal d = std::min({m_strokeWidth / 2, frame.width() / 2, frame.height() / 2});
  const QRectF inset = frame.adjusted(d, d, -d, -d);
  if (inset.isEmpty()) return shapeOutline(frame);  // the border fills the whole shape
  return ECShapeGeometry::outlineMode(shapeOutline(inset), frame, m_strokeWidth);
}

// The later of the two serials wins, so an edit inside the dash descriptor also shows up as a
// changed outline input.
quint64 ECBaseShapeObject::outlineInputsSerial() const {
  auto guard = lockState();
  return std::max(ECBaseObject::outlineInputsSerial(), ownedTreeSerial(m_lineDash));
}

// Empty outside stroke mode. Closed shapes use the same inset as the border above, so dashes run
// along the middle of where the border lies.
QPainterPath ECBaseShapeObject::strokeCentrePath() const {
  auto guard = lockState();
  const QRectF frame(QPointF(0, 0), size());
  if ((frame.width() <= 0 && frame.height() <= 0) || !isInStrokePathMode()) return {};
  if (isStrokeKind()) return strokeKindCentreLine(frame);
  const qreal d = std::min({m_strokeWidth / 2, frame.width() / 2, frame.height() / 2});
  return shapeOutline(frame.adjusted(d, d, -d, -d));
}

QVariantList ECBaseShapeObject::propertyEditDictionaries() const {
  QVariantList list = ECBaseObject::propertyEditDictionaries();
  using D = ECValueDescription;
  // Stroke kinds get the width slider ahead of their own rows; the others get it afterwards,
  // enabled by drawsOutline.
  if (isStrokeKind())
    list.append(
        D::slider(*this, "strokeWidth", 7000, "_ShapeProperty_strokeWidth").usage(ValueDescriptionUsage::Length));
  list.append(kindDescriptions());
  if (!isStrokeKind()) {
    list.append(D::boolean(*this, "drawsOutline", 1500, "_ShapeProperty_drawsOutline"));
    list.append(D::slider(*this, "strokeWidth", 1400, "_ShapeProperty_strokeWidth")
                    .usage(ValueDescriptionUsage::Length)
                    .enabledBy("drawsOutline"));
  }
  list.append(
      D::button(*this, "lineDashDescriptor", 1300, "EditLineDashButtonPlaceholder", "_ShapeProperty_EditLineDash")
          .enabledBy("isInStrokePathMode"));
  return list;
}
