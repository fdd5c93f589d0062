#include "DocumentController.h"
#include "FirstPaintReporter.h"
#include "MyDocumentController.h"
#include "PreferencePanes.h"

int main(int argc, char** argv) {
  return DocumentController::runApplication(argc, argv, [] {
    FirstPaintReporter::installIfRequested();
    registerPreferencePaneClasses();
    return new MyDocumentController();
  });
}
