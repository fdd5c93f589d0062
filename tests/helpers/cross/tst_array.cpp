/*
 * Checks the order and completeness of the sub-lists that allSubArraysEmittingObjects makes:
 * shorter ones first, and within one length by the positions of their elements. A list of n
 * elements gives 2^n - 1 of them, 15 for four, because the empty sub-list is left out.
 */
#include "OVArrayHelper.h"

#include <QTest>

class TestArrayHelper : public QObject {
  Q_OBJECT
 private slots:
  void subArrays_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QStringList{} << QStringList{};
    QTest::newRow("one") << QStringList{"A"} << QStringList{"A"};
    QTest::newRow("two") << QStringList{"A", "B"} << QStringList{"A", "B", "AB"};
    QTest::newRow("three") << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C", "AB", "AC", "BC", "ABC"};
    QTest::newRow("four") << QStringList{"A", "B", "C", "D"}
                          << QStringList{"A", "B", "C", "D", "AB", "AC", "AD", "BC", "BD", "CD", "ABC", "ABD", "ACD", "BCD", "ABCD"};
  }
  void subArrays() {
    QFETCH(QStringList, list);
    QFETCH(QStringList, expected);
    QStringList joined;
    // Joining without a separator stays unambiguous because each element in the rows is a single
    // letter.
    for (const auto& sub : OVArrayHelper::allSubArraysEmittingObjects(QList<QString>(list))) joined.append(sub.join(QString()));
    QCOMPARE(joined, expected);
  }
  void keepsDuplicatesApart() {
    // Elements are taken by position: equal elements still give distinct sub-lists.
    const auto subs = OVArrayHelper::allSubArraysEmittingObjects(QList<int>{7, 7});
    QCOMPARE(subs, (QList<QList<int>>{{7}, {7}, {7, 7}}));
  }
};

// Runs without an application object, since plain lists need no event loop.
QTEST_APPLESS_MAIN(TestArrayHelper)
#include "tst_array.moc"
