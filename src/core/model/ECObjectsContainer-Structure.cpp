// The container's structural operations. Everything that changes the tree ends in insertObjectPrimitive or
// detachObjectPrimitive, and each registers the other as its exact inverse.
#include "ECGroupObject.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"
#include "ECInstanceObject.h"
#include "ECLocalized.h"
#include "ECUndoManager.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

namespace {
// Order and length are kept. Each element is converted on its own, because a list of ECBaseObject
// references is a different type from a list of ECObject references.
ECObjectList toObjectList(const ECBaseObjectList& list) {
  ECObjectList out;
  out.reserve(list.size());
  for (const auto& o : list) out.append(o);
  return out;
}

// The number is written as the user's locale writes it before it is filled into the translated
// text.
QString limitText(const char* key, int limit) {
  return ECLocalized::fill(ECLocalizedString(QString::fromLatin1(key)), {QLocale().toString(limit)});
}

// Final index of an object taken out at from and put into gap k of the list before the move.
int finalIndexForGap(int from, int gap, int count) {
  // A gap below 0 or above count means the end. The list loses the object before it is put back,
  // so gaps behind it shift down by one. With count 5 and from 1, gap 4 gives index 3, gaps 1 and
  // 2 both give 1 (no move), and gap -1 becomes 5 and gives 4.
  if (gap < 0 || gap > count) gap = count;
  return gap <= from ? gap : gap - 1;
}
}  // namespace

// Counts the object itself plus its members at all depths: a group of two plain objects counts 3.
int ECObjectsContainer::countWithMembers(const ECBaseObject& object) {
  int n = 1;
  if (const auto* g = dynamic_cast<const ECGroupObject*>(&object)) {
    for (const auto& m : g->subObjects()) n += countWithMembers(*m);
  }
  return n;
}

// A plain object or an empty group is 1 level, and a group around a plain object is 2. The deepest
// member decides, not the sum of the members.
int ECObjectsContainer::levelsOfObject(const ECBaseObject& object) {
  int deepest = 0;
  if (const auto* g = dynamic_cast<const ECGroupObject*>(&object)) {
    for (const auto& m : g->subObjects()) deepest = std::max(deepest, levelsOfObject(*m));
  }
  return 1 + deepest;
}

// Null (the top level) gives 0 and a group on the top level gives 1, so an object put into group
// ends at levelOfGroup(group) + levelsOfObject(object). The walk stops at maxNestingDepth + 1,
// which ends even a circular chain and still reads as too deep.
int ECObjectsContainer::levelOfGroup(const ECGroupObject* group) {
  int level = 0;
  for (const ECGroupObject* g = group; g && level <= ECLimits::maxNestingDepth; g = g->enclosingGroupObject()) ++level;
  return level;
}

// Returns an empty string when the objects fit, otherwise the text to show. Nothing is changed
// here, so callers have to ask before they add. The limits come from m_limits, while the move
// methods below check against ECLimits.
QString ECObjectsContainer::limitProblemForAddingObjects(const ECBaseObjectList& objects, const ECGroupObject* parent) const {
  int count = 0;
  for (const auto& o : m_objects) count += countWithMembers(*o);
  int levels = 0;
  for (const auto& o : objects) {
    if (!o) continue;
    count += countWithMembers(*o);
    // The objects are added side by side, so only the deepest one counts. Under a parent at level
    // 2, a plain object and a group with one plain member reach level 2 + 2 = 4.
    levels = std::max(levels, levelsOfObject(*o));
  }
  if (count > m_limits.maxObjects) return limitText("_ECObjectsContainer_TooManyObjects", m_limits.maxObjects);
  if (levelOfGroup(parent) + levels > m_limits.maxNestingDepth) {
    return limitText("_ECObjectsContainer_NestedTooDeeply", m_limits.maxNestingDepth);
  }
  return {};
}

// --- Batches of member changes --------------------------------------------------------------------------------

// The undo steps a batch leaves bracket what was done in it, so that undoing (or redoing) it runs in a batch
// too: the step registered first runs last and closes the batch that the step registered last opened. A
// batch whose closing step was dropped closes when its opening step goes with the rest of the entry.
struct ECObjectsContainer::StructureBatch::UndoEdge {
  // Held while an undo or redo runs between the two steps. Resetting it destroys the batch, and
  // that is what closes it.
  std::unique_ptr<StructureBatch> batch;
  std::shared_ptr<UndoEdge> next;  // the edge the inverse steps share
};

// Batches nest through the depth counter, and only the outermost one may create an edge. Batches
// reopened by an undo step pass false for registersUndo, because the steps register their own
// inverses.
ECObjectsContainer::StructureBatch::StructureBatch(ECObjectsContainer* container, bool registersUndo) {
  if (!container) return;
  // A weak reference, because an undo step can hold a batch for longer than the container lives.
  // The destructor then finds nothing to close. It stays empty for a null container too.
  m_container = container->weak_from_this();
  m_outermost = ++container->m_structureBatchDepth == 1;
  if (m_outermost && registersUndo && container->undoManagerForRegistration()) {
    container->m_batchEdge = std::make_shared<UndoEdge>();
  }
}

ECObjectsContainer::StructureBatch::~StructureBatch() {
  const auto container = std::static_pointer_cast<ECObjectsContainer>(m_container.lock());
  if (!container) return;
  if (m_outermost) {
    // The opening step is registered only if noteUntoldMembersChange registered the closing one,
    // so the two come as a pair. It has to come after all changes of the batch: the step
    // registered last is the first to run on undo.
    if (container->m_batchEdgeRegistered)
      container->registerUndo(reopenBatchOnUndo(m_container, container->m_batchEdge));
    container->m_batchEdge.reset();
    container->m_batchEdgeRegistered = false;
  }
  // The depth is back at 0 before observers are told, so a change they make in response is not
  // taken for part of this batch.
  if (--container->m_structureBatchDepth == 0) container->tellUntoldMembersChanges();
}

// The step that runs first on undo. It opens a batch, then registers the closing step of the
// opposite direction before any member change registers its inverse, so that step will again run
// last. An edge that already holds a batch is left alone, so running twice does not raise the
// depth twice.
std::function<void()> ECObjectsContainer::reopenBatchOnUndo(ECWeak<ECObject> weakSelf,
                                                            std::shared_ptr<StructureBatch::UndoEdge> edge) {
  return [weakSelf, edge] {
    const auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
    if (!self || edge->batch) return;
    edge->batch.reset(new StructureBatch(self.get(), false));
    edge->next = std::make_shared<StructureBatch::UndoEdge>();
    self->registerUndo(closeBatchOnUndo(weakSelf, edge->next));
  };
}

// The step that runs last on undo. Dropping the batch lets its destructor tell the observers,
// while the groups already have their final members. Only then is the opening step for the
// opposite direction registered, as the last of the entry.
std::function<void()> ECObjectsContainer::closeBatchOnUndo(ECWeak<ECObject> weakSelf,
                                                           std::shared_ptr<StructureBatch::UndoEdge> edge) {
  return [weakSelf, edge] {
    edge->batch.reset();
    const auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
    if (!self) return;
    // Both inverse steps have to share edge->next, or the closing one would not find the batch
    // that the opening one made. Without a next edge the opening step has not run for this edge,
    // and a fresh one stands in.
    self->registerUndo(
        reopenBatchOnUndo(weakSelf, edge->next ? edge->next : std::make_shared<StructureBatch::UndoEdge>()));
  };
}

// Has to be called before the group's members change: it saves the old list, and the closing step
// registered here must precede the inverse of the first change.
void ECObjectsContainer::noteUntoldMembersChange(ECGroupObject* group) {
  // Only a batch that changed members leaves undo steps: one that moved nothing leaves no entry.
  if (m_batchEdge && !m_batchEdgeRegistered) {
    registerUndo(closeBatchOnUndo(weak_from_this(), m_batchEdge));
    m_batchEdgeRegistered = true;
  }
  // Only the first change to a group in a batch is noted. Later ones must not replace the saved
  // list, which is the state before the batch.
  if (m_untoldGroupSet.contains(group)) return;
  m_untoldGroupSet.insert(group);
  // Copying the members costs O(n), so it is done only if someone observes them. Otherwise an
  // invalid QVariant goes to tellMembersObservers.
  const bool heard = group->isKeyObserved(QStringLiteral("subObjects"));
  m_untoldGroups.append(
      {group->sharedAs<ECGroupObject>(), heard ? QVariant::fromValue(toObjectList(group->subObjects())) : QVariant()});
}

// The list and the set are emptied before the first observer is told, so a batch started by an
// observer collects into fresh ones. The local list keeps the groups referenced until all have
// been told.
void ECObjectsContainer::tellUntoldMembersChanges() {
  const auto untold = std::move(m_untoldGroups);
  m_untoldGroups.clear();
  m_untoldGroupSet.clear();
  for (const auto& [group, old] : untold) group->tellMembersObservers(old);
}

// --- The primitives ------------------------------------------------------------------------------------------

void ECObjectsContainer::insertObjectPrimitive(const ECBaseObjectRef& objectRef, ECGroupObject* parent, int index) {
  const ECBaseObjectRef object = objectRef;  // the argument may live in a list this changes
  if (!object) return;
  if (parent) {
    // In a batch the group's old list is noted first, and the raw insert is told not to report.
    // The observers then hear of the group once, when the batch closes.
    const bool batched = m_structureBatchDepth > 0;
    if (batched) noteUntoldMembersChange(parent);
    parent->insertSubObjectRaw(object, index, !batched);
  } else {
    // Building the old list costs O(n) per insert; only observers of "objects" read it.
    const bool observed = isKeyObserved(QStringLiteral("objects"));
    // Taken before the insert, since the observers are given the previous list.
    const QVariant old = observed ? QVariant::fromValue(toObjectList(m_objects)) : QVariant();
    {
      // The lock covers the list change alone. It is released before observers run, so they are
      // not called with it held.
      auto guard = lockState();
      // An index out of range goes to the nearest end: with 3 objects, -1 becomes 0 and 10 becomes
      // 3. An undo step can therefore pass an old index even if the list has become shorter.
      m_objects.insert(std::clamp<qsizetype>(index, 0, m_objects.size()), object);
    }
    noteTopLevelInserted(object.get());
    bumpTopLevelListSerial();
    if (observed) announceChange(QStringLiteral("objects"), old);
  }
  adopt(object);
  if (m_logging) {
    ECLogging::logFromObject(this, ECLogging::Information, QStringLiteral("insert %1").arg(object->className()));
  }
  // The undo step holds both weakly, so it keeps neither alive. If one is gone, the step does
  // nothing.
  ECWeak<ECObject> weakSelf = weak_from_this();
  ECWeak<ECBaseObject> weakObject = object;
  // Registered for the object: removing its actions (an addition taken back) takes the insert too.
  if (ECUndoManager* manager = undoManagerForRegistration()) {
    manager->registerUndoWithTarget(
        object.get(),
        [weakSelf, weakObject] {
          auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
          auto o = weakObject.lock();
          if (self && o) self->detachObjectPrimitive(o);
        },
        QStringLiteral("insert"));
  }
  // Comes after the insert, so the groups that now enclose the object are reported with it.
  noteObjectChanged(object.get());
}

// Returns false and registers nothing if the object is not in this container's tree, null
// included.
bool ECObjectsContainer::detachObjectPrimitive(const ECBaseObjectRef& objectRef) {
  const ECBaseObjectRef object = objectRef;  // the argument may live in the list it is removed from
  if (!containsObject(object.get())) return false;
  const auto parent = object->enclosingGroupObjectRef();
  int index = -1;
  // Reported before the removal, while the groups that enclose the object can still be reached
  // from it.
  noteObjectChanged(object.get());
  if (parent) {
    const bool batched = m_structureBatchDepth > 0;
    if (batched) noteUntoldMembersChange(parent.get());
    index = parent->removeSubObjectRaw(object.get(), !batched);
  } else {
    // From the end: what is taken out again is most often what was added last.
    index = int(m_objects.lastIndexOf(object));
    if (index >= 0) {
      const bool observed = isKeyObserved(QStringLiteral("objects"));
      const QVariant old = observed ? QVariant::fromValue(toObjectList(m_objects)) : QVariant();
      {
        auto guard = lockState();
        m_objects.removeAt(index);
      }
      noteTopLevelRemoved(object.get());
      bumpTopLevelListSerial();
      if (observed) announceChange(QStringLiteral("objects"), old);
    }
  }
  if (index < 0) return false;
  // Taking out a group takes its members out as well, so the whole subtree is collected for
  // objectsLeftTree.
  ECBaseObjectList subtree;
  object->collectSelfAndDescendants(subtree);
  release(object);
  if (m_logging) {
    ECLogging::logFromObject(this, ECLogging::Information, QStringLiteral("detach %1").arg(object->className()));
  }
  ECWeak<ECObject> weakSelf = weak_from_this();
  ECWeak<ECGroupObject> weakParent = parent;
  // A null from weakParent can mean two things: the object stood on the top level, or its group is
  // gone. In the second case the step must do nothing, or the object would land on the top level
  // at an index meant for the group.
  const bool hadParent = bool(parent);
  // Unlike the step of an insert, this one holds the object strongly: the undo entry may be all
  // that keeps a removed object alive.
  registerUndo(
      [weakSelf, object, weakParent, hadParent, index] {
        auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
        if (!self) return;
        const auto p = weakParent.lock();
        if (hadParent && !p) return;
        self->insertObjectPrimitive(object, p.get(), index);
      },
      QStringLiteral("remove"));
  // Only notes candidates. Whether they really left is decided at the next flush, so a detach
  // followed at once by an insert, as in a move, posts no notice.
  objectsLeftTree(subtree);
  return true;
}

void ECObjectsContainer::addObject(const ECBaseObjectRef& objectRef) {
  const ECBaseObjectRef object = objectRef;
  if (!object) return;
  ECUndoGroupGuard group(m_undoManager.data());
  // An object in a container's tree is detached by that container, which registers the undo step
  // itself. One that merely sits in a group outside any tree is taken out raw, without a step.
  if (const auto from = object->objectsContainerRef(); from && from->containsObject(object.get())) {
    from->detachObjectPrimitive(object);
  } else if (const auto parent = object->enclosingGroupObjectRef()) {
    parent->removeSubObjectRaw(object.get());
  }
  // The size is read after the detach. Adding again one of 3 top-level objects leaves 2, so it
  // goes in at index 2, the end.
  insertObjectPrimitive(object, nullptr, int(m_objects.size()));
}

void ECObjectsContainer::addNewlyCreatedObject(const ECBaseObjectRef& object) { addObject(object); }

void ECObjectsContainer::removeObject(const ECBaseObjectRef& object) { detachObjectPrimitive(object); }

// With the batch, a group that loses several members is reported once. A member listed after its
// own group is skipped, because containsObject no longer finds that group in the tree, and it
// stays inside the group.
void ECObjectsContainer::removeObjects(const ECBaseObjectList& objects) {
  ECUndoGroupGuard group(m_undoManager.data());
  StructureBatch batch(this);
  for (const auto& o : objects) detachObjectPrimitive(o);
}

// Works on the top level only; toIndex is a gap in the list as it is now. With 4 objects, moving
// index 0 to gap 3 gives final index 2. If the place stays the same, no undo group is opened.
void ECObjectsContainer::reorderObject(const ECBaseObjectRef& objectRef, int toIndex) {
  const ECBaseObjectRef object = objectRef;
  const int from = int(m_objects.indexOf(object));
  if (from < 0) return;
  const int target = finalIndexForGap(from, toIndex, int(m_objects.size()));
  if (target == from) return;
  ECUndoGroupGuard group(m_undoManager.data());
  detachObjectPrimitive(object);
  insertObjectPrimitive(object, nullptr, target);
}

bool ECObjectsContainer::moveObject(const ECBaseObjectRef& objectRef, ECGroupObject* toGroup) {
  const ECBaseObjectRef object = objectRef;
  if (!containsObject(object.get())) return false;
  const auto parent = object->enclosingGroupObjectRef();
  if (parent.get() == toGroup) return false;
  if (toGroup && (!containsObject(toGroup) || !object->canBeIncludedAsSubObjectInGroup(toGroup))) return false;
  if (levelOfGroup(toGroup) + levelsOfObject(*object) > ECLimits::maxNestingDepth) return false;  // could not be opened again
  ECUndoGroupGuard group(m_undoManager.data());
  detachObjectPrimitive(object);
  // A group takes the object as its first member, while the top level takes it at the end.
  if (toGroup) {
    insertObjectPrimitive(object, toGroup, 0);
  } else {
    insertObjectPrimitive(object, nullptr, int(m_objects.size()));
  }
  return true;
}

// All checks come before the first change, so false means the tree is untouched. The index counts
// places among the siblings that stay, and a negative or too large one means the end.
bool ECObjectsContainer::moveObjects(const ECBaseObjectList& objects, ECGroupObject* parent, int index) {
  if (parent && !containsObject(parent)) return false;
  QSet<const ECBaseObject*> given;
  for (const auto& o : objects) given.insert(o.get());
  ECBaseObjectList moving;
  QSet<const ECBaseObject*> movingSet;
  for (const auto& o : objects) {
    if (!o || !containsObject(o.get())) return false;
    // The top level takes every kind (a background joins no group, but stands anywhere among the others).
    if (parent && !o->canBeIncludedAsSubObjectInGroup(parent)) return false;
    // A locked group takes no new members; its own may still be reordered.
    if (parent && parent->locked() && o->enclosingGroupObject() != parent) return false;
    const auto ancestors = o->allEnclosingGroupObjects();
    // An object whose enclosing group is also given travels with that group. Moving it separately
    // would pull it out.
    if (std::any_of(ancestors.begin(), ancestors.end(), [&](const auto& a) { return given.contains(a.get()); })) continue;
    if (movingSet.contains(o.get())) continue;
    if (levelOfGroup(parent) + levelsOfObject(*o) > ECLimits::maxNestingDepth) return false;  // could not be opened again
    moving.append(o);
    movingSet.insert(o.get());
  }
  if (moving.isEmpty()) return false;
  // Refers to the live list, so it may be read only before the first detach below.
  const ECBaseObjectList& current = parent ? parent->subObjects() : m_objects;
  ECBaseObjectList wanted;
  for (const auto& o : current) {
    if (!movingSet.contains(o.get())) wanted.append(o);
  }
  const int gap = index < 0 || index > int(wanted.size()) ? int(wanted.size()) : index;
  // With A B C D, moving B and D to index 1 leaves A C and wants A B D C.
  for (int i = 0; i < int(moving.size()); ++i) wanted.insert(gap + i, moving[i]);
  // An order that would not change ends here, before an undo group exists.
  if (wanted == current) return false;
  ECUndoGroupGuard group(m_undoManager.data());
  StructureBatch batch(this);
  // All are detached before any is inserted. Only then does the list match wanted without the
  // moved objects, so that gap + i is the final place of each.
  for (const auto& o : moving) detachObjectPrimitive(o);
  for (int i = 0; i < int(moving.size()); ++i) insertObjectPrimitive(moving[i], parent, gap + i);
  return true;
}

// The front is the end of the sibling list, so an object in a group comes to the front of that
// group only. The check also keeps a null object from being dereferenced.
void ECObjectsContainer::bringToFront(const ECBaseObjectRef& object) {
  if (!containsObject(object.get())) return;
  moveObjects(ECBaseObjectList{object}, object->enclosingGroupObject(), -1);
}

void ECObjectsContainer::sendToBack(const ECBaseObjectRef& object) {
  if (!containsObject(object.get())) return;
  moveObjects(ECBaseObjectList{object}, object->enclosingGroupObject(), 0);
}

void ECObjectsContainer::reassignUniqueIDForPasteOrDuplicateInObjects(const ECBaseObjectList& copies) {
  QHash<QString, QString> renewed;
  ECBaseObjectList all;
  for (const auto& o : copies) {
    if (!o) continue;
    ECBaseObjectList subtree;
    o->collectSelfAndDescendants(subtree);
    QStringList before;
    // The old identifiers are read before the renewal. Both loops walk the same subtree list, so
    // position i is the same object before and after.
    for (const auto& s : subtree) before.append(s->uniqueIdentifier());
    o->renewUniqueIdentifiers();
    for (qsizetype i = 0; i < subtree.size(); ++i) renewed.insert(before[i], subtree[i]->uniqueIdentifier());
    all.append(subtree);
  }
  // Duplicated together, an instance and its root stay linked: the copy follows the root's copy.
  for (const auto& o : all) {
    if (auto* instance = dynamic_cast<ECInstanceObject*>(o.get())) instance->retargetRoot(renewed);
  }
}

bool ECObjectsContainer::needsToWarnAboutOrphanedInstancesWhenDeletingObjects(const ECBaseObjectList& objects) const {
  return ECInstanceObject::needsToWarnAboutOrphanedInstancesWhenDeletingObjects(*this, objects);
}
