// Registers the text kinds.
#include "ECTextBoxObject.h"
#include "ECTextObject.h"

// Asks each class for its static info: letters and container first, then the text objects.
void ECRegisterTextClasses() {
  ECTextLetter::staticClassInfo();
  ECTextContainer::staticClassInfo();
  ECBaseTextObject::staticClassInfo();
  ECTextObject::staticClassInfo();
  ECTextBoxObject::staticClassInfo();
}
