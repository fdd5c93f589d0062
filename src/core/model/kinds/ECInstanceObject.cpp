#include "ECInstanceObject.h"

#include "ECBackgroundObject.h"
#include "ECGroupObject.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECValueDescription.h"

#include <QPainter>
#include <QSet>

#include <mutex>

namespace {
// Instances currently being drawn on this thread: a loop that slipped past the checks (damaged data)
// ends here instead of recursing.
thread_local QSet<const ECInstanceObject*> t_drawing;
thread_local int t_copyDepth = 0;

// Workers planning several instances at once resolve roots lazily: the link fields and the observers
// registered on a shared root are written under this lock. One lock for all instances, because roots
// chain (an instance of an instance) and per-object locks taken in chain order could deadlock. It is
// never held while resolving another instance.
std::mutex& rootLinkMutex() {
  static std::mutex m;
  return m;
}

bool isEmbeddedDocument(const ECBaseObject* o) {
  const ECClassInfo* embedded = ECClassInfo::named(QStringLiteral("ECEmbeddedDocumentObject"));
  return embedded && o->isKindOf(*embedded);
}

// Every object that drawing `from` draws: itself, its members, and the roots of instances among them.
bool drawingReaches(const ECBaseObject* from, const ECBaseObject* target, QSet<const ECBaseObject*>& visited, int depth) {
  if (!from || depth > ECLimits::maxNestingDepth) return depth > ECLimits::maxNestingDepth;
  if (from == target) return true;
  if (visited.contains(from)) return false;
  visited.insert(from);
  if (const auto* group = dynamic_cast<const ECGroupObject*>(from)) {
    for (const auto& m : group->subObjects()) {
      if (drawingReaches(m.get(), target, visited, depth + 1)) return true;
    }
  }
  if (const auto* instance = dynamic_cast<const ECInstanceObject*>(from)) {
    if (drawingReaches(instance->rootObjectOfInstance().get(), target, visited, depth + 1)) return true;
  }
  return false;
}
}  // namespace

const ECClassInfo& ECInstanceObject::staticClassInfo() {
  using I = ECInstanceObject;
  static const ECClassInfo* info =
      ECClassBuilder<I>("ECInstanceObject", &ECBaseObject::staticClassInfo())
          .factory([] { return std::make_shared<ECInstanceObject>(); })
          .field("rootObjectUniqueIdentifier", &I::m_rootIdentifier, {.flags = ECPropertyArchived | ECPropertyCopied})
          .accessor<ECObjectRef>(
              "rootObjectOfInstance", [](const I& i) { return std::static_pointer_cast<ECObject>(i.rootObjectOfInstance()); },
              [](I& i, const ECObjectRef& o) { i.storeRoot(std::dynamic_pointer_cast<ECBaseObject>(o)); },
              {.flags = ECPropertyUndoable | ECPropertyShared,
               .affects = {"rootObjectUniqueIdentifier", "hasAnyContentToPreview", "propertyEditDictionaries"},
               .objectClass = &ECBaseObject::staticClassInfo()})
          .build();
  return *info;
}

ECInstanceObject::ECInstanceObject(ECObjectsContainer* container) : ECBaseObject(container) {}

ECInstanceObject::~ECInstanceObject() { stopObservingRoot(); }

void ECInstanceObject::teardown() {
  stopObservingRoot();
  ECBaseObject::teardown();
}

void ECInstanceObject::observeRootLocked(const ECRef<ECBaseObject>& root) const {
  if (m_observedRoot.lock() == root) return;
  stopObservingRootLocked();
  if (!root || !objectsContainer()) return;  // detached copies draw a snapshot and observe nothing
  m_observedRoot = root;
  ECWeak<ECObject> weakSelf = const_cast<ECInstanceObject*>(this)->weak_from_this();
  for (const ECPropertyDescriptor* d : root->classInfo().allProperties()) {
    m_rootObservations.emplace_back(root, d->key, [weakSelf](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (auto self = std::static_pointer_cast<ECInstanceObject>(weakSelf.lock())) self->rootDidChange();
    });
  }
}

void ECInstanceObject::stopObservingRoot() const {
  std::lock_guard lock(rootLinkMutex());
  stopObservingRootLocked();
}

void ECInstanceObject::stopObservingRootLocked() const {
  m_rootObservations.clear();
  m_observedRoot.reset();
}

void ECInstanceObject::rootDidChange() {
  bumpContentIsDirtyMagicNumber();
  if (const auto container = objectsContainerRef(); container && container->containsObject(this)) container->noteObjectChanged(this);
}

QString ECInstanceObject::displayName() const { return ECLocalizedString(QStringLiteral("_ObjectName_Instance")); }

ECRef<ECBaseObject> ECInstanceObject::resolveRoot() const {
  const auto container = objectsContainerRef();
  if (!container) return m_rootSnapshot;
  ECRef<ECBaseObject> linked;
  {
    std::lock_guard lock(rootLinkMutex());
    linked = m_root.lock();
    if (linked) observeRootLocked(linked);
  }
  if (linked) return container->containsObject(linked.get()) ? linked : nullptr;
  if (m_rootIdentifier.isEmpty()) return nullptr;
  // Read from an archive: find the root by its identifier, then hold it by identity. The checks reach
  // other instances, so they run outside the lock; two workers finding the same root store the same link.
  for (const auto& o : container->allObjectsIncludingSubObjects()) {
    if (o.get() != this && o->uniqueIdentifier() == m_rootIdentifier) {
      if (wouldCreateCycleWithRoot(o.get()) || !isRootObjectValidForInstanceObject(o.get())) return nullptr;
      std::lock_guard lock(rootLinkMutex());
      m_root = o;
      observeRootLocked(o);
      return o;
    }
  }
  return nullptr;
}

ECRef<ECBaseObject> ECInstanceObject::rootObjectOfInstance() const { return resolveRoot(); }

bool ECInstanceObject::isOrphan() const { return !m_rootIdentifier.isEmpty() && !resolveRoot(); }

void ECInstanceObject::storeRoot(const ECRef<ECBaseObject>& root) {
  std::lock_guard lock(rootLinkMutex());
  stopObservingRootLocked();
  m_root = root;
  m_rootIdentifier = root ? root->uniqueIdentifier() : QString();
  m_rootSnapshot.reset();
}

bool ECInstanceObject::wouldCreateCycleWithRoot(const ECBaseObject* candidate) const {
  QSet<const ECBaseObject*> visited;
  return drawingReaches(candidate, this, visited, 0);
}

bool ECInstanceObject::isRootObjectValidForInstanceObject(const ECBaseObject* candidate) {
  if (!candidate) return false;
  if (dynamic_cast<const ECBackgroundObject*>(candidate) || isEmbeddedDocument(candidate)) return false;
  // An instance whose chain of roots loops back (or goes too deep) cannot be drawn.
  if (const auto* instance = dynamic_cast<const ECInstanceObject*>(candidate)) {
    QSet<const ECBaseObject*> visited;
    if (drawingReaches(instance->rootObjectOfInstance().get(), instance, visited, 0)) return false;
  }
  return true;
}

bool ECInstanceObject::needsToWarnAboutOrphanedInstancesWhenDeletingObjects(const ECObjectsContainer& container,
                                                                              const ECBaseObjectList& objects) {
  QSet<const ECBaseObject*> deleted;
  for (const auto& o : objects) {
    if (!o) continue;
    ECBaseObjectList subtree;
    o->collectSelfAndDescendants(subtree);
    for (const auto& s : subtree) deleted.insert(s.get());
  }
  for (const auto& o : container.allObjectsIncludingSubObjects()) {
    const auto* instance = dynamic_cast<const ECInstanceObject*>(o.get());
    if (!instance || deleted.contains(instance)) continue;
    if (deleted.contains(instance->rootObjectOfInstance().get())) return true;
  }
  return false;
}

bool ECInstanceObject::setRootObjectOfInstance(const ECRef<ECBaseObject>& root) {
  if (!root || root.get() == this || !isRootObjectValidForInstanceObject(root.get()) || wouldCreateCycleWithRoot(root.get())) {
    return false;
  }
  if (size().isEmpty() && root->hasValidMaskRect()) {
    // A new instance starts at its root's size (the instance command adds it without resizing).
    storeValueForKey(QStringLiteral("size"), root->maskRect().size());
  }
  setValueForKey(QStringLiteral("rootObjectOfInstance"), ecVariantFromObject(root));
  return true;
}

void ECInstanceObject::retargetRoot(const QHash<QString, QString>& newIdentifierForOld) {
  const auto it = newIdentifierForOld.find(m_rootIdentifier);
  if (it == newIdentifierForOld.end()) return;
  storeValueForKey(QStringLiteral("rootObjectUniqueIdentifier"), *it);
  std::lock_guard lock(rootLinkMutex());
  m_root.reset();
}

bool ECInstanceObject::hasValidMaskRect() const {
  const auto root = resolveRoot();
  return root && root->hasValidMaskRect() && !size().isEmpty();
}

QPainterPath ECInstanceObject::computeLocalOutlinePath() const {
  const auto root = resolveRoot();
  if (!root || !root->hasValidMaskRect()) return QPainterPath();
  const QRectF from = root->maskRect();
  const QSizeF to = size();
  if (from.width() <= 0 || from.height() <= 0) return QPainterPath();
  QTransform map = QTransform::fromTranslate(-from.left(), -from.top());
  map *= QTransform::fromScale(to.width() / from.width(), to.height() / from.height());
  return map.map(root->canvasOutlinePath());
}

void ECInstanceObject::drawContent(QPainter& painter) const {
  const auto root = resolveRoot();
  if (!root || !root->hasValidMaskRect() || t_drawing.contains(this)) return;
  const QRectF from = root->maskRect();
  const QSizeF to = size();
  if (from.width() <= 0 || from.height() <= 0 || to.isEmpty()) return;
  t_drawing.insert(this);
  painter.save();
  QTransform map = QTransform::fromTranslate(-from.left(), -from.top());
  map *= QTransform::fromScale(to.width() / from.width(), to.height() / from.height());
  painter.setTransform(map * objectToCanvasTransform(), true);
  painter.setOpacity(painter.opacity() * root->opacity());
  root->drawContent(painter);
  painter.restore();
  t_drawing.remove(this);
}

void ECInstanceObject::copyExtraStateInto(ECObject& target) const {
  auto& copy = static_cast<ECInstanceObject&>(target);
  const auto root = resolveRoot();
  if (!root || t_copyDepth >= ECLimits::maxNestingDepth) return;
  ++t_copyDepth;
  copy.m_rootSnapshot = root->copyAs<ECBaseObject>();
  --t_copyDepth;
}

QVariantList ECInstanceObject::propertyEditDictionaries() const {
  QVariantList list = ECBaseObject::propertyEditDictionaries();
  if (isOrphan()) {
    list.append(ECValueDescription::label(*this, "orphan", 7000,
                                          ECLocalizedString(QStringLiteral("_ECInstanceObject_OrphanedPlaceholder"))));
  } else {
    list.append(ECValueDescription::editor("ObjectRelationValueEditor", *this, "rootObjectOfInstance", 7000,
                                           "_ECInstanceObject_Root"));
  }
  return list;
}
