#include "ECPathClipartObject.h"

// Registers the clip-art object kind so that archives and the clipboard can name it.
void ECRegisterClipartClasses() { ECPathClipartObject::staticClassInfo(); }
