#pragma once
// How the document window opens its canvas and labels sheets, the inspector its brush and line-dash sheets
// and the styles panel its shaded material sheet. Each opener shows a new sheet on the window (the sheet keeps itself alive while open) and does
// nothing without a document or objects.

class MainWindow;
class QMainWindow;
class QMenu;

namespace EditingSheetOpeners {
/// The canvas sheet of the window's document, with the window's canvas view.
void openCanvasSheet(MainWindow* window);
/// The labels sheet of the window's document.
void openLabelsSheet(MainWindow* window);
/// Canvas… and Labels… at the end of menu, for the document window's menus.
void addDocumentWindowMenuItems(QMenu* menu, QMainWindow* window);
/// Gives the inspector's brush and line-dash buttons and the styles panel's material button their sheets;
/// once, at start-up.
void registerPanelSheetOpeners();
}  // namespace EditingSheetOpeners
