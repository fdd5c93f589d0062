#include "EventCycle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

EventCycle::EventCycle(QObject* parent) : QObject(parent) {
  if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &EventCycle::cycleEnds);
}

EventCycle* EventCycle::instance() {
  static QPointer<EventCycle> cycle;
  if (!cycle) {
    Q_ASSERT(QCoreApplication::instance());
    cycle = new EventCycle(QCoreApplication::instance());
  }
  return cycle;
}

void EventCycle::runOnceBeforeWaiting(QObject* context, const char* key, std::function<void()> fn) {
  for (const Pending& p : m_pending) {
    if (p.context == context && p.key == key) return;
  }
  m_pending.push_back(Pending{context, QByteArray(key), std::move(fn)});
  // Make sure the dispatcher comes back to waiting even when nothing else is queued.
  QCoreApplication::instance()->thread()->eventDispatcher()->wakeUp();
}

void EventCycle::cycleEnds() {
  // Re-entrant by design: a handler that spins a nested loop ends cycles there too, and only requests made
  // since then run in it.
  std::vector<Pending> pending;
  pending.swap(m_pending);
  for (Pending& p : pending) {
    if (p.context && p.fn) p.fn();
  }
  emit beforeWaiting();
}
