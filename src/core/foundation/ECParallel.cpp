#include "ECParallel.h"

#include <QThreadPool>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// Debian's Qt is not built with ThreadSanitizer, so the hand-over inside QThreadPool is invisible to it; the
// task is published to the helper explicitly instead. Standard mutexes are used for the same reason.
// GCC names the tool by a macro; clang answers __has_feature.
#if defined(__SANITIZE_THREAD__)
#define EC_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define EC_THREAD_SANITIZER 1
#endif
#endif
#ifdef EC_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define EC_HAND_OVER(p) __tsan_release(p)
#define EC_TAKE_OVER(p) __tsan_acquire(p)
#endif
#ifndef EC_HAND_OVER
#define EC_HAND_OVER(p) ((void)(p))
#define EC_TAKE_OVER(p) ((void)(p))
#endif

namespace {
char handOverToken;  // a fixed address: the helper must synchronise before it reads anything of the task
}

void ecParallelFor(qsizetype count, const std::function<void(qsizetype)>& body) {
  if (count <= 0) return;
  QThreadPool* pool = QThreadPool::globalInstance();
  if (count == 1 || pool->maxThreadCount() < 2) {
    for (qsizetype i = 0; i < count; ++i) body(i);
    return;
  }
  // The caller waits for the items, not for the helpers: a helper whose thread the system runs late (a busy
  // machine) finds nothing left and touches nothing of the caller's.
  struct Shared {
    explicit Shared(qsizetype n, const std::function<void(qsizetype)>* b) : count(n), body(b) {}
    const qsizetype count;
    const std::function<void(qsizetype)>* const body;  // valid while items are left
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> finished{0};
    std::mutex mutex;
    std::condition_variable allFinished;
  };
  const auto shared = std::make_shared<Shared>(count, &body);
  const auto takeItems = [](const std::shared_ptr<Shared>& s) {
    for (qsizetype i = s->next.fetch_add(1); i < s->count; i = s->next.fetch_add(1)) {
      (*s->body)(i);
      if (s->finished.fetch_add(1) + 1 == s->count) {
        const std::lock_guard locker(s->mutex);
        s->allFinished.notify_all();
      }
    }
  };
  // tryStart never queues: a helper either gets a free thread now or is not started at all.
  const qsizetype helpers = std::min<qsizetype>(count - 1, pool->maxThreadCount() - 1);
  for (qsizetype h = 0; h < helpers; ++h) {
    std::function<void()> task = [shared, takeItems] {
      EC_TAKE_OVER(&handOverToken);  // before the capture is read
      takeItems(shared);
    };
    EC_HAND_OVER(&handOverToken);
    if (!pool->tryStart(std::move(task))) break;
  }
  takeItems(shared);
  std::unique_lock locker(shared->mutex);
  shared->allFinished.wait(locker, [&] { return shared->finished.load() >= count; });
}

void ecRunElsewhere(std::function<void()> task) {
  if (!task) return;
  // Wrapped before the hand-over, as ecReleaseElsewhere's task is: the pool thread reads what wrapping wrote.
  std::function<void()> run = [task = std::move(task)] {
    EC_TAKE_OVER(&handOverToken);
    task();
  };
  EC_HAND_OVER(&handOverToken);
  QThreadPool::globalInstance()->start(std::move(run));
}

bool ecStartIfFree(std::function<void()> task) {
  std::function<void()> published = [task = std::move(task)] {
    EC_TAKE_OVER(&handOverToken);  // before the capture is read
    task();
  };
  EC_HAND_OVER(&handOverToken);
  return QThreadPool::globalInstance()->tryStart(std::move(published));
}

void ecReleaseElsewhere(std::shared_ptr<const void> held, bool trimHeap) {
  if (!held) return;
  // Made before the hand-over, as ecParallelFor's tasks are: the pool thread frees what making it wrote.
  std::function<void()> task = [held = std::move(held), trimHeap]() mutable {
    EC_TAKE_OVER(&handOverToken);
    held.reset();
#ifdef __GLIBC__
    if (trimHeap) malloc_trim(0);
#else
    Q_UNUSED(trimHeap);
#endif
  };
  EC_HAND_OVER(&handOverToken);
  QThreadPool::globalInstance()->start(std::move(task));
}

// waitForDone with no time to wait gives up at once while any task runs or waits; otherwise it removes every
// thread, joining the idle ones.
bool ecEndIdlePoolThreads() { return QThreadPool::globalInstance()->waitForDone(0); }
