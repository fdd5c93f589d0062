/*
 * Construction of the "svg" loader waits for the first shared() call.
 */
#include "ECSVGModule.h"

#include "OVModuleLoader.h"

ECSVGModule* ECSVGModule::shared(QString* error) {
  static OVModuleInterface<ECSVGModule> module("svg", EC_SVG_MODULE_ENTRY, ECSVGModuleInterfaceVersion);
  return module.get(error);
}
