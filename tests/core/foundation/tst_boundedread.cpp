// Bounded reads: what a device holds, and one byte more at most, from files, buffers and pipes alike.
#include "ECBoundedRead.h"

#include <QBuffer>
#include <QProcess>
#include <QtTest>

class TestBoundedRead : public QObject {
  Q_OBJECT
 private slots:
  void readsUpToOneByteOverTheLimit_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << 0 << 10 << 0;
    QTest::newRow("under the limit") << 7 << 10 << 7;
    QTest::newRow("at the limit") << 10 << 10 << 10;
    QTest::newRow("one over") << 11 << 10 << 11;
    QTest::newRow("far over") << 5000000 << 10 << 11;
    QTest::newRow("larger than a step, under the limit") << 3000000 << 4000000 << 3000000;
    QTest::newRow("no room at all") << 5 << 0 << 1;
  }
  void readsUpToOneByteOverTheLimit() {
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(int, expected);
    QByteArray content(size, '\0');
    for (int i = 0; i < size; ++i) content[i] = char(i * 7);
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const QByteArray read = ecReadAtMost(buffer, limit);
    QCOMPARE(read.size(), expected);
    QCOMPARE(read, content.left(expected));
  }

  // A pipe says nothing of its size: it is read in steps, to the limit and a byte.
  void sequentialDevices() {
    QProcess p;
    p.start(QStringLiteral("head"), {QStringLiteral("-c"), QStringLiteral("3000000"), QStringLiteral("/dev/zero")});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForFinished());
    QCOMPARE(ecReadAtMost(p, 2500000).size(), 2500001);
  }
};

QTEST_GUILESS_MAIN(TestBoundedRead)
#include "tst_boundedread.moc"
