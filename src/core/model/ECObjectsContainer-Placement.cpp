// Where new objects go: the placing add operations. The canvas supplies a placement context (visible
// rectangle, zoom, representative selection); the steps run in a fixed order (properties, size, fit,
// centre, repeat offset) before the single insertion, so each add is one undoable insertion.
#include "ECBaseFilter.h"
#include "ECBaseTextObject.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

#include <cmath>

namespace {
constexpr double kRepeatOffset = 10.0;
// Enough to step past any realistic pile of repeats without looping forever on a crowded canvas.
constexpr int kMaxRepeatSteps = 1000;

// Rectangles without width or height fail as well, which keeps the shrink factor from dividing by
// zero.
bool isUsableRect(const QRectF& r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) && r.width() > 0 &&
         r.height() > 0;
}

// The rectangle that placement measures: the outline's bounds, or the frame for objects without an outline.
QRectF placementRect(const ECBaseObject& object) {
  // An outline with an unusable rectangle, such as that of a perfectly horizontal line, also falls
  // back to the frame.
  if (!object.isPlacedByFrame() && object.hasValidMaskRect()) {
    const QRectF mask = object.maskRect();
    if (isUsableRect(mask)) return mask;
  }
  return object.frame();
}

// The tolerance absorbs the rounding that repeated moves and scalings leave in the coordinates.
bool sameFrame(const QRectF& a, const QRectF& b) {
  constexpr double eps = 1e-6;
  return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps &&
         std::abs(a.height() - b.height()) < eps;
}

// Styles, opacity and stroke settings (and a text's font): never geometry, name, label or content.
void copyPropertiesFrom(const ECBaseObject& source, ECBaseObject& target) {
  // Replaces the target's own filters; without this the copied ones would be added on top.
  target.setFilters({});
  for (const auto& f : source.typedFilters()) target.addFilter(f);  // owned by source: added as copies
  target.setDistorter(source.distorter());
  target.setOpacity(source.opacity());
  for (const QString& key : {QStringLiteral("drawsOutline"), QStringLiteral("strokeWidth")}) {
    // Both objects must know the key, as not every class has these settings.
    if (source.hasKey(key) && target.hasKey(key)) target.setValueForKey(key, source.valueForKey(key));
  }
  const auto* sourceText = dynamic_cast<const ECBaseTextObject*>(&source);
  auto* targetText = dynamic_cast<ECBaseTextObject*>(&target);
  if (sourceText && targetText) {
    QFont font = sourceText->font();
    // The target keeps its own point size and takes over the rest of the font.
    font.setPointSizeF(targetText->font().pointSizeF());
    targetText->textContainer()->setFont(font);
  }
}
}  // namespace

ECBaseObjectRef ECObjectsContainer::recentlyCreatedObjectOfClass(const QString& className) const {
  const auto recent = m_recentlyCreatedByClass.value(className).lock();
  // The object may have been removed from the container while something else, such as an undo
  // action, keeps it alive; then it no longer serves as a model.
  return recent && containsObject(recent.get()) ? recent : nullptr;
}

// Prepares the object completely and inserts it last. Size comes before fitting and fitting before
// centring, because each step measures what the previous one left. A null object or one already in
// the container changes nothing.
void ECObjectsContainer::addNewlyCreatedObject(const ECBaseObjectRef& objectRef, const ECObjectPlacementContext& context,
                                               const ECObjectPlacementFlags& flags) {
  // An own reference keeps the object alive even if the caller's changes during the insertion.
  const ECBaseObjectRef object = objectRef;
  if (!object || containsObject(object.get())) return;
  ECUndoGroupGuard group(m_undoManager.data());

  ECRef<ECGroupObject> parent;
  if (flags.addToCurrentSelectionsSuperObject && context.representativeSelectedObject &&
      containsObject(context.representativeSelectedObject.get())) {
    parent = context.representativeSelectedObject->enclosingGroupObjectRef();
    // A group that can't take the object is dropped, and the object goes to the top level instead.
    if (parent && !object->canBeIncludedAsSubObjectInGroup(parent.get())) parent.reset();
  }

  // Without a usable visible rectangle the whole canvas takes its place.
  QRectF visible(QPointF(0, 0), m_size);
  if (context.visibleRect && isUsableRect(*context.visibleRect)) visible = *context.visibleRect;
  const double zoom = (std::isfinite(context.zoomFactor) && context.zoomFactor > 0) ? context.zoomFactor : 1.0;

  {
    // Set-up before insertion is not an edit of the document: undoing the add removes the object and its
    // settings with it.
    ECUndoRegistrationDisabler setup(m_undoManager.data());
    if (flags.copyPropertiesFromRecentlyCreatedSimilarObject) {
      const auto recent = recentlyCreatedObjectOfClass(object->className());
      if (recent && recent != object) copyPropertiesFrom(*recent, *object);
    }
    if (flags.setStandardSize) {
      if (const std::optional<QSizeF> standard = object->standardSize(); standard && standard->isValid() && !standard->isEmpty()) {
        // Dividing by the zoom makes the object appear at its standard size on screen: 300 × 200
        // at zoom 2 becomes 150 × 100.
        const double divisor = flags.scaleAccordingToCanvasZoom ? zoom : 1.0;
        object->setFrame(QRectF(object->position(), *standard / divisor));
      }
    }
    if (flags.shrinkToFitCanvasVisibleRect) {
      const QRectF r = placementRect(*object);
      if (isUsableRect(r) && (r.width() > visible.width() || r.height() > visible.height())) {
        // The smaller ratio makes both sides fit and is below 1 here, so nothing is enlarged. An
        // 800 × 300 object in a 400 × 300 view gets 0.5 and becomes 400 × 150.
        const double f = std::min(visible.width() / r.width(), visible.height() / r.height());
        object->scaleByDelta(QSizeF(f, f));
      }
    }
    if (flags.centerInCanvasVisibleRect) {
      QPointF target = visible.center();
      if (context.centre && std::isfinite(context.centre->x()) && std::isfinite(context.centre->y())) target = *context.centre;
      // Centres the measured rectangle, not the frame, since an outline can sit off-centre in its
      // frame.
      object->moveByDelta(target - placementRect(*object).center());
      const ECBaseObjectList& siblings = parent ? parent->subObjects() : m_objects;
      // Tested again after each step. With equal objects of the same class at (100, 100) and (110,
      // 110), a third one aimed at (100, 100) ends at (120, 120). A sibling of another class or
      // size doesn't count as covered.
      for (int step = 0; step < kMaxRepeatSteps; ++step) {
        const QRectF f = object->frame();
        const bool covers = std::any_of(siblings.begin(), siblings.end(), [&](const ECBaseObjectRef& s) {
          return s->className() == object->className() && sameFrame(s->frame(), f);
        });
        if (!covers) break;
        object->moveByDelta(QPointF(kRepeatOffset, kRepeatOffset));
      }
    }
  }

  // Outside the block above, so registration is on again and the insertion can be undone.
  if (parent) {
    parent->addSubObject(object);
  } else {
    addObject(object);
  }
  // Remembered for recentlyCreatedObjectOfClass, which later adds use as a model for their
  // properties. An add that has none of these flags leaves the earlier model in place.
  if (flags.addToCurrentSelectionsSuperObject || flags.setStandardSize || flags.centerInCanvasVisibleRect ||
      flags.copyPropertiesFromRecentlyCreatedSimilarObject) {
    m_recentlyCreatedByClass.insert(object->className(), object);
  }
}

void ECObjectsContainer::addNewlyCreatedObject(const ECBaseObjectRef& object, ECCanvasRootLayer* layer) {
  ECObjectPlacementFlags flags;
  flags.centerInCanvasVisibleRect = true;
  flags.shrinkToFitCanvasVisibleRect = true;
  addNewlyCreatedObject(object, placementContextOfCanvasRootLayer(layer), flags);
}

void ECObjectsContainer::addNewlyCreatedObject(const ECBaseObjectRef& object, ECCanvasRootLayer* layer, bool andSetStandardSize) {
  ECObjectPlacementFlags flags;
  flags.setStandardSize = andSetStandardSize;
  // The standard size is meant in canvas points here, whatever the zoom.
  flags.scaleAccordingToCanvasZoom = false;
  addNewlyCreatedObject(object, placementContextOfCanvasRootLayer(layer), flags);
}

void ECObjectsContainer::addNewlyCreatedObject(const ECBaseObjectRef& object, ECCanvasRootLayer* layer, bool group, bool size,
                                               bool centre, bool copy) {
  // The inserted true is scaleByZoom. The booleans go by position, so a change to the order of
  // either list must be matched here.
  addNewlyCreatedObject(object, layer, group, size, true, centre, copy);
}

void ECObjectsContainer::addNewlyCreatedObject(const ECBaseObjectRef& object, ECCanvasRootLayer* layer, bool group, bool size,
                                               bool scaleByZoom, bool centre, bool copy) {
  ECObjectPlacementFlags flags;
  flags.addToCurrentSelectionsSuperObject = group;
  flags.setStandardSize = size;
  flags.scaleAccordingToCanvasZoom = scaleByZoom;
  flags.centerInCanvasVisibleRect = centre;
  flags.copyPropertiesFromRecentlyCreatedSimilarObject = copy;
  addNewlyCreatedObject(object, placementContextOfCanvasRootLayer(layer), flags);
}
