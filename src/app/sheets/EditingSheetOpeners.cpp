#include "EditingSheetOpeners.h"

#include "ECBaseObject.h"
#include "ECDocument.h"
#include "EditCanvasSheet.h"
#include "EditLabelsSheet.h"
#include "EditLineDashSheet.h"
#include "EditShadedMaterialSheet.h"
#include "InspectorContentView.h"
#include "Localized.h"
#include "MainWindow.h"
#include "SelectBrushSheet.h"
#include "StylesContentView.h"
#include "StylesContentViewSubView.h"

#include <QMenu>
#include <QPointer>

void EditingSheetOpeners::openCanvasSheet(MainWindow* window) {
  if (!window || !window->document() || !window->document()->objectsContainerRef()) return;
  const ECRef<ECDocument> document = window->document();
  auto* sheet = new EditCanvasSheet(document->objectsContainerRef(), document, window->canvasView());
  sheet->openAsSheetModalForWindow(window);
}

void EditingSheetOpeners::openLabelsSheet(MainWindow* window) {
  if (!window || !window->document() || !window->document()->objectsContainerRef()) return;
  const ECRef<ECDocument> document = window->document();
  auto* sheet = new EditLabelsSheet(document->objectsContainerRef(), document);
  sheet->openAsSheetModalForWindow(window);
}

void EditingSheetOpeners::addDocumentWindowMenuItems(QMenu* menu, QMainWindow* window) {
  QPointer<MainWindow> mainWindow(qobject_cast<MainWindow*>(window));
  if (!mainWindow) return;
  QAction* canvas = menu->addAction(Localized("_Menu_Canvas"));
  canvas->setObjectName(QStringLiteral("canvasAction"));
  QObject::connect(canvas, &QAction::triggered, menu, [mainWindow] { openCanvasSheet(mainWindow); });
  QAction* labels = menu->addAction(Localized("_Menu_Labels"));
  labels->setObjectName(QStringLiteral("editAvailableLabelsAction"));
  QObject::connect(labels, &QAction::triggered, menu, [mainWindow] { openLabelsSheet(mainWindow); });
}

void EditingSheetOpeners::registerPanelSheetOpeners() {
  InspectorContentView::setBrushSheetOpener([](QWidget* window, const ECRef<ECBaseObject>& object, const QList<ECRef<ECBaseObject>>& further) {
    if (!object) return;
    auto* sheet = new SelectBrushSheet(object, further);
    sheet->openAsSheetModalForWindow(window);
  });
  InspectorContentView::setLineDashSheetOpener([](QWidget* window, const QList<ECRef<ECBaseObject>>& objects) {
    if (objects.isEmpty()) return;
    auto* sheet = new EditLineDashSheet(QList<ECObjectRef>(objects.begin(), objects.end()));
    sheet->openAsSheetModalForWindow(window);
  });
  StylesContentViewFilterSubView::setShadedMaterialSheetOpener(
      [](QWidget* window, const ECRef<ECBaseFilter>& filter, const ECRef<ECBaseObject>& object, int indexOfFilter) {
        const auto shaded = std::dynamic_pointer_cast<ECShadedMaterialFilter>(filter);
        if (!shaded || !shaded->shadedMaterial()) return;
        auto* sheet = new EditShadedMaterialSheet(shaded->shadedMaterial());
        sheet->setObjectToPreview(object);
        sheet->setIndexOfShaderBasedFilterInObjectToPreview(indexOfFilter);
        sheet->setFilterToDisableChangesForShadedMaterial(filter);
        sheet->openAsSheetModalForWindow(window);
      });
}
