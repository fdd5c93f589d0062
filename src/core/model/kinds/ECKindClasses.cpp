#include "ECBackgroundObject.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECInstanceObject.h"
#include "ECPDFObject.h"

// Registers the object kinds of this folder so that archives and the clipboard can name them.
void ECRegisterKindClasses() {
  ECBackgroundObject::staticClassInfo();
  ECInstanceObject::staticClassInfo();
  ECEmbeddedDocumentObject::staticClassInfo();
  ECPDFObject::staticClassInfo();
}
