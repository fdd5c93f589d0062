#include "DelayedPerform.h"
#include "EventCycle.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

namespace {
void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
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
    DelayedPerform::cancelPreviousPerformRequests(&target, "a", 1);
    QCOMPARE(DelayedPerform::pendingCount(&target), 2);
    QTRY_COMPARE(ran, (QStringList{"a2", "b"}));

    ran.clear();
    DelayedPerform::perform(&target, "a", 10, [&] { ran << "a"; });
    DelayedPerform::perform(&target, "b", 10, [&] { ran << "b"; });
    DelayedPerform::cancelPreviousPerformRequests(&target);
    spin(60);
    QVERIFY(ran.isEmpty());
  }

  void coalescedBurstGivesOneCallAfterTheLastRequest() {
    QObject target;
    int calls = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastRequest = 0, ranAt = 0;
    for (int i = 0; i < 5; ++i) {
      DelayedPerform::performCoalesced(&target, "post", 100, [&] {
        ++calls;
        ranAt = clock.elapsed();
      });
      lastRequest = clock.elapsed();
    }
    QTRY_COMPARE(calls, 1);
    spin(150);
    QCOMPARE(calls, 1);
    QVERIFY2(ranAt - lastRequest >= 95, qPrintable(QString::number(ranAt - lastRequest)));
  }

  void nothingRunsAfterTheTargetIsGone() {
    int calls = 0;
    auto* target = new QObject;
    DelayedPerform::perform(target, "x", 0, [&] { ++calls; });
    delete target;
    spin(20);
    QCOMPARE(calls, 0);
  }

  void handlerMayDestroyItsTargetAndCancelOthers() {
    auto* target = new QObject;
    QPointer<QObject> guard(target);
    int others = 0;
    DelayedPerform::perform(target, "first", 0, [&] {
      DelayedPerform::cancelPreviousPerformRequests(target, "second");
      delete target;
    });
    DelayedPerform::perform(target, "second", 0, [&] { ++others; });
    spin(20);
    QVERIFY(!guard);
    QCOMPARE(others, 0);
  }

  void eventCycleEndRunsCoalescedWork() {
    QObject context;
    int runs = 0, cycles = 0;
    connect(EventCycle::instance(), &EventCycle::beforeWaiting, &context, [&] { ++cycles; });
    EventCycle::instance()->runOnceBeforeWaiting(&context, "validate", [&] { ++runs; });
    EventCycle::instance()->runOnceBeforeWaiting(&context, "validate", [&] { ++runs; });
    spin(20);
    QCOMPARE(runs, 1);
    QVERIFY(cycles >= 1);
    auto* gone = new QObject;
    EventCycle::instance()->runOnceBeforeWaiting(gone, "validate", [&] { ++runs; });
    delete gone;
    spin(20);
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
