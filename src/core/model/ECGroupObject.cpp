/*
 * Lets a list of member objects act as one object whose position, size, frame and rotation are
 * worked out from the members. Reading geometry unites the members' mask rectangles; writing it
 * turns the new value into a move, scale or turn that is passed to each member, and nested groups
 * pass it further down. Structural edits take an object out of its old home before inserting it
 * here, through the container's primitives when the group is in its tree and through the raw list
 * edits otherwise. Each member holds a weak link to its group, which has to change together with
 * the list.
 */
#include "ECGroupObject.h"

#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPathBoolean.h"
#include "ECUndoManager.h"

#include <QPainter>
#include <QSet>
#include <cmath>

namespace {
ECObjectList toObjectList(const ECBaseObjectList& list) {
  ECObjectList out;
  out.reserve(list.size());
  for (const auto& o : list) out.append(o);
  return out;
}

// Null entries and objects that are not base objects are dropped, so the result can be shorter
// than the input.
ECBaseObjectList toBaseList(const ECObjectList& list) {
  ECBaseObjectList out;
  out.reserve(list.size());
  for (const auto& o : list) {
    if (auto b = std::dynamic_pointer_cast<ECBaseObject>(o)) out.append(b);
  }
  return out;
}

// Frame values of a group are derived from its members: not archived, copied or undone as such (the
// members' own changes are).
constexpr int kDerivedFlags = 0;
}  // namespace

const ECClassInfo& ECGroupObject::staticClassInfo() {
  using G = ECGroupObject;
  // The geometry keys read and write through the derived getters and store methods. "rotation"
  // goes to the members' turn, although supportsRotation answers false for a group.
  static const ECClassInfo* info =
      ECClassBuilder<G>("ECGroupObject", &ECBaseObject::staticClassInfo())
          .factory([] { return std::make_shared<ECGroupObject>(); })
          .accessor<ECObjectList>(
              "subObjects", [](const G& g) { return toObjectList(g.m_subObjects); },
              [](G& g, const ECObjectList& list) { g.storeSubObjects(toBaseList(list)); },
              {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned,
               .affects = {"hasAnyContentToPreview", "frame", "rotation"},
               .objectClass = &ECBaseObject::staticClassInfo()})
          .field("isCollapsed", &G::m_isCollapsed,
                 {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyViewState})
          .accessor<QPointF>(
              "position", [](const G& g) { return g.position(); }, [](G& g, const QPointF& p) { g.storePosition(p); },
              {.flags = kDerivedFlags | ECPropertyPlacesOutline, .affects = {"frame"}})
          .accessor<QSizeF>(
              "size", [](const G& g) { return g.size(); }, [](G& g, const QSizeF& s) { g.storeSize(s); },
              {.flags = kDerivedFlags | ECPropertyPlacesOutline, .affects = {"frame"}})
          .accessor<QRectF>(
              "frame", [](const G& g) { return g.frame(); }, [](G& g, const QRectF& r) { g.storeFrame(r); },
              {.flags = kDerivedFlags | ECPropertyPlacesOutline, .affects = {"position", "size"}})
          .accessor<double>(
              "rotation", [](const G& g) { return g.membersRotation(); },
              [](G& g, const double& degrees) { g.storeMembersRotation(degrees); },
              {.flags = kDerivedFlags | ECPropertyPlacesOutline, .affects = {"frame", "position", "size"}})
          .build();
  return *info;
}

ECGroupObject::ECGroupObject(ECObjectsContainer* container) : ECBaseObject(container) {}

// By now the last strong reference is gone, so links to this group have expired and are cleared. A
// member that has since joined another living group keeps its link.
ECGroupObject::~ECGroupObject() {
  for (const auto& m : m_subObjects) {
    if (m->m_enclosingGroup.lock().get() == this || m->m_enclosingGroup.expired()) m->m_enclosingGroup.reset();
  }
}

QString ECGroupObject::displayName() const { return ECLocalizedString(QStringLiteral("_ObjectName_Group")); }

void ECGroupObject::storeSubObjects(const ECBaseObjectList& list) {
  // Members that leave let go of the group, found through a set: searching the list for each member cost the
  // square of a large group's size. A copy stores its own list again, from which none leaves.
  if (!m_subObjects.isEmpty() && !list.isSharedWith(m_subObjects)) {
    QSet<const ECBaseObject*> kept;
    kept.reserve(list.size());
    for (const auto& m : list) kept.insert(m.get());
    for (const auto& old : m_subObjects) {
      if (!kept.contains(old.get())) old->m_enclosingGroup.reset();
    }
  }
  m_subObjects = list;
  // Needs a shared pointer that already owns this group, so a non-empty or empty list alike cannot
  // be stored from the constructor.
  const auto self = std::static_pointer_cast<ECGroupObject>(shared_from_this());
  ECObjectsContainer* container = objectsContainer();
  if (container) container->noteTreeChanged();
  for (const auto& m : m_subObjects) {
    m->m_enclosingGroup = self;
    m->setObjectsContainer(container);
  }
}

// Storing the list again points each member's group link and container at this copy.
void ECGroupObject::didCopy() {
  ECBaseObject::didCopy();
  storeSubObjects(m_subObjects);
}

bool ECGroupObject::isAncestorOf(const ECBaseObject* object) const {
  if (!object) return false;
  for (const auto& g : object->allEnclosingGroupObjects()) {
    if (g.get() == this) return true;
  }
  return false;
}

// An index out of range is clamped to the nearest end. The old list has to be captured before the
// edit, while observers are told only after the member's link and the container's tree are up to
// date.
void ECGroupObject::insertSubObjectRaw(const ECBaseObjectRef& object, int index, bool tell) {
  // The lists before and after cost O(n) per member: built only for someone who hears them.
  const bool heard = tell && isKeyObserved(QStringLiteral("subObjects"));
  const QVariant old = heard ? QVariant::fromValue(toObjectList(m_subObjects)) : QVariant();
  {
    // The lock covers the list edit alone; it is released before the calls that reach the member,
    // the container and the observers.
    auto guard = lockState();
    m_subObjects.insert(std::clamp<qsizetype>(index, 0, m_subObjects.size()), object);
  }
  object->setEnclosingGroupObject(this);
  if (ECObjectsContainer* container = objectsContainer()) container->noteTreeChanged();
  announceMembersChange(heard, old);
}

// Answers the index the member had, or -1 with nothing changed or announced when it is not a
// direct member.
int ECGroupObject::removeSubObjectRaw(const ECBaseObject* object, bool tell) {
  // From the end: an undo takes members out in the reverse of their coming.
  qsizetype index = m_subObjects.size() - 1;
  while (index >= 0 && m_subObjects[index].get() != object) --index;
  if (index < 0) return -1;
  const bool heard = tell && isKeyObserved(QStringLiteral("subObjects"));
  const QVariant old = heard ? QVariant::fromValue(toObjectList(m_subObjects)) : QVariant();
  // Holds the member alive after it leaves the list, so that its group link can still be cleared.
  ECBaseObjectRef removed;
  {
    auto guard = lockState();
    removed = m_subObjects.takeAt(index);
  }
  removed->setEnclosingGroupObject(nullptr);
  if (ECObjectsContainer* container = objectsContainer()) container->noteTreeChanged();
  announceMembersChange(heard, old);
  return int(index);
}

void ECGroupObject::announceMembersChange(bool heard, const QVariant& old) {
  if (heard)
    announceChange(QStringLiteral("subObjects"), old);
  else
    announceUntoldChange(QStringLiteral("subObjects"));
}

void ECGroupObject::tellMembersObservers(const QVariant& old) {
  if (isKeyObserved(QStringLiteral("subObjects"))) tellObserversOfChange(QStringLiteral("subObjects"), old);
}

void ECGroupObject::addSubObject(const ECBaseObjectRef& object) { addSubObject(object, int(m_subObjects.size())); }

void ECGroupObject::addSubObject(const ECBaseObjectRef& objectRef, int atIndex) {
  // A counted copy, because the caller may pass a reference into a member list that the removal
  // below changes.
  const ECBaseObjectRef object = objectRef;
  if (!object || !object->canBeIncludedAsSubObjectInGroup(this)) return;
  const auto ownContainer = objectsContainerRef();
  const bool inTree = ownContainer && ownContainer->containsObject(this);
  // Taking the object out and putting it in become one undo step. Outside a container's tree there
  // is no manager to group under.
  ECUndoGroupGuard group(inTree ? ownContainer->undoManager() : nullptr);
  // Take the object out of wherever it is first.
  if (const auto from = object->objectsContainerRef(); from && from->containsObject(object.get())) {
    from->detachObjectPrimitive(object);
  } else if (const auto parent = object->enclosingGroupObjectRef()) {
    parent->removeSubObjectRaw(object.get());
  }
  // Clamped only now, since taking the object out of this same group shortens the list. With A, B,
  // C, adding A at 3 leaves two members, so the index becomes 2 and the order B, C, A.
  const int index = std::clamp(atIndex, 0, int(m_subObjects.size()));
  if (inTree) {
    ownContainer->insertObjectPrimitive(object, this, index);
  } else {
    insertSubObjectRaw(object, index);
    // The raw insertion sets only the group link, so the container has to be passed on separately.
    object->setObjectsContainer(objectsContainer());
  }
}

// Turns a gap between members into an index in the list without the moved member. In A, B, C, D,
// moving A to gap 3 gives target 2 and the order B, C, A, D. The gaps on either side of a member
// leave it where it is, and an object that is not a member is ignored.
void ECGroupObject::reorderSubObject(const ECBaseObjectRef& objectRef, int toIndex) {
  const ECBaseObjectRef object = objectRef;
  const int from = int(m_subObjects.indexOf(object));
  if (from < 0) return;
  const int count = int(m_subObjects.size());
  const int gap = (toIndex < 0 || toIndex > count) ? count : toIndex;
  const int target = gap <= from ? gap : gap - 1;
  if (target == from) return;
  const auto container = objectsContainerRef();
  if (container && container->containsObject(this)) {
    ECUndoGroupGuard group(container->undoManager());
    container->detachObjectPrimitive(object);
    container->insertObjectPrimitive(object, this, target);
    return;
  }
  removeSubObjectRaw(object.get());
  insertSubObjectRaw(object, target);
}

ECBaseObjectList ECGroupObject::collectAllSubObjectsRecursively() const {
  ECBaseObjectList out;
  for (const auto& m : m_subObjects) m->collectSelfAndDescendants(out);
  return out;
}

// A group comes before its members in the output, and nested groups recurse through the same
// virtual call. collectAllSubObjectsRecursively starts at the members instead, so it leaves out
// the group itself.
void ECGroupObject::collectSelfAndDescendants(QList<ECRef<ECBaseObject>>& out) {
  out.append(sharedAs<ECBaseObject>());
  for (const auto& m : m_subObjects) m->collectSelfAndDescendants(out);
}

void ECGroupObject::renewUniqueIdentifiers() {
  ECBaseObject::renewUniqueIdentifiers();
  for (const auto& m : m_subObjects) m->renewUniqueIdentifiers();
}

// Null stands for the group that does not exist yet. One null or refusing object makes the whole
// list unsuitable.
bool ECGroupObject::canCreateGroupFromObjects(const ECBaseObjectList& objects) {
  if (objects.isEmpty()) return false;
  for (const auto& o : objects) {
    if (!o || !o->canBeIncludedAsSubObjectInGroup(nullptr)) return false;
  }
  return true;
}

void ECGroupObject::setObjectsContainer(ECObjectsContainer* container) {
  ECBaseObject::setObjectsContainer(container);
  for (const auto& m : m_subObjects) m->setObjectsContainer(container);
}

void ECGroupObject::announceVisibilityChange(bool wasVisible) {
  ECBaseObject::announceVisibilityChange(wasVisible);
  // Members were visible before exactly when they were enabled and the group was.
  for (const auto& m : m_subObjects) {
    if (m->enabled()) m->announceVisibilityChange(wasVisible);
  }
}

void ECGroupObject::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECBaseObject::didChangeValueForKey(key, oldValue, newValue);
  if (key != QLatin1String("enabled")) return;
  bool ancestorsEnabled = true;
  for (const auto& g : allEnclosingGroupObjects()) ancestorsEnabled = ancestorsEnabled && g->enabled();
  // The earlier visibility is rebuilt from oldValue, as "enabled" already holds the new one. If it
  // equals the present visibility, for example under a disabled ancestor, the members have nothing
  // to announce.
  const bool wasVisible = oldValue.toBool() && ancestorsEnabled;
  if (wasVisible == visible()) return;
  for (const auto& m : m_subObjects) {
    if (m->enabled()) m->announceVisibilityChange(wasVisible);
  }
}

void ECGroupObject::teardown() {
  // The list is moved out first, so the group is already empty while its members are torn down and
  // the local list keeps them alive until the end.
  const auto members = std::move(m_subObjects);
  m_subObjects.clear();
  for (const auto& m : members) m->teardown();
  ECBaseObject::teardown();
}

// --- Geometry: derived from the members ------------------------------------------------------------------

QRectF ECGroupObject::transformedMaskRectWithAdditionalTransformToApply(std::optional<QTransform> extra) const {
  QRectF united;
  bool any = false;
  for (const auto& m : m_subObjects) {
    if (!m->hasValidMaskRect()) continue;
    const QRectF r = m->transformedMaskRectWithAdditionalTransformToApply(extra);
    united = any ? united.united(r) : r;
    any = true;
  }
  // Without a measurable member the group still has a place: the stored position, with zero size.
  if (!any) return QRectF(m_position, QSizeF(0, 0));
  return united;
}

bool ECGroupObject::hasValidMaskRect() const {
  for (const auto& m : m_subObjects) {
    if (m->hasValidMaskRect()) return true;
  }
  return false;
}

QPointF ECGroupObject::position() const { return hasValidMaskRect() ? maskRect().topLeft() : m_position; }

QSizeF ECGroupObject::size() const { return hasValidMaskRect() ? maskRect().size() : QSizeF(0, 0); }

QPainterPath ECGroupObject::canvasOutlinePath() const {
  // Members combine with those below them by their combine modes (real path booleans).
  return ECPathBoolean::combinedOutlineOfMembers(m_subObjects);
}

// Shifted by the group's position, so that its top-left corner becomes the origin.
QPainterPath ECGroupObject::computeLocalOutlinePath() const {
  const QPointF origin = position();
  return canvasOutlinePath().translated(-origin);
}

// m_position counts only while no member has a valid mask rectangle. Otherwise the members move by
// the difference: with bounds at (10, 10), a new position of (30, 15) moves each by (20, 5).
void ECGroupObject::storePosition(const QPointF& p) {
  if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
  if (!hasValidMaskRect()) {
    m_position = p;
    return;
  }
  const QPointF delta = p - position();
  for (const auto& m : m_subObjects) m->moveByDelta(delta);
}

void ECGroupObject::storeSize(const QSizeF& s) {
  const QSizeF current = size();
  // A zero width or height gives no factor to scale by, so the size stays. From 100 × 50 to 200 ×
  // 100 both factors are 2.
  if (current.width() <= 0 || current.height() <= 0) return;
  scaleByDelta(QSizeF(s.width() / current.width(), s.height() / current.height()));
}

void ECGroupObject::storeFrame(const QRectF& r) {
  // Size before position: scaling can shift the united bounds, and the move afterwards brings the
  // corner to the one asked for.
  storeSize(r.size());
  storePosition(r.topLeft());
}

void ECGroupObject::scaleByDelta(const QSizeF& factors) {
  const double fx = factors.width();
  const double fy = factors.height();
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx <= 0 || fy <= 0) return;
  // Read once before the loop, because the group's bounds change as soon as the first member is
  // scaled.
  const QPointF anchor = maskRect().topLeft();
  const auto container = objectsContainerRef();
  ECUndoGroupGuard group(container ? container->undoManager() : nullptr);
  for (const auto& m : m_subObjects) {
    const QPointF before = m->maskRect().topLeft();
    m->scaleByDelta(factors);
    // The member's distance from the anchor grows by the factor: with the anchor at x 10, a member
    // at 30 and a factor of 2, its left edge belongs at 50. The move below is measured from where
    // the member's own scaling really left it.
    const QPointF wanted(anchor.x() + (before.x() - anchor.x()) * fx, anchor.y() + (before.y() - anchor.y()) * fy);
    m->moveByDelta(wanted - m->maskRect().topLeft());
  }
}

// Depth first from the back. An empty answer means that nothing here turns, which differs from a
// turn of 0; a nested group without a turning member lets the search go on to the next one.
std::optional<double> ECGroupObject::turnOfMembers() const {
  for (const auto& m : m_subObjects) {
    if (const auto* group = dynamic_cast<const ECGroupObject*>(m.get())) {
      if (const auto turn = group->turnOfMembers()) return turn;
    } else if (m->supportsRotation()) {
      return m->valueForKey(QStringLiteral("rotation")).toDouble();
    }
  }
  return std::nullopt;
}

double ECGroupObject::membersRotation() const { return turnOfMembers().value_or(0); }

void ECGroupObject::storeMembersRotation(double degrees) {
  const auto turn = turnOfMembers();
  if (!turn || !std::isfinite(degrees)) return;
  // The nearer way round: 350 after 10 is 20 degrees back, not 340 on.
  const double delta = std::remainder(degrees - *turn, 360.0);
  // About the mean of the centres the members turn about, which turning leaves in place (the bounds' centre
  // moves as they turn): the rotation typed a digit at a time ends where the rotation typed at once does.
  QPointF sum;
  int count = 0;
  for (const auto& o : collectAllSubObjectsRecursively()) {
    // Nested groups are skipped because their members are in the flattened list already and would
    // weigh twice in the mean.
    if (dynamic_cast<const ECGroupObject*>(o.get())) continue;
    sum += o->supportsRotation() ? o->frame().center() : o->maskRect().center();
    ++count;
  }
  if (count) rotateAbout(sum / count, delta);
}

// Every member gets the same pivot, also through nested groups, so the arrangement turns as a
// whole rather than each member about its own centre.
void ECGroupObject::rotateAbout(const QPointF& pivot, double degrees) {
  if (!std::isfinite(degrees) || degrees == 0) return;
  const auto container = objectsContainerRef();
  ECUndoGroupGuard group(container ? container->undoManager() : nullptr);
  for (const auto& m : m_subObjects) m->rotateAbout(pivot, degrees);
}

void ECGroupObject::moveByDelta(const QPointF& delta) {
  if (!std::isfinite(delta.x()) || !std::isfinite(delta.y()) || delta.isNull()) return;
  const auto container = objectsContainerRef();
  ECUndoGroupGuard group(container ? container->undoManager() : nullptr);
  // With no members there is nothing to carry the move, so the stored position takes it.
  if (m_subObjects.isEmpty()) m_position += delta;
  for (const auto& m : m_subObjects) m->moveByDelta(delta);
}

// Each member is mirrored itself and then moved to the opposite side of the group's centre. With
// that centre at x 50, a member centred at 20 moves by 60 to 80. This counts on a member's own
// mirroring keeping its centre, and the group's centre is read before anything moves.
void ECGroupObject::mirrorMembers(bool horizontal) {
  const QPointF centre = maskRect().center();
  const auto container = objectsContainerRef();
  ECUndoGroupGuard group(container ? container->undoManager() : nullptr);
  for (const auto& m : m_subObjects) {
    const QPointF before = m->maskRect().center();
    if (horizontal) {
      m->mirrorHorizontal();
      m->moveByDelta(QPointF(2 * (centre.x() - before.x()), 0));
    } else {
      m->mirrorVertical();
      m->moveByDelta(QPointF(0, 2 * (centre.y() - before.y())));
    }
  }
}

void ECGroupObject::mirrorHorizontal() { mirrorMembers(true); }
void ECGroupObject::mirrorVertical() { mirrorMembers(false); }

void ECGroupObject::drawContent(QPainter& painter) const {
  for (const auto& m : m_subObjects) {
    if (!m->enabled()) continue;
    painter.save();
    // Opacities multiply down the nesting: a member at 0.5 inside a group drawn at 0.5 is painted
    // at 0.25. Save and restore keep that from reaching the next member.
    painter.setOpacity(painter.opacity() * m->opacity());
    m->drawContent(painter);
    painter.restore();
  }
}

QVariantList ECGroupObject::propertyEditDictionaries() const {
  // Like any object: a new size scales the members into it.
  return ECBaseObject::propertyEditDictionaries();
}

