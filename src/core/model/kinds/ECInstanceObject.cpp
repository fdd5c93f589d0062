#include "ECInstanceObject.h"

#include "ECBackgroundObject.h"
#include "ECGroupObject.h"
#include "ECLocalized.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"
#include "ECValueDescription.h"

#include <QHash>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
// Instances currently being drawn on this thread: a loop that slipped past the checks (damaged data)
// ends here instead of recursing.
thread_local QSet<const ECInstanceObject*> t_drawing;
thread_local int t_copyDepth = 0;
// Instances' outlines computed within the outermost question of this thread (see computeLocalOutlinePath).
struct OutlineMemo {
  int depth = 0;
  QHash<const ECInstanceObject*, QPainterPath> paths;
};
thread_local OutlineMemo t_outlines;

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

// What drawing objects reaches: a group draws its members, an instance its root (as rootOf finds it). Every
// pass is iterative and visits each object and link once, so a chain as long as the input costs its length.
class DrawingGraph {
 public:
  using RootOf = std::function<const ECBaseObject*(const ECInstanceObject&)>;

  DrawingGraph(const QList<const ECBaseObject*>& seeds, const RootOf& rootOf) {
    for (const ECBaseObject* s : seeds) add(s);
    for (qsizetype i = 0; i < qsizetype(m_nodes.size()); ++i) {
      const ECBaseObject* o = m_nodes[i].object;
      if (const auto* group = dynamic_cast<const ECGroupObject*>(o)) {
        for (const auto& m : group->subObjects()) {
          if (m) m_members.push_back({int(i), add(m.get())});
        }
      } else if (const auto* instance = dynamic_cast<const ECInstanceObject*>(o)) {
        if (const ECBaseObject* root = rootOf(*instance)) {
          const int r = add(root);
          m_nodes[i].root = r;
        }
      }
    }
    m_firstMember.assign(m_nodes.size() + 1, 0);
    for (const auto& [parent, member] : m_members) ++m_firstMember[parent + 1];
    for (size_t i = 1; i < m_firstMember.size(); ++i) m_firstMember[i] += m_firstMember[i - 1];
    findLoops();
    measureChains();
  }

  /// Whether the instance's link closes a loop: drawing its root reaches back to the instance.
  bool loops(const ECInstanceObject* instance) const {
    const auto it = m_index.find(instance);
    return it != m_index.end() && m_nodes[it->second].loops;
  }
  /// The instances whose links close loops, in the order of the seeds.
  QList<const ECInstanceObject*> loopingInstances() const {
    QList<const ECInstanceObject*> out;
    for (const Node& n : m_nodes) {
      if (n.loops) out.append(static_cast<const ECInstanceObject*>(n.object));
    }
    return out;
  }
  /// How many instances drawing the object goes through one inside another (0 when none), links that
  /// close loops left out.
  int chainLength(const ECBaseObject* object) const {
    const auto it = m_index.find(object);
    return it == m_index.end() ? 0 : m_nodes[it->second].chain;
  }
  int longestChain() const {
    int longest = 0;
    for (const Node& n : m_nodes) longest = std::max(longest, n.chain);
    return longest;
  }
  /// How many objects drawing the objects draws, each drawn through instances counted once per instance that
  /// draws it (saturating far above any limit). The objects are top-level: a member is counted in its group.
  qint64 drawnObjects(const QList<const ECBaseObject*>& objects) const {
    qint64 total = 0;
    for (const ECBaseObject* o : objects) {
      if (const auto it = m_index.find(o); it != m_index.end()) total = saturatingSum(total, m_nodes[it->second].drawn);
    }
    return total;
  }

 private:
  struct Node {
    const ECBaseObject* object;
    int root = -1;
    bool loops = false;
    int chain = 0;
    qint64 drawn = 1;
  };
  static qint64 saturatingSum(qint64 a, qint64 b) { return std::min(a + b, kSaturated); }
  static constexpr qint64 kSaturated = qint64(1) << 60;

  int add(const ECBaseObject* o) {
    const auto [it, added] = m_index.try_emplace(o, int(m_nodes.size()));
    if (added) m_nodes.push_back({o});
    return it->second;
  }
  // The node's edges: its members, then its root.
  int edgeCount(int v) const { return m_firstMember[v + 1] - m_firstMember[v] + (m_nodes[v].root >= 0 ? 1 : 0); }
  int edge(int v, int k) const {
    const int members = m_firstMember[v + 1] - m_firstMember[v];
    return k < members ? m_members[m_firstMember[v] + k].second : m_nodes[v].root;
  }

  // Strongly connected parts (Tarjan): a link inside one closes a loop. Members alone never loop (a tree).
  void findLoops() {
    const int n = int(m_nodes.size());
    std::vector<int> order(n, -1), low(n, 0), part(n, -1), open;
    std::vector<char> onStack(n, 0);
    std::vector<std::pair<int, int>> frames;  // node, next edge
    int counter = 0, parts = 0;
    for (int s = 0; s < n; ++s) {
      if (order[s] >= 0) continue;
      order[s] = low[s] = counter++;
      open.push_back(s), onStack[s] = 1;
      frames.push_back({s, 0});
      while (!frames.empty()) {
        auto& [v, next] = frames.back();
        if (next < edgeCount(v)) {
          const int w = edge(v, next++);
          if (order[w] < 0) {
            order[w] = low[w] = counter++;
            open.push_back(w), onStack[w] = 1;
            frames.push_back({w, 0});
          } else if (onStack[w]) {
            low[v] = std::min(low[v], order[w]);
          }
          continue;
        }
        const int done = v;
        frames.pop_back();
        if (low[done] == order[done]) {
          int w;
          do {
            w = open.back();
            open.pop_back(), onStack[w] = 0;
            part[w] = parts;
          } while (w != done);
          ++parts;
        }
        if (!frames.empty()) low[frames.back().first] = std::min(low[frames.back().first], low[done]);
      }
    }
    for (int v = 0; v < n; ++v) m_nodes[v].loops = m_nodes[v].root >= 0 && part[v] == part[m_nodes[v].root];
  }

  // Longest chains and objects drawn, children first; without the looping links what is left has no cycle.
  // Each is memoised per object, so a fan-out of instances costs its objects and links, not what it draws.
  void measureChains() {
    const int n = int(m_nodes.size());
    std::vector<char> state(n, 0);  // 0 unseen, 1 children pending, 2 measured
    std::vector<int> stack;
    for (int s = 0; s < n; ++s) {
      if (state[s]) continue;
      stack.push_back(s);
      while (!stack.empty()) {
        const int v = stack.back();
        const int edges = edgeCount(v) - (m_nodes[v].loops ? 1 : 0);
        if (state[v] == 0) {
          state[v] = 1;
          for (int k = 0; k < edges; ++k) {
            if (!state[edge(v, k)]) stack.push_back(edge(v, k));
          }
          continue;
        }
        stack.pop_back();
        if (state[v] == 2) continue;
        int chain = 0;
        qint64 drawn = 1;
        for (int k = 0; k < edges; ++k) {
          const int w = edge(v, k);
          chain = std::max(chain, m_nodes[w].chain + (w == m_nodes[v].root ? 1 : 0));
          drawn = saturatingSum(drawn, m_nodes[w].drawn);
        }
        m_nodes[v].chain = chain;
        m_nodes[v].drawn = drawn;
        state[v] = 2;
      }
    }
  }

  std::vector<Node> m_nodes;
  std::unordered_map<const ECBaseObject*, int> m_index;
  std::vector<std::pair<int, int>> m_members;  // parent, member
  std::vector<int> m_firstMember;
};

// The first object of a tree bearing each identifier, as reading links instances; gathered when first asked.
class ObjectsByIdentifier {
 public:
  explicit ObjectsByIdentifier(const ECObjectsContainer* container) : m_container(container) {}
  explicit ObjectsByIdentifier(const QList<const ECBaseObject*>& objects) : m_filled(true) {
    for (const ECBaseObject* o : objects) add(o);
  }
  const ECBaseObject* find(const QString& identifier) {
    if (identifier.isEmpty()) return nullptr;
    if (!m_filled) {
      m_filled = true;
      if (m_container) {
        for (const auto& o : m_container->allObjectsIncludingSubObjects()) add(o.get());
      }
    }
    return m_objects.value(identifier);
  }

 private:
  void add(const ECBaseObject* o) {
    const QString id = o->uniqueIdentifier();
    if (!m_objects.contains(id)) m_objects.insert(id, o);
  }

  const ECObjectsContainer* m_container = nullptr;
  bool m_filled = false;
  QHash<QString, const ECBaseObject*> m_objects;
};

QString chainedTooDeeply() {
  return ECLocalized::fill(ECLocalizedString(QStringLiteral("_ECInstanceObject_ChainedTooDeeply")),
                           {QLocale().toString(ECLimits::maxInstanceChain)});
}

QList<const ECBaseObject*> pointers(const ECBaseObjectList& objects) {
  QList<const ECBaseObject*> out;
  for (const auto& o : objects) {
    if (o) out.append(o.get());
  }
  return out;
}

// The limit that the top-level objects of the graph break, as the reader checks them; empty when none. The
// objects themselves (ownObjects, every level) are drawn once whatever their instances draw.
QString limitProblem(const DrawingGraph& graph, const QList<const ECBaseObject*>& topLevel, qsizetype ownObjects,
                     const ECArchiveLimits& limits) {
  if (graph.longestChain() > ECLimits::maxInstanceChain) return chainedTooDeeply();
  if (graph.drawnObjects(topLevel) - ownObjects > limits.maxInstanceExpansion) {
    return ECLocalized::fill(ECLocalizedString(QStringLiteral("_ECInstanceObject_DrawsTooMany")),
                             {QLocale().toString(limits.maxInstanceExpansion)});
  }
  return {};
}

QList<const ECBaseObject*> selfAndDescendants(const ECBaseObjectList& objects) {
  QList<const ECBaseObject*> out;
  for (const auto& o : objects) {
    if (!o) continue;
    ECBaseObjectList subtree;
    o->collectSelfAndDescendants(subtree);
    for (const auto& s : subtree) out.append(s.get());
  }
  return out;
}

bool anyInstance(const QList<const ECBaseObject*>& objects) {
  return std::any_of(objects.begin(), objects.end(), [](const ECBaseObject* o) { return dynamic_cast<const ECInstanceObject*>(o); });
}
}  // namespace

// The checks' access to instances' links.
struct ECInstanceLinks {
  // The root the checks follow: the linked one, else the object the identifier names (none for itself).
  static const ECBaseObject* followed(const ECInstanceObject& instance, ObjectsByIdentifier& objects) {
    {
      std::lock_guard lock(rootLinkMutex());
      if (const auto linked = instance.m_root.lock()) return linked.get();  // the container holds it
    }
    const ECBaseObject* named = objects.find(instance.m_rootIdentifier);
    return named == &instance ? nullptr : named;
  }

  // Whether linking instance to candidate would make drawing loop back to it, and the chain it would head.
  static std::pair<bool, int> withRoot(const ECInstanceObject& instance, const ECBaseObject* candidate, ObjectsByIdentifier& objects) {
    const DrawingGraph graph({&instance}, [&](const ECInstanceObject& i) { return &i == &instance ? candidate : followed(i, objects); });
    return {graph.loops(&instance), graph.chainLength(&instance)};
  }

  static void link(const ECInstanceObject& instance, const ECBaseObject* root) {
    std::lock_guard lock(rootLinkMutex());
    instance.stopObservingRootLocked();
    instance.m_root = std::static_pointer_cast<ECBaseObject>(std::const_pointer_cast<ECObject>(root->shared_from_this()));
  }

  // A reference that is never followed again: it is not stored either.
  static void drop(const ECInstanceObject& instance) {
    auto& writable = const_cast<ECInstanceObject&>(instance);
    std::lock_guard lock(rootLinkMutex());
    writable.stopObservingRootLocked();
    writable.m_root.reset();
    writable.m_rootIdentifier.clear();
  }
};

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
  // Not linked yet (the identifier changed since reading): find the root by its identifier, then hold it
  // by identity. The check reads other instances' links, so it runs outside the lock; two workers finding
  // the same root store the same link.
  ObjectsByIdentifier objects(container.get());
  const ECBaseObject* found = objects.find(m_rootIdentifier);
  if (!found || found == this || !isRootKindValid(found)) return nullptr;
  if (const auto [loops, chain] = ECInstanceLinks::withRoot(*this, found, objects); loops || chain > ECLimits::maxInstanceChain) {
    return nullptr;
  }
  const auto root = std::static_pointer_cast<ECBaseObject>(std::const_pointer_cast<ECObject>(found->shared_from_this()));
  std::lock_guard lock(rootLinkMutex());
  m_root = root;
  observeRootLocked(root);
  return root;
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
  ObjectsByIdentifier objects(objectsContainer());
  return candidate && ECInstanceLinks::withRoot(*this, candidate, objects).first;
}

bool ECInstanceObject::isRootKindValid(const ECBaseObject* candidate) {
  return candidate && !dynamic_cast<const ECBackgroundObject*>(candidate) && !isEmbeddedDocument(candidate);
}

bool ECInstanceObject::isRootObjectValidForInstanceObject(const ECBaseObject* candidate) {
  if (!isRootKindValid(candidate)) return false;
  // A root whose drawing loops back on itself cannot be drawn; one heading the longest chain cannot be
  // drawn by another instance.
  ObjectsByIdentifier objects(candidate->objectsContainer());
  const DrawingGraph graph({candidate}, [&](const ECInstanceObject& i) { return ECInstanceLinks::followed(i, objects); });
  const auto* instance = dynamic_cast<const ECInstanceObject*>(candidate);
  return !(instance && graph.loops(instance)) && graph.chainLength(candidate) < ECLimits::maxInstanceChain;
}

QString ECInstanceObject::linkInstancesOfReadObjects(const ECBaseObjectList& objects, const ECArchiveLimits& limits,
                                                     const ECObjectsContainer* container) {
  const QList<const ECBaseObject*> read = selfAndDescendants(objects);
  if (!anyInstance(read)) return {};
  QList<const ECBaseObject*> all = read;
  // What is drawn counts the whole document the objects join.
  QList<const ECBaseObject*> topLevel = pointers(objects);
  if (container) {
    all += selfAndDescendants(container->objects());
    topLevel += pointers(container->objects());
  }
  ObjectsByIdentifier byIdentifier(all);
  // Only what was read is linked; instances already in the container keep the links they have.
  QSet<const ECBaseObject*> isRead(read.begin(), read.end());
  const DrawingGraph graph(topLevel, [&](const ECInstanceObject& i) {
    return isRead.contains(&i) ? byIdentifier.find(i.rootObjectUniqueIdentifier()) : ECInstanceLinks::followed(i, byIdentifier);
  });
  if (QString problem = limitProblem(graph, topLevel, all.size(), limits); !problem.isEmpty()) return problem;
  for (const ECInstanceObject* instance : graph.loopingInstances()) {
    if (!isRead.contains(instance)) continue;
    ECLogging::logFromObject(instance, ECLogging::Error,
                             QStringLiteral("the root \"%1\" draws this instance again; the reference is dropped")
                                 .arg(instance->rootObjectUniqueIdentifier().left(120)));
    ECInstanceLinks::drop(*instance);
  }
  for (const ECBaseObject* o : read) {
    const auto* instance = dynamic_cast<const ECInstanceObject*>(o);
    if (!instance) continue;
    const ECBaseObject* root = byIdentifier.find(instance->rootObjectUniqueIdentifier());
    if (root && isRootKindValid(root)) ECInstanceLinks::link(*instance, root);
  }
  return {};
}

QString ECInstanceObject::limitProblemForStoringObjects(const ECBaseObjectList& objects,
                                                        const ECArchiveLimits& limits) {
  const QList<const ECBaseObject*> all = selfAndDescendants(objects);
  if (!anyInstance(all)) return {};
  // As reading will link them: by identifier.
  ObjectsByIdentifier byIdentifier(all);
  const DrawingGraph graph(all, [&](const ECInstanceObject& i) { return byIdentifier.find(i.rootObjectUniqueIdentifier()); });
  return limitProblem(graph, pointers(objects), all.size(), limits);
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
  // A link to the root that was renewed with the instance stays; any other is found again.
  std::lock_guard lock(rootLinkMutex());
  if (const auto linked = m_root.lock(); !linked || linked->uniqueIdentifier() != *it) m_root.reset();
}

bool ECInstanceObject::hasValidMaskRect() const {
  const auto root = resolveRoot();
  return root && root->hasValidMaskRect() && !size().isEmpty();
}

QPainterPath ECInstanceObject::computeLocalOutlinePath() const {
  // Asking a root for its mask and its outline asks each instance below it several times: within one
  // question every instance's outline is computed once, so a chain costs its length and not a power of it.
  // An instance met again while its own outline is being computed (a loop made by later edits) is empty.
  OutlineMemo& memo = t_outlines;
  if (const auto it = memo.paths.constFind(this); it != memo.paths.constEnd()) return *it;
  memo.paths.insert(this, QPainterPath());
  ++memo.depth;
  const QPainterPath path = computeOutlineFromRoot();
  if (--memo.depth == 0) memo.paths.clear();
  else memo.paths.insert(this, path);
  return path;
}

QPainterPath ECInstanceObject::computeOutlineFromRoot() const {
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
  if (!root || t_drawing.contains(this)) return;
  const QRectF from = root->maskRect();  // empty without a valid mask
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
