// Click selection and drag reordering in the layers panel. The list shows each sibling list front-most
// first, so the row at position i of n siblings is core index n - 1 - i and a drop above it is gap n - i
// (the engine's gap indices: 0 before the back-most element, count after the front-most).

#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "LayersContentView.h"
#include "LayersContentViewRowView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

// --- Clicks -------------------------------------------------------------------------------------------------------

void LayersContentView::rowHasBeenClicked(LayersContentViewBaseRowView* row, int, Qt::KeyboardModifiers modifiers) {
  // Three separate cases: a plain click replaces the selection, Control toggles the one object,
  // Shift adds a range. Two or more of these modifiers together change nothing.
  ECCanvasRootLayer* layer = canvasRootLayer();
  if (!row || !layer || !row->representedObject()) return;
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool command = modifiers & Qt::ControlModifier;
  const bool option = modifiers & Qt::AltModifier;
  // A reference of its own keeps the object alive even if the selection change leads to the row's
  // removal.
  const ECRef<ECBaseObject> object = row->representedObject();
  if (!shift && !command && !option) {
    m_lastClickedRow = row;
    layer->setSelectedObjects(ECBaseObjectList{object});
  } else if (command && !shift && !option) {
    m_lastClickedRow = row;
    if (layer->selectedObjects().contains(object)) layer->removeObjectsFromSelectedObjects(ECBaseObjectList{object});
    else layer->addObjectsToSelectedObjects(ECBaseObjectList{object});
  } else if (shift && !command && !option) {
    // The last clicked row serves as anchor only while it is still selected; -1 means that another
    // anchor has to be found.
    int anchor = -1;
    if (m_lastClickedRow && m_lastClickedRow->isSelected()) {
      anchor = indexOfRow(m_lastClickedRow);
    }
    // The loop doesn't stop at its first hit, so the lowest selected row becomes the anchor. With
    // nothing selected the bottom row stays the anchor: a Shift click on index 2 of 6 rows then
    // adds indexes 2 to 5.
    if (anchor < 0) {
      m_lastClickedRow = nullptr;
      anchor = int(m_rows.size()) - 1;
      for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->isSelected()) {
          m_lastClickedRow = m_rows.at(i);
          anchor = int(i);
        }
      }
    }
    const int clicked = indexOfRow(row);
    // An empty list gives an anchor of -1, and a row that is no longer listed gives a clicked
    // index of -1.
    if (clicked < 0 || anchor < 0) return;
    ECBaseObjectList added;
    for (int i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i) {
      LayersContentViewBaseRowView* r = m_rows.at(i);
      if (!r->isSelected() && r->representedObject()) added.append(r->representedObject());
    }
    // One call: one selection change for the whole range.
    if (!added.isEmpty()) layer->addObjectsToSelectedObjects(added);
  }
}

// --- Drag ---------------------------------------------------------------------------------------------------------

void LayersContentView::startDraggingWithRow(LayersContentViewBaseRowView* row, Qt::KeyboardModifiers modifiers) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  if (!row || !layer || !row->representedObject()) return;
  // Set before the selection changes: should that change remove the row, removeRow clears
  // m_draggingRow and the test below ends the drag before it begins.
  m_draggingRow = row;
  if (!row->isSelected()) {
    if (modifiers & Qt::ControlModifier) layer->addObjectsToSelectedObjects(ECBaseObjectList{row->representedObject()});
    else layer->setSelectedObjects(ECBaseObjectList{row->representedObject()});
  }
  if (!m_draggingRow) return;
  // The rows that travel along are those of the selected objects with their shown descendants. A
  // set is used because a selected child of a selected group would otherwise be listed twice.
  QSet<LayersContentViewBaseRowView*> set;
  for (const ECRef<ECBaseObject>& o : layer->selectedObjects()) {
    if (LayersContentViewBaseRowView* r = findRowForObject(o.get())) {
      set.insert(r);
      for (LayersContentViewBaseRowView* sub : findAllSubRowsOfRow(r)) set.insert(sub);
    }
  }
  for (LayersContentViewBaseRowView* sub : findAllDirectSubRowsOfRow(row)) set.insert(sub);
  // draggingRowDraggedToPoint moves the dragged row first and then shifts the further rows by the
  // same distance, so a row in both places would move twice.
  set.remove(row);
  m_furtherDraggingRows.clear();
  // Display order, so the rows keep their arrangement while they move.
  for (LayersContentViewBaseRowView* r : std::as_const(m_rows)) {
    if (set.contains(r)) m_furtherDraggingRows.append(r);
  }
  // While this flag is set, alignRows leaves the row's frame to the drag and painting puts the row
  // above the others.
  row->setIsCurrentlyDragging(true);
  for (LayersContentViewBaseRowView* r : std::as_const(m_furtherDraggingRows)) r->setIsCurrentlyDragging(true);
  if (m_rowsContainer) m_rowsContainer->update();
}

// Places the marker by the target row's aligned frame, not by a frame still in motion. For a row
// at y 100 with height 50, the 20 point band covers 90 to 110 above it and 140 to 160 below it; a
// drop into a group frames the whole row.
static QRect markerFrameFor(const LayersDropTarget& target) {
  if (!target.row) return QRect();
  const QRect t = target.row->frameFromLastAlign();
  QRect f;
  switch (target.mode) {
    case LayersDropTargetMode::AboveRow:
      f = QRect(t.x(), t.y() - 10, t.width(), 20);
      break;
    case LayersDropTargetMode::BelowRow:
      f = QRect(t.x(), t.y() + t.height() - 10, t.width(), 20);
      break;
    case LayersDropTargetMode::IntoGroup:
      f = t;
      break;
  }
  // Only the left edge moves in, so the marker shows the depth at which the objects would land.
  const int inset = LayersContentViewBaseRowView::rowLevelInsetForLevel(target.level, target.row->isGroupRow());
  return f.adjusted(inset, 0, 0, 0);
}

void LayersContentView::draggingRowDraggedToPoint(const QPointF& point) {
  LayersContentViewBaseRowView* dragging = m_draggingRow;
  if (!dragging) return;
  const QRect old = dragging->frame();
  // The point's y is where the dragged row's top goes and its x is ignored. The same difference is
  // applied to the other dragged rows, which keeps their distances.
  const int dy = int(std::lround(point.y())) - old.y();
  dragging->setFrame(QRect(old.x(), old.y() + dy, old.width(), old.height()));
  for (LayersContentViewBaseRowView* r : std::as_const(m_furtherDraggingRows)) r->setFrame(r->frame().translated(0, dy));
  LayersDropTarget target;
  const QRect before = m_marker ? m_marker->frame() : QRect();
  if (getDraggingTargetForDraggingRow(dragging, m_furtherDraggingRows, &target) && target.row) {
    if (!m_marker) m_marker = std::make_unique<LayersContentViewDragTargetMarkerView>();
    m_marker->setDropTargetMode(target.mode);
    m_marker->setFrame(markerFrameFor(target));
  } else {
    m_marker.reset();
  }
  const QRect after = m_marker ? m_marker->frame() : QRect();
  // Both the old and the new place of the marker need a repaint, with 3 points to spare above and
  // below.
  if (m_rowsContainer && before != after) {
    m_rowsContainer->update(before.adjusted(0, -3, 0, 3));
    m_rowsContainer->update(after.adjusted(0, -3, 0, 3));
  }
}

// Finds the landing place from the vertical middle of the dragged row, tested against the rows'
// aligned frames. A null container in the result means the top level. False means that the row
// hovers over the dragged rows themselves, that an argument is null, or that the container refuses
// one of the objects; in the last case the target is still filled in.
bool LayersContentView::getDraggingTargetForDraggingRow(LayersContentViewBaseRowView* dragging,
                                                        const QList<LayersContentViewBaseRowView*>& further, LayersDropTarget* out) const {
  LayersDropTarget target;
  if (!dragging || !out) return false;
  const double probe = dragging->frame().y() + dragging->frame().height() / 2.0;
  // Half-open: a probe on the boundary between two rows belongs to the lower one.
  LayersContentViewBaseRowView* hit = nullptr;
  for (LayersContentViewBaseRowView* r : m_rows) {
    const QRect t = r->frameFromLastAlign();
    if (t.y() <= probe && probe < t.y() + t.height()) {
      hit = r;
      break;
    }
  }
  if (hit && (hit == dragging || further.contains(hit))) {
    *out = LayersDropTarget();
    return false;
  }
  bool into = false;
  if (hit) {
    const QRect t = hit->frameFromLastAlign();
    // The lower half of a group row means into the group, the upper half means a place among its
    // siblings. For a group at y 100 with height 50, a probe at 126 gives 0.52 and goes in, while
    // 124 gives 0.48 and lands above it.
    const float fraction = float((probe - t.y()) / t.height());
    if (fraction > 0.5f && dynamic_cast<ECGroupObject*>(hit->representedObject().get())) {
      target.container = static_cast<ECGroupObject*>(hit->representedObject().get());
      target.row = hit;
      target.mode = LayersDropTargetMode::IntoGroup;
      into = true;
    }
  }
  if (!into) {
    // Without a row under the probe, or with one at the top level, superRow is null and the
    // siblings are the top-level rows.
    LayersContentViewBaseRowView* superRow = hit ? hit->superRow() : nullptr;
    target.container = superRow ? dynamic_cast<ECGroupObject*>(superRow->representedObject().get()) : nullptr;
    const QList<LayersContentViewBaseRowView*> siblings = findAllDirectSubRowsOfRow(superRow);
    target.indexInContainer = -1;
    bool found = false;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
      const QRect t = siblings.at(i)->frameFromLastAlign();
      if (t.y() + t.height() / 2.0 > probe) {
        target.row = siblings.at(i);
        target.mode = LayersDropTargetMode::AboveRow;
        target.level = siblings.at(i)->rowLevel();
        // With 4 siblings, a drop above the second one (i = 1) is gap 3, since three elements lie
        // behind that gap.
        target.indexInContainer = int(siblings.size() - i);
        found = true;
        break;
      }
    }
    if (!found) {
      // The probe lies below the middle of the last sibling, so the objects go behind the
      // back-most element.
      target.indexInContainer = 0;
      QList<LayersContentViewBaseRowView*> others = siblings;
      others.removeAll(dragging);
      if (!others.isEmpty()) {
        LayersContentViewBaseRowView* last = others.last();
        target.row = last;
        target.mode = LayersDropTargetMode::BelowRow;
        target.level = last->rowLevel();
        // An open group at the end shows its descendants below it, so the marker goes under the
        // last of them while the level stays that of the siblings.
        QList<LayersContentViewBaseRowView*> descendants = findAllSubRowsOfRow(last);
        descendants.removeAll(dragging);
        if (!descendants.isEmpty()) target.row = descendants.last();
      } else {
        target.row = hit;
        target.mode = LayersDropTargetMode::AboveRow;
        target.level = hit ? hit->rowLevel() : 0;
      }
    }
  }
  *out = target;
  // The top level asks no questions; a group has to accept the dragged row's object and those of
  // the further rows, or the whole drop is refused.
  if (!target.container) return true;
  if (!dragging->representedObject() || !dragging->representedObject()->canBeIncludedAsSubObjectInGroup(target.container)) return false;
  for (LayersContentViewBaseRowView* r : further) {
    if (r->representedObject() && !r->representedObject()->canBeIncludedAsSubObjectInGroup(target.container)) return false;
  }
  return true;
}

void LayersContentView::concludeRowDragging() {
  const QRect markerWas = m_marker ? m_marker->frame() : QRect();
  m_marker.reset();
  if (m_rowsContainer && !markerWas.isNull()) m_rowsContainer->update(markerWas.adjusted(0, -3, 0, 3));
  // A negative y is the sign to stop the autoscroll timer.
  autoscrollForPoint(QPoint(-1, -1));
  LayersContentViewBaseRowView* dragging = m_draggingRow;
  if (!dragging) return;
  LayersDropTarget target;
  const bool allowed = getDraggingTargetForDraggingRow(dragging, m_furtherDraggingRows, &target);
  ECCanvasRootLayer* layer = canvasRootLayer();
  const ECRef<ECDocument> doc = document();
  ECObjectsContainer* objects = doc ? doc->objectsContainer() : nullptr;
  if (allowed && layer && objects) {
    QList<ECRef<ECBaseObject>> selection = layer->selectedObjects();
    if (!selection.contains(dragging->representedObject())) selection.append(dragging->representedObject());
    QSet<const ECBaseObject*> toMove;
    for (const ECRef<ECBaseObject>& o : selection) toMove.insert(o.get());
    for (const ECRef<ECBaseObject>& o : selection) {
      LayersContentViewBaseRowView* r = findRowForObject(o.get());
      if (!r) continue;
      // A descendant of a moved group travels inside it. Moving it by itself as well would take it
      // out of that group.
      for (LayersContentViewBaseRowView* sub : findAllSubRowsOfRow(r)) toMove.remove(sub->representedObject().get());
    }
    // Back to front, as the rows show them from the bottom up.
    ECBaseObjectList ordered;
    for (auto it = m_rows.crbegin(); it != m_rows.crend(); ++it) {
      if (toMove.contains((*it)->representedObject().get())) ordered.append((*it)->representedObject());
    }
    // The target's gap counts the moved objects that stand behind it; the engine counts without them.
    int gap = target.indexInContainer;
    if (gap >= 0) {
      const ECBaseObjectList& siblings = target.container ? target.container->subObjects() : objects->objects();
      for (int k = 0; k < target.indexInContainer && k < int(siblings.size()); ++k) {
        // With siblings A, B, C, D from the back and B dropped between C and D, the target is gap
        // 3. B stands behind that gap, so it becomes 2, which is the place between C and D in the
        // list A, C, D.
        if (toMove.contains(siblings[k].get())) --gap;
      }
    }
    objects->moveObjects(ordered, target.container, gap);
  }
  if (dragging) dragging->setIsCurrentlyDragging(false);
  for (LayersContentViewBaseRowView* r : std::as_const(m_furtherDraggingRows)) r->setIsCurrentlyDragging(false);
  m_draggingRow = nullptr;
  m_furtherDraggingRows.clear();
  // Runs after a refused drop too: with the dragging flags cleared, the alignment takes the rows
  // back to their places.
  rebuildRowsAnimated(true);
}

// --- Autoscroll ---------------------------------------------------------------------------------------------------

void LayersContentView::autoscrollForPoint(const QPoint& point) {
  if (!m_scrollView) return;
  const QRect v = documentVisibleRect();
  constexpr int kEdge = 16;
  // The point is in the rows container's coordinates. With the visible part reaching from 200 to
  // 699, scrolling runs below 216 and above 683.
  const bool active = m_draggingRow && point.y() >= 0 && (point.y() < v.top() + kEdge || point.y() > v.bottom() - kEdge);
  if (!active) {
    if (m_autoscrollTimer) m_autoscrollTimer->stop();
    return;
  }
  m_autoscrollPoint = point;
  if (!m_autoscrollTimer) {
    m_autoscrollTimer = new QTimer(this);
    m_autoscrollTimer->setInterval(30);
    connect(m_autoscrollTimer, &QTimer::timeout, this, [this] {
      if (!m_scrollView || !m_draggingRow) {
        m_autoscrollTimer->stop();
        return;
      }
      const QRect visible = documentVisibleRect();
      QScrollBar* bar = m_scrollView->verticalScrollBar();
      const int step = m_autoscrollPoint.y() < visible.top() + kEdge ? -12 : 12;
      const int before = bar->value();
      bar->setValue(before + step);
      // The scroll bar stops at its ends, so the real distance is measured: from value 5 a step of
      // -12 moves the list by -5 only, and the dragged rows must follow by that amount.
      const int moved = bar->value() - before;
      if (moved == 0) return;
      // The dragged rows stay under the pointer while the list moves below them.
      m_autoscrollPoint.ry() += moved;
      LayersContentViewBaseRowView* dragging = m_draggingRow;
      draggingRowDraggedToPoint(QPointF(dragging->frame().x(), dragging->frame().y() + moved));
    });
  }
  if (!m_autoscrollTimer->isActive()) m_autoscrollTimer->start();
}
