/*
 * One function-local static holds the "geom" loader, so later calls reuse it.
 */
#include "ECGeomModule.h"

#include "OVModuleLoader.h"

ECGeomModule* ECGeomModule::shared(QString* error) {
  static OVModuleInterface<ECGeomModule> module("geom", EC_GEOM_MODULE_ENTRY, ECGeomModuleInterfaceVersion);
  return module.get(error);
}
