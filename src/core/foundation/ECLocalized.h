#pragma once
// Localized text by key, from the string tables shipped in the resources (":/strings/<lang>/<Table>.json",
// one flat JSON object key → text). The engine looks its texts up here; the platform's Localized() and
// LocalizedFormat() are built on it.
//
// - A table of a language is the merge of <Table>.json and every <Table>-<part>.json of that language
//   folder (so that each part of the program ships its own texts), merged in file-name order.
// - Language: EMBLORA_LANGUAGE when it names a shipped language (tests), else the first entry of the
//   system's UI languages that has tables ("de-DE" → "de"), else English.
// - Lookup: the language, then English, then the key itself; every missing key is logged once
//   (category "emblora.strings").
// - Placeholders are %1 %2 … only; fill() replaces them in one pass, so a text that lacks one, or an
//   argument that contains one, cannot break the result.
// - Tables are loaded once (at the first lookup, or by load() on the main thread at launch) and then only
//   read: any thread may look texts up.

#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcEmbloraStrings)

/// The text of key in table, in the chosen language.
QString ECLocalizedString(const QString& key, const QString& table = QStringLiteral("Localizable"));

class ECLocalized {
 public:
  using Table = QHash<QString, QString>;

  static QString string(const QString& key, const QString& table = QStringLiteral("Localizable"));
  /// Replaces %1…%99 by the arguments in one pass; placeholders without an argument stay as they are.
  static QString fill(const QString& pattern, const QStringList& arguments);

  /// Loads the tables now (idempotent).
  static void load();
  /// The chosen language ("en", "de", …).
  static QString language();
  /// The languages that have a folder of tables, sorted.
  static QStringList availableLanguages();
  /// The merged table of one language as shipped (no fallback).
  static Table table(const QString& language, const QString& table = QStringLiteral("Localizable"));
  /// The names of the tables a language ships ("Localizable", "KLAds", …).
  static QStringList tableNames(const QString& language);
  /// Picks the first of uiLanguages that is available ("de-DE", "de_DE" and "de" all match "de").
  static QString chooseLanguage(const QStringList& uiLanguages, const QStringList& available);
  /// The placeholders (1, 2, …) a text uses, sorted and without repeats.
  static QList<int> placeholders(const QString& text);

  /// Tests: read the tables from this folder instead of ":/strings" (empty = the resources again), and
  /// choose the language again. Main thread, while no other thread looks texts up.
  static void setRootForTesting(const QString& folder);
  /// Tests: forget the loaded tables and the logged keys, and choose the language again.
  static void reload();
};
