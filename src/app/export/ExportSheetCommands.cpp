/*
 * Both menu actions end in one function, which builds a sheet for the document's window and opens
 * it, differing only in whether the mode grid is asked for and which mode is passed.
 */
#include "ExportSheetCommands.h"

#include "ECExportController.h"
#include "ExportSheet.h"
#include "Localized.h"
#include "MainWindow.h"
#include "MyDocument.h"

#include <QMenu>
#include <QPointer>

ExportSheet* ExportSheetCommands::openExportSheet(MyDocument* document, bool presentExportSelectionAtStart, int mode) {
  if (!document || !document->mainWindow() || !document->document()) return nullptr;
  auto* sheet = new ExportSheet(document->document(), presentExportSelectionAtStart, mode);
  // The name without the document's own extension, for the panels to add the export's.
  QString name = document->displayName();
  // The suffix is 8 characters long and matched in any case: "Logo.EMBLORA" becomes "Logo", while
  // "Logo.png" stays whole.
  if (name.endsWith(QLatin1String(".emblora"), Qt::CaseInsensitive)) name.chop(8);
  sheet->setDefaultNameForDocument(name);
  sheet->openAsSheetModalForWindow(document->mainWindow());
  return sheet;
}

void ExportSheetCommands::addToFileMenu(QMenu* file, MyDocument* document) {
  // Turns null if the document is destroyed before the menu, so a later trigger ends at
  // openExportSheet's first check.
  QPointer<MyDocument> doc(document);
  QAction* exportAction = file->addAction(Localized("_Menu_Export"));
  exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  QObject::connect(exportAction, &QAction::triggered, file, [doc] { openExportSheet(doc, true, ECExportControllerMode::png); });
  QAction* batch = file->addAction(Localized("_Menu_BatchExport"));
  batch->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
  QObject::connect(batch, &QAction::triggered, file, [doc] { openExportSheet(doc, false, ECExportControllerMode::batch); });
}
