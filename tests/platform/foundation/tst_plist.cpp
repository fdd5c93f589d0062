// The strict reader of property lists from the network: what it reads, and what it refuses.

#include "PropertyListReader.h"

#include <QtTest>

namespace {
// Puts a correct declaration and root around the given content, so a refused row fails for its
// content alone. Rows that need another prolog or root spell out their bytes.
QByteArray plist(const QByteArray& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + inner + "\n</plist>\n";
}
}  // namespace

class TestPlist : public QObject {
  Q_OBJECT
 private slots:
  void readsEveryType() {
    const std::optional<QVariant> value = PropertyListReader::propertyListFromData(plist(
        "<dict><key>s</key><string>a &amp; b &#233;</string><key>i</key><integer>-42</integer>"
        "<key>r</key><real>2.5</real><key>t</key><true/><key>f</key><false/>"
        "<key>d</key><date>2020-01-02T03:04:05Z</date><key>b</key><data>aGVs\n bG8=</data>"
        "<!-- a comment --><key>a</key><array><string>x</string><integer>1</integer></array>"
        "<key>e</key><dict/></dict>"));
    QVERIFY(value);
    const QVariantMap map = value->toMap();
    QCOMPARE(map.value("s").toString(), QString::fromUtf8("a & b \xc3\xa9"));
    // The type is checked as well as the value, since a QVariant holding the string "-42" would
    // also convert to the right number.
    QCOMPARE(map.value("i").typeId(), int(QMetaType::LongLong));
    QCOMPARE(map.value("i").toLongLong(), -42);
    QCOMPARE(map.value("r").toDouble(), 2.5);
    QCOMPARE(map.value("t").typeId(), int(QMetaType::Bool));
    QVERIFY(map.value("t").toBool());
    QVERIFY(!map.value("f").toBool());
    QCOMPARE(map.value("d").toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // The line break and space inside the base64 text are skipped.
    QCOMPARE(map.value("b").toByteArray(), QByteArray("hello"));
    QCOMPARE(map.value("a").toList(), (QVariantList{QString("x"), qint64(1)}));
    QCOMPARE(map.value("e").toMap(), QVariantMap());
  }

  void refuses_data() {
    // Each row becomes one run of the test below, which demands the same outcome for all of them:
    // no value and a filled error.
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("binary") << QByteArray("bplist00\xd1\x01\x02QaQb\x08\x0b\x0d", 18);
    // The brackets alone are enough for refusal, even with nothing declared inside; a DOCTYPE
    // without them is accepted, as a later test shows.
    QTest::newRow("empty internal subset") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist []><plist><dict/></plist>");
    QTest::newRow("doctype after the root") << (plist("<dict/>") + "<!DOCTYPE plist>");
    QTest::newRow("entity declaration") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x \"boom\">]>"
                                                      "<plist><dict><key>a</key><string>&x;</string></dict></plist>");
    // Unlike the row before, nothing declares the entity here, and the reference must not turn
    // into empty text.
    QTest::newRow("undeclared entity") << plist("<dict><key>a</key><string>&x;</string></dict>");
    QTest::newRow("not xml") << QByteArray("campaignID=1&title=2");
    QTest::newRow("garbage") << QByteArray(4096, '\x9c');
    // Well-formed XML, refused only because the dictionary is not inside a plist element.
    QTest::newRow("other root") << QByteArray("<dict><key>a</key><string>b</string></dict>");
    QTest::newRow("empty plist") << plist("");
    QTest::newRow("two values") << plist("<dict/><dict/>");
    QTest::newRow("key without value") << plist("<dict><key>a</key></dict>");
    QTest::newRow("value without key") << plist("<dict><string>a</string></dict>");
    // A second entry for the same key is an error, so a caller never has to know which of the two
    // values would win.
    QTest::newRow("repeated key") << plist("<dict><key>a</key><true/><key>a</key><false/></dict>");
    QTest::newRow("unknown element") << plist("<dict><key>a</key><script>x</script></dict>");
    QTest::newRow("element in string") << plist("<string>a<b/>c</string>");
    QTest::newRow("stray text") << plist("<dict>text<key>a</key><true/></dict>");
    QTest::newRow("bad integer") << plist("<integer>12x</integer>");
    QTest::newRow("bad date") << plist("<date>yesterday</date>");
    QTest::newRow("bad data") << plist("<data>!!!</data>");
    // The first 60 bytes are the 39 of the declaration line and the 21 of the opening plist tag,
    // so the input ends with the root still open.
    QTest::newRow("cut off") << plist("<dict><key>a</key><string>b</string>").left(60);
    QTest::newRow("processing instruction") << plist("<?php echo 1; ?><dict/>");
    QByteArray deep;
    for (int i = 0; i < 200; ++i) deep += "<array>";
    // Every array is closed again, which keeps the document well formed and leaves the depth of
    // 200 as the reason for refusal.
    for (int i = 0; i < 200; ++i) deep += "</array>";
    QTest::newRow("nested too deeply") << plist(deep);
    // The text alone is 71,680 bytes. No limit is passed, so the default one has to refuse it.
    QTest::newRow("over the limit") << plist("<string>" + QByteArray(70 * 1024, 'a') + "</string>");
  }

  void refuses() {
    QFETCH(QByteArray, data);
    ECError error;
    QVERIFY(!PropertyListReader::propertyListFromData(data, &error));
    // The domain tells callers that the reader refused the data, and the reason must hold text
    // that can be shown or logged.
    QCOMPARE(error.domain, PropertyListErrorDomain);
    QVERIFY(!error.localizedFailureReason.isEmpty());
  }

  // What the usual tools write: the standard DOCTYPE line, which names an outside DTD that is never fetched.
  void readsTheStandardDoctype() {
    const QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">"
                            "<dict><key>a</key><string>b</string></dict></plist>\n";
    const std::optional<QVariant> value = PropertyListReader::propertyListFromData(data);
    QVERIFY(value);
    QCOMPARE(value->toMap().value("a").toString(), QString("b"));
  }

  void theLimitIsTheCallers() {
    const QByteArray data = plist("<string>" + QByteArray(1000, 'a') + "</string>");
    // The limit counts the whole document, markup included, and is inclusive: exactly its size
    // passes, and one byte less is refused.
    QVERIFY(PropertyListReader::propertyListFromData(data, nullptr, data.size()));
    QVERIFY(!PropertyListReader::propertyListFromData(data, nullptr, data.size() - 1));
  }
};

QTEST_GUILESS_MAIN(TestPlist)
#include "tst_plist.moc"
