/*
 * Keeps a canvas's object tree with its labels, colours, guides and grid settings, describes them
 * as keyed properties for saving and copying, and reports changes to delegates. Changes are not
 * reported at once: they collect in pending lists, one zero-delay timer is started, and the flush
 * first posts removal notices and then calls the delegates. View-state changes skip that queue. An
 * object belongs to the tree if it points back to this container and its outermost group is
 * counted as top level, so code that changes m_objects has to keep the back-references, the count
 * and the list serial in step.
 */
#include "ECObjectsContainer.h"
#include "ECBaseSmartGrid.h"
#include "ECObjectsContainerRulerGuide.h"

#include "ECColorsContainer.h"
#include "ECGroupObject.h"
#include "ECLabel.h"
#include "ECLogging.h"
#include "ECNotificationCenter.h"
#include "ECUndoManager.h"

#include <QTimer>
#include <cmath>

namespace {
ECObjectList toObjectList(const ECBaseObjectList& list) {
  ECObjectList out;
  out.reserve(list.size());
  for (const auto& o : list) out.append(o);
  return out;
}

// NaN and both infinities become the smallest side, so an infinite side does not end up as the
// largest. The test is needed because std::clamp would hand NaN back.
double clampSide(double v) {
  if (!std::isfinite(v)) return ECLimits::minCanvasSide;
  return std::clamp(v, ECLimits::minCanvasSide, ECLimits::maxCanvasSide);
}

constexpr int kViewState = ECPropertyArchived | ECPropertyCopied | ECPropertyViewState;
}  // namespace

// Loops over a copy, because removeDelegate takes entries out of m_containers. Without this the
// containers would keep a pointer to a destroyed delegate.
ECObjectsContainerDelegate::~ECObjectsContainerDelegate() {
  const auto containers = m_containers;
  for (const auto& weak : containers) {
    if (auto c = weak.lock()) c->removeDelegate(this);
  }
}

const ECClassInfo& ECObjectsContainer::staticClassInfo() {
  using C = ECObjectsContainer;
  // Built on the first call and kept for the life of the program. The order of the entries matters
  // where a setter depends on a value set earlier. The size goes through storeSize, so a value
  // read back is limited like any other.
  static const ECClassInfo* info =
      ECClassBuilder<C>("ECObjectsContainer", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<ECObjectsContainer>(); })
          .accessor<QSizeF>(
              "size", [](const C& c) { return c.m_size; }, [](C& c, const QSizeF& s) { c.storeSize(s); })
          .field("showRulers", &C::m_showRulers)
          .field("showRulerGuides", &C::m_showRulerGuides)
          .field("snappingEnabled", &C::m_snappingEnabled)
          .field("clipsToBounds", &C::m_clipsToBounds)
          .field("backgroundColor", &C::m_backgroundColor)
          .field("rulerGuideColor", &C::m_rulerGuideColor)
          .field("rulerOpacity", &C::m_rulerOpacity, {.minValue = 0.0, .maxValue = 1.0})
          .field("tintSelectionAndHighlightColorsAccordingToAssignedLabels", &C::m_tintByLabels, {.flags = kViewState})
          .field("snapsToGrid", &C::m_snapsToGrid, {.defaultValue = true})
          .field("snapsToRulerGuides", &C::m_snapsToRulerGuides, {.defaultValue = true})
          .field("snapsToObjects", &C::m_snapsToObjects, {.defaultValue = true})
          .field("snapsToCanvasBounds", &C::m_snapsToCanvasBounds, {.defaultValue = true})
          .field("snappingDistance", &C::m_snappingDistance, {.minValue = 0.0, .maxValue = 100.0, .defaultValue = 6.0})
          .accessor<ECObjectList>(
              "rulerGuides", [](const C& c) { return c.m_rulerGuides; },
              [](C& c, const ECObjectList& l) { c.storeRulerGuides(l); },
              {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned,
               .objectClass = &ECObjectsContainerRulerGuide::staticClassInfo()})
          .accessor<ECObjectList>(
              "usedGrids", [](const C& c) { return c.m_usedGrids; }, [](C& c, const ECObjectList& l) { c.storeUsedGrids(l); },
              {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned,
               .objectClass = &ECBaseSmartGrid::staticClassInfo()})
          .field("gridClassName", &C::m_gridClassName, {.affects = {"grid"}})
          .computed<ECObjectRef>("grid", [](const C& c) { return std::static_pointer_cast<ECObject>(c.grid()); })
          // Labels come before objects so that readers resolve label references against them.
          .accessor<ECObjectList>(
              "availableLabels", [](const C& c) { return c.m_labels; },
              [](C& c, const ECObjectList& l) { c.setLabelsList(l); },
              {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned, .objectClass = &ECLabel::staticClassInfo()})
          .accessor<bool>(
              "restrictsVisibleLabels", [](const C& c) { return c.m_visibleLabelIdentifiers.has_value(); },
              [](C& c, const bool& on) {
                // An unset optional means no restriction, which differs from a restriction to an
                // empty list. Switching on when it is already on keeps the present identifiers.
                if (!on) c.m_visibleLabelIdentifiers.reset();
                else if (!c.m_visibleLabelIdentifiers) c.m_visibleLabelIdentifiers = QStringList();
              },
              {.flags = kViewState})
          .accessor<QStringList>(
              "visibleLabelIdentifiers", [](const C& c) { return c.m_visibleLabelIdentifiers.value_or(QStringList()); },
              [](C& c, const QStringList& ids) {
                // Identifiers are dropped unless the restriction is on, so restrictsVisibleLabels
                // has to be set first. That is why it is declared before this entry.
                if (c.m_visibleLabelIdentifiers) c.m_visibleLabelIdentifiers = ids;
              },
              {.flags = kViewState})
          // Colours come before objects so that adopted objects merge into the colours read back.
          .accessor<ECObjectRef>(
              "colorsContainer", [](const C& c) { return std::static_pointer_cast<ECObject>(c.colorsContainerRef()); },
              [](C& c, const ECObjectRef& o) { c.storeColorsContainer(std::dynamic_pointer_cast<ECColorsContainer>(o)); },
              {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned})
          .accessor<ECObjectList>(
              "objects", [](const C& c) { return toObjectList(c.m_objects); },
              [](C& c, const ECObjectList& l) {
                ECBaseObjectList list;
                for (const auto& o : l) {
                  // Null entries and objects of other kinds fail the cast and are left out, so
                  // setObjectsList gets no null from here.
                  if (auto b = std::dynamic_pointer_cast<ECBaseObject>(o)) list.append(b);
                }
                c.setObjectsList(list);
              },
              {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned,
               .objectClass = &ECBaseObject::staticClassInfo()})
          .build();
  return *info;
}

ECObjectsContainer::ECObjectsContainer() = default;

ECObjectsContainer::~ECObjectsContainer() {
  // Weak references to this container have expired by now, but each still holds on to the control
  // block, which for an object made by make_shared includes the container's own memory. Objects
  // that outlive it drop theirs here. One that already belongs to another container has a live
  // reference and keeps it.
  QList<ECRef<ECBaseObject>> subtree;  // one list for all: a document may hold a million objects
  for (const auto& o : m_objects) {
    subtree.clear();
    o->collectSelfAndDescendants(subtree);
    for (const auto& s : std::as_const(subtree)) {
      if (s->m_container.expired()) s->m_container.reset();
    }
  }
  // Expired entries include the one for this container, so no delegate keeps a dead link to it.
  for (auto* d : m_delegates) d->m_containers.removeIf([](const ECWeak<ECObjectsContainer>& w) { return w.expired(); });
}

// --- Life cycle ----------------------------------------------------------------------------------------------

void ECObjectsContainer::addDelegate(ECObjectsContainerDelegate* delegate) {
  // A delegate added twice would be called twice for each report.
  if (!delegate || m_delegates.contains(delegate)) return;
  m_delegates.append(delegate);
  // The link goes both ways, so that whichever side is destroyed first can unhook itself.
  // shared_from_this needs a container already owned by a shared pointer, so this cannot be called
  // from a constructor.
  delegate->m_containers.append(std::static_pointer_cast<ECObjectsContainer>(shared_from_this()));
}

void ECObjectsContainer::removeDelegate(ECObjectsContainerDelegate* delegate) {
  if (!delegate) return;
  m_delegates.removeAll(delegate);
  // Removes this container's entry and clears out those of containers that are gone.
  delegate->m_containers.removeIf([this](const ECWeak<ECObjectsContainer>& w) {
    auto c = w.lock();
    return !c || c.get() == this;
  });
}

void ECObjectsContainer::setUndoManager(ECUndoManager* manager) {
  m_undoManager = manager;
  // Logging is only ever switched on here. A container that does not log leaves the manager's
  // setting as it is.
  if (manager && m_logging) manager->setLoggingEnabled(true);
}

void ECObjectsContainer::setLoggingEnabled(bool on) {
  m_logging = on;
  if (m_undoManager) m_undoManager->setLoggingEnabled(on);
}

void ECObjectsContainer::teardown() {
  // The list is emptied before the objects are released, so code that runs during a release
  // already finds none of them in the tree.
  const auto objects = std::move(m_objects);
  m_objects.clear();
  m_topLevelCount.clear();
  bumpTopLevelListSerial();
  for (const auto& o : objects) release(o);
  for (const auto& l : m_labels) {
    if (auto label = std::dynamic_pointer_cast<ECLabel>(l)) label->setObjectsContainer(nullptr);
  }
  // A copy, because removeDelegate changes m_delegates during the loop.
  const auto delegates = m_delegates;
  for (auto* d : delegates) removeDelegate(d);
  m_pendingChanged.clear();
  m_pendingSet.clear();
  m_leftTreeCandidates.clear();
  // The flush timer is bound to this object. Destroying it keeps a timer that is already waiting
  // from firing.
  m_flushContext.reset();
  m_document = nullptr;
  ECObject::teardown();
}

void ECObjectsContainer::setTintSelectionAndHighlightColorsAccordingToAssignedLabels(bool on) {
  setValueForKey(QStringLiteral("tintSelectionAndHighlightColorsAccordingToAssignedLabels"), on);
}

// Each side is limited on its own, so a size out of range can change its proportions.
void ECObjectsContainer::storeSize(const QSizeF& s) { m_size = QSizeF(clampSide(s.width()), clampSide(s.height())); }

void ECObjectsContainer::didCopy() {
  // Copied objects still point at the source's labels: point them at the copied ones.
  QHash<QString, ECRef<ECLabel>> byId;
  // Labels are matched by unique identifier, which works as long as a copied label keeps the
  // identifier of its source.
  for (const auto& l : m_labels) {
    if (auto label = std::dynamic_pointer_cast<ECLabel>(l)) byId.insert(label->uniqueIdentifier(), label);
  }
  for (const auto& o : allObjectsIncludingSubObjects()) {
    if (const auto label = o->assignedLabel()) {
      // A label with no counterpart here gives a null reference, which clears the assignment
      // instead of leaving it on the source's label.
      o->storeValueForKey(QStringLiteral("assignedLabel"), ecVariantFromObject(byId.value(label->uniqueIdentifier())));
    }
  }
}

// --- Lists ---------------------------------------------------------------------------------------------------

void ECObjectsContainer::setObjectsList(const ECBaseObjectList& list) {
  // Objects in both the old and the new list are not released, so they do not lose their container
  // in between. The set keeps that check cheap for long lists.
  QSet<const ECBaseObject*> kept;
  kept.reserve(list.size());
  for (const auto& o : list) kept.insert(o.get());
  for (const auto& o : m_objects) {
    if (!kept.contains(o.get())) release(o);
  }
  m_objects = list;
  // Rebuilt from nothing, since the whole list was replaced. No undo step is registered here,
  // unlike in the insert and detach primitives.
  m_topLevelCount.clear();
  m_topLevelCount.reserve(list.size());
  for (const auto& o : m_objects) noteTopLevelInserted(o.get());
  bumpTopLevelListSerial();
  // Has to live until the loop below ends, so that all objects of the list are adopted within the
  // one scope.
  const ECColorsContainer::AdoptingTogether adopting(colorsContainer());
  for (const auto& o : m_objects) adopt(o);
}

// Entries that are not labels are dropped, and the rest keep their order. Each label is pointed at
// this container before it is listed.
void ECObjectsContainer::setLabelsList(const ECObjectList& list) {
  m_labels.clear();
  for (const auto& l : list) {
    if (auto label = std::dynamic_pointer_cast<ECLabel>(l)) {
      label->setObjectsContainer(this);
      m_labels.append(label);
    }
  }
}

// The back-reference set here is half of what containsObject asks for. The object's colours are
// handed over on every adoption, so also when an undo puts the object back.
void ECObjectsContainer::adopt(const ECBaseObjectRef& object) {
  object->setObjectsContainer(this);
  adoptColorsOfObject(*object);
}

void ECObjectsContainer::release(const ECBaseObjectRef& object) {
  object->setObjectsContainer(nullptr);
}

// Follows the top-level order, each object being followed by its own subtree before the next one
// starts. The reserve covers the top level only, and the list grows for members.
ECBaseObjectList ECObjectsContainer::allObjectsIncludingSubObjects() const {
  ECBaseObjectList out;
  out.reserve(m_objects.size());
  for (const auto& o : m_objects) o->collectSelfAndDescendants(out);
  return out;
}

// A locked group hides its whole subtree, even members that are not locked themselves. A group
// that is not locked comes before its members.
ECBaseObjectList ECObjectsContainer::allUnlockedObjectsIncludingSubObjects() const {
  ECBaseObjectList out;
  std::function<void(const ECBaseObjectRef&)> visit = [&](const ECBaseObjectRef& o) {
    if (o->locked()) return;
    out.append(o);
    if (const auto g = std::dynamic_pointer_cast<ECGroupObject>(o)) {
      for (const auto& m : g->subObjects()) visit(m);
    }
  };
  for (const auto& o : m_objects) visit(o);
  return out;
}

// Looks at the top level only; members of groups are not searched.
ECBaseObjectList ECObjectsContainer::findObjectsOfClass(const ECClassInfo& info) const {
  ECBaseObjectList out;
  for (const auto& o : m_objects) {
    if (o->isKindOf(info)) out.append(o);
  }
  return out;
}

// The back-reference alone is not enough: the chain of enclosing groups must also end in a counted
// top-level object. An object in group B inside group A climbs to A, and A is looked up. The cost
// grows with the depth, not with the length of the list.
bool ECObjectsContainer::containsObject(const ECBaseObject* object) const {
  if (!object || object->objectsContainer() != this) return false;
  const ECBaseObject* top = object;
  // Depth is bounded by the tree; the count stops a corrupted back-reference loop.
  int levels = 0;
  for (const ECBaseObject* g = object->enclosingGroupObject(); g && levels <= ECLimits::maxObjects; g = g->enclosingGroupObject()) {
    top = g;
    ++levels;
  }
  return m_topLevelCount.contains(top);
}

// Counts rather than a plain set, so that an object listed twice stays known when one of its
// entries goes. An object that is not counted is ignored.
void ECObjectsContainer::noteTopLevelRemoved(const ECBaseObject* object) {
  const auto it = m_topLevelCount.find(object);
  if (it == m_topLevelCount.end()) return;
  if (--*it <= 0) m_topLevelCount.erase(it);
}

// --- Reports ---------------------------------------------------------------------------------------------------

void ECObjectsContainer::noteObjectChanged(ECBaseObject* object) {
  // With no delegates nothing is collected and no timer is started.
  if (m_delegates.isEmpty() || !object) return;
  // Once everything is to be reported, single objects add nothing, so collecting them stops until
  // the flush.
  if (!m_pendingEverything && !m_pendingSet.contains(object)) {
    m_pendingSet.insert(object);
    m_pendingChanged.append(object->sharedAs<ECBaseObject>());
    for (const auto& g : object->allEnclosingGroupObjects()) {
      // A group already noted had its own enclosing groups noted with it, so the walk can end
      // there. This counts on the list going from the innermost group outwards.
      if (m_pendingSet.contains(g.get())) break;
      m_pendingSet.insert(g.get());
      m_pendingChanged.append(g);
    }
  }
  scheduleFlush();
}

void ECObjectsContainer::noteObjectChangedWithoutUndo(ECObject* object) {
  const auto delegates = m_delegates;
  for (auto* d : delegates) {
    // A delegate may remove itself or another one while it is being called. The loop runs over a
    // copy, and the check skips those that are no longer registered.
    if (m_delegates.contains(d)) d->objectDidChangeWithoutAnUndoRegistrationButRequiringObjectsContainerToBeSaved(object);
  }
}

void ECObjectsContainer::didChangeValueForKey(const QString& key, const QVariant&, const QVariant&) {
  if (key == QLatin1String("objects")) return;  // the primitives report the objects themselves
  if (m_delegates.isEmpty()) return;
  // A changed property of the container cannot be pinned to single objects, so the delegates are
  // later given no list at all, which stands for everything.
  m_pendingEverything = true;
  scheduleFlush();
}

void ECObjectsContainer::didChangeViewState(const QString&) { noteObjectChangedWithoutUndo(this); }

// Positions in the log are absolute: start is the position of the first entry still held. The
// mutex guards start and entries together, so a reader sees a matching pair. The entries are bare
// pointers and keep no object alive.
void ECObjectsContainer::noteTopLevelObjectRenderingChanged(const ECBaseObject* object) {
  std::lock_guard lock(m_renderLog.mutex);
  // Nobody may be reading: past a bound the log starts over and readers take everything as changed.
  if (m_renderLog.entries.size() >= 65536) {
    // Start moves on by the number of entries dropped, so positions never run backwards. With
    // start 0 and 65536 entries, the next call sets start to 65536 and adds one entry, and the end
    // becomes 65537.
    m_renderLog.start += m_renderLog.entries.size();
    m_renderLog.entries.clear();
  }
  m_renderLog.entries.append(object);
}

// A reader keeps this position and passes it to topLevelObjectsRenderingChangedSince later.
qint64 ECObjectsContainer::topLevelRenderingLogEnd() const {
  std::lock_guard lock(m_renderLog.mutex);
  return m_renderLog.start + m_renderLog.entries.size();
}

// Appends to out what was logged from the given position on and returns the position to ask from
// next time. An object logged several times appears several times.
std::optional<qint64> ECObjectsContainer::topLevelObjectsRenderingChangedSince(qint64 from,
                                                                              QList<const ECBaseObject*>& out) const {
  std::lock_guard lock(m_renderLog.mutex);
  const qint64 end = m_renderLog.start + m_renderLog.entries.size();
  // A position before start points at entries already dropped, and one past the end was never
  // handed out. Both give nullopt and leave out untouched. A position equal to the end is valid
  // and adds nothing.
  if (from < m_renderLog.start || from > end) return std::nullopt;
  // Turns the absolute position into an index: with start 65536, position 65540 skips 4 entries.
  out.append(m_renderLog.entries.mid(from - m_renderLog.start));
  return end;
}

void ECObjectsContainer::scheduleFlush() {
  // One waiting timer serves all changes made before control returns to the event loop, so a long
  // operation gives one report.
  if (m_flushScheduled) return;
  m_flushScheduled = true;
  if (!m_flushContext) m_flushContext = std::make_unique<QObject>();
  ECWeak<ECObject> weakSelf = weak_from_this();
  // The context object cancels the timer when it is destroyed, and the weak reference covers a
  // container that is gone by the time it fires.
  QTimer::singleShot(0, m_flushContext.get(), [weakSelf] {
    if (auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock())) self->flushPendingChanges();
  });
}

void ECObjectsContainer::flushPendingChanges() {
  // All pending state is taken over and reset before anyone is called. A change made by a delegate
  // or a notification observer then starts a new flush instead of being lost or mixed into this
  // one.
  m_flushScheduled = false;
  const bool everything = m_pendingEverything;
  const auto pending = std::move(m_pendingChanged);
  m_pendingChanged.clear();
  m_pendingSet.clear();
  m_pendingEverything = false;
  // Has to come before the early return: a flush may have been scheduled for removals alone.
  postEmbeddedDocumentRemovals();
  if (!everything && pending.isEmpty()) return;
  // Left empty it tells the delegates that everything may have changed. A list names the changed
  // objects that still exist, and can be empty if all of them are gone.
  std::optional<ECBaseObjectList> changed;
  if (!everything) {
    changed = ECBaseObjectList();
    for (const auto& weak : pending) {
      if (auto o = weak.lock()) changed->append(o);
    }
  }
  const auto delegates = m_delegates;
  for (auto* d : delegates) {
    if (m_delegates.contains(d)) d->objectsDidChange(changed);
  }
}

void ECObjectsContainer::objectsLeftTree(const ECBaseObjectList& removed) {
  if (!m_document) return;  // temporary containers post nothing
  bool any = false;
  for (const auto& o : removed) {
    // Only classes that carry this attribute ask for a notice, so removing other objects schedules
    // nothing here.
    if (!o->classInfo().attribute(QStringLiteral("postsEmbeddedDocumentRemovalNotice")).toBool()) continue;
    // An object can leave, return and leave again before the flush, and must still be listed once.
    if (!m_leftTreeCandidates.contains(o)) m_leftTreeCandidates.append(o);
    any = true;
  }
  if (any) scheduleFlush();
}

void ECObjectsContainer::postEmbeddedDocumentRemovals() {
  // Taken over first, so removals caused by an observer wait for the next flush instead of
  // changing the list in use.
  const auto candidates = std::move(m_leftTreeCandidates);
  m_leftTreeCandidates.clear();
  for (const auto& o : candidates) {
    // The object is back in the tree, through a move or an undo since it was noted, so there is no
    // removal to announce.
    if (containsObject(o.get())) continue;
    ECNotificationCenter::defaultCenter()->post(ECObjectsContainerDidRemoveEmbeddedDocumentObjectNotificationName, this,
                                                {{QStringLiteral("deletedObject"), ecVariantFromObject(o)}});
  }
}
