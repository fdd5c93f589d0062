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
#include <exception>

namespace {
constexpr int kBatchSize = 5;
constexpr int kLookAhead = 100;
}  // namespace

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
  for (size_t i = 0; i < batch->items.size(); ++i) {
    thumbnailThreadPool()->start([batch, i] {
      LoadingState& state = *batch->state;
      bool ask = false;
      {
        std::lock_guard held(state.lock);
        ask = !state.stopped && state.generation.load() == batch->generation && state.delegate == batch->delegate;
        if (ask) ++state.running;
      }
      if (ask) {
        // An exception must not leave the pool's thread: it would end the process.
        try {
          batch->results[i] = batch->delegate->imageBrowserViewRequestsImageForItem(batch->snapshot, batch->items[i], batch->backingScaleFactor);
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
      if (batch->remaining.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      // The last request hands the batch back; the view is looked up on the main thread, where it lives.
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [batch] {
              if (ImageBrowserView* view = batch->state->view) view->batchDidFinish(batch);
            },
            Qt::QueuedConnection);
    });
  }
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
  // Requests still running finish; their batch no longer matches and applies nothing.
  renewGeneration();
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
