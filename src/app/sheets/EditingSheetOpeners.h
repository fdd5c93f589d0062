#pragma once
// How the inspector opens its brush and line-dash sheets and the styles panel its shaded material sheet
// (the document's own sheets come from its table of command factories). Each opener shows a new sheet on
// the window (the sheet keeps itself alive while open) and does nothing without objects.

namespace EditingSheetOpeners {
/// Gives the inspector's brush and line-dash buttons and the styles panel's material button their sheets;
/// once, at start-up.
void registerPanelSheetOpeners();
}  // namespace EditingSheetOpeners
