#pragma once
// Waiting for what timers decide without deciding by the clock: a busy machine runs timers late, never out
// of the order in which they fall due.

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

namespace EmbloraTest {
/// Runs a real event loop until every timer falling due within ms from now has fired, however late the
/// machine runs them, and the loop has then come to wait for more events (where the work kept for the end
/// of an event cycle runs): to check that something timed has happened or has not. False when that took
/// over a minute.
inline bool runTimersDueWithin(int ms) {
  QEventLoop loop;
  bool due = false;
  QTimer marker;
  marker.setSingleShot(true);
  marker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&marker, &QTimer::timeout, &loop, [&due] { due = true; });
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
    if (due) loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
  limit.start(60000);
  // Coarse timers may fire up to 5 % late; the marker falls due after any of them.
  marker.start(ms + ms / 10 + 1);
  return loop.exec() == 0;
}
}  // namespace EmbloraTest
