/*
 * Checks how display strings are looked up: the language from the environment, the tables from a
 * root folder, and the fallback from the chosen language to English to the key itself. The tests
 * set both inputs, look keys up and compare the text, the log messages or the filled placeholders.
 * Language, root and message handler are shared by the whole process, so each test selects its own
 * language first.
 */
#include "Localized.h"
#include "TestSupport.h"

#include <QtTest>

namespace {
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
// Keeps only messages of the string lookup's category and hands the rest to the earlier handler,
// so other output still appears while this one is installed.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (context.category && QByteArray(context.category) == "emblora.strings") g_messages << message;
  else if (g_previous) g_previous(type, context, message);
}
}  // namespace

class TestLocalized : public QObject {
  Q_OBJECT

  static void useLanguage(const char* language) {
    qputenv("EMBLORA_LANGUAGE", language);
    ECLocalized::setRootForTesting(QStringLiteral(EMBLORA_TEST_DATA_DIR "/strings"));
  }

 private slots:
  void init() { g_messages.clear(); }
  // Puts the process-wide language and root back once the last test has run.
  void cleanupTestCase() {
    qputenv("EMBLORA_LANGUAGE", "en");
    ECLocalized::setRootForTesting({});
  }

  void shippedEnglishTablesAreInTheResources() {
    qputenv("EMBLORA_LANGUAGE", "en");
    ECLocalized::setRootForTesting({});
    QVERIFY(ECLocalized::availableLanguages().contains("en"));
    QCOMPARE(ECLocalized::language(), QString("en"));
    QCOMPARE(Localized("_Document_Untitled"), QString("Untitled"));
    QCOMPARE(LocalizedFormat("_Document_UntitledNumbered", 2), QString("Untitled 2"));
    QCOMPARE(ECLocalizedString("_Common_Cancel"), QString("Cancel"));
  }

  void chosenLanguageThenEnglishThenTheKey() {
    useLanguage("de");
    QCOMPARE(ECLocalized::language(), QString("de"));
    QCOMPARE(Localized("_Test_Hello"), QString("Hallo"));
    QCOMPARE(Localized("_Test_OnlyEnglish"), QString("Only English"));
    QCOMPARE(Localized("_Test_FromFragment"), QString("From a fragment"));
    QCOMPARE(Localized("_Test_Nowhere"), QString("_Test_Nowhere"));
    QCOMPARE(Localized("_Test_Ads", "KLAds"), QString("Ads"));
    // The key exists in the default table, but a lookup that names a table does not fall back to
    // it.
    QCOMPARE(Localized("_Test_Hello", "KLAds"), QString("_Test_Hello"));
  }

  void missingKeysAreLoggedOnce() {
    useLanguage("de");
    g_previous = qInstallMessageHandler(collect);
    Localized("_Test_Nowhere");
    Localized("_Test_Nowhere");
    Localized("_Test_OnlyEnglish");
    Localized("_Test_OnlyEnglish");
    Localized("_Test_Hello");
    // The earlier handler returns before the comparisons, so their failures are reported the
    // normal way.
    qInstallMessageHandler(g_previous);
    // Five lookups leave two messages: one for the key found nowhere and one for the key found
    // only in English. An earlier test already looked up both, so choosing the language again must
    // also reset what counts as logged.
    QCOMPARE(g_messages.size(), 2);
    QVERIFY(g_messages[0].contains("_Test_Nowhere"));
    QVERIFY(g_messages[1].contains("_Test_OnlyEnglish"));
  }

  void fragmentsMergeIntoTheirTable() {
    useLanguage("en");
    const ECLocalized::Table en = ECLocalized::table("en");
    QVERIFY(en.contains("_Test_Hello"));
    QVERIFY(en.contains("_Test_FromFragment"));
    // The fragment's keys belong to an existing table, so it adds no name of its own.
    QCOMPARE(ECLocalized::tableNames("en"), (QStringList{"KLAds", "Localizable"}));
  }

  void languageChoice() {
    const QStringList available{"de", "en", "pt-BR"};
    QCOMPARE(ECLocalized::chooseLanguage({"de-DE", "en-US"}, available), QString("de"));
    QCOMPARE(ECLocalized::chooseLanguage({"fr-FR", "en-GB"}, available), QString("en"));
    QCOMPARE(ECLocalized::chooseLanguage({"pt_BR"}, available), QString("pt-BR"));
    // Another region of the same language is no match: neither "pt-PT" nor plain "pt" is on offer,
    // so the result is empty.
    QCOMPARE(ECLocalized::chooseLanguage({"pt-PT"}, available), QString());
    QCOMPARE(ECLocalized::chooseLanguage({"fr"}, available), QString());
    useLanguage("xx");  // not shipped: falls back to the system's languages, then English
    QVERIFY(ECLocalized::availableLanguages().contains(ECLocalized::language()));
    useLanguage("pt-BR");
    QCOMPARE(Localized("_Test_Hello"), QString("Olá"));
  }

  void formatFillsNumberedPlaceholdersInOnePass() {
    useLanguage("de");
    // The German text names its placeholders in reverse order, so the first argument comes out
    // last.
    QCOMPARE(LocalizedFormat("_Test_Pair", "A", QString("B")), QString("B und A"));
    useLanguage("en");
    QCOMPARE(LocalizedFormat("_Test_Pair", 1, 2.5), QString("1 and 2.5"));
    QCOMPARE(LocalizedFormat("_Test_Pair", "%2", "x"), QString("%2 and x"));  // arguments are not re-read
    QCOMPARE(LocalizedFormat("_Test_Pair", "only"), QString("only and %2"));  // a missing argument stays visible
    QCOMPARE(ECLocalized::fill("100% of %1", {"x"}), QString("100% of x"));
    // All digits after the percent sign are read as one number: "%10" gives the tenth argument,
    // "j", not "a" followed by a zero.
    QCOMPARE(ECLocalized::fill("%1%2%10", QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}), QString("abj"));
    // The numbers come back sorted and without repeats, which lets translations be compared
    // whatever their word order.
    QCOMPARE(ECLocalized::placeholders("%2 und %1 %1"), (QList<int>{1, 2}));
  }

  void workerThreadsMayLookUp() {
    useLanguage("de");
    // The tables are loaded on this thread before any worker starts, so the workers only look up.
    ECLocalized::load();
    QStringList results;
    QMutex mutex;
    QList<QThread*> threads;
    for (int i = 0; i < 4; ++i) {
      // The lambda captures the list and the mutex by reference, so every thread must be waited
      // for before they leave scope. Each worker stores only its first result, giving four entries
      // from 800 lookups.
      threads << QThread::create([&] {
        for (int k = 0; k < 200; ++k) {
          const QString s = Localized("_Test_Hello");
          if (k == 0) {
            QMutexLocker lock(&mutex);
            results << s;
          }
        }
      });
      threads.last()->start();
    }
    for (QThread* t : threads) {
      t->wait();
      delete t;
    }
    QCOMPARE(results, (QStringList{"Hallo", "Hallo", "Hallo", "Hallo"}));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestLocalized t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_localized.moc"
