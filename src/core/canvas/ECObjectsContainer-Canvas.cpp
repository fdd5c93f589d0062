// The container's ruler guides and grids.

#include "ECBaseSmartGrid.h"
#include "ECObjectsContainer.h"
#include "ECObjectsContainerRulerGuide.h"
#include "ECUndoManager.h"

QList<ECRef<ECObjectsContainerRulerGuide>> ECObjectsContainer::rulerGuides() const {
  QList<ECRef<ECObjectsContainerRulerGuide>> out;
  for (const auto& g : m_rulerGuides) {
    if (auto guide = std::dynamic_pointer_cast<ECObjectsContainerRulerGuide>(g)) out.append(guide);
  }
  return out;
}

// Replaces the whole list without announcing or registering anything. Objects that are not guides,
// and repeats of one already taken, are left out.
void ECObjectsContainer::storeRulerGuides(const ECObjectList& guides) {
  m_rulerGuides.clear();
  for (const auto& g : guides) {
    auto guide = std::dynamic_pointer_cast<ECObjectsContainerRulerGuide>(g);
    if (!guide || m_rulerGuides.contains(g)) continue;
    guide->setObjectsContainer(this);
    m_rulerGuides.append(g);
  }
}

// A null guide or one already in the list changes nothing and leaves no undo step.
void ECObjectsContainer::addRulerGuide(const ECRef<ECObjectsContainerRulerGuide>& guide) {
  if (!guide || m_rulerGuides.contains(guide)) return;
  const QVariant old = QVariant::fromValue(m_rulerGuides);
  // Comes before setPosition because a guide clamps only once it has a container: one at 900 goes
  // to 600 on a canvas 600 wide.
  guide->setObjectsContainer(this);
  {
    // Clamp to this canvas without an undo step of its own.
    ECUndoRegistrationDisabler off(m_undoManager.data());
    guide->setPosition(guide->position());
  }
  m_rulerGuides.append(guide);
  announceChange(QStringLiteral("rulerGuides"), old);
  // Both are held weakly, so the undo step keeps neither alive and does nothing if one is gone.
  ECWeak<ECObject> weakSelf = weak_from_this();
  ECWeak<ECObjectsContainerRulerGuide> weakGuide = guide;
  registerUndo(
      [weakSelf, weakGuide] {
        auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
        if (auto g = weakGuide.lock(); self && g) self->removeRulerGuide(g);
      },
      QStringLiteral("addRulerGuide"));
}

void ECObjectsContainer::removeRulerGuide(const ECRef<ECObjectsContainerRulerGuide>& guide) {
  const int index = int(m_rulerGuides.indexOf(guide));
  if (index < 0) return;
  const QVariant old = QVariant::fromValue(m_rulerGuides);
  m_rulerGuides.removeAt(index);
  announceChange(QStringLiteral("rulerGuides"), old);
  ECWeak<ECObject> weakSelf = weak_from_this();
  // The guide is captured strongly here, unlike in addRulerGuide: the list has just let go of it,
  // and the undo step may be its last owner.
  registerUndo(
      [weakSelf, guide] {
        auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
        if (self) self->addRulerGuide(guide);
      },
      QStringLiteral("removeRulerGuide"));
}

// Keeps the order of the last grid of each class: A1, B1, A2 becomes B1, A2.
void ECObjectsContainer::storeUsedGrids(const ECObjectList& grids) {
  m_usedGrids.clear();
  for (const auto& g : grids) {
    auto grid = std::dynamic_pointer_cast<ECBaseSmartGrid>(g);
    if (!grid) continue;
    // One grid per class: a later one of the same class replaces the earlier.
    m_usedGrids.removeIf([&](const ECObjectRef& o) { return o->classInfo().name() == grid->classInfo().name(); });
    grid->setObjectsContainer(this);
    m_usedGrids.append(g);
  }
}

// The active grid is not stored itself but found by its class name among the remembered ones; an
// empty name means no grid.
ECRef<ECBaseSmartGrid> ECObjectsContainer::grid() const {
  if (m_gridClassName.isEmpty()) return nullptr;
  for (const auto& g : m_usedGrids) {
    if (g->classInfo().name() == m_gridClassName) return std::dynamic_pointer_cast<ECBaseSmartGrid>(g);
  }
  return nullptr;
}

// Finds a remembered grid whether or not it is the active one.
ECRef<ECBaseSmartGrid> ECObjectsContainer::gridForClass(const ECClassInfo& gridClass) const {
  for (const auto& g : m_usedGrids) {
    if (g->classInfo().name() == gridClass.name()) return std::dynamic_pointer_cast<ECBaseSmartGrid>(g);
  }
  return nullptr;
}

void ECObjectsContainer::setGrid(const ECRef<ECBaseSmartGrid>& grid) {
  // Read before the list changes, since a lookup afterwards could already find the new grid of the
  // same class.
  const ECRef<ECBaseSmartGrid> old = this->grid();
  if (grid == old) return;
  if (grid && !m_usedGrids.contains(grid)) {
    // Remembered for its class (not undone: choosing the type again brings these settings back).
    ECObjectList next = m_usedGrids;
    // Works on a copy: storeUsedGrids clears m_usedGrids before it reads its argument, so passing
    // the member itself would lose every grid.
    next.removeIf([&](const ECObjectRef& o) { return o->classInfo().name() == grid->classInfo().name(); });
    next.append(grid);
    storeUsedGrids(next);
    noteObjectChangedWithoutUndo(this);
  }
  // The new grid is already stored at this point, so whoever reads grid() on the change finds it.
  // A null grid gives an empty name and leaves the remembered grids in place.
  const QString name = grid ? grid->classInfo().name() : QString();
  if (name == m_gridClassName) {
    // Another grid of the same class took the old one's place: the class name alone does not change.
    announceChange(QStringLiteral("grid"), QVariant::fromValue(std::static_pointer_cast<ECObject>(old)));
  } else {
    setValueForKey(QStringLiteral("gridClassName"), name);
  }
}
