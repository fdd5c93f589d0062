// The interactive canvas: objects kept as bitmaps at the view's device grid, blitted in z order, so a drag
// or a selection change re-fills only the objects that changed.

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECClassInfo.h"
#include "ECCompositor.h"
#include "ECCoverMask.h"
#include "ECFillFilters.h"
#include "ECFreedMemory.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECPlaneParts.h"
#include "ECRenderPlanner.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <condition_variable>
#include <deque>
#include <limits>
#include <cstring>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Objects whose bitmap would exceed this are drawn from their planes: larger than a few views, they would
// cost more memory than they save.
constexpr qint64 kMaximumBitmapPixels = qint64(2560) * 2560;
// Work is spread over threads only from about this many pixels: below it, waking the workers costs more
// than the drawing (a drag's scattered pieces), and a busy machine makes that worse.
constexpr qint64 kParallelPixels = qint64(512) * 512;
// Composing the pieces from kept bitmaps is spread from the same size: a drag's few hundred thousand
// pixels under a few layers of objects take the main thread about 2 ms alone (on threads, more CPU in
// all but a shorter frame).
constexpr qint64 kParallelCompositionPixels = kParallelPixels;
// The share of a frame's time that composing the tiles of every object may take: well within a frame at 60
// per second, with what the view does besides. A zoom's frames each wake the threads and plan over the
// objects their tiles meet: twice as many shorter frames took half as long again in all.
constexpr double kComposingMsPerFrame = 10;
// What a new bitmap costs besides its pixels (its object's planes, its job, its part in the test for hidden
// objects), in the pixels that cost as much: at 10,000 objects a zoom out to small bitmaps took its time
// by their number, where the pixels alone made its frames a fifth of their share.
constexpr qint64 kBitmapWork = 12000;
// And each object a tile meets, hidden or not, for the tests and lookups of its planning: at 100,000 objects
// a tile meets a thousand or more, and frames that counted only the bitmaps took 6 to 26 ms by the tiles
// they planned.
constexpr qint64 kObjectMetWork = 800;
// Bitmaps up to this size are drawn on a thread's shared scratch image and copied out.
constexpr qint64 kScratchPixels = qint64(512) * 512;
// Each thread keeps its scratch image and the painter on it from frame to frame: a paint engine grows its
// buffers for outlines and spans as it draws, and one begun anew at every frame of a zoom grew them again
// by reallocating: a fifth of the drawing's time at 10,000 objects.
struct ScratchPainter {
  QImage image;
  QPainter painter;  // after the image: it ends before the image goes
};
thread_local ScratchPainter threadScratch;

// Where canvas points land on the grid: device = point × scale + phase.
QRect gridRect(const QRectF& canvas, double scale, const QPointF& phase) {
  const QRectF d(canvas.left() * scale + phase.x(), canvas.top() * scale + phase.y(), canvas.width() * scale, canvas.height() * scale);
  // One pixel more on each side for anti-aliasing that spills past exact bounds (hairlines, cosmetic pens).
  return d.toAlignedRect().adjusted(-1, -1, 1, 1);
}

// hasFiltersDependingOnCompositorImages, answered per style class once: the class attribute lookup
// would otherwise cost more than blitting the object. Main thread.
bool dependsOnCompositorImages(const ECBaseObject& object) {
  static thread_local QHash<const ECClassInfo*, bool> known;  // compositors may draw on any thread
  for (const auto& f : object.typedFilters()) {
    const ECClassInfo* info = &f->classInfo();
    auto it = known.constFind(info);
    if (it == known.constEnd()) it = known.insert(info, info->attribute(QStringLiteral("dependsOnCompositorImages")).toBool());
    if (*it) return true;
  }
  return false;
}

bool blendsWithBackdrop(const ECBaseObject& object, const ECPlaneList& planes) {
  for (const ECPlane& p : planes.planes()) {
    if (p.compositionMode != QPainter::CompositionMode_SourceOver) return true;
  }
  return dependsOnCompositorImages(object);
}

// Whether the object's drawing, moved by whole device pixels, is its old drawing moved: true for the kinds
// of style known to hang on the object alone. Grain hangs on device positions; others are not vouched for.
bool drawsTheSameWhereverItIs(const ECBaseObject& object) {
  static const QSet<const ECClassInfo*> known = {
      &ECFillWithColorFilter::staticClassInfo(), &ECFillWithGradientFilter::staticClassInfo(),
      &ECFillWithPatternFilter::staticClassInfo(), &ECFillWithImageFilter::staticClassInfo(),
      &ECStrokeFilter::staticClassInfo(),        &ECShadowFilter::staticClassInfo(),
      &ECInnerShadowFilter::staticClassInfo(),   &ECGlowFilter::staticClassInfo()};
  for (const auto& f : object.typedFilters()) {
    if (!known.contains(&f->classInfo())) return false;
  }
  if (const auto* group = dynamic_cast<const ECGroupObject*>(&object)) {
    for (const auto& m : group->subObjects()) {
      if (m && !drawsTheSameWhereverItIs(*m)) return false;
    }
  }
  return true;
}

// Whether planes draw the same at any device scale once their gradient fills are made at it (atScale):
// paths in plain colours or gradients only. Raster planes are made at the scale, textures may be, and an
// object's own content may choose by it.
bool isScaleFree(const ECPlaneList& planes) {
  auto plain = [](const QBrush& b) { return b.style() == Qt::NoBrush || b.style() == Qt::SolidPattern; };
  for (const ECPlane& p : planes.planes()) {
    if (p.kind != ECPlane::Path || !(plain(p.brush) || p.gradient) || !plain(p.pen.brush())) return false;
  }
  return true;
}

// Whether every pixel a brush paints comes out opaque: a plain opaque colour, or a picture without a
// translucent pixel, when pictures are as opaque at any scale as at this one (texturesHold).
bool paintsOpaque(const QBrush& brush, bool texturesHold) {
  if (brush.style() == Qt::SolidPattern) return brush.color().alpha() == 255;
  if (brush.style() != Qt::TexturePattern || !texturesHold) return false;
  const QImage image = brush.textureImage();
  if (image.isNull()) return false;
  if (!image.hasAlphaChannel()) return true;
  if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32) return false;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) != 255) return false;
    }
  }
  return true;
}

// Whether an object's textures are as opaque at every scale as at the one its planes were built for: pattern
// and image tiles are the same pictures at any scale, but a gradient is drawn anew at each from its table
// of colours, and a coarse one may step over a translucent colour that a finer one meets.
bool texturesOpaqueAtAnyScale(const ECBaseObject& object) {
  for (const auto& f : object.typedFilters()) {
    const auto* fill = dynamic_cast<const ECFillWithGradientFilter*>(f.get());
    const auto gradient = fill && fill->enabled() ? fill->gradient() : nullptr;
    if (!gradient) continue;
    const auto table = gradient->colorTable();
    if (std::any_of(table.begin(), table.end(), [](QRgb c) { return qAlpha(c) != 255; })) return false;
  }
  if (const auto* group = dynamic_cast<const ECGroupObject*>(&object)) {
    for (const auto& m : group->subObjects()) {
      if (m && !texturesOpaqueAtAnyScale(*m)) return false;
    }
  }
  return true;
}

// Large rectangles inside the path, centred on its bounds: of its bounds' proportions, and a wide and a tall
// one beside it, each the largest of a few sizes that fits (a rectangle's nearly whole; an ellipse's
// inscribed one and a cross through it, four fifths of it; a star's core). None where none fits.
QList<QRectF> interiorRectangles(const QPainterPath& path) {
  // Long outlines (texts) seldom hold their centre, and testing them costs more than it saves.
  if (path.isEmpty() || path.elementCount() > 64) return {};
  const QRectF bounds = path.boundingRect();
  if (!(bounds.width() > 0) || !(bounds.height() > 0)) return {};
  // By the odd-even rule, which fills no more than the winding one and which the test answers exactly: by
  // the winding rule it takes a rectangle whose corners are inside for inside (across a bow tie's waist).
  QPainterPath oddEven = path;
  oddEven.setFillRule(Qt::OddEvenFill);
  QList<QRectF> out;
  for (const QSizeF& shape : {QSizeF(1, 1), QSizeF(1, 0.6), QSizeF(0.6, 1)}) {
    for (const double f : {0.98, 0.85, 0.7, 0.5, 0.35}) {
      QRectF r(0, 0, bounds.width() * shape.width() * f, bounds.height() * shape.height() * f);
      r.moveCenter(bounds.center());
      if (std::any_of(out.cbegin(), out.cend(), [&](const QRectF& o) { return o.contains(r); })) break;
      if (!oddEven.contains(r)) continue;
      out.append(r);
      break;
    }
  }
  return out;
}

// Rectangles (canvas points) where a bitmap of the planes is opaque at any scale: inside opaque fills that
// only plain planes follow (drawn over, they keep what they cover opaque). A content plane draws as it likes,
// so nothing below it counts.
QList<QRectF> opaqueInteriors(const ECPlaneList& planes, bool texturesHold) {
  QList<QRectF> out;
  const QList<ECPlane>& list = planes.planes();
  for (qsizetype i = list.size(); i-- > 0;) {
    const ECPlane& p = list[i];
    if (p.kind == ECPlane::Content || p.compositionMode != QPainter::CompositionMode_SourceOver) break;
    if (p.kind != ECPlane::Path || p.hasClip || p.opacity < 1 || !paintsOpaque(p.brush, texturesHold)) continue;
    out.append(interiorRectangles(p.path));
  }
  // The largest few do nearly all the hiding.
  constexpr qsizetype kept = 6;
  if (out.size() > kept) {
    std::partial_sort(out.begin(), out.begin() + kept, out.end(),
                      [](const QRectF& a, const QRectF& b) { return a.width() * a.height() > b.width() * b.height(); });
    out.resize(kept);
  }
  return out;
}

// The grid pixels wholly inside a canvas rectangle, less one pixel all round: an opaque interior's pixels are
// then opaque in a bitmap of it, however its edges fall.
QRect pixelsWithin(const QRectF& r, double scale, const QPointF& phase) {
  constexpr double limit = 1 << 30;
  const double l = r.left() * scale + phase.x(), t = r.top() * scale + phase.y();
  const double rr = r.right() * scale + phase.x(), b = r.bottom() * scale + phase.y();
  if (!(std::abs(l) < limit && std::abs(t) < limit && std::abs(rr) < limit && std::abs(b) < limit)) return {};
  const QRect inside(QPoint(int(std::ceil(l)) + 1, int(std::ceil(t)) + 1),
                     QPoint(int(std::floor(rr)) - 2, int(std::floor(b)) - 2));
  return inside.isValid() ? inside : QRect();
}

void setUpGridPainter(QPainter& p, const QPoint& origin, double scale, const QPointF& phase) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.translate(phase.x() - origin.x(), phase.y() - origin.y());
  p.scale(scale, scale);
}

// Rectangles sorted into square cells, so "which of them meet this rectangle" looks at a few, not all.
class RectBins {
 public:
  RectBins(const QRect& area, int cell) : m_area(area), m_cell(cell) {
    m_columns = area.isEmpty() ? 0 : (area.width() + cell - 1) / cell;
    m_rows = area.isEmpty() ? 0 : (area.height() + cell - 1) / cell;
    m_bins.resize(size_t(m_columns) * size_t(m_rows));
  }
  void insert(const QRect& r, int index) {
    forEachCell(r, [&](std::vector<int>& bin) { bin.push_back(index); });
  }
  /// Whether any inserted rectangle for which meets(index) holds lies in a cell r touches.
  template <typename F> bool any(const QRect& r, F meets) {
    bool found = false;
    forEachCellUntil(r, [&](std::vector<int>& bin) {
      for (const int i : bin) {
        if (meets(i)) return found = true;
      }
      return false;
    });
    return found;
  }
  /// Indices of inserted rectangles that meet r, ascending, each once.
  void collect(const QRect& r, std::vector<int>& out) {
    out.clear();
    forEachCell(r, [&](std::vector<int>& bin) { out.insert(out.end(), bin.begin(), bin.end()); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  template <typename F> void forEachCellUntil(const QRect& rIn, F f) {
    const QRect r = rIn & m_area;
    if (r.isEmpty()) return;
    const int c0 = (r.left() - m_area.left()) / m_cell, c1 = (r.right() - m_area.left()) / m_cell;
    const int r0 = (r.top() - m_area.top()) / m_cell, r1 = (r.bottom() - m_area.top()) / m_cell;
    for (int y = r0; y <= r1; ++y) {
      for (int x = c0; x <= c1; ++x) {
        if (f(m_bins[size_t(y) * size_t(m_columns) + size_t(x)])) return;
      }
    }
  }
  template <typename F> void forEachCell(const QRect& r, F f) {
    forEachCellUntil(r, [&](std::vector<int>& bin) {
      f(bin);
      return false;
    });
  }
  QRect m_area;
  int m_cell;
  int m_columns = 0, m_rows = 0;
  std::vector<std::vector<int>> m_bins;
};

// A zoom drops every object's bitmap and makes them all again, at new sizes, within one frame. glibc hands
// blocks of that size out as fresh mappings and gives freed memory at the heap's top back at once, so such a
// frame would fault its memory in page by page: on a full view that costs more than the drawing. A process
// that shows a canvas keeps freed memory for reuse instead; its bitmaps are bounded by their budget anyway.
// The last document's close gives it back (ECFreedMemory::giveBack); the next canvas drawn keeps it again
// (drawObjectsOverCanvasPieces).

#ifdef __GLIBC__
// A heap for each thread that draws, and a few for the others. Threads sharing a heap wait on its lock for
// every block: with four heaps for fifteen threads, a zoom's bitmaps at 10,000 objects took each job half as
// long again as alone, and the zoom a fifth longer. Memory freed on workers stays with their heaps only until
// the last document closes: then the thresholds go back (ECFreedMemory::giveBack) before its blocks are
// freed, and each heap gives back its top as they join it (a closed drawing of 10,000 objects left 89 MB
// resident, against 98 with four heaps). Under a limit on address space, fewer: each reserves 64 MB of it. Set
// before main: glibc fixes the number of heaps the first time a thread needs one of its own.
[[maybe_unused]] const bool aHeapForEachThread = [] {
  return mallopt(M_ARENA_MAX, ECFreedMemory::heapsWithinAddressLimit(QThread::idealThreadCount() + 8)) == 1;
}();
#endif

struct DrawItem {
  QRect rect;
  QImage image;
  const ECPlaneList* planes = nullptr;
  qsizetype order = 0;  // among the top-level objects
  QRect opaque;         // grid pixels where the image is opaque throughout
};

// A rectangle of the image's pixels that are all opaque, grown from its centre: a bitmap drawn over others
// hides them there. Empty when the centre is not opaque.
QRect opaqueCore(const QImage& image) {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return {};
  const int cx = image.width() / 2, cy = image.height() / 2;
  auto row = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
  const QRgb* centre = row(cy);
  if (qAlpha(centre[cx]) != 255) return {};
  int x0 = cx, x1 = cx;
  while (x0 > 0 && qAlpha(centre[x0 - 1]) == 255) --x0;
  while (x1 + 1 < image.width() && qAlpha(centre[x1 + 1]) == 255) ++x1;
  auto opaqueRow = [&](int y) {
    const QRgb* r = row(y);
    for (int x = x0; x <= x1; ++x) {
      if (qAlpha(r[x]) != 255) return false;
    }
    return true;
  };
  int y0 = cy, y1 = cy;
  while (y0 > 0 && opaqueRow(y0 - 1)) --y0;
  while (y1 + 1 < image.height() && opaqueRow(y1 + 1)) ++y1;
  return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// What drawing planes costs beyond their pixels, in pixels' worth: the painter walks every edge of a path,
// and a pen's outline has several times its path's edges. A text of a few thousand pixels takes as long as
// a shape of a hundred thousand.
qint64 drawingEffort(const ECPlaneList& planes) {
  qint64 effort = 0;
  for (const ECPlane& p : planes.planes()) {
    if (p.kind != ECPlane::Path) continue;
    const qint64 elements = p.path.elementCount();
    if (p.brush.style() != Qt::NoBrush) effort += 64 * elements;
    if (p.pen.style() != Qt::NoPen) effort += 256 * elements;
  }
  return effort;
}

// An object's bitmap over rect (grid pixels), drawn whole from its planes, and where it is opaque. One that
// fits a scratch image is drawn on the thread's and copied out: setting up a paint engine costs about as much
// as drawing a small shape. Each draws copies of the paths: the drawing form a painter builds inside a path
// then goes with the copy, where built in kept planes it would stay beside every object's outline for as
// long as they are kept.
struct WholeBitmap {
  QImage image;  // null when out of memory
  QRect opaque;
};
WholeBitmap drawWholeBitmap(const ECPlaneList& planes, const QRect& rect, double scale, const QPointF& phase,
                            double deviceScale) {
  QImage& scratch = threadScratch.image;
  QPainter& shared = threadScratch.painter;
  const QRect area(QPoint(0, 0), rect.size());
  // The scratch image is made for the first bitmap that fits one, and grown for a larger one after it.
  if (qint64(area.width()) * area.height() <= kScratchPixels &&
      (scratch.width() < area.width() || scratch.height() < area.height())) {
    if (shared.isActive()) shared.end();
    scratch = QImage(area.size().expandedTo(scratch.size()), QImage::Format_ARGB32_Premultiplied);
    if (!scratch.isNull()) shared.begin(&scratch);
  }
  WholeBitmap made;
  if (shared.isActive() && area.width() <= scratch.width() && area.height() <= scratch.height()) {
    shared.resetTransform();
    shared.setClipping(false);
    shared.setCompositionMode(QPainter::CompositionMode_Source);
    shared.fillRect(area, Qt::transparent);
    shared.setCompositionMode(QPainter::CompositionMode_SourceOver);
    shared.setClipRect(area);
    setUpGridPainter(shared, rect.topLeft(), scale, phase);
    planes.atScale(deviceScale).withOwnPaths().draw(shared);
    made.image = scratch.copy(area);
  } else {
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return made;
    image.fill(Qt::transparent);
    QPainter p(&image);
    setUpGridPainter(p, rect.topLeft(), scale, phase);
    planes.atScale(deviceScale).withOwnPaths().draw(p);
    p.end();
    made.image = image;
  }
  made.opaque = opaqueCore(made.image);
  return made;
}

// Bitmaps drawn ahead on the workers while the main thread still plans the frame: the test for hidden
// objects names a zoom's new bitmaps tile by tile, and planning took a fifth to a third of each frame on one
// thread with the others idle. The frame's own job for an object takes its bitmap from here only where it
// would draw the same planes over the same pixels; an object the frame draws otherwise (from its planes,
// over the budget) was drawn ahead for nothing.
class AheadDrawing {
 public:
  struct Item {
    ECPlaneList planes;
    QRectF bounds;  // of the planes
    QRect rect;
    WholeBitmap made;
  };
  AheadDrawing(double scale, const QPointF& phase, double deviceScale)
      : m_shared(std::make_shared<Shared>(scale, phase, deviceScale)) {}
  ~AheadDrawing() { finish(); }
  AheadDrawing(const AheadDrawing&) = delete;
  AheadDrawing& operator=(const AheadDrawing&) = delete;

  bool has(qint64 identity) const { return m_index.contains(identity); }
  qint64 bytes() const { return m_bytes; }
  /// To be drawn once published.
  void add(qint64 identity, const ECPlaneList& planes, const QRectF& bounds, const QRect& rect) {
    m_index.insert(identity, m_shared->items.size() + m_added.size());
    m_added.push_back({planes, bounds, rect, {}});
    m_bytes += qint64(rect.width()) * rect.height() * 4;
  }
  /// Hands what was added over to the workers at once: each hand-over takes the lock and wakes them. They
  /// start once the pixels to draw reach startAt; the caller draws all of them itself if they never do.
  void publish(qint64 startAt) {
    if (m_added.empty()) return;
    Shared& s = *m_shared;
    {
      const std::lock_guard lock(s.mutex);
      for (Item& item : m_added) s.items.push_back(std::move(item));
    }
    m_added.clear();
    if (!m_started && m_bytes >= startAt * 4) {
      m_started = true;
      // Some cores are left to the planning, which the frame waits for, and to what else runs: with a
      // helper on every other core it took twice as long, and the zoom a fifth longer than with three of
      // fifteen left (more made no difference; helpers started again for the rest when it ends, a fifth
      // longer too).
      const int threads = QThreadPool::globalInstance()->maxThreadCount();
      for (int h = 0; h < threads - std::max(2, threads / 4); ++h) {
        if (!ecStartIfFree([shared = m_shared] { work(*shared); })) break;
      }
    } else if (m_started) {
      s.more.notify_all();
    }
  }
  /// The caller draws what no worker has taken and waits for those they have; found after that.
  void finish() {
    Shared& s = *m_shared;
    {
      const std::lock_guard lock(s.mutex);
      if (s.closed) return;
      for (Item& item : m_added) s.items.push_back(std::move(item));
      m_added.clear();
      s.closed = true;
    }
    s.more.notify_all();
    work(s);
    std::unique_lock lock(s.mutex);
    s.allDrawn.wait(lock, [&] { return s.drawn == s.items.size(); });
  }
  const Item* find(qint64 identity) const {
    const auto it = m_index.constFind(identity);
    return it == m_index.cend() ? nullptr : &m_shared->items[*it];
  }

 private:
  struct Shared {
    Shared(double sc, const QPointF& ph, double ds) : scale(sc), phase(ph), deviceScale(ds) {}
    const double scale;
    const QPointF phase;
    const double deviceScale;
    std::mutex mutex;
    std::condition_variable more;
    std::condition_variable allDrawn;
    std::deque<Item> items;  // kept where they are as more come: workers draw into them unlocked
    size_t taken = 0;
    size_t drawn = 0;
    bool closed = false;
  };
  // Takes bitmaps until none is left; a worker waits for more until the caller finishes. One whose thread
  // the system runs late finds the drawing closed and touches nothing.
  static void work(Shared& s) {
    for (;;) {
      Item* item = nullptr;
      {
        std::unique_lock lock(s.mutex);
        s.more.wait(lock, [&] { return s.taken < s.items.size() || s.closed; });
        if (s.taken == s.items.size()) return;
        item = &s.items[s.taken++];
      }
      item->made = drawWholeBitmap(item->planes, item->rect, s.scale, s.phase, s.deviceScale);
      bool last = false;
      {
        const std::lock_guard lock(s.mutex);
        last = ++s.drawn == s.items.size() && s.closed;
      }
      if (last) s.allDrawn.notify_all();
    }
  }
  std::shared_ptr<Shared> m_shared;
  std::vector<Item> m_added;  // not yet published
  QHash<qint64, size_t> m_index;
  qint64 m_bytes = 0;
  bool m_started = false;
};

// A bitmap drawn again only where its object's planes changed (see ECPlaneParts): the bitmap it was, where
// that lies on the new one, the part cleared and what is drawn over it.
struct PartialRedraw {
  QImage base;
  QPoint baseAt;
  // Pixels of the new bitmap, apart, and what is drawn in each: through a clip of one rectangle the painter
  // fills far faster than through a clip of many.
  QList<QRect> redrawn;
  QList<ECPlaneList> parts;
  qint64 pixels = 0;
};

// The side of the cells a bitmap's part drawn again is made of, in pixels.
constexpr int kRedrawCell = 16;

QRect alignedToCells(const QRect& r, int cell) {
  if (r.isEmpty()) return r;
  auto down = [cell](int v) { return int(std::floor(double(v) / cell)) * cell; };
  const int x0 = down(r.left()), y0 = down(r.top());
  return QRect(QPoint(x0, y0), QPoint(down(r.right()) + cell - 1, down(r.bottom()) + cell - 1));
}

// Contours changed in more rectangles than this are not gathered into a region: the bitmap is drawn whole.
constexpr qsizetype kMaximumChangedContours = 1024;

std::optional<PartialRedraw> partialRedraw(const QImage& old, const QRect& oldRect, const ECPlaneList& drawnFrom,
                                           const ECPlaneList& now, const QRect& rect, double scale,
                                           const QPointF& phase) {
  if (old.isNull() || drawnFrom.isEmpty() || rect.isEmpty()) return std::nullopt;
  const auto changed = ECPlaneParts::changedContours(drawnFrom, now);
  if (!changed || changed->size() > kMaximumChangedContours) return std::nullopt;
  // On a grid of cells, so that the changes of a line of letters make a few bands of the region, not one for
  // every letter's top and bottom: a clip of many pieces costs the painter far more than the pixels added.
  QRegion redrawn;
  for (const QRectF& r : *changed) {
    const QRect d = gridRect(r, scale, phase).adjusted(-1, -1, 1, 1).translated(-rect.topLeft());
    redrawn += alignedToCells(d, kRedrawCell) & QRect(QPoint(0, 0), rect.size());
  }
  const QList<QRect> pieces(redrawn.begin(), redrawn.end());
  qint64 pixels = 0;
  for (const QRect& r : pieces) pixels += qint64(r.width()) * r.height();
  // Most of it changed: drawing it whole costs no more.
  if (pixels * 2 > qint64(rect.width()) * rect.height()) return std::nullopt;
  const QTransform toDevice(scale, 0, 0, scale, phase.x() - rect.left(), phase.y() - rect.top());
  QList<QRect> reaches;
  auto parts = ECPlaneParts::contoursMeeting(now, toDevice, pieces, &reaches);
  if (!parts) return std::nullopt;
  // The painter cuts a fill reaching far past what its clip shows down to it, in its own way: each part
  // drawn must stay well within that.
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (!reaches[i].isEmpty() && !pieces[i].adjusted(-200, -200, 200, 200).contains(reaches[i])) return std::nullopt;
  }
  return PartialRedraw{old, oldRect.topLeft() - rect.topLeft(), pieces, std::move(*parts), pixels};
}

struct Tile {
  uchar* bits;    // of the whole piece
  qsizetype bytesPerLine;
  QPoint origin;  // of the whole piece
  QRect part;     // within the piece's image
  const std::function<void(QImage&, const QPoint&)>* fill;
  int piece;  // among the valid pieces
  std::vector<int> items = {};
  qint64 cost = 0;
  const QImage* from = nullptr;  // a composed tile it starts as a copy of, rather than filled
  bool scaled = false;           // starts filled, then as the tiles of another grid show it
  const void* sandwich = nullptr;  // a moving object's sandwich it is drawn from, with that object alone
  int movingItem = -1;
  // Where the sandwich's top is inexact: drawn again there, object by object (the items above, in order).
  std::vector<std::pair<QRect, std::vector<int>>> redrawn = {};
};

// Whether drawing in mode over an opaque pixel leaves it opaque.
bool keepsOpaqueBackdrop(QPainter::CompositionMode mode) {
  switch (mode) {
    case QPainter::CompositionMode_SourceOver:
    case QPainter::CompositionMode_DestinationOver:
    case QPainter::CompositionMode_SourceAtop:
    case QPainter::CompositionMode_Destination:
    case QPainter::CompositionMode_Plus:
    case QPainter::CompositionMode_Multiply:
    case QPainter::CompositionMode_Screen:
    case QPainter::CompositionMode_Overlay:
    case QPainter::CompositionMode_Darken:
    case QPainter::CompositionMode_Lighten:
    case QPainter::CompositionMode_ColorDodge:
    case QPainter::CompositionMode_ColorBurn:
    case QPainter::CompositionMode_HardLight:
    case QPainter::CompositionMode_SoftLight:
    case QPainter::CompositionMode_Difference:
    case QPainter::CompositionMode_Exclusion:
      return true;
    default:
      return false;
  }
}
}  // namespace

void ECCompositor::dropCanvasBitmaps() {
  if (m_bitmaps.size() > 256) {
    // The pixels are given back on a worker: a zoom drops thousands of bitmaps, which would hold up the frame
    // that shows it. Nothing else goes there (planes may hold the last hold on an object). Handed over once
    // the frame is drawn (releaseDroppedImages): meanwhile the worker would take a thread from its drawing and
    // contend with it for the heap's lock, freeing them all.
    std::vector<QImage> images;
    images.reserve(size_t(m_bitmaps.size()));
    for (BitmapEntry& e : m_bitmaps) {
      if (!e.image.isNull()) images.push_back(std::move(e.image));
    }
    m_droppedImages.push_back(std::make_shared<const std::vector<QImage>>(std::move(images)));
  }
  m_bitmaps.clear();
  ++m_bitmapsEpoch;
  m_bitmapBytes = 0;
  m_bitmapScale = 0;
  m_bitmapsLetGo = false;
  dropComposedTiles();
}

void ECCompositor::dropTiles(TileSet& set) {
  for (const ComposedTile& t : set.tiles) m_tileBytes -= t.bytes();
  set.tiles.clear();
  // What lies below each moving object is composed over these.
  if (&set == &m_movingTiles) dropSandwiches();
}

void ECCompositor::dropSandwiches() {
  m_sandwiches.clear();
  m_sandwichBytes = 0;
}

void ECCompositor::dropComposedTiles() {
  dropTiles(m_allTiles);
  dropTiles(m_movingTiles);
  dropTiles(m_previousTiles);
  m_pendingTiles.clear();
  m_pendingTileChanges.clear();
}

void ECCompositor::invalidateComposedTiles(const std::vector<IndexChange>& changes) {
  if (m_allTiles.tiles.isEmpty() && m_movingTiles.tiles.isEmpty()) return;
  const int side = composedTileSide;
  for (const IndexChange& c : changes) {
    const QRectF b = c.bounds.normalized();
    if (!std::isfinite(b.left()) || !std::isfinite(b.top()) || !std::isfinite(b.right()) || !std::isfinite(b.bottom()) ||
        !(m_bitmapScale > 0)) {
      dropComposedTiles();
      return;
    }
    if (b.isEmpty() && b.isNull()) continue;  // drew nothing there
    // As far as a bitmap of the object may reach.
    const QRect d = gridRect(b, m_bitmapScale, m_bitmapPhase).adjusted(-4, -4, 4, 4);
    const int x0 = int(std::floor(double(d.left()) / side)), x1 = int(std::floor(double(d.right()) / side));
    const int y0 = int(std::floor(double(d.top()) / side)), y1 = int(std::floor(double(d.bottom()) / side));
    for (TileSet* set : {&m_allTiles, &m_movingTiles}) {
      if (set->tiles.isEmpty() || (set == &m_movingTiles && c.order >= 0 && c.order >= set->below)) continue;
      if ((qint64(x1) - x0 + 1) * (qint64(y1) - y0 + 1) > set->tiles.size()) {
        for (auto it = set->tiles.begin(); it != set->tiles.end(); ++it) {
          const int tx = int(qint32(quint32(it.key() >> 32))), ty = int(qint32(quint32(it.key())));
          if (tx >= x0 && tx <= x1 && ty >= y0 && ty <= y1) it->stale = true;
        }
        continue;
      }
      for (int ty = y0; ty <= y1; ++ty) {
        for (int tx = x0; tx <= x1; ++tx) {
          const auto it = set->tiles.find((quint64(quint32(tx)) << 32) | quint32(ty));
          if (it != set->tiles.end()) it->stale = true;
        }
      }
    }
  }
}

void ECCompositor::setCanvasObjectsMoving(const QList<const ECBaseObject*>& objects) {
  QList<const void*> keys;
  for (const ECBaseObject* o : objects) {
    // Members change their outermost group.
    while (o && o->enclosingGroupObject()) o = o->enclosingGroupObject();
    if (o) keys.append(o);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys == m_movingKeys) return;
  m_movingKeys = keys;
  dropTiles(m_movingTiles);
  m_movingTiles.below = -1;
}

void ECCompositor::setComposedTileBudget(qint64 bytes) {
  m_tileBudget = std::max<qint64>(0, bytes);
  if (m_tileBytes > m_tileBudget) dropComposedTiles();
}

bool ECCompositor::moveBitmap(BitmapEntry& b, const ECBaseObject& object, const QPointF& device, bool rounded) {
  const double scale = m_bitmapScale;
  if (!(scale > 0) || b.fromPlanes || b.image.isNull() || b.rect.isEmpty()) return false;
  const QPointF moved = b.moved + device;
  const QPoint whole(int(std::lround(moved.x())), int(std::lround(moved.y())));
  const bool placedRounded = std::abs(moved.x() - whole.x()) > 1e-6 || std::abs(moved.y() - whole.y()) > 1e-6;
  if (placedRounded && !rounded) return false;
  // Raster planes are cut to the canvas (the canvas renders' area of interest): a bitmap with any is moved
  // only while its planes stay clear of the edges, before and after, so no cut could have happened or be
  // undone. Vector planes are never cut.
  const QRectF next = b.canvasBounds.translated(device / scale);
  if (b.rasterPlanes) {
    const auto container = m_container.lock();
    if (!container) return false;
    const double margin = 2 / scale;
    const QRectF inner = QRectF(QPointF(0, 0), container->size()).adjusted(margin, margin, -margin, -margin);
    if (!inner.contains(b.canvasBounds) || !inner.contains(next)) return false;
  }
  if (!b.drawsTheSameWherever) b.drawsTheSameWherever = drawsTheSameWhereverItIs(object);
  if (!*b.drawsTheSameWherever) return false;
  ++m_bitmapsEpoch;
  b.moved = moved;
  b.rect = b.madeRect.translated(whole);
  b.placedRounded = placedRounded;
  b.canvasBounds = next;
  b.magic = object.contentIsDirtyMagicNumber();
  b.stamp = object.placementStamp();
  return true;
}

bool ECCompositor::followsObject(BitmapEntry& entry, const ECBaseObject& object) {
  if (entry.magic == object.contentIsDirtyMagicNumber()) return true;
  // A bitmap placed at a rounded position is made again once its object settles; one made for any other
  // state than a move of it, as well.
  if (entry.magic == 0 || entry.placedRounded) return false;
  const auto moved = object.movedSince(entry.stamp);
  return moved && moveBitmap(entry, object, *moved * m_bitmapScale, false);
}

void ECCompositor::canvasObjectsDidMove(const QList<std::pair<const ECBaseObject*, qint64>>& objectsWithMagicBefore,
                                        const QPointF& delta) {
  if (!std::isfinite(delta.x()) || !std::isfinite(delta.y())) return;
  if (!m_container.lock()) return;
  const double scale = m_bitmapScale;
  const QPointF device = delta * scale;
  for (const auto& [object, before] : objectsWithMagicBefore) {
    if (!object) continue;
    const qint64 after = object->contentIsDirtyMagicNumber();
    if (after == before) continue;
    const qint64 id = object->objectIdentity();
    if (const auto g = m_geometry.find(id); g != m_geometry.end() && g->magic == before) {
      g->magic = after;
      g->stamp = object->placementStamp();
      if (g->outline) g->outline = g->outline->translated(delta);
      if (g->mask && *g->mask) g->mask = std::optional<QRectF>((*g->mask)->translated(delta));
      if (g->drawn) g->drawn = g->drawn->translated(delta);
    }
    const auto b = m_bitmaps.find(id);
    if (b != m_bitmaps.end() && b->magic == before) moveBitmap(*b, *object, device, true);
  }
}

void ECCompositor::settleMovedCanvasBitmaps() {
  for (auto it = m_bitmaps.begin(); it != m_bitmaps.end(); ++it) {
    if (!it->placedRounded) continue;
    it->magic = 0;
    ++m_bitmapsEpoch;
    // Its pixels change without a change of the object: what was composed of them goes too.
    m_pendingTileChanges.push_back({it->canvasBounds, -1});
  }
}

std::optional<QList<QRectF>> ECCompositor::changedCanvasAreasOfObject(const ECBaseObject& object) {
  const auto container = m_container.lock();
  const auto it = m_bitmaps.constFind(object.objectIdentity());
  if (!container || !(m_bitmapScale > 0) || it == m_bitmaps.constEnd()) return std::nullopt;
  // Unchanged content tells nothing of what else changed (its label, whether it shows).
  if (it->magic == object.contentIsDirtyMagicNumber()) return std::nullopt;
  if (it->fromPlanes || it->image.isNull() || it->drawnFrom.isEmpty() || !it->moved.isNull() || it->placedRounded)
    return std::nullopt;
  // Moved as a whole since (an undo of a move, say), every contour changed: not worth building its planes.
  if (const auto moved = object.movedSince(it->stamp); moved && !moved->isNull()) return std::nullopt;
  const auto self = std::const_pointer_cast<ECBaseObject>(
      std::dynamic_pointer_cast<const ECBaseObject>(object.weak_from_this().lock()));
  if (!self) return std::nullopt;
  const ECRenderSettings settings = settingsFor(m_bitmapScale, false, QRectF(QPointF(0, 0), container->size()));
  const QList<ECPlaneList> now = cachedPlanes({self}, settings, false);
  if (now.isEmpty()) return std::nullopt;
  auto changed = ECPlaneParts::changedContours(it->drawnFrom, now.first());
  if (!changed || changed->size() > kMaximumChangedContours) return std::nullopt;
  return changed;
}

void ECCompositor::setCanvasBitmapBudget(qint64 bytes) {
  m_bitmapBudget = std::max<qint64>(0, bytes);
  if (m_bitmapBytes > m_bitmapBudget) dropCanvasBitmaps();
}

const QList<QRectF>* ECCompositor::knownOpaqueInteriors(const ECBaseObject& object) {
  const auto it = m_opaqueInteriors.find(object.objectIdentity());
  if (it == m_opaqueInteriors.end() || it->mode != m_renderingMode) return nullptr;
  if (it->magic != object.contentIsDirtyMagicNumber()) {
    // Only moved since: the interiors move with it.
    const auto moved = object.movedSince(it->stamp);
    if (!moved) {
      m_opaqueInteriors.erase(it);
      return nullptr;
    }
    for (QRectF& r : it->rects) r.translate(*moved);
    it->magic = object.contentIsDirtyMagicNumber();
    it->stamp = object.placementStamp();
  }
  return &it->rects;
}

void ECCompositor::rememberOpaqueInteriors(const ECBaseObjectList& objects, const QList<ECPlaneList>& planes) {
  // Pixel-aligned planes move by a fraction of a pixel that differs at each scale.
  if (m_renderingMode != ECRenderingMode::Full) return;
  QList<qsizetype> unknown;
  std::vector<char> texturesHold;
  for (qsizetype k = 0; k < objects.size(); ++k) {
    const auto it = m_opaqueInteriors.constFind(objects[k]->objectIdentity());
    if (it != m_opaqueInteriors.cend() && it->magic == objects[k]->contentIsDirtyMagicNumber() &&
        it->mode == m_renderingMode)
      continue;
    // What blends with the backdrop hides nothing. The objects are read here only, the workers read planes.
    if (blendsWithBackdrop(*objects[k], planes[k])) {
      m_opaqueInteriors.insert(
          objects[k]->objectIdentity(),
          {objects[k]->contentIsDirtyMagicNumber(), objects[k]->placementStamp(), m_renderingMode, {}});
      continue;
    }
    unknown.append(k);
    texturesHold.push_back(texturesOpaqueAtAnyScale(*objects[k]));
    // Paths may be shared between objects (copies): their lazily measured bounds are measured here first.
    for (const ECPlane& p : planes[k].planes()) {
      p.path.boundingRect();
      p.path.controlPointRect();
    }
  }
  if (unknown.isEmpty()) return;
  QList<QList<QRectF>> found(unknown.size());
  auto measure = [&](qsizetype n) { found[n] = opaqueInteriors(planes[unknown[n]], texturesHold[size_t(n)]); };
  if (unknown.size() > 32) {
    ecParallelFor(unknown.size(), measure);
  } else {
    for (qsizetype n = 0; n < unknown.size(); ++n) measure(n);
  }
  for (qsizetype n = 0; n < unknown.size(); ++n) {
    const auto& o = objects[unknown[n]];
    m_opaqueInteriors.insert(o->objectIdentity(),
                             {o->contentIsDirtyMagicNumber(), o->placementStamp(), m_renderingMode, found[n]});
  }
  // Objects come and go; rather than track them, start over now and then.
  const auto container = m_container.lock();
  if (container && m_opaqueInteriors.size() > 2 * container->objects().size() + 4096) {
    m_opaqueInteriors.clear();
    ++m_opaqueInteriorsEpoch;
  }
}

const ECPlaneList* ECCompositor::keptScaleFreePlanes(const ECBaseObject& object) const {
  const auto kept = m_scaleFreePlanes.constFind(object.objectIdentity());
  if (kept == m_scaleFreePlanes.constEnd() || kept->magic != object.contentIsDirtyMagicNumber() ||
      kept->mode != m_renderingMode)
    return nullptr;
  return &kept->planes;
}

void ECCompositor::drawObjectsOverCanvasPieces(const QList<CanvasPiece>& pieces, double scale, const QPointF& phase,
                                               const std::function<void(qsizetype)>& pieceDrawn) {
  QElapsedTimer frameTime;
  frameTime.start();
  ECFreedMemory::keepForReuse();
  m_lastLiveCount = 0;
  m_lastKeptOpacity = true;
  m_lastAroundMovingPixels = 0;
  m_lastTilesShownAgain = 0;
  m_lastDrawnAhead = 0;
  m_lastLeftOutAsHidden = 0;
  m_lastPartialPixels = 0;
  // Bitmaps a new grid drops go to a worker once the pieces are handed over, however the frame ends.
  struct ReleaseDropped {
    ECCompositor* compositor;
    ~ReleaseDropped() { compositor->releaseDroppedImages(); }
  } releaseDropped{this};
  // Pieces that are not drawn here are handed over at the end all the same.
  std::vector<bool> handedOver(size_t(pieces.size()), false);
  struct HandOverRest {
    const std::function<void(qsizetype)>& to;
    std::vector<bool>& done;
    ~HandOverRest() {
      if (!to) return;
      for (size_t i = 0; i < done.size(); ++i) {
        if (!done[i]) to(qsizetype(i));
      }
    }
  } handOverRest{pieceDrawn, handedOver};
  const auto container = m_container.lock();
  if (!container || !(scale > 0) || !std::isfinite(scale)) {
    // Nothing to draw, but the pieces still start as their callers asked.
    for (const CanvasPiece& piece : pieces) {
      if (piece.image && !piece.image->isNull() && piece.fill) piece.fill(*piece.image, piece.origin);
    }
    return;
  }
  const QRectF canvas(QPointF(0, 0), container->size());
  const ECRenderSettings settings = settingsFor(scale, false, canvas);
  if (scale != m_bitmapScale || phase != m_bitmapPhase || m_renderingMode != m_bitmapMode ||
      settings.visibleLabelIdentifiers != m_bitmapVisibleLabels || settings.availableLabelIdentifiers != m_bitmapAvailableLabels) {
    // Another grid alone: what every object made on the old one is shown scaled meanwhile, from the newer
    // tiles or, when those of an earlier zoom cover more, from those.
    const bool zoomed = m_renderingMode == m_bitmapMode && settings.visibleLabelIdentifiers == m_bitmapVisibleLabels &&
                        settings.availableLabelIdentifiers == m_bitmapAvailableLabels && m_bitmapScale > 0;
    TileSet previous;
    double previousScale = 0;
    QPointF previousPhase;
    if (zoomed && m_allTiles.tiles.size() >= m_previousTiles.tiles.size()) {
      previous.tiles = m_allTiles.tiles;
      previousScale = m_bitmapScale;
      previousPhase = m_bitmapPhase;
    } else if (zoomed) {
      previous.tiles = m_previousTiles.tiles;
      previousScale = m_previousScale;
      previousPhase = m_previousPhase;
    }
    dropCanvasBitmaps();
    // What labels hide draws nothing, whatever it was measured to hide.
    if (settings.visibleLabelIdentifiers != m_bitmapVisibleLabels ||
        settings.availableLabelIdentifiers != m_bitmapAvailableLabels) {
      m_opaqueInteriors.clear();
      ++m_opaqueInteriorsEpoch;
    }
    ++m_gridFactsEpoch;
    m_previousTiles = std::move(previous);
    m_previousScale = previousScale;
    m_previousPhase = previousPhase;
    for (ComposedTile& t : m_previousTiles.tiles) {
      t.earlier = QImage();
      t.earlierRecipe.clear();
      m_tileBytes += t.bytes();
    }
    m_firstFrameOnGrid = true;
    m_composedOnGrid = false;
    m_tilesPerBoundFrame = 0;
    m_gridZoomedTo = zoomed;
    m_bitmapScale = scale;
    m_bitmapPhase = phase;
    m_bitmapMode = m_renderingMode;
    m_bitmapVisibleLabels = settings.visibleLabelIdentifiers;
    m_bitmapAvailableLabels = settings.availableLabelIdentifiers;
  }
  QList<CanvasPiece> valid;
  QList<qsizetype> validIndex;  // in pieces
  QList<QRect> wanted;
  QRect all;
  qint64 piecePixels = 0;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const CanvasPiece& piece = pieces[i];
    if (!piece.image || piece.image->isNull() || piece.image->format() != QImage::Format_ARGB32_Premultiplied) continue;
    valid.append(piece);
    validIndex.append(i);
    const QRect r(piece.origin, piece.image->size());
    piecePixels += qint64(r.width()) * r.height();
    wanted.append(r);
    all |= r;
  }
  if (wanted.isEmpty()) return;
  RectBins wantedBins(all, 128);
  for (int i = 0; i < int(wanted.size()); ++i) wantedBins.insert(wanted[i], i);
  auto isWanted = [&](const QRect& r) {
    if (!all.intersects(r)) return false;
    return wantedBins.any(r, [&](int i) { return wanted[i].intersects(r); });
  };
  const quint64 frame = ++m_bitmapFrame;

  // Composed tiles serve pieces that all start the same way, and only while that way stays.
  quint64 fillIdentity = valid.first().fillIdentity;
  for (const CanvasPiece& piece : valid) {
    if (!piece.fill || piece.fillIdentity != fillIdentity) fillIdentity = 0;
  }
  const bool useTiles = fillIdentity != 0 && m_tileBudget >= qint64(composedTileSide) * composedTileSide * 4;
  if (!useTiles || fillIdentity != m_tileFill || container->size() != m_tileCanvasSize) {
    // The last zoom's stay as a picture to show meanwhile: a zoom moves the canvas on the grid.
    dropTiles(m_allTiles);
    dropTiles(m_movingTiles);
    if (!useTiles) dropTiles(m_previousTiles);
    m_tileFill = fillIdentity;
    m_tileCanvasSize = container->size();
  }
  // The index of drawn bounds, and with it the tiles where the drawing changed since.
  std::vector<IndexChange> changes = std::move(m_pendingTileChanges);
  m_pendingTileChanges.clear();
  {
    bool everything = false;
    const bool tilesKept = !m_allTiles.tiles.isEmpty() || !m_movingTiles.tiles.isEmpty();
    if (!tilesKept) dropSandwiches();  // the changes are not told: what they hold cannot be vouched for
    const qint64 logBefore = m_drawIndex.logEnd;
    const size_t toldBefore = changes.size();
    const bool rebuilt =
        syncIndex(m_drawIndex, &ECCompositor::cachedDrawnBounds, tilesKept ? &changes : nullptr, &everything);
    if (rebuilt) dropTiles(m_movingTiles);
    // What the test for hidden objects found of the objects that changed, or of all when the changes are
    // not told one by one.
    if (rebuilt || (!tilesKept && m_drawIndex.logEnd != logBefore)) {
      ++m_gridFactsEpoch;
    } else {
      for (size_t n = toldBefore; n < changes.size(); ++n) {
        const qsizetype order = changes[n].order;
        if (order < 0) {
          ++m_gridFactsEpoch;
          break;
        }
        if (size_t(order) < m_gridFacts.size()) m_gridFacts[size_t(order)].gridKnown = false;
      }
    }
    if (everything) dropComposedTiles();
    invalidateComposedTiles(changes);
  }
  const QList<ECRef<ECBaseObject>> objects = m_drawIndex.objects;
  // Objects of orders from liveFrom are drawn over the pieces at every frame; those below it come from the
  // tiles (all of them, unless some move).
  qsizetype liveFrom = 0;
  TileSet* tileSet = nullptr;
  if (useTiles) {
    qsizetype lowestMoving = objects.size();
    for (const void* key : m_movingKeys) {
      if (m_drawIndex.index.contains(key)) lowestMoving = std::min(lowestMoving, m_drawIndex.index.orderOf(key));
    }
    tileSet = lowestMoving < objects.size() ? &m_movingTiles : &m_allTiles;
    const qsizetype below = lowestMoving < objects.size() ? lowestMoving : -1;
    if (tileSet->below != below) {
      dropTiles(*tileSet);
      tileSet->below = below;
    }
    liveFrom = lowestMoving;
  }
  // The moving objects, by order, and the areas around them whose sandwich is to be composed now.
  struct PlannedSandwich {
    const void* key;
    qsizetype order;
    QRect area;
    QRect now;
  };
  std::vector<qsizetype> movingOrders;
  QList<PlannedSandwich> planned;
  if (tileSet == &m_movingTiles) {
    QHash<qsizetype, const void*> keyOfOrder;
    for (const void* key : m_movingKeys) {
      if (!m_drawIndex.index.contains(key)) continue;
      movingOrders.push_back(m_drawIndex.index.orderOf(key));
      keyOfOrder.insert(movingOrders.back(), key);
    }
    std::sort(movingOrders.begin(), movingOrders.end());
    // Anything else that changed may lie in one.
    for (const IndexChange& c : changes) {
      if (c.order < 0 || !std::binary_search(movingOrders.begin(), movingOrders.end(), c.order)) {
        dropSandwiches();
        break;
      }
    }
    auto forget = [this](QHash<const void*, MovingSandwich>::iterator it) {
      if (it == m_sandwiches.end()) return;
      m_sandwichBytes -= it->below.sizeInBytes() + it->above.sizeInBytes();
      m_sandwiches.erase(it);
    };
    for (const qsizetype order : movingOrders) {
      const void* key = keyOfOrder.value(order);
      const QRectF drawn = cachedDrawnBounds(*objects[order]);
      if (drawn.isEmpty()) continue;
      // As far as its bitmap may reach, moved by rounded pixels.
      const QRect now = gridRect(drawn, scale, phase).adjusted(-4, -4, 4, 4);
      auto it = m_sandwiches.find(key);
      if (it != m_sandwiches.end() && it->order == order && it->area.contains(now)) {
        it->seen = now;
        continue;
      }
      // Worth it where the frames repaint most of the object (it moves as a whole), not where they repaint a
      // part of it (a tool's drag inside it, which changes the object itself).
      qint64 repainted = 0;
      for (const QRect& r : wanted) {
        const QRect both = r & now;
        repainted += qint64(both.width()) * both.height();
      }
      if (repainted * 4 < qint64(now.width()) * now.height()) {
        forget(it);
        continue;
      }
      // Made anew around where it is, reaching ahead the way it moves, so that it lasts several frames.
      QRect area = now;
      if (it != m_sandwiches.end() && it->order == order && !it->seen.isEmpty()) {
        area |= it->seen;
        const QPoint step = now.center() - it->seen.center();
        area |= now.translated(step * 8);
      }
      const int margin = 24;
      area.adjust(-margin, -margin, margin, margin);
      forget(it);
      // Larger than a view or two, it would cost more to compose than it saves.
      if (qint64(area.width()) * area.height() > kMaximumBitmapPixels || !all.intersects(area)) continue;
      planned.append({key, order, area, now});
    }
    // Their areas are drawn over too: the tiles below them, and the objects meeting them.
    if (!planned.isEmpty()) {
      for (const PlannedSandwich& ps : planned) {
        wanted.append(ps.area);
        all |= ps.area;
      }
      wantedBins = RectBins(all, 128);
      for (int i = 0; i < int(wanted.size()); ++i) wantedBins.insert(wanted[i], i);
    }
  } else if (!m_sandwiches.isEmpty()) {
    dropSandwiches();
  }
  // The tiles the pieces meet, and those of them to be composed now.
  const int tileSide = composedTileSide;
  auto tileKey = [](int tx, int ty) { return (quint64(quint32(tx)) << 32) | quint32(ty); };
  auto tileRectOf = [tileSide](quint64 key) {
    return QRect(int(qint32(quint32(key >> 32))) * tileSide, int(qint32(quint32(key))) * tileSide, tileSide, tileSide);
  };
  QList<quint64> missing;
  if (tileSet) {
    QSet<quint64> seen;
    for (const QRect& r : wanted) {
      const int x0 = int(std::floor(double(r.left()) / tileSide)), x1 = int(std::floor(double(r.right()) / tileSide));
      const int y0 = int(std::floor(double(r.top()) / tileSide)), y1 = int(std::floor(double(r.bottom()) / tileSide));
      for (int ty = y0; ty <= y1; ++ty) {
        for (int tx = x0; tx <= x1; ++tx) {
          const quint64 key = tileKey(tx, ty);
          if (seen.contains(key)) continue;
          seen.insert(key);
          const auto it = tileSet->tiles.find(key);
          if (it != tileSet->tiles.end()) it->lastUse = frame;
          if (it == tileSet->tiles.end() || it->stale) missing.append(key);
        }
      }
    }
  }
  auto inCanvas = [&](const QList<QRect>& rects) {
    const double reach = 5 / scale;
    QList<QRectF> out;
    out.reserve(rects.size());
    for (const QRect& r : rects) {
      out.append(QRectF((r.left() - phase.x()) / scale, (r.top() - phase.y()) / scale, r.width() / scale, r.height() / scale)
                     .adjusted(-reach, -reach, reach, reach));
    }
    return out;
  };
  // A tile of every object composed for the first time on a grid zoomed to leaves out the objects that
  // opaque ones above wholly hide there: taken front to back, it keeps a mask of what those taken so far hide.
  // A stale tile, composed again after an edit, and the tiles below moving objects draw every object they
  // meet, as an edit's tiles find most bitmaps made already, where finding what hides what would cost the
  // frame more than it saves. On a document's first grid every object gets its bitmap for the edits to come.
  // Once bitmaps were let go for the budget, every tile leaves out what is hidden: most of the bitmaps a tile
  // below moving objects meets in a drawing too large for the budget would otherwise be made again at every
  // frame, only to be pushed out by the next tile's.
  auto firstOnGrid = [&](quint64 key) {
    return m_bitmapsLetGo || (m_gridZoomedTo && tileSet == &m_allTiles && !tileSet->tiles.contains(key));
  };
  // As far as an object's bitmap may reach, made or to be made; empty when it draws nothing.
  auto reachOf = [&](const ECBaseObject& o) {
    const QRectF drawn = cachedDrawnBounds(o);
    return drawn.isEmpty() ? QRect() : gridRect(drawn, scale, phase).adjusted(-2, -2, 2, 2);
  };
  // Each object needed is listed with where its bitmap lies (or may lie, when it is to be made).
  struct TileObject {
    qsizetype order;
    QRect rect;
    bool fresh;
  };
  std::vector<char> neededBelow(size_t(liveFrom), 0);
  // Per tile (by its corner), the objects left out as hidden, front to back, each with the pixels it was
  // found hidden over: a pixel past where it may reach, so that what a move and its undo leave of a fraction
  // of a pixel keeps it hidden.
  struct HiddenObject {
    qsizetype order;
    qint64 identity;
    QRect area;
  };
  QHash<QPoint, std::vector<HiddenObject>> hiddenInTiles;
  std::vector<qsizetype> meeting;
  std::optional<ECCoverMask> hidden;
  // What the test below asks of an object (m_gridFacts): its bitmap part is the same for every tile of a
  // frame, found once, as an object meets several tiles and the lookups cost more than the test itself.
  // Kept for a list of about the objects' number: a document that lost most of its objects lets it go.
  if (m_gridFacts.size() > 2 * size_t(liveFrom) + 4096) std::vector<GridFacts>().swap(m_gridFacts);
  if (m_gridFacts.size() < size_t(liveFrom)) m_gridFacts.resize(size_t(liveFrom));
  auto factsOf = [&](qsizetype i) -> const GridFacts& {
    GridFacts& facts = m_gridFacts[size_t(i)];
    const bool grid =
        facts.gridKnown && facts.gridEpoch == m_gridFactsEpoch && facts.interiorsEpoch == m_opaqueInteriorsEpoch;
    if (grid && facts.bitmapsEpoch == m_bitmapsEpoch) return facts;
    const auto& o = objects[i];
    if (!grid) {
      facts.identity = o->objectIdentity();
      facts.gridEpoch = m_gridFactsEpoch;
      facts.interiorsEpoch = m_opaqueInteriorsEpoch;
      facts.gridKnown = true;
      facts.reach = reachOf(*o);
      facts.opaque.clear();
      // By the interiors wherever they are known, whether or not the object has a bitmap now, so that a tile
      // leaves out the same objects each time it is composed of the same.
      const QList<QRectF>* interiors = knownOpaqueInteriors(*o);
      facts.interiorsKnown = interiors != nullptr;
      if (interiors) {
        for (const QRectF& r : *interiors) facts.opaque.push_back(pixelsWithin(r, scale, phase));
      }
    }
    const auto found = m_bitmaps.find(facts.identity);
    facts.fresh = found != m_bitmaps.end() && followsObject(*found, *o);
    facts.bitmapsEpoch = m_bitmapsEpoch;
    facts.rect = facts.fresh ? found->rect : facts.reach;
    facts.area = (facts.fresh ? facts.rect | facts.reach : facts.rect).adjusted(-1, -1, 1, 1);
    facts.bitmapOpaque = !facts.interiorsKnown && facts.fresh && !found->fromPlanes && !found->image.isNull()
                             ? found->opaque.translated(found->rect.topLeft())
                             : QRect();
    return facts;
  };
  auto objectsNeededInTile = [&](const QRect& tile, std::vector<TileObject>& needed) {
    needed.clear();
    meeting.clear();
    m_drawIndex.index.appendOrdersMeeting(inCanvas({tile}), meeting, 0, liveFrom);
    std::sort(meeting.begin(), meeting.end());
    std::vector<HiddenObject> hiddenHere;
    bool anyHidden = false;
    for (size_t n = meeting.size(); n-- > 0;) {
      const qsizetype i = meeting[n];
      const GridFacts& facts = factsOf(i);
      if (!facts.rect.intersects(tile)) continue;
      if (anyHidden && hidden->covers((facts.area & tile).translated(-tile.topLeft()))) {
        hiddenHere.push_back({i, facts.identity, facts.area});
        continue;
      }
      needed.push_back({i, facts.rect, facts.fresh});
      neededBelow[size_t(i)] = 1;
      auto cover = [&](const QRect& opaque) {
        const QRect r = (opaque & tile).translated(-tile.topLeft());
        if (qint64(r.width()) * r.height() < 64) return;
        if (!anyHidden) {
          if (!hidden) hidden.emplace(tile.size());
          hidden->clear();
          anyHidden = true;
        }
        hidden->cover(r);
      };
      for (const QRect& opaque : facts.opaque) cover(opaque);
      if (!facts.bitmapOpaque.isEmpty()) cover(facts.bitmapOpaque);
    }
    if (hiddenHere.empty()) return;
    m_lastLeftOutAsHidden += int(hiddenHere.size());
    hiddenInTiles.insert(tile.topLeft(), std::move(hiddenHere));
  };
  // The bitmaps a tile composed now needs, drawn ahead while the others are planned: those of objects that
  // have none, from planes kept from another zoom (their planes are built here only after the planning).
  // The workers start once there is enough to draw for them to be worth waking.
  AheadDrawing ahead(scale, phase, settings.deviceScale);
  const bool drawsAhead = tileSet == &m_allTiles && m_renderingMode != ECRenderingMode::PixelAligned &&
                          settings.visibleLabelIdentifiers == m_scaleFreeVisibleLabels &&
                          settings.availableLabelIdentifiers == m_scaleFreeAvailableLabels;
  auto drawAhead = [&](const std::vector<TileObject>& inTile) {
    for (const TileObject& t : inTile) {
      if (t.fresh) continue;
      const auto& o = objects[t.order];
      const qint64 id = o->objectIdentity();
      if (ahead.has(id) || m_bitmaps.contains(id)) continue;
      const ECPlaneList* kept = keptScaleFreePlanes(*o);
      if (!kept || kept->isEmpty()) continue;
      const QRectF bounds = kept->bounds();
      if (bounds.isEmpty()) continue;
      const QRect rect = gridRect(bounds, scale, phase);
      const qint64 pixels = qint64(rect.width()) * rect.height();
      if (pixels > kMaximumBitmapPixels || blendsWithBackdrop(*o, *kept)) continue;
      if (m_bitmapBytes + ahead.bytes() + pixels * 4 > m_bitmapBudget) break;
      ahead.add(id, *kept, bounds, rect);
    }
    ahead.publish(kParallelPixels / 2);
  };
  // A stale tile whose objects are again as it, or its earlier picture, was composed of (an undo or redo of
  // a move) shows that picture again instead of being composed: the same bitmaps at the same places, and
  // those it left out as hidden within the pixels they were found hidden over.
  auto bitmapPlace = [](const QRect& r) { return (quint64(quint32(r.x())) << 32) | quint32(r.y()); };
  // An object left out as hidden takes four words, marked apart from a bitmap's cache key and place.
  static constexpr quint64 hiddenMark = ~quint64(0);
  auto appendHidden = [&bitmapPlace](TileRecipe& recipe, qint64 identity, const QRect& area) {
    recipe.push_back(hiddenMark);
    recipe.push_back(quint64(identity));
    recipe.push_back(bitmapPlace(area));
    recipe.push_back((quint64(quint32(area.width())) << 32) | quint32(area.height()));
  };
  if (tileSet && !missing.isEmpty()) {
    QList<quint64> checked;
    QList<QRect> checkedRects;
    QList<quint64> left;
    QRect checkedAll;
    for (const quint64 key : missing) {
      const auto it = tileSet->tiles.constFind(key);
      if (it == tileSet->tiles.cend() || (it->recipe.empty() && it->earlierRecipe.empty())) {
        left.append(key);
        continue;
      }
      checked.append(key);
      checkedRects.append(tileRectOf(key));
      checkedAll |= checkedRects.last();
    }
    if (!checked.isEmpty()) {
      // What each tile meets now, in order: a bitmap drawn into it, one that lies near it only (it could have
      // been left out as hidden there when it reached it), or an object without a bitmap (as far as it may
      // reach).
      struct Met {
        enum Kind { Drawn, Near, Unmade } kind;
        qsizetype order;
        QRect rect;
        quint64 cacheKey = 0;
      };
      RectBins bins(checkedAll, tileSide);
      for (int t = 0; t < int(checkedRects.size()); ++t) bins.insert(checkedRects[t], t);
      std::vector<std::vector<Met>> met(size_t(checked.size()));
      std::vector<bool> possible(size_t(checked.size()), true);
      meeting.clear();
      m_drawIndex.index.appendOrdersMeeting(inCanvas(checkedRects), meeting, 0, liveFrom);
      std::sort(meeting.begin(), meeting.end());
      std::vector<int> at;
      for (const qsizetype i : meeting) {
        const auto& o = objects[i];
        const auto found = m_bitmaps.find(o->objectIdentity());
        const bool fresh = found != m_bitmaps.end() && followsObject(*found, *o);
        if (found != m_bitmaps.end() && found->fromPlanes) {
          // Drawn from planes: the tiles it reaches are composed.
          const QRect reach = found->magic == o->contentIsDirtyMagicNumber() ? found->rect : reachOf(*o);
          bins.collect(reach, at);
          for (const int t : at) {
            if (checkedRects[t].intersects(reach)) possible[size_t(t)] = false;
          }
          continue;
        }
        if (!fresh) {
          const QRect reach = reachOf(*o);
          if (reach.isEmpty()) continue;  // draws nothing
          bins.collect(reach, at);
          for (const int t : at) {
            if (checkedRects[t].intersects(reach)) met[size_t(t)].push_back({Met::Unmade, i, reach});
          }
          continue;
        }
        if (found->image.isNull() || found->rect.isEmpty()) {
          // Draws nothing, though a tile may have left it out as hidden where it may reach.
          const QRect reach = reachOf(*o);
          bins.collect(reach, at);
          for (const int t : at) met[size_t(t)].push_back({Met::Near, i, reach});
          continue;
        }
        // Near enough to be met where it may reach: a tile that finds it nowhere composes, which costs time
        // alone.
        bins.collect(found->rect.adjusted(-8, -8, 8, 8), at);
        for (const int t : at) {
          const bool drawn = checkedRects[t].intersects(found->rect);
          met[size_t(t)].push_back({drawn ? Met::Drawn : Met::Near, i, found->rect, quint64(found->image.cacheKey())});
        }
      }
      meeting.clear();
      // Where objects with bitmaps may reach, worked out once each when a tile needs it.
      std::vector<std::optional<QRect>> reaches;
      auto reachOfOrder = [&](qsizetype order) {
        if (reaches.empty()) reaches.resize(size_t(objects.size()));
        std::optional<QRect>& r = reaches[size_t(order)];
        if (!r) r = reachOf(*objects[order]);
        return *r;
      };
      // Whether composing the tile now would give the picture of the recipe.
      auto matches = [&](const std::vector<Met>& inTile, const TileRecipe& recipe) {
        if (recipe.empty()) return false;
        size_t n = 0;
        for (const Met& m : inTile) {
          const ECBaseObject& o = *objects[m.order];
          if (n + 4 <= recipe.size() && recipe[n] == hiddenMark && recipe[n + 1] == quint64(o.objectIdentity())) {
            if (m.kind != Met::Near) {
              const QRect area(QPoint(int(qint32(quint32(recipe[n + 2] >> 32))), int(qint32(quint32(recipe[n + 2])))),
                               QSize(int(qint32(quint32(recipe[n + 3] >> 32))), int(qint32(quint32(recipe[n + 3])))));
              if (!area.contains(m.rect)) return false;
              if (m.kind == Met::Drawn && !area.contains(reachOfOrder(m.order))) return false;
            }
            n += 4;
            continue;
          }
          if (m.kind == Met::Near) continue;
          if (m.kind == Met::Unmade || n + 2 > recipe.size() || recipe[n] != m.cacheKey ||
              recipe[n + 1] != bitmapPlace(m.rect))
            return false;
          n += 2;
        }
        return n == recipe.size();
      };
      for (qsizetype t = 0; t < checked.size(); ++t) {
        auto it = tileSet->tiles.find(checked[t]);
        bool again = possible[size_t(t)] && matches(met[size_t(t)], it->recipe);
        if (!again && possible[size_t(t)] && !it->earlier.isNull() && matches(met[size_t(t)], it->earlierRecipe)) {
          std::swap(it->image, it->earlier);
          std::swap(it->recipe, it->earlierRecipe);
          std::swap(it->keptOpacity, it->earlierKeptOpacity);
          again = true;
        }
        if (again) {
          it->stale = false;
          ++m_lastTilesShownAgain;
        } else {
          left.append(checked[t]);
        }
      }
    }
    missing = left;
  }
  // Within the work bound, in the order met; the others show what they showed before and are asked for again.
  m_pendingTiles.clear();
  QSet<quint64> deferred;
  qint64 tileWork = 0;  // of the missing tiles composed now
  // The tiles of every object get a share of the frame's time: at the rate measured, what fits in it. A zoom's
  // frames then come as few as the machine allows, each waking the workers and planning over the objects
  // once. Those below moving objects keep the bound in pixels: a drag's frames stay as short as they were.
  const bool timed = m_tileWorkTimed && m_tileWorkPixels > 0 && tileSet == &m_allTiles;
  // A new grid that needs few new bitmaps has them all made in its first frame: spread over frames, each
  // waking the workers for a handful of tiles and showing the rest scaled again, it took twice as long.
  bool atOnce = timed && m_firstFrameOnGrid && m_composedAtOncePixels > 0 && !missing.isEmpty();
  if (atOnce) {
    QRect tiles;
    for (const quint64 key : missing) tiles |= tileRectOf(key);
    std::vector<qsizetype> meetingTiles;
    m_drawIndex.index.appendOrdersMeeting(inCanvas({tiles}), meetingTiles, 0, liveFrom);
    qint64 pixels = 0;
    for (const qsizetype i : meetingTiles) {
      const QRectF drawn = cachedDrawnBounds(*objects[i]);
      pixels += qint64(std::min(double(kMaximumBitmapPixels), drawn.width() * scale * drawn.height() * scale));
      if (pixels > m_composedAtOncePixels) {
        atOnce = false;
        break;
      }
    }
  }
  // The first tiles on a new grid have their share too: most planes are kept from the last grid, and bound
  // by pixels alone the first frame took a tile or two and left the rest to one more frame.
  const qint64 workBound = atOnce                         ? 0
                           : timed && m_tileWorkPerMs > 0 ? std::clamp(qint64(m_tileWorkPerMs * kComposingMsPerFrame),
                                                                       m_tileWorkPixels / 4, m_tileWorkPixels * 16)
                                                          : m_tileWorkPixels;
  // The first frame on a new grid shows the old one's picture scaled, at once.
  const bool showScaledOnly =
      m_firstFrameOnGrid && workBound > 0 && !m_previousTiles.tiles.isEmpty() && tileSet == &m_allTiles;
  m_firstFrameOnGrid = false;
  std::vector<TileObject> needed;
  if (showScaledOnly) {
    for (const quint64 key : missing) deferred.insert(key);
    missing.clear();
  } else if (workBound > 0 && missing.size() > 1) {
    qint64& work = tileWork;
    QSet<qsizetype> counted;
    QList<quint64> now;
    for (const quint64 key : missing) {
      if (!now.isEmpty() && work > workBound) {
        deferred.insert(key);
        continue;
      }
      now.append(key);
      // New bitmaps cost their pixels, blits about a quarter of what they cover of the tile.
      const QRect tile = tileRectOf(key);
      auto count = [&](qsizetype i, const QRect& rect, bool fresh) {
        const QRect over = rect & tile;
        work += qint64(over.width()) * over.height() / 4;
        if (fresh || counted.contains(i)) return;
        counted.insert(i);
        const QRectF drawn = cachedDrawnBounds(*objects[i]);
        work += std::min<qint64>(kMaximumBitmapPixels, qint64(drawn.width() * scale * drawn.height() * scale)) +
                kBitmapWork;
      };
      if (firstOnGrid(key)) {
        objectsNeededInTile(tile, needed);
        if (drawsAhead) drawAhead(needed);
        work += qint64(meeting.size()) * kObjectMetWork;
        for (const TileObject& t : needed) count(t.order, t.rect, t.fresh);
        continue;
      }
      meeting.clear();
      m_drawIndex.index.appendOrdersMeeting(inCanvas({tile}), meeting, 0, liveFrom);
      work += qint64(meeting.size()) * kObjectMetWork;
      for (const qsizetype i : meeting) {
        const auto& o = objects[i];
        const auto found = m_bitmaps.find(o->objectIdentity());
        const bool fresh = found != m_bitmaps.end() && followsObject(*found, *o);
        count(i, fresh ? found->rect : gridRect(cachedDrawnBounds(*o), scale, phase), fresh);
      }
    }
    missing = now;
    if (!deferred.isEmpty()) {
      m_tilesPerBoundFrame = int(missing.size());
    } else if (timed && work < workBound) {
      // All asked for fitted: the next frame is asked for as many more as the room left holds, or tiles
      // whose bitmaps earlier frames made would each take a frame of their own.
      const double room = double(workBound) / double(std::max<qint64>(work, 1));
      m_tilesPerBoundFrame =
          std::max(m_tilesPerBoundFrame, int(std::ceil(double(missing.size()) * std::min(4.0, room))));
    }
  } else {
    for (const quint64 key : missing) {
      if (!firstOnGrid(key)) continue;
      objectsNeededInTile(tileRectOf(key), needed);
      if (drawsAhead) drawAhead(needed);
    }
  }
  // The rate is measured on the frames that took about their share; not on the first to compose on a grid,
  // which shows all the others scaled again.
  const bool measured = timed && !showScaledOnly && m_composedOnGrid && workBound > 0 && tileWork > workBound / 2;
  if (tileWork > 0 || atOnce) m_composedOnGrid = true;
  for (const quint64 key : deferred) m_pendingTiles.append(tileRectOf(key));
  // Those nearest the middle of what is shown are asked for first.
  const QPoint middle = all.center();
  auto distance = [&middle](const QRect& r) { return (r.center() - middle).manhattanLength(); };
  std::sort(m_pendingTiles.begin(), m_pendingTiles.end(), [&](const QRect& a, const QRect& b) {
    const int da = distance(a), db = distance(b);
    return da != db ? da < db : std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
  });
  QList<QRect> missingRects;
  QRect missingAll;
  // The stale tiles composed now, which draw every object they meet.
  QList<QRect> staleRects;
  QRect staleAll;
  for (const quint64 key : missing) {
    missingRects.append(tileRectOf(key));
    missingAll |= missingRects.last();
    if (firstOnGrid(key)) continue;
    staleRects.append(missingRects.last());
    staleAll |= staleRects.last();
  }
  RectBins staleBins(staleAll, 128);
  for (int i = 0; i < int(staleRects.size()); ++i) staleBins.insert(staleRects[i], i);
  // Whether an object of order drawn over r is needed: over the pieces when it is live, else for a tile
  // composed now.
  auto isNeeded = [&](qsizetype order, const QRect& r) {
    if (order >= liveFrom) return isWanted(r);
    if (neededBelow[size_t(order)]) return true;
    if (!staleAll.intersects(r)) return false;
    return staleBins.any(r, [&](int i) { return staleRects[i].intersects(r); });
  };

  // Which objects meet the pieces, and which of those need their bitmap (re)made. The index of drawn bounds
  // names the candidates; objects without a fresh entry are judged by their drawn bounds before their planes
  // are built. A bitmap reaches at most a few pixels past its object's drawn bounds.
  std::vector<qsizetype> candidates;
  {
    if (liveFrom < objects.size()) m_drawIndex.index.appendOrdersMeeting(inCanvas(wanted), candidates, liveFrom);
    if (!missingRects.isEmpty()) m_drawIndex.index.appendOrdersMeeting(inCanvas(missingRects), candidates, 0, liveFrom);
    std::sort(candidates.begin(), candidates.end());
  }
  QList<qsizetype> order;  // indices into objects, back to front
  ECBaseObjectList stale;
  QList<qsizetype> staleIndex;
  qint64 bytesInUse = 0;
  for (const qsizetype i : candidates) {
    // Below the live objects, one that no tile composed now needs and that no stale tile can meet is not
    // needed wherever its bitmap lies: a zoom's tiles name most of their objects only to leave them out as
    // hidden, and their lookups took most of this walk.
    if (i < liveFrom && !neededBelow[size_t(i)] && staleAll.isEmpty()) continue;
    const auto& o = objects[i];
    const auto found = m_bitmaps.find(o->objectIdentity());
    if (found != m_bitmaps.end() && followsObject(*found, *o)) {
      if (!isNeeded(i, found->rect)) continue;
      found->lastUse = frame;
      bytesInUse += found->image.sizeInBytes();
      order.append(i);
      continue;
    }
    const QRectF drawn = cachedDrawnBounds(*o);
    if (drawn.isEmpty() || !isNeeded(i, gridRect(drawn, scale, phase).adjusted(-2, -2, 2, 2))) continue;
    stale.append(o);
    staleIndex.append(i);
    order.append(i);
  }

  // Before the planes are built: that spreads over the workers too.
  ahead.finish();
  // Planes of the stale objects (cached and built in parallel by the compositor), then their bitmaps.
  QHash<qint64, BitmapEntry> transient;  // drawn from planes this once: over the budget
  if (!stale.isEmpty()) {
    // Planes kept from another zoom where they do not depend on it; the compositor's cache for the rest.
    // Pixel-aligned planes are aligned for one scale.
    if (settings.visibleLabelIdentifiers != m_scaleFreeVisibleLabels || settings.availableLabelIdentifiers != m_scaleFreeAvailableLabels) {
      m_scaleFreePlanes.clear();
      m_scaleFreeVisibleLabels = settings.visibleLabelIdentifiers;
      m_scaleFreeAvailableLabels = settings.availableLabelIdentifiers;
    }
    const bool keepsPlanes = m_renderingMode != ECRenderingMode::PixelAligned;
    QList<ECPlaneList> planes(stale.size());
    ECBaseObjectList toBuild;
    QList<qsizetype> toBuildIndex;
    for (qsizetype k = 0; k < stale.size(); ++k) {
      if (const ECPlaneList* kept = keepsPlanes ? keptScaleFreePlanes(*stale[k]) : nullptr) {
        planes[k] = *kept;
      } else {
        toBuild.append(stale[k]);
        toBuildIndex.append(k);
      }
    }
    if (!toBuild.isEmpty()) {
      const QList<ECPlaneList> built = cachedPlanes(toBuild, settings, false);
      for (qsizetype j = 0; j < toBuild.size(); ++j) {
        planes[toBuildIndex[j]] = built[j];
        if (!keepsPlanes) continue;
        const qint64 id = toBuild[j]->objectIdentity();
        if (isScaleFree(built[j])) {
          m_scaleFreePlanes.insert(id, {toBuild[j]->contentIsDirtyMagicNumber(), m_renderingMode, built[j]});
        } else {
          m_scaleFreePlanes.remove(id);
        }
      }
      // Objects come and go; rather than track them, start over now and then.
      if (m_scaleFreePlanes.size() > 2 * objects.size() + 256) m_scaleFreePlanes.clear();
    }
    rememberOpaqueInteriors(stale, planes);
    // Their bitmaps are made anew, and their interiors may be known now.
    for (const qsizetype i : staleIndex) {
      if (size_t(i) < m_gridFacts.size()) m_gridFacts[size_t(i)].gridKnown = false;
    }
    struct Job {
      qsizetype k;
      QRect rect;
      QImage image;
      QRect opaque;
      std::optional<PartialRedraw> partial;
      qint64 cost() const { return partial ? partial->pixels : qint64(rect.width()) * rect.height(); }
    };
    QList<Job> jobs;
    qint64 planned = bytesInUse;
    for (qsizetype k = 0; k < stale.size(); ++k) {
      const auto& o = stale[k];
      BitmapEntry e;
      e.magic = o->contentIsDirtyMagicNumber();
      e.stamp = o->placementStamp();
      e.lastUse = frame;
      // One drawn ahead from these very planes was found to fit a bitmap of its own there.
      const AheadDrawing::Item* made = ahead.find(o->objectIdentity());
      if (made && made->planes.planes().constData() != planes[k].planes().constData()) made = nullptr;
      const QRectF bounds = made ? made->bounds : planes[k].bounds();
      e.rect = bounds.isEmpty() ? QRect() : gridRect(bounds, scale, phase);
      e.madeRect = e.rect;
      e.canvasBounds = bounds;
      e.rasterPlanes = std::any_of(planes[k].planes().begin(), planes[k].planes().end(), [](const ECPlane& p) { return p.isRaster(); });
      const qint64 pixels = qint64(e.rect.width()) * e.rect.height();
      const qint64 bytes = pixels * 4;
      std::optional<PartialRedraw> partial;
      if (const auto old = m_bitmaps.constFind(o->objectIdentity()); old != m_bitmaps.constEnd()) {
        // Where only some of its contours changed since its bitmap was drawn, and it has not moved since.
        if (!old->fromPlanes && old->moved.isNull() && !old->placedRounded && old->rect == old->madeRect)
          partial = partialRedraw(old->image, old->rect, old->drawnFrom, planes[k], e.rect, scale, phase);
        m_bitmapBytes -= old->image.sizeInBytes();
        m_bitmaps.erase(old);
      }
      if (e.rect.isEmpty() || planes[k].isEmpty()) {
        m_bitmaps.insert(o->objectIdentity(), e);
        continue;
      }
      if (!made && (pixels > kMaximumBitmapPixels || blendsWithBackdrop(*o, planes[k]))) {
        e.fromPlanes = true;
        e.planes = planes[k].atScale(settings.deviceScale);
        m_bitmaps.insert(o->objectIdentity(), e);
        continue;
      }
      if (planned + bytes > m_bitmapBudget) {
        // Not kept: drawn from its planes this time, and given another chance next time.
        e.fromPlanes = true;
        e.planes = planes[k].atScale(settings.deviceScale);
        e.magic = 0;
        transient.insert(o->objectIdentity(), e);
        continue;
      }
      planned += bytes;
      m_bitmaps.insert(o->objectIdentity(), e);
      Job job{k, e.rect, QImage(), QRect(), std::move(partial)};
      if (made && !job.partial && made->rect == e.rect) {
        job.image = made->made.image;
        job.opaque = made->made.opaque;
        if (!job.image.isNull()) ++m_lastDrawnAhead;
      }
      jobs.append(std::move(job));
    }
    // The jobs not drawn ahead.
    std::vector<qsizetype> toDraw;
    toDraw.reserve(size_t(jobs.size()));
    for (qsizetype i = 0; i < jobs.size(); ++i) {
      if (jobs[i].image.isNull()) toDraw.push_back(i);
    }
    if (!toDraw.empty()) {
      // Each thread draws the jobs it takes (drawWholeBitmap, or partly over the old bitmap). The dearest go
      // first (drawingEffort), so no thread is left with one at the end.
      qint64 jobPixels = 0;
      std::vector<qint64> effort(size_t(jobs.size()));
      for (const qsizetype i : toDraw) {
        jobPixels += jobs[i].cost();
        effort[size_t(i)] = jobs[i].cost() + drawingEffort(planes[jobs[i].k]);
      }
      std::stable_sort(toDraw.begin(), toDraw.end(),
                       [&](qsizetype a, qsizetype b) { return effort[size_t(a)] > effort[size_t(b)]; });
      const qsizetype count = qsizetype(toDraw.size());
      std::atomic<qsizetype> next{0};
      auto rasterizeJobs = [&](qsizetype) {
        for (qsizetype n = next.fetch_add(1); n < count; n = next.fetch_add(1)) {
          Job& job = jobs[toDraw[size_t(n)]];
          const QRect area(QPoint(0, 0), job.rect.size());
          if (job.partial) {
            // The old bitmap, cleared where contours changed and drawn again there from those reaching it.
            PartialRedraw& r = *job.partial;
            QImage image;
            if (r.base.size() == area.size() && r.baseAt.isNull()) {
              image = std::move(r.base);
            } else {
              image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
              if (image.isNull()) continue;
              image.fill(Qt::transparent);
            }
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            if (!r.base.isNull()) p.drawImage(r.baseAt, r.base);
            for (const QRect& cleared : r.redrawn) p.fillRect(cleared, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            setUpGridPainter(p, job.rect.topLeft(), scale, phase);
            for (qsizetype i = 0; i < r.redrawn.size(); ++i) {
              if (r.parts[i].isEmpty()) continue;
              p.save();
              p.resetTransform();
              p.setClipRect(r.redrawn[i]);
              setUpGridPainter(p, job.rect.topLeft(), scale, phase);
              r.parts[i].atScale(settings.deviceScale).draw(p);
              p.restore();
            }
            p.end();
            job.image = image;
            job.opaque = opaqueCore(image);
            continue;
          }
          const WholeBitmap made = drawWholeBitmap(planes[job.k], job.rect, scale, phase, settings.deviceScale);
          job.image = made.image;
          job.opaque = made.opaque;
        }
      };
      if (count > 1 && jobPixels > kParallelPixels / 2) {
        // Planes kept from an earlier frame were drawn then already; only new ones build their shared parts.
        QList<ECPlaneList> fresh;
        for (const qsizetype k : toBuildIndex) fresh.append(planes[k]);
        if (!fresh.isEmpty()) prepareForParallelDrawing(fresh, PathsDrawn::FromOwnCopies);
        ecParallelFor(std::min<qsizetype>(count, std::max(1, QThread::idealThreadCount())), rasterizeJobs);
      } else {
        rasterizeJobs(0);
      }
    }
    for (const Job& job : jobs) {
      BitmapEntry& e = m_bitmaps[stale[job.k]->objectIdentity()];
      if (job.image.isNull()) {
        // Out of memory for this one: draw it from its planes.
        e.fromPlanes = true;
        e.planes = planes[job.k].atScale(settings.deviceScale);
        continue;
      }
      e.image = job.image;
      e.opaque = job.opaque;
      m_bitmapBytes += job.image.sizeInBytes();
      if (ECPlaneParts::fillsOfSeveralContours(planes[job.k])) e.drawnFrom = planes[job.k];
      if (job.partial) m_lastPartialPixels += job.partial->pixels;
    }
  }

  // What to draw, back to front.
  QList<DrawItem> items;
  QList<ECPlaneList> livePlanes;
  items.reserve(order.size());
  for (const qsizetype i : order) {
    const qint64 id = objects[i]->objectIdentity();
    auto t = transient.constFind(id);
    const BitmapEntry* e = t != transient.constEnd() ? &*t : nullptr;
    if (!e) {
      const auto found = m_bitmaps.constFind(id);
      if (found == m_bitmaps.constEnd()) continue;
      e = &*found;
    }
    if (e->rect.isEmpty() || !isNeeded(i, e->rect)) continue;
    if (e->fromPlanes) {
      items.append({e->rect, QImage(), &e->planes, i});
      livePlanes.append(e->planes);
    } else if (!e->image.isNull()) {
      items.append({e->rect, e->image, nullptr, i, e->opaque.translated(e->rect.topLeft())});
    }
  }
  m_lastLiveCount = int(livePlanes.size());
  if (!livePlanes.isEmpty() && (missing.size() > 1 || piecePixels > kParallelCompositionPixels))
    prepareForParallelDrawing(livePlanes);
  // Content draws as it likes; only the plain modes are vouched for.
  auto keepsOpacity = [](const DrawItem& item) {
    if (!item.planes) return true;
    for (const ECPlane& plane : item.planes->planes()) {
      if (plane.kind == ECPlane::Content || !keepsOpaqueBackdrop(plane.compositionMode)) return false;
    }
    return true;
  };
  // One item over grid: from its planes, or the part shown (grid pixels) of its bitmap.
  auto drawItem = [&](QPainter& p, const QRect& grid, const DrawItem& item, const QRect& shown) {
    if (item.planes) {
      p.save();
      setUpGridPainter(p, grid.topLeft(), scale, phase);
      item.planes->draw(p);
      p.restore();
    } else {
      p.drawImage(shown.topLeft() - grid.topLeft(), item.image, shown.translated(-item.rect.topLeft()));
    }
  };
  auto drawItems = [&](QPainter& p, const QRect& grid, const std::vector<int>& which) {
    for (const int i : which) {
      if (items[i].rect.intersects(grid)) drawItem(p, grid, items[i], items[i].rect);
    }
  };
  // The same, leaving out what the opaque part of a bitmap drawn later covers within grid: those pixels come
  // out of that bitmap alone. Found front to back; a bitmap is drawn only within the bounds of what stays
  // uncovered of it, an item from planes whole unless all of it is covered.
  auto drawUncoveredItems = [&](QPainter& p, const QRect& grid, const std::vector<int>& which) {
    std::optional<ECCoverMask> covered;
    std::vector<QRect> shown(which.size());
    for (size_t n = which.size(); n-- > 0;) {
      const DrawItem& item = items[which[n]];
      const QRect part = item.rect & grid;
      if (part.isEmpty()) continue;
      if (covered) {
        const QRect open = covered->uncovered(part.translated(-grid.topLeft())).translated(grid.topLeft());
        if (open.isEmpty()) continue;
        shown[n] = item.planes ? part : open;
      } else {
        shown[n] = part;
      }
      if (item.planes || item.image.isNull()) continue;
      const QRect cover = (item.opaque & shown[n]).translated(-grid.topLeft());
      if (qint64(cover.width()) * cover.height() < 64) continue;
      if (!covered) covered.emplace(grid.size());
      covered->cover(cover);
    }
    for (size_t n = 0; n < which.size(); ++n) {
      if (!shown[n].isEmpty()) drawItem(p, grid, items[which[n]], shown[n]);
    }
  };
  RectBins liveBins(all, 128), belowBins(missingAll, 128);
  for (int i = 0; i < int(items.size()); ++i) {
    if (items[i].order >= liveFrom) {
      liveBins.insert(items[i].rect, i);
      if (!keepsOpacity(items[i])) m_lastKeptOpacity = false;
    } else {
      belowBins.insert(items[i].rect, i);
    }
  }

  // The tiles missing, composed first: the pieces' start, then what lies below the live objects.
  if (!missing.isEmpty()) {
    std::vector<ComposedTile> made(size_t(missing.size()));
    const auto& start = valid.first().fill;
    // What each tile draws, and what that costs: its pixels filled and what its items cover (planes more).
    std::vector<std::vector<int>> below(size_t(missing.size()));
    qint64 composeWork = 0;
    for (qsizetype k = 0; k < missing.size(); ++k) {
      const QRect grid = missingRects[k];
      belowBins.collect(grid, below[size_t(k)]);
      // What this tile found hidden changes none of its pixels, though another tile needs it.
      if (const auto hiddenHere = hiddenInTiles.constFind(grid.topLeft()); hiddenHere != hiddenInTiles.cend()) {
        std::vector<qsizetype> orders;
        for (const HiddenObject& h : *hiddenHere) orders.push_back(h.order);
        std::sort(orders.begin(), orders.end());
        std::vector<int>& which = below[size_t(k)];
        which.erase(
            std::remove_if(which.begin(), which.end(),
                           [&](int i) { return std::binary_search(orders.begin(), orders.end(), items[i].order); }),
            which.end());
      }
      composeWork += qint64(grid.width()) * grid.height() / 4;
      for (const int i : below[size_t(k)]) {
        const QRect over = items[i].rect & grid;
        composeWork += qint64(over.width()) * over.height() * (items[i].planes ? 4 : 1);
      }
    }
    auto compose = [&](qsizetype k) {
      const QRect grid = missingRects[k];
      QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
      if (image.isNull()) return;
      start(image, grid.topLeft());
      const std::vector<int>& which = below[size_t(k)];
      bool kept = true;
      for (const int i : which) kept = kept && keepsOpacity(items[i]);
      if (!which.empty()) {
        QPainter p(&image);
        drawUncoveredItems(p, grid, which);
      }
      TileRecipe recipe;
      // The objects left out as hidden take their places among the bitmaps, by order.
      const auto hiddenHere = hiddenInTiles.constFind(grid.topLeft());
      const bool anyHidden = hiddenHere != hiddenInTiles.cend();
      auto nextHidden = anyHidden ? hiddenHere->crbegin() : std::vector<HiddenObject>::const_reverse_iterator();
      const auto hiddenEnd = anyHidden ? hiddenHere->crend() : std::vector<HiddenObject>::const_reverse_iterator();
      auto hiddenBelow = [&](qsizetype order) {
        for (; nextHidden != hiddenEnd && nextHidden->order < order; ++nextHidden)
          appendHidden(recipe, nextHidden->identity, nextHidden->area);
      };
      bool drawnFromPlanes = false;
      for (const int i : which) {
        const DrawItem& item = items[i];
        if (item.planes) {
          drawnFromPlanes = true;
          break;
        }
        if (item.image.isNull() || !item.rect.intersects(grid)) continue;
        hiddenBelow(item.order);
        recipe.push_back(quint64(item.image.cacheKey()));
        recipe.push_back(bitmapPlace(item.rect));
      }
      hiddenBelow(std::numeric_limits<qsizetype>::max());
      if (drawnFromPlanes) recipe.clear();
      made[size_t(k)] = {image, frame, kept, false, std::move(recipe)};
    };
    // A tile under many objects costs as much as a piece many times its size.
    if (missing.size() > 1 && composeWork > kParallelCompositionPixels) {
      ecParallelFor(missing.size(), compose);
    } else {
      for (qsizetype k = 0; k < missing.size(); ++k) compose(k);
    }
    for (qsizetype k = 0; k < missing.size(); ++k) {
      ComposedTile& tile = made[size_t(k)];
      if (tile.image.isNull()) continue;  // out of memory: the parts draw it themselves
      if (const auto old = tileSet->tiles.constFind(missing[k]); old != tileSet->tiles.cend()) {
        if (!old->recipe.empty()) {
          tile.earlier = old->image;
          tile.earlierRecipe = old->recipe;
          tile.earlierKeptOpacity = old->keptOpacity;
        }
        m_tileBytes -= old->bytes();
      }
      m_tileBytes += tile.bytes();
      tileSet->tiles.insert(missing[k], std::move(tile));
    }
  }

  // The sandwiches planned whose tiles below are all composed, as far as the frame's work goes.
  auto isMoving = [&](qsizetype order) { return std::binary_search(movingOrders.begin(), movingOrders.end(), order); };
  if (!planned.isEmpty()) {
    // What lies above is composed from bitmaps alone (drawn source over): their pixels tell where it is inexact.
    auto composesOnItsOwn = [&](const DrawItem& item) { return !item.planes && !item.image.isNull(); };
    auto forEachTileOf = [&](const QRect& area, auto f) {
      for (int ty = int(std::floor(double(area.top()) / tileSide)); ty * tileSide <= area.bottom(); ++ty) {
        for (int tx = int(std::floor(double(area.left()) / tileSide)); tx * tileSide <= area.right(); ++tx) {
          if (!f(tileKey(tx, ty))) return false;
        }
      }
      return true;
    };
    struct Making {
      PlannedSandwich plan;
      std::vector<int> below, above;
      MovingSandwich made;
    };
    std::vector<Making> making;
    // In what the frame's tiles leave of its work; the first frames of a move compose its tiles first.
    qint64 work = tileWork;
    bool planesDrawnApart = false;
    for (const PlannedSandwich& ps : planned) {
      if (workBound > 0 && work > workBound && (!making.empty() || tileWork > 0)) break;
      bool kept = true;
      const bool ready = forEachTileOf(ps.area, [&](quint64 key) {
        const auto it = tileSet->tiles.constFind(key);
        if (it == tileSet->tiles.cend() || it->stale) return false;
        kept = kept && it->keptOpacity;
        return true;
      });
      const qint64 pixels = qint64(ps.area.width()) * ps.area.height();
      if (!ready || m_sandwichBytes + 8 * pixels > m_tileBudget / 2) continue;
      Making m{ps, {}, {}, {}};
      m.made.order = ps.order;
      m.made.area = ps.area;
      m.made.seen = ps.now;
      m.made.usable = true;
      std::vector<int> which;
      liveBins.collect(ps.area, which);
      work += pixels;
      for (const int i : which) {
        const DrawItem& item = items[i];
        const QRect over = item.rect & ps.area;
        if (isMoving(item.order) || over.isEmpty()) continue;
        work += qint64(over.width()) * over.height() / 4;
        if (item.planes) planesDrawnApart = true;
        if (item.order < ps.order) {
          m.below.push_back(i);
          kept = kept && keepsOpacity(item);
        } else {
          m.made.usable = m.made.usable && composesOnItsOwn(item);
          m.above.push_back(i);
          m.made.aboveDrawn |= over;
        }
      }
      m.made.keptOpacity = kept;
      making.push_back(std::move(m));
    }
    if (planesDrawnApart && making.size() > 1) prepareForParallelDrawing(livePlanes);
    auto compose = [&](qsizetype k) {
      Making& m = making[size_t(k)];
      if (!m.made.usable) return;
      const QRect area = m.made.area;
      QImage below(area.size(), QImage::Format_ARGB32_Premultiplied),
          above(area.size(), QImage::Format_ARGB32_Premultiplied);
      if (below.isNull() || above.isNull()) {
        m.made.usable = false;
        return;
      }
      forEachTileOf(area, [&](quint64 key) {
        const QImage& source = tileSet->tiles.constFind(key)->image;
        const QRect tile = tileRectOf(key);
        const QRect part = tile & area;
        for (int y = part.top(); y <= part.bottom(); ++y) {
          std::memcpy(below.scanLine(y - area.top()) + qsizetype(part.left() - area.left()) * 4,
                      source.constScanLine(y - tile.top()) + qsizetype(part.left() - tile.left()) * 4,
                      size_t(part.width()) * 4);
        }
        return true;
      });
      if (!m.below.empty()) {
        QPainter p(&below);
        drawUncoveredItems(p, area, m.below);
      }
      above.fill(Qt::transparent);
      if (!m.above.empty()) {
        QPainter p(&above);
        drawItems(p, area, m.above);
        // Per pixel: how many translucent pixels lie on it (up to 2), or 3 once an opaque one does. A pixel that
        // is transparent changes nothing; an opaque one sets what follows whatever lies below; one translucent
        // over transparent is itself. Only two or more translucent, with no opaque, round otherwise.
        std::vector<quint8> seen(size_t(area.width()) * size_t(area.height()), 0);
        for (const int i : m.above) {
          const DrawItem& item = items[i];
          const QRect over = item.rect & area;
          for (int y = over.top(); y <= over.bottom(); ++y) {
            const QRgb* source = reinterpret_cast<const QRgb*>(item.image.constScanLine(y - item.rect.top())) +
                                 (over.left() - item.rect.left());
            quint8* state =
                seen.data() + size_t(y - area.top()) * size_t(area.width()) + size_t(over.left() - area.left());
            for (int x = 0; x < over.width(); ++x) {
              const QRgb pixel = source[x];
              if (pixel == 0) continue;
              if (qAlpha(pixel) == 255)
                state[x] = 3;
              else if (state[x] < 2)
                ++state[x];
            }
          }
        }
        constexpr int block = 16;
        for (int by = 0; by < area.height(); by += block) {
          for (int bx = 0; bx < area.width(); bx += block) {
            const int w = std::min(block, area.width() - bx), h = std::min(block, area.height() - by);
            bool inexact = false;
            for (int y = by; y < by + h && !inexact; ++y) {
              const quint8* state = seen.data() + size_t(y) * size_t(area.width()) + size_t(bx);
              inexact = std::find(state, state + w, quint8(2)) != state + w;
            }
            if (inexact) m.made.inexact += QRect(area.left() + bx, area.top() + by, w, h);
          }
        }
      }
      m.made.below = below;
      m.made.above = above;
    };
    if (making.size() > 1 && work - tileWork > kParallelCompositionPixels) {
      ecParallelFor(qsizetype(making.size()), compose);
    } else {
      for (size_t k = 0; k < making.size(); ++k) compose(qsizetype(k));
    }
    for (Making& m : making) {
      if (!m.made.usable) m.made.below = m.made.above = QImage();
      m_sandwichBytes += m.made.below.sizeInBytes() + m.made.above.sizeInBytes();
      m_sandwiches.insert(m.plan.key, std::move(m.made));
    }
  }

  // Pieces are drawn in parts spread over threads; each part paints straight into its piece's memory. With
  // tiles, each part lies within one and starts as its copy.
  QList<Tile> tiles;
  qint64 totalPixels = 0;
  std::vector<std::atomic<int>> tilesLeft(size_t(valid.size()));
  for (qsizetype v = 0; v < valid.size(); ++v) {
    const CanvasPiece& piece = valid[v];
    const QSize size = piece.image->size();
    // Detached here, once: the parts write through views on the same memory.
    uchar* bits = piece.image->bits();
    const qsizetype bpl = piece.image->bytesPerLine();
    totalPixels += qint64(size.width()) * size.height();
    auto add = [&](const QRect& part) {
      tiles.append({bits, bpl, piece.origin, part, piece.fill ? &piece.fill : nullptr, int(v)});
      tilesLeft[size_t(v)]++;
    };
    if (tileSet) {
      const QRect r(piece.origin, size);
      for (int y = int(std::floor(double(r.top()) / tileSide)) * tileSide; y <= r.bottom(); y += tileSide) {
        for (int x = int(std::floor(double(r.left()) / tileSide)) * tileSide; x <= r.right(); x += tileSide) {
          add((QRect(x, y, tileSide, tileSide) & r).translated(-piece.origin));
        }
      }
      continue;
    }
    const int side = qint64(size.width()) * size.height() > 4 * 256 * 256 ? 256 : std::max(size.width(), size.height());
    for (int y = 0; y < size.height(); y += side) {
      for (int x = 0; x < size.width(); x += side) add(QRect(x, y, std::min(side, size.width() - x), std::min(side, size.height() - y)));
    }
  }
  // Parts within the sandwich of one moving object, and met by no other moving object, are drawn from it.
  if (!m_sandwiches.isEmpty() && tileSet == &m_movingTiles) {
    std::vector<int> movingItems;
    std::vector<std::pair<const MovingSandwich*, int>> uses;
    for (int i = 0; i < int(items.size()); ++i) {
      if (!isMoving(items[i].order)) continue;
      movingItems.push_back(i);
      const auto it = m_sandwiches.constFind(objects[items[i].order].get());
      if (it != m_sandwiches.cend() && it->usable && it->order == items[i].order && it->area.contains(items[i].rect))
        uses.push_back({&*it, i});
    }
    if (!uses.empty()) {
      QList<Tile> split;
      split.reserve(tiles.size());
      for (const Tile& tile : tiles) {
        const QRect grid = tile.part.translated(tile.origin);
        // Each pixel from a sandwich that holds it and that no other moving object meets; the rest as usual.
        QRegion rest(grid);
        for (const auto& [sandwich, item] : uses) {
          const QRect inside = sandwich->area & grid;
          if (inside.isEmpty() || !rest.intersects(inside)) continue;
          QRegion drawn = rest & QRegion(inside);
          for (const int i : movingItems) {
            if (i != item && items[i].rect.intersects(inside)) drawn -= QRegion(items[i].rect);
          }
          for (const QRect& r : drawn) {
            Tile part = tile;
            part.part = r.translated(-tile.origin);
            part.sandwich = sandwich;
            part.movingItem = item;
            split.append(part);
          }
          rest -= drawn;
          if (rest.isEmpty()) break;
        }
        for (const QRect& r : rest) {
          Tile part = tile;
          part.part = r.translated(-tile.origin);
          split.append(part);
        }
      }
      tiles = split;
      for (auto& left : tilesLeft) left = 0;
      for (const Tile& tile : tiles) tilesLeft[size_t(tile.piece)]++;
    }
  }
  for (Tile& tile : tiles) {
    const QRect grid = tile.part.translated(tile.origin);
    if (tile.sandwich) {
      const auto& s = *static_cast<const MovingSandwich*>(tile.sandwich);
      const DrawItem& moving = items[tile.movingItem];
      m_lastAroundMovingPixels += qint64(grid.width()) * grid.height();
      if (!s.keptOpacity || !keepsOpacity(moving)) m_lastKeptOpacity = false;
      if (moving.rect.intersects(grid)) tile.items.push_back(tile.movingItem);
      const QRect over = moving.rect & grid, above = s.aboveDrawn & grid;
      tile.cost = qint64(grid.width()) * grid.height() / 4 +
                  qint64(over.width()) * over.height() * (moving.planes ? 4 : 1) +
                  qint64(above.width()) * above.height();
      if (s.inexact.intersects(grid)) {
        for (const QRect& r : s.inexact.intersected(grid)) {
          std::vector<int> meeting, drawn;
          liveBins.collect(r, meeting);
          for (const int i : meeting) {
            if (i == tile.movingItem ||
                (items[i].order > s.order && !isMoving(items[i].order) && items[i].rect.intersects(r)))
              drawn.push_back(i);
          }
          for (const int i : drawn) tile.cost += qint64((items[i].rect & r).width()) * (items[i].rect & r).height();
          tile.redrawn.push_back({r, std::move(drawn)});
        }
      }
      continue;
    }
    liveBins.collect(grid, tile.items);
    if (tileSet) {
      const quint64 key = tileKey(int(std::floor(double(grid.left()) / tileSide)), int(std::floor(double(grid.top()) / tileSide)));
      const auto it = tileSet->tiles.constFind(key);
      const auto every = tileSet == &m_movingTiles ? m_allTiles.tiles.constFind(key) : m_allTiles.tiles.cend();
      if (it != tileSet->tiles.cend()) {
        // Composed now or before, or stale and pending.
        tile.from = &it->image;
        if (!it->keptOpacity) m_lastKeptOpacity = false;
      } else if (deferred.contains(key) && every != m_allTiles.tiles.cend()) {
        // Below moving objects: meanwhile everything as it was, the moving ones where they were.
        tile.from = &every->image;
        if (!every->keptOpacity) m_lastKeptOpacity = false;
      } else if (deferred.contains(key)) {
        tile.scaled = !m_previousTiles.tiles.isEmpty() && m_previousScale > 0;
        m_lastKeptOpacity = false;
      } else {
        // Its tile could not be kept: what lies below is drawn here.
        std::vector<int> below;
        belowBins.collect(grid, below);
        for (const int i : below) {
          if (!keepsOpacity(items[i])) m_lastKeptOpacity = false;
        }
        tile.items.insert(tile.items.begin(), below.begin(), below.end());
      }
    }
    // What a part costs: its pixels filled, and each item's pixels over it (those drawn from planes more).
    tile.cost = tile.fill ? qint64(grid.width()) * grid.height() / 4 : 0;
    for (const int i : tile.items) {
      const qint64 over = qint64((items[i].rect & grid).width()) * (items[i].rect & grid).height();
      tile.cost += items[i].planes ? 4 * over : over;
    }
  }
  // Dearest first, so that no thread is left with a dear part at the end.
  std::stable_sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) { return a.cost > b.cost; });
  auto drawTile = [&](const Tile& tile) {
    QImage view(tile.bits + qsizetype(tile.part.y()) * tile.bytesPerLine + qsizetype(tile.part.x()) * 4, tile.part.width(),
                tile.part.height(), tile.bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    const QRect grid = tile.part.translated(tile.origin);
    if (tile.sandwich) {
      // What lies below the object, the object, what lies above it.
      const auto& s = *static_cast<const MovingSandwich*>(tile.sandwich);
      const QPoint at = grid.topLeft() - s.area.topLeft();
      for (int y = 0; y < grid.height(); ++y) {
        std::memcpy(view.scanLine(y), s.below.constScanLine(at.y() + y) + qsizetype(at.x()) * 4,
                    size_t(grid.width()) * 4);
      }
      const QRect above = s.aboveDrawn & grid;
      if (tile.items.empty() && above.isEmpty()) return;
      QPainter p(&view);
      drawItems(p, grid, tile.items);
      if (!above.isEmpty()) p.drawImage(above.topLeft() - grid.topLeft(), s.above, above.translated(-s.area.topLeft()));
      for (const auto& [r, drawn] : tile.redrawn) {
        const QPoint from = r.topLeft() - s.area.topLeft(), to = r.topLeft() - grid.topLeft();
        for (int y = 0; y < r.height(); ++y) {
          std::memcpy(view.scanLine(to.y() + y) + qsizetype(to.x()) * 4,
                      s.below.constScanLine(from.y() + y) + qsizetype(from.x()) * 4, size_t(r.width()) * 4);
        }
        p.setClipRect(r.translated(-grid.topLeft()));
        drawItems(p, grid, drawn);
      }
      return;
    }
    if (tile.from) {
      const QImage& source = *tile.from;
      const QPoint at = grid.topLeft() - QPoint(int(std::floor(double(grid.left()) / tileSide)) * tileSide,
                                                int(std::floor(double(grid.top()) / tileSide)) * tileSide);
      for (int y = 0; y < grid.height(); ++y) {
        std::memcpy(view.scanLine(y), source.constScanLine(at.y() + y) + qsizetype(at.x()) * 4, size_t(grid.width()) * 4);
      }
    } else if (tile.fill) {
      (*tile.fill)(view, grid.topLeft());
    }
    if (tile.scaled) {
      // Old grid pixel d0 lies at (d0 - old phase) × ratio + phase on this one.
      const double ratio = scale / m_previousScale;
      QPainter p(&view);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.translate(phase.x() - grid.left(), phase.y() - grid.top());
      p.scale(ratio, ratio);
      p.translate(-m_previousPhase.x(), -m_previousPhase.y());
      const QRectF old = p.transform().inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(grid.size())));
      const int x0 = int(std::floor(old.left() / tileSide)), x1 = int(std::floor(old.right() / tileSide));
      const int y0 = int(std::floor(old.top() / tileSide)), y1 = int(std::floor(old.bottom() / tileSide));
      for (int ty = y0; ty <= y1; ++ty) {
        for (int tx = x0; tx <= x1; ++tx) {
          const auto it = m_previousTiles.tiles.constFind(tileKey(tx, ty));
          if (it != m_previousTiles.tiles.cend()) p.drawImage(QPointF(tx * tileSide, ty * tileSide), it->image);
        }
      }
    }
    if (tile.items.empty()) return;
    QPainter p(&view);
    drawUncoveredItems(p, grid, tile.items);
  };
  // Complete pieces go to the caller from its own thread, between the parts it draws itself.
  QMutex completedMutex;
  std::vector<int> completed;
  const std::thread::id caller = std::this_thread::get_id();
  auto handOverCompleted = [&] {
    std::vector<int> now;
    {
      QMutexLocker locker(&completedMutex);
      now.swap(completed);
    }
    for (const int v : now) {
      handedOver[size_t(validIndex[v])] = true;
      pieceDrawn(validIndex[v]);
    }
  };
  auto drawAndHandOver = [&](const Tile& tile) {
    drawTile(tile);
    if (!pieceDrawn) return;
    if (tilesLeft[size_t(tile.piece)].fetch_sub(1) == 1) {
      QMutexLocker locker(&completedMutex);
      completed.push_back(tile.piece);
    }
    if (std::this_thread::get_id() == caller) handOverCompleted();
  };
  if (tiles.size() > 1 && totalPixels > kParallelCompositionPixels) {
    ecParallelFor(tiles.size(), [&](qsizetype i) { drawAndHandOver(tiles[i]); });
  } else {
    for (const Tile& t : tiles) drawAndHandOver(t);
  }
  if (pieceDrawn) handOverCompleted();

  if (m_pendingTiles.isEmpty() && tileSet == &m_allTiles) dropTiles(m_previousTiles);
  // Tiles over their budget: those used longest ago go first, never one of this frame.
  if (m_tileBytes > m_tileBudget) {
    QList<std::tuple<quint64, TileSet*, quint64>> byAge;
    for (TileSet* set : {&m_previousTiles, &m_allTiles, &m_movingTiles}) {
      for (auto it = set->tiles.cbegin(); it != set->tiles.cend(); ++it) {
        // The last zoom's go first.
        if (it->lastUse != frame) byAge.append({set == &m_previousTiles ? 0 : it->lastUse, set, it.key()});
      }
    }
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    const qint64 keep = m_tileBudget / 4 * 3;
    for (const auto& [use, set, key] : byAge) {
      if (m_tileBytes <= keep) break;
      const auto it = set->tiles.constFind(key);
      m_tileBytes -= it->bytes();
      set->tiles.erase(it);
    }
  }
  // Over the budget: the bitmaps used longest ago go first, never one this frame drew, down to three
  // quarters of it, so that the next frames need not sort them all again.
  if (m_bitmapBytes > m_bitmapBudget || m_bitmaps.size() > 2 * objects.size() + 256) {
    const qint64 keep = m_bitmapBudget / 4 * 3;
    QList<std::pair<quint64, qint64>> byAge;
    for (auto it = m_bitmaps.cbegin(); it != m_bitmaps.cend(); ++it) {
      if (it->lastUse != frame) byAge.append({it->lastUse, it.key()});
    }
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [use, id] : byAge) {
      if (m_bitmapBytes <= keep && m_bitmaps.size() <= 2 * objects.size() + 256) break;
      const auto it = m_bitmaps.constFind(id);
      m_bitmapBytes -= it->image.sizeInBytes();
      m_bitmaps.erase(it);
      m_bitmapsLetGo = true;
      ++m_bitmapsEpoch;
    }
  }
  // Their work over all the frame took, so the share covers the rest.
  if (measured) {
    const double ms = std::max(0.05, double(frameTime.nsecsElapsed()) / 1e6);
    const double rate = double(tileWork) / ms;
    m_tileWorkPerMs = m_tileWorkPerMs > 0 ? (m_tileWorkPerMs + rate) / 2 : rate;
  }
}

void ECCompositor::releaseDroppedImages() {
  for (auto& images : m_droppedImages) ecReleaseElsewhere(std::move(images));
  m_droppedImages.clear();
}
