// The style stack of an object: every structural change writes the whole list by key, so the registry
// records its exact inverse (the previous list) and announces "filters" once.
#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

namespace {
// Stacking rank of a category: fills at the back, then shading, strokes, effects, shadows and glows.
int stackingRank(const ECBaseFilter& f) {
  switch (ECBaseFilter::principalCategory(f.classInfo())) {
    case ECFilterCategoryFills: return 0;
    case ECFilterCategoryShading: return 1;
    case ECFilterCategoryStrokes: return 2;
    case ECFilterCategoryEffects: return 3;
    case ECFilterCategoryShadowsAndGlows: return 4;
    // A category without a case ranks with the effects, above strokes and below shadows and glows.
    default: return 3;
  }
}

int indexOfFilter(const ECObjectList& list, const ECBaseFilter* filter) {
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].get() == filter) return i;
  }
  return -1;
}

// Mask-replacing fills must stay below every stroke.
bool orderIsAllowed(const ECObjectList& list) {
  // The starting values let a list without such fills or without strokes pass. For fill, stroke,
  // fill the last fill is 2 and the first stroke 1, so the order is refused.
  int lastFill = -1;
  int firstStroke = int(list.size());
  for (int i = 0; i < list.size(); ++i) {
    const auto f = std::dynamic_pointer_cast<ECBaseFilter>(list[i]);
    if (!f) continue;
    const int type = ECBaseFilter::filterType(f->classInfo());
    if (type == ECFilterTypeMaskReplacingFill) lastFill = i;
    if (type == ECFilterTypeStroke && i < firstStroke) firstStroke = i;
  }
  return lastFill < firstStroke;
}
}  // namespace

QList<ECRef<ECBaseFilter>> ECBaseObject::typedFilters() const {
  // Workers plan live objects: the list is read under the lock its writes hold.
  QList<ECRef<ECBaseFilter>> out;
  auto guard = lockState();
  out.reserve(m_filters.size());
  for (const auto& f : m_filters) {
    if (auto typed = std::dynamic_pointer_cast<ECBaseFilter>(f)) out.append(std::move(typed));
  }
  return out;
}

// A filter that already belongs to an object joins as a copy, so it never has two owners.
static ECRef<ECBaseFilter> adoptableFilter(const ECRef<ECBaseFilter>& filter, const ECBaseObject* self) {
  if (!filter) return nullptr;
  const auto owner = filter->object();
  if (owner && owner.get() != self) return filter->copyFilter();
  return filter;
}

void ECBaseObject::addFilter(const ECRef<ECBaseFilter>& filter) {
  auto f = adoptableFilter(filter, this);
  // A distorter is kept in a slot of its own, not in the list, so it is handed to setDistorter.
  if (!f || ECBaseFilter::isDistorterClass(f->classInfo())) {
    if (f) setDistorter(f);
    return;
  }
  if (indexOfFilter(m_filters, f.get()) >= 0) return;
  // The change is made on a copy: editing m_filters itself would leave no previous list for the
  // undo record.
  ECObjectList list = m_filters;
  list.append(f);
  // The owner is set before the list is stored, so that whoever hears of the change finds the
  // style already linked.
  f->setObject(this);
  setFilters(list);
}

void ECBaseObject::addNewlyCreatedFilterAndInsertWhereAppropriate(const ECRef<ECBaseFilter>& filter) {
  auto f = adoptableFilter(filter, this);
  if (!f) return;
  if (ECBaseFilter::isDistorterClass(f->classInfo())) {
    setDistorter(f);
    return;
  }
  if (indexOfFilter(m_filters, f.get()) >= 0) return;
  const int rank = stackingRank(*f);
  int insertAt = 0;
  // Ends just above the last style of equal or lower rank. With ranks 0, 2, 4 in the list, a new
  // stroke of rank 2 goes to index 2, between the old stroke and the shadow.
  for (int i = 0; i < m_filters.size(); ++i) {
    const auto other = std::dynamic_pointer_cast<ECBaseFilter>(m_filters[i]);
    if (other && stackingRank(*other) <= rank) insertAt = i + 1;
  }
  ECObjectList list = m_filters;
  list.insert(insertAt, f);
  f->setObject(this);
  setFilters(list);
}

void ECBaseObject::removeFilter(const ECRef<ECBaseFilter>& filter) {
  if (!filter) return;
  if (m_distorter.get() == filter.get()) {
    setDistorter(nullptr);
    return;
  }
  const int index = indexOfFilter(m_filters, filter.get());
  if (index < 0) return;
  ECObjectList list = m_filters;
  list.removeAt(index);
  setFilters(list);
}

void ECBaseObject::flushFilters() {
  // One group makes both changes a single undo step.
  ECUndoGroupGuard group(undoManagerForRegistration());
  if (!m_filters.isEmpty()) setFilters({});
  if (m_distorter) setDistorter(nullptr);
}

bool ECBaseObject::canMoveFilter(const ECRef<ECBaseFilter>& filter, int toIndex) const {
  if (!filter) return false;
  const int from = indexOfFilter(m_filters, filter.get());
  if (from < 0 || toIndex < 0 || toIndex >= m_filters.size()) return false;
  // Tries the move on a copy and judges the outcome. toIndex is the place after the move: A, B, C
  // with 0 moved to 2 becomes B, C, A.
  ECObjectList list = m_filters;
  list.move(from, toIndex);
  return orderIsAllowed(list);
}

void ECBaseObject::moveFilter(const ECRef<ECBaseFilter>& filter, int toIndex) {
  if (!filter) return;
  const int from = indexOfFilter(m_filters, filter.get());
  if (from < 0 || m_filters.isEmpty()) return;
  // Unlike in canMoveFilter, a target out of range is clamped rather than refused: 9 in a list of
  // three means 2. Landing on the same place writes nothing, so no empty undo step arises.
  const int to = std::clamp(toIndex, 0, int(m_filters.size()) - 1);
  if (to == from) return;
  ECObjectList list = m_filters;
  list.move(from, to);
  setFilters(list);
}

bool ECBaseObject::supportsFilterClass(const ECClassInfo& filterClass) const {
  if (!ECBaseFilter::isFilterClass(filterClass)) return false;
  if (ECBaseFilter::isDistorterClass(filterClass)) return supportsDistorter();
  return true;
}

bool ECBaseObject::hasMaskReplaceFilters() const {
  // typedFilters returns a copy taken under the lock, so the loop itself runs unlocked.
  for (const auto& f : typedFilters()) {
    if (ECBaseFilter::filterType(f->classInfo()) == ECFilterTypeMaskReplacingFill) return true;
  }
  return false;
}

bool ECBaseObject::hasFiltersDependingOnCompositorImages() const {
  for (const auto& f : typedFilters()) {
    if (f->classInfo().attribute(QStringLiteral("dependsOnCompositorImages")).toBool()) return true;
  }
  return false;
}

ECRef<ECBaseFilter> ECBaseObject::distorter() const {
  auto guard = lockState();
  return std::dynamic_pointer_cast<ECBaseFilter>(m_distorter);
}

void ECBaseObject::setDistorter(const ECRef<ECBaseFilter>& distorter) {
  auto d = adoptableFilter(distorter, this);
  // Null passes both checks and clears the slot; a style of another class, or an object without
  // support, leaves the present distorter in place.
  if (d && !ECBaseFilter::isDistorterClass(d->classInfo())) return;
  if (d && !supportsDistorter()) return;
  if (d) d->setObject(this);
  setValueForKey(QStringLiteral("distorter"), QVariant::fromValue(std::static_pointer_cast<ECObject>(d)));
}

void ECBaseObject::styleDidChange() {
  // Does what didChangeValueForKey does after a key change, for a change that no key of this
  // object reports: the drawing becomes stale and the container is told.
  bumpContentIsDirtyMagicNumber();
  if (auto container = m_container.lock()) container->noteObjectChanged(this);
}
