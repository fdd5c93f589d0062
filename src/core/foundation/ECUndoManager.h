#pragma once
// The undo manager of a document: closures grouped like a desktop undo manager.
//
// - Registering with no group open opens an automatic group that closes when control returns to the event
//   loop, so every user action is one entry without explicit grouping.
// - Explicit groups nest; only a top-level group becomes an entry. An explicit group may stay open across
//   events; an automatic group around it closes after it does.
// - Empty groups leave no entry. undo() at grouping level 1 closes that group first; above 1 it refuses.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

using ECUndoGroupToken = quint64;

inline const QString ECUndoManagerDidCloseUndoGroupNotificationName = QStringLiteral("ECUndoManagerDidCloseUndoGroupNotification");
inline const QString ECUndoManagerDidUndoChangeNotificationName = QStringLiteral("ECUndoManagerDidUndoChangeNotification");
inline const QString ECUndoManagerDidRedoChangeNotificationName = QStringLiteral("ECUndoManagerDidRedoChangeNotification");

class ECUndoManager : public QObject {
  Q_OBJECT
 public:
  explicit ECUndoManager(QObject* parent = nullptr);
  ~ECUndoManager() override;

  void registerUndoWithTarget(const void* target, std::function<void()> undo, const QString& actionName = {});

  ECUndoGroupToken beginUndoGrouping();
  /// Closes the innermost group; true when a top-level group produced an entry.
  bool endUndoGrouping();
  int groupingLevel() const { return int(m_open.size()); }
  /// Whether the group that beginUndoGrouping answered token for is still open. Owners of a group kept
  /// open across events ask before closing it: an undo at level 1 closes the group first.
  bool isUndoGroupOpen(ECUndoGroupToken token) const;

  bool undo();
  bool redo();
  /// Undoes exactly the group of token when it is closed and the most recent entry (or the most recent
  /// child of the open group); otherwise changes nothing and answers false.
  bool undoGroup(ECUndoGroupToken token);

  bool canUndo() const;
  bool canRedo() const;
  QString undoActionName() const;
  QString redoActionName() const;
  void setActionName(const QString& name);
  bool isUndoing() const { return m_undoing; }
  bool isRedoing() const { return m_redoing; }
  /// Runs work once the undo or redo in progress has run every step of its entry (at once outside one): a
  /// step that must see the whole entry replayed, such as selecting the objects it brings back.
  void performAfterReplay(std::function<void()> work);

  void disableUndoRegistration() { ++m_disabled; }
  void enableUndoRegistration() { if (m_disabled > 0) --m_disabled; }
  bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

  /// 0 = unlimited.
  void setLevelsOfUndo(int levels);
  int levelsOfUndo() const { return m_levels; }
  void removeAllActions();
  void removeAllActionsWithTarget(const void* target);

  /// On by default; off only for managers used without an event loop.
  void setGroupsByEvent(bool on) { m_groupsByEvent = on; }
  bool groupsByEvent() const { return m_groupsByEvent; }
  void setLoggingEnabled(bool on) { m_logging = on; }

  int undoCount() const { return int(m_undoStack.size()); }
  int redoCount() const { return int(m_redoStack.size()); }

 signals:
  void didCloseUndoGroup();
  void didUndoChange();
  void didRedoChange();

 private:
  struct Group;
  struct Item {
    const void* target = nullptr;
    std::function<void()> action;
    std::unique_ptr<Group> group;  // a closed nested group instead of an action
  };
  struct Group {
    ECUndoGroupToken token = 0;
    bool automatic = false;
    QString actionName;
    std::vector<Item> items;
    bool isEmpty() const { return items.empty(); }
  };

  void scheduleAutomaticClose();
  void closeAutomaticGroupIfAlone();
  std::unique_ptr<Group> popOpen();
  void runGroup(Group& group);
  void pushEntry(std::unique_ptr<Group> group);
  void trimToLevels();
  void runAfterReplay();
  static void removeTarget(Group& group, const void* target);

  std::vector<std::unique_ptr<Group>> m_open;
  std::vector<std::unique_ptr<Group>> m_undoStack;
  std::vector<std::unique_ptr<Group>> m_redoStack;
  std::unique_ptr<Group> m_collecting;  // receives registrations made while undoing or redoing
  std::vector<std::function<void()>> m_afterReplay;
  ECUndoGroupToken m_nextToken = 1;
  int m_disabled = 0;
  int m_levels = 0;
  bool m_undoing = false;
  bool m_redoing = false;
  bool m_groupsByEvent = true;
  bool m_closeScheduled = false;
  bool m_logging = false;
};

/// Opens a group for its scope, so early returns never leave one open.
class ECUndoGroupGuard {
 public:
  explicit ECUndoGroupGuard(ECUndoManager* manager) : m_manager(manager) {
    if (m_manager) m_token = m_manager->beginUndoGrouping();
  }
  ~ECUndoGroupGuard() {
    if (m_manager) m_manager->endUndoGrouping();
  }
  ECUndoGroupToken token() const { return m_token; }
  ECUndoGroupGuard(const ECUndoGroupGuard&) = delete;
  ECUndoGroupGuard& operator=(const ECUndoGroupGuard&) = delete;

 private:
  ECUndoManager* m_manager;
  ECUndoGroupToken m_token = 0;
};

/// Switches registration off for its scope.
class ECUndoRegistrationDisabler {
 public:
  explicit ECUndoRegistrationDisabler(ECUndoManager* manager) : m_manager(manager) {
    if (m_manager) m_manager->disableUndoRegistration();
  }
  ~ECUndoRegistrationDisabler() {
    if (m_manager) m_manager->enableUndoRegistration();
  }
  ECUndoRegistrationDisabler(const ECUndoRegistrationDisabler&) = delete;
  ECUndoRegistrationDisabler& operator=(const ECUndoRegistrationDisabler&) = delete;

 private:
  ECUndoManager* m_manager;
};
