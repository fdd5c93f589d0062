/*
 * Starts the application by passing the arguments to runApplication() with a callback, which
 * registers the preference panes and the sheet openers before it returns the new document
 * controller.
 */
#include "DocumentController.h"
#include "EditingSheetOpeners.h"
#include "FirstPaintReporter.h"
#include "MyDocumentController.h"
#include "PreferencePanes.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
#ifdef EMBLORA_WITH_WEBENGINE
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // before the application object, for the web view
#endif
  return DocumentController::runApplication(argc, argv, [] {
    FirstPaintReporter::installIfRequested();
    registerPreferencePaneClasses();
    EditingSheetOpeners::registerPanelSheetOpeners();
    return new MyDocumentController();
  });
}
