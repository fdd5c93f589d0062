/*
 * Holds a document's list of colours, merges equal ones and purges those no handle uses. Handles
 * of an added object are found by walking its owned properties, or taken from a set found ahead,
 * and then adopted: each is re-pointed to an equal listed colour, or its own colour joins the
 * list. Look-ups go through an index that is built on demand and dropped when the list changes
 * other than by appending. Re-pointing requests a clean-up, which runs once in a later event turn
 * unless suspended. Only explicit adding and removing registers undo.
 */
#include "ECColorsContainer.h"

#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECUndoManager.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <QVarLengthArray>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace {
ECObjectList toObjectList(const QList<ECRef<ECColor>>& list) {
  ECObjectList out;
  out.reserve(list.size());
  for (const auto& c : list) out.append(c);
  return out;
}

// The mean of the largest and smallest component: r 1, g 0.5, b 0 gives (1 + 0) / 2 = 0.5. Alpha
// plays no part.
float lightnessOf(const ECColor& c) {
  return (std::max({c.r(), c.g(), c.b()}) + std::min({c.r(), c.g(), c.b()})) / 2.0f;
}

// The objects a walk has entered. Most walks (one object with its styles) see a handful, which a short list
// answers without building a set; a group of thousands switches to one.
class VisitedObjects {
 public:
  /// False when object was entered before.
  bool enter(const ECObject* object) {
    // Once the set is in use it holds everything entered so far, so the short list need not be
    // searched any more.
    if (!m_many.isEmpty()) {
      if (m_many.contains(object)) return false;
      m_many.insert(object);
      return true;
    }
    if (std::find(m_few.cbegin(), m_few.cend(), object) != m_few.cend()) return false;
    // Appending only below capacity keeps the list in its inline storage of 32. The 33rd distinct
    // object moves all of them to the set.
    if (m_few.size() < m_few.capacity()) {
      m_few.append(object);
      return true;
    }
    for (const ECObject* o : std::as_const(m_few)) m_many.insert(o);
    m_many.insert(object);
    return true;
  }

 private:
  QVarLengthArray<const ECObject*, 32> m_few;
  QSet<const ECObject*> m_many;
};

// Walks depth first through the properties an object owns and gathers the colour handles in
// property order. The visited set ends cycles and keeps a handle reached by two paths from being
// listed twice; the depth limit bounds the recursion.
void collectHandles(ECObject& object, const ECClassInfo* stopAt, bool isRoot, VisitedObjects& visited,
                    QList<ECRef<ECColorHandle>>& out, int depth) {
  if (depth > ECLimits::maxNestingDepth || !visited.enter(&object)) return;
  if (auto* handle = dynamic_cast<ECColorHandle*>(&object)) {
    // A handle that no shared pointer owns gives an empty reference here and is left out. In
    // either case the walk does not go on into the handle's colour.
    if (auto ref = std::static_pointer_cast<ECColorHandle>(handle->weak_from_this().lock())) out.append(ref);
    return;
  }
  // Nested objects of the stop class keep their handles to themselves. The root is exempt, or a
  // walk that starts at such an object would find nothing.
  if (!isRoot && stopAt && object.isKindOf(*stopAt)) return;
  for (const ECPropertyDescriptor* d : object.classInfo().allProperties()) {
    // Shared values (labels, patterns) and computed back references are not the object's own.
    if (d->has(ECPropertyShared) || d->has(ECPropertyReadOnly)) continue;
    // Only properties that hold an object or a list of objects can lead to a handle. Testing the
    // type first avoids calling getters for plain values.
    const bool single = d->type == QMetaType::fromType<ECObjectRef>();
    const bool list = d->type == QMetaType::fromType<ECObjectList>();
    if (!single && !list) continue;
    const QVariant v = d->getter(object);
    if (single) {
      if (const auto child = v.value<ECObjectRef>()) collectHandles(*child, stopAt, false, visited, out, depth + 1);
    } else {
      for (const auto& child : v.value<ECObjectList>()) {
        if (child) collectHandles(*child, stopAt, false, visited, out, depth + 1);
      }
    }
  }
}

// Equal components give equal keys (−0 and +0 included); candidates are still compared exactly.
size_t componentsKey(const ECColor& c) {
  auto bits = [](float v) {
    // Adding +0 turns −0 into +0 and leaves other numbers as they are. Without it the two zeros,
    // which compare equal, would have different bits and so different keys.
    v += 0.0f;
    quint32 b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  return qHashMulti(0, bits(c.r()), bits(c.g()), bits(c.b()), bits(c.a()));
}

// Fewer colours left by adopted handles are freed on the spot: a worker would cost more than it saves.
constexpr size_t kCopiesFreedElsewhere = 256;

// False as well when there is no application object, so code run without one never schedules a
// timer.
bool onMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}
}  // namespace

const ECClassInfo& ECColorsContainer::staticClassInfo() {
  using C = ECColorsContainer;
  static const ECClassInfo* info =
      ECClassBuilder<C>("ECColorsContainer", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<ECColorsContainer>(); })
          .accessor<ECObjectList>(
              "colors", [](const C& c) { return toObjectList(c.m_colors); },
              [](C& c, const ECObjectList& list) {
                QList<ECRef<ECColor>> colors;
                for (const auto& o : list) {
                  // Entries that are null or not colours are dropped, so storeColors receives only
                  // real ones.
                  if (auto color = std::dynamic_pointer_cast<ECColor>(o)) colors.append(color);
                }
                c.storeColors(colors);
              },
              {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned})
          .build();
  return *info;
}

ECColorsContainer::ECColorsContainer() = default;

ECColorsContainer::~ECColorsContainer() = default;

void ECColorsContainer::teardown() {
  for (const auto& c : m_colors) c->setColorsContainer(nullptr);
  // Destroying the context object also cancels a single-shot clean-up still waiting on it.
  m_timerContext.reset();
  ECObject::teardown();
}

// Replaces the whole list without a notice or undo. Colours that leave it lose their container,
// those in both lists keep it, and of duplicates the first stays: A, B, A is stored as A, B.
void ECColorsContainer::storeColors(const QList<ECRef<ECColor>>& colors) {
  for (const auto& old : m_colors) {
    if (!colors.contains(old)) old->setColorsContainer(nullptr);
  }
  m_colors.clear();
  m_indexValid = false;
  QSet<const ECColor*> seen;
  for (const auto& c : colors) {
    if (!c || seen.contains(c.get())) continue;
    seen.insert(c.get());
    c->setColorsContainer(this);
    m_colors.append(c);
  }
}

// Rebuilds both look-ups from m_colors. They hold raw pointers, which the list's own references
// keep valid, so whoever takes a colour out must clear m_indexValid. Buckets are filled in list
// order, which equalColor relies on when it has to choose.
void ECColorsContainer::ensureIndex() const {
  if (m_indexValid) return;
  m_byComponents.clear();
  m_members.clear();
  m_members.reserve(m_colors.size());
  for (const auto& c : m_colors) {
    m_byComponents[componentsKey(*c)].append(c.get());
    m_members.insert(c.get());
  }
  m_indexValid = true;
}

bool ECColorsContainer::containsColor(const ECColor* color) const {
  ensureIndex();
  return m_members.contains(color);
}

void ECColorsContainer::announceColorsList(const QVariant& old) {
  // Nobody to tell: building the new list for announceChange would cost as much as the old one.
  if (!hasObservers()) {
    // Subclass or base handling of the change still runs, but with an empty new value.
    didChangeValueForKey(QStringLiteral("colors"), old, QVariant());
    return;
  }
  announceChange(QStringLiteral("colors"), old);
}

ECObjectsContainer* ECColorsContainer::objectsContainer() const {
  return static_cast<ECObjectsContainer*>(m_objectsContainer.lock().get());
}

void ECColorsContainer::setObjectsContainer(ECObjectsContainer* container) {
  if (container) m_objectsContainer = container->weak_from_this();
  else m_objectsContainer.reset();
}

ECUndoManager* ECColorsContainer::undoManager() const {
  auto* c = objectsContainer();
  return c ? c->undoManager() : nullptr;
}

void ECColorsContainer::announceColorsChanged() { announceChange(QStringLiteral("colors"), QVariant()); }

// --- Adding and removing ---------------------------------------------------------------------------------

void ECColorsContainer::insertColorRaw(const ECRef<ECColor>& color, int index) {
  // Taken before the list changes, and only if someone watches, since it copies every reference.
  const QVariant old = hasObservers() ? QVariant::fromValue(toObjectList(m_colors)) : QVariant();
  // An undo may bring back an index from a time when the list was longer: index 9 in a list of 4
  // becomes 4, an append.
  const qsizetype at = std::clamp<qsizetype>(index, 0, m_colors.size());
  const bool appended = at == m_colors.size();
  {
    auto guard = lockState();
    m_colors.insert(at, color);
  }
  // An appended colour belongs at the end of its bucket, so a valid index can be extended. An
  // insertion further forward could break the buckets' list order, so the index is rebuilt at the
  // next look-up.
  if (m_indexValid && appended) {
    m_byComponents[componentsKey(*color)].append(color.get());
    m_members.insert(color.get());
  } else {
    m_indexValid = false;
  }
  color->setColorsContainer(this);
  announceColorsList(old);
}

void ECColorsContainer::removeColorRaw(const ECRef<ECColor>& color) {
  const QVariant old = hasObservers() ? QVariant::fromValue(toObjectList(m_colors)) : QVariant();
  {
    auto guard = lockState();
    // A colour that is not listed leaves its container and the index untouched, and nothing is
    // announced.
    if (!m_colors.removeOne(color)) return;
  }
  m_indexValid = false;
  color->setColorsContainer(nullptr);
  announceColorsList(old);
}

// The quiet way in, used when a handle brings its colour along: no undo step is registered, unlike
// in addColor.
void ECColorsContainer::insertColorIfMissing(const ECRef<ECColor>& color) {
  if (!color || containsColor(color.get())) return;
  insertColorRaw(color, int(m_colors.size()));
}

void ECColorsContainer::addColor(const ECRef<ECColor>& color) {
  if (!color || containsColor(color.get())) return;
  // A colour has one container at a time. Taking it over here would leave it in the other list
  // while it names this one.
  if (auto* other = color->colorsContainer(); other && other != this) {
    ECLogging::logFromObject(this, ECLogging::Error, QStringLiteral("colour of another container not added"));
    return;
  }
  insertColorRaw(color, int(m_colors.size()));
  ECWeak<ECObject> weakSelf = weak_from_this();
  registerUndo(
      [weakSelf, color] {
        if (auto self = std::static_pointer_cast<ECColorsContainer>(weakSelf.lock())) self->removeColor(color);
      },
      QStringLiteral("add color"));
}

ECRef<ECColor> ECColorsContainer::newColor() {
  auto color = std::make_shared<ECColor>();
  // A swatch the user asked for: kept by clean-up until removed. Set while free, so no undo of its own.
  color->setIsUserCreated(true);
  addColor(color);
  return color;
}

bool ECColorsContainer::removeColor(const ECRef<ECColor>& color) {
  const int index = int(m_colors.indexOf(color));
  if (index < 0) return false;
  // Handles still point at the colour, and removing it would leave them with one that is not
  // listed. This also holds when an undone add arrives here.
  if (color->usageCount() > 0) {
    ECLogging::logFromObject(this, ECLogging::Error, QStringLiteral("a colour in use is not removed"));
    return false;
  }
  removeColorRaw(color);
  ECWeak<ECObject> weakSelf = weak_from_this();
  registerUndo(
      [weakSelf, color, index] {
        auto self = std::static_pointer_cast<ECColorsContainer>(weakSelf.lock());
        // The colour may have come back by another way in the meantime, and a second insertion
        // would list it twice.
        if (!self || self->containsColor(color.get())) return;
        self->insertColorRaw(color, index);
        ECWeak<ECObject> again = self;
        // The raw insertion registers nothing itself, so the opposite step is given here. It calls
        // removeColor, which registers the re-insertion again.
        self->registerUndo(
            [again, color] {
              if (auto s = std::static_pointer_cast<ECColorsContainer>(again.lock())) s->removeColor(color);
            },
            QStringLiteral("remove color"));
      },
      QStringLiteral("remove color"));
  return true;
}

// Finds another listed colour with the same components. The key only narrows the search, as
// different components may share one. A user-created match wins over earlier automatic ones;
// otherwise the first in list order is taken, so repeated calls merge into the same colour.
ECColor* ECColorsContainer::equalColor(const ECColor& color) const {
  ensureIndex();
  const auto it = m_byComponents.constFind(componentsKey(color));
  if (it == m_byComponents.cend()) return nullptr;
  ECColor* found = nullptr;
  for (ECColor* c : *it) {
    if (c == &color || !c->hasSameComponentsAs(color)) continue;
    if (c->isUserCreated()) return c;
    if (!found) found = c;
  }
  return found;
}

ECRef<ECColor> ECColorsContainer::colorWithSameComponentsAs(const ECColor& color) const {
  ECColor* found = equalColor(color);
  return found ? found->sharedAs<ECColor>() : nullptr;
}

// --- Clean-up --------------------------------------------------------------------------------------------

void ECColorsContainer::cleanUp() {
  // The request is not lost: the last resume either cleans up or schedules it.
  if (m_suspendCount > 0) return;
  // Gathered first because m_colors cannot be changed while it is being iterated. The list also
  // keeps the colours alive until their container has been cleared and the change announced.
  QList<ECRef<ECColor>> unused;
  for (const auto& c : m_colors) {
    if (!c->isUserCreated() && c->usageCount() == 0) unused.append(c);
  }
  if (unused.isEmpty()) return;
  const QVariant old = QVariant::fromValue(toObjectList(m_colors));
  {
    auto guard = lockState();
    for (const auto& c : unused) m_colors.removeOne(c);
  }
  m_indexValid = false;
  for (const auto& c : unused) c->setColorsContainer(nullptr);
  announceChange(QStringLiteral("colors"), old);
}

void ECColorsContainer::setNeedsCleanUp() {
  // Only a container on the main thread has an event turn to wait for; worker copies are never purged.
  if (m_cleanUpScheduled || !onMainThread()) return;
  // Further requests before the timer fires are absorbed by this flag, so re-pointing hundreds of
  // handles in one turn costs a single purge.
  m_cleanUpScheduled = true;
  if (!m_timerContext) m_timerContext = std::make_unique<QObject>();
  ECWeak<ECObject> weakSelf = weak_from_this();
  // With no delay the purge still waits for the event loop, so a colour unused only in the middle
  // of an operation can be in use again by then.
  QTimer::singleShot(0, m_timerContext.get(), [weakSelf] {
    auto self = std::static_pointer_cast<ECColorsContainer>(weakSelf.lock());
    if (!self) return;
    // Cleared before the purge, so a request made while it runs schedules another turn.
    self->m_cleanUpScheduled = false;
    self->cleanUp();
  });
}

void ECColorsContainer::suspendCleaningUpColors() { ++m_suspendCount; }

void ECColorsContainer::resumeCleaningUpColors() { resumeCleaningUpColorsAndCleanUpIfSuspendCountIsZero(false); }

void ECColorsContainer::resumeCleaningUpColorsAndCleanUpIfSuspendCountIsZero(bool cleanUpNow) {
  // Stops the count from going below zero, which would make a later suspend ineffective.
  if (m_suspendCount == 0) {
    ECLogging::logFromObject(this, ECLogging::Error, QStringLiteral("resume without suspend"));
    return;
  }
  // Suspensions nest: after two suspends the first resume only lowers the count to 1, and the
  // second lets clean-up run.
  if (--m_suspendCount > 0) return;
  if (cleanUpNow) cleanUp();
  else setNeedsCleanUp();
}

// --- Handles of objects ----------------------------------------------------------------------------------

QList<ECRef<ECColorHandle>> ECColorsContainer::colorHandlesOwnedBy(ECObject& object, const ECClassInfo* stopAt) {
  QList<ECRef<ECColorHandle>> out;
  VisitedObjects visited;
  collectHandles(object, stopAt, true, visited, out, 0);
  return out;
}

namespace {
// One set per thread, so a set put to use on one thread does not affect adoption on another.
thread_local ECColorsContainer::HandlesFoundAhead* t_handlesFoundAhead = nullptr;
}  // namespace

// Puts a set to use for the life of this object and remembers the one before it. Nested uses must
// end in reverse order, as scopes do. A null set changes nothing, neither here nor in the
// destructor.
ECColorsContainer::HandlesFoundAhead::Use::Use(HandlesFoundAhead* found)
    : m_previous(t_handlesFoundAhead), m_set(found) {
  if (m_set) t_handlesFoundAhead = found;
}

ECColorsContainer::HandlesFoundAhead::Use::~Use() {
  if (m_set) t_handlesFoundAhead = m_previous;
}

// Uses the handles found ahead for this object if there are any, and otherwise walks it. Found
// handles are only gathered while an AdoptingTogether is alive, so many objects are adopted in one
// pass; in all other cases adoption happens before this returns.
void ECColorsContainer::adoptColorHandlesOfObject(ECObject& object) {
  QList<ECRef<ECColorHandle>> handles;
  bool found = false;
  if (HandlesFoundAhead* ahead = t_handlesFoundAhead) {
    // Taken, not copied: an object adopted again is walked as before.
    if (const auto it = ahead->m_byObject.find(&object); it != ahead->m_byObject.end()) {
      handles = std::move(*it);
      // The key is an object's address, so an entry left behind could also be matched by a later
      // object at the same address.
      ahead->m_byObject.erase(it);
      found = true;
    }
  }
  if (found && m_adoptingTogether > 0) {
    m_gathered.append(std::move(handles));
    return;
  }
  if (!found) handles = colorHandlesOwnedBy(object);
  // Walked here, its handles are adopted while they are in the cache; those gathered before go first.
  adoptGatheredColorHandles();
  adoptColorHandles(handles, found);
}

void ECColorsContainer::adoptGatheredColorHandles() {
  if (m_gathered.isEmpty()) return;
  // Moved out and cleared before adopting: adoption can run watchers, and one that gathers more
  // handles must not change the list being worked through.
  const QList<ECRef<ECColorHandle>> handles = std::move(m_gathered);
  m_gathered.clear();
  adoptColorHandles(handles, true);
}

// Opens a scope in which found handles are gathered. The shared reference keeps the container
// alive until the scope ends; a null container makes the scope do nothing.
ECColorsContainer::AdoptingTogether::AdoptingTogether(ECColorsContainer* colors)
    : m_colors(colors ? colors->sharedAs<ECColorsContainer>() : nullptr) {
  if (m_colors) ++m_colors->m_adoptingTogether;
}

ECColorsContainer::AdoptingTogether::~AdoptingTogether() {
  // Only the outermost scope adopts what was gathered, so scopes may be nested.
  if (m_colors && --m_colors->m_adoptingTogether == 0) m_colors->adoptGatheredColorHandles();
}

void ECColorsContainer::adoptColorHandles(const QList<ECRef<ECColorHandle>>& handles, bool madeElsewhere) {
  // Opening or importing re-homes a handle per style, each with its own copy of a colour listed here: the
  // unwatched ones are re-pointed without the checks and notices setColorsContainer makes, and their copies
  // freed together. Anything that may run a watcher (a watched handle or colour, a colour to add to a watched
  // list) or that could change an answer (a colour listed here that names another container) is left to
  // setColorsContainer, so what happens is what adopting one handle at a time does.
  std::vector<ECRef<ECColor>> left;
  bool repointed = false;
  const ECWeak<ECObject> self = weak_from_this();
  for (const auto& handle : handles) {
    if (!handle || handle->m_staysFree) continue;
    ECColor* color = handle->m_color.get();
    // The colour is already at home here, for instance shared with a handle adopted earlier, so
    // only the handle's own link has to be set.
    if (color->colorsContainer() == this) {
      handle->m_container = self;
      continue;
    }
    const bool inTurn = handle->hasObservers() || color->hasObservers() || containsColor(color);
    ECColor* same = inTurn ? nullptr : equalColor(*color);
    // The first of several equal colours joins the list and the index, and the rest find it there:
    // of 1000 unwatched handles with their own copies of one new red, the first inserts its copy
    // and 999 are re-pointed to it.
    if (!inTurn && !same && !hasObservers()) {
      handle->m_container = self;
      insertColorRaw(handle->m_color, int(m_colors.size()));
      continue;
    }
    if (inTurn || !same || same->hasObservers()) {
      handle->setColorsContainer(this);
      continue;
    }
    handle->m_container = self;
    {
      auto guard = handle->lockState();
      // The old colour moves into the list of left ones, so it is not destroyed under the lock and
      // the raw pointer in color stays valid for detachHandle.
      left.push_back(std::exchange(handle->m_color, std::static_pointer_cast<ECColor>(same->shared_from_this())));
    }
    color->detachHandle(handle.get());
    same->attachHandle(handle.get());
    // One request is enough for the whole pass, so the later re-pointings skip the call.
    if (!repointed) setNeedsCleanUp();
    repointed = true;
  }
  // Freeing copies that reading threads made is a good part of adopting their handles here (their heaps'
  // locks, memory out of this thread's cache): a worker does it. Copies made here are freed here, warm.
  if (madeElsewhere && left.size() >= kCopiesFreedElsewhere)
    ecReleaseElsewhere(std::make_shared<std::vector<ECRef<ECColor>>>(std::move(left)));
}

// --- Sorting ----------------------------------------------------------------------------------------------

QList<ECRef<ECColor>> ECColorsContainer::sortedBy(const std::function<bool(const ECColor&, const ECColor&)>& less) const {
  // Sorts a copy, so the document's own order stays as it is. Colours that less ranks equal, asked
  // both ways round, are ordered by falling usage, and those with equal usage too keep their list
  // order.
  QList<ECRef<ECColor>> out = m_colors;
  std::stable_sort(out.begin(), out.end(), [&](const ECRef<ECColor>& x, const ECRef<ECColor>& y) {
    if (less(*x, *y)) return true;
    if (less(*y, *x)) return false;
    return x->usageCount() > y->usageCount();
  });
  return out;
}

QList<ECRef<ECColor>> ECColorsContainer::colorsSortedByUsage() const {
  // With no colour before another, every pair falls through to the usage comparison.
  return sortedBy([](const ECColor&, const ECColor&) { return false; });
}

QList<ECRef<ECColor>> ECColorsContainer::colorsSortedByHue() const {
  return sortedBy([](const ECColor& x, const ECColor& y) {
    float hx, sx, vx, hy, sy, vy;
    x.hsv(&hx, &sx, &vx);
    y.hsv(&hy, &sy, &vy);
    // Rising hue. Colours with the same hue, such as shades of one red, follow each other by
    // usage.
    return hx < hy;
  });
}

QList<ECRef<ECColor>> ECColorsContainer::colorsSortedBySaturation() const {
  return sortedBy([](const ECColor& x, const ECColor& y) {
    float hx, sx, vx, hy, sy, vy;
    x.hsv(&hx, &sx, &vx);
    y.hsv(&hy, &sy, &vy);
    // Compared the other way round, so the most saturated colours come first.
    return sx > sy;
  });
}

QList<ECRef<ECColor>> ECColorsContainer::colorsSortedByLightness() const {
  // The lightest come first: white with 1 stands before a pure red with 0.5 and black with 0.
  return sortedBy([](const ECColor& x, const ECColor& y) { return lightnessOf(x) > lightnessOf(y); });
}

QList<ECRef<ECColor>> ECColorsContainer::autogeneratedColorsSortedByUsage() const {
  QList<ECRef<ECColor>> out = colorsSortedByUsage();
  // Filtering after the sort keeps the order by usage among the colours that remain.
  out.removeIf([](const ECRef<ECColor>& c) { return c->isUserCreated(); });
  return out;
}

QList<ECRef<ECColor>> ECColorsContainer::userCreatedColorsSortedByUsage() const {
  QList<ECRef<ECColor>> out = colorsSortedByUsage();
  out.removeIf([](const ECRef<ECColor>& c) { return !c->isUserCreated(); });
  return out;
}
