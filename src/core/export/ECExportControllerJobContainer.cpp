/*
 * Keeps lists of export jobs by mode, in memory and in the document's JSON archive. Beside a list
 * sits a signature built from its jobs' settings, the baseline for spotting edits. jobsForMode
 * hands out the shared job objects themselves, so a caller may change them in place before passing
 * the list to setJobs, and then only the signature reveals the change. unarchive fills lists and
 * baselines directly, without telling the document.
 */
#include "ECExportControllerJobContainer.h"

#include "ECArchiveCoder.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPNGExportControllerJob.h"

#include <QJsonArray>
#include <algorithm>

const ECClassInfo& ECExportControllerJobContainer::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<ECExportControllerJobContainer>("ECExportControllerJobContainer", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<ECExportControllerJobContainer>(); })
          .build();
  return *info;
}

ECExportControllerJobContainer::ECExportControllerJobContainer() = default;
ECExportControllerJobContainer::~ECExportControllerJobContainer() { teardownSelf(); }

void ECExportControllerJobContainer::teardown() {
  m_jobs.clear();
  m_storedSignatures.clear();
  m_document = nullptr;
  ECObject::teardown();
}

// A null entry counts as "-" and a line break ends each entry, so the number and order of jobs
// matter as well as their settings. An empty list gives an empty array, which equals the value
// read for a code with no stored signature.
QByteArray ECExportControllerJobContainer::signatureOf(const ECExportJobList& jobs) {
  QByteArray out;
  for (const auto& j : jobs) {
    out += j ? j->settingsSignature() : QByteArray("-");
    out += '\n';
  }
  return out;
}

ECExportJobList ECExportControllerJobContainer::jobsForMode(ECExportControllerMode mode, bool createDefault) {
  const int code = int(mode);
  // operator[] inserts an empty list for an unknown code. If no default job fills it, the remove
  // below takes it out again and this reference dangles, which is why the return looks the code up
  // afresh.
  ECExportJobList& list = m_jobs[code];
  if (list.isEmpty() && createDefault) {
    const ECClassInfo* cls = mode == ECExportControllerMode::batch ? &ECPNGExportControllerJob::staticClassInfo()
                                                                   : ECExportController::jobClassForMode(mode);
    if (cls) {
      if (auto job = std::dynamic_pointer_cast<ECBaseExportControllerJob>(cls->create())) {
        list.append(job);
        m_storedSignatures.insert(code, signatureOf(list));
      }
    }
  }
  if (list.isEmpty()) m_jobs.remove(code);
  return m_jobs.value(code);
}

void ECExportControllerJobContainer::setJobs(const ECExportJobList& jobs, ECExportControllerMode mode) {
  const int code = int(mode);
  ECExportJobList clean;
  for (const auto& j : jobs) {
    if (j) clean.append(j);
  }
  const QByteArray signature = signatureOf(clean);
  // The signature catches jobs edited in place, where both lists hold the same pointers; the list
  // comparison catches a job swapped for another with equal settings. Clearing a mode that is
  // already empty passes both tests as unchanged.
  const bool changed = signature != m_storedSignatures.value(code) || clean != m_jobs.value(code);
  if (clean.isEmpty())
    m_jobs.remove(code);
  else
    m_jobs.insert(code, clean);
  m_storedSignatures.insert(code, signature);
  if (changed && m_document && m_document->objectsContainer()) {
    m_document->objectsContainer()->noteObjectChangedWithoutUndo(m_document);
  }
}

QList<ECExportControllerMode> ECExportControllerJobContainer::modesWithJobs() const {
  QList<int> codes;
  for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
    if (!it.value().isEmpty()) codes.append(it.key());
  }
  // QHash iterates in no fixed order, so the codes are sorted to give callers a stable one.
  std::sort(codes.begin(), codes.end());
  QList<ECExportControllerMode> modes;
  for (int code : codes) modes.append(ECExportControllerMode(code));
  return modes;
}

QJsonObject ECExportControllerJobContainer::archive(ECArchiveWriter& writer) const {
  QJsonObject out;
  for (ECExportControllerMode mode : modesWithJobs()) {
    QJsonArray list;
    for (const auto& j : m_jobs.value(int(mode))) list.append(writer.encodeObject(*j));
    out.insert(QString::number(int(mode)), list);
  }
  return out;
}

bool ECExportControllerJobContainer::unarchive(const QJsonValue& value, ECArchiveReader& reader, QString* problem) {
  m_jobs.clear();
  m_storedSignatures.clear();
  if (value.isUndefined() || value.isNull()) return true;
  if (!value.isObject()) {
    *problem = ECLocalizedString(QStringLiteral("_ExportJobs_Damaged"));
    return false;
  }
  const QJsonObject modes = value.toObject();
  if (modes.size() > 9) {
    *problem = ECLocalizedString(QStringLiteral("_ExportJobs_Damaged"));
    return false;
  }
  for (auto it = modes.begin(); it != modes.end(); ++it) {
    bool ok = false;
    const int code = it.key().toInt(&ok);
    const std::optional<ECExportControllerMode> known = ok ? ECExportController::knownMode(code) : std::nullopt;
    // The number must print back to its own key: "07" reads as 7 but prints as "7", so it is
    // refused and two keys can't address one mode.
    if (!known || QString::number(code) != it.key() || !it.value().isArray() || it.value().toArray().size() > 1000) {
      *problem = ECLocalizedString(QStringLiteral("_ExportJobs_Damaged"));
      return false;
    }
    ECExportJobList list;
    for (const QJsonValue& v : it.value().toArray()) {
      auto job = std::dynamic_pointer_cast<ECBaseExportControllerJob>(reader.decodeObject(v, ECBaseExportControllerJob::staticClassInfo()));
      // A format mode holds only its own kind; the batch mode any kind.
      const ECClassInfo* expected = ECExportController::jobClassForMode(*known);
      // Class infos are compared by address, so even a subclass of the expected kind is refused.
      if (!job || reader.failed() ||
          (*known != ECExportControllerMode::batch && (!expected || &job->classInfo() != expected))) {
        *problem = reader.failed() ? reader.errorText() : ECLocalizedString(QStringLiteral("_ExportJobs_Damaged"));
        return false;
      }
      list.append(job);
    }
    if (!list.isEmpty()) {
      m_jobs.insert(code, list);
      // Sets the baseline, so that handing the loaded list back unedited to setJobs is no change.
      m_storedSignatures.insert(code, signatureOf(list));
    }
  }
  return true;
}
