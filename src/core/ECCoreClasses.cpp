// The engine's class registration hooks, one per folder. Listing them here keeps every registered class
// linked into programs that only name classes through ECClassInfo::named.
#include "ECClassInfo.h"

void ECRegisterModelClasses();
void ECRegisterFilterClasses();
void ECRegisterShapeClasses();
void ECRegisterColorClasses();
void ECRegisterKindClasses();
void ECRegisterClipartClasses();
void ECRegisterPresetClasses();
void ECRegisterCanvasClasses();
void ECRegisterExportClasses();

void ECRegisterBuiltInClassHooks() {
  ECAddClassRegistrationHook(&ECRegisterModelClasses);
  ECAddClassRegistrationHook(&ECRegisterFilterClasses);
  ECAddClassRegistrationHook(&ECRegisterShapeClasses);
  ECAddClassRegistrationHook(&ECRegisterColorClasses);
  ECAddClassRegistrationHook(&ECRegisterKindClasses);
  ECAddClassRegistrationHook(&ECRegisterClipartClasses);
  ECAddClassRegistrationHook(&ECRegisterPresetClasses);
  ECAddClassRegistrationHook(&ECRegisterCanvasClasses);
  ECAddClassRegistrationHook(&ECRegisterExportClasses);
}
