#include "ECBaseObject.h"
#include "ECClassInfo.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECLabel.h"
#include "ECObjectsContainer.h"

// Every model class's staticClassInfo() is called here so that the registry knows it by name.
void ECRegisterModelClasses() {
  ECBaseObject::staticClassInfo();
  ECGroupObject::staticClassInfo();
  ECImageObject::staticClassInfo();
  ECDocument::staticClassInfo();
  ECLabel::staticClassInfo();
  ECObjectsContainer::staticClassInfo();
}
