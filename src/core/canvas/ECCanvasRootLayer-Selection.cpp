// The selection: kept in selection order, limited to objects of the shown container.

#include "ECCanvasRootLayer.h"
#include "ECCanvasRootLayerPrivate.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECObjectToPathConversion.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECRenderPlanner.h"
#include "ECUndoManager.h"

#include <QPointer>
#include <QSet>

// Holds the selection's edits, its undo replay, the commands that act on selected objects, and the
// hit test that selection steers. The set, add, remove, prune, select-all, Tab, delete and convert
// paths build a candidate list and hand it to applySelection, which drops nulls and repeats, swaps
// the list, bumps m_selectionSerial, and only then repaints and notifies. That serial, together
// with the container's tree and rendering counters, tells selectionMeasures when its cached roots
// and mask rects are stale. Membership in the container is checked by callers, not by
// applySelection. objectAtPoint reads the selection back to decide how deep into groups a click
// reaches.
void ECCanvasRootLayer::applySelection(ECBaseObjectList next) {
  // No repeats, first occurrence wins.
  QSet<const ECBaseObject*> seen;
  ECBaseObjectList unique;
  unique.reserve(next.size());
  for (const auto& o : next) {
    if (o && !seen.contains(o.get())) {
      seen.insert(o.get());
      unique.append(o);
    }
  }
  // Order counts here: going from [A, B] to [B, A] is a change and notifies, while the same
  // objects in the same order return without repaint or callbacks.
  if (unique == m_selection) return;
  ECObjectList old;
  for (const auto& o : m_selection) old.append(o);
  const ECBaseObjectList before = m_selection;
  m_selection = unique;
  ++m_selectionSerial;
  beginDirtyBatch();  // selecting everything asks for a rectangle per object
  // Both lists are invalidated, so decorations disappear from objects that left the selection and
  // appear on those that joined.
  setNeedsDisplayForObjects(before);
  setNeedsDisplayForObjects(m_selection);
  selectionDecorationMayHaveChanged();
  endDirtyBatch();
  announceChange(QStringLiteral("selectedObjects"), QVariant::fromValue(old));
  // Delegates may register or unregister during a callback, so the loop walks a copy and checks
  // the live list before each call; one removed by an earlier delegate is not called.
  const auto snapshot = m_delegates;
  for (auto* d : snapshot) {
    if (m_delegates.contains(d)) d->selectedObjectsDidChange();
  }
}

void ECCanvasRootLayer::pruneSelection() {
  if (m_selection.isEmpty()) return;
  ECBaseObjectList kept;
  for (const auto& o : m_selection) {
    if (m_container && m_container->containsObject(o.get())) kept.append(o);
  }
  // The kept list is a subsequence of the selection, so equal sizes mean nothing was dropped.
  if (kept.size() != m_selection.size()) applySelection(kept);
}

// Returns the shared cache, refreshed in two stages: roots follow selection and tree, while bounds
// and masks are refreshed only when drawn is true. A caller passing false must not index masks,
// which may still be empty.
ECCanvasRootLayer::SelectionMeasures& ECCanvasRootLayer::selectionMeasures(bool drawn) const {
  SelectionMeasures& m = m_measures;
  // Which group holds an object changes only with the tree; any change of what an object covers is logged.
  const qint64 tree = m_container ? m_container->treeSerial() : 0;
  if (m.selection != m_selectionSerial || m.tree != tree) {
    ECBaseObjectList roots;
    QSet<const ECBaseObject*> seen;
    for (const auto& o : m_selection) {
      ECBaseObjectRef root = o;
      for (const auto& g : o->allEnclosingGroupObjects()) root = g;  // innermost first: the last is top level
      if (!seen.contains(root.get())) {
        seen.insert(root.get());
        roots.append(root);
      }
    }
    // The -1 marks the drawing stage as not yet measured for this selection, so the next drawn
    // request sizes masks to match it.
    m = SelectionMeasures{m_selectionSerial, tree, -1, std::move(roots), std::nullopt, {}};
  }
  if (drawn) {
    const qint64 drawing = m_container ? m_container->topLevelRenderingLogEnd() : 0;
    if (m.drawing != drawing) {
      m.drawing = drawing;
      m.bounds.reset();
      // One empty slot per selected object; selectedMaskRect fills each on first use.
      m.masks.assign(size_t(m_selection.size()), std::nullopt);
    }
  }
  return m;
}

ECBaseObjectList ECCanvasRootLayer::allSelectedRootObjects() const { return selectionMeasures(false).roots; }

// The index is a position in m_selection and must be in range, as neither list is checked.
QRectF ECCanvasRootLayer::selectedMaskRect(qsizetype index) const {
  SelectionMeasures& m = selectionMeasures(true);
  std::optional<QRectF>& mask = m.masks[size_t(index)];
  if (!mask) mask = m_selection[index]->maskRect();
  return *mask;
}

// No list, or no container, clears the selection.
void ECCanvasRootLayer::setSelectedObjects(const std::optional<ECBaseObjectList>& objects) {
  ECBaseObjectList next;
  if (objects && m_container) {
    for (const auto& o : *objects) {
      if (o && m_container->containsObject(o.get())) next.append(o);
    }
  }
  applySelection(next);
}

// Objects already selected keep their place: adding [B, C] to [A, B] gives [A, B, C].
void ECCanvasRootLayer::addObjectsToSelectedObjects(const ECBaseObjectList& objects) {
  ECBaseObjectList next = m_selection;
  for (const auto& o : objects) {
    if (o && m_container && m_container->containsObject(o.get())) next.append(o);
  }
  applySelection(next);
}

void ECCanvasRootLayer::removeObjectsFromSelectedObjects(const ECBaseObjectList& objects) {
  QSet<const ECBaseObject*> gone;
  for (const auto& o : objects) gone.insert(o.get());
  ECBaseObjectList next;
  for (const auto& o : m_selection) {
    if (!gone.contains(o.get())) next.append(o);
  }
  applySelection(next);
}

namespace {
// A step that selects its objects when replayed and leaves its mirror for the other direction. The
// selection waits for the whole entry: the objects come back in steps that run before or after this one.
void registerSelectionStep(ECUndoManager* manager, const QPointer<ECCanvasRootLayer>& layer,
                           const ECBaseObjectList& shown, const ECBaseObjectList& other) {
  manager->registerUndoWithTarget(layer.data(), [manager, layer, shown, other] {
    // setSelectedObjects drops objects the container does not hold, so running it before the entry
    // finishes could lose ones about to return.
    manager->performAfterReplay([layer, shown] {
      if (layer) layer->setSelectedObjects(shown);
    });
    // Swapping the lists makes undo and redo alternate: undo selects before and registers after,
    // redo selects after and registers before again.
    registerSelectionStep(manager, layer, other, shown);
  });
}
}  // namespace

void ECCanvasRootLayer::registerSelectionForUndo(const ECBaseObjectList& before, const ECBaseObjectList& after) {
  if (ECUndoManager* manager = undoManager())
    registerSelectionStep(manager, QPointer<ECCanvasRootLayer>(this), before, after);
}

bool ECCanvasRootLayer::isObjectSelected(const ECBaseObject* object) const {
  for (const auto& o : m_selection) {
    if (o.get() == object) return true;
  }
  return false;
}

bool ECCanvasRootLayer::isObjectShown(const ECBaseObject* object) const {
  if (!object || !m_container) return false;
  if (!object->visible()) return false;
  const ECRenderSettings s = ecRenderSettingsForContainer(*m_container);
  // Labels decide through the top-level ancestor, as the compositor draws.
  const ECBaseObject* root = object;
  for (const auto& g : object->allEnclosingGroupObjects()) root = g.get();
  return ECRenderPlanner::isShown(*root, s);
}

void ECCanvasRootLayer::selectAll() {
  if (!m_container || !m_userEditible) return;
  ECBaseObjectList next;
  // Takes top-level objects only, so a group is selected as a unit, without its members.
  for (const auto& o : m_container->objects()) {
    if (!o->locked() && isObjectShown(o.get())) next.append(o);
  }
  applySelection(next);
}

bool ECCanvasRootLayer::selectNextObjectForTabKey(bool forward) {
  if (!m_container || !m_userEditible) return false;
  const ECBaseObjectList list = m_container->allUnlockedObjectsIncludingSubObjects();
  if (list.isEmpty()) return false;
  qsizetype index = -1;
  if (!m_selection.isEmpty()) {
    const ECBaseObject* last = m_selection.last().get();
    for (qsizetype i = 0; i < list.size(); ++i) {
      if (list[i].get() == last) index = i;
    }
  }
  ECBaseObjectRef candidate;
  // With no selection, or a last selected object missing from the list, Tab starts at the list's
  // last entry in either direction.
  if (index < 0) {
    candidate = list.last();
  } else {
    index += forward ? 1 : -1;
    // Wraps at both ends: with three objects, forward from 2 gives 3, then 0; backward from 0
    // gives -1, then 2.
    if (index >= list.size()) index = 0;
    if (index < 0) index = list.size() - 1;
    candidate = list[index];
  }
  applySelection({candidate});
  return true;
}

void ECCanvasRootLayer::deleteSelection() {
  if (!m_userEditible || !m_container) return;
  if (m_toolMode) {
    m_toolMode->toolModeDeleteSelection();
    setNeedsDisplay();
    return;
  }
  if (m_drag) cancelCurrentMouseAction();
  // Members of a selected group go with it; remove each subtree once.
  ECBaseObjectList toRemove;
  for (const auto& o : m_selection) {
    bool insideSelected = false;
    for (const auto& g : o->allEnclosingGroupObjects()) {
      // With a group and its member both selected, only the group is put in toRemove.
      if (isObjectSelected(g.get())) insideSelected = true;
    }
    if (!insideSelected && m_container->containsObject(o.get())) toRemove.append(o);
  }
  if (toRemove.isEmpty()) return;
  // Cleared before the removal, so the selection does not hold objects that are leaving the
  // container; toRemove was collected beforehand.
  applySelection({});
  {
    ECUndoGroupGuard group(undoManager());
    m_container->removeObjects(toRemove);
  }
  setNeedsDisplay();
}

bool ECCanvasRootLayer::canConvertObjectsToPathObjects(const ECBaseObjectList& objects) const {
  for (const auto& o : objects) {
    if (o && ECCanConvertObjectToPathObject(*o)) return true;
  }
  return false;
}

void ECCanvasRootLayer::convertObjectsToPathObjects(const ECBaseObjectList& objects) {
  if (!m_container || !m_userEditible) return;
  if (m_toolMode) exitSingleObjectToolMode();
  ECBaseObjectList results;
  ECBaseObjectList kept;
  {
    ECUndoGroupGuard group(undoManager());
    for (const auto& o : objects) {
      if (!o || !m_container->containsObject(o.get()) || !ECCanConvertObjectToPathObject(*o)) {
        if (o && m_container->containsObject(o.get())) kept.append(o);
        continue;
      }
      const ECRef<ECPathObject> path = ECPathObjectConvertedFromObject(o);
      if (!path) {
        kept.append(o);
        continue;
      }
      // In the original's place: same parent, same index.
      ECGroupObject* parent = o->enclosingGroupObject();
      const ECBaseObjectList& siblings = parent ? parent->subObjects() : m_container->objects();
      // The index is read before the tree changes. Converting B in [A, B, C] gives index 1; the
      // path goes there as [A, path, B, C], and removing B leaves [A, path, C].
      const int index = int(siblings.indexOf(o));
      m_container->addNewlyCreatedObject(path);
      if (parent) m_container->moveObject(path, parent);
      if (parent) {
        parent->reorderSubObject(path, index);
      } else {
        m_container->reorderObject(path, index);
      }
      m_container->removeObject(o);
      results.append(path);
    }
  }
  // Converted paths come first, then the objects that stayed as they were. If nothing converted,
  // the selection is left alone.
  if (!results.isEmpty()) applySelection(results + kept);
  setNeedsDisplay();
}

// --- Hit testing ----------------------------------------------------------------------------------------------

namespace {
// The front-most unlocked, enabled member of group (recursively into selected or entered groups) under p.
ECBaseObjectRef frontMostMemberAt(const ECGroupObject& group, const QPointF& p) {
  const auto& members = group.subObjects();
  // Later members lie in front, so the walk runs backwards; a locked or disabled member is skipped
  // and the click can reach one behind it.
  for (qsizetype i = members.size() - 1; i >= 0; --i) {
    const auto& m = members[i];
    if (m->locked() || !m->enabled()) continue;
    if (m->canvasOutlinePath().contains(p)) return m;
  }
  return nullptr;
}
}  // namespace

ECBaseObjectRef ECCanvasRootLayer::objectAtPoint(const QPointF& viewPoint) const {
  if (!m_compositor || !m_container) return nullptr;
  const QPointF content = convertPointToContentLayer(viewPoint);
  const auto hits = m_compositor->orderedObjectsOnPoint(content, false, allSelectedRootObjects());
  if (hits.isEmpty()) return nullptr;
  ECBaseObjectRef hit = hits.last();
  // While something inside a group is selected, clicks in that group reach its members (a double click
  // enters a group in the first place).
  const QPointF p = convertPointFromRootLayerToCanvasCoordinates(viewPoint);
  // Each pass goes one level down. If G holds H and H holds the selected S, a click descends from
  // G to its member under the point, and further if that is H. With no member there, the group
  // itself is the hit.
  while (auto* group = dynamic_cast<ECGroupObject*>(hit.get())) {
    bool inside = false;
    for (const auto& s : m_selection) {
      if (group->isAncestorOf(s.get())) inside = true;
    }
    if (!inside) break;
    const ECBaseObjectRef member = frontMostMemberAt(*group, p);
    if (!member) break;
    hit = member;
  }
  return hit;
}

// Looks one level into the group whatever is selected, and returns null when no eligible member
// lies under the point.
ECBaseObjectRef ECCanvasRootLayer::memberAtPointEnteringGroup(const ECGroupObject& group, const QPointF& viewPoint) const {
  return frontMostMemberAt(group, convertPointFromRootLayerToCanvasCoordinates(viewPoint));
}
