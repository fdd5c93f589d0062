/*
 * Connects the document commands to the sheets and widgets they open through a table of
 * std::function entries. The shared table is filled by registerBuiltFactories on first use and can
 * be changed by whoever holds the reference. entries tells which functions are set, and
 * resetToBuiltFactories brings back the built ones. Factories for sheets and widgets make a new
 * object at each call, while the remaining entries answer a question or show an alert.
 */
#include "DocumentCommandFactories.h"

#include "CanvasLabelsConfigurationWidget.h"
#include "ColorSuggestionsSheet.h"
#include "CombinePreviewWidget.h"
#include "EditCanvasSheet.h"
#include "EditLabelsSheet.h"
#include "ExportSheet.h"
#include "GridConfigurationWidget.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "ObjectTemplatesWidget.h"
#include "PresetsLabSheet.h"
#include "SnappingConfigurationWidget.h"
#include "TypographySuggestionsSheet.h"
#include "VectorExportComplaintsWidget.h"

// The lambda runs once, at the first call, and the language makes that initialisation safe between
// threads. The result is a mutable reference, so an entry replaced through it is seen by every
// later caller.
DocumentCommandFactories& DocumentCommandFactories::shared() {
  static DocumentCommandFactories table = [] {
    DocumentCommandFactories t;
    registerBuiltFactories(t);
    return t;
  }();
  return table;
}

// Pairs each entry's name with whether it holds a function. Calling an empty std::function throws,
// so this shows which entries can be called.
QList<std::pair<QString, bool>> DocumentCommandFactories::entries() const {
  // Sixteen rows for sixteen members. The assertion below compares the size of the table with that
  // number, so a seventeenth member stops the build until the number is raised; its row has to be
  // added here at the same time, as the rows themselves are not counted.
  const QList<std::pair<QString, bool>> all = {
      {QStringLiteral("editLabelsSheet"), bool(editLabelsSheet)},
      {QStringLiteral("editCanvasSheet"), bool(editCanvasSheet)},
      {QStringLiteral("canSuggestColorsForObjectsContainer"), bool(canSuggestColorsForObjectsContainer)},
      {QStringLiteral("displayCantSuggestColorsAlertForSheetWindow"), bool(displayCantSuggestColorsAlertForSheetWindow)},
      {QStringLiteral("colorSuggestionsSheet"), bool(colorSuggestionsSheet)},
      {QStringLiteral("typographySuggestionsSheet"), bool(typographySuggestionsSheet)},
      {QStringLiteral("presetsLabSheet"), bool(presetsLabSheet)},
      {QStringLiteral("exportSheet"), bool(exportSheet)},
      {QStringLiteral("canSuggestCombinesWithSelectedObjects"), bool(canSuggestCombinesWithSelectedObjects)},
      {QStringLiteral("combinePreviewWidgetForObject"), bool(combinePreviewWidgetForObject)},
      {QStringLiteral("combinePreviewWidgetForObjects"), bool(combinePreviewWidgetForObjects)},
      {QStringLiteral("objectTemplatesWidget"), bool(objectTemplatesWidget)},
      {QStringLiteral("gridConfigurationWidget"), bool(gridConfigurationWidget)},
      {QStringLiteral("canvasLabelsConfigurationWidget"), bool(canvasLabelsConfigurationWidget)},
      {QStringLiteral("snappingConfigurationWidget"), bool(snappingConfigurationWidget)},
      {QStringLiteral("vectorExportComplaintsWidget"), bool(vectorExportComplaintsWidget)},
  };
  // Every member is one std::function: a new entry that is not listed above fails to build here.
  static_assert(sizeof(DocumentCommandFactories) == 16 * sizeof(std::function<void()>), "list every entry in entries()");
  return all;
}

// Empty now, so no entry is reported as still to be built. The list is static, which keeps the
// returned reference valid.
const QStringList& DocumentCommandFactories::notBuiltYet() {
  static const QStringList names = {};
  return names;
}

// Starts from an empty table instead of registering over the shared one, so an entry that
// registration does not set ends up empty rather than keeping a replacement. The assignment is
// made in place, so references from shared() stay valid.
void DocumentCommandFactories::resetToBuiltFactories() {
  DocumentCommandFactories fresh;
  registerBuiltFactories(fresh);
  shared() = fresh;
}

// Each part that builds a sheet or widget of the table adds its factory here.
void DocumentCommandFactories::registerBuiltFactories(DocumentCommandFactories& t) {
  // None of the factories captures anything: all they need comes in as arguments, so the table can
  // be copied freely.
  t.editLabelsSheet = [](const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document) -> BaseSheet* {
    return new EditLabelsSheet(container, document);
  };
  t.editCanvasSheet = [](const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document, CanvasView* canvasView) -> BaseSheet* {
    return new EditCanvasSheet(container, document, canvasView);
  };
  t.canSuggestColorsForObjectsContainer = [](ECObjectsContainer* container) {
    return ColorSuggestionsSheet::canSuggestColorsForObjectsContainer(container);
  };
  t.displayCantSuggestColorsAlertForSheetWindow = [](QWidget* window) {
    ColorSuggestionsSheet::displayCantSuggestColorsAlertForSheetWindow(window);
  };
  t.colorSuggestionsSheet = [](const ECRef<ECObjectsContainer>& container) -> BaseSheet* {
    // A tile opened as a document is a new untitled one, edited from the start.
    return new ColorSuggestionsSheet(container, [](const ECRef<ECDocument>& document) {
      auto* controller = DocumentController::sharedDocumentController();
      // Checked before the document is made, so that none is created without a controller to take
      // it.
      if (!controller || !document) return;
      auto* opened = new MyDocument(document);
      // The controller gets the document first; then its windows are made, and only after that are
      // they shown.
      controller->addDocument(opened);
      opened->makeWindowControllers();
      opened->showWindows();
      // Counts one change, so the new document is marked as edited although the user has not
      // touched it yet.
      opened->updateChangeCount(ChangeDone);
    });
  };
  t.typographySuggestionsSheet = [](const ECRef<ECObjectsContainer>& container) -> BaseSheet* {
    return new TypographySuggestionsSheet(container);
  };
  t.presetsLabSheet = [](const ECBaseObjectList& objects) -> BaseSheet* { return new PresetsLabSheet(objects); };
  t.exportSheet = [](const ECRef<ECDocument>& document, bool presentExportSelectionAtStart, ECExportControllerMode mode,
                     const QString& name) -> BaseSheet* {
    // The name is set before the sheet is handed back, so it is in place when the caller opens it.
    auto* sheet = new ExportSheet(document, presentExportSelectionAtStart, mode);
    sheet->setDefaultNameForDocument(name);
    return sheet;
  };
  t.canSuggestCombinesWithSelectedObjects = [](const ECBaseObjectList& selected, ECObjectsContainer* container) {
    return CombinePreviewWidget::canSuggestCombinesWithSelectedObjects(selected, container);
  };
  // The widget's constructor takes the container as a plain pointer, so the shared reference is
  // not passed on with it.
  t.combinePreviewWidgetForObject = [](const ECRef<ECObjectsContainer>& container, ECCanvasRootLayer* layer,
                                       const ECBaseObjectRef& object) -> BaseFloatingWidget* {
    return new CombinePreviewWidget(container.get(), layer, object);
  };
  // Differs from the entry above only in taking a list, which selects the widget's other
  // constructor.
  t.combinePreviewWidgetForObjects = [](const ECRef<ECObjectsContainer>& container, ECCanvasRootLayer* layer,
                                        const ECBaseObjectList& objects) -> BaseFloatingWidget* {
    return new CombinePreviewWidget(container.get(), layer, objects);
  };
  t.objectTemplatesWidget = [](ECCanvasRootLayer* layer) -> BaseFloatingWidget* { return new ObjectTemplatesWidget(layer); };
  t.gridConfigurationWidget = [](const ECRef<ECDocument>& document) -> BaseFloatingWidget* { return new GridConfigurationWidget(document); };
  // Without a layer there is no widget, so callers must expect null from this entry.
  t.canvasLabelsConfigurationWidget = [](ECCanvasRootLayer* layer, QWidget* windowForSheet) -> BaseFloatingWidget* {
    return layer ? new CanvasLabelsConfigurationWidget(layer, windowForSheet) : nullptr;
  };
  t.snappingConfigurationWidget = [](const ECRef<ECObjectsContainer>& container) -> BaseFloatingWidget* {
    return new SnappingConfigurationWidget(container);
  };
  // The callback is taken by value and moved on, so the widget gets it without another copy.
  t.vectorExportComplaintsWidget = [](const ECRef<ECObjectsContainer>& container,
                                      std::function<void(const ECBaseObjectRef&)> revealObject) -> BaseFloatingWidget* {
    return new VectorExportComplaintsWidget(container, std::move(revealObject));
  };
}
