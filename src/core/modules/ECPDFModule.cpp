/*
 * Callers share one "pdf" loader, constructed when shared() is first called.
 */
#include "ECPDFModule.h"

#include "OVModuleLoader.h"

ECPDFModule* ECPDFModule::shared(QString* error) {
  static OVModuleInterface<ECPDFModule> module("pdf", EC_PDF_MODULE_ENTRY, ECPDFModuleInterfaceVersion);
  return module.get(error);
}
