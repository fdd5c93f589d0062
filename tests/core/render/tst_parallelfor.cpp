// Work spread over the global pool must finish from anywhere: from the main thread, from inside a pool
// thread, nested, and with a pool of one thread, where QtConcurrent's blocking calls wait forever.
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECRectObject.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>

namespace {
// Runs work on a pool thread or here, and fails instead of hanging when it never returns.
bool finishes(bool onPoolThread, const std::function<void()>& work) {
  if (!onPoolThread) {
    // The work gets a thread of its own outside the pool, so by itself it takes up none of the
    // pool's threads.
    auto f = std::async(std::launch::async, work);
    return f.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }
  // The task shares ownership of the promise, so it can still set it after this function has given
  // up waiting and returned.
  auto done = std::make_shared<std::promise<void>>();
  auto ready = done->get_future();
  QThreadPool::globalInstance()->start([work, done] {
    work();
    done->set_value();
  });
  return ready.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// Linux lists one directory per live thread here, so the count takes in the main thread and any
// other, not just those of the pool.
int threadsOfTheProcess() {
  return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

ECRef<ECObjectsContainer> checkerboard() {
  auto c = std::make_shared<ECObjectsContainer>();
  c->setSize(QSizeF(600, 600));
  for (int i = 0; i < 36; ++i) {
    auto r = std::make_shared<ECRectObject>();
    // Six columns of 100 × 100 cells, each square inset by 5: i = 7 falls in column 1, row 1, at
    // (105, 105). The hue i * 10 ends at 350, within the 0 to 359 that fromHsv accepts.
    r->setFrame(QRectF((i % 6) * 100 + 5, (i / 6) * 100 + 5, 90, 90));
    auto f = std::make_shared<ECFillWithColorFilter>();
    f->setColor(QColor::fromHsv(i * 10, 200, 220));
    r->addFilter(f);
    c->addObject(r);
  }
  return c;
}
}  // namespace

// Qt Test runs the slots in the order they are declared, and the thread count below needs a pool
// that has started nothing: a test that uses the pool has to come after it.
class TestParallelFor : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }
  // Runs after every test and data row, failed ones too, so a pool shrunk to one thread does not
  // carry over into the next.
  void cleanup() { QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount()); }

  // The pool's idle threads end when asked (what they hold goes with them); while one works, the call neither
  // waits for it nor ends any.
  void idleThreadsEndAndWorkingOnesStay() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(4);
    const int before = threadsOfTheProcess();  // the first test: the pool has started none yet
    // Each task holds its thread until all four have arrived, which forces four threads to exist
    // at once. Without the latch one thread could run several short tasks and the count would fall
    // short.
    std::latch allStarted(4);
    for (int i = 0; i < 4; ++i) pool->start([&] { allStarted.arrive_and_wait(); });
    allStarted.wait();
    QTRY_COMPARE(pool->activeThreadCount(), 0);
    QCOMPARE(threadsOfTheProcess(), before + 4);
    QVERIFY(ecEndIdlePoolThreads());
    QTRY_COMPARE(threadsOfTheProcess(), before);

    // The task keeps its own shares of the future and the flag, so it refers to no local of this
    // function if a failed check returns early.
    auto release = std::make_shared<std::promise<void>>();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    pool->start([released = release->get_future().share(), ran] {
      released.wait();
      *ran = true;
    });
    bool releasedYet = false;
    // A failed check returns from the function at once, and the task would then block its pool
    // thread for good. The flag is needed because setting a promise twice throws.
    const auto releaseAtEnd = qScopeGuard([&] {
      if (!releasedYet) release->set_value();
    });
    // Starts as true, so the check for false passes only if the call really ran and reported it.
    bool ended = true;
    QVERIFY2(finishes(false, [&] { ended = ecEndIdlePoolThreads(); }), "it waited for the working thread");
    QVERIFY(!ended);
    QTRY_COMPARE(threadsOfTheProcess(), before + 1);
    release->set_value();
    releasedYet = true;
    QTRY_VERIFY(ran->load());
    // The flag is set inside the task, a moment before the pool counts its thread as idle; asking
    // again before that could still find it working.
    QTRY_COMPARE(pool->activeThreadCount(), 0);
    QVERIFY(ecEndIdlePoolThreads());
  }

  void everyItemOnce_data() {
    QTest::addColumn<int>("poolThreads");
    QTest::addColumn<bool>("onPoolThread");
    QTest::addColumn<bool>("nested");
    for (int threads : {1, 2, 8}) {
      for (bool onPool : {false, true}) {
        for (bool nested : {false, true}) {
          QTest::addRow("%d threads, %s, %s", threads, onPool ? "from a pool thread" : "from another thread",
                        nested ? "nested" : "flat")
              << threads << onPool << nested;
        }
      }
    }
  }
  void everyItemOnce() {
    QFETCH(int, poolThreads);
    QFETCH(bool, onPoolThread);
    QFETCH(bool, nested);
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    constexpr int outer = 40, inner = 25;
    // One counter per pair: i = 2, j = 3 counts in slot 53. Each i owns its own 25 slots, so a
    // skipped item leaves 0 and a repeated one 2. The counters are atomic because different
    // threads may write them.
    std::vector<std::atomic<int>> runs(outer * inner);
    const bool ok = finishes(onPoolThread, [&] {
      ecParallelFor(outer, [&](qsizetype i) {
        if (!nested) {
          for (int j = 0; j < inner; ++j) runs[size_t(i * inner + j)]++;
          return;
        }
        ecParallelFor(inner, [&](qsizetype j) { runs[size_t(i * inner + j)]++; });
      });
    });
    QVERIFY2(ok, "the work never finished");
    for (const auto& r : runs) QCOMPARE(r.load(), 1);
  }

  void emptyAndSingle() {
    int calls = 0;
    ecParallelFor(0, [&](qsizetype) { ++calls; });
    QCOMPARE(calls, 0);
    // Adding the index plus one checks the index as well as the number of calls: a single call
    // with 1 instead of 0 would give 2.
    ecParallelFor(1, [&](qsizetype i) { calls += int(i) + 1; });
    QCOMPARE(calls, 1);
  }

  // A render of several tiles from inside the pool's only thread: the thumbnailer's case.
  void tiledRenderFromTheOnlyPoolThread() {
    const auto container = checkerboard();
    const auto here = ECCompositor::imageFromObjectsContainer(container, QSizeF(1200, 1200), 1, 1, true, false);
    QVERIFY(here);
    // Shrunk only after the reference render, so that one has the usual pool. From here the caller
    // itself occupies the only pool thread.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    std::optional<ECImageDescriptor> there;
    QVERIFY2(finishes(true, [&] { there = ECCompositor::imageFromObjectsContainer(container, QSizeF(1200, 1200), 1, 1, true, false); }),
             "the render never finished");
    QVERIFY(there);
    QCOMPARE(there->createCGImageRef().size(), QSize(1200, 1200));
    QCOMPARE(EmbloraTest::maxChannelDifference(there->createCGImageRef(), here->createCGImageRef()), 0);
  }
};

// Written out instead of QTEST_MAIN so that the environment is set up before the application
// object is constructed.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestParallelFor t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_parallelfor.moc"
