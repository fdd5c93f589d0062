/*
 * Checks the random helper for repeatable sequences, result ranges and use from several threads.
 * The generator's state is shared by the tests, so those that compare sequences seed it first,
 * while the others assert only ranges and coverage that should hold for whatever state they find.
 */
#include "OVRandomHelper.h"
#include "TestSupport.h"

#include <QtConcurrent>
#include <QtTest>
#include <cstdlib>
#include <set>

class TestRandom : public QObject {
  Q_OBJECT
 private slots:
  void initTwiceKeepsTheSequence() {
    OVRandomHelper::seedRandomHelper(7);
    const qint32 a = OVRandomHelper::randomInt31();
    OVRandomHelper::seedRandomHelper(7);
    OVRandomHelper::initRandomHelper();  // already seeded: must not reseed
    QCOMPARE(OVRandomHelper::randomInt31(), a);
  }

  void seedAlsoSeedsRand() {
    OVRandomHelper::seedRandomHelper(99);
    const int a = std::rand();
    OVRandomHelper::seedRandomHelper(99);
    QCOMPARE(std::rand(), a);
  }

  void ranges_data() {
    QTest::addColumn<qint64>("lo");
    QTest::addColumn<qint64>("hi");
    QTest::newRow("dice") << qint64(1) << qint64(6);
    // Swapped bounds must cover the same values as the row before.
    QTest::newRow("reversed bounds") << qint64(6) << qint64(1);
    QTest::newRow("single value") << qint64(5) << qint64(5);
    QTest::newRow("negative") << qint64(-3) << qint64(-1);
    // This range holds 2^64 values, a count that does not fit in 64 bits, so computing it as hi -
    // lo + 1 would overflow.
    QTest::newRow("whole range") << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max();
  }
  void ranges() {
    QFETCH(qint64, lo);
    QFETCH(qint64, hi);
    const qint64 minimum = std::min(lo, hi), maximum = std::max(lo, hi);
    std::set<qint64> seen;
    for (int i = 0; i < 600; ++i) {
      const qint64 v = OVRandomHelper::randomIntegerBetween(lo, hi);
      QVERIFY(v >= minimum && v <= maximum);
      seen.insert(v);
    }
    // The subtraction is unsigned because the whole range would overflow a signed one. Small
    // ranges must produce every value: 1 to 6 gives 5 < 10 and expects 6 distinct results, which
    // 600 even draws practically never miss.
    if (quint64(maximum) - quint64(minimum) < 10) QCOMPARE(qint64(seen.size()), maximum - minimum + 1);
  }

  void otherFunctionsStayInRange() {
    for (int i = 0; i < 1000; ++i) {
      QVERIFY(OVRandomHelper::randomInt31() >= 0);
      const double d = OVRandomHelper::randomDouble();
      QVERIFY(d >= 0 && d < 1);
      // Bounds may come reversed, and the upper one is still excluded.
      const double e = OVRandomHelper::randomDoubleBetween(0.5, 0.25);
      QVERIFY(e >= 0.25 && e < 0.5);
      const qint64 index = OVRandomHelper::randomIndexBelow(3);
      QVERIFY(index >= 0 && index < 3);
    }
    // No index exists below zero or a negative count, so the answer is 0 and callers must check
    // for an empty list themselves.
    QCOMPARE(OVRandomHelper::randomIndexBelow(0), 0);
    QCOMPARE(OVRandomHelper::randomIndexBelow(-4), 0);
    QCOMPARE(OVRandomHelper::randomDoubleBetween(2, 2), 2.0);
    QCOMPARE(OVRandomHelper::randomDoubleBetween(std::nan(""), 2), 0.0);
  }

  void boolTakesBothValues() {
    bool seenTrue = false, seenFalse = false;
    for (int i = 0; i < 200; ++i) (OVRandomHelper::randomBool() ? seenTrue : seenFalse) = true;
    QVERIFY(seenTrue && seenFalse);
  }

  void usableFromWorkerThreads() {
    QList<int> tasks(8);
    const QList<bool> ok = QtConcurrent::blockingMapped(tasks, [](int) {
      for (int i = 0; i < 2000; ++i)
        if (OVRandomHelper::randomIndexBelow(10) >= 10) return false;
      return true;
    });
    QVERIFY(!ok.contains(false));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestRandom t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_random.moc"
