#include "ECExportController.h"

#include "ECDocument.h"
#include "ECExportSupport.h"
#include "ECLocalized.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {
// The one place where modes meet their job classes, in the mode grid's display order; batch comes last and
// has no class. nameKey completes "_ExportMode_…"; available is null for formats every system can write.
struct ECExportJobKind {
  ECExportControllerMode mode;
  const char* nameKey;
  const ECClassInfo& (*info)();
  bool (*available)();
};
const ECExportJobKind kJobKinds[] = {
    {ECExportControllerMode::png, "PNG", &ECPNGExportControllerJob::staticClassInfo, nullptr},
    {ECExportControllerMode::jpeg, "JPEG", &ECJPGExportControllerJob::staticClassInfo, nullptr},
    {ECExportControllerMode::heif, "HEIF", &ECHEIFExportControllerJob::staticClassInfo,
     &ECHEIFExportControllerJob::canEncode},
    {ECExportControllerMode::psd, "PSD", &ECPSDExportControllerJob::staticClassInfo, nullptr},
    {ECExportControllerMode::layeredPNG, "Layers", &ECPNGLayersExportControllerJob::staticClassInfo, nullptr},
    {ECExportControllerMode::pdf, "PDF", &ECPDFExportControllerJob::staticClassInfo, nullptr},
    {ECExportControllerMode::eps, "EPS", &ECEPSExportControllerJob::staticClassInfo, nullptr},
    {ECExportControllerMode::svg, "SVG", &ECSVGExportControllerJob::staticClassInfo, nullptr},
    {ECExportControllerMode::brandKit, "BrandKit", &ECBrandKitExportControllerJob::staticClassInfo, nullptr},
    {ECExportControllerMode::batch, "Batch", nullptr, nullptr},
};

const ECExportJobKind* kindForMode(ECExportControllerMode mode) {
  for (const ECExportJobKind& k : kJobKinds) {
    if (k.mode == mode) return &k;
  }
  return nullptr;
}

bool isAvailable(const ECExportJobKind& k) { return !k.available || k.available(); }

QThreadPool* exportPool();

// A run that is still drawing when the application object goes would go on using what is being destroyed
// (string tables, the class registry) and crash on the way out. Runs are cancelled by their controllers'
// teardown and stop at their next band, so the wait is short; it is bounded, so quitting never hangs.
void waitForRunsAtQuit() { exportPool()->waitForDone(30000); }

QThreadPool* exportPool() {
  // The engine's own workers: two controllers (a preview's and a real run's) run side by side, and the
  // compositor's tiles keep the global pool. Never destroyed; quitting waits for the runs (above).
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(4);
    p->setExpiryTimeout(30000);
    if (QCoreApplication::instance()) qAddPostRoutine(&waitForRunsAtQuit);
    return p;
  }();
  return pool;
}

// Runs fn on the main thread later, if the application still exists.
void postToMain(std::function<void()> fn) {
  if (QCoreApplication* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

QString stagingPathFor(const QString& temporaryPath) {
  return temporaryPath + QStringLiteral(".partial-") + QUuid::createUuid().toString(QUuid::Id128).left(10);
}
}  // namespace

struct ECExportController::Run : std::enable_shared_from_this<ECExportController::Run> {
  struct Job {
    ECWeak<ECObject> original;  // main thread only
    ECExportJobRef worker;      // a copy the worker alone uses
    ECExportJobSettings settings;
    QString displayName;
  };
  QPointer<ECExportController> controller;
  ECRef<ECObjectsContainer> snapshot;
  QList<Job> jobs;
  bool copyToFinal = false;
  ProgressBlock progress;
  CompletionBlock completion;
  std::atomic<bool> cancelled{false};
  // Worker side: the last progress posted, so the main thread gets a bounded number of reports.
  double lastPosted = -1;

  bool isLive() const { return !cancelled.load() && controller; }

  void postProgress(int index, double fraction) {
    const int count = int(jobs.size());
    const double overall = std::clamp((index + std::clamp(fraction, 0.0, 1.0)) / std::max(1, count), 0.0, 1.0);
    if (overall < 1 && overall - lastPosted < 0.005) return;
    lastPosted = overall;
    const QString text = ECLocalized::fill(ECLocalizedString(QStringLiteral("_ExportController_Progress")),
                                           {jobs[index].displayName, QString::number(index + 1), QString::number(count)});
    auto self = shared_from_this();
    postToMain([self, index, count, text, overall] {
      if (self->isLive() && self->progress) self->progress(index, count, text, overall);
    });
  }

  void postJobFinished(int index) {
    auto self = shared_from_this();
    postToMain([self, index] {
      if (!self->isLive()) return;
      if (auto job = std::static_pointer_cast<ECBaseExportControllerJob>(self->jobs[index].original.lock())) job->notifyHasFinishedExecution();
    });
  }

  void postCompletion(std::optional<ECError> error) {
    auto self = shared_from_this();
    postToMain([self, error] {
      if (!self->isLive()) return;
      QPointer<ECExportController> controller = self->controller;
      controller->finishRun(self);
      if (self->completion) self->completion(error);
    });
  }

  std::optional<ECError> runJob(int index) {
    Job& job = jobs[index];
    const ECExportJobSettings& s = job.settings;
    ECExportSource source;
    source.container = snapshot;
    source.objects = ecExportObjectsForSettings(*snapshot, s);
    source.background = job.worker->effectiveBackgroundColorForContainer(*snapshot);
    source.progress = [this, index](double f) {
      if (cancelled.load()) return false;
      postProgress(index, f);
      return true;
    };
    if (s.temporaryPath.isEmpty()) return ECExportErrors::targetNotWritable(s.temporaryPath);
    // A run writes beside the previous result and replaces it only when complete, so a preview that
    // still reads the last result keeps working.
    const QString staging = stagingPathFor(s.temporaryPath);
    std::optional<ECError> error = job.worker->writeExportResult(source, s, staging);
    if (!error && cancelled.load()) error = ECExportErrors::cancelled();
    if (!error && !QFileInfo::exists(staging)) error = ECExportErrors::targetNotWritable(s.temporaryPath);
    if (error) {
      ecRemoveExportPath(staging);
      return error;
    }
    if (auto e = ecInstallTemporaryResult(staging, s.temporaryPath, s.resultIsFolder)) return e;
    if (copyToFinal) {
      if (auto e = ecCopyResultToFinalPath(s.temporaryPath, s.finalPath, s.resultIsFolder, s.mayReplaceFinalPath,
                                           s.finalResultIsZIP))
        return e;
    }
    postProgress(index, 1);
    return std::nullopt;
  }

  void work() {
    std::optional<ECError> error;
    for (int i = 0; i < jobs.size() && !error; ++i) {
      if (cancelled.load()) {
        error = ECExportErrors::cancelled();
        break;
      }
      error = runJob(i);
      postJobFinished(i);
    }
    if (error && error->code == ECExportErrorCode::cancelled && error->domain == ECErrorDomain::Export) {
      ECLogging::logFromClassName(QStringLiteral("ECExportController"), 0, QStringLiteral("Export cancelled."));
    }
    postCompletion(error);
  }
};

// --- Class operations -------------------------------------------------------------------------------------------

QList<ECExportControllerMode> ECExportController::allAvailableExportControllerModeEnumNumbers() {
  QList<ECExportControllerMode> modes;
  for (const ECExportJobKind& k : kJobKinds) {
    if (isAvailable(k)) modes.append(k.mode);
  }
  return modes;
}

QString ECExportController::localizedModeName(ECExportControllerMode mode) {
  const ECExportJobKind* k = kindForMode(mode);
  return k ? ECLocalizedString(QStringLiteral("_ExportMode_") + QLatin1String(k->nameKey)) : QString();
}

QString ECExportController::localizedModeExplanation(ECExportControllerMode mode) {
  const ECExportJobKind* k = kindForMode(mode);
  return k ? ECLocalizedString(QStringLiteral("_ExportMode_") + QLatin1String(k->nameKey) +
                               QStringLiteral("_Explanation"))
           : QString();
}

QImage ECExportController::platformImageForMode(ECExportControllerMode mode, qreal devicePixelRatio) {
  const ECClassInfo* cls = jobClassForMode(mode);
  if (cls) return ECBaseExportControllerJob::jobPlatformIconForClass(*cls, 64, devicePixelRatio);
  if (mode != ECExportControllerMode::batch) return {};
  // The batch tile: three stacked pages.
  const qreal ratio = std::clamp(devicePixelRatio, 1.0, 8.0);
  const int pixels = int(std::ceil(64 * ratio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(pixels / 64.0);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2.5));
  for (int i = 2; i >= 0; --i) {
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12 + i * 6, 6 + i * 6, 32, 40), 3, 3);
  }
  return image;
}

QList<const ECClassInfo*> ECExportController::allAvailableExportJobClassesToAddToBatchJob() {
  QList<const ECClassInfo*> out;
  for (const ECExportJobKind& k : kJobKinds) {
    // A kind that writes a set of files of its own stays out of batches.
    if (k.info && isAvailable(k) && !k.info().attribute(QStringLiteral("notInBatch")).toBool()) out.append(&k.info());
  }
  return out;
}

QList<const ECClassInfo*> ECExportController::allExportJobClasses() {
  QList<const ECClassInfo*> out;
  for (const ECExportJobKind& k : kJobKinds) {
    if (k.info) out.append(&k.info());
  }
  return out;
}

const ECClassInfo* ECExportController::jobClassForMode(ECExportControllerMode mode) {
  const ECExportJobKind* k = kindForMode(mode);
  return k && k->info ? &k->info() : nullptr;
}

std::optional<ECExportControllerMode> ECExportController::knownMode(qint64 code) {
  for (const ECExportJobKind& k : kJobKinds) {
    if (int(k.mode) == code) return k.mode;
  }
  return std::nullopt;
}

// --- Instances ----------------------------------------------------------------------------------------------------

ECExportController::ECExportController(ECDocument* document, ECExportControllerMode mode, QObject* parent)
    : QObject(parent), m_documentPointer(document), m_mode(mode) {
  if (document) m_document = document->weak_from_this();
  m_documentWasShared = !m_document.expired();
}

ECExportController::~ECExportController() { teardown(); }

bool ECExportController::isExecutingJobs() const { return !m_runs.isEmpty(); }

void ECExportController::teardown() {
  m_tornDown = true;
  for (const auto& run : m_runs) run->cancelled.store(true);
  m_runs.clear();
}

void ECExportController::finishRun(const std::shared_ptr<Run>& run) { m_runs.removeAll(run); }

void ECExportController::executeJobs(const ECExportJobList& jobs, bool copyToFinal, ProgressBlock progress, CompletionBlock completion) {
  auto run = std::make_shared<Run>();
  run->controller = this;
  run->copyToFinal = copyToFinal;
  run->progress = std::move(progress);
  run->completion = std::move(completion);
  if (m_tornDown) return;  // a torn-down controller calls nobody back
  m_runs.append(run);

  // Everything that can be decided on the main thread is; a failure still arrives asynchronously.
  std::optional<ECError> early;
  ECDocument* document = m_documentWasShared && m_document.expired() ? nullptr : m_documentPointer;
  if (!jobs.isEmpty() && (!document || !document->objectsContainer())) early = ECExportErrors::nothingToExport();
  if (!early && copyToFinal) {
    for (const auto& j : jobs) {
      if (j && !j->urlToFinallySaveTo()) {
        early = ECExportErrors::urlsMissing();
        break;
      }
    }
    for (int i = 0; !early && i < jobs.size(); ++i) {
      if (jobs[i] && jobs[i]->urlToFinallySaveToIsDuplicateInAllJobs(jobs)) early = ECExportErrors::urlsDuplicate();
    }
    for (int i = 0; !early && i < jobs.size(); ++i) {
      if (!jobs[i]) continue;
      const QString target = jobs[i]->urlToFinallySaveTo()->toLocalFile();
      const QFileInfo info(target);
      if ((info.exists() || info.isSymLink()) && !jobs[i]->mayReplaceExistingTarget()) early = ECExportErrors::targetExists(target);
      else if (!jobs[i]->checkIfURLToFinallySaveToIsWriteable()) early = ECExportErrors::targetNotWritable(target);
    }
  }
  if (early || jobs.isEmpty()) {
    run->postCompletion(early);
    return;
  }
  run->snapshot = document->objectsContainer()->copyContainer();
  for (const auto& j : jobs) {
    if (!j) continue;
    Run::Job job;
    job.original = j;
    job.settings = j->snapshotSettings();
    job.worker = j->copyAs<ECBaseExportControllerJob>();
    job.displayName = j->jobDisplayName();
    if (!job.worker) continue;
    run->jobs.append(job);
  }
  if (run->jobs.isEmpty() || !run->snapshot) {
    run->postCompletion(run->snapshot ? std::nullopt : std::make_optional(ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_NoSnapshot")))));
    return;
  }
  // The worker holds the run (and so the snapshot and job copies) until it ends, even after teardown.
  exportPool()->start([run] { run->work(); });
}
