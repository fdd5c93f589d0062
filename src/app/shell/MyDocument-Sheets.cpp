// The document's sheets, floating widgets and timeline commands. Sheets and widgets come from the closed
// table of factories; the document opens them and drops its pointer (they keep themselves alive while shown).
#include "MyDocument.h"

#include "Alert.h"
#include "BaseFloatingWidget.h"
#include "BaseSheet.h"
#include "DocumentCommandFactories.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECTimelineManager.h"
#include "MainWindow.h"

#include <QAction>
#include <QMenu>

bool MyDocument::openSheet(BaseSheet* sheet) {
  // A factory may be present and still return no sheet. The commands pass its result on untested
  // and rely on this check for the beep.
  if (!sheet) {
    beep();
    return false;
  }
  sheet->openAsSheetModalForWindow(m_mainWindow);
  return true;
}

namespace {
// The view a widget attaches to: the sender itself, or the toolbar button that shows a sender action.
QWidget* anchorViewOfSender(QObject* sender) {
  // A widget that sent the command is taken as it is, without the visibility test used for an
  // action's widgets below.
  if (auto* view = qobject_cast<QWidget*>(sender)) return view;
  if (auto* action = qobject_cast<QAction*>(sender)) {
    // An action can sit in a menu and a toolbar at once. Menus and hidden widgets are passed over
    // and the first visible widget left is taken, so a command chosen from a menu can still attach
    // to its toolbar button.
    for (QObject* o : action->associatedObjects()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && !qobject_cast<QMenu*>(w) && w->isVisible()) return w;
    }
  }
  // Null means there is no anchor, for example when an action is in menus only; showFloatingWidget
  // hands it on as it is.
  return nullptr;
}
}  // namespace

void MyDocument::showFloatingWidget(BaseFloatingWidget* widget, QObject* sender) {
  if (!widget) {
    beep();
    return;
  }
  widget->showAttachedToView(anchorViewOfSender(sender), QSizeF(0, 0), BaseFloatingWidget::MaxYEdge);
}

void MyDocument::editAvailableLabels(QObject*) {
  const auto& make = DocumentCommandFactories::shared().editLabelsSheet;
  if (!make || !m_document) return beep();
  openSheet(make(m_document->objectsContainerRef(), m_document));
}

void MyDocument::canvas(QObject*) {
  const auto& make = DocumentCommandFactories::shared().editCanvasSheet;
  if (!make || !m_document) return beep();
  // Without a main window the factory is still called and receives a null canvas view.
  openSheet(make(m_document->objectsContainerRef(), m_document, m_mainWindow ? m_mainWindow->canvasView() : nullptr));
}

void MyDocument::colorSuggestions(QObject*) {
  const auto& f = DocumentCommandFactories::shared();
  if (!f.colorSuggestionsSheet || !f.canSuggestColorsForObjectsContainer || !m_document) return beep();
  // Asked before a sheet is made. A refusal shows the registered alert, or beeps if that optional
  // entry is empty, so the user notices it either way.
  if (!f.canSuggestColorsForObjectsContainer(objectsContainer())) {
    if (f.displayCantSuggestColorsAlertForSheetWindow) f.displayCantSuggestColorsAlertForSheetWindow(m_mainWindow);
    else beep();
    return;
  }
  openSheet(f.colorSuggestionsSheet(m_document->objectsContainerRef()));
}

void MyDocument::typographySuggestions(QObject*) {
  const auto& make = DocumentCommandFactories::shared().typographySuggestionsSheet;
  if (!make || !m_document) return beep();
  openSheet(make(m_document->objectsContainerRef()));
}

void MyDocument::combine(QObject* sender) {
  const auto& f = DocumentCommandFactories::shared();
  if (!f.combinePreviewWidgetForObject || !f.combinePreviewWidgetForObjects || !m_document) return beep();
  // Open widgets are closed before the selection is looked at, so with nothing selected the
  // command still closes them and then ends without a beep.
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  const ECBaseObjectList roots = allSelectedRootObjects();
  if (roots.isEmpty()) return;
  ECCanvasRootLayer* layer = canvasRootLayer();
  const auto container = m_document->objectsContainerRef();
  // A single root goes to its factory as an object, several go as a list to the other. Both
  // entries were tested at the top, so whichever is chosen can be called.
  showFloatingWidget(roots.size() == 1 ? f.combinePreviewWidgetForObject(container, layer, roots.first())
                                       : f.combinePreviewWidgetForObjects(container, layer, roots),
                     sender);
}

void MyDocument::objectTemplates(QObject* sender) {
  const auto& make = DocumentCommandFactories::shared().objectTemplatesWidget;
  if (!make || !canvasRootLayer()) return beep();
  // Closing comes before the new widget is made and shown, so the new one cannot be among those
  // closed. The grid, labels and snapping commands keep the same order.
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  showFloatingWidget(make(canvasRootLayer()), sender);
}

void MyDocument::grid(QObject* sender) {
  const auto& make = DocumentCommandFactories::shared().gridConfigurationWidget;
  if (!make || !m_document) return beep();
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  showFloatingWidget(make(m_document), sender);
}

void MyDocument::labels(QObject* sender) {
  const auto& make = DocumentCommandFactories::shared().canvasLabelsConfigurationWidget;
  if (!make || !canvasRootLayer()) return beep();
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  showFloatingWidget(make(canvasRootLayer(), m_mainWindow), sender);
}

void MyDocument::snapping(QObject* sender) {
  const auto& make = DocumentCommandFactories::shared().snappingConfigurationWidget;
  if (!make || !m_document) return beep();
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  showFloatingWidget(make(m_document->objectsContainerRef()), sender);
}

// Takes the name of a command and tells whether the factories it depends on are present. A name
// not listed falls through to true, so a new command that relies on a factory has to be added here
// or it will be reported as available without one.
bool MyDocument::hasFactoryForAction(const QByteArray& action) {
  const DocumentCommandFactories& f = DocumentCommandFactories::shared();
  if (action == "editAvailableLabels") return bool(f.editLabelsSheet);
  if (action == "canvas") return bool(f.editCanvasSheet);
  if (action == "colorSuggestions") return f.colorSuggestionsSheet && f.canSuggestColorsForObjectsContainer;
  if (action == "typographySuggestions") return bool(f.typographySuggestionsSheet);
  // Asks for one entry more than combine() tests itself: canSuggestCombinesWithSelectedObjects.
  if (action == "combine") return f.combinePreviewWidgetForObject && f.combinePreviewWidgetForObjects && f.canSuggestCombinesWithSelectedObjects;
  if (action == "objectTemplates") return bool(f.objectTemplatesWidget);
  if (action == "grid") return bool(f.gridConfigurationWidget);
  if (action == "labels") return bool(f.canvasLabelsConfigurationWidget);
  if (action == "snapping") return bool(f.snappingConfigurationWidget);
  if (action == "openPresetsLab") return bool(f.presetsLabSheet);
  if (action == "checkForVectorExport") return bool(f.vectorExportComplaintsWidget);
  // The export commands share one factory, so they are available or unavailable together.
  if (opensExportSheet(action)) return bool(f.exportSheet);
  return true;
}

// --- Timeline ------------------------------------------------------------------------------------------------

void MyDocument::startStopPlayback(QObject*) {
  ECObjectsContainer* c = objectsContainer();
  if (!c) return;
  ECTimelineManager* timeline = c->timelineManager();
  if (!timeline) return;
  // The timeline's own state decides and no flag is kept here, so the command also toggles
  // correctly after playback was started or stopped elsewhere.
  if (timeline->isPlaying()) timeline->stop();
  else timeline->play();
}

void MyDocument::jumpToStart(QObject*) {
  // With no container or no timeline nothing happens, and unlike the sheet commands there is no
  // beep. The other three jump and step commands behave the same way.
  if (auto* c = objectsContainer(); c && c->timelineManager()) c->timelineManager()->jumpToStart();
}
void MyDocument::jumpToEnd(QObject*) {
  if (auto* c = objectsContainer(); c && c->timelineManager()) c->timelineManager()->jumpToEnd();
}
void MyDocument::stepForward(QObject*) {
  if (auto* c = objectsContainer(); c && c->timelineManager()) c->timelineManager()->stepForward();
}
void MyDocument::stepBackward(QObject*) {
  if (auto* c = objectsContainer(); c && c->timelineManager()) c->timelineManager()->stepBack();
}

void MyDocument::exportAsMovie(QObject*) {}

void MyDocument::exportAsGIF(QObject*) {}
