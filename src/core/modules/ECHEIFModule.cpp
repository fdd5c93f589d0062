/*
 * The "heif" loader is built on the first call and shared afterwards.
 */
#include "ECHEIFModule.h"

#include "OVModuleLoader.h"

ECHEIFModule* ECHEIFModule::shared(QString* error) {
  static OVModuleInterface<ECHEIFModule> module("heif", EC_HEIF_MODULE_ENTRY, ECHEIFModuleInterfaceVersion);
  return module.get(error);
}
