/*
 * Opens the start-up window's tiles and renders their pictures. Samples and copied containers are
 * opened through openUntitledDocumentWithData, presets through their own window, recent files
 * through the document controller. Pictures are requested per section on the main thread: tiles
 * without one are prepared, a job is registered, and a pool task spreads generateThumbnailWithSize
 * over several threads. Results come back through each tile's locked image and through calls
 * queued to the application object. The registry of running jobs is shared by the sections, so
 * that quitting can stop the tasks and then wait for them.
 */
#include "StartupWindowControllerSectionDocuments.h"

#include "ConfigurableObjectsContainerPresetWindowController.h"
#include "DelayedPerform.h"
#include "Document.h"
#include "DocumentController.h"
#include "ECAppearanceHelper.h"
#include "ECBaseConfigurableObjectsContainerPreset.h"
#include "ECBoundedRead.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECLimits.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "Localized.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {
// Samples are ours, but files are read as outside data all the same.
constexpr qint64 kMaxSampleBytes = 128LL * 1024 * 1024;

// One request's rendering task on the pool.
struct ThumbnailJob {
  QList<StartupDocumentRef> documents;
  QSizeF size;
  double scale = 1;
  std::shared_ptr<QElapsedTimer> timer;
  // Polled by the workers without the mutex before each document, hence atomic.
  std::atomic<bool> stopped{false};
};

// The tasks rendering, so that quitting can stop them and wait for them. Never destroyed: a task may end
// during the process's exit.
struct ThumbnailJobs {
  std::mutex mutex;
  std::condition_variable finished;
  QList<std::shared_ptr<ThumbnailJob>> running;
};
ThumbnailJobs& thumbnailJobs() {
  static auto* jobs = new ThumbnailJobs;
  return *jobs;
}

// The application object takes its fonts and event queue down before the pool's threads are waited for; a
// task drawing a text then aborts the process.
void finishThumbnailsAtQuit() {
  // Stopping comes first, so that the wait lasts only for the pictures already begun.
  StartupWindowControllerSection::stopRenderingThumbnails();
  StartupWindowControllerSection::waitForThumbnails();
}

void presentOpenFailure(const QString& name, const QString& reason) {
  ECError error =
      ECError::make(QStringLiteral("StartupWindow"), 1, LocalizedFormat("_Document_CouldNotOpen", name), reason);
  if (auto* controller = DocumentController::sharedDocumentController()) controller->presentOpenError(error);
}
}  // namespace

StartupWindowControllerSectionBaseDocument::~StartupWindowControllerSectionBaseDocument() = default;

void StartupWindowControllerSectionBaseDocument::openWithCompletionHandler(std::function<void()> completion) {
  if (completion) completion();
}

bool StartupWindowControllerSectionBaseDocument::hasThumbnailImage() const {
  QMutexLocker lock(&m_thumbnailLock);
  return !m_thumbnail.isNull();
}

QImage StartupWindowControllerSectionBaseDocument::thumbnailImage() const {
  QMutexLocker lock(&m_thumbnailLock);
  return m_thumbnail;
}

// Stores the picture only. This runs on a worker, where a signal would be emitted on the wrong
// thread, so startQueryingImages queues the announcement instead.
void StartupWindowControllerSectionBaseDocument::setThumbnail(const QImage& image) {
  QMutexLocker lock(&m_thumbnailLock);
  m_thumbnail = image;
}

QImage StartupWindowControllerSectionBaseDocument::renderContainer(const std::shared_ptr<ECObjectsContainer>& container,
                                                                   const QSizeF& maximumSize, double contentsScale) {
  if (!container) return {};
  auto rendered = ECCompositor::imageFromObjectsContainer(container, maximumSize, contentsScale, 1.0, true, false);
  if (!rendered) return {};
  QImage image = rendered->createPlatformImage();
  rendered->teardown();
  // Makes the pixels count as points: at scale 2 a picture 348 pixels wide is 174 points wide.
  image.setDevicePixelRatio(contentsScale);
  return image;
}

// Works on a copy, so switching the rulers on leaves the caller's container untouched. The
// temporary ECDocument exists only to turn the copy into archive bytes, which are then read like
// those of a file; empty data means the archiving failed.
Document* openUntitledDocumentWithCopyOfContainer(const ECRef<ECObjectsContainer>& container, const QString& name) {
  if (!container) return nullptr;
  auto copy = container->copyContainer();
  copy->setShowRulers(true);
  copy->setShowRulerGuides(true);
  auto document = std::make_shared<ECDocument>();
  document->setObjectsContainer(copy);
  ECError error;
  const QByteArray data = ECDocument::archiveDocument(document.get(), &error);
  document->teardown();
  if (data.isEmpty()) {
    if (auto* controller = DocumentController::sharedDocumentController()) controller->presentOpenError(error);
    return nullptr;
  }
  return openUntitledDocumentWithData(data, name, true);
}

// The document is registered with the controller only once its data was read, so a failure can
// simply delete it. A missing controller or a document that cannot be made gives null without a
// message.
Document* openUntitledDocumentWithData(const QByteArray& data, const QString& name, bool edited) {
  auto* controller = DocumentController::sharedDocumentController();
  if (!controller) return nullptr;
  Document* document = controller->makeDocumentOfType(ECDocument::mimeType);
  if (!document) return nullptr;
  document->setFileType(ECDocument::mimeType);
  if (const ECOptionalError failed = document->readFromData(data, ECDocument::mimeType)) {
    delete document;
    // The headline is replaced by one naming the document; the reader's own description becomes
    // the reason when it gave none, so the cause is still shown.
    ECError shown = *failed;
    shown.localizedDescription = LocalizedFormat("_Document_CouldNotOpen", name);
    if (shown.localizedFailureReason.isEmpty()) shown.localizedFailureReason = failed->localizedDescription;
    controller->presentOpenError(shown);
    return nullptr;
  }
  controller->addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
  if (edited) document->updateChangeCount(ChangeDone);
  return document;
}

// ---- samples ----

void StartupWindowControllerSectionSampleDocument::openWithCompletionHandler(std::function<void()> completion) {
  QFile file(m_path);
  const QString name = QFileInfo(m_path).completeBaseName();
  if (!file.open(QIODevice::ReadOnly)) {
    presentOpenFailure(name, file.errorString());
  } else {
    // One byte more than the limit is asked for, to tell a file at the limit from a larger one:
    // 134217728 bytes are opened, 134217729 are refused without reading the rest.
    const QByteArray data = ecReadAtMost(file, kMaxSampleBytes + 1);
    if (data.size() > kMaxSampleBytes)
      presentOpenFailure(name, Localized("_StartupWindow_FileTooLarge"));
    else
      openUntitledDocumentWithData(data, name, false);
  }
  if (completion) completion();
}

void StartupWindowControllerSectionSampleDocument::generateThumbnailWithSize(const QSizeF& maximumSize,
                                                                             double contentsScale) {
  // Loads the file into a document of its own for this render, which is torn down afterwards. A
  // file that cannot be loaded leaves no picture, so the tile is tried again at the next request.
  const auto document = ECDocument::unarchiveDocumentFromPath(m_path);
  if (!document) return;
  setThumbnail(
      renderContainer(document->objectsContainer()->sharedAs<ECObjectsContainer>(), maximumSize, contentsScale));
  document->teardown();
}

// ---- presets ----

StartupWindowControllerSectionPresetDocument::StartupWindowControllerSectionPresetDocument(
    std::shared_ptr<ECBaseConfigurableObjectsContainerPreset> preset)
    : m_preset(std::move(preset)) {}

void StartupWindowControllerSectionPresetDocument::openWithCompletionHandler(std::function<void()> completion) {
  auto* window = new ConfigurableObjectsContainerPresetWindowController(&m_preset->classInfo());
  window->open();
  if (completion) completion();
}

void StartupWindowControllerSectionPresetDocument::prepareThumbnail() {
  // The live container is the main thread's: reading it lays out texts and fills caches, which a worker
  // doing the same at once would corrupt, and closing the window tears it down.
  const auto container = m_preset->objectsContainer();
  // Copied before the lock is taken, which then covers just the pointer's assignment. A preset
  // without a container stores null, and the render does nothing.
  const std::shared_ptr<ECObjectsContainer> copy = container ? container->copyContainer() : nullptr;
  const QMutexLocker locker(&m_thumbnailSourceLock);
  m_thumbnailSource = copy;
}

void StartupWindowControllerSectionPresetDocument::generateThumbnailWithSize(const QSizeF& maximumSize,
                                                                             double contentsScale) {
  std::shared_ptr<ECObjectsContainer> source;
  {
    const QMutexLocker locker(&m_thumbnailSourceLock);
    // Takes the copy out and leaves null, so one prepareThumbnail serves one render and the copy
    // can be torn down here without the lock.
    source = std::exchange(m_thumbnailSource, nullptr);
  }
  if (!source) return;
  setThumbnail(renderContainer(source, maximumSize, contentsScale));
  source->teardown();
}

// ---- recent documents ----

void StartupWindowControllerSectionRecentDocument::openWithCompletionHandler(std::function<void()> completion) {
  // Completion runs when the controller reports the outcome, after any error was presented;
  // without a controller it runs at once.
  auto* controller = DocumentController::sharedDocumentController();
  if (!controller) {
    if (completion) completion();
    return;
  }
  const QUrl url = QUrl::fromLocalFile(m_path);
  controller->openDocumentWithContentsOfURL(url, true, [completion](Document*, bool, const ECOptionalError& error) {
    if (error) DocumentController::sharedDocumentController()->presentOpenError(*error);
    if (completion) completion();
  });
}

void StartupWindowControllerSectionRecentDocument::generateThumbnailWithSize(const QSizeF& maximumSize,
                                                                             double contentsScale) {
  const auto document = ECDocument::unarchiveDocumentFromPath(m_path);
  if (!document) return;
  const QImage picture =
      renderContainer(document->objectsContainer()->sharedAs<ECObjectsContainer>(), maximumSize, contentsScale);
  document->teardown();
  if (picture.isNull()) return;
  const double s = contentsScale;
  // Composed in device pixels: the image keeps ratio 1 until the drawing is done, so the lengths
  // in points below are multiplied by s.
  QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.fillRect(image.rect(),
               ECAppearanceHelper::sharedAppearanceHelper()->canvasBackgroundColorWithPatternBlendedWithColor(
                   QColor(0, 0, 0, 0)));
    QImage plain = picture;
    // With its ratio left at 2 the picture would be drawn at half its pixel size and cover only a
    // quarter of the image.
    plain.setDevicePixelRatio(1);
    p.drawImage(0, 0, plain);
    // The band: 16 s high, its bottom 14 s above the picture's bottom edge (y down).
    const QRectF band(0, image.height() - 30 * s, image.width(), 16 * s);
    p.fillRect(band, QColor(255, 255, 255, 128));
    QFont font;
    font.setPixelSize(qMax(1, int(13 * s)));
    p.setFont(font);
    p.setPen(Qt::black);
    const QRectF textRect(12 * s, band.top(), image.width() - 24 * s, band.height());
    // A file name is plain text: drawn as is, elided in the middle, never interpreted.
    const QString name = QFileInfo(m_path).completeBaseName();
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(name, Qt::ElideMiddle, textRect.width()));
  }
  image.setDevicePixelRatio(s);
  setThumbnail(image);
}

// ---- sections ----

StartupWindowControllerSection::~StartupWindowControllerSection() = default;

bool StartupWindowControllerSection::hasDocuments() const {
  return std::any_of(m_subSections.begin(), m_subSections.end(),
                     [](const auto& s) { return !s->documents().isEmpty(); });
}

double StartupWindowControllerSection::contentsScaleForThumbnails() {
  double scale = 1.0;
  // The densest screen decides, so tiles shown there are not enlarged from too few pixels; with no
  // screen the scale stays 1.
  for (const QScreen* screen : QGuiApplication::screens()) scale = std::max(scale, screen->devicePixelRatio());
  return scale;
}

void StartupWindowControllerSection::startQueryingImages() {
  // The flag belongs to the main thread, where this method sets it and the final report clears it.
  // A request during a render comes back after 500 ms and looks at the documents the section holds
  // by then.
  if (m_querying) {
    QPointer<StartupWindowControllerSection> self(this);
    DelayedPerform::performCoalesced(this, "startQueryingImages", 500, [self] {
      if (self) self->startQueryingImages();
    });
    return;
  }
  QList<StartupDocumentRef> missing;
  for (const auto& sub : std::as_const(m_subSections))
    for (const auto& document : sub->documents())
      if (!document->hasThumbnailImage()) missing << document;
  if (missing.isEmpty()) return;
  static bool hooked = false;
  // Hooked once for the process, at the first render: aboutToQuit stops the jobs early, and the
  // post routine, run while the application object is being destroyed, stops and waits.
  if (!hooked && qApp) {
    hooked = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { stopRenderingThumbnails(); });
    qAddPostRoutine(&finishThumbnailsAtQuit);
  }
  // Must precede the task, as a preset without its prepared copy renders nothing.
  for (const auto& document : std::as_const(missing)) document->prepareThumbnail();
  m_querying = true;
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  // One task on the pool spreads the documents over the free threads (ecParallelFor hands them over
  // explicitly, and never waits for a thread) and then reports on the main thread. The job's own copy of
  // the list keeps the documents alive, whatever happens to the section meanwhile, until the report gives
  // them back to the main thread. The job is handed to the task under the jobs' lock, so that the threads
  // it spreads to see it as written.
  auto job = std::make_shared<ThumbnailJob>();
  {
    const std::lock_guard<std::mutex> lock(thumbnailJobs().mutex);
    job->documents = missing;
    job->size = sizeToRequestThumbnail();
    // Asked here and not in the task, because the screens are to be read on the main thread.
    job->scale = contentsScaleForThumbnails();
    job->timer = timer;
    // Listed before the pool gets the task, so stopping and waiting also cover one that has not
    // begun.
    thumbnailJobs().running.append(job);
  }
  const QPointer<StartupWindowControllerSection> self(this);
  QThreadPool::globalInstance()->start([self, job] {
    ThumbnailJobs& jobs = thumbnailJobs();
    { const std::lock_guard<std::mutex> lock(jobs.mutex); }
    ecParallelFor(job->documents.size(), [&](qsizetype i) {
      // Tested per document: a picture in progress is finished, the ones not begun are skipped
      // without an announcement.
      if (job->stopped) return;
      // Read only: a non-const index would detach the list the main thread still shares, on several threads.
      const StartupDocumentRef& document = job->documents.at(i);
      // Caught for each document, so one failure does not cost the others their pictures. The
      // change is announced even then.
      try {
        document->generateThumbnailWithSize(job->size, job->scale);
      } catch (const std::exception& e) {
        qWarning("%s", e.what());
      } catch (...) {
        qWarning("a thumbnail could not be rendered");
      }
      const std::weak_ptr<StartupWindowControllerSectionBaseDocument> weak = document;
      QMetaObject::invokeMethod(
          qApp,
          [weak] {
            if (const auto d = weak.lock()) emit d->thumbnailChanged();
          },
          Qt::QueuedConnection);
    });
    const double seconds = double(job->timer->nsecsElapsed()) / 1e9;
    const int count = int(job->documents.size());
    // A document the section no longer holds is freed with the report, on the main thread it belongs to (a
    // preset's holds the design the main thread edits).
    QList<StartupDocumentRef> documents = std::move(job->documents);
    QMetaObject::invokeMethod(
        qApp,
        [self, seconds, count, documents = std::move(documents)] {
          ECLogging::logFromClassName(
              QStringLiteral("StartupWindowControllerSection"), ECLogging::Information,
              QStringLiteral("Took %1 to render %2 sampled documents").arg(seconds, 0, 'f', 2).arg(count));
          if (!self) return;
          // Cleared before the signal, so a receiver may start the next request at once.
          self->m_querying = false;
          emit self->thumbnailsRendered(count, seconds);
        },
        Qt::QueuedConnection);
    {
      // Removed only after the report was posted: once the list is empty, none of its tasks will
      // touch the application object again.
      const std::lock_guard<std::mutex> lock(jobs.mutex);
      jobs.running.removeOne(job);
    }
    jobs.finished.notify_all();
  });
}

void StartupWindowControllerSection::stopRenderingThumbnails() {
  ThumbnailJobs& jobs = thumbnailJobs();
  const std::lock_guard<std::mutex> lock(jobs.mutex);
  for (const auto& job : std::as_const(jobs.running)) job->stopped = true;
}

void StartupWindowControllerSection::waitForThumbnails() {
  ThumbnailJobs& jobs = thumbnailJobs();
  std::unique_lock<std::mutex> lock(jobs.mutex);
  // Waiting releases the mutex, which the tasks need to leave the list. After 30 seconds it gives
  // up silently and quitting goes on.
  jobs.finished.wait_for(lock, std::chrono::seconds(30), [&] { return jobs.running.isEmpty(); });
}

QStringList startupSamplePaths(const QStringList& dataDirectories) {
  for (const QString& root : dataDirectories) {
    const QDir folder(QDir(root).filePath(QStringLiteral("samples")));
    // The first directory that has the folder wins, even if no sample is in it: with folders in
    // the second and third, only the second is read.
    if (!folder.exists()) continue;
    QStringList names = folder.entryList(QDir::Files | QDir::Readable);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    QStringList paths;
    for (const QString& name : std::as_const(names))
      if (QFileInfo(name).suffix() == QLatin1String("emblora")) paths << folder.filePath(name);
    return paths;
  }
  return {};
}
