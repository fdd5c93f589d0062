#pragma once
// Texts of the object kinds (names, value descriptions), from the "Localizable" string table
// (resources/strings/<lang>/Localizable-shapes.json). Safe on any thread.

#include <QString>

QString ECKindString(const char* key);
/// The text of key with %1 replaced by argument.
QString ECKindString(const char* key, const QString& argument);
