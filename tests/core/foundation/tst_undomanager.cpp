/*
 * Checks an undo manager through small values whose setter registers its own inverse. A change
 * opens an automatic group that closes when events are processed, while explicit groups are opened
 * and ended by hand and can be named by a token. The tests follow entries from registration
 * through closing, undo and redo, and check when a group is folded, dropped or refused. Processing
 * events is therefore a real step in these tests: without it the automatic group is still open and
 * not yet counted as an entry.
 */
#include "ECNotificationCenter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QtTest>

// A value whose changes register their inverse, like an engine setter does.
struct Counter {
  ECUndoManager* manager;
  int value = 0;
  void set(int v) {
    const int old = value;
    value = v;
    // The inverse calls set again, so running it during an undo registers the opposite change,
    // which is what redo later replays. The old value is captured by copy because value has
    // already changed.
    manager->registerUndoWithTarget(this, [this, old] { set(old); }, QStringLiteral("Set"));
  }
};

class TestUndoManager : public QObject {
  Q_OBJECT
 private slots:
  void groupPerEvent() {
    ECUndoManager m;
    Counter c{&m};
    c.set(1);
    c.set(2);
    QCOMPARE(m.groupingLevel(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(m.groupingLevel(), 0);
    QCOMPARE(m.undoCount(), 1);
    // Both changes share one entry and are undone last first: set(1), then set(0). One redo brings
    // back 2.
    QVERIFY(m.undo());
    QCOMPARE(c.value, 0);
    QVERIFY(m.redo());
    QCOMPARE(c.value, 2);
  }

  void explicitGroupStaysOpenAcrossEvents() {
    ECUndoManager m;
    Counter c{&m};
    m.beginUndoGrouping();
    c.set(5);
    // Two rounds of events show that only endUndoGrouping closes a group opened by hand.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m.groupingLevel(), 1);
    QVERIFY(m.endUndoGrouping());
    QCOMPARE(m.undoCount(), 1);
  }

  void explicitInsideAutomaticClosesBoth() {
    ECUndoManager m;
    Counter c{&m};
    c.set(1);  // opens the automatic group
    m.beginUndoGrouping();
    c.set(2);
    QCoreApplication::processEvents();
    QCOMPARE(m.groupingLevel(), 2);  // the explicit group keeps the automatic one open
    QVERIFY(!m.endUndoGrouping());   // folded into the automatic group
    QCOMPARE(m.groupingLevel(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(m.groupingLevel(), 0);
    QCOMPARE(m.undoCount(), 1);
    m.undo();
    QCOMPARE(c.value, 0);
  }

  // Groups without any registered action vanish when they end: both ends return false, no entry is
  // added and the closing notification is not posted.
  void emptyGroupLeavesNoEntry() {
    ECUndoManager m;
    int closed = 0;
    QObject ctx;
    ECNotificationCenter::defaultCenter()->addObserver(ECUndoManagerDidCloseUndoGroupNotificationName, &m, &ctx,
                                                       [&](const ECNotification&) { ++closed; });
    m.beginUndoGrouping();
    m.beginUndoGrouping();
    QVERIFY(!m.endUndoGrouping());
    QVERIFY(!m.endUndoGrouping());
    QCOMPARE(m.undoCount(), 0);
    QCOMPARE(closed, 0);
    QVERIFY(!m.canUndo());
  }

  void undoAtLevelOneClosesFirstAndRefusesAboveOne() {
    ECUndoManager m;
    Counter c{&m};
    m.beginUndoGrouping();
    c.set(3);
    QVERIFY(m.undo());  // closes the sheet's group, then undoes it
    QCOMPARE(c.value, 0);
    m.beginUndoGrouping();
    m.beginUndoGrouping();
    c.set(4);
    // At level two the undo is refused and changes nothing, so the value stays 4 until both groups
    // are ended.
    QVERIFY(!m.undo());
    QCOMPARE(c.value, 4);
    m.endUndoGrouping();
    m.endUndoGrouping();
  }

  void undoGroupTable_data() {
    QTest::addColumn<bool>("registerAfter");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("insideAutomatic");
    QTest::addColumn<bool>("expected");
    QTest::newRow("own group, last entry") << false << false << false << true;
    QTest::newRow("something registered after it") << true << false << false << false;
    QTest::newRow("empty group") << false << true << false << false;
    QTest::newRow("child of the open automatic group") << false << false << true << true;
  }
  // undoGroup takes back the group named by a token only while it holds something and is the
  // latest thing registered. The result is checked together with both counters, so an undo that
  // reached too far would show in earlier.
  void undoGroupTable() {
    QFETCH(bool, registerAfter);
    QFETCH(bool, empty);
    QFETCH(bool, insideAutomatic);
    QFETCH(bool, expected);
    ECUndoManager m;
    Counter earlier{&m};
    Counter c{&m};
    earlier.set(9);
    // Processing events here closes the group holding earlier's change. When it is skipped, the
    // token's group becomes a child of that open group, and undoing it must leave the parent's own
    // action alone.
    if (!insideAutomatic) QCoreApplication::processEvents();
    const ECUndoGroupToken token = m.beginUndoGrouping();
    if (!empty) c.set(7);
    m.endUndoGrouping();
    if (registerAfter) {
      // This opens a new automatic group, which the next round of events closes into an entry on
      // top of the token's.
      c.set(8);
      QCoreApplication::processEvents();
    }
    QCOMPARE(m.undoGroup(token), expected);
    // A cancel never undoes an earlier action.
    QCOMPARE(earlier.value, 9);
    if (expected) QCOMPARE(c.value, 0);
  }

  void groupOpenByToken_data() {
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("outerOpen");
    QTest::addColumn<bool>("innerOpen");
    QTest::newRow("both open") << "" << true << true;
    QTest::newRow("inner ended") << "end" << true << false;
    QTest::newRow("both ended") << "end end" << false << false;
    QTest::newRow("undo refused above level one") << "undo" << true << true;
    QTest::newRow("inner ended, then an undo closes the outer") << "end undo" << false << false;
    QTest::newRow("all actions removed") << "clear" << false << false;
  }
  // Runs the row's steps on two nested groups and asks which tokens still name an open group. For
  // "end undo", the end leaves only the outer group at level one, where undo may close it.
  void groupOpenByToken() {
    QFETCH(QString, after);
    QFETCH(bool, outerOpen);
    QFETCH(bool, innerOpen);
    ECUndoManager m;
    Counter c{&m};
    const ECUndoGroupToken outer = m.beginUndoGrouping();
    c.set(1);
    const ECUndoGroupToken inner = m.beginUndoGrouping();
    c.set(2);
    // Skipping empty parts makes the row with no text run no step at all.
    for (const QString& step : after.split(' ', Qt::SkipEmptyParts)) {
      if (step == "end") m.endUndoGrouping();
      else if (step == "undo") m.undo();
      else if (step == "clear") m.removeAllActions();
    }
    QCOMPARE(m.isUndoGroupOpen(outer), outerOpen);
    QCOMPARE(m.isUndoGroupOpen(inner), innerOpen);
    // Zero must never pass for an open group, so it can stand for having no token.
    QVERIFY(!m.isUndoGroupOpen(0));
    // A new group never reuses the token of a closed one.
    const ECUndoGroupToken next = m.beginUndoGrouping();
    QVERIFY(next != outer && next != inner);
    QVERIFY(m.isUndoGroupOpen(next));
  }

  void disabledRegistrationAndLevels() {
    ECUndoManager m;
    Counter c{&m};
    m.disableUndoRegistration();
    c.set(1);
    m.enableUndoRegistration();
    // Without this round of events a wrongly registered change could still sit in an open group
    // and escape the count.
    QCoreApplication::processEvents();
    QCOMPARE(m.undoCount(), 0);
    m.setLevelsOfUndo(2);
    // Each pass makes an entry of its own, five in all, of which the limit keeps two.
    for (int i = 0; i < 5; ++i) {
      c.set(10 + i);
      QCoreApplication::processEvents();
    }
    QCOMPARE(m.undoCount(), 2);
    m.setLevelsOfUndo(0);
    m.removeAllActionsWithTarget(&c);
    QCOMPARE(m.undoCount(), 0);
  }

  void newChangeClearsRedo() {
    ECUndoManager m;
    Counter c{&m};
    c.set(1);
    QCoreApplication::processEvents();
    m.undo();
    QVERIFY(m.canRedo());
    c.set(2);
    // The redo entry goes as soon as the new change is registered; no events have been processed
    // in between.
    QVERIFY(!m.canRedo());
  }

  // Work a step asks for while its entry is replayed runs once every step has run: it sees the values of the
  // steps on both sides of the asking one put back, whichever way the entry runs.
  void workAfterReplay_data() {
    QTest::addColumn<QString>("replay");
    QTest::addColumn<QList<int>>("seen");
    QTest::newRow("undo") << "undo" << QList<int>{0, 0};
    QTest::newRow("redo") << "redo" << QList<int>{1, 2};
    QTest::newRow("undo of a nested group") << "nested" << QList<int>{0, 0};
  }
  void workAfterReplay() {
    QFETCH(QString, replay);
    QFETCH(QList<int>, seen);
    ECUndoManager m;
    // With automatic grouping off, the groups opened below are the only ones, so the entry holds
    // just the three steps placed between their begin and end.
    m.setGroupsByEvent(false);
    Counter a{&m}, b{&m};
    QList<QList<int>> heard;
    std::function<void()> step;
    // The step registers itself again each time it is replayed, so the redo entry contains it as
    // well. It captures itself by reference and must therefore outlive the replays.
    step = [&] {
      m.performAfterReplay([&] { heard.append(QList<int>{a.value, b.value}); });
      m.registerUndoWithTarget(&heard, step);
    };
    const ECUndoGroupToken outer = replay == "nested" ? m.beginUndoGrouping() : 0;
    const ECUndoGroupToken token = m.beginUndoGrouping();
    a.set(1);
    // Sitting between the two changes, the step would see 1 and 0 if its work ran at once, in
    // either direction: undo has then only reset b, and redo has only set a. Waiting gives 0 and
    // 0, or 1 and 2.
    m.registerUndoWithTarget(&heard, step);
    b.set(2);
    m.endUndoGrouping();
    if (replay == "nested") {
      QVERIFY(m.undoGroup(token));
      QVERIFY(m.isUndoGroupOpen(outer));
    } else {
      QVERIFY(m.undo());
      if (replay == "redo") {
        // The undo has already recorded its own values, which must not count towards the redo.
        heard.clear();
        QVERIFY(m.redo());
      }
    }
    // Comparing the whole list also proves that the work ran exactly once.
    QCOMPARE(heard, QList<QList<int>>{seen});
    // Outside a replay the work runs at once.
    m.performAfterReplay([&] { heard.append(QList<int>{-1}); });
    QCOMPARE(heard.last(), QList<int>{-1});
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestUndoManager t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_undomanager.moc"
