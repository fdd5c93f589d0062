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
  struct Shared {
    std::atomic<qsizetype> next{0};
    std::atomic<int> helping{0};
    QMutex mutex;
    QWaitCondition finished;
  };
  const auto shared = std::make_shared<Shared>();
  const auto takeItems = [shared, &body, count] {
    for (qsizetype i = shared->next.fetch_add(1); i < count; i = shared->next.fetch_add(1)) body(i);
  };
  // tryStart never queues: a helper either starts now on a free thread or not at all.
  const qsizetype helpers = std::min<qsizetype>(count - 1, pool->maxThreadCount() - 1);
  for (qsizetype h = 0; h < helpers; ++h) {
    shared->helping.fetch_add(1);
    const bool started = pool->tryStart([shared, takeItems] {
      takeItems();
      if (shared->helping.fetch_sub(1) == 1) {
        QMutexLocker locker(&shared->mutex);
        shared->finished.wakeAll();
      }
    });
    if (!started) {
      shared->helping.fetch_sub(1);
      break;
    }
  }
  takeItems();
  QMutexLocker locker(&shared->mutex);
  while (shared->helping.load() > 0) shared->finished.wait(&shared->mutex);
}
