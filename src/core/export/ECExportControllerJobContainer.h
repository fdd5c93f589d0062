#pragma once
// The document's export jobs: one ordered list per export mode, archived with the document (targets are
// not). The export sheet reads a mode's list and writes its edited list back.

#include "ECBaseExportControllerJob.h"

#include <QHash>
#include <QJsonObject>

class ECArchiveReader;
class ECArchiveWriter;
class ECDocument;

class ECExportControllerJobContainer : public ECObject {
  EC_CLASS_INFO
 public:
  ECExportControllerJobContainer();
  ~ECExportControllerJobContainer() override;

  /// The mode's list (the same job objects each call). With createDefault a mode without jobs first
  /// gets one default job (batch: one PNG job); that default does not count as an edit.
  ECExportJobList jobsForMode(ECExportControllerMode mode, bool andCreateDefaultIfNoneExists);
  /// Replaces the mode's list. Not undoable; marks the document edited only when the list or a job's
  /// settings differ from what was stored.
  void setJobs(const ECExportJobList& jobs, ECExportControllerMode forMode);
  /// Modes that hold at least one job, by ascending code.
  QList<ECExportControllerMode> modesWithJobs() const;

  /// The document told when a stored list changes (weak; set by the document).
  void setDocument(ECDocument* document) { m_document = document; }

  // Archive (used by the document's reader and writer).
  /// {"<mode>": [job, …]} of every non-empty list.
  QJsonObject archive(ECArchiveWriter& writer) const;
  /// Reads what archive wrote; false (and a reason) on bad data. Unknown modes are refused.
  bool unarchive(const QJsonValue& value, ECArchiveReader& reader, QString* problem);

  void teardown() override;

 private:
  static QByteArray signatureOf(const ECExportJobList& jobs);

  // By mode code.
  QHash<int, ECExportJobList> m_jobs;
  QHash<int, QByteArray> m_storedSignatures;
  ECDocument* m_document = nullptr;
};
