// The document's editing, arranging, styles and canvas-settings commands, and the two shared group
// operations the context menu uses as well.
#include "MyDocument.h"
#include "BaseValueEditor.h"
#include "LayersContentView.h"

#include "Alert.h"
#include "CanvasView.h"
#include "ECBackgroundObject.h"
#include "ECCanvasRootLayer.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECObjectsContainerRulerGuide.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "MainWindow.h"
#include "TouchBar.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <algorithm>
#include <cmath>

// Empty without a canvas as well as without a selection, so the commands that loop over it need no
// test for the layer.
ECBaseObjectList MyDocument::selectedObjects() const {
  ECCanvasRootLayer* layer = canvasRootLayer();
  return layer ? layer->selectedObjects() : ECBaseObjectList();
}

ECBaseObjectList MyDocument::allSelectedRootObjects() const {
  ECCanvasRootLayer* layer = canvasRootLayer();
  return layer ? layer->allSelectedRootObjects() : ECBaseObjectList();
}

// --- Editing ---------------------------------------------------------------------------------------------------

void MyDocument::performDelete(QObject*) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  ECObjectsContainer* container = objectsContainer();
  if (!layer || !container) return;
  // A tool mode deletes its own sub-selection (path points): no instance can lose its root there.
  if (layer->isInSingleObjectToolMode() || !container->needsToWarnAboutOrphanedInstancesWhenDeletingObjects(layer->selectedObjects())) {
    layer->deleteSelection();
    return;
  }
  auto* alert = new Alert;
  alert->setMessageText(Localized("_MyDocument_ObjectsAboutToDeleteAreReferencedByInstances_Message"));
  alert->setInformativeText(Localized("_MyDocument_ObjectsAboutToDeleteAreReferencedByInstances_Informative"));
  alert->addButtonWithTitle(Localized("_Common_Delete"), Alert::ButtonKind::Destructive);
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  QPointer<MyDocument> self(this);
  alert->beginSheetModalForWindow(m_mainWindow, [self](int response) {
    // Cancel, or any response other than the first button, keeps the objects.
    if (!self || response != Alert::FirstButtonReturn) return;
    // The layer is fetched again instead of captured, since the window and its canvas may have
    // gone while the sheet was open.
    if (ECCanvasRootLayer* l = self->canvasRootLayer()) l->deleteSelection();
  });
}

// The steps have a fixed order: copy everything, give the copies new IDs, add them, then select
// them. The originals are not changed.
void MyDocument::duplicate(QObject*) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  ECObjectsContainer* container = objectsContainer();
  if (!layer || !container) return;
  ECBaseObjectList copies;
  for (const auto& o : layer->allSelectedRootObjects()) {
    // Null entries and objects that yield no copy are left out, so the list may be shorter than
    // the selection.
    if (auto c = o ? o->copyAs<ECBaseObject>() : nullptr) copies.append(c);
  }
  if (copies.isEmpty()) {
    beep();
    return;
  }
  // Done on the whole list at once and before anything is added, so that no copy enters the
  // container with the ID of its original.
  ECObjectsContainer::reassignUniqueIDForPasteOrDuplicateInObjects(copies);
  ECUndoGroupGuard group(container->undoManager());
  // Only a lone copy is centred. Centring each of several would put them all on the same spot and
  // lose their arrangement.
  const bool centre = copies.size() == 1;
  for (int i = 0; i < copies.size(); ++i) {
    container->addNewlyCreatedObject(copies[i], layer, true, false, centre, false);
    // The layers panel is asked to reveal only the first copy, and only after it is in the
    // container. With five copies there is still one notification.
    if (i == 0) {
      ECNotificationCenter::defaultCenter()->post(LayersContentViewRevealObjectNotificationName, container,
                                                  {{LayersContentViewRevealObjectKey, QVariant::fromValue(ECObjectRef(copies[0]))}});
    }
  }
  // Set once after the loop, when all the copies are in the container.
  layer->setSelectedObjects(copies);
}

// Takes the objects and the layer as arguments, so callers other than the menu command can use it.
// Returns true only if a group was made and selected.
bool MyDocument::groupObjects(const ECBaseObjectList& objects, ECCanvasRootLayer* layer) {
  ECObjectsContainer* container = layer ? layer->objectsContainer() : nullptr;
  if (!container) return false;
  // The panels that show the new group hear of its members before the selection changes.
  ECUndoGroupGuard step(container->undoManager());
  // Null means that these objects can't be grouped. The selection has not been touched at that
  // point, so the beep is all that happens.
  const auto group = container->groupObjects(objects);
  if (!group) {
    beep();
    return false;
  }
  layer->setSelectedObjects(ECBaseObjectList{group});
  // Undo gives back the selection the group was made of, redo the group.
  layer->registerSelectionForUndo(objects, ECBaseObjectList{group});
  return true;
}

void MyDocument::ungroupObjects(const ECBaseObjectList& objects, ECCanvasRootLayer* layer) {
  ECObjectsContainer* container = layer ? layer->objectsContainer() : nullptr;
  if (!container) return;
  ECUndoGroupGuard step(container->undoManager());
  // Has to be read before the ungrouping, which takes the groups out of the selection; afterwards
  // there would be nothing left to give back on undo.
  const ECBaseObjectList before = layer->selectedObjects();
  container->ungroupObjects(objects);
  // Ungrouping leaves the selection as it is (less the groups); undo gives back the groups selected.
  layer->registerSelectionForUndo(before, layer->selectedObjects());
}

void MyDocument::addGroup(QObject*) { groupObjects(selectedObjects(), canvasRootLayer()); }

void MyDocument::ungroup(QObject*) { ungroupObjects(selectedObjects(), canvasRootLayer()); }

// The layer gets its own copy of the list, so it can change its selection during the conversion
// without changing the list it is working through.
void MyDocument::convertToPath(QObject*) {
  if (ECCanvasRootLayer* layer = canvasRootLayer()) layer->convertObjectsToPathObjects(ECBaseObjectList(layer->selectedObjects()));
}

void MyDocument::mirrorHorizontal(QObject*) {
  for (const auto& o : selectedObjects()) {
    // Objects that can't be mirrored are passed over silently, so in a mixed selection the others
    // are still mirrored.
    if (o->canMirrorObject()) o->mirrorHorizontal();
  }
}

void MyDocument::mirrorVertical(QObject*) {
  for (const auto& o : selectedObjects()) {
    if (o->canMirrorObject()) o->mirrorVertical();
  }
}

// The align and distribute commands all hand the selected root objects to the container, which
// does the arithmetic. They take allSelectedRootObjects and not selectedObjects as mirroring does;
// keep a new one of this kind the same.
void MyDocument::alignLeft(QObject*) {
  if (auto* c = objectsContainer()) c->alignObjectsToLeft(allSelectedRootObjects());
}
void MyDocument::alignCenter(QObject*) {
  if (auto* c = objectsContainer()) c->alignObjectsToCenter(allSelectedRootObjects());
}
void MyDocument::alignRight(QObject*) {
  if (auto* c = objectsContainer()) c->alignObjectsToRight(allSelectedRootObjects());
}
void MyDocument::alignTop(QObject*) {
  if (auto* c = objectsContainer()) c->alignObjectsToTop(allSelectedRootObjects());
}
void MyDocument::alignMiddle(QObject*) {
  if (auto* c = objectsContainer()) c->alignObjectsToMiddle(allSelectedRootObjects());
}
void MyDocument::alignBottom(QObject*) {
  if (auto* c = objectsContainer()) c->alignObjectsToBottom(allSelectedRootObjects());
}
void MyDocument::distributeHorizontal(QObject*) {
  if (auto* c = objectsContainer()) c->distributeObjectsHorizontal(allSelectedRootObjects());
}
void MyDocument::distributeVertical(QObject*) {
  if (auto* c = objectsContainer()) c->distributeObjectsVertical(allSelectedRootObjects());
}
void MyDocument::distributeEvenly(QObject*) {
  if (auto* c = objectsContainer()) c->distributeObjectsEvenly(allSelectedRootObjects());
}

// Assuming there is something to undo: true at level 0, true at level 1 while a field is being
// typed into, false at level 1 otherwise and at level 2 or deeper even while typing.
bool MyDocument::canUndoNow() const {
  const ECUndoManager* manager = undoManager();
  if (!manager || !manager->canUndo()) return false;
  // Inside an open group (a sheet, a running edit) undo would take back half a step; a field being typed
  // into is the exception, since its group ends at once and what was typed so far is one whole step.
  return manager->groupingLevel() == 0 ||
         (manager->groupingLevel() == 1 && BaseValueEditor::hasTypingSessionOn(manager));
}

void MyDocument::undo(QObject*) {
  if (!canUndoNow()) return;
  ECUndoManager* manager = undoManager();
  // Ends the typing first, so that what was typed so far becomes a finished step, and the one that
  // is undone next.
  BaseValueEditor::endTypingSessionsOn(manager);
  // The level is read again because ending the sessions is what brings it from 1 to 0. If a group
  // is still open, nothing is undone.
  if (manager->groupingLevel() == 0) manager->undo();
}

// Stricter than undo: typing is no exception here, so an open group of any kind blocks it.
void MyDocument::redo(QObject*) {
  ECUndoManager* manager = undoManager();
  if (manager && manager->groupingLevel() == 0 && manager->canRedo()) manager->redo();
}

// --- Styles ----------------------------------------------------------------------------------------------------

void MyDocument::copyFilters(QObject*) {
  const ECBaseObjectList selection = selectedObjects();
  // A preset comes from one object, so with none or several selected the clipboard keeps what it
  // had.
  if (selection.size() == 1) ECFilterPreset::copyFilterPresetToPasteboardFromObject(selection.first().get());
}

void MyDocument::pasteFilters(QObject*) {
  // The core validates the clipboard's data; bad data applies nothing.
  if (!ECFilterPreset::canApplyFiltersFromPasteboard()) return;
  // One group around the loop, so that pasting onto ten objects is undone in one step and not in
  // ten.
  ECUndoGroupGuard group(undoManager());
  for (const auto& o : ECBaseObjectList(selectedObjects())) ECFilterPreset::applyFilterPresetFromPasteboardFromObject(o);
}

void MyDocument::clearAllFilters(QObject*) {
  ECUndoGroupGuard group(undoManager());
  // The loop runs over a copy of the selection, so a change of selection while the filters are
  // removed can't disturb it.
  for (const auto& o : ECBaseObjectList(selectedObjects())) o->flushFilters();
}

void MyDocument::saveFiltersAsPreset(QObject*) {
  const ECBaseObjectList selection = selectedObjects();
  // Needs exactly one object with at least one filter, which keeps empty presets from being saved.
  // The size is tested first, because first() must not be called on an empty list.
  if (selection.size() != 1 || selection.first()->filters().isEmpty()) return;
  const auto preset = ECFilterPreset::presetFromObjectFilters(selection.first().get());
  if (!preset) return;
  ECError error;
  // Only a failed save reaches the user; the conditions above end the command silently.
  if (!ECFilterPreset::saveFilterPresetToUserPresets(preset, &error)) showErrorSheet(error);
}

// --- Canvas settings -------------------------------------------------------------------------------------------

void MyDocument::toggleSnapping(QObject*) {
  // The container holds these canvas settings and the document keeps no copy, so each toggle turns
  // round the value it has just read.
  if (auto* c = objectsContainer()) c->setSnappingEnabled(!c->snappingEnabled());
}

void MyDocument::toggleRulers(QObject*) {
  if (auto* c = objectsContainer()) c->setShowRulers(!c->showRulers());
}

void MyDocument::toggleRulerGuides(QObject*) {
  if (auto* c = objectsContainer()) c->setShowRulerGuides(!c->showRulerGuides());
}

// Puts a guide through the middle of the visible part of the canvas. With horizontal set, the
// position is measured along x and limited by the canvas width, otherwise along y and by the
// height.
void MyDocument::addRulerGuide(bool horizontal) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  ECObjectsContainer* container = objectsContainer();
  if (!layer || !container) return;
  const QRectF visible = layer->currentlyVisibleRect();
  const double extent = horizontal ? container->size().width() : container->size().height();
  // Whole units only: a view from x 100 with a width of 801 has its middle at 500.5, which gives
  // 500.
  double p = std::trunc(horizontal ? visible.x() + visible.width() * 0.5 : visible.y() + visible.height() * 0.5);
  // The test for a finite value is needed because NaN is neither below 0 nor above the extent and
  // would pass both comparisons. A middle left of or above the canvas, such as -40, becomes 0; one
  // at 1200 on a canvas 1000.7 wide becomes 1000.
  if (!std::isfinite(p) || p < 0) p = 0;
  else if (extent < p) p = std::trunc(extent);
  ECUndoGroupGuard group(container->undoManager());
  auto guide = std::make_shared<ECObjectsContainerRulerGuide>();
  guide->setIsHorizontal(horizontal);
  guide->setPosition(p);
  guide->setObjectsContainer(container);
  // Called after the guide's direction, position and container are set, so it enters the list
  // complete.
  container->addRulerGuide(guide);
  // A guide added while guides are hidden would not be seen, so they are switched on.
  if (!container->showRulerGuides()) container->setShowRulerGuides(true);
}

void MyDocument::addHorizontalRulerGuide(QObject*) { addRulerGuide(true); }

void MyDocument::addVerticalRulerGuide(QObject*) { addRulerGuide(false); }

// One command for three kinds of control: the mode's code comes from the data of a menu action or
// of a combo box's current entry, or from the index of a touch bar segment. Any other sender
// leaves the mode as it is.
void MyDocument::setRenderMode(QObject* sender) {
  std::optional<ECRenderingMode> mode;
  const auto fromData = [](const QVariant& data) {
    bool ok = false;
    const int code = data.toInt(&ok);
    // The flag tells a real code of 0 from data that is no number, which toInt also returns as 0.
    return ok ? ecRenderingModeFromCode(code) : std::nullopt;
  };
  if (auto* action = qobject_cast<QAction*>(sender)) {
    mode = fromData(action->data());
  } else if (auto* popUp = qobject_cast<QComboBox*>(sender)) {
    mode = fromData(popUp->currentData());
  } else if (auto* item = qobject_cast<TouchBarItem*>(sender); item && item->kind() == TouchBarItem::Kind::Segmented) {
    // The index itself is the code here, so the order of the segments has to follow the codes of
    // the modes.
    mode = ecRenderingModeFromCode(item->selectedSegment());
  }
  if (!mode) return;
  if (ECCanvasRootLayer* layer = canvasRootLayer()) layer->setRenderingMode(*mode);
}

namespace {
// Lets the canvas commands below do nothing while there is no window or no canvas view. They only
// pass the call and its sender on; the zooming itself is the view's work.
CanvasView* canvasViewOf(const MainWindow* window) { return window ? window->canvasView() : nullptr; }
}  // namespace

void MyDocument::canvasCenter(QObject* sender) {
  if (auto* v = canvasViewOf(m_mainWindow)) v->canvasCenter(sender);
}
void MyDocument::canvasZoomIn(QObject* sender) {
  if (auto* v = canvasViewOf(m_mainWindow)) v->canvasZoomIn(sender);
}
void MyDocument::canvasZoomOut(QObject* sender) {
  if (auto* v = canvasViewOf(m_mainWindow)) v->canvasZoomOut(sender);
}
void MyDocument::canvasZoom100Percent(QObject* sender) {
  if (auto* v = canvasViewOf(m_mainWindow)) v->canvasZoom100Percent(sender);
}
void MyDocument::canvasZoomSizeToFit(QObject* sender) {
  if (auto* v = canvasViewOf(m_mainWindow)) v->canvasZoomSizeToFit(sender);
}
void MyDocument::canvasZoomSizeToFitButNotOver100Percent(QObject* sender) {
  if (auto* v = canvasViewOf(m_mainWindow)) v->canvasZoomSizeToFitButNotOver100Percent(sender);
}
void MyDocument::canvasZoomSizeToFitToNearestLevel(QObject* sender) {
  if (auto* v = canvasViewOf(m_mainWindow)) v->canvasZoomSizeToFitToNearestLevel(sender);
}

bool MyDocument::areAllSelectedObjectsSupportingDistorters() const {
  const ECBaseObjectList selection = selectedObjects();
  // True for an empty selection as well, since all_of finds no object that fails. Where at least
  // one object is needed, test for that separately.
  return std::all_of(selection.begin(), selection.end(), [](const ECBaseObjectRef& o) { return o->supportsDistorter(); });
}
