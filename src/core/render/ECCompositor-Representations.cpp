// Object representations as outlines with combine modes, for tests of what a combination leaves.
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECPathBoolean.h"

namespace {
// The mode is stored as given, so the caller decides how the plane combines with the others.
ECObjectRepresentationPlane planeFor(const ECRef<ECBaseObject>& object, int mode) {
  ECObjectRepresentationPlane plane;
  plane.object = object;
  plane.combineMode = mode;
  plane.type = std::dynamic_pointer_cast<ECGroupObject>(object) ? ECObjectRepresentationPlane::Group : ECObjectRepresentationPlane::Outline;
  // Only a visible plane gets an outline. A hidden one stays in the list with an empty path, which
  // adds no area and no bounds when planes are combined.
  plane.visible = object->visible() && object->hasValidMaskRect();
  // A group member that is a group itself takes part as its own combined outline.
  if (plane.visible) plane.outline = object->canvasOutlinePath();
  return plane;
}

// A combination that leaves only seams (identical edges cut away) covers nothing.
bool coversNothing(const QPainterPath& path) {
  // One thin side is enough: a path 100 wide and 0 high encloses no area, though it is not empty.
  const QRectF bounds = path.boundingRect();
  return path.isEmpty() || bounds.width() < 1e-6 || bounds.height() < 1e-6;
}
}  // namespace

QList<ECObjectRepresentationPlane> ECObjectRepresentation::allOrderedPlanesAndSubPlanesMatchingTypeFlags(int flags, bool onlyReturnVisible,
                                                                                                       bool) const {
  QList<ECObjectRepresentationPlane> result;
  for (const auto& plane : planes) {
    // Zero flags let every type through; otherwise one shared bit is enough.
    if (flags != 0 && !(plane.type & flags)) continue;
    if (onlyReturnVisible && !plane.visible) continue;
    result.append(plane);
  }
  return result;
}

std::optional<ECObjectRepresentation> ECCompositor::findObjectRepresentationForObject(const ECBaseObject* object,
                                                                                      const QList<ECObjectRepresentation>&) const {
  const auto container = m_container.lock();
  if (!object || !container || !container->containsObject(object)) return std::nullopt;
  ECObjectRepresentation representation;
  // The caller has only a raw pointer, so the owning reference is looked up by address, among
  // group members too.
  for (const auto& candidate : container->allObjectsIncludingSubObjects()) {
    if (candidate.get() == object) representation.object = candidate;
  }
  if (!representation.object) return std::nullopt;
  // A group that does not combine its members falls to the other branch and gives a single plane.
  if (const auto* group = dynamic_cast<const ECGroupObject*>(object); group && group->combinesMembers()) {
    for (const auto& member : group->subObjects()) representation.planes.append(planeFor(member, member->enclosingGroupObjectCombineMode()));
  } else {
    representation.planes.append(planeFor(representation.object, ECCombineAdd));
  }
  return representation;
}

std::optional<ECPathDescriptor> ECCompositor::combinePlanesInPathDescriptor(const QList<ECObjectRepresentationPlane>& planes,
                                                                            bool geometricallyCorrect, bool rectFromAllPlanes, bool, bool,
                                                                            double) {
  // No planes gives no descriptor, while planes that cancel out give a descriptor with an empty
  // path.
  if (planes.isEmpty()) return std::nullopt;
  QList<QPair<QPainterPath, int>> layers;
  QRectF all;
  for (const auto& plane : planes) {
    layers.append({plane.outline, plane.combineMode});
    // united() ignores the null rectangle of an empty outline, so hidden planes do not stretch the
    // result towards the origin.
    all = all.united(plane.outline.boundingRect());
  }
  ECPathDescriptor descriptor;
  if (geometricallyCorrect) {
    descriptor.pathRef = ECPathBoolean::combineAll(layers);
  } else {
    // Combine modes are ignored here. Under the default odd-even rule, the overlap of two outlines
    // would become a hole.
    descriptor.pathRef.setFillRule(Qt::WindingFill);
    for (const auto& layer : layers) descriptor.pathRef.addPath(layer.first);
  }
  // Cleared before the rectangle is taken, so a leftover seam gives a null rectangle unless all
  // planes are measured: outlines spanning x 0 to 10 and 20 to 30 then still give a width of 30.
  if (coversNothing(descriptor.pathRef)) descriptor.pathRef = QPainterPath();
  descriptor.rect = rectFromAllPlanes ? all : descriptor.pathRef.boundingRect();
  return descriptor;
}
