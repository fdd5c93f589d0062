#pragma once
// The end of one event cycle: beforeWaiting() is emitted when the event dispatcher is about to wait for
// more events (also inside nested loops: menus, modal dialogs, drags). Coalesced per-window work (menu and
// toolbar validation, Touch Bar states) runs there.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class EventCycle : public QObject {
  Q_OBJECT
 public:
  static EventCycle* instance();

  /// Runs fn once at the end of the current event cycle; further requests with the same context and key
  /// before then are dropped. Nothing runs when context is gone by then.
  void runOnceBeforeWaiting(QObject* context, const char* key, std::function<void()> fn);

 signals:
  void beforeWaiting();

 private:
  explicit EventCycle(QObject* parent = nullptr);
  void cycleEnds();
  struct Pending {
    QPointer<QObject> context;
    QByteArray key;
    std::function<void()> fn;
  };
  std::vector<Pending> m_pending;
};
