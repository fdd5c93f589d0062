#pragma once
// Localized text: Localized("_Common_Cancel"), LocalizedFormat("_Document_UntitledNumbered", 2).
// The tables and the lookup are the engine's (ECLocalized): resources/strings/<lang>/<Table>.json plus
// <Table>-<part>.json fragments, language → English → the key. Placeholders are %1 %2 … only.

#include "ECLocalized.h"

#include <QString>
#include <QStringList>
#include <type_traits>

QString Localized(const char* key, const char* table = "Localizable");

namespace LocalizedDetail {
inline QString toText(const QString& v) { return v; }
inline QString toText(const char* v) { return QString::fromUtf8(v); }
inline QString toText(QChar v) { return QString(v); }
template <typename T>
QString toText(const T& v) {
  if constexpr (std::is_integral_v<T>) return QString::number(v);
  else if constexpr (std::is_floating_point_v<T>) return QString::number(double(v), 'g', 12);
  else return QString(v);
}
}  // namespace LocalizedDetail

/// The text of key (table "Localizable") with %1, %2, … filled from args (strings or numbers).
template <typename... Args>
QString LocalizedFormat(const char* key, const Args&... args) {
  return ECLocalized::fill(Localized(key), QStringList{LocalizedDetail::toText(args)...});
}

class StringTables {
 public:
  /// Loads the string tables (main thread, at launch) and installs Qt's own translations for the chosen
  /// language (qtbase_<lang>.qm from Qt's translations folder), so Qt's dialogs speak it too.
  static void load();
  static QString language() { return ECLocalized::language(); }
};
