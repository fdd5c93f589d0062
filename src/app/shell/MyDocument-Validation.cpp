// Which of the document's commands can run now: one rule per command, asked by the main menu, the
// toolbar, the canvas button bar, the context menu and the Touch Bar alike.
#include "MyDocument.h"

#include "DocumentCommandFactories.h"
#include "ECBackgroundObject.h"
#include "ECCanvasRootLayer.h"
#include "ECExportController.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "MenuSupport.h"

#include <QAction>
#include <QHash>
#include <QSet>
#include <algorithm>

// Matches whole names, so exportAsMovie and exportAsGIF are not covered. The sheet's own command
// goes by "export" here, not by its slot name performExport.
bool MyDocument::opensExportSheet(const QByteArray& action) {
  static const QSet<QByteArray> actions = {"export",       "batchExport",       "exportAsPNG",    "exportAsJPG",
                                           "exportAsHEIF", "exportAsPhotoshop", "exportAsLayers", "exportAsPDF",
                                           "exportAsEPS",  "exportAsSVG",       "exportAsBrandKit"};
  return actions.contains(action);
}

namespace {
// A null reference counts as no background, so the test can run over a list without a check first.
bool isBackground(const ECBaseObjectRef& o) { return o && o->isKindOf(ECBackgroundObject::staticClassInfo()); }
}  // namespace

// Rules run top to bottom and the first match answers. Commands decided by selection, container or
// canvas layer come first, then the factory check, then the base class. An empty result can only
// come from the base class. The item is touched just to set check marks and may be null.
std::optional<bool> MyDocument::validateUserInterfaceItem(const QByteArray& action, QAction* item) {
  // Our document is never shown in a versions browser or a viewing mode; the rule stays for completeness.
  if (hasEnteredVersionsBrowser()) return false;
  const ECBaseObjectList selection = selectedObjects();
  // Null when there is no core document, so the rules below test it before calling it.
  ECObjectsContainer* container = objectsContainer();
  ECUndoManager* manager = undoManager();
  const auto hasStyles = [](const ECBaseObjectRef& o) { return !o->filters().isEmpty(); };

  if (action == "undo") return canUndoNow();
  // An open undo group blocks redo: at grouping level 1 the answer is false even if there is
  // something to redo.
  if (action == "redo") return manager && manager->canRedo() && manager->groupingLevel() == 0;
  // The size test must stay in front, since first() is not allowed on an empty list.
  if (action == "copyFilters" || action == "saveFiltersAsPreset") return selection.size() == 1 && hasStyles(selection.first());
  if (action == "clearAllFilters") return std::any_of(selection.begin(), selection.end(), hasStyles);
  if (action == "pasteFilters") return !selection.isEmpty() && ECFilterPreset::canApplyFiltersFromPasteboard();
  // none_of is true for an empty list, hence the separate emptiness test. One background among
  // three selected objects disables the command for all three.
  if (action == "duplicate") return !selection.isEmpty() && std::none_of(selection.begin(), selection.end(), isBackground);
  if (action == "delete" || action == "performDelete") return !selection.isEmpty();
  if (action == "toggleSnapping" || action == "toggleRulers" || action == "toggleRulerGuides") {
    if (item && container) {
      const bool on = action == "toggleSnapping" ? container->snappingEnabled()
                      : action == "toggleRulers" ? container->showRulers()
                                                 : container->showRulerGuides();
      setMenuItemState(item, on ? MenuItemState::On : MenuItemState::Off);
    }
    // Without an item the state is still answered; only the check mark is skipped.
    return container != nullptr;
  }
  if (action == "convertToPath") {
    ECCanvasRootLayer* layer = canvasRootLayer();
    return layer && layer->canConvertObjectsToPathObjects(selection);
  }
  if (action == "ungroup") {
    // all_of also holds for an empty list, so emptiness is tested first. Two groups and a
    // rectangle give false.
    return !selection.isEmpty() && std::all_of(selection.begin(), selection.end(), [](const ECBaseObjectRef& o) {
      return o->isKindOf(ECGroupObject::staticClassInfo());
    });
  }
  if (action == "addGroup") return ECGroupObject::canCreateGroupFromObjects(allSelectedRootObjects());
  if (action == "mirrorHorizontal" || action == "mirrorVertical") {
    // One object that can be mirrored is enough, unlike ungroup, where each must qualify. An empty
    // selection gives false.
    return std::any_of(selection.begin(), selection.end(), [](const ECBaseObjectRef& o) { return o->canMirrorObject(); });
  }
  // The prefix gives all six align commands one rule, so any of them can stand for the family.
  if (action.startsWith("align")) return container && container->canAlignObjects(allSelectedRootObjects());
  if (action.startsWith("distribute")) return container && container->canDistributeObjects(allSelectedRootObjects());
  if (action == "addInstance") return selection.size() == 1 && ECInstanceObject::isRootObjectValidForInstanceObject(selection.first().get());
  if (action == "combine") {
    // Bound by reference and called only once the factory check has passed.
    const auto& canSuggest = DocumentCommandFactories::shared().canSuggestCombinesWithSelectedObjects;
    // The same list the command combines.
    return hasFactoryForAction(action) && canSuggest(allSelectedRootObjects(), container);
  }
  if (action == "setRenderMode") {
    ECCanvasRootLayer* layer = canvasRootLayer();
    if (item && layer) {
      bool ok = false;
      const int mode = item->data().toInt(&ok);
      // Data that is not a number converts to 0, which could pass for a real mode; ok keeps such
      // an item's mark unchanged.
      if (ok) setMenuItemState(item, mode == int(layer->renderingMode()) ? MenuItemState::On : MenuItemState::Off);
    }
    return layer != nullptr;
  }
  // Stops the remaining actions whose factory is missing before the container rules or the base
  // class can enable them.
  if (!hasFactoryForAction(action)) return false;
  if (opensExportSheet(action) || action == "copyToClipboard") return container != nullptr;
  // This document prints through the core's print view.
  if (action == "runPageLayout" || action == "printDocument") return container != nullptr;
  return Document::validateUserInterfaceItem(action, item);
}

// Translates the identifier to an action and asks the same rule as the menus.
bool MyDocument::validateToolbarItem(const QString& identifier) {
  // Align and Distribute each name one member of their family: "Align" becomes alignLeft, which
  // the "align" prefix rule answers.
  static const QHash<QString, QByteArray> actions = {
      {QStringLiteral("Delete"), "delete"},   {QStringLiteral("Combine"), "combine"},     {QStringLiteral("AddInstance"), "addInstance"},
      {QStringLiteral("Align"), "alignLeft"}, {QStringLiteral("Distribute"), "distributeHorizontal"}, {QStringLiteral("Undo"), "undo"},
      {QStringLiteral("AddGroup"), "addGroup"}, {QStringLiteral("ObjectTemplates"), "objectTemplates"},
      {QStringLiteral("ColorSuggestions"), "colorSuggestions"},
      // The canvas button bar's settings buttons.
      {QStringLiteral("CanvasSettings"), "canvas"}, {QStringLiteral("SnappingSettings"), "snapping"},
      {QStringLiteral("GridSettings"), "grid"},     {QStringLiteral("LabelsSettings"), "labels"},
  };
  // Tested here too, because an unlisted identifier returns true below without reaching the shared
  // rule.
  if (hasEnteredVersionsBrowser()) return false;
  const auto it = actions.constFind(identifier);
  if (it == actions.constEnd()) return true;
  // Only a missing answer becomes true; a false from the rule stays false. No item is passed, so
  // no check mark changes.
  return validateUserInterfaceItem(it.value(), nullptr).value_or(true);
}
