#include "ECParallel.h"

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <memory>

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
    QMutex mutex;
    QWaitCondition allFinished;
  };
  const auto shared = std::make_shared<Shared>(count, &body);
  const auto takeItems = [](const std::shared_ptr<Shared>& s) {
    for (qsizetype i = s->next.fetch_add(1); i < s->count; i = s->next.fetch_add(1)) {
      (*s->body)(i);
      if (s->finished.fetch_add(1) + 1 == s->count) {
        QMutexLocker locker(&s->mutex);
        s->allFinished.wakeAll();
      }
    }
  };
  // tryStart never queues: a helper either gets a free thread now or is not started at all.
  const qsizetype helpers = std::min<qsizetype>(count - 1, pool->maxThreadCount() - 1);
  for (qsizetype h = 0; h < helpers; ++h) {
    if (!pool->tryStart([shared, takeItems] { takeItems(shared); })) break;
  }
  takeItems(shared);
  QMutexLocker locker(&shared->mutex);
  while (shared->finished.load() < count) shared->allFinished.wait(&shared->mutex);
}
