/*
 * Edits an 8-bit mask over an image, 255 for visible and 0 for transparent, with superpixel,
 * brush, shape, colour-growing and expand or contract tools. Superpixels are computed on a pool
 * thread and handed to the main thread, which owns the editing state. A tool calls beginChange,
 * backUp for each area before writing it, then endChange, which refreshes the tile counts and
 * tells the delegate. The former bytes of touched tiles gather in one recording, which becomes an
 * undo step at once or when the surrounding stroke or preview ends.
 */
#include "ECImageSegmentationMaskGenerator.h"

#include "ECParallel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Side of the squares in which changes are backed up and non-opaque pixels are counted; tiles at
// the right and bottom edges are cut to the image.
constexpr int kTile = 64;
// Rows given to one parallel task of the brush and the shapes; tasks get separate rows, so no two
// write the same pixel.
constexpr int kRowsPerTask = 64;
constexpr int kLargestRadius = 1 << 20;  // beyond any image side; keeps arithmetic finite

// Runs fn on the main thread later, if the application still exists.
void postToMain(std::function<void()> fn) {
  // The application object is the context because it lives in the main thread. A queued call waits
  // for that thread's event loop, even when it is posted from the main thread itself.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// Gives a null image for a null or wrongly sized mask instead of scaling it, and the constructor
// then goes on without a mask.
QImage grayscaleMask(const QImage& image, const QSize& size) {
  if (image.isNull() || image.size() != size) return {};
  if (image.format() == QImage::Format_Grayscale8) return image;
  QImage out(size, QImage::Format_Grayscale8);
  // Alpha values are taken over as mask values unchanged. Rows are copied one by one because the
  // two images may pad their rows differently.
  if (image.format() == QImage::Format_Alpha8) {
    for (int y = 0; y < size.height(); ++y) std::memcpy(out.scanLine(y), image.constScanLine(y), size_t(size.width()));
    return out;
  }
  // Colour masks count by their grey level, as an image object's mask does.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* o = out.scanLine(y);
    // qGray looks at the colour channels alone, so the alpha of a colour mask has no influence
    // here.
    for (int x = 0; x < size.width(); ++x) o[x] = uchar(qGray(in[x]));
  }
  return out;
}

// Felzenszwalb and Huttenlocher's squared distance transform of one line (f: 0 at seeds, huge elsewhere; the
// huge value is finite, so no parabola intersection is ever undefined).
void distanceTransform1D(const float* f, int n, float* d, int* v, double* z) {
  // The place where the parabolas rooted at q and p are equally high; q is larger than p, so the
  // divisor is positive. With f 0 at both 0 and 4 it is (16 − 0) / 8 = 2, half way.
  const auto intersection = [f](int q, int p) {
    return ((double(f[q]) + double(q) * q) - (double(f[p]) + double(p) * p)) / (2.0 * q - 2.0 * p);
  };
  // v[0…k] holds the roots of the parabolas that form the lower envelope so far, and parabola k is
  // lowest from z[k] to z[k + 1]. So n must be at least 1, and z needs n + 1 entries.
  int k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  for (int q = 1; q < n; ++q) {
    // A new parabola that meets the last one at or before that one's start hides it completely, so
    // the last one is taken off and the one before it is tried. z[0] is minus infinity, which
    // stops k from falling below 0.
    double s = intersection(q, v[k]);
    while (s <= z[k]) s = intersection(q, v[--k]);
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  // The second pass reads the envelope from left to right, so k moves only forward. d and f must
  // be separate arrays: f[v[k]] may lie behind q, where d has already been written.
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    const double dq = q - v[k];
    d[q] = float(dq * dq + f[v[k]]);
  }
}

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // t is the nearest point's place along the segment, held to its ends by the clamp. A segment
  // without length gives t = 0, so a brush dab that does not move becomes a round dot.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double cx = ax + t * dx - px, cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

// Tools drop such points first, since NaN passes through clamping and its conversion to int is
// undefined.
bool finitePoint(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Pixel columns [first, last] whose pixels lie (partly) in [from, to), clipped to 0…side − 1.
std::pair<int, int> pixelSpan(double from, double to, int side) {
  // From 2.3 to 5.0 gives columns 2 to 4, and from 2.3 to 5.1 gives 2 to 5. A range that misses
  // the image comes back with first greater than last, which callers must test before building a
  // rectangle.
  const double a = std::max(0.0, std::floor(from)), b = std::min(double(side) - 1, std::ceil(to) - 1);
  return {int(a), int(b)};
}
}  // namespace

// What the worker and the main thread share during preparation. The worker's task and each queued
// call hold it by shared pointer, so it outlives a generator that is destroyed early; the worker
// itself learns of that through cancelled.
struct ECImageSegmentationMaskGenerator::Preparation {
  std::atomic<bool> cancelled{false};
  ECImageSegmentationMaskGenerator* generator = nullptr;  // main thread only; null once torn down
  QImage source;
  int levelCount = 3;
  std::function<void()> completion;
  // The highest percentage posted so far. It holds the queue to one post for each percent step,
  // however often the levels report.
  std::atomic<int> postedPercent{-1};
  double reportedProgress = -1;  // main thread only
  // Results, handed over on the main thread.
  QSize workingSize;
  // Filled by the worker before its last post and read by the main thread in that post, so the
  // order of the two replaces a lock.
  std::vector<ECSuperpixelLevel> levels;

  void postProgress(const std::shared_ptr<Preparation>& self, double progress) {
    // Cut down to whole percents: 0.257 and 0.251 both give 25, and the second of them is not
    // posted.
    const int percent = int(progress * 100);
    int previous = postedPercent.load();
    // A failed exchange loads the current value into previous, so the loop ends without a post
    // once another thread has announced the same percentage or a higher one.
    while (percent > previous) {
      if (postedPercent.compare_exchange_weak(previous, percent)) {
        // Posts from several threads may arrive out of order (and after completion, when they are dropped):
        // the main thread passes on only what is newer than it has told.
        postToMain([self, progress] {
          // Read here, on the main thread, where teardown clears it; a post that arrives after
          // teardown or completion finds null and ends.
          ECImageSegmentationMaskGenerator* g = self->generator;
          if (!g || progress <= self->reportedProgress) return;
          self->reportedProgress = progress;
          if (g->m_delegate) g->m_delegate->imageSegmentationGeneratorRenderProgressChangedTo(g, progress);
        });
        return;
      }
    }
  }

  // Runs on a pool thread: shrinks the image to the working size, converts it to Lab, computes the
  // levels and posts the result. It must not touch the generator except inside the posted calls.
  // Cancellation is looked at between the stages and passed on into the superpixel computation.
  void work(const std::shared_ptr<Preparation>& self) {
    QImage working = source;
    const int side = ECImageSegmentationMaskGenerator::maximumWorkingSide;
    if (working.width() > side || working.height() > side) {
      // Sides computed here: Qt's own fitting rounds a thin strip's short side down to nothing.
      const double f = double(side) / std::max(working.width(), working.height());
      const QSize target(std::clamp(int(std::lround(working.width() * f)), 1, side),
                         std::clamp(int(std::lround(working.height() * f)), 1, side));
      working = working.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Large images are let go as soon as the next form exists, so that they do not stay in memory
    // through the long superpixel stage.
    source = QImage();
    if (cancelled.load()) return;
    const ECLabImage lab = ECLabImage::fromImage(working);
    working = QImage();
    // The Lab conversion counts as a tenth of the progress, and the levels share the rest evenly.
    // With three levels at 1.0, 0.5 and 0 the progress is 0.1 + 0.9 × 1.5 / 3 = 0.55.
    constexpr double labShare = 0.1;
    postProgress(self, labShare);
    // The levels are independent: run side by side, so one level's serial steps overlap another's.
    std::vector<ECSuperpixelLevel> computed(static_cast<size_t>(levelCount));
    // One slot for each level, written by the thread that computes it and summed by whichever
    // thread reports; atomics make these crossing reads defined.
    std::vector<std::atomic<double>> shares(static_cast<size_t>(levelCount));
    for (auto& share : shares) share.store(0);
    ecParallelFor(levelCount, [&](qsizetype level) {
      // The second argument doubles with each level: 8, 16 and 32 for the three levels.
      computed[size_t(level)] = ecComputeSuperpixels(lab, 8 << std::min<qsizetype>(level, 8), cancelled, [&](double p) {
        shares[size_t(level)].store(p);
        double sum = 0;
        for (const auto& share : shares) sum += share.load();
        postProgress(self, labShare + (1 - labShare) * sum / levelCount);
      });
    });
    // After a cancellation the computed levels may be incomplete, so they are dropped here and not
    // published.
    if (cancelled.load()) return;
    workingSize = QSize(lab.width, lab.height);
    levels = std::move(computed);
    postToMain([self] {
      ECImageSegmentationMaskGenerator* g = self->generator;
      if (!g || self->cancelled.load()) return;
      g->m_levels = std::move(self->levels);
      g->m_workingSize = self->workingSize;
      // Tables from image pixels to working pixels, so that painting labels needs no arithmetic
      // per pixel. They are sized to the image and must match m_workingSize.
      g->m_columnToWorking.resize(size_t(g->m_size.width()));
      g->m_rowToWorking.resize(size_t(g->m_size.height()));
      const double sx = double(g->m_workingSize.width()) / g->m_size.width();
      const double sy = double(g->m_workingSize.height()) / g->m_size.height();
      for (int x = 0; x < g->m_size.width(); ++x) {
        // The pixel's centre is mapped: with 10 image columns and 5 working ones, column 3 gives
        // 3.5 × 0.5 = 1.75, so working column 1. The minimum guards against rounding past the last
        // column.
        g->m_columnToWorking[size_t(x)] = std::min(g->m_workingSize.width() - 1, int((x + 0.5) * sx));
      }
      for (int y = 0; y < g->m_size.height(); ++y) {
        g->m_rowToWorking[size_t(y)] = std::min(g->m_workingSize.height() - 1, int((y + 0.5) * sy));
      }
      g->m_prepared = true;
      // The generator's state is complete, and the completion moved out, before any callback runs.
      // A delegate that tears the generator down then finds no preparation to cancel, and the
      // completion still runs; g is not used after the delegate call.
      g->m_preparation.reset();
      const auto completion = std::move(self->completion);
      self->generator = nullptr;
      if (g->m_delegate) g->m_delegate->imageSegmentationGeneratorRenderProgressChangedTo(g, 1.0);
      if (completion) completion();
    });
  }
};

// One entry of the undo or redo list: the tiles in which the mask differs between two states, and
// the rectangle to recount and report when they are exchanged.
struct ECImageSegmentationMaskGenerator::Step {
  struct Tile {
    int index = 0;
    QRect rect;
    std::vector<uint8_t> bytes;  // the other state of the tile's pixels, row by row
  };
  std::vector<Tile> tiles;
  QRect rect;
  // The measure for the memory budget: a full tile counts 64 × 64 = 4096 bytes plus its own
  // record.
  qint64 bytes() const {
    qint64 total = 0;
    for (const Tile& t : tiles) total += qint64(t.bytes.size()) + qint64(sizeof(Tile));
    return total;
  }
};

// A change still under way. The first backup of a tile wins, so step.tiles shows the mask as it
// was before the recording's first write, however many tools have run since.
struct ECImageSegmentationMaskGenerator::Recording {
  Step step;
  std::vector<int32_t> slot;  // tile index → its place in step.tiles, −1 when not yet backed up
};

// Decodes the image at once and holds detailLevels to 1…3. A mask image that cannot be used leaves
// m_mask null, which is treated as visible everywhere; the superpixels wait for
// startWithCompletionBlock.
ECImageSegmentationMaskGenerator::ECImageSegmentationMaskGenerator(
    const ECImageDescriptor& imageDescriptor, const std::optional<ECImageDescriptor>& maskImageDescriptor,
    int detailLevels)
    : m_imageDescriptor(imageDescriptor),
      m_image(imageDescriptor.createCGImageRef()),
      m_size(m_image.size()),
      m_requestedLevels(std::clamp(detailLevels, 1, 3)) {
  // Rounded up so that a partial tile counts: a width of 130 gives (130 + 63) / 64 = 3 tiles, the
  // last one 2 pixels wide.
  m_tilesX = (m_size.width() + kTile - 1) / kTile;
  m_tilesY = (m_size.height() + kTile - 1) / kTile;
  if (maskImageDescriptor && !m_size.isEmpty()) {
    m_mask = grayscaleMask(maskImageDescriptor->createCGImageRef(), m_size);
    if (!m_mask.isNull()) {
      // The counts start at zero because recount adds the difference between a tile's new count
      // and its stored one.
      m_tileNonOpaque.assign(size_t(m_tilesX) * size_t(m_tilesY), 0);
      recount(QRect(QPoint(0, 0), m_size));
    }
  }
}

ECImageSegmentationMaskGenerator::~ECImageSegmentationMaskGenerator() { teardown(); }

// For the main thread, and harmless when repeated. The worker is not waited for: it stops at its
// next look at cancelled, and posts already queued find no generator. A completion that has not
// run by now is dropped.
void ECImageSegmentationMaskGenerator::teardown() {
  m_tornDown = true;
  m_delegate = nullptr;
  if (m_preparation) {
    m_preparation->cancelled.store(true);
    m_preparation->generator = nullptr;
    m_preparation->completion = nullptr;
    m_preparation.reset();
  }
  m_levels.clear();
  m_undo.clear();
  m_redo.clear();
  m_recording.reset();
}

// Works once; later calls return and their completion is not run. Otherwise the completion comes
// on the main thread after the levels are in place, unless teardown happens first.
void ECImageSegmentationMaskGenerator::startWithCompletionBlock(std::function<void()> completion) {
  if (m_started || m_tornDown) return;
  m_started = true;
  if (m_size.isEmpty()) {
    // Nothing to prepare: an empty image answers at once, still on a later turn of the main thread.
    auto prep = std::make_shared<Preparation>();
    prep->generator = this;
    prep->completion = std::move(completion);
    m_preparation = prep;
    postToMain([prep] {
      if (ECImageSegmentationMaskGenerator* g = prep->generator) {
        // Detached before the completion runs, so that a teardown from inside it does not clear
        // the function being executed.
        g->m_preparation.reset();
        prep->generator = nullptr;
        if (prep->completion) prep->completion();
      }
    });
    return;
  }
  auto prep = std::make_shared<Preparation>();
  prep->generator = this;
  prep->source = m_image;
  prep->levelCount = m_requestedLevels;
  prep->completion = std::move(completion);
  m_preparation = prep;
  // The task holds its own reference to the preparation, which is what lets the generator go away
  // while it runs.
  QThreadPool::globalInstance()->start([prep] { prep->work(prep); });
}

// Null before the preparation is done and for levels out of range. The pointer leads into
// m_levels, so it must not be kept beyond teardown, which clears them.
const ECSuperpixelLevel* ECImageSegmentationMaskGenerator::superpixelLevel(int level) const {
  if (level < 0 || level >= int(m_levels.size())) return nullptr;
  return &m_levels[size_t(level)];
}

std::optional<ECImageDescriptor> ECImageSegmentationMaskGenerator::maskImageDescriptor() const {
  // No mask is reported as no descriptor, not as an all-white image.
  if (m_mask.isNull()) return std::nullopt;
  return ECImageDescriptor::initWithMaskImage(m_mask);
}

// ---- undo records ----

void ECImageSegmentationMaskGenerator::ensureMask() {
  // The mask is created at the first change. It starts at 255 throughout, which is what a null
  // mask stood for, so the counts of non-opaque pixels start at zero.
  if (!m_mask.isNull() || m_size.isEmpty()) return;
  m_mask = QImage(m_size, QImage::Format_Grayscale8);
  m_mask.fill(255);
  m_tileNonOpaque.assign(size_t(m_tilesX) * size_t(m_tilesY), 0);
  m_nonOpaquePixels = 0;
}

// Opens a recording, or joins the one a stroke or preview has open, so that several tool calls
// become one undo step. It must come before backUp, which does nothing without a recording.
void ECImageSegmentationMaskGenerator::beginChange() {
  ensureMask();
  if (!m_recording) {
    m_recording = std::make_unique<Recording>();
    m_recording->slot.assign(size_t(m_tilesX) * size_t(m_tilesY), -1);
  }
}

// Saves whole tiles, so it must run before the first write to any pixel of rect. Columns 60 to 70
// touch tiles 0 and 1, and both are copied in full.
void ECImageSegmentationMaskGenerator::backUp(const QRect& rect) {
  const QRect r = rect & QRect(QPoint(0, 0), m_size);
  if (r.isEmpty() || !m_recording) return;
  for (int ty = r.top() / kTile; ty <= r.bottom() / kTile; ++ty) {
    for (int tx = r.left() / kTile; tx <= r.right() / kTile; ++tx) {
      const int index = ty * m_tilesX + tx;
      // A tile already saved is left alone: its present bytes may be changed ones, and copying
      // them would lose the state to return to.
      if (m_recording->slot[size_t(index)] >= 0) continue;
      Step::Tile tile;
      tile.index = index;
      tile.rect = QRect(tx * kTile, ty * kTile, kTile, kTile) & QRect(QPoint(0, 0), m_size);
      // Rows are packed without padding at the tile's own width, which is smaller at the right
      // edge; readers must step by tile.rect.width().
      tile.bytes.resize(size_t(tile.rect.width()) * size_t(tile.rect.height()));
      for (int y = 0; y < tile.rect.height(); ++y) {
        std::memcpy(tile.bytes.data() + size_t(y) * size_t(tile.rect.width()),
                    m_mask.constScanLine(tile.rect.top() + y) + tile.rect.left(), size_t(tile.rect.width()));
      }
      m_recording->slot[size_t(index)] = int32_t(m_recording->step.tiles.size());
      m_recording->step.tiles.push_back(std::move(tile));
    }
  }
}

// Counts each touched tile afresh and moves the total by the difference, so a tile going from 10
// to 25 adds 15. rect may be too large but must cover all changed pixels: resetMask,
// selectSimilarColorsWithThreshold and morphology skip work on the strength of these counts.
void ECImageSegmentationMaskGenerator::recount(const QRect& rect) {
  const QRect r = rect & QRect(QPoint(0, 0), m_size);
  if (r.isEmpty() || m_mask.isNull()) return;
  for (int ty = r.top() / kTile; ty <= r.bottom() / kTile; ++ty) {
    for (int tx = r.left() / kTile; tx <= r.right() / kTile; ++tx) {
      const QRect t = QRect(tx * kTile, ty * kTile, kTile, kTile) & QRect(QPoint(0, 0), m_size);
      int count = 0;
      for (int y = t.top(); y <= t.bottom(); ++y) {
        const uchar* row = m_mask.constScanLine(y);
        for (int x = t.left(); x <= t.right(); ++x) count += row[x] != 255;
      }
      int& stored = m_tileNonOpaque[size_t(ty * m_tilesX + tx)];
      m_nonOpaquePixels += count - stored;
      stored = count;
    }
  }
}

// Ends one tool call. The counts and the undo list are brought up to date before the delegate
// hears of the change; inside a stroke or a preview the recording stays open. An empty rectangle
// is still reported.
void ECImageSegmentationMaskGenerator::endChange(const QRect& changed) {
  const QRect r = changed & QRect(QPoint(0, 0), m_size);
  recount(r);
  if (m_recording) m_recording->step.rect |= r;
  if (m_strokeDepth == 0 && !m_previewMode) commitRecording();
  report(r);
}

// Turns the open recording into an undo step, after which nothing is being recorded. It compares
// the saved bytes with the mask, so it must run while the mask is in the state the step should end
// with.
void ECImageSegmentationMaskGenerator::commitRecording() {
  if (!m_recording) return;
  Step step = std::move(m_recording->step);
  m_recording.reset();
  // Tiles that ended as they began are not worth keeping.
  std::vector<Step::Tile> kept;
  QRect rect;
  for (Step::Tile& tile : step.tiles) {
    bool same = true;
    for (int y = 0; y < tile.rect.height() && same; ++y) {
      same = std::memcmp(tile.bytes.data() + size_t(y) * size_t(tile.rect.width()),
                         m_mask.constScanLine(tile.rect.top() + y) + tile.rect.left(), size_t(tile.rect.width())) == 0;
    }
    if (same) continue;
    rect |= tile.rect;
    kept.push_back(std::move(tile));
  }
  // A change without effect makes no step and also leaves the redo list as it is.
  if (kept.empty()) return;
  auto stored = std::make_unique<Step>();
  stored->tiles = std::move(kept);
  stored->rect = rect;
  m_undo.push_back(std::move(stored));
  // The redo steps belong to a mask that the new change has replaced; exchanging their tiles now
  // would mix two histories.
  m_redo.clear();
  trimUndo();
}

// Copies the saved bytes back and leaves the recording untouched, so a preview can return to its
// start many times. Callers who end the recording move it out of m_recording first, so that it is
// already gone when the delegate is told.
void ECImageSegmentationMaskGenerator::restoreRecording(Recording& recording) {
  QRect changed;
  for (const Step::Tile& tile : recording.step.tiles) {
    for (int y = 0; y < tile.rect.height(); ++y) {
      std::memcpy(m_mask.scanLine(tile.rect.top() + y) + tile.rect.left(),
                  tile.bytes.data() + size_t(y) * size_t(tile.rect.width()), size_t(tile.rect.width()));
    }
    changed |= tile.rect;
  }
  recount(changed);
  report(changed);
}

// Exchanges the step's bytes with the mask's, so the same step serves undo and redo in turn: a
// pixel at 0 with 255 stored becomes 255 with 0 stored. This works only while steps are applied
// last in, first out.
void ECImageSegmentationMaskGenerator::applyStep(Step& step) {
  std::vector<uint8_t> row;
  for (Step::Tile& tile : step.tiles) {
    const size_t w = size_t(tile.rect.width());
    row.resize(w);
    for (int y = 0; y < tile.rect.height(); ++y) {
      uchar* m = m_mask.scanLine(tile.rect.top() + y) + tile.rect.left();
      uint8_t* b = tile.bytes.data() + size_t(y) * w;
      std::memcpy(row.data(), m, w);
      std::memcpy(m, b, w);
      std::memcpy(b, row.data(), w);
    }
  }
  recount(step.rect);
  report(step.rect);
}

// Drops the undo steps farthest back, then the redo steps farthest ahead; both stand at the front
// of their lists, so what remains still joins the present mask. Three steps of 4,000 bytes under a
// budget of 10,000 lose the oldest. A step larger than the whole budget is dropped as well.
void ECImageSegmentationMaskGenerator::trimUndo() {
  qint64 total = undoMemoryInUse();
  while (total > m_undoBudget && !m_undo.empty()) {
    total -= m_undo.front()->bytes();
    m_undo.erase(m_undo.begin());
  }
  while (total > m_undoBudget && !m_redo.empty()) {
    total -= m_redo.front()->bytes();
    m_redo.erase(m_redo.begin());
  }
}

// Covers the two lists but not the bytes of a recording still open.
qint64 ECImageSegmentationMaskGenerator::undoMemoryInUse() const {
  qint64 total = 0;
  for (const auto& s : m_undo) total += s->bytes();
  for (const auto& s : m_redo) total += s->bytes();
  return total;
}

void ECImageSegmentationMaskGenerator::setUndoMemoryBudget(qint64 bytes) {
  // A negative budget counts as 0, which empties both lists at once.
  m_undoBudget = std::max<qint64>(0, bytes);
  trimUndo();
}

// An empty rectangle means that no mask pixels changed, though the undo state or the mode may
// have.
void ECImageSegmentationMaskGenerator::report(const QRect& changed) {
  if (m_delegate && !m_tornDown) m_delegate->imageSegmentationGeneratorDidUpdateResult(this, changed);
}

// Not while a stroke or preview is open: its recording holds the bytes from its start, and an undo
// beneath it would make them the wrong state to return to.
bool ECImageSegmentationMaskGenerator::canUndo() const {
  return m_prepared && !m_previewMode && m_strokeDepth == 0 && !m_undo.empty();
}

bool ECImageSegmentationMaskGenerator::canRedo() const {
  return m_prepared && !m_previewMode && m_strokeDepth == 0 && !m_redo.empty();
}

void ECImageSegmentationMaskGenerator::undo() {
  if (!canUndo()) return;
  // The step only moves between the lists and keeps its size through the exchange, so the budget
  // needs no new check.
  std::unique_ptr<Step> step = std::move(m_undo.back());
  m_undo.pop_back();
  applyStep(*step);
  m_redo.push_back(std::move(step));
}

void ECImageSegmentationMaskGenerator::redo() {
  if (!canRedo()) return;
  std::unique_ptr<Step> step = std::move(m_redo.back());
  m_redo.pop_back();
  applyStep(*step);
  m_undo.push_back(std::move(step));
}

// Makes everything visible again as an undoable change. A null mask is so already and gets no
// recording.
void ECImageSegmentationMaskGenerator::resetMask() {
  if (!toolsReady() || m_mask.isNull()) return;
  beginChange();
  QRect changed;
  for (int ty = 0; ty < m_tilesY; ++ty) {
    for (int tx = 0; tx < m_tilesX; ++tx) {
      // Tiles that are fully opaque already need neither a backup nor a write.
      if (m_tileNonOpaque[size_t(ty * m_tilesX + tx)] == 0) continue;
      const QRect t = QRect(tx * kTile, ty * kTile, kTile, kTile) & QRect(QPoint(0, 0), m_size);
      backUp(t);
      for (int y = t.top(); y <= t.bottom(); ++y) std::memset(m_mask.scanLine(y) + t.left(), 255, size_t(t.width()));
      changed |= t;
    }
  }
  endChange(changed);
}

// ---- preview mode and strokes ----

void ECImageSegmentationMaskGenerator::startPreviewMode() {
  if (m_previewMode || m_tornDown) return;
  // Whatever was recorded before the preview becomes a step of its own, so that keeping or
  // discarding the preview concerns only changes made within it.
  commitRecording();
  m_previewMode = true;
}

void ECImageSegmentationMaskGenerator::resetMaskBytesToStartOfPreviewMode() {
  // The mode and the recording both stay, so later tools in the same preview are still measured
  // against its start.
  if (!m_previewMode || !m_recording) return;
  restoreRecording(*m_recording);
}

void ECImageSegmentationMaskGenerator::doneWithPreviewModeAndKeepChanges(bool keep) {
  if (!m_previewMode) return;
  // Cleared first, so that a delegate called during the restore finds the preview ended. Kept
  // changes become a single undo step, however many tools took part.
  m_previewMode = false;
  if (keep) {
    commitRecording();
  } else if (m_recording) {
    std::unique_ptr<Recording> recording = std::move(m_recording);
    restoreRecording(*recording);
  }
  report(QRect());
}

void ECImageSegmentationMaskGenerator::discardLastUndoStep() {
  // In a preview all its changes so far are taken back and the mode stays on. Outside one the last
  // undo record goes while the mask keeps its pixels, so that change can no longer be undone on
  // its own.
  if (m_previewMode) {
    if (!m_recording) return;
    std::unique_ptr<Recording> recording = std::move(m_recording);
    restoreRecording(*recording);
    return;
  }
  if (!m_undo.empty()) m_undo.pop_back();
  report(QRect());
}

void ECImageSegmentationMaskGenerator::startManipulatingMaskBytes() {
  // Strokes nest: each start needs its own doneManipulatingMaskBytes, and the recording is settled
  // at the outermost one.
  if (m_tornDown) return;
  ++m_strokeDepth;
}

void ECImageSegmentationMaskGenerator::doneManipulatingMaskBytes(bool discard) {
  if (m_strokeDepth == 0) return;
  // After two starts the first end leaves the depth at 1 and the recording open. In a preview
  // nothing is settled here, not even a discard, since the recording belongs to the preview.
  if (--m_strokeDepth > 0 || m_previewMode) return;
  if (discard && m_recording) {
    std::unique_ptr<Recording> recording = std::move(m_recording);
    restoreRecording(*recording);
    return;
  }
  commitRecording();
  report(QRect());
}

// ---- tools ----

void ECImageSegmentationMaskGenerator::addLabelsAtPointsToMask(const QList<QPointF>& points, int radius,
                                                               int detailLevel) {
  labelsAtPoints(points, radius, detailLevel, true);
}

void ECImageSegmentationMaskGenerator::removeLabelsAtPointsFromMask(const QList<QPointF>& points, int radius,
                                                                    int detailLevel) {
  labelsAtPoints(points, radius, detailLevel, false);
}

void ECImageSegmentationMaskGenerator::labelsAtPoints(const QList<QPointF>& points, int radius, int detailLevel,
                                                      bool makeTransparent) {
  // Works in two passes: it marks the labels whose working pixels a disc around some point
  // touches, then writes the image pixels that map to a marked label. A superpixel is therefore
  // changed as a whole, even where it reaches outside the discs.
  if (!toolsReady() || m_levels.empty()) return;
  const ECSuperpixelLevel& level = m_levels[size_t(std::clamp(detailLevel, 0, int(m_levels.size()) - 1))];
  const int w = m_size.width(), h = m_size.height();
  const double r = std::clamp(radius, 0, kLargestRadius);
  // Working pixels per image pixel: multiplying goes to the working image, dividing comes back.
  const double sx = double(level.width) / w, sy = double(level.height) / h;
  std::vector<uint8_t> chosen(size_t(level.labelCount()), 0);
  QRect workingBox;
  for (const QPointF& p : points) {
    if (!finitePoint(p)) continue;
    // Image pixels the disc reaches, clipped; a pixel counts when the disc reaches any part of it.
    const auto [x0, x1] = pixelSpan(p.x() - r, p.x() + r + (r == 0 ? 1e-9 : 0), w);
    // With radius 0 and a whole coordinate such as 5 the span would run from 5 to ceil(5) − 1 = 4
    // and be empty; the tiny addition makes it 5 to 5.
    const auto [y0, y1] = pixelSpan(p.y() - r, p.y() + r + (r == 0 ? 1e-9 : 0), h);
    if (x0 > x1 || y0 > y1) continue;
    // The range may take in one working pixel too many at its end; the distance test below
    // decides.
    const int wx0 = std::clamp(int(x0 * sx), 0, level.width - 1),
              wx1 = std::clamp(int((x1 + 1) * sx), 0, level.width - 1);
    const int wy0 = std::clamp(int(y0 * sy), 0, level.height - 1),
              wy1 = std::clamp(int((y1 + 1) * sy), 0, level.height - 1);
    for (int wy = wy0; wy <= wy1; ++wy) {
      // The working pixel's area in image pixels, clipped to the image; its nearest point to p decides.
      const double top = std::max(0.0, wy / sy), bottom = std::min(double(h), (wy + 1) / sy);
      // Zero when p lies within the row's extent, otherwise the distance to its nearer edge: for
      // rows 8 to 12 and p at 15 the clamp gives 12 and ny is −3.
      const double ny = std::clamp(p.y(), top, bottom) - p.y();
      for (int wx = wx0; wx <= wx1; ++wx) {
        const double left = std::max(0.0, wx / sx), right = std::min(double(w), (wx + 1) / sx);
        const double nx = std::clamp(p.x(), left, right) - p.x();
        if (nx * nx + ny * ny > r * r) continue;
        const int label = level.labelAt(wx, wy);
        if (chosen[size_t(label)]) continue;
        chosen[size_t(label)] = 1;
        workingBox |= level.bounds[size_t(label)];
      }
    }
  }
  // No superpixel was reached, so the delegate is told without a recording or an undo step.
  if (workingBox.isEmpty()) {
    report(QRect());
    return;
  }
  // The box of the marked labels in image pixels, with room for rounding. At sx = 0.5 working
  // columns 3 to 5 come from image columns 6 to 11, and the rectangle spans 5 to 12.
  const QRect rect =
      QRect(QPoint(int(std::floor(workingBox.left() / sx)) - 1, int(std::floor(workingBox.top() / sy)) - 1),
            QPoint(int(std::ceil((workingBox.right() + 1) / sx)), int(std::ceil((workingBox.bottom() + 1) / sy)))) &
      QRect(0, 0, w, h);
  beginChange();
  backUp(rect);
  // Labels are written at full strength; their edges are not smoothed.
  const uchar value = makeTransparent ? 0 : 255;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    const int32_t* labels = level.labels.data() + size_t(m_rowToWorking[size_t(y)]) * size_t(level.width);
    uchar* row = m_mask.scanLine(y);
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (chosen[size_t(labels[m_columnToWorking[size_t(x)]])]) row[x] = value;
    }
  }
  endChange(rect);
}

// Paints the segment from the last point to the target as a band with round ends, so that quick
// movements leave no gaps.
void ECImageSegmentationMaskGenerator::brushWithTargetPoint(const QPointF& target, const QPointF& from, int radius,
                                                            bool makeTransparent) {
  if (!toolsReady() || !finitePoint(target) || !finitePoint(from)) return;
  const double r = std::clamp(radius, 1, kLargestRadius);
  const QPointF a = from, b = target;
  // Coverage ends at r + 0.5 from the segment, so one pixel beyond r takes in the whole soft edge.
  const double reach = r + 1;
  const auto [x0, x1] = pixelSpan(std::min(a.x(), b.x()) - reach, std::max(a.x(), b.x()) + reach, m_size.width());
  const auto [y0, y1] = pixelSpan(std::min(a.y(), b.y()) - reach, std::max(a.y(), b.y()) + reach, m_size.height());
  if (x0 > x1 || y0 > y1) {
    report(QRect());
    return;
  }
  const QRect rect(QPoint(x0, y0), QPoint(x1, y1));
  beginChange();
  // Done before the parallel part, because it adds to the recording, which the tasks do not lock.
  backUp(rect);
  const int rows = rect.height();
  // Rounded up, so 130 rows make three tasks of 64, 64 and 2 rows.
  ecParallelFor((rows + kRowsPerTask - 1) / kRowsPerTask, [&](qsizetype task) {
    const int ry0 = rect.top() + int(task) * kRowsPerTask, ry1 = std::min(rect.bottom(), ry0 + kRowsPerTask - 1);
    for (int y = ry0; y <= ry1; ++y) {
      uchar* row = m_mask.scanLine(y);
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const double d = distanceToSegment(x + 0.5, y + 0.5, a.x(), a.y(), b.x(), b.y());
        // A one-pixel ramp centred on the radius: for r = 10 a pixel centre at distance 9.5 is
        // fully covered, at 10 half and at 10.5 not at all.
        const double coverage = std::clamp(r + 0.5 - d, 0.0, 1.0);
        if (coverage <= 0) continue;
        const int c = int(std::lround(coverage * 255));
        // Minimum and maximum keep overlapping dabs from adding up: erasing with c = 128 takes 255
        // to 127, and doing it again leaves 127. The soft edge thus stays the same along a slow
        // stroke.
        row[x] = makeTransparent ? uchar(std::min<int>(row[x], 255 - c)) : uchar(std::max<int>(row[x], c));
      }
    }
  });
  endChange(rect);
}

void ECImageSegmentationMaskGenerator::createShapeWithPoints(const QList<QPointF>& points, int shapeType,
                                                             int combineMode) {
  // Shape 0 is a rectangle, 1 an ellipse, 2 a polygon. Mode 0 makes the inside transparent, 1
  // makes the outside transparent, 2 makes the inside visible.
  if (!toolsReady() || combineMode < 0 || combineMode > 2 || shapeType < 0 || shapeType > 2) return;
  QList<QPointF> finite;
  for (const QPointF& p : points)
    if (finitePoint(p)) finite.append(p);
  QPainterPath path;
  // Where a polygon winds over itself in the same direction the overlap stays filled; the default
  // odd-even rule would cut a hole there.
  path.setFillRule(Qt::WindingFill);
  if (shapeType == 2) {
    if (finite.size() < 3) return;
    path.addPolygon(QPolygonF(finite));
    path.closeSubpath();
  } else {
    if (finite.size() < 2) return;
    // The first two points are opposite corners in any order, and further points are ignored; a
    // box without width or height changes nothing.
    const QRectF box = QRectF(finite[0], finite[1]).normalized();
    if (box.isEmpty()) return;
    if (shapeType == 0)
      path.addRect(box);
    else
      path.addEllipse(box);
  }
  const QRect image(QPoint(0, 0), m_size);
  QRect rect = image;
  // Mode 1 also changes the pixels away from the shape, so it keeps the whole image as its
  // rectangle. A shape lying outside the image then clears the mask completely, while the other
  // modes have nothing to do.
  if (combineMode != 1) {
    // Far-off coordinates are clipped before drawing, so huge shapes stay cheap and exact inside the image.
    const QRectF bounds = path.boundingRect();
    const auto [x0, x1] = pixelSpan(bounds.left(), bounds.right(), m_size.width());
    const auto [y0, y1] = pixelSpan(bounds.top(), bounds.bottom(), m_size.height());
    if (x0 > x1 || y0 > y1) {
      report(QRect());
      return;
    }
    rect = QRect(QPoint(x0, y0), QPoint(x1, y1));
  }
  QPainterPath clip;
  // The clip reaches two pixels beyond the rectangle, so that the antialiased edges made by the
  // clipping itself fall outside what is copied to the mask.
  clip.addRect(QRectF(rect).adjusted(-2, -2, 2, 2));
  const QPainterPath clipped = path.intersected(clip);
  // A path computes its bounds lazily, so threads never share one: its cached values are filled here and
  // each band draws its own copy.
  (void)clipped.boundingRect();
  (void)clipped.controlPointRect();
  beginChange();
  backUp(rect);
  ecParallelFor((rect.height() + kRowsPerTask - 1) / kRowsPerTask, [&](qsizetype task) {
    const int by0 = rect.top() + int(task) * kRowsPerTask, by1 = std::min(rect.bottom(), by0 + kRowsPerTask - 1);
    // Each task draws into its own small image, whose alpha is the shape's coverage, and combines
    // it only with its own rows of the mask.
    QImage band(rect.width(), by1 - by0 + 1, QImage::Format_Alpha8);
    band.fill(0);
    {
      // The inner block ends the painter before the band's pixels are read.
      QPainter painter(&band);
      painter.setRenderHint(QPainter::Antialiasing);
      // Shifts image coordinates so that the band's first pixel lands at 0, 0.
      painter.translate(-rect.left(), -by0);
      QPainterPath own;
      // Set by hand because addPath takes over the outline but not the fill rule.
      own.setFillRule(clipped.fillRule());
      own.addPath(clipped);
      painter.fillPath(own, Qt::black);
    }
    for (int y = by0; y <= by1; ++y) {
      const uchar* coverage = band.constScanLine(y - by0);
      uchar* row = m_mask.scanLine(y) + rect.left();
      for (int x = 0; x < rect.width(); ++x) {
        // Coverage 255 is inside and 0 outside. In mode 1 the minimum leaves the inside as it was
        // and takes the outside to 0; partial coverage gives a soft edge in each mode.
        const int c = coverage[x];
        if (combineMode == 0)
          row[x] = uchar(std::min(int(row[x]), 255 - c));
        else if (combineMode == 1)
          row[x] = uchar(std::min(int(row[x]), c));
        else
          row[x] = uchar(std::max(int(row[x]), c));
      }
    }
  });
  endChange(rect);
}

// Grows the transparent area outward, breadth first, from the pixels along its edge into
// neighbours of similar colour. Without a mask there is no transparent area to start from.
void ECImageSegmentationMaskGenerator::selectSimilarColorsWithThreshold(double threshold) {
  if (!toolsReady() || m_mask.isNull() || !std::isfinite(threshold)) return;
  threshold = std::clamp(threshold, 0.0, 1.0);
  const int w = m_size.width(), h = m_size.height();
  // Squared RGBA distance (colours over white) against its largest value, 4 × 255².
  const double limit = threshold * threshold * 4.0 * 255.0 * 255.0;
  // Reads the pixels as QRgb, so m_image must be in a format of 32 bits per pixel.
  const auto colour = [this](int x, int y) { return reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]; };
  const auto similar = [limit](QRgb p, QRgb q) {
    // Adding 255 − alpha lays premultiplied channels over white: a fully transparent pixel counts
    // as white and differs from opaque white in its alpha alone.
    const int wp = 255 - qAlpha(p), wq = 255 - qAlpha(q);
    const int dr = (qRed(p) + wp) - (qRed(q) + wq), dg = (qGreen(p) + wp) - (qGreen(q) + wq);
    const int db = (qBlue(p) + wp) - (qBlue(q) + wq), da = qAlpha(p) - qAlpha(q);
    return double(dr * dr + dg * dg + db * db + da * da) <= limit;
  };
  struct Entry {
    int x, y;
    QRgb reference;  // the colour of the transparent pixel this one grew from
  };
  std::vector<Entry> queue;
  for (int ty = 0; ty < m_tilesY; ++ty) {
    for (int tx = 0; tx < m_tilesX; ++tx) {
      // A fully opaque tile cannot hold a starting pixel.
      if (m_tileNonOpaque[size_t(ty * m_tilesX + tx)] == 0) continue;
      const QRect t = QRect(tx * kTile, ty * kTile, kTile, kTile) & QRect(0, 0, w, h);
      for (int y = t.top(); y <= t.bottom(); ++y) {
        const uchar* row = m_mask.constScanLine(y);
        for (int x = t.left(); x <= t.right(); ++x) {
          if (row[x] >= 128) continue;
          // Only transparent pixels next to a visible one start the growth, which keeps the queue
          // short when the area is large. Pixels beyond the image do not count as visible.
          const bool edge = (x > 0 && row[x - 1] >= 128) || (x + 1 < w && row[x + 1] >= 128) ||
                            (y > 0 && m_mask.constScanLine(y - 1)[x] >= 128) ||
                            (y + 1 < h && m_mask.constScanLine(y + 1)[x] >= 128);
          if (edge) queue.push_back({x, y, colour(x, y)});
        }
      }
    }
  }
  beginChange();
  int left = w, top = h, right = -1, bottom = -1;
  for (size_t head = 0; head < queue.size(); ++head) {
    // A copy, because push_back below may move the queue's storage.
    const Entry e = queue[head];
    const int nx[4] = {e.x - 1, e.x + 1, e.x, e.x}, ny[4] = {e.y, e.y, e.y - 1, e.y + 1};
    for (int k = 0; k < 4; ++k) {
      const int x = nx[k], y = ny[k];
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      uchar& v = m_mask.scanLine(y)[x];
      // Partly transparent pixels (a brush's soft edge) join as well, so the area ends without a fringe.
      if (v == 0 || !similar(colour(x, y), e.reference)) continue;
      // Must stand before the write to v, and is cheap after the first pixel of a tile. It only
      // reads the mask, so the reference v stays good.
      backUp(QRect(x, y, 1, 1));
      // Zero also marks the pixel as visited: the test above turns it away from now on, which is
      // what makes the growth end.
      v = 0;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      // The starting pixel's colour is handed on, not this pixel's own. Comparing neighbour with
      // neighbour would let the area creep along a smooth gradient without limit.
      queue.push_back({x, y, e.reference});
    }
    // Entries already handled are dropped now and then, so the queue holds only the moving front.
    if (head > 65536 && head * 2 > queue.size()) {
      // The current entry goes too, and head is set so that the loop's increment wraps it to 0,
      // the first entry not yet handled. With head at 70,000 of 100,000 entries, 70,001 are
      // dropped.
      queue.erase(queue.begin(), queue.begin() + qsizetype(head) + 1);
      head = size_t(-1);
    }
  }
  // right is still −1 when no pixel joined, and the change then ends with an empty rectangle.
  endChange(right >= 0 ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect());
}

void ECImageSegmentationMaskGenerator::expandMaskByPixels(int pixels) { morphology(pixels, true); }

void ECImageSegmentationMaskGenerator::contractMaskByPixels(int pixels) { morphology(pixels, false); }

// Moves the mask's edge by the distance of each pixel to the nearest seed. Distances are computed
// exactly, band by band in parallel, into separate buffers, and the changed tiles are then written
// on the calling thread.
void ECImageSegmentationMaskGenerator::morphology(int pixels, bool expand) {
  if (!toolsReady() || m_mask.isNull()) return;
  const int w = m_size.width(), h = m_size.height();
  // A distance beyond the longer side is cut to it.
  const int n = std::clamp(pixels, 0, std::max(w, h));
  if (n == 0) {
    report(QRect());
    return;
  }
  // The seeds (transparent pixels to expand from, visible ones to contract from) as bits, so that bands can
  // be written while others still read their neighbourhood.
  const size_t wordsPerRow = (size_t(w) + 63) / 64;
  std::vector<uint64_t> seeds(wordsPerRow * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    const uchar* row = m_mask.constScanLine(y);
    uint64_t* bits = seeds.data() + size_t(y) * wordsPerRow;
    for (int x = 0; x < w; ++x) {
      // Values below 128 count as transparent. When expanding they are the seeds, and when
      // contracting the others are.
      if ((row[x] < 128) == expand) {
        bits[size_t(x) / 64] |= uint64_t(1) << (x % 64);
      }
    }
  }
  // The soft edge ends at n + 1, so seeds farther than that from a band cannot influence it.
  const int margin = n + 1;
  // Only bands near partly transparent pixels can change, whichever way the edge moves.
  std::vector<uint8_t> tileRowNonOpaque(size_t(m_tilesY), 0);
  for (int ty = 0; ty < m_tilesY; ++ty) {
    for (int tx = 0; tx < m_tilesX && !tileRowNonOpaque[size_t(ty)]; ++tx) {
      tileRowNonOpaque[size_t(ty)] = m_tileNonOpaque[size_t(ty * m_tilesX + tx)] > 0;
    }
  }
  // Bands are as high as tiles and start with them, so band i covers exactly tile row i when the
  // results are written.
  const int bandCount = (h + kTile - 1) / kTile;
  constexpr int kBandsAtOnce = 16;
  beginChange();
  QRect changed;
  // Bands go in groups of 16 so that only that many result buffers exist at once. The mask is not
  // written while a group's tasks are reading it.
  for (int first = 0; first < bandCount; first += kBandsAtOnce) {
    const int count = std::min(kBandsAtOnce, bandCount - first);
    std::vector<std::vector<uint8_t>> outputs(static_cast<size_t>(count));
    ecParallelFor(count, [&](qsizetype i) {
      const int y0 = (first + int(i)) * kTile, y1 = std::min(h, y0 + kTile);
      const int e0 = std::max(0, y0 - margin), e1 = std::min(h, y1 + margin);
      bool any = false;
      // With no partly transparent pixel in reach there is nothing to expand from, and contracting
      // finds only opaque pixels. The band's output stays empty, which the writing loop takes as
      // unchanged.
      for (int ty = e0 / kTile; ty <= (e1 - 1) / kTile && !any; ++ty) any = tileRowNonOpaque[size_t(ty)];
      if (!any) return;
      const int eh = e1 - e0;
      const float far = 1e12f;
      std::vector<float> grid(size_t(w) * size_t(eh));
      for (int y = e0; y < e1; ++y) {
        const uint64_t* bits = seeds.data() + size_t(y) * wordsPerRow;
        float* g = grid.data() + size_t(y - e0) * size_t(w);
        for (int x = 0; x < w; ++x) g[x] = (bits[size_t(x) / 64] >> (x % 64)) & 1 ? 0.0f : far;
      }
      // The same buffers serve columns of eh and rows of w, so they fit the longer of the two.
      const int longest = std::max(w, eh);
      std::vector<float> f(static_cast<size_t>(longest)), d(static_cast<size_t>(longest));
      std::vector<double> z(static_cast<size_t>(longest) + 1);
      std::vector<int> v(static_cast<size_t>(longest));
      // Columns first, then rows over the result: squared distances add up across the two axes, so
      // two one-dimensional passes give the exact distance in the plane.
      for (int x = 0; x < w; ++x) {
        for (int y = 0; y < eh; ++y) f[size_t(y)] = grid[size_t(y) * size_t(w) + size_t(x)];
        distanceTransform1D(f.data(), eh, d.data(), v.data(), z.data());
        for (int y = 0; y < eh; ++y) grid[size_t(y) * size_t(w) + size_t(x)] = d[size_t(y)];
      }
      std::vector<uint8_t>& out = outputs[size_t(i)];
      out.resize(size_t(w) * size_t(y1 - y0));
      const float reach = float(margin) * float(margin);
      // Only the band's own rows get the second pass; the margin rows have done their part in the
      // columns.
      for (int y = y0; y < y1; ++y) {
        float* g = grid.data() + size_t(y - e0) * size_t(w);
        // The row is copied out because the transform writes its result back into g and must not
        // read from it.
        std::memcpy(f.data(), g, size_t(w) * sizeof(float));
        distanceTransform1D(f.data(), w, g, v.data(), z.data());
        const uchar* row = m_mask.constScanLine(y);
        uint8_t* o = out.data() + size_t(y - y0) * size_t(w);
        for (int x = 0; x < w; ++x) {
          o[x] = row[x];
          // At n + 1 or more the old value stands, in both directions.
          if (g[x] >= reach) continue;
          const double dist = std::sqrt(double(g[x]));
          // For n = 3 a pixel at distance 3 gets the full effect. One at 3.16, three across and
          // one down from a seed, is limited to 41 when expanding and raised to 214 when
          // contracting. Minimum and maximum keep existing values that already go further.
          if (expand)
            o[x] = uchar(std::min<int>(row[x], int(std::lround(255 * std::clamp(dist - n, 0.0, 1.0)))));
          else
            o[x] = uchar(std::max<int>(row[x], int(std::lround(255 * std::clamp(n + 1 - dist, 0.0, 1.0)))));
        }
      }
    });
    for (int i = 0; i < count; ++i) {
      const std::vector<uint8_t>& out = outputs[size_t(i)];
      if (out.empty()) continue;
      const int y0 = (first + i) * kTile, y1 = std::min(h, y0 + kTile);
      for (int tx = 0; tx < m_tilesX; ++tx) {
        const QRect t = QRect(tx * kTile, y0, kTile, y1 - y0) & QRect(0, 0, w, h);
        bool same = true;
        for (int y = t.top(); y <= t.bottom() && same; ++y) {
          same = std::memcmp(m_mask.constScanLine(y) + t.left(),
                             out.data() + size_t(y - y0) * size_t(w) + size_t(t.left()), size_t(t.width())) == 0;
        }
        // Unchanged tiles are passed over, so they cost no undo memory and do not enlarge the
        // reported rectangle.
        if (same) continue;
        backUp(t);
        for (int y = t.top(); y <= t.bottom(); ++y) {
          std::memcpy(m_mask.scanLine(y) + t.left(), out.data() + size_t(y - y0) * size_t(w) + size_t(t.left()),
                      size_t(t.width()));
        }
        changed |= t;
      }
    }
  }
  endChange(changed);
}

// ---- what views read ----

bool ECImageSegmentationMaskGenerator::hasPreviewMaskDifference() const {
  return !previewMaskDifferenceRect().isEmpty();
}

// The union of whole tiles that differ from the start of the preview, so it is usually larger than
// the changed pixels. The bytes are compared, so a tile that was changed and put back does not
// count.
QRect ECImageSegmentationMaskGenerator::previewMaskDifferenceRect() const {
  if (!m_previewMode || !m_recording) return {};
  QRect rect;
  for (const Step::Tile& tile : m_recording->step.tiles) {
    for (int y = 0; y < tile.rect.height(); ++y) {
      const uint8_t* before = tile.bytes.data() + size_t(y) * size_t(tile.rect.width());
      const uchar* now = m_mask.constScanLine(tile.rect.top() + y) + tile.rect.left();
      if (std::memcmp(before, now, size_t(tile.rect.width())) != 0) {
        rect |= tile.rect;
        break;
      }
    }
  }
  return rect;
}

std::optional<ECImageDescriptor> ECImageSegmentationMaskGenerator::previewMaskDifferenceMask() const {
  // This also makes sure that a recording exists for the loop below.
  if (!hasPreviewMaskDifference()) return std::nullopt;
  QImage difference(m_size, QImage::Format_Grayscale8);
  difference.fill(0);
  // Pixels in tiles without a backup were not changed in the preview and stay 0. Others become 255
  // for a change of any size.
  for (const Step::Tile& tile : m_recording->step.tiles) {
    for (int y = 0; y < tile.rect.height(); ++y) {
      const uint8_t* before = tile.bytes.data() + size_t(y) * size_t(tile.rect.width());
      const uchar* now = m_mask.constScanLine(tile.rect.top() + y) + tile.rect.left();
      uchar* out = difference.scanLine(tile.rect.top() + y) + tile.rect.left();
      for (int x = 0; x < tile.rect.width(); ++x) out[x] = before[x] != now[x] ? 255 : 0;
    }
  }
  return ECImageDescriptor::initWithMaskImage(difference);
}

// Samples the mask, or the preview's difference, at a view's resolution by taking the nearest
// pixel, without building a full-size image first.
QImage ECImageSegmentationMaskGenerator::sampledMask(const QRectF& sourceRect, const QSize& size,
                                                     bool difference) const {
  if (size.isEmpty() || m_size.isEmpty() || !sourceRect.isValid()) return {};
  QImage out(size, QImage::Format_Grayscale8);
  const bool preview = difference && m_previewMode && m_recording && !m_mask.isNull();
  // No mask reads as visible everywhere, 255, and no open preview as no difference, 0.
  if (m_mask.isNull() || (difference && !preview)) {
    out.fill(difference ? 0 : 255);
    return out;
  }
  std::vector<int> columns(size_t(size.width()));
  for (int i = 0; i < size.width(); ++i) {
    // The centre of output column i in image coordinates: a source from 10 with width 100 shown in
    // 50 columns puts column 0 at 10 + 0.5 × 2 = 11. Places outside the image repeat its edge
    // pixels. The columns are the same for each row, so they are worked out once.
    const double x = sourceRect.left() + (i + 0.5) * sourceRect.width() / size.width();
    columns[size_t(i)] = std::clamp(int(std::floor(x)), 0, m_size.width() - 1);
  }
  for (int j = 0; j < size.height(); ++j) {
    const double yf = sourceRect.top() + (j + 0.5) * sourceRect.height() / size.height();
    const int y = std::clamp(int(std::floor(yf)), 0, m_size.height() - 1);
    const uchar* row = m_mask.constScanLine(y);
    uchar* o = out.scanLine(j);
    if (!preview) {
      for (int i = 0; i < size.width(); ++i) o[i] = row[columns[size_t(i)]];
      continue;
    }
    const int ty = y / kTile;
    for (int i = 0; i < size.width(); ++i) {
      const int x = columns[size_t(i)];
      const int slot = m_recording->slot[size_t(ty * m_tilesX + x / kTile)];
      // The tile was not backed up, so nothing in it has changed.
      if (slot < 0) {
        o[i] = 0;
        continue;
      }
      // Tile bytes are packed by the tile's own width: in the tile starting at column 64, row 0,
      // pixel 70, 2 is byte 2 × 64 + 6 = 134.
      const Step::Tile& tile = m_recording->step.tiles[size_t(slot)];
      const uint8_t before =
          tile.bytes[size_t(y - tile.rect.top()) * size_t(tile.rect.width()) + size_t(x - tile.rect.left())];
      o[i] = before != row[x] ? 255 : 0;
    }
  }
  return out;
}
