// Thumbnail loading: the browser collects the image items without thumbnail, asks its delegate for the
// ones on screen in batches of at most five on the thumbnail pool, and applies the results on the main
// thread. A batch that finishes after a new item list, a requery or teardown applies nothing.
#include "ImageBrowserItemView.h"
#include "ImageBrowserView.h"
#include "ImageBrowserViewLoading.h"
#include "ToolkitLogging.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThreadPool>
#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace {
constexpr int kBatchSize = 5;
constexpr int kLookAhead = 100;
}  // namespace

// Requests wait in a queue that the pool's tasks take them from, and finished batches in one that the main
// thread drains: both cross threads under a lock of our own, so no task or hand-back carries data of its own
// through Qt's queues (whose locks a race detector cannot see, as Qt is not built with it). The queues own
// every batch until the main thread lets go of it: a batch holds the owner's items, whose represented
// objects may be engine objects that must not be released on a worker.
struct ImageBrowserView::Queues {
  struct Job {
    Batch* batch = nullptr;  // kept alive by inFlight until its last request has counted itself done
    size_t index = 0;
  };
  std::mutex lock;
  std::deque<Job> jobs;
  std::vector<std::shared_ptr<Batch>> inFlight;
  std::vector<std::shared_ptr<Batch>> finished;

  static Queues& shared() {
    static Queues* queues = new Queues;  // never destroyed, like the pool
    return *queues;
  }
};

QThreadPool* ImageBrowserView::thumbnailThreadPool() {
  // Thumbnails render with the engine, whose tiles use the global pool: a pool of their own never waits on
  // it. Never destroyed, so quitting does not wait for a render.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    p->setExpiryTimeout(30000);
    p->setThreadPriority(QThread::LowPriority);
    return p;
  }();
  return pool;
}

void ImageBrowserView::renewGeneration() {
  const quint64 old = m_loading->generation.load();
  quint64 next = 0;
  while (next == 0 || next == old) next = QRandomGenerator::global()->generate64();
  m_loading->generation.store(next);
}

void ImageBrowserView::checkForMissingImages() {
  m_itemsWithMissingImage.clear();
  m_missingSet.clear();
  if (m_tornDown) return;
  for (const auto& item : std::as_const(m_items)) {
    auto image = std::dynamic_pointer_cast<ImageBrowserItem>(item);
    if (!image || !image->imageRef().isNull() || m_missingSet.contains(image.get())) continue;
    m_itemsWithMissingImage.append(image);
    m_missingSet.insert(image.get());
  }
  if (!m_itemsWithMissingImage.isEmpty()) requestNextImages();
}

void ImageBrowserView::suspendCheckForMissingImages() {
  m_itemsWithMissingImage.clear();
  m_missingSet.clear();
}

void ImageBrowserView::checkForMissingImagesBecauseFrameChanged() { requestNextImages(); }

void ImageBrowserView::requestNextImages() {
  if (m_tornDown || m_isCurrentlyCheckingForMissingImages || m_itemsWithMissingImage.isEmpty() || !isVisible() || !m_delegate) return;
  const QRect visible = visibleRect();
  if (visible.isEmpty()) return;
  const QRect near = visible.adjusted(-kLookAhead, -kLookAhead, kLookAhead, kLookAhead);
  auto batch = std::make_shared<Batch>();
  for (auto* cell : std::as_const(m_itemViews)) {
    if (int(batch->items.size()) == kBatchSize) break;
    const ImageBrowserBaseItem* item = cell->item().get();
    if (!m_missingSet.contains(item)) continue;
    auto image = std::static_pointer_cast<ImageBrowserItem>(cell->item());
    // Collected while its batch was in flight, answered since: not asked twice.
    const bool answered = !image->imageRef().isNull();
    if (!answered && !cell->geometry().intersects(near)) continue;
    m_missingSet.remove(item);
    m_itemsWithMissingImage.removeOne(image);
    if (!answered) batch->items.push_back(std::move(image));
  }
  if (batch->items.empty()) return;  // what is pending lies off screen, for a later scroll

  m_isCurrentlyCheckingForMissingImages = true;
  batch->state = m_loading;
  batch->generation = m_loading->generation.load();
  batch->delegate = m_delegate;
  batch->snapshot = {this, m_cellSize, m_innerCellPadding};
  batch->backingScaleFactor = currentBackingScaleFactor();
  batch->results.resize(batch->items.size());
  batch->remaining.store(int(batch->items.size()));
  Queues& queues = Queues::shared();
  {
    std::lock_guard held(queues.lock);
    for (size_t i = 0; i < batch->items.size(); ++i) queues.jobs.push_back({batch.get(), i});
    queues.inFlight.push_back(batch);
  }
  // A plain function for a task: nothing of ours is allocated here and freed on a worker.
  for (size_t i = 0; i < batch->items.size(); ++i) thumbnailThreadPool()->start(&ImageBrowserView::runNextRequest);
}

void ImageBrowserView::runNextRequest() {
  Queues& queues = Queues::shared();
  Queues::Job job;
  {
    std::lock_guard held(queues.lock);
    if (queues.jobs.empty()) return;
    job = queues.jobs.front();
    queues.jobs.pop_front();
  }
  Batch& batch = *job.batch;
  LoadingState& state = *batch.state;
  bool ask = false;
  {
    std::lock_guard held(state.lock);
    ask = !state.stopped && state.generation.load() == batch.generation && state.delegate == batch.delegate;
    if (ask) ++state.running;
  }
  if (ask) {
    // An exception must not leave the pool's thread: it would end the process.
    try {
      batch.results[job.index] = batch.delegate->imageBrowserViewRequestsImageForItem(batch.snapshot, batch.items[job.index], batch.backingScaleFactor);
    } catch (const std::exception& e) {
      qCWarning(lcToolkit) << "Image browser: a thumbnail request failed:" << e.what();
    } catch (...) {
      qCWarning(lcToolkit) << "Image browser: a thumbnail request failed";
    }
    {
      std::lock_guard held(state.lock);
      --state.running;
    }
    state.idle.notify_all();
  }
  // Past this count the batch may be gone, unless this was its last request, which hands it back; the main
  // thread finds its view, where the view lives.
  if (batch.remaining.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    std::lock_guard held(queues.lock);
    auto owned = std::find_if(queues.inFlight.begin(), queues.inFlight.end(), [&](const auto& b) { return b.get() == job.batch; });
    queues.finished.push_back(std::move(*owned));
    queues.inFlight.erase(owned);
  }
  if (QCoreApplication* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, &ImageBrowserView::handBackFinishedBatches, Qt::QueuedConnection);
}

void ImageBrowserView::handBackFinishedBatches() {
  Queues& queues = Queues::shared();
  std::vector<std::shared_ptr<Batch>> finished;
  {
    std::lock_guard held(queues.lock);
    finished.swap(queues.finished);
  }
  for (const auto& batch : finished)
    if (ImageBrowserView* view = batch->state->view) view->batchDidFinish(batch);
}

void ImageBrowserView::batchDidFinish(const std::shared_ptr<Batch>& batch) {
  m_isCurrentlyCheckingForMissingImages = false;
  if (m_tornDown) return;
  if (batch->generation == m_loading->generation.load()) {
    for (size_t i = 0; i < batch->items.size(); ++i) {
      if (batch->results[i].isNull()) continue;  // asked again only at the next collection
      batch->items[i]->setImageRef(batch->results[i]);
      if (auto* cell = itemViewForItem(batch->items[i].get())) cell->update();
    }
  }
  batch->results.clear();
  requestNextImages();
}

void ImageBrowserView::requeryAllImages() {
  if (m_tornDown) return;
  // The batch in flight no longer matches: its remaining items are skipped and its results dropped. The
  // requests already running are waited for, so none of them still renders at the old scale afterwards.
  renewGeneration();
  {
    std::unique_lock held(m_loading->lock);
    m_loading->waitForRunningRequests(held);
  }
  for (const auto& item : std::as_const(m_items)) {
    auto image = std::dynamic_pointer_cast<ImageBrowserItem>(item);
    if (!image || image->imageRef().isNull()) continue;
    image->setImageRef(QImage());
    if (auto* cell = itemViewForItem(image.get())) cell->update();
  }
  checkForMissingImages();
}

void ImageBrowserView::viewDidChangeBackingProperties() {
  const double scale = currentBackingScaleFactor();
  if (scale == m_lastUsedBackingScaleFactor) return;
  const double previous = m_lastUsedBackingScaleFactor;
  m_lastUsedBackingScaleFactor = scale;
  if (previous != 0) requeryAllImages();
}
