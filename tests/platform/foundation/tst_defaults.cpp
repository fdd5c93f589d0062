/*
 * Checks UserDefaults both through its own reads and through the settings file it writes. The
 * tests share the one standard store for the whole run, so each of them uses keys of its own.
 * Where the file's content matters, a test calls synchronize() first and then opens the same path
 * with a separate QSettings. main() isolates the environment before the store is first used.
 */
#include "NotificationCenter.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QSettings>
#include <QtTest>

class TestDefaults : public QObject {
  Q_OBJECT
 private slots:
  void isTheEnginesOneStore() {
    // Pointers are compared, so this asks for the very same object and not just for equal values.
    QVERIFY(UserDefaults::standardUserDefaults() == ECUserDefaults::standardUserDefaults());
    QVERIFY(UserDefaults::standardUserDefaults() == ECPreferenceController::userDefaults());
    QVERIFY(UserDefaults::standardUserDefaultsPath().endsWith("/config/Emblora/Emblora.conf"));
  }

  void missingMeansNilAndRegisteredDefaultsAreVolatile() {
    UserDefaults* d = UserDefaults::standardUserDefaults();
    QVERIFY(!d->contains("NeverWritten"));
    QVERIFY(!d->objectForKey("NeverWritten").isValid());
    // A missing number reads as 0 and a missing flag as false, just like stored ones; contains()
    // is what tells the cases apart.
    QCOMPARE(d->integerForKey("NeverWritten"), 0);
    QCOMPARE(d->boolForKey("NeverWritten"), false);
    QVERIFY(d->stringForKey("NeverWritten").isNull());
    // A registered value answers reads, but contains() denies it and it does not reach the file.
    d->registerDefaults({{"Registered", 7}});
    QCOMPARE(d->integerForKey("Registered"), 7);
    QVERIFY(!d->contains("Registered"));
    // The value false is what a missing key reads as, so finding it in the file shows that the
    // write itself counts.
    d->setBool(false, "Written");
    d->synchronize();
    QSettings raw(UserDefaults::standardUserDefaultsPath(), QSettings::IniFormat);
    QVERIFY(raw.contains("Written"));
    QVERIFY(!raw.contains("Registered"));
  }

  void typedReadsConvertIniStrings() {
    UserDefaults* d = UserDefaults::standardUserDefaults();
    d->setObject(QString("72.0"), "Res");
    // A plain text to int conversion fails on "72.0" and gives 0, so the read has to accept the
    // decimal form.
    QCOMPARE(d->integerForKey("Res"), 72);
    d->setObject(QString("true"), "Flag");
    QVERIFY(d->boolForKey("Flag"));
    d->setObject(QString("0"), "Flag");
    QVERIFY(!d->boolForKey("Flag"));
  }

  void keysAreEscapedBeforeTheyReachTheFile() {
    UserDefaults* d = UserDefaults::standardUserDefaults();
    const QString key = "FloatingWindowAutosave_a/b\\c_100%";
    d->setObject(QString("v"), key);
    d->synchronize();
    QSettings raw(UserDefaults::standardUserDefaultsPath(), QSettings::IniFormat);
    QVERIFY(raw.contains("FloatingWindowAutosave_a%2Fb%5Cc_100%25"));
    QVERIFY(raw.childGroups().isEmpty());  // no '/' turned into a group
    QCOMPARE(d->stringForKey(key), QString("v"));
    const QString longKey = QString(300, QChar('k'));
    d->setObject(1, longKey);
    QCOMPARE(d->integerForKey(longKey), 1);
    QVERIFY(UserDefaults::storedKey(longKey).size() < 230);
    // The two keys, 300 and 301 characters long, begin alike, so merely cutting them short would
    // make them collide.
    QVERIFY(UserDefaults::storedKey(longKey) != UserDefaults::storedKey(longKey + "x"));
  }

  void changesAreAnnouncedOncePerRealChange() {
    UserDefaults* d = UserDefaults::standardUserDefaults();
    int observed = 0;
    int posted = 0;
    // Declared after the counters and so destroyed before them, which ends both subscriptions
    // while the captured references are still valid.
    QObject context;
    d->observe("Watched", &context, [&] { ++observed; });
    NotificationCenter::defaultCenter()->addObserver(ECUserDefaultsDidChangeNotificationName, d, &context,
                                                     [&](const Notification& n) {
                                                       if (n.userInfo.value("key") == "Watched") ++posted;
                                                     });
    d->setInteger(3, "Watched");
    d->setInteger(3, "Watched");  // same stored form: no notice
    d->setInteger(4, "Other");
    d->removeObjectForKey("Watched");
    d->removeObjectForKey("Watched");  // missing already: no notice
    // The two are the first write of 3 and the first removal. The write to Other is left out by
    // the observed key and by the test in the handler.
    QCOMPARE(observed, 2);
    QCOMPARE(posted, 2);
  }

  void handlerWritingTheSameValueBackEndsTheChain() {
    UserDefaults* d = UserDefaults::standardUserDefaults();
    int calls = 0;
    QObject context;
    d->observe("Loop", &context, [&] {
      ++calls;
      // Runs inside the notice for 9 and writes 9 again. The stored form stays the same, so no new
      // notice follows; otherwise the handler would call itself without end.
      d->setInteger(d->integerForKey("Loop"), "Loop");
    });
    d->setInteger(9, "Loop");
    QCOMPARE(calls, 1);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestDefaults t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_defaults.moc"
