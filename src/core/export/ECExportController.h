#pragma once
// Runs export jobs: snapshots the document's container on the main thread, renders and writes on the
// engine's worker threads, reports progress and completion on the main thread, never after teardown.
// Several controllers may run on one document at once; each job writes its own temporary result.
//
// Modes (archived in job lists): ECExportControllerMode; the controller's table of job kinds is the one place
// that pairs them with their job classes, availability and names.

#include "ECBaseExportControllerJob.h"

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// The job kinds, so callers of the controller can name them.
#include "ECBrandKitExportControllerJob.h"
#include "ECEPSExportControllerJob.h"
#include "ECHEIFExportControllerJob.h"
#include "ECJPGExportControllerJob.h"
#include "ECPDFExportControllerJob.h"
#include "ECPNGExportControllerJob.h"
#include "ECPNGLayersExportControllerJob.h"
#include "ECPSDExportControllerJob.h"
#include "ECSVGExportControllerJob.h"

class ECDocument;

class ECExportController : public QObject {
  Q_OBJECT
 public:
  /// (job index, job count, readable status, progress 0…1 over all jobs)
  using ProgressBlock = std::function<void(int jobIndex, int jobCount, QString text, double progress)>;
  using CompletionBlock = std::function<void(std::optional<ECError> error)>;

  /// Display order of the mode grid: the formats that can be written here, then batch.
  static QList<ECExportControllerMode> allAvailableExportControllerModeEnumNumbers();
  static QString localizedModeName(ECExportControllerMode mode);
  static QString localizedModeExplanation(ECExportControllerMode mode);
  /// The mode's 64-point image, drawn at the pixel ratio of the screen it is shown on.
  static QImage platformImageForMode(ECExportControllerMode mode, qreal devicePixelRatio = 1);
  /// PNG, JPEG, HEIF (when encodable), PSD, layered PNG, PDF, EPS, SVG: the kinds without "notInBatch".
  static QList<const ECClassInfo*> allAvailableExportJobClassesToAddToBatchJob();
  /// The class of a format mode's jobs; none for batch and unknown modes.
  static const ECClassInfo* jobClassForMode(ECExportControllerMode mode);
  /// Every format's job class, whether or not it can be written here, in display order.
  static QList<const ECClassInfo*> allExportJobClasses();
  /// The mode of the table (batch included) with this code: what archived job lists may name.
  static std::optional<ECExportControllerMode> knownMode(qint64 code);

  ECExportController(ECDocument* withDocument, ECExportControllerMode andMode, QObject* parent = nullptr);
  ~ECExportController() override;

  ECExportControllerMode mode() const { return m_mode; }

  /// Returns at once. With copyToFinalURLWhenDone each result is then copied to its job's target, which
  /// must be set and unique (else ECErrorDomain::ExportBatch) and is replaced only when the job's
  /// mayReplaceExistingTarget() is set (else ECErrorDomain::Export, targetNotWritable). Both callbacks run
  /// on the main thread; on an error the remaining jobs are skipped and files already written stay. An
  /// empty list completes without error.
  void executeJobs(const ECExportJobList& jobs, bool copyToFinalURLWhenDone, ProgressBlock withProgressBlock,
                   CompletionBlock withCompletionBlock);
  bool isExecutingJobs() const;
  /// Cancels running work; no callback runs afterwards. Safe to call twice.
  void teardown();

  struct Run;

 private:
  void finishRun(const std::shared_ptr<Run>& run);

  ECWeak<ECObject> m_document;
  ECDocument* m_documentPointer = nullptr;
  bool m_documentWasShared = false;
  ECExportControllerMode m_mode = ECExportControllerMode::batch;
  QList<std::shared_ptr<Run>> m_runs;
  bool m_tornDown = false;
};
