// Document: recovery copies of edited documents (never written over the user's file).

#include "AutosaveStore.h"
#include "Document.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEmbloraAutosave)

namespace {
int g_autosaveDelay = 30000;
}

void Document::setAutosaveDelay(int ms) { g_autosaveDelay = std::max(0, ms); }

int Document::autosaveDelay() { return g_autosaveDelay; }

void Document::scheduleAutosave() {
  // Started by the first unsaved change and not restarted by later ones: steady editing is copied every
  // delay. A failed copy waits for the next change.
  if (!keepsRecoveryCopies() || m_closed || m_autosaveTimer.isActive()) return;
  m_autosaveTimer.start(g_autosaveDelay);
}

bool Document::autosaveNow() {
  if (!keepsRecoveryCopies() || m_closed || !isDocumentEdited()) return false;
  ECError error;
  const std::optional<QByteArray> data = dataOfType(m_fileType, &error);
  if (!data || data->isEmpty()) {
    qCWarning(lcEmbloraAutosave) << "no data for the recovery copy of" << displayName() << error.localizedFailureReason;
    m_autosaveFailed = true;
    return false;
  }
  QString id = m_autosaveId;
  QString why;
  if (!AutosaveStore::shared()->write(&id, *data, m_fileUrl, displayName(), m_fileType, &why)) {
    qCWarning(lcEmbloraAutosave) << "recovery copy of" << displayName() << "failed:" << why;
    m_autosaveFailed = true;
    return false;
  }
  m_autosaveId = id;
  m_autosaveFailed = false;
  updateChangeCount(ChangeAutosaved);
  return true;
}

void Document::removeRecoveryCopy() {
  if (m_autosaveId.isEmpty()) return;
  AutosaveStore::shared()->remove(m_autosaveId);
  m_autosaveId.clear();
}
