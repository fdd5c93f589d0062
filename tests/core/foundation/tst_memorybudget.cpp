// What the process may still take, from the system's own figures, and the refusal of objects that would not
// fit in it.
#include "ECMemoryBudget.h"

#include <QtTest>

namespace {
// The qint64 type makes products such as 9000 * MB, about 9.4 billion, come out in 64 bits; as int
// they would overflow.
constexpr qint64 MB = 1 << 20;
// MemAvailable is 2048000 kB, which divided by 1024 gives the 2000 MB the rows expect. MemTotal
// and MemFree hold other amounts, so a figure taken from the wrong line fails the test.
const QByteArray meminfo =
    "MemTotal:       24000000 kB\nMemFree:         1000000 kB\nMemAvailable:    2048000 kB\n"
    "Buffers:           10000 kB\n";
}  // namespace

class TestMemoryBudget : public QObject {
  Q_OBJECT
 private slots:
  // A limit of -1 stands for no limit. The answer is the least of MemAvailable and, for each limit
  // that is set, the limit less what is used.
  void leastOfTheLimits_data() {
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<qint64>("addressLimit");
    QTest::addColumn<qint64>("addressUsed");
    QTest::addColumn<qint64>("groupLimit");
    QTest::addColumn<qint64>("groupUsed");
    QTest::addColumn<qint64>("available");
    QTest::newRow("only the system") << meminfo << qint64(-1) << qint64(0) << qint64(-1) << qint64(0) << 2000 * MB;
    QTest::newRow("address space lower") << meminfo << 3000 * MB << 2500 * MB << qint64(-1) << qint64(0) << 500 * MB;
    // The address space leaves 9000 - 2500 = 6500 MB, more than the system's 2000 MB, so the
    // system's figure wins.
    QTest::newRow("address space higher") << meminfo << 9000 * MB << 2500 * MB << qint64(-1) << qint64(0) << 2000 * MB;
    QTest::newRow("control group lower") << meminfo << qint64(-1) << qint64(0) << 1024 * MB << 900 * MB << 124 * MB;
    // 1024 - 1100 would be -76 MB. The answer stops at 0, since a negative one means that nothing
    // is known, as in the row "nothing says".
    QTest::newRow("control group over its limit")
        << meminfo << qint64(-1) << qint64(0) << 1024 * MB << 1100 * MB << qint64(0);
    QTest::newRow("all three, the group least")
        << meminfo << 3000 * MB << 2500 * MB << 1024 * MB << 900 * MB << 124 * MB;
    QTest::newRow("no figure of the system")
        << QByteArray("MemTotal: 1000 kB\n") << 3000 * MB << 1000 * MB << qint64(-1) << qint64(0) << 2000 * MB;
    QTest::newRow("nothing says") << QByteArray() << qint64(-1) << qint64(0) << qint64(-1) << qint64(0) << qint64(-1);
    // A figure that cannot be read counts as missing and gives -1, not 0, which would mean a full
    // system.
    QTest::newRow("a damaged line") << QByteArray("MemAvailable: lots kB\n") << qint64(-1) << qint64(0) << qint64(-1)
                                    << qint64(0) << qint64(-1);
  }
  void leastOfTheLimits() {
    QFETCH(QByteArray, meminfo);
    QFETCH(qint64, addressLimit);
    QFETCH(qint64, addressUsed);
    QFETCH(qint64, groupLimit);
    QFETCH(qint64, groupUsed);
    QFETCH(qint64, available);
    QCOMPARE(ECMemoryBudget::availableFrom({meminfo, addressLimit, addressUsed, groupLimit, groupUsed}), available);
  }

  // This system says something, and never less than nothing.
  void thisSystemHasAFigure() { QVERIFY(ECMemoryBudget::available() > 0); }

  void objectsOverTheBudgetAreRefused_data() {
    QTest::addColumn<qint64>("objects");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<bool>("refused");
    // Taken from the class, so that "just fits" and "one too many" stay exactly at the edge if the
    // size counted per object changes.
    const qint64 each = ECMemoryBudget::bytesPerObject();
    QTest::newRow("none") << qint64(0) << qint64(0) << false;
    QTest::newRow("just fits") << qint64(1000) << 1000 * each << false;
    QTest::newRow("one too many") << qint64(1001) << 1000 * each << true;
    // 1024 MB is 1,073,741,824 bytes, so this row holds as long as an object is counted at 1074
    // bytes or more.
    QTest::newRow("a million in a gigabyte") << qint64(1000000) << 1024 * MB << true;
    // Multiplying this count by the bytes per object would overflow qint64, and the refusal must
    // still come.
    QTest::newRow("more than bytes can count")
        << std::numeric_limits<qint64>::max() / 2 << std::numeric_limits<qint64>::max() / 4 << true;
    // Without a budget the system is asked only where it matters: a few objects always fit.
    QTest::newRow("a few, the system's figure") << qint64(10) << qint64(-1) << false;
  }
  void objectsOverTheBudgetAreRefused() {
    QFETCH(qint64, objects);
    QFETCH(qint64, budget);
    QFETCH(bool, refused);
    const QString problem = ECMemoryBudget::problemForObjects(objects, budget);
    QCOMPARE(!problem.isEmpty(), refused);
    if (refused) {
      QVERIFY2(problem.contains(QLocale().toString(objects)) && problem.contains("MB"), qPrintable(problem));
      // The budget is named in whole megabytes, rounded up: one byte over 124 MB reads as 125.
      // Refused rows all carry a budget of their own, so -1 does not get here.
      QVERIFY2(problem.contains(QLocale().toString((budget + MB - 1) / MB)), qPrintable(problem));
    }
  }
};

QTEST_GUILESS_MAIN(TestMemoryBudget)
#include "tst_memorybudget.moc"
