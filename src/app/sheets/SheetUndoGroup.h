#pragma once
// The one undo group of a sheet that edits in place: opened when the sheet appears, closed however the
// sheet ends (and when it is destroyed), and undone on cancel. Cancel undoes exactly that group: nothing
// when it stayed empty or something was registered after it, so an earlier action is never reverted.

#include "ECUndoManager.h"

#include <QPointer>

class SheetUndoGroup {
 public:
  SheetUndoGroup() = default;
  ~SheetUndoGroup() { close(); }
  SheetUndoGroup(const SheetUndoGroup&) = delete;
  SheetUndoGroup& operator=(const SheetUndoGroup&) = delete;

  /// Opens the group in manager (none: nothing to group); a second begin while open does nothing.
  void begin(ECUndoManager* manager);
  bool isOpen() const;
  /// Closes the group (and any group still open inside it); true when it left an entry.
  bool close();
  /// Closes the group and undoes exactly it; true when something was undone.
  bool cancel();
  ECUndoManager* manager() const { return m_manager; }

 private:
  QPointer<ECUndoManager> m_manager;
  ECUndoGroupToken m_token = 0;
};
