#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"

// Registers the colour classes (archived with documents and styles).
void ECRegisterColorClasses() {
  ECColor::staticClassInfo();
  ECColorHandle::staticClassInfo();
  ECColorsContainer::staticClassInfo();
}
