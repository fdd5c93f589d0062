/*
 * Checks work that is put off: DelayedPerform runs callbacks for a target after a delay, and
 * EventCycle runs them when the event loop is about to wait. Requests belong to a target and a
 * name, by which they are counted, cancelled or merged, and they are dropped when the target is
 * destroyed. Callbacks wait for the event loop, so the tests queue work and then spin the loop
 * with QTRY macros, runTimersDueWithin() or runOneEventCycle().
 */
#include "DelayedPerform.h"
#include "EventCycle.h"
#include "TestSupport.h"
#include "TestTimers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QtTest>

namespace {
// Runs the event loop until the dispatcher has come to wait once.
void runOneEventCycle() {
  QEventLoop loop;
  // The local loop is the receiver, so the connection ends with it and later cycles do not call a
  // destroyed object.
  QObject::connect(EventCycle::instance(), &EventCycle::beforeWaiting, &loop, &QEventLoop::quit);
  loop.exec();
}
}  // namespace

class TestDelayedPerform : public QObject {
  Q_OBJECT
 private slots:
  void repeatedRequestsAllRun() {
    QObject target;
    int calls = 0;
    DelayedPerform::perform(&target, "tick", 0, [&] { ++calls; });
    DelayedPerform::perform(&target, "tick", 0, [&] { ++calls; });
    // Same target and same name, yet two entries: perform() does not merge requests as
    // performCoalesced() does.
    QCOMPARE(DelayedPerform::pendingCount(&target, "tick"), 2);
    QCOMPARE(calls, 0);  // never synchronously
    QTRY_COMPARE(calls, 2);
    QCOMPARE(DelayedPerform::pendingCount(&target), 0);
  }

  void cancelAllOrBySelectorAndArgument() {
    QObject target;
    QStringList ran;
    DelayedPerform::perform(&target, "a", 10, [&] { ran << "a1"; }, 1);
    DelayedPerform::perform(&target, "a", 10, [&] { ran << "a2"; }, 2);
    DelayedPerform::perform(&target, "b", 10, [&] { ran << "b"; });
    // Name and argument must both match, so a1 goes while a2 stays; together with b that leaves
    // two.
    DelayedPerform::cancelPreviousPerformRequests(&target, "a", 1);
    QCOMPARE(DelayedPerform::pendingCount(&target), 2);
    QTRY_COMPARE(ran, (QStringList{"a2", "b"}));

    ran.clear();
    DelayedPerform::perform(&target, "a", 10, [&] { ran << "a"; });
    DelayedPerform::perform(&target, "b", 10, [&] { ran << "b"; });
    // Without a name, all requests of the target go.
    DelayedPerform::cancelPreviousPerformRequests(&target);
    // Lets timers of the same 10 ms delay fire first. Without this the list would be empty simply
    // because no time had passed.
    QVERIFY(EmbloraTest::runTimersDueWithin(10));
    QVERIFY(ran.isEmpty());
  }

  void coalescedBurstGivesOneCallAfterTheLastRequest() {
    QObject target;
    int calls = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastRequest = 0, ranAt = 0;
    constexpr int delay = 100;
    for (int i = 0; i < 5; ++i) {
      // Read before the request, so a pause of this thread afterwards cannot shorten the delay seen.
      lastRequest = clock.elapsed();
      // For this delay of 100 the smallest gap accepted below is 100 * 95 / 100 - 1 = 94 ms,
      // measured from the last of the five requests.
      DelayedPerform::performCoalesced(&target, "post", delay, [&] {
        ++calls;
        ranAt = clock.elapsed();
      });
    }
    QTRY_COMPARE(calls, 1);
    // An extra call would come from another timer of this delay, so those get their chance before
    // the count is checked again.
    QVERIFY(EmbloraTest::runTimersDueWithin(delay));
    QCOMPARE(calls, 1);
    // Delays this long are coarse timers, which may fire up to 5 % early; the clock counts whole milliseconds.
    QVERIFY2(ranAt - lastRequest >= delay * 95 / 100 - 1, qPrintable(QString::number(ranAt - lastRequest)));
  }

  // A request that comes while the burst's first is under way, one with a shorter delay, and a burst as long as
  // a change to each object of a large drawing: one call each time, never sooner than its delay after the last.
  void coalescedRequestsLaterInTheBurst() {
    QObject target;
    QElapsedTimer clock;
    clock.start();
    int calls = 0;
    qint64 ranAt = 0;
    const auto run = [&] {
      ++calls;
      ranAt = clock.elapsed();
    };
    DelayedPerform::performCoalesced(&target, "later", 80, run);
    // About 50 of the 80 ms are gone when the second request comes. Had the first timer simply run
    // on, the call would follow some 30 ms later; the check wants at least 79.
    QTest::qWait(50);
    const qint64 second = clock.elapsed();
    DelayedPerform::performCoalesced(&target, "later", 80, run);
    QTRY_COMPARE(calls, 1);
    QVERIFY2(ranAt - second >= 80 - 1, qPrintable(QString::number(ranAt - second)));

    calls = 0;
    DelayedPerform::performCoalesced(&target, "shorter", 5000, run);
    const qint64 shorter = clock.elapsed();
    // The newest request sets the delay, even a shorter one: 20 ms replaces 5000.
    DelayedPerform::performCoalesced(&target, "shorter", 20, run);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 4000);  // well before the first request's delay
    QVERIFY(ranAt - shorter >= 20 - 1);

    calls = 0;
    QStringList order;
    for (int i = 0; i < 20000; ++i)
      DelayedPerform::performCoalesced(&target, "burst", 0, [&order, i] { order << QString::number(i); });
    // Another name on the same target is a request of its own and must not be swallowed by the
    // burst.
    DelayedPerform::perform(&target, "other", 0, [&] { ++calls; });
    QCOMPARE(DelayedPerform::pendingCount(&target, "burst"), 1);
    // Each callback carries its number, so this shows that of 20000 requests the last one's
    // callback ran and no earlier one.
    QTRY_COMPARE(order, QStringList{"19999"});
    QTRY_COMPARE(calls, 1);
    QCOMPARE(DelayedPerform::pendingCount(&target), 0);
  }

  void nothingRunsAfterTheTargetIsGone() {
    int calls = 0;
    auto* target = new QObject;
    DelayedPerform::perform(target, "x", 0, [&] { ++calls; });
    delete target;
    // The loop runs past the delay of 0, so a request that outlived its target would show in the
    // count.
    QVERIFY(EmbloraTest::runTimersDueWithin(0));
    QCOMPARE(calls, 0);
  }

  void handlerMayDestroyItsTargetAndCancelOthers() {
    auto* target = new QObject;
    QPointer<QObject> guard(target);
    int others = 0;
    // The callback destroys the target it was queued for, so the target must not be touched once
    // it returns. The cancel comes before the delete because it needs a live pointer, and it has
    // to stop "second" although that is due at the same time.
    DelayedPerform::perform(target, "first", 0, [&] {
      DelayedPerform::cancelPreviousPerformRequests(target, "second");
      delete target;
    });
    DelayedPerform::perform(target, "second", 0, [&] { ++others; });
    QVERIFY(EmbloraTest::runTimersDueWithin(0));
    QVERIFY(!guard);
    QCOMPARE(others, 0);
  }

  void eventCycleEndRunsCoalescedWork() {
    QObject context;
    int runs = 0, cycles = 0;
    connect(EventCycle::instance(), &EventCycle::beforeWaiting, &context, [&] { ++cycles; });
    EventCycle::instance()->runOnceBeforeWaiting(&context, "validate", [&] { ++runs; });
    // Same context and name within one cycle, so this merges with the request before it and runs
    // ends at 1, not 2.
    EventCycle::instance()->runOnceBeforeWaiting(&context, "validate", [&] { ++runs; });
    runOneEventCycle();
    QCOMPARE(runs, 1);
    // Only a lower bound, as the loop may come to wait more than once.
    QVERIFY(cycles >= 1);
    auto* gone = new QObject;
    EventCycle::instance()->runOnceBeforeWaiting(gone, "validate", [&] { ++runs; });
    // The context is gone before the cycle ends, so its work is dropped and runs stays at 1.
    delete gone;
    runOneEventCycle();
    QCOMPARE(runs, 1);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestDelayedPerform t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_delayedperform.moc"
