#pragma once
// Texts of the object kinds (names, value descriptions), looked up by key in the string table
// "Localizable-shapes" shipped with the engine: the user's language, then English, then the key itself.
// Loaded once; safe on any thread.

#include <QString>

QString ECKindString(const char* key);
/// The text of key with %1 replaced by argument.
QString ECKindString(const char* key, const QString& argument);
