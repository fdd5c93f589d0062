// Grouping, ungrouping, alignment, distribution, mirroring and locking. Each operation is one undo step
// built from the container's structural primitives and undoable setters, so its inverse is exact; an
// operation that cannot apply returns before it opens a group.
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

#include <QSet>
#include <algorithm>

namespace {
enum class Edge { Left, Center, Right, Top, Middle, Bottom };

ECBaseObjectList measurable(const ECBaseObjectList& objects) {
  ECBaseObjectList out;
  QSet<const ECBaseObject*> listed;  // the commands' checks ask this of a whole selection at every event
  for (const auto& o : objects) {
    if (o && o->hasValidMaskRect() && !listed.contains(o.get())) {
      listed.insert(o.get());
      out.append(o);
    }
  }
  return out;
}

bool allLocked(const ECBaseObjectList& objects) {
  return std::all_of(objects.begin(), objects.end(), [](const ECBaseObjectRef& o) { return o->locked(); });
}

QRectF unitedMaskRect(const ECBaseObjectList& objects) {
  QRectF out;
  for (const auto& o : objects) out = out.isNull() ? o->maskRect() : out.united(o->maskRect());
  return out;
}

QPointF alignmentDelta(const QRectF& r, const QRectF& bounds, Edge edge) {
  switch (edge) {
    case Edge::Left: return QPointF(bounds.left() - r.left(), 0);
    case Edge::Center: return QPointF(bounds.center().x() - r.center().x(), 0);
    case Edge::Right: return QPointF(bounds.right() - r.right(), 0);
    case Edge::Top: return QPointF(0, bounds.top() - r.top());
    case Edge::Middle: return QPointF(0, bounds.center().y() - r.center().y());
    case Edge::Bottom: return QPointF(0, bounds.bottom() - r.bottom());
  }
  return {};
}

// New positions (left or top edge) along one axis: the outermost objects by centre stay, the others are
// placed so that the gaps between neighbours are equal.
QHash<const ECBaseObject*, double> distributedStarts(const ECBaseObjectList& objects, bool horizontal) {
  struct Item {
    const ECBaseObject* object;
    double start, length, centre;
  };
  QList<Item> items;
  for (const auto& o : objects) {
    const QRectF r = o->maskRect();
    items.append(horizontal ? Item{o.get(), r.left(), r.width(), r.center().x()} : Item{o.get(), r.top(), r.height(), r.center().y()});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.centre < b.centre; });
  double total = 0;
  for (const auto& i : items) total += i.length;
  const double span = items.last().start + items.last().length - items.first().start;
  const double gap = (span - total) / double(items.size() - 1);
  QHash<const ECBaseObject*, double> out;
  double cursor = items.first().start;
  for (const auto& i : items) {
    out.insert(i.object, cursor);
    cursor += i.length + gap;
  }
  return out;
}
}  // namespace

// --- Grouping ------------------------------------------------------------------------------------------------

ECRef<ECGroupObject> ECObjectsContainer::groupObjects(const ECBaseObjectList& objects) {
  // A selected group and its selected members become one entry.
  QSet<const ECBaseObject*> inSelectedGroups;
  for (const auto& o : objects) {
    if (const auto* g = dynamic_cast<const ECGroupObject*>(o.get())) {
      for (const auto& inner : g->collectAllSubObjectsRecursively()) inSelectedGroups.insert(inner.get());
    }
  }
  ECBaseObjectList members;
  QSet<const ECBaseObject*> wanted;
  for (const auto& o : objects) {
    if (!o || !containsObject(o.get()) || inSelectedGroups.contains(o.get()) || wanted.contains(o.get())) continue;
    members.append(o);
    wanted.insert(o.get());
  }
  // Grouping what cannot be grouped (a background, a cycle) would leave an empty group behind.
  if (members.isEmpty() || !ECGroupObject::canCreateGroupFromObjects(members)) return nullptr;
  // The new group takes the first member's level: refused where a member would sink below the limit.
  int levels = 0;
  for (const auto& m : members) levels = std::max(levels, levelsOfObject(*m));
  if (levelOfGroup(members.first()->enclosingGroupObject()) + 1 + levels > ECLimits::maxNestingDepth) return nullptr;
  ECUndoGroupGuard undoGroup(m_undoManager.data());
  StructureBatch batch(this);
  auto group = std::make_shared<ECGroupObject>(this);
  const ECBaseObjectRef first = members.first();
  if (const auto parent = first->enclosingGroupObjectRef()) {
    parent->addSubObject(group, int(parent->subObjects().indexOf(first)));
  } else {
    const int index = int(m_objects.indexOf(first));
    addNewlyCreatedObject(group);
    reorderObject(group, index);
  }
  // In the container's order, back to front.
  ECBaseObjectList ordered;
  for (const auto& o : allObjectsIncludingSubObjects()) {
    if (wanted.contains(o.get())) ordered.append(o);
  }
  moveObjects(ordered, group.get(), 0);
  return group;
}

void ECObjectsContainer::ungroupObjects(const ECBaseObjectList& objects) {
  QList<ECGroupObjectRef> groups;
  QSet<const ECGroupObject*> listed;
  for (const auto& o : objects) {
    const auto g = std::dynamic_pointer_cast<ECGroupObject>(o);
    if (g && containsObject(g.get()) && !listed.contains(g.get())) {
      groups.append(g);
      listed.insert(g.get());
    }
  }
  if (groups.isEmpty()) return;
  ECUndoGroupGuard undoGroup(m_undoManager.data());
  StructureBatch batch(this);
  for (const auto& g : groups) {
    if (!containsObject(g.get())) continue;  // dissolved with an enclosing group already listed
    const auto parent = g->enclosingGroupObjectRef();
    const int index = int(parent ? parent->subObjects().indexOf(g) : m_objects.indexOf(g));
    // The members take the group's place, in their order; a group whose members cannot leave it stays.
    const ECBaseObjectList members = g->subObjects();
    if (!members.isEmpty() && !moveObjects(members, parent.get(), index)) continue;
    removeObject(g);
  }
}

// --- Alignment and distribution ------------------------------------------------------------------------------

bool ECObjectsContainer::canAlignObjects(const ECBaseObjectList& objects) const {
  const auto list = measurable(objects);
  return !list.isEmpty() && !allLocked(list);
}

bool ECObjectsContainer::canDistributeObjects(const ECBaseObjectList& objects) const {
  const auto list = measurable(objects);
  return list.size() >= 3 && !allLocked(list);
}

static void alignObjects(ECObjectsContainer& container, const ECBaseObjectList& objects, Edge edge) {
  if (!container.canAlignObjects(objects)) return;
  const auto list = measurable(objects);
  // One object has nothing to align to but the canvas (centring a logo on it is the commonest use).
  const QRectF bounds = list.size() == 1 ? QRectF(QPointF(0, 0), container.size()) : unitedMaskRect(list);
  ECUndoGroupGuard undoGroup(container.undoManager());
  for (const auto& o : list) {
    if (!o->locked()) o->moveByDelta(alignmentDelta(o->maskRect(), bounds, edge));
  }
}

void ECObjectsContainer::alignObjectsToLeft(const ECBaseObjectList& o) { alignObjects(*this, o, Edge::Left); }
void ECObjectsContainer::alignObjectsToCenter(const ECBaseObjectList& o) { alignObjects(*this, o, Edge::Center); }
void ECObjectsContainer::alignObjectsToRight(const ECBaseObjectList& o) { alignObjects(*this, o, Edge::Right); }
void ECObjectsContainer::alignObjectsToTop(const ECBaseObjectList& o) { alignObjects(*this, o, Edge::Top); }
void ECObjectsContainer::alignObjectsToMiddle(const ECBaseObjectList& o) { alignObjects(*this, o, Edge::Middle); }
void ECObjectsContainer::alignObjectsToBottom(const ECBaseObjectList& o) { alignObjects(*this, o, Edge::Bottom); }

static void distributeObjects(ECObjectsContainer& container, const ECBaseObjectList& objects, bool horizontal, bool vertical) {
  if (!container.canDistributeObjects(objects)) return;
  const auto list = measurable(objects);
  const auto xs = horizontal ? distributedStarts(list, true) : QHash<const ECBaseObject*, double>();
  const auto ys = vertical ? distributedStarts(list, false) : QHash<const ECBaseObject*, double>();
  ECUndoGroupGuard undoGroup(container.undoManager());
  for (const auto& o : list) {
    if (o->locked()) continue;
    const QRectF r = o->maskRect();
    const QPointF delta(horizontal ? xs.value(o.get()) - r.left() : 0, vertical ? ys.value(o.get()) - r.top() : 0);
    if (!delta.isNull()) o->moveByDelta(delta);
  }
}

void ECObjectsContainer::distributeObjectsHorizontal(const ECBaseObjectList& o) { distributeObjects(*this, o, true, false); }
void ECObjectsContainer::distributeObjectsVertical(const ECBaseObjectList& o) { distributeObjects(*this, o, false, true); }
void ECObjectsContainer::distributeObjectsEvenly(const ECBaseObjectList& o) { distributeObjects(*this, o, true, true); }

// --- Mirroring and locking --------------------------------------------------------------------------------------

void ECObjectsContainer::mirrorObjectsHorizontal(const ECBaseObjectList& objects) {
  ECUndoGroupGuard undoGroup(m_undoManager.data());
  for (const auto& o : objects) {
    if (o && o->canMirrorObject()) o->mirrorHorizontal();
  }
}

void ECObjectsContainer::mirrorObjectsVertical(const ECBaseObjectList& objects) {
  ECUndoGroupGuard undoGroup(m_undoManager.data());
  for (const auto& o : objects) {
    if (o && o->canMirrorObject()) o->mirrorVertical();
  }
}

void ECObjectsContainer::lockObjects(const ECBaseObjectList& objects, bool locked) {
  ECUndoGroupGuard undoGroup(m_undoManager.data());
  for (const auto& o : objects) {
    if (o) o->setLocked(locked);
  }
}
