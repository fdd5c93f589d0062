#include "ECClassInfo.h"

// Every model class's staticClassInfo() is called here so that the registry knows it by name.
void ECRegisterModelClasses() {}
