/*
 * Registers the keys of the base object and runs what follows a change of one.
 * didChangeValueForKey links styles to their owner, drops the kept outline, marks the rendering
 * stale up the chain of groups and tells the container. Two stamps describe the drawing:
 * m_dirtyMagic is renewed at each rendering change, while m_lineage with its offset survives a
 * pure move, so that movedSince can tell a moved drawing from a changed one. The container and the
 * enclosing group are held weakly and locked for each use, so either may turn out to be gone.
 */
#include "ECBaseObject.h"

#include "ECBaseFilter.h"
#include "ECError.h"
#include "ECGroupObject.h"
#include "ECLabel.h"
#include "ECLocalized.h"
#include "ECPathBrush.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

#include <QRandomGenerator>
#include <QUuid>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {
std::atomic<qint64> g_nextDirtyMagic{1};

qint64 nextDirtyMagic() { return g_nextDirtyMagic.fetch_add(1, std::memory_order_relaxed); }

// A random (version 4) identifier. QUuid::createUuid asks the system generator for every one, which costs
// more than building the object; a per-thread generator seeded once from it is as unique in practice.
QString freshUniqueIdentifier() {
  thread_local QRandomGenerator64 generator(QRandomGenerator::system()->generate64());
  quint64 words[2] = {generator.generate(), generator.generate()};
  char bytes[16];
  std::memcpy(bytes, words, sizeof bytes);
  // The masks keep the random low bits and fix the high ones: 0xab becomes 0x4b here, and 0xff
  // becomes 0xbf in the next line.
  bytes[6] = char((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = char((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return QUuid::fromRfc4122(QByteArrayView(bytes, 16)).toString(QUuid::WithoutBraces);
}

}  // namespace

const ECClassInfo& ECBaseObject::staticClassInfo() {
  using B = ECBaseObject;
  // Keys with this flag place the outline without reshaping it, so dropKeptOutlineUnlessPlacing
  // keeps the outline for them. A key that changes the shape must not carry it; size may, because
  // keptLocalOutlineLocked compares the size itself.
  constexpr int placing = ECPropertyStandard | ECPropertyPlacesOutline;
  static const ECClassInfo* info =
      ECClassBuilder<B>("ECBaseObject", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<ECBaseObject>(); })
          .field("uniqueIdentifier", &B::m_uniqueIdentifier,
                 {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyInert})
          .field("userName", &B::m_userName,
                 {.flags = ECPropertyStandard | ECPropertyInert, .affects = {"displayName"}})
          .computed<QString>("displayName", [](const B& o) { return o.displayName(); })
          .field("enabled", &B::m_enabled, {.defaultValue = true, .affects = {"visible"}})
          .computed<bool>("visible", [](const B& o) { return o.visible(); })
          .field("locked", &B::m_locked, {.flags = ECPropertyStandard | ECPropertyInert})
          .field("opacity", &B::m_opacity, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 1.0})
          .field("effectsScaling", &B::m_effectsScaling,
                 {.flags = ECPropertyCopied, .minValue = 0.01, .maxValue = 100.0, .defaultValue = 1.0})
          .field("enclosingGroupObjectCombineMode", &B::m_combineMode, {.minValue = 0, .maxValue = 3})
          .computed<bool>("canAssignEnclosingGroupObjectCombineMode",
                          [](const B& o) { return o.canAssignEnclosingGroupObjectCombineMode(); })
          .computed<ECObjectRef>(
              "enclosingGroupObject",
              [](const B& o) { return std::static_pointer_cast<ECObject>(o.enclosingGroupObjectRef()); })
          .field("isNotInSingleObjectToolMode", &B::m_notInSingleObjectToolMode,
                 {.flags = ECPropertyInert, .defaultValue = true})
          .computed<bool>("hasAnyContentToPreview", [](const B& o) { return o.hasAnyContentToPreview(); })
          .accessor<QPointF>(
              "position", [](const B& o) { return o.position(); }, [](B& o, const QPointF& p) { o.storePosition(p); },
              {.flags = placing, .affects = {"frame"}})
          .accessor<QSizeF>(
              "size", [](const B& o) { return o.size(); }, [](B& o, const QSizeF& s) { o.storeSize(s); },
              {.flags = placing, .affects = {"frame", "hasAnyContentToPreview"}})
          .accessor<double>(
              "rotation", [](const B& o) { return o.m_rotation; }, [](B& o, const double& d) { o.storeRotation(d); },
              {.flags = placing})
          .field("flipHorizontal", &B::m_flipHorizontal, {.flags = placing})
          .field("flipVertical", &B::m_flipVertical, {.flags = placing})
          // The frame is position and size together; those two are what the archive and copies carry.
          .accessor<QRectF>(
              "frame", [](const B& o) { return o.frame(); }, [](B& o, const QRectF& r) { o.storeFrame(r); },
              {.flags = ECPropertyUndoable | ECPropertyPlacesOutline,
               .affects = {"position", "size", "hasAnyContentToPreview"}})
          .field("assignedLabel", &B::m_assignedLabel,
                 {.flags = ECPropertyStandard | ECPropertyShared, .objectClass = &ECLabel::staticClassInfo()})
          .field("filters", &B::m_filters, {.flags = ECPropertyStandard | ECPropertyOwned, .maxValue = ECLimits::maxStylesPerObject})
          .field("distorter", &B::m_distorter, {.flags = ECPropertyStandard | ECPropertyOwned})
          .accessor<ECObjectRef>(
              "brush", [](const B& o) { return o.m_brush; },
              // Stored whatever the kind's state: readers set it before the keys that decide supportsBrush().
              [](B& o, const ECObjectRef& b) { o.m_brush = b ? b->copy() : nullptr; },
              {.flags = ECPropertyStandard | ECPropertyOwned,
               .affects = {"isNotInBrushMode"},
               .objectClass = &ECPathBrush::staticClassInfo()})
          .field("brushWidth", &B::m_brushWidth, {.minValue = 0.5, .maxValue = 100.0, .defaultValue = 12.0})
          .computed<bool>("isNotInBrushMode", [](const B& o) { return o.isNotInBrushMode(); })
          .computed<qint64>("contentIsDirtyMagicNumber", [](const B& o) { return o.m_dirtyMagic; })
          .computed<QVariantList>("propertyEditDictionaries", [](const B& o) { return o.propertyEditDictionaries(); },
                                  {.flags = ECPropertyInert})
          .build();
  return *info;
}

// m_lineage is copied from m_dirtyMagic, and members are initialised in the order of their
// declaration, so m_dirtyMagic has to be declared first.
ECBaseObject::ECBaseObject(ECObjectsContainer* container)
    : m_uniqueIdentifier(freshUniqueIdentifier()), m_dirtyMagic(nextDirtyMagic()), m_lineage(m_dirtyMagic) {
  // Locking the weak reference gives null for a container that no shared pointer owns yet, where
  // shared_from_this would throw; the object then starts without a container.
  if (container) m_container = std::static_pointer_cast<ECObjectsContainer>(container->weak_from_this().lock());
}

ECBaseObject::~ECBaseObject() = default;

// The strong reference ends with this statement, so the pointer does not keep the container alive;
// it is null once the container is gone.
ECObjectsContainer* ECBaseObject::objectsContainer() const { return m_container.lock().get(); }

void ECBaseObject::setObjectsContainer(ECObjectsContainer* container) {
  if (!container) {
    m_container.reset();
    return;
  }
  m_container = std::static_pointer_cast<ECObjectsContainer>(container->weak_from_this().lock());
}

ECGroupObject* ECBaseObject::enclosingGroupObject() const { return m_enclosingGroup.lock().get(); }

// Runs from the innermost group outwards; the search for the nearest label depends on that order.
QList<ECRef<ECGroupObject>> ECBaseObject::allEnclosingGroupObjects() const {
  QList<ECRef<ECGroupObject>> out;
  // Depth is bounded by the tree, which readers limit; the guard stops a corrupted back-reference loop.
  for (auto g = m_enclosingGroup.lock(); g && out.size() <= ECLimits::maxObjects; g = g->m_enclosingGroup.lock()) {
    out.append(g);
  }
  return out;
}

// Keeps the tree free of loops: an object may enter neither itself nor a group that lies inside
// it. If A holds B and B holds C, A is refused for both B and C. Null, meaning no group, is
// accepted.
bool ECBaseObject::canBeIncludedAsSubObjectInGroup(const ECGroupObject* group) const {
  if (!group) return true;
  if (group == this) return false;
  for (const auto& ancestor : group->allEnclosingGroupObjects()) {
    if (ancestor.get() == this) return false;
  }
  return true;
}

void ECBaseObject::collectSelfAndDescendants(QList<ECRef<ECBaseObject>>& out) { out.append(sharedAs<ECBaseObject>()); }

void ECBaseObject::renewUniqueIdentifiers() {
  storeValueForKey(QStringLiteral("uniqueIdentifier"), freshUniqueIdentifier());
}

QString ECBaseObject::displayName() const { return ECLocalizedString(QStringLiteral("_ObjectName_Object")); }

bool ECBaseObject::visible() const {
  if (!m_enabled) return false;
  for (const auto& g : allEnclosingGroupObjects()) {
    if (!g->m_enabled) return false;
  }
  return true;
}

bool ECBaseObject::canAssignEnclosingGroupObjectCombineMode() const {
  const auto group = m_enclosingGroup.lock();
  return group && group->combinesMembers();
}

ECRef<ECLabel> ECBaseObject::assignedLabel() const { return std::dynamic_pointer_cast<ECLabel>(m_assignedLabel); }

void ECBaseObject::setAssignedLabel(const ECRef<ECLabel>& label) {
  setValueForKey(QStringLiteral("assignedLabel"), ecVariantFromObject(label));
}

ECRef<ECLabel> ECBaseObject::assignedLabelOrNearestLabelFromSuperObject() const {
  if (auto own = assignedLabel()) return own;
  for (const auto& g : allEnclosingGroupObjects()) {
    if (auto label = g->assignedLabel()) return label;
  }
  return nullptr;
}

void ECBaseObject::setFilters(const ECObjectList& filters) {
  setValueForKey(QStringLiteral("filters"), QVariant::fromValue(filters));
}

// Clears the members directly instead of by key, so these steps leave no undo record. The styles
// are torn down while the list still holds them, and the base class comes last.
void ECBaseObject::teardown() {
  for (const auto& f : m_filters) {
    if (f) f->teardown();
  }
  m_filters.clear();
  m_assignedLabel.reset();
  m_container.reset();
  m_enclosingGroup.reset();
  ECObject::teardown();
}

void ECBaseObject::setEnclosingGroupObject(ECGroupObject* group) {
  // Both answers and the old group depend on m_enclosingGroup, so they are read before it changes;
  // afterwards the old values could no longer be announced.
  const bool wasVisible = visible();
  const bool couldAssign = canAssignEnclosingGroupObjectCombineMode();
  const QVariant oldGroup = valueForKey(QStringLiteral("enclosingGroupObject"));
  if (group) {
    m_enclosingGroup = group->sharedAs<ECGroupObject>();
  } else {
    m_enclosingGroup.reset();
  }
  if (!hasObservers() && !objectsContainer()) return;  // nobody can be listening
  announceChange(QStringLiteral("enclosingGroupObject"), oldGroup);
  announceChange(QStringLiteral("canAssignEnclosingGroupObjectCombineMode"), couldAssign);
  announceChange(QStringLiteral("enclosingGroupObjectCombineMode"), m_combineMode);
  if (wasVisible != visible()) announceVisibilityChange(wasVisible);
}

ECUndoManager* ECBaseObject::undoManagerForRegistration() const {
  const auto container = m_container.lock();
  return container ? container->undoManager() : nullptr;
}

namespace {
// Styles measure their object (a reflection's reach) through their back reference: every list of styles the
// object takes (read from a file, restored by undo, copied) points back at it.
void linkStyles(ECBaseObject& object) {
  if (object.weak_from_this().expired()) return;  // not shared yet: nothing can refer to it
  for (const auto& f : object.typedFilters()) f->setObject(&object);
  if (const auto d = object.distorter()) d->setObject(&object);
}
}  // namespace

// The order matters: styles are linked first, so later steps find them attached; the outline and
// the rendering stamps are renewed next, so that the groups' observers and the container's change
// note, which come last, do not meet stale ones.
void ECBaseObject::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  // While stored values are being set the object is half filled, so linking waits for
  // finishSettingStoredValues.
  if (!m_settingStoredValues && (key == QLatin1String("filters") || key == QLatin1String("distorter"))) linkStyles(*this);
  // Kinds that change their state outside the registry and report it here drop the kept outline too.
  dropKeptOutlineUnlessPlacing(key);
  const ECPropertyDescriptor* d = classInfo().property(key);
  if (!d || !d->has(ECPropertyInert)) {
    // A move keeps what the object draws, moved: a group's placement is its members' (each tells its own
    // change); another kind's position where the kind says so and no distorter reshapes it.
    std::optional<QPointF> movedBy;
    if (dynamic_cast<const ECGroupObject*>(this)) {
      // A zero offset keeps the group's own lineage, while the real movement is added up in its
      // members and compared there by movedSince.
      if (d && d->has(ECPropertyPlacesOutline)) movedBy = QPointF();
    } else if (key == QLatin1String("position") && oldValue.typeId() == QMetaType::QPointF &&
               newValue.typeId() == QMetaType::QPointF && drawsTheSameWhenMoved() && !distorter()) {
      movedBy = newValue.toPointF() - oldValue.toPointF();
    }
    markRenderingStale(movedBy);
  }
  // A style may stop (or start) working on the object: its entry shows why.
  if (!m_settingStoredValues) {
    for (const auto& f : typedFilters()) f->carrierDidChange();
  }
  // A member moved, turned or resized: its groups' position and size (their members' bounds) are new, and
  // whoever shows them hears of it.
  if (d && d->has(ECPropertyPlacesOutline)) {
    for (auto g = m_enclosingGroup.lock(); g; g = g->m_enclosingGroup.lock()) {
      if (!g->hasObservers()) continue;
      g->announceChange(QStringLiteral("position"), QVariant());
      g->announceChange(QStringLiteral("size"), QVariant());
      if (key == QLatin1String("rotation")) g->announceChange(QStringLiteral("rotation"), QVariant());
    }
  }
  const auto container = m_container.lock();
  if (!container) return;
  if (d && d->has(ECPropertyViewState)) {
    container->noteObjectChangedWithoutUndo(this);
  } else {
    container->noteObjectChanged(this);
  }
}

void ECBaseObject::finishSettingStoredValues() {
  if (!m_settingStoredValues) return;
  // Cleared before the hook runs, so changes made there count as ordinary ones. It also makes a
  // second call do nothing.
  m_settingStoredValues = false;
  storedValuesDidFinish();
  // Linking measures each style's validity once, on the finished object.
  linkStyles(*this);
}

void ECBaseObject::didCopy() {
  // A copy starts a lineage of its own. Sharing one would let movedSince take the copy for its
  // source moved elsewhere.
  m_dirtyMagic = nextDirtyMagic();
  m_lineage = m_dirtyMagic;
  m_lineageOffset = QPointF();
  dropKeptOutline();  // the setters of the copy may have filled it halfway
  linkStyles(*this);
}

void ECBaseObject::bumpContentIsDirtyMagicNumber() {
  dropKeptOutline();
  markRenderingStale();
}

// Gives the object a new stamp in every case, but a new lineage just when more than its place
// changed. From stamp and lineage 7, moves by 5, 0 and 0, 3 leave lineage 7 with offset 5, 3; a
// new opacity then sets the lineage to the new stamp and the offset to zero.
void ECBaseObject::markRenderingStale(std::optional<QPointF> movedBy) {
  m_dirtyMagic = nextDirtyMagic();
  // One infinite or NaN step would spoil the sum for good, so it is treated as a new drawing.
  if (movedBy && std::isfinite(movedBy->x()) && std::isfinite(movedBy->y())) {
    m_lineageOffset += *movedBy;
  } else {
    m_lineage = m_dirtyMagic;
    m_lineageOffset = QPointF();
  }
  // Walked in place: every property change comes here, and most objects being built are in no group yet.
  qsizetype depth = 0;
  const ECBaseObject* top = this;
  ECRef<ECGroupObject> topGroup;
  for (auto g = m_enclosingGroup.lock(); g && depth <= ECLimits::maxObjects; g = g->m_enclosingGroup.lock(), ++depth) {
    // Groups get a new stamp but keep their lineage, since the difference is already recorded in
    // the member that changed.
    g->m_dirtyMagic = nextDirtyMagic();
    // Holds the outermost group while top points to it, after g has moved on to null.
    topGroup = g;
    top = g.get();
  }
  if (const auto container = top->m_container.lock()) container->noteTopLevelObjectRenderingChanged(top);
}

// Lists the object and then its members depth first, so equal trees give their parts in equal
// order and movedSince can compare them by index. A group's part is marked as not moving, since
// its members carry the movement.
void ECBaseObject::appendPlacementParts(PlacementStamp& stamp) const {
  const auto* group = dynamic_cast<const ECGroupObject*>(this);
  stamp.parts.append({m_lineage, m_lineageOffset, !group});
  if (!group) return;
  for (const auto& m : group->subObjects()) {
    if (m) m->appendPlacementParts(stamp);
  }
}

ECBaseObject::PlacementStamp ECBaseObject::placementStamp() const {
  PlacementStamp stamp;
  appendPlacementParts(stamp);
  return stamp;
}

// Answers the common shift of the drawing since the stamp, or nothing if it changed otherwise. Two
// members both moved by 5, 0 give 5, 0; if one moved alone the offsets disagree and there is no
// answer. An unmoved object gives 0, 0, but a group without members gives nothing, having no part
// that moves.
std::optional<QPointF> ECBaseObject::movedSince(const PlacementStamp& then) const {
  const PlacementStamp now = placementStamp();
  if (now.parts.size() != then.parts.size()) return std::nullopt;
  std::optional<QPointF> moved;
  for (qsizetype i = 0; i < now.parts.size(); ++i) {
    const PlacementStamp::Part &a = then.parts[i], &b = now.parts[i];
    if (a.lineage != b.lineage || a.moves != b.moves) return std::nullopt;
    if (!a.moves) continue;
    const QPointF d = b.offset - a.offset;
    if (!moved) {
      moved = d;
      continue;
    }
    // Each member added the same steps to an offset of its own: equal but for the last bits.
    const double slack = 1e-9 * (1 + std::abs(d.x()) + std::abs(d.y()));
    // The slack grows with the distance: 1e-9 for no shift, 1e-6 for 999.
    if (std::abs(d.x() - moved->x()) > slack || std::abs(d.y() - moved->y()) > slack) return std::nullopt;
  }
  return moved;
}

void ECBaseObject::propertyEditDictionariesDidChange() {
  announceChange(QStringLiteral("propertyEditDictionaries"), QVariant());
}

void ECBaseObject::announceVisibilityChange(bool wasVisible) { announceChange(QStringLiteral("visible"), wasVisible); }

// --- Brush ----------------------------------------------------------------------------------------------------

ECRef<ECPathBrush> ECBaseObject::brush() const {
  // Copying the reference under the lock keeps it from being replaced halfway by a change on
  // another thread.
  auto guard = lockState();
  return std::dynamic_pointer_cast<ECPathBrush>(m_brush);
}

// Null passes even where brushes are unsupported, so a stored one can be removed. The registered
// setter stores a copy, so later edits to the brush given here do not reach the object; brush()
// returns the one it owns.
void ECBaseObject::setBrush(const ECRef<ECPathBrush>& brush) {
  if (brush && !supportsBrush()) return;
  setValueForKey(QStringLiteral("brush"), ecVariantFromObject(brush));
}

bool ECBaseObject::isNotInBrushMode() const { return !supportsBrush() || !brush(); }

QPainterPath ECBaseObject::brushOutlineAlong(const QPainterPath& centre) const {
  const auto b = supportsBrush() ? brush() : nullptr;
  return b ? b->outlineAlongPath(centre, m_brushWidth) : QPainterPath();
}
