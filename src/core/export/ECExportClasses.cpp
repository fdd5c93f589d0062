#include "ECExportController.h"
#include "ECExportControllerJobContainer.h"

// Every export class's staticClassInfo() is called here so that the registry knows it by name.
void ECRegisterExportClasses() {
  ECBaseExportControllerJob::staticClassInfo();
  for (int mode = 1; mode <= 8; ++mode) ECExportController::jobClassForMode(mode);
  ECExportControllerJobContainer::staticClassInfo();
}
