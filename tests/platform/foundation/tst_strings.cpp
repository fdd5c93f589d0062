// Every Localized("…") key used in the source tree must exist in the English tables, and every language
// must use the same placeholders as English. Keys of the folders listed in strings-checked-folders.txt
// fail the test when missing; the others are reported only, until their folder is added to the list.

#include "Localized.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

namespace {
// One place where the source asks for a string, with the table it will be looked up in.
struct Use {
  QString key;
  QString table;
  QString where;  // path:line
};

QString sourceRoot() { return QStringLiteral(EMBLORA_SOURCE_DIR); }

// Localized("key"), Localized("key", "Table"), LocalizedFormat("key", …), ECLocalizedString("key" …), also
// with QStringLiteral("…") around the literals.
QList<Use> keysUsedInText(const QString& text, const QString& where) {
  // A literal is either bare or inside QStringLiteral(…); a table follows the key inside the same call only.
  // Ordinary literals: moc misreads raw strings that hold quotes.
  static const QRegularExpression call(QStringLiteral(
      "\\b(Localized|LocalizedFormat|ECLocalizedString)\\s*\\(\\s*"
      "(?:QStringLiteral\\s*\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)|\"((?:[^\"\\\\]|\\\\.)*)\")"
      "\\s*(?:,\\s*(?:QStringLiteral\\s*\\(\\s*)?\"((?:[^\"\\\\]|\\\\.)*)\")?"));
  // Of the pattern's groups, 1 is the function name, 2 a key inside QStringLiteral, 3 a bare key
  // and 4 the literal after it.
  QList<Use> uses;
  auto matches = call.globalMatch(text);
  while (matches.hasNext()) {
    const auto m = matches.next();
    // The second literal of a format call is an argument to fill in, not a table name, so group 4
    // must be ignored for it.
    const bool isFormat = m.captured(1) == QLatin1String("LocalizedFormat");
    // A group that took no part in the match starts at -1, which tells the two spellings apart
    // even when the key is empty.
    const QString key = m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3);
    // A key that ends in "_" is a prefix the call completes at run time ("_ExportMode_" + name).
    if (key.endsWith(QLatin1Char('_'))) continue;
    const QString table = (!isFormat && !m.captured(4).isEmpty()) ? m.captured(4) : QStringLiteral("Localizable");
    const int line = int(text.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
    uses << Use{key, table, where + QLatin1Char(':') + QString::number(line)};
  }
  return uses;
}

QList<Use> keysUsedIn(const QString& folder) {
  QList<Use> uses;
  QDirIterator it(sourceRoot() + QLatin1Char('/') + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    // Paths are stored relative to the source root, so they can be compared with the folder names
    // in the list.
    uses << keysUsedInText(QString::fromUtf8(file.readAll()), QDir(sourceRoot()).relativeFilePath(path));
  }
  return uses;
}

// Blank lines and lines starting with "#" are skipped. If the list cannot be opened the result is
// empty, which the check for "src/platform" turns into a failure.
QStringList checkedFolders() {
  QFile file(QStringLiteral(EMBLORA_SOURCE_DIR "/tests/platform/foundation/strings-checked-folders.txt"));
  QStringList folders;
  if (!file.open(QIODevice::ReadOnly)) return folders;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) folders << line;
  }
  return folders;
}

QStringList missingIn(const QList<Use>& uses) {
  QStringList missing;
  for (const Use& use : uses) {
    // Looks only in the named English table: a key that sits in a different table still counts as
    // missing.
    if (!ECLocalized::table(QStringLiteral("en"), use.table).contains(use.key))
      missing << QStringLiteral("%1: %2 (table %3)").arg(use.where, use.key, use.table);
  }
  return missing;
}
}  // namespace

class TestStrings : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECLocalized::setRootForTesting({}); }

  void theScannerFindsCalls() {
    // Each line tries one rule. "NotLocalized" must not match in mid-word, the literal after the
    // closing bracket of "_F" is not its table, and "_G_" is dropped as a prefix.
    const QString text = QStringLiteral(
        "a = Localized(\"_A\");\n"
        "b = LocalizedFormat(\"_B\", \"not a table\");\n"
        "c = Localized(\"_C\", \"KLAds\"); d = ECLocalizedString(QStringLiteral(\"_D\"));\n"
        "e = NotLocalized(\"_E\");\n"
        "f = option(Localized(\"_F\"), QStringLiteral(\"[files...]\")); g = ECLocalizedString(QStringLiteral(\"_G_\") + name);\n");
    const QList<Use> uses = keysUsedInText(text, "x.cpp");
    QStringList found;
    for (const Use& u : uses) found << u.key + "@" + u.table + "@" + u.where;
    QCOMPARE(found, (QStringList{"_A@Localizable@x.cpp:1", "_B@Localizable@x.cpp:2", "_C@KLAds@x.cpp:3", "_D@Localizable@x.cpp:3",
                                 "_F@Localizable@x.cpp:5"}));
  }

  void keysOfCheckedFoldersExistInEnglish() {
    const QStringList folders = checkedFolders();
    // Without this an empty list would pass, as there would be nothing to check.
    QVERIFY(folders.contains("src/platform"));
    QStringList missing;
    for (const QString& folder : folders) {
      // A misspelt or moved folder would yield no files and so no missing keys, hence the check
      // that it exists.
      QVERIFY2(QDir(sourceRoot() + QLatin1Char('/') + folder).exists(), qPrintable(folder + " does not exist"));
      missing << missingIn(keysUsedIn(folder));
    }
    QVERIFY2(missing.isEmpty(), qPrintable("keys missing from resources/strings/en:\n" + missing.join('\n')));
  }

  void keysOfOtherFoldersAreReported() {
    const QStringList checked = checkedFolders();
    QList<Use> others;
    for (const Use& use : keysUsedIn(QStringLiteral("src"))) {
      bool isChecked = false;
      // The added slash keeps a folder from claiming a neighbour whose name merely starts the same
      // way: "src/platform" must not cover "src/platformx/a.cpp".
      for (const QString& folder : checked) isChecked |= use.where.startsWith(folder + QLatin1Char('/'));
      if (!isChecked) others << use;
    }
    const QStringList missing = missingIn(others);
    // Only prints; this test does not fail over keys in folders that are not on the list.
    if (!missing.isEmpty())
      qInfo().noquote() << missing.size() << "keys used outside the checked folders are not in the English tables yet:\n  "
                        << missing.join(QStringLiteral("\n  "));
  }

  void everyLanguageUsesEnglishPlaceholders() {
    QStringList problems;
    // The English tables set the scope, so a table found only in another language is not compared.
    for (const QString& table : ECLocalized::tableNames("en")) {
      const ECLocalized::Table en = ECLocalized::table("en", table);
      for (auto it = en.constBegin(); it != en.constEnd(); ++it) {
        // Numbered placeholders are the only kind that gets filled. This finds printf forms such
        // as "%d" or "%.2f" and leaves "%1" alone.
        static const QRegularExpression foreign(QStringLiteral(R"(%(@|d|s|f|i|ld|lu|u|\.\d*f))"));
        if (foreign.match(it.value()).hasMatch()) problems << QStringLiteral("en/%1 %2 uses a printf placeholder").arg(table, it.key());
      }
      for (const QString& language : ECLocalized::availableLanguages()) {
        if (language == QLatin1String("en")) continue;
        const ECLocalized::Table other = ECLocalized::table(language, table);
        for (auto it = other.constBegin(); it != other.constEnd(); ++it) {
          // A key unknown to English has nothing to be compared with. The reverse, a key not yet
          // translated, is not reported either, since lookups fall back to English.
          if (!en.contains(it.key())) continue;
          // Compares the sets of numbers, not their order: "%2 und %1" and "%1 and %2" both give 1
          // and 2.
          if (ECLocalized::placeholders(it.value()) != ECLocalized::placeholders(en.value(it.key())))
            problems << QStringLiteral("%1/%2 %3 has other placeholders than English").arg(language, table, it.key());
        }
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestStrings t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_strings.moc"
