/*
 * Runs a function later on behalf of a target object, with one timer per request, and lets callers
 * cancel, merge or count what is still waiting. The timers are children of a named registry object
 * under the target, and that child list is the only record of them: cancelling, merging and
 * counting all walk it through pendingRequests. A request stops being pending once its done flag
 * is set, while the timer object itself stays in the list until the event loop deletes it.
 */
#include "DelayedPerform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {
const char* const kRegistryName = "emblora_delayedPerformRegistry";

class DelayedPerformRequest : public QTimer {
 public:
  DelayedPerformRequest(QObject* parent, QByteArray selector, QVariant argument, std::function<void()> fn)
      : QTimer(parent), selector(std::move(selector)), argument(std::move(argument)), fn(std::move(fn)) {}
  QByteArray selector;
  QVariant argument;
  std::function<void()> fn;
  bool done = false;
  // A coalesced request asked again runs no sooner than this: its timer is not restarted at each request.
  QDeadlineTimer notBefore{0};
};

// A delay of 50 ms still gets a precise timer and 51 ms a coarse one, which Qt may fire about 5%
// early or late.
Qt::TimerType timerTypeFor(qint64 ms) { return ms <= 50 ? Qt::PreciseTimer : Qt::CoarseTimer; }

// With create false a target that never had a request gets no registry and the answer is null, so
// merely looking leaves the target unchanged.
QObject* registryOf(const QObject* target, bool create) {
  QObject* registry = target->findChild<QObject*>(QLatin1String(kRegistryName), Qt::FindDirectChildrenOnly);
  if (!registry && create) {
    registry = new QObject(const_cast<QObject*>(target));
    registry->setObjectName(QLatin1String(kRegistryName));
  }
  return registry;
}

QList<DelayedPerformRequest*> pendingRequests(const QObject* target) {
  QList<DelayedPerformRequest*> result;
  QObject* registry = registryOf(target, false);
  if (!registry) return result;
  for (QObject* child : registry->children()) {
    auto* request = dynamic_cast<DelayedPerformRequest*>(child);
    if (request && !request->done) result << request;
  }
  return result;
}

void cancelWhere(QObject* target, const std::function<bool(const DelayedPerformRequest&)>& match) {
  if (!target) return;
  for (DelayedPerformRequest* request : pendingRequests(target)) {
    if (!match(*request)) continue;
    request->done = true;
    request->stop();
    request->deleteLater();
  }
}
}  // namespace

void DelayedPerform::perform(QObject* target, const char* selector, int ms, std::function<void()> fn, const QVariant& argument) {
  if (!target || !fn) return;
  Q_ASSERT(target->thread() == QThread::currentThread());
  auto* request = new DelayedPerformRequest(registryOf(target, true), QByteArray(selector), argument, std::move(fn));
  request->setSingleShot(true);
  // Frame-rate timers must keep their pace; longer delays may be coarse.
  request->setTimerType(timerTypeFor(ms));
  QObject::connect(request, &QTimer::timeout, request, [request] {
    if (request->done) return;
    if (const qint64 left = request->notBefore.remainingTimeNSecs(); left > 0) {
      // Rounded up to whole milliseconds, so the timer does not fire again just before the
      // deadline: 2000001 ns left gives 3 ms, not 2.
      const qint64 ms = (left + 999999) / 1000000;
      request->setTimerType(timerTypeFor(ms));
      request->start(int(ms));
      return;
    }
    request->done = true;
    // Moved to the stack because fn may delete the request that held it. With done already set, a
    // new request made inside fn cannot be merged into this finished one.
    std::function<void()> fn = std::move(request->fn);
    request->deleteLater();
    fn();  // may destroy the target and with it the request: nothing below touches either
  });
  request->start(std::max(0, ms));
}

void DelayedPerform::performCoalesced(QObject* target, const char* selector, int ms, std::function<void()> fn, const QVariant& argument) {
  if (!target || !fn) return;
  // A burst of requests (a change to each of thousands of objects) keeps one pending request and moves its
  // time on: stopping a timer and making another at each request cost the square of the burst.
  const QByteArray name(selector);
  DelayedPerformRequest* kept = nullptr;
  // Plain perform calls may have left several equal requests; the first is kept and the others are
  // retired.
  for (DelayedPerformRequest* request : pendingRequests(target)) {
    if (request->selector != name || request->argument != argument) continue;
    if (!kept) {
      kept = request;
      continue;
    }
    request->done = true;
    request->stop();
    request->deleteLater();
  }
  if (!kept) {
    perform(target, selector, ms, std::move(fn), argument);
    return;
  }
  ms = std::max(0, ms);
  kept->fn = std::move(fn);
  kept->notBefore = QDeadlineTimer(ms, Qt::PreciseTimer);
  // The timer is restarted only when it would fire too late. With 30 ms left and a new delay of
  // 100, it fires at 30, finds about 70 ms left in notBefore and starts again for those; with 500
  // ms left it is restarted at 100.
  if (!kept->isActive() || kept->remainingTime() > ms) {
    kept->stop();
    kept->setTimerType(timerTypeFor(ms));
    kept->start(ms);
  }
}

void DelayedPerform::cancelPreviousPerformRequests(QObject* target) {
  cancelWhere(target, [](const DelayedPerformRequest&) { return true; });
}

void DelayedPerform::cancelPreviousPerformRequests(QObject* target, const char* selector, const QVariant& argument) {
  const QByteArray name(selector);
  cancelWhere(target, [&](const DelayedPerformRequest& r) { return r.selector == name && r.argument == argument; });
}

int DelayedPerform::pendingCount(const QObject* target, const char* selector) {
  if (!target) return 0;
  int n = 0;
  for (const DelayedPerformRequest* r : pendingRequests(target)) {
    if (!selector || r->selector == selector) ++n;
  }
  return n;
}
