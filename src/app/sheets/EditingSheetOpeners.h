#pragma once
// How the inspector opens its brush and line-dash sheets and the styles panel its shaded material sheet
// (the document's own sheets come from its table of command factories). Each opener shows a new sheet on
// the window (the sheet keeps itself alive while open) and does nothing without objects.

#include <QList>
#include <QString>

#include <utility>

namespace EditingSheetOpeners {
/// Gives the inspector's brush and line-dash buttons and the styles panel's material button their sheets;
/// once, at start-up.
void registerPanelSheetOpeners();
/// Every opener the panels offer, by the action of its button, with whether it is registered.
QList<std::pair<QString, bool>> openers();
}  // namespace EditingSheetOpeners
