/*
 * Looks texts up by Latin-1 key, filling in an argument where given.
 */
#include "ECKindStrings.h"

#include "ECLocalized.h"

QString ECKindString(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }

QString ECKindString(const char* key, const QString& argument) { return ECLocalized::fill(ECKindString(key), {argument}); }
