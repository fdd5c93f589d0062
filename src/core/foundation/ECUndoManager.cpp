/*
 * Turns registered closures into undo and redo entries. A registration joins the innermost open
 * group; a closed group becomes an item of its parent, or an entry of the undo stack when no other
 * is open. undo() and redo() take the newest entry, run it backwards and gather what its steps
 * register as the inverse entry for the opposite stack. Work that needs the finished state waits
 * until that replay is over.
 */
#include "ECUndoManager.h"

#include "ECLogging.h"
#include "ECNotificationCenter.h"

#include <QTimer>
#include <algorithm>

ECUndoManager::ECUndoManager(QObject* parent) : QObject(parent) {}

ECUndoManager::~ECUndoManager() = default;

// target serves only as an identity for removeAllActionsWithTarget() and is never dereferenced
// here. What the closure captures must stay usable until the entry is dropped or its target
// removed.
void ECUndoManager::registerUndoWithTarget(const void* target, std::function<void()> undo, const QString& actionName) {
  if (!isUndoRegistrationEnabled() || !undo) return;
  if (m_logging) {
    ECLogging::logFromClassName(QStringLiteral("ECUndoManager"), ECLogging::Information,
                                QStringLiteral("registered \"%1\"").arg(actionName));
  }
  Item item;
  item.target = target;
  item.action = std::move(undo);
  // Registrations during a replay are the inverse steps. They gather in one flat group whatever
  // groups are open, and the redo stack stays as it is. actionName is not kept, since the inverse
  // takes the name of the replayed entry.
  if (m_undoing || m_redoing) {
    if (!m_collecting) m_collecting = std::make_unique<Group>();
    m_collecting->items.push_back(std::move(item));
    return;
  }
  if (m_open.empty()) {
    auto group = std::make_unique<Group>();
    group->token = m_nextToken++;
    group->automatic = true;
    m_open.push_back(std::move(group));
    // With grouping by event off this schedules nothing, and the group stays open until a call
    // such as endUndoGrouping() or undo() closes it.
    scheduleAutomaticClose();
  }
  // A new change makes the redo history meaningless.
  m_redoStack.clear();
  Group& top = *m_open.back();
  // The first non-empty name wins: registering "Move" and then "Resize" leaves the group named
  // "Move".
  if (top.actionName.isEmpty() && !actionName.isEmpty()) top.actionName = actionName;
  top.items.push_back(std::move(item));
}

ECUndoGroupToken ECUndoManager::beginUndoGrouping() {
  auto group = std::make_unique<Group>();
  group->token = m_nextToken++;
  const ECUndoGroupToken token = group->token;
  m_open.push_back(std::move(group));
  return token;
}

bool ECUndoManager::isUndoGroupOpen(ECUndoGroupToken token) const {
  // 0 is the token of no group, as m_nextToken starts at 1.
  if (token == 0) return false;
  return std::any_of(m_open.begin(), m_open.end(), [token](const auto& g) { return g->token == token; });
}

// The caller must have checked that a group is open.
std::unique_ptr<ECUndoManager::Group> ECUndoManager::popOpen() {
  std::unique_ptr<Group> g = std::move(m_open.back());
  m_open.pop_back();
  return g;
}

bool ECUndoManager::endUndoGrouping() {
  if (m_open.empty()) {
    ECLogging::logFromClassName(QStringLiteral("ECUndoManager"), ECLogging::Error, QStringLiteral("endUndoGrouping without an open group"));
    return false;
  }
  std::unique_ptr<Group> group = popOpen();
  bool produced = false;
  if (m_open.empty()) {
    if (!group->isEmpty()) {
      pushEntry(std::move(group));
      produced = true;
    }
  } else {
    // A nested group stays one item, so its steps replay together at its place in the parent. Its
    // name passes up only to a parent without one.
    if (!group->isEmpty()) {
      Group& parent = *m_open.back();
      if (parent.actionName.isEmpty()) parent.actionName = group->actionName;
      Item item;
      item.group = std::move(group);
      parent.items.push_back(std::move(item));
    }
    // The timer of the automatic group may have fired while the nested group was open and done
    // nothing, so it is asked for again.
    if (m_open.size() == 1 && m_open.back()->automatic) scheduleAutomaticClose();
  }
  return produced;
}

void ECUndoManager::pushEntry(std::unique_ptr<Group> group) {
  m_undoStack.push_back(std::move(group));
  // Trimmed before anyone is told, so listeners find the stack in its final state.
  trimToLevels();
  emit didCloseUndoGroup();
  ECNotificationCenter::defaultCenter()->post(ECUndoManagerDidCloseUndoGroupNotificationName, this);
}

void ECUndoManager::scheduleAutomaticClose() {
  // One pending timer is enough: when it fires it looks at the groups open then, not at those open
  // when it was set.
  if (!m_groupsByEvent || m_closeScheduled) return;
  m_closeScheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_closeScheduled = false;
    closeAutomaticGroupIfAlone();
  });
}

void ECUndoManager::closeAutomaticGroupIfAlone() {
  // undo() may have closed the group already, or an explicit group may be open inside it; both
  // leave nothing to do here.
  if (m_open.size() == 1 && m_open.back()->automatic) endUndoGrouping();
}

// Last registered runs first, at every depth: items A, (B, C), D run as D, C, B, A, so each step
// finds the state its change left.
void ECUndoManager::runGroup(Group& group) {
  for (auto it = group.items.rbegin(); it != group.items.rend(); ++it) {
    if (it->group) runGroup(*it->group);
    else if (it->action) it->action();
  }
}

void ECUndoManager::performAfterReplay(std::function<void()> work) {
  if (!work) return;
  if (!m_undoing && !m_redoing) return work();
  m_afterReplay.push_back(std::move(work));
}

void ECUndoManager::runAfterReplay() {
  // In the order asked; work that asks for more runs it at once, the replay being over.
  std::vector<std::function<void()>> pending;
  // Emptied first, so that work starting another undo neither runs these again nor changes the
  // list being walked.
  pending.swap(m_afterReplay);
  for (auto& work : pending) work();
}

bool ECUndoManager::undo() {
  if (m_undoing || m_redoing) return false;
  if (m_open.size() > 1) {
    ECLogging::logFromClassName(QStringLiteral("ECUndoManager"), ECLogging::Error, QStringLiteral("undo with more than one open group"));
    return false;
  }
  // Closing makes the changes of the current event the newest entry. An empty group leaves none,
  // and the entry before it is undone instead.
  if (m_open.size() == 1) endUndoGrouping();
  if (m_undoStack.empty()) return false;
  std::unique_ptr<Group> group = std::move(m_undoStack.back());
  m_undoStack.pop_back();
  m_undoing = true;
  m_collecting = std::make_unique<Group>();
  runGroup(*group);
  // Cleared before the deferred work, which then runs outside the replay: an undo registered there
  // is a new change and clears the redo stack.
  m_undoing = false;
  std::unique_ptr<Group> inverse = std::move(m_collecting);
  if (!inverse->isEmpty()) {
    // A fresh token, so the token of the original group no longer matches once its entry has been
    // undone, even after a redo.
    inverse->token = m_nextToken++;
    inverse->actionName = group->actionName;
    m_redoStack.push_back(std::move(inverse));
  }
  runAfterReplay();
  emit didUndoChange();
  ECNotificationCenter::defaultCenter()->post(ECUndoManagerDidUndoChangeNotificationName, this);
  return true;
}

bool ECUndoManager::redo() {
  if (m_undoing || m_redoing) return false;
  if (m_open.size() > 1) return false;
  // A group with changes in it cleared the redo stack when they were registered, so in that case
  // there is nothing left to redo.
  if (m_open.size() == 1) endUndoGrouping();
  if (m_redoStack.empty()) return false;
  std::unique_ptr<Group> group = std::move(m_redoStack.back());
  m_redoStack.pop_back();
  m_redoing = true;
  m_collecting = std::make_unique<Group>();
  runGroup(*group);
  m_redoing = false;
  std::unique_ptr<Group> inverse = std::move(m_collecting);
  if (!inverse->isEmpty()) {
    inverse->token = m_nextToken++;
    inverse->actionName = group->actionName;
    // Not through pushEntry(): a redo closes no group, so only the redo signal and notification go
    // out.
    m_undoStack.push_back(std::move(inverse));
    trimToLevels();
  }
  runAfterReplay();
  emit didRedoChange();
  ECNotificationCenter::defaultCenter()->post(ECUndoManagerDidRedoChangeNotificationName, this);
  return true;
}

bool ECUndoManager::undoGroup(ECUndoGroupToken token) {
  if (token == 0 || m_undoing || m_redoing) return false;
  for (const auto& g : m_open) {
    if (g->token == token) return false;  // still open
  }
  if (!m_open.empty()) {
    Group& parent = *m_open.back();
    // Only the last item qualifies, as later changes in the parent build on the state this group
    // left.
    if (parent.items.empty() || !parent.items.back().group || parent.items.back().group->token != token) return false;
    std::unique_ptr<Group> group = std::move(parent.items.back().group);
    parent.items.pop_back();
    // Reverting a cancelled sheet leaves nothing to redo.
    disableUndoRegistration();
    // Set although no inverse is wanted: it keeps steps from starting another undo() and makes
    // performAfterReplay() wait for the last one.
    m_undoing = true;
    runGroup(*group);
    m_undoing = false;
    m_collecting.reset();
    enableUndoRegistration();
    runAfterReplay();
    return true;
  }
  if (m_undoStack.empty() || m_undoStack.back()->token != token) return false;
  return undo();
}

bool ECUndoManager::canUndo() const {
  if (m_open.size() > 1) return false;
  // An empty open group does not count, since undo() closes it and goes on to the stack.
  if (m_open.size() == 1 && !m_open.back()->isEmpty()) return true;
  return !m_undoStack.empty();
}

bool ECUndoManager::canRedo() const { return m_open.empty() || (m_open.size() == 1 && m_open.back()->isEmpty()) ? !m_redoStack.empty() : false; }

QString ECUndoManager::undoActionName() const {
  if (m_open.size() == 1 && !m_open.back()->isEmpty()) return m_open.back()->actionName;
  return m_undoStack.empty() ? QString() : m_undoStack.back()->actionName;
}

QString ECUndoManager::redoActionName() const { return m_redoStack.empty() ? QString() : m_redoStack.back()->actionName; }

// Replaces any earlier name, of the innermost open group or else of the newest undo entry.
void ECUndoManager::setActionName(const QString& name) {
  if (!m_open.empty()) m_open.back()->actionName = name;
  else if (!m_undoStack.empty()) m_undoStack.back()->actionName = name;
}

void ECUndoManager::setLevelsOfUndo(int levels) {
  m_levels = std::max(0, levels);
  trimToLevels();
}

// The oldest entries stand at the front: with 3 levels and 5 entries the first two go.
void ECUndoManager::trimToLevels() {
  if (m_levels <= 0) return;
  while (int(m_undoStack.size()) > m_levels) m_undoStack.erase(m_undoStack.begin());
  while (int(m_redoStack.size()) > m_levels) m_redoStack.erase(m_redoStack.begin());
}

// Open groups go too, so an owner that kept a token finds isUndoGroupOpen() false afterwards.
void ECUndoManager::removeAllActions() {
  m_undoStack.clear();
  m_redoStack.clear();
  m_open.clear();
  m_collecting.reset();
}

void ECUndoManager::removeTarget(Group& group, const void* target) {
  auto& items = group.items;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [target](Item& item) {
                               // A nested group has no target of its own; it goes when nothing is
                               // left in it.
                               if (item.group) {
                                 removeTarget(*item.group, target);
                                 return item.group->isEmpty();
                               }
                               return item.target == target;
                             }),
              items.end());
}

void ECUndoManager::removeAllActionsWithTarget(const void* target) {
  for (auto* stack : {&m_undoStack, &m_redoStack}) {
    for (auto& g : *stack) removeTarget(*g, target);
    stack->erase(std::remove_if(stack->begin(), stack->end(), [](const auto& g) { return g->isEmpty(); }), stack->end());
  }
  // Open groups stay even when emptied, because their owners still have to close them.
  for (auto& g : m_open) removeTarget(*g, target);
}
