#include "ECExportController.h"
#include "ECExportControllerJobContainer.h"

// Every export class's staticClassInfo() is called here so that the registry knows it by name.
void ECRegisterExportClasses() {
  ECBaseExportControllerJob::staticClassInfo();
  ECExportController::allExportJobClasses();
  ECExportControllerJobContainer::staticClassInfo();
}
