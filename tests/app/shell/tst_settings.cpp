/*
 * Checks the settings tables and the sources that use them. One group of tests walks the settings
 * of ShellSettings::allTables() for defaults, ranges, unique names and registration. A second
 * group reads the source tree as text, looking for setting names in quotes and for direct calls on
 * the store, and then runs the same searches with a made-up file added to prove they catch it. The
 * last group uses a private scratch table, whose settings have small known ranges, to pin how
 * stored values are read, clamped or replaced by the default. These tests write to the shared
 * UserDefaults store, so they remove their keys when they pass.
 */
#include "AppSettings.h"
#include "ShellSettings.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Flattens the tables into one list, in table order, so a test can treat all the declared settings
// alike.
QList<const AppSetting*> allSettings() {
  QList<const AppSetting*> all;
  for (const AppSettingsTable* table : ShellSettings::allTables()) all += table->settings();
  return all;
}

// The file that declares a table: src/platform/PlatformSettings.cpp, src/helpers/ui/HelpersSettings.cpp, and
// for a folder of the interface src/app/<folder>/<Folder>Settings.cpp.
QString tableFile(const AppSettingsTable& table) {
  const QString folder = table.folder();
  if (folder == QLatin1String("platform")) return QStringLiteral("src/platform/PlatformSettings.cpp");
  if (folder == QLatin1String("helpers")) return QStringLiteral("src/helpers/ui/HelpersSettings.cpp");
  // A folder "panels" gives src/app/panels/PanelsSettings.cpp: only the first letter is raised,
  // the rest is kept as it is. The result must have the same form as the keys of the source maps,
  // since the two are compared as strings.
  return QStringLiteral("src/app/%1/%2%3Settings.cpp").arg(folder, folder.left(1).toUpper(), folder.mid(1));
}

// The sources of the layers whose settings the tables declare, by path below the source root.
QHash<QString, QString> tabledSources() {
  // The trailing slash is part of root, so cutting root.size() characters off a file's path leaves
  // "src/app/…" without a leading slash, the form tableFile() returns.
  const QString root = QStringLiteral(EMBLORA_SOURCE_DIR) + QLatin1Char('/');
  QHash<QString, QString> sources;
  for (const char* layer : {"src/app", "src/platform", "src/helpers"}) {
    QDirIterator it(root + QLatin1String(layer), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly)) sources.insert(f.fileName().mid(root.size()), QString::fromUtf8(f.readAll()));
    }
  }
  return sources;
}

// Files that still read or write the store by hand, each with its reason; every other file of those layers
// goes through a table.
const QHash<QString, QString> kStoreReadersByHand = {
    {QStringLiteral("src/platform/AppSettings.cpp"), QStringLiteral("the tables' own reading and writing")},
};

// What a source file would have to write to spell a setting's name: the whole name in quotes, or for a
// family each literal piece with the quote it stands next to.
QStringList spellings(const AppSetting& setting) {
  // Both quotes are part of the search, so a longer name that merely contains this one does not
  // match.
  if (!setting.isFamily()) return {QLatin1Char('"') + setting.name() + QLatin1Char('"')};
  // "Scratch_%1_Of_%2" splits into "Scratch_", "_Of_" and an empty last piece, so only the opening
  // quote followed by Scratch_ is searched for. A middle piece touches no quote and is left out,
  // and an empty piece would leave a lone quote that matches nearly every file.
  const QStringList pieces = setting.name().split(QRegularExpression(QStringLiteral("%[12]")));
  QStringList found;
  if (!pieces.first().isEmpty()) found << QLatin1Char('"') + pieces.first();
  if (pieces.size() > 1 && !pieces.last().isEmpty()) found << pieces.last() + QLatin1Char('"');
  return found;
}

// "path: spelling" for each name spelled outside the table that declares it. The engine spells its own
// settings once, in src/core; the layers above reach them only through their name constants.
QStringList spelledOutsideTables(const QHash<QString, QString>& sources) {
  QStringList spelled;
  for (const AppSetting* s : allSettings()) {
    // An engine setting has no table file to exempt: its null path equals no key, and the
    // src/core/ test below exempts its sources instead.
    const QString own = s->isEngineSetting() ? QString() : tableFile(s->table());
    for (const QString& spelling : spellings(*s)) {
      for (auto source = sources.constBegin(); source != sources.constEnd(); ++source) {
        if (source.key() == own || (s->isEngineSetting() && source.key().startsWith(QLatin1String("src/core/"))))
          continue;
        // A file counts once for each spelling, however often it repeats it, so a planted file
        // with one quoted name adds exactly one entry.
        if (source.value().contains(spelling)) spelled << source.key() + ": " + spelling;
      }
    }
  }
  return spelled;
}

// Files that call the store itself (objectForKey, setBool, removeObjectForKey, …), whatever holds it: such a
// call bypasses the declared default and range and parses the value its own way.
QStringList storeCallers(const QHash<QString, QString>& sources) {
  // Matches on text alone: an arrow or a dot, one of the listed names, then an opening
  // parenthesis, with whitespace or line breaks allowed between them. d->objectForKey( is found
  // whatever d is, while QSettings().value( is not, since value is not in the list. A new accessor
  // on the store has to be added here to be noticed.
  static const QRegularExpression call(
      QStringLiteral("(?:->|\\.)\\s*"
                     "(?:objectForKey|stringForKey|boolForKey|integerForKey|doubleForKey|floatForKey|dataForKey|"
                     "dateForKey|arrayForKey|setObject|setBool|setInteger|setDouble|setFloat|setDate|"
                     "removeObjectForKey)\\s*\\("));
  // Each file appears at most once, in the hash's unspecified order, so callers should rely on
  // membership and size, not on position.
  QStringList callers;
  for (auto source = sources.constBegin(); source != sources.constEnd(); ++source)
    if (call.match(source.value()).hasMatch()) callers << source.key();
  return callers;
}

// A table of its own for the reading rules, apart from the product's.
AppSettingsTable& scratch() {
  // Built on first use, so the table exists before the constants below are constructed with it
  // during static initialization.
  static AppSettingsTable t("scratch");
  return t;
}
// The default is true so that a stored "false" that is really read can be told from a fall back to
// the default.
const AppSetting scratchFlag{scratch(), "ScratchFlag", AppSettingType::Bool, true, AppSettingRange::flag()};
// The gap at 3 matters: 3 lies between the smallest and largest choice, yet has to be refused.
const AppSetting scratchChoice{scratch(), "ScratchChoice", AppSettingType::Integer, 2,
                               AppSettingRange::oneOf({1, 2, 4})};
// Both ends belong to the range: 17 reads as 17, while 16 and 901 read as the default 500.
const AppSetting scratchSpan{scratch(), "ScratchSpan", AppSettingType::Integer, 500, AppSettingRange::between(17, 900)};
// Unlike between(), a number outside moves to the nearest end: -72 reads as 18 and 100000 as 1200.
// Only something that is no number falls back to 72.
const AppSetting scratchClamped{scratch(), "ScratchClamped", AppSettingType::Integer, 72,
                                AppSettingRange::clampedBetween(18, 1200)};
const AppSetting scratchShare{scratch(), "ScratchShare", AppSettingType::Double, 0.5, AppSettingRange::between(0, 1)};
// The predicate refuses any text with a space, so "two words" reads as "none".
const AppSetting scratchText{scratch(), "ScratchText", AppSettingType::String, QStringLiteral("none"),
                             AppSettingRange::text([](const QString& s) { return !s.contains(QLatin1Char(' ')); })};
const AppSetting scratchFamily{scratch(), "Scratch_%1_Of_%2", AppSettingType::Integer, 0,
                               AppSettingRange::between(0, 5)};

// Lets data rows refer to a setting by its name; an unknown name gives nullptr, which the test
// checks before using it.
const AppSetting* scratchNamed(const QString& name) {
  for (const AppSetting* s : scratch().settings())
    if (s->name() == name) return s;
  return nullptr;
}
}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the one named without it. The slots share one store, so a key left behind
// by one is seen by the next.
class TestSettings : public QObject {
  Q_OBJECT
  UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }

 private slots:
  void everySettingHasADefaultAndARange_data() {
    QTest::addColumn<const AppSetting*>("setting");
    for (const AppSetting* s : allSettings()) QTest::newRow(qPrintable(s->name())) << s;
  }
  void everySettingHasADefaultAndARange() {
    QFETCH(const AppSetting*, setting);
    QVERIFY(setting->range().isDeclared());
    // A variant holding a null date is still valid, so this passes for a date with no default; the
    // next check handles that case.
    QVERIFY(setting->defaultValue().isValid());
    // The default reads back as itself; a date's default may be "none yet".
    if (setting->type() == AppSettingType::Date && setting->defaultValue().toDateTime().isNull()) return;
    // Catches a default that its own range would refuse or clamp to another value.
    QCOMPARE(setting->accepted(setting->defaultValue()), setting->defaultValue());
  }

  // The name is the key in the store, so two settings sharing one would overwrite each other. A
  // family is compared by its pattern, placeholders included.
  void noTwoSettingsShareAName() {
    QSet<QString> seen;
    for (const AppSetting* s : allSettings()) {
      QVERIFY2(!seen.contains(s->name()), qPrintable(s->name()));
      seen.insert(s->name());
    }
  }

  // Reads the whole of src, src/core included, unlike tabledSources(), and fails on a file that
  // can't be opened. The tests lie outside src, so they may spell names freely.
  void noSettingIsSpelledOutsideItsTable() {
    const QString root = QStringLiteral(EMBLORA_SOURCE_DIR) + QLatin1Char('/');
    QHash<QString, QString> sources;  // path below the root → text
    QDirIterator it(root + QStringLiteral("src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      QVERIFY(f.open(QIODevice::ReadOnly));
      sources.insert(f.fileName().mid(root.size()), QString::fromUtf8(f.readAll()));
    }
    // Each table must lie where tableFile() says; otherwise the exemption would match no file and
    // the table's own declarations would be reported as strays.
    for (const AppSettingsTable* table : ShellSettings::allTables())
      QVERIFY2(sources.contains(tableFile(*table)), qPrintable(tableFile(*table)));
    const QStringList spelled = spelledOutsideTables(sources);
    QVERIFY2(spelled.isEmpty(), qPrintable(spelled.join(QLatin1Char('\n'))));
  }

  void noSourceReadsTheStoreByHand() {
    const QHash<QString, QString> sources = tabledSources();
    const QStringList callers = storeCallers(sources);
    QStringList byHand, stale;
    for (const QString& caller : callers)
      if (!kStoreReadersByHand.contains(caller)) byHand << caller;
    // The list is checked in the other direction too, so an entry goes once its file stops calling
    // the store and can't excuse a later call.
    for (auto reader = kStoreReadersByHand.constBegin(); reader != kStoreReadersByHand.constEnd(); ++reader)
      if (!callers.contains(reader.key())) stale << reader.key();
    QVERIFY2(byHand.isEmpty(), qPrintable("reads the store by hand: " + byHand.join(QStringLiteral(", "))));
    QVERIFY2(stale.isEmpty(), qPrintable("no longer reads the store by hand, take it off the list: " +
                                         stale.join(QStringLiteral(", "))));
  }

  // The checks above against a file planted among the real ones.
  void aPlantedReadByHandIsCaught_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("callsTheStore");
    QTest::addColumn<bool>("spellsAName");
    QTest::newRow("the engine's store") << "return ECPreferenceController::userDefaults()->objectForKey("
                                           "EmbloraCorePreference_AnimateGUI).toBool();"
                                        << true << false;
    QTest::newRow("a store held in a variable")
        << "ECUserDefaults* d = ECPreferenceController::userDefaults();\n"
           "const QVariant v = d->objectForKey(EmbloraCorePreference_AnimateGUI);"
        << true << false;
    QTest::newRow("a store by reference") << "auto& store = *ECUserDefaults::standardUserDefaults();\n"
                                             "store.setBool(false, PlatformSettings::animateInterface.name());"
                                          << true << false;
    // This name and the one in the next row must belong to declared settings: the search looks
    // only for declared names, so renaming either setting means changing its row.
    QTest::newRow("an engine setting's name in quotes")
        << "QSettings().value(QStringLiteral(\"EmbloraCorePreference_AnimateGUI\"));" << false << true;
    QTest::newRow("an interface setting's name in quotes")
        << "QSettings().value(QStringLiteral(\"ShowTouchBarStrip\"));" << false << true;
    QTest::newRow("through the table") << "return PlatformSettings::animateInterface.boolValue();" << false << false;
    QTest::newRow("the name constant") << "observe(EmbloraCorePreference_AnimateGUI, this, [] {});" << false << false;
  }
  void aPlantedReadByHandIsCaught() {
    QFETCH(QString, text);
    QFETCH(bool, callsTheStore);
    QFETCH(bool, spellsAName);
    // Lies in a searched layer but is no table's file, so no exemption covers it.
    const QString planted = QStringLiteral("src/app/panels/Planted.cpp");
    QHash<QString, QString> sources = tabledSources();
    // Counts taken before planting, so that the differences below come from the planted file
    // alone, whatever the real sources contain.
    const QStringList callersBefore = storeCallers(sources);
    const QStringList spelledBefore = spelledOutsideTables(sources);
    sources.insert(planted, text);
    QCOMPARE(storeCallers(sources).contains(planted), callsTheStore);
    QCOMPARE(storeCallers(sources).size() - callersBefore.size(), callsTheStore ? 1 : 0);
    QCOMPARE(spelledOutsideTables(sources).size() - spelledBefore.size(), spellsAName ? 1 : 0);
  }

  void registeringPutsTheDefaultsInTheStore() {
    ShellSettings::registerAllDefaults();
    for (const AppSetting* s : allSettings()) {
      // A family has no single key to look up, and a stored value would hide the registered
      // default from objectForKey().
      if (s->isFamily() || s->isEngineSetting() || s->isStored()) continue;
      if (s->type() == AppSettingType::Date) continue;  // none yet
      QCOMPARE(defaults()->objectForKey(s->name()), s->defaultValue());
    }
  }

  void storedValuesOutsideTheRulesReadAsTheDefault_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");  // invalid: missing
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("flag missing") << "ScratchFlag" << QVariant() << QVariant(true);
    QTest::newRow("flag as text") << "ScratchFlag" << QVariant("false") << QVariant(false);
    QTest::newRow("flag as no") << "ScratchFlag" << QVariant("NO") << QVariant(false);
    QTest::newRow("flag as 0") << "ScratchFlag" << QVariant("0") << QVariant(false);
    QTest::newRow("flag of nonsense") << "ScratchFlag" << QVariant("maybe") << QVariant(true);
    QTest::newRow("choice") << "ScratchChoice" << QVariant(4) << QVariant(qint64(4));
    QTest::newRow("choice as text") << "ScratchChoice" << QVariant(" 1 ") << QVariant(qint64(1));
    QTest::newRow("choice not offered") << "ScratchChoice" << QVariant(3) << QVariant(2);
    QTest::newRow("choice as a fraction") << "ScratchChoice" << QVariant("1.5") << QVariant(2);
    QTest::newRow("choice as a word") << "ScratchChoice" << QVariant("lots") << QVariant(2);
    QTest::newRow("span inside") << "ScratchSpan" << QVariant(17) << QVariant(qint64(17));
    QTest::newRow("span below") << "ScratchSpan" << QVariant(16) << QVariant(500);
    QTest::newRow("span above") << "ScratchSpan" << QVariant(901) << QVariant(500);
    QTest::newRow("span of a truth value") << "ScratchSpan" << QVariant("true") << QVariant(500);
    QTest::newRow("clamped below") << "ScratchClamped" << QVariant(-72) << QVariant(qint64(18));
    QTest::newRow("clamped above") << "ScratchClamped" << QVariant(100000) << QVariant(qint64(1200));
    QTest::newRow("clamped of a word") << "ScratchClamped" << QVariant("dpi") << QVariant(72);
    QTest::newRow("share") << "ScratchShare" << QVariant("0.25") << QVariant(0.25);
    QTest::newRow("share above one") << "ScratchShare" << QVariant(1.5) << QVariant(0.5);
    QTest::newRow("share not a number") << "ScratchShare" << QVariant("nan") << QVariant(0.5);
    QTest::newRow("share infinite") << "ScratchShare" << QVariant("inf") << QVariant(0.5);
    QTest::newRow("text") << "ScratchText" << QVariant("word") << QVariant("word");
    QTest::newRow("text refused") << "ScratchText" << QVariant("two words") << QVariant("none");
  }
  void storedValuesOutsideTheRulesReadAsTheDefault() {
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    const AppSetting* setting = scratchNamed(name);
    QVERIFY(setting);
    // Clears what a failed row may have left, since a failing QCOMPARE returns before the removal
    // at the end. It also makes the "missing" row start with nothing stored.
    defaults()->removeObjectForKey(name);
    if (stored.isValid()) defaults()->setObject(stored, name);
    const QVariant read = setting->value();
    QCOMPARE(read.metaType(), setting->value().metaType());
    // QVariant compares numbers by value, so an expected int 500 equals a 64-bit 500.
    QCOMPARE(read, expected);
    defaults()->removeObjectForKey(name);
  }

  void aFamilyFillsItsPartsAndTakesAFallback() {
    QCOMPARE(scratchFamily.key({"a", "b"}), QStringLiteral("Scratch_a_Of_b"));
    // Parts holding a placeholder of their own stay as they are.
    QCOMPARE(scratchFamily.key({"%2", "x"}), QStringLiteral("Scratch_%2_Of_x"));
    QVERIFY(!scratchFamily.isStored({"a", "b"}));
    // Nothing is stored yet, so the caller's fallback 3 wins over the declared default 0.
    QCOMPARE(scratchFamily.integerValue({"a", "b"}, 3), 3);
    scratchFamily.set(4, {"a", "b"});
    QCOMPARE(defaults()->integerForKey("Scratch_a_Of_b"), 4);
    QCOMPARE(scratchFamily.integerValue({"a", "b"}, 3), 4);
    // Stored as text, "9" is a readable number but lies outside 0 to 5, so it is treated like a
    // missing value.
    defaults()->setObject("9", "Scratch_a_Of_b");
    QCOMPARE(scratchFamily.integerValue({"a", "b"}, 3), 3);  // out of range: the fallback
    QCOMPARE(scratchFamily.integerValue({"a", "b"}), 0);     // without one: the default
    scratchFamily.remove({"a", "b"});
    QVERIFY(!defaults()->contains("Scratch_a_Of_b"));
  }

  void writtenValuesReadBack() {
    // The values written here differ from the defaults, 0.5 and true, so a write that was lost
    // would show when read back.
    scratchShare.set(0.75);
    QCOMPARE(scratchShare.doubleValue(), 0.75);
    scratchFlag.set(false);
    QCOMPARE(defaults()->stringForKey("ScratchFlag"), QStringLiteral("false"));
    QCOMPARE(scratchFlag.boolValue(), false);
    scratchShare.remove();
    scratchFlag.remove();
  }
};

int main(int argc, char** argv) {
  // Runs before the application object and before any test writes to the standard store; keep it
  // first. The scratch settings are already constructed by then, as they are namespace constants.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestSettings t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_settings.moc"
