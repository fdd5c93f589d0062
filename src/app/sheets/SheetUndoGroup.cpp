#include "SheetUndoGroup.h"

void SheetUndoGroup::begin(ECUndoManager* manager) {
  if (isOpen() || !manager) return;
  m_manager = manager;
  m_token = manager->beginUndoGrouping();
}

bool SheetUndoGroup::isOpen() const { return m_manager && m_token && m_manager->isUndoGroupOpen(m_token); }

bool SheetUndoGroup::close() {
  bool produced = false;
  // A group left open inside ours (an edit still running) closes with it.
  while (isOpen()) produced = m_manager->endUndoGrouping();
  return produced;
}

bool SheetUndoGroup::cancel() {
  close();
  if (!m_manager || !m_token) return false;
  const ECUndoGroupToken token = m_token;
  m_token = 0;
  return m_manager->undoGroup(token);
}
