/*
 * Checks a key-value settings store: what it returns before anything is written, what survives a
 * round trip through its file, when it tells observers of a change, and how it shortens very long
 * keys. The tests build their own stores, two on paths in a temporary folder and one on an empty
 * path.
 */
#include "ECNotificationCenter.h"
#include "ECUserDefaults.h"
#include "TestSupport.h"

#include <QtTest>

class TestSettings : public QObject {
  Q_OBJECT
 private slots:
  void missingMeansNil() {
    ECUserDefaults d(EmbloraTest::makeTempDir("s") + "/a.conf");
    QVERIFY(!d.contains("X"));
    QVERIFY(!d.objectForKey("X").isValid());
    d.registerDefaults({{"X", 4}});
    QCOMPARE(d.integerForKey("X"), 4);
    // A registered default answers reads but is not a stored value, so contains stays false even
    // though integerForKey has just returned 4.
    QVERIFY(!d.contains("X"));
  }

  void typedValuesSurviveTheFile() {
    const QString path = EmbloraTest::makeTempDir("s") + "/b.conf";
    const QDateTime when = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    {
      // The inner scope destroys the first store before the second opens the same path, so the
      // values below can only come from the file.
      ECUserDefaults d(path);
      d.setBool(false, "Flag");
      d.setInteger(72, "Res");
      d.setDouble(0.25, "Share");
      d.setDate(when, "When");
      d.setObject(QStringList{"a", "b"}, "List");
      d.setObject(QString("x/y\\z"), "Key/With\\Slashes%");
    }
    ECUserDefaults d(path);
    QVERIFY(d.contains("Flag"));
    QCOMPARE(d.boolForKey("Flag"), false);
    QCOMPARE(d.integerForKey("Res"), 72);
    QCOMPARE(d.doubleForKey("Share"), 0.25);
    QCOMPARE(d.dateForKey("When"), when);
    QCOMPARE(d.arrayForKey("List"), (QStringList{"a", "b"}));
    QCOMPARE(d.stringForKey("Key/With\\Slashes%"), QString("x/y\\z"));
  }

  void changesAreAnnouncedOncePerRealChange() {
    ECUserDefaults d(QString{});
    QStringList seen;
    QObject ctx;
    // The observer reads the value back when it is called, so seen records what the store held at
    // that moment: "1" after the first write and an empty string after the removal.
    d.observe("K", &ctx, [&] { seen << d.stringForKey("K"); });
    int posted = 0;
    ECNotificationCenter::defaultCenter()->addObserver(ECUserDefaultsDidChangeNotificationName, &d, &ctx,
                                                       [&](const ECNotification& n) { posted += n.userInfo.value("key") == "K"; });
    d.setObject("1", "K");
    d.setObject("1", "K");
    d.setInteger(1, "K");  // same stored form
    d.removeObjectForKey("K");
    d.removeObjectForKey("K");
    QCOMPARE(seen, (QStringList{"1", ""}));
    QCOMPARE(posted, 2);
  }

  void longKeysAreCutWithAHash() {
    // Both keys have 301 characters and differ only in the last one, so plain cutting would make
    // them equal.
    const QString a = QString(300, 'a') + "1";
    const QString b = QString(300, 'a') + "2";
    QVERIFY(ECUserDefaults::storedKey(a).size() < 230);
    QVERIFY(ECUserDefaults::storedKey(a) != ECUserDefaults::storedKey(b));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestSettings t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_settings.moc"
