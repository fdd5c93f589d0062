/*
 * Texts are looked up in one read-only snapshot of the string tables, built from the JSON folders
 * at the first request and shared by reference count. A lookup holds the mutex just long enough to
 * fetch the snapshot and searches it unlocked, so dropping the snapshot never disturbs a reader
 * that still has it. The functions that return one language's table or table names skip the
 * snapshot and read the folder afresh on each call. Placeholder handling and language matching
 * depend on their arguments alone.
 */
#include "ECLocalized.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <memory>

Q_LOGGING_CATEGORY(lcEmbloraStrings, "emblora.strings")

namespace {
const QString kEnglish = QStringLiteral("en");

struct LoadedTables {
  QString language;
  QHash<QString, ECLocalized::Table> chosen;   // table name → texts of the chosen language
  QHash<QString, ECLocalized::Table> english;  // the same for English (the fallback)
};

// Guards the three variables below. It is not recursive: code that holds it must not call tables()
// or logMissingOnce(), which lock it themselves.
QMutex g_mutex;
QString g_root;  // empty = ":/strings"
std::shared_ptr<const LoadedTables> g_tables;
QSet<QString> g_logged;

// Call with g_mutex held, since it reads g_root.
QString rootFolder() { return g_root.isEmpty() ? QStringLiteral(":/strings") : g_root; }

// Cuts at the first dash: "KLAds-extra.json" and "KLAds.json" both give "KLAds". The name must end
// in a five-character suffix, which the caller's "*.json" filter ensures.
QString tableNameOfFile(const QString& fileName) {
  QString base = fileName;
  base.chop(5);  // ".json"
  const int dash = base.indexOf(QLatin1Char('-'));
  return dash < 0 ? base : base.left(dash);
}

// A file that cannot be read or parsed gives an empty table and a warning, so the other files of
// the language still load.
ECLocalized::Table readTableFile(const QString& path) {
  ECLocalized::Table texts;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qCWarning(lcEmbloraStrings) << "cannot read string table" << path;
    return texts;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (!doc.isObject()) {
    qCWarning(lcEmbloraStrings) << "string table" << path << "is not a JSON object:" << error.errorString();
    return texts;
  }
  const QJsonObject object = doc.object();
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    if (!it.value().isString()) {
      qCWarning(lcEmbloraStrings) << "string table" << path << "key" << it.key() << "is not a text";
      continue;
    }
    texts.insert(it.key(), it.value().toString());
  }
  return texts;
}

// Table name → merged texts of one language folder: <Table>.json first, then <Table>-*.json by name.
QHash<QString, ECLocalized::Table> readLanguage(const QString& root, const QString& language) {
  QHash<QString, ECLocalized::Table> tables;
  QDir dir(root + QLatin1Char('/') + language);
  QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  // In character order '-' comes before '.', which would put a part ahead of its base file. Since
  // the first text of a key wins, base files must lead; the stable sort keeps the name order
  // within both groups.
  std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    const bool aBase = !a.contains(QLatin1Char('-'));
    const bool bBase = !b.contains(QLatin1Char('-'));
    return aBase && !bBase;
  });
  for (const QString& name : files) {
    ECLocalized::Table& merged = tables[tableNameOfFile(name)];
    const ECLocalized::Table part = readTableFile(dir.filePath(name));
    for (auto it = part.constBegin(); it != part.constEnd(); ++it) {
      const auto existing = merged.constFind(it.key());
      // Only a differing text is reported; an identical repeat is harmless.
      if (existing != merged.constEnd() && *existing != it.value())
        qCWarning(lcEmbloraStrings) << "key" << it.key() << "of" << language << "is given twice; kept the first";
      else
        merged.insert(it.key(), it.value());
    }
  }
  return tables;
}

QStringList languagesIn(const QString& root) {
  QStringList result = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  return result;
}

// Call with g_mutex held. The files are read under the lock, so threads that arrive during the
// first load wait for it instead of loading again.
std::shared_ptr<const LoadedTables> loadLocked() {
  if (g_tables) return g_tables;
  auto tables = std::make_shared<LoadedTables>();
  const QString root = rootFolder();
  const QStringList available = languagesIn(root);
  QString language;
  const QString forced = qEnvironmentVariable("EMBLORA_LANGUAGE");
  if (!forced.isEmpty()) {
    // The forced name goes through the usual matching, so "de_DE" finds a "de" folder; without a
    // match the system's languages decide.
    language = ECLocalized::chooseLanguage({forced}, available);
    if (language.isEmpty()) qCWarning(lcEmbloraStrings) << "EMBLORA_LANGUAGE" << forced << "has no string tables";
  }
  if (language.isEmpty()) language = ECLocalized::chooseLanguage(QLocale::system().uiLanguages(), available);
  if (language.isEmpty()) language = kEnglish;
  tables->language = language;
  tables->english = readLanguage(root, kEnglish);
  tables->chosen = language == kEnglish ? tables->english : readLanguage(root, language);
  if (tables->english.isEmpty()) qCWarning(lcEmbloraStrings) << "no English string tables under" << root;
  g_tables = tables;
  return g_tables;
}

// The returned pointer keeps the tables alive after the lock is released, even across a reload().
std::shared_ptr<const LoadedTables> tables() {
  QMutexLocker lock(&g_mutex);
  return loadLocked();
}

void logMissingOnce(const QString& table, const QString& key, const char* what) {
  const QString id = table + QLatin1Char('/') + key;
  {
    // The lock ends before the warning is written, so a message handler that itself looks up a
    // text cannot deadlock.
    QMutexLocker lock(&g_mutex);
    if (g_logged.contains(id)) return;
    g_logged.insert(id);
  }
  qCWarning(lcEmbloraStrings).noquote() << "missing text" << key << "in table" << table << what;
}
}  // namespace

QString ECLocalizedString(const QString& key, const QString& table) { return ECLocalized::string(key, table); }

QString ECLocalized::string(const QString& key, const QString& table) {
  const auto loaded = tables();
  const auto chosen = loaded->chosen.constFind(table);
  if (chosen != loaded->chosen.constEnd()) {
    const auto it = chosen->constFind(key);
    if (it != chosen->constEnd()) return *it;
  }
  const auto english = loaded->english.constFind(table);
  if (english != loaded->english.constEnd()) {
    const auto it = english->constFind(key);
    if (it != english->constEnd()) {
      logMissingOnce(table, key, "of the chosen language; English is shown");
      return *it;
    }
  }
  logMissingOnce(table, key, "(English too); the key is shown");
  return key;
}

QString ECLocalized::fill(const QString& pattern, const QStringList& arguments) {
  QString result;
  result.reserve(pattern.size() + 16 * arguments.size());
  const int n = int(pattern.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = pattern.at(i);
    if (c != QLatin1Char('%') || i + 1 >= n || !pattern.at(i + 1).isDigit() || pattern.at(i + 1) == QLatin1Char('0')) {
      result += c;
      continue;
    }
    // Two digits count as one number only if that many arguments exist: "%12" is argument 12 when
    // there are twelve, but with three it is argument 1 followed by "2".
    int index = pattern.at(i + 1).digitValue();
    int length = 2;
    if (i + 2 < n && pattern.at(i + 2).isDigit()) {
      const int twoDigits = index * 10 + pattern.at(i + 2).digitValue();
      if (twoDigits <= arguments.size()) {
        index = twoDigits;
        length = 3;
      }
    }
    if (index <= arguments.size()) {
      result += arguments.at(index - 1);
      // The loop's own increment takes the last step. Inserted text is never scanned again.
      i += length - 1;
    } else {
      // Only the percent sign is copied here; the digits follow as ordinary characters in the next
      // rounds.
      result += c;
    }
  }
  return result;
}

void ECLocalized::load() { tables(); }

QString ECLocalized::language() { return tables()->language; }

QStringList ECLocalized::availableLanguages() {
  QMutexLocker lock(&g_mutex);
  return languagesIn(rootFolder());
}

ECLocalized::Table ECLocalized::table(const QString& language, const QString& table) {
  QString root;
  {
    // Only the root is copied under the lock, so reading the files does not hold up lookups.
    QMutexLocker lock(&g_mutex);
    root = rootFolder();
  }
  return readLanguage(root, language).value(table);
}

QStringList ECLocalized::tableNames(const QString& language) {
  QString root;
  {
    QMutexLocker lock(&g_mutex);
    root = rootFolder();
  }
  QStringList names = readLanguage(root, language).keys();
  names.sort();
  return names;
}

QString ECLocalized::chooseLanguage(const QStringList& uiLanguages, const QStringList& available) {
  for (const QString& wanted : uiLanguages) {
    QString name = wanted;
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    // Shortens the wanted name from the right before trying the next one: "zh-Hant-TW", "zh-Hant",
    // "zh". Folder names are not shortened, so "pt" does not match a "pt-BR" folder.
    while (!name.isEmpty()) {
      for (const QString& a : available) {
        QString candidate = a;
        candidate.replace(QLatin1Char('_'), QLatin1Char('-'));
        // Returns the folder's own spelling, because the result becomes part of a path.
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) return a;
      }
      const int dash = name.lastIndexOf(QLatin1Char('-'));
      if (dash < 0) break;
      name = name.left(dash);
    }
  }
  return {};
}

QList<int> ECLocalized::placeholders(const QString& text) {
  QList<int> result;
  const int n = int(text.size());
  for (int i = 0; i + 1 < n; ++i) {
    if (text.at(i) != QLatin1Char('%') || !text.at(i + 1).isDigit() || text.at(i + 1) == QLatin1Char('0')) continue;
    int index = text.at(i + 1).digitValue();
    // Always takes two digits when present, whereas fill() also weighs the number of arguments:
    // "%12" is reported as 12.
    if (i + 2 < n && text.at(i + 2).isDigit()) index = index * 10 + text.at(i + 2).digitValue();
    if (!result.contains(index)) result << index;
  }
  std::sort(result.begin(), result.end());
  return result;
}

void ECLocalized::setRootForTesting(const QString& folder) {
  {
    QMutexLocker lock(&g_mutex);
    g_root = folder;
  }
  // Must follow the unlock above, as reload() takes the same mutex.
  reload();
}

void ECLocalized::reload() {
  QMutexLocker lock(&g_mutex);
  g_tables.reset();
  g_logged.clear();
}
