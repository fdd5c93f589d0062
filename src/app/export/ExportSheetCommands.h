#pragma once
// How a document opens its export sheet: at the mode grid ("Export…") or in a fixed mode ("Batch Export…"
// is the batch mode), proposing the document's name to the save panels. The commands' table of sheet
// factories takes these over; until it exists the File menu adds them itself (addToFileMenu).

class ExportSheet;
class MyDocument;
class QMenu;

namespace ExportSheetCommands {
/// Opens the sheet on the document's window; null when the document has no window.
ExportSheet* openExportSheet(MyDocument* document, bool presentExportSelectionAtStart, int orUseFixedExportMode);
/// "Export…" and "Batch Export…".
void addToFileMenu(QMenu* file, MyDocument* document);
}  // namespace ExportSheetCommands
