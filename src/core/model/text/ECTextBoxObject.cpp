/*
 * Defines the text box kind: its class info with a factory, the text and size it starts with, and
 * a display name that falls back to a fixed string when the text gives none.
 */
#include "ECTextBoxObject.h"

#include "ECKindStrings.h"

const ECClassInfo& ECTextBoxObject::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<ECTextBoxObject>("ECTextBoxObject", &ECBaseTextObject::staticClassInfo())
                                       .factory([] { return std::make_shared<ECTextBoxObject>(); })
                                       .build();
  return *info;
}

ECTextBoxObject::ECTextBoxObject(ECObjectsContainer* container) : ECBaseTextObject(container) {
  textContainer()->initialize(ECKindString("_TextDefaultText"), 24);
}

QString ECTextBoxObject::displayName() const {
  const QString text = textForDisplayName();
  return text.isEmpty() ? ECKindString("_ObjectName_TextBox") : text;
}
