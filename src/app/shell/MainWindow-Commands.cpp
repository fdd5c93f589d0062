// The window's side of the commands: its validator and what makes it validate again, the window's own
// commands (undo and redo for the Touch Bar, the render-mode toggle, the presets lab, the vector check)
// and the export menu shared by the toolbar and the File menu.
#include "MainWindow.h"

#include "Alert.h"
#include "BaseFloatingWidget.h"
#include "BaseSheet.h"
#include "CanvasView.h"
#include "CommandValidator.h"
#include "DocumentCommandFactories.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECNotificationCenter.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "MenuBuilder.h"
#include "LayersContentView.h"
#include "LayersContentViewRowView.h"
#include "MyDocument.h"
#include "ObjectsOptionsMenuBuilder.h"
#include "WindowAdditions.h"
#include "OVImageHelper.h"
#include "SharingService.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>

CommandValidator* MainWindow::commandValidator() const { return CommandValidator::forWindow(this); }

void MainWindow::initCommandValidation() {
  auto* validator = CommandValidator::forWindow(this);
  if (!validator) validator = new CommandValidator(this);
  // Whatever may change what the commands can do asks for one validation pass at the end of the cycle.
  auto revalidate = [this] {
    if (!m_tornDown) commandsNeedValidation();
  };
  ECNotificationCenter* center = ECNotificationCenter::defaultCenter();
  for (const QString& name : {ECUndoManagerDidCloseUndoGroupNotificationName, ECUndoManagerDidUndoChangeNotificationName,
                              ECUndoManagerDidRedoChangeNotificationName}) {
    center->addObserver(name, nullptr, this, [revalidate](const ECNotification&) { revalidate(); });
  }
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, revalidate);
  connect(WindowActivity::instance(), &WindowActivity::mainWindowChanged, this, revalidate);
  if (MyDocument* doc = myDocument()) connect(doc, &Document::editedChanged, this, revalidate);
  if (m_canvasView) {
    connect(m_canvasView, &CanvasView::singleObjectToolModeChanged, this, revalidate);
    connect(m_canvasView, &CanvasView::renderingModeChanged, this, revalidate);
    connect(m_canvasView, &CanvasView::selectedObjectsChanged, this, revalidate);
  }
  if (ECCanvasRootLayer* layer = canvasRootLayer()) {
    m_modifyingObservation = ECObservation(layer, QStringLiteral("userIsCurrentlyModifyingObjects"),
                                           [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
                                             if (m_commandsValidationWaits && !m_tornDown) commandsNeedValidation();
                                           });
  }
}

void MainWindow::initContextMenus() {
  if (m_canvasView) {
    QPointer<MainWindow> self(this);
    m_canvasView->setContextMenuProvider([self](CanvasView* view, const CanvasContextMenuRequest& request) -> QMenu* {
      if (!self || !view->canvasRootLayer()) return nullptr;
      auto* builder = new ObjectsOptionsMenuBuilder(view->canvasRootLayer(), self->layersContentView(), self);
      return builder->menuForSelectedObjects(request.selectedObjects, request.orderedObjectsUnderMouse, request.contentsScale);
    });
  }
  // A layers row's menu is the same without the objects under the pointer (the row is the one object).
  if (!LayersContentView::hasRowMenuProvider()) {
    LayersContentView::setRowMenuProvider([](LayersContentView* panel, LayersContentViewBaseRowView* row, QWidget*) -> QMenu* {
      ECCanvasRootLayer* layer = panel->canvasRootLayer();
      if (!layer || !row || !row->representedObject()) return nullptr;
      auto* builder = new ObjectsOptionsMenuBuilder(layer, panel, panel->window());
      builder->setShowObjectsUnderMouseSection(false);
      return builder->menuForSelectedObjects(layer->selectedObjects(), ECBaseObjectList{row->representedObject()},
                                             WindowAdditions::backingScaleFactorIfAvailable(panel));
    });
  }
}

void MainWindow::commandsNeedValidation() {
  // Every step of a drag changes objects; validating each command at each step (the paste command asks the
  // display server) took a quarter of the drag. What the commands can do is validated once the change ends.
  if (ECCanvasRootLayer* layer = canvasRootLayer(); layer && layer->userIsCurrentlyModifyingObjects()) {
    m_commandsValidationWaits = true;
    return;
  }
  m_commandsValidationWaits = false;
  if (CommandValidator* validator = commandValidator()) validator->setNeedsValidation();
  setTouchBarNeedsUpdate();
}

void MainWindow::undo(QObject* sender) {
  if (MyDocument* doc = myDocument()) doc->undo(sender);
}

void MainWindow::redo(QObject* sender) {
  if (MyDocument* doc = myDocument()) doc->redo(sender);
}

void MainWindow::openPresetsLab(QObject*) {
  const auto& make = DocumentCommandFactories::shared().presetsLabSheet;
  ECCanvasRootLayer* layer = canvasRootLayer();
  if (!make || !layer) return beep();
  BaseSheet* sheet = make(layer->selectedObjects());
  if (!sheet) return beep();
  sheet->openAsSheetModalForWindow(this);
}

void MainWindow::checkForVectorExport(QObject* sender) {
  const auto& make = DocumentCommandFactories::shared().vectorExportComplaintsWidget;
  if (!make || !m_coreDocument) return beep();
  // The widget may outlive this window: it reaches it only through a guarded pointer.
  QPointer<MainWindow> self(this);
  BaseFloatingWidget* widget = make(m_coreDocument->objectsContainerRef(), [self](const ECBaseObjectRef& object) {
    if (self) self->vectorExportComplaintsWidgetWantsToRevealObject(object);
  });
  if (!widget) return beep();
  QWidget* anchor = exportToolbarButton();
  if (!anchor || !anchor->isVisible()) anchor = qobject_cast<QWidget*>(sender);
  widget->showAttachedToView(anchor, QSizeF(0, 0), BaseFloatingWidget::MinYEdge);
}

void MainWindow::vectorExportComplaintsWidgetWantsToRevealObject(const ECBaseObjectRef& object) {
  if (!object) return;
  if (ECCanvasRootLayer* layer = canvasRootLayer()) layer->setSelectedObjects(ECBaseObjectList{object});
}

// --- The export menu -------------------------------------------------------------------------------------------

void MainWindow::fillExportMenu(QMenu* menu, bool withTopLevelItem) {
  if (!menu) return;
  menu->clear();
  CommandValidator* validator = commandValidator();
  const auto entry = [&](const char* titleKey, const QByteArray& action) {
    QAction* a = MenuBuilder::commandItem(menu, Localized(titleKey), action);
    if (validator) {
      validator->addItem(a, action);
      a->setEnabled(ResponderChain::validateAction(action, a, this));
    }
    return a;
  };
  if (withTopLevelItem) {
    QAction* title = menu->addAction(QIcon(QStringLiteral(":/icons/Export.svg")), QString());
    title->setObjectName(QStringLiteral("exportTitleMenuItem"));
    // The pull-down's face: the tool button draws its own, so listed it would be a blank first entry.
    title->setVisible(false);
  }
  QAction* exportItem = entry("_Toolbar_ExportAsImage", "export");
  QAction* batchItem = entry("_Toolbar_BatchExport", "batchExport");
  // The File menu's copy carries the keys.
  if (!withTopLevelItem) {
    exportItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    batchItem->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
  }
  menu->addSeparator();
  entry("_Toolbar_ExportAsPNG", "exportAsPNG");
  entry("_Toolbar_ExportAsJPG", "exportAsJPG");
  if (OVImageHelper::supportsHEIFImageEncode()) entry("_Toolbar_ExportAsHEIF", "exportAsHEIF");
  menu->addSeparator();
  entry("_Toolbar_ExportAsPhotoshop", "exportAsPhotoshop");
  entry("_Toolbar_ExportAsLayers", "exportAsLayers");
  menu->addSeparator();
  entry("_Toolbar_ExportAsPDF", "exportAsPDF");
  entry("_Toolbar_ExportAsEPS", "exportAsEPS");
  menu->addSeparator();
  entry("_Toolbar_ExportAsSVG", "exportAsSVG");
  menu->addSeparator();
  entry("_Toolbar_ExportAsBrandKit", "exportAsBrandKit");
  menu->addSeparator();
  entry("_Toolbar_CheckVectorExport", "checkForVectorExport");
  menu->addSeparator();
  entry("_Toolbar_CopyToClipboard", "copyToClipboard");
  const QList<QAction*> sharing = menuItemsForPictureSharing(menu);
  if (!sharing.isEmpty()) {
    menu->addSeparator();
    for (QAction* a : sharing) menu->addAction(a);
  }
}

std::optional<bool> MainWindow::validateWindowCommand(const QByteArray& action) {
  if (action == "openPresetsLab") {
    ECCanvasRootLayer* layer = canvasRootLayer();
    return bool(DocumentCommandFactories::shared().presetsLabSheet) && layer && !layer->selectedObjects().isEmpty();
  }
  if (action == "checkForVectorExport") return bool(DocumentCommandFactories::shared().vectorExportComplaintsWidget) && m_coreDocument;
  if (action == "toggleRenderMode") return canvasRootLayer() != nullptr;
  return std::nullopt;
}
