#pragma once
// performSelector:withObject:afterDelay: and cancelPreviousPerformRequestsWithTarget: in Qt terms.
//
// Each request is a single-shot QTimer owned by a registry that is a child of the target, so nothing runs
// after the target is destroyed. Requests are identified by a selector name (a literal) and an optional
// argument compared with QVariant equality. ms = 0 runs after the events already queued. Main thread only.
//
// Qt timers also fire inside nested event loops (menus, modal dialogs, drags), where the design's performs
// would have waited: handlers check their preconditions again.

#include <QObject>
#include <QVariant>
#include <functional>

class DelayedPerform {
 public:
  /// Runs fn after ms milliseconds unless cancelled. Repeated requests all run.
  static void perform(QObject* target, const char* selector, int ms, std::function<void()> fn, const QVariant& argument = {});
  /// Cancels pending requests with that selector and argument, then requests again: a burst gives one
  /// call, ms after the last request.
  static void performCoalesced(QObject* target, const char* selector, int ms, std::function<void()> fn, const QVariant& argument = {});
  /// Stops every pending request of target.
  static void cancelPreviousPerformRequests(QObject* target);
  /// Stops the pending requests of target with this selector and an equal argument.
  static void cancelPreviousPerformRequests(QObject* target, const char* selector, const QVariant& argument = {});
  /// Pending requests of target (with this selector when given).
  static int pendingCount(const QObject* target, const char* selector = nullptr);
};
