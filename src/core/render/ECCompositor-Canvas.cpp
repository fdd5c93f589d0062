// The interactive canvas: objects kept as bitmaps at the view's device grid, blitted in z order, so a drag
// or a selection change re-fills only the objects that changed.

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECClassInfo.h"
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECRenderPlanner.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"

#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>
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
// Bitmaps up to this size are drawn on a thread's shared scratch image and copied out.
constexpr qint64 kScratchPixels = qint64(512) * 512;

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

// Whether planes draw the same at any device scale: paths in plain colours only. Raster planes are made at
// the scale, gradients and textures may be, and an object's own content may choose by it.
bool isScaleFree(const ECPlaneList& planes) {
  auto plain = [](const QBrush& b) { return b.style() == Qt::NoBrush || b.style() == Qt::SolidPattern; };
  for (const ECPlane& p : planes.planes()) {
    if (p.kind != ECPlane::Path || !plain(p.brush) || !plain(p.pen.brush())) return false;
  }
  return true;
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
void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  });
#endif
}

struct DrawItem {
  QRect rect;
  QImage image;
  const ECPlaneList* planes = nullptr;
};

struct Tile {
  uchar* bits;    // of the whole piece
  qsizetype bytesPerLine;
  QPoint origin;  // of the whole piece
  QRect part;     // within the piece's image
  const std::function<void(QImage&, const QPoint&)>* fill;
  int piece;  // among the valid pieces
  std::vector<int> items = {};
  qint64 cost = 0;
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
  m_bitmaps.clear();
  m_bitmapBytes = 0;
  m_bitmapScale = 0;
}

void ECCompositor::canvasObjectsDidMove(const QList<std::pair<const ECBaseObject*, qint64>>& objectsWithMagicBefore,
                                        const QPointF& delta) {
  if (!std::isfinite(delta.x()) || !std::isfinite(delta.y())) return;
  const auto container = m_container.lock();
  if (!container) return;
  // Raster planes are cut to the canvas (the canvas renders' area of interest): a bitmap with any is moved
  // only while its planes stay clear of the edges, before and after, so no cut could have happened or be
  // undone. Vector planes are never cut.
  const double scale = m_bitmapScale;
  const double margin = scale > 0 ? 2 / scale : 0;
  const QRectF inner = QRectF(QPointF(0, 0), container->size()).adjusted(margin, margin, -margin, -margin);
  const QPointF device = delta * scale;
  for (const auto& [object, before] : objectsWithMagicBefore) {
    if (!object) continue;
    const qint64 after = object->contentIsDirtyMagicNumber();
    if (after == before) continue;
    const qint64 id = object->objectIdentity();
    if (const auto g = m_geometry.find(id); g != m_geometry.end() && g->magic == before) {
      g->magic = after;
      if (g->outline) g->outline = g->outline->translated(delta);
      if (g->mask && *g->mask) g->mask = std::optional<QRectF>((*g->mask)->translated(delta));
      if (g->drawn) g->drawn = g->drawn->translated(delta);
    }
    const auto b = m_bitmaps.find(id);
    if (b == m_bitmaps.end() || b->magic != before || !(scale > 0)) continue;
    const QRectF next = b->canvasBounds.translated(delta);
    const bool clear = !b->rasterPlanes || (inner.contains(b->canvasBounds) && inner.contains(next));
    if (b->fromPlanes || b->image.isNull() || b->rect.isEmpty() || !clear || !drawsTheSameWhereverItIs(*object)) {
      continue;
    }
    b->moved += device;
    const QPoint whole(int(std::lround(b->moved.x())), int(std::lround(b->moved.y())));
    b->rect = b->madeRect.translated(whole);
    b->placedRounded = std::abs(b->moved.x() - whole.x()) > 1e-6 || std::abs(b->moved.y() - whole.y()) > 1e-6;
    b->canvasBounds = next;
    b->magic = after;
  }
}

void ECCompositor::settleMovedCanvasBitmaps() {
  for (auto it = m_bitmaps.begin(); it != m_bitmaps.end(); ++it) {
    if (it->placedRounded) it->magic = 0;
  }
}

void ECCompositor::setCanvasBitmapBudget(qint64 bytes) {
  m_bitmapBudget = std::max<qint64>(0, bytes);
  if (m_bitmapBytes > m_bitmapBudget) dropCanvasBitmaps();
}

void ECCompositor::drawObjectsOverCanvasPieces(const QList<CanvasPiece>& pieces, double scale, const QPointF& phase,
                                               const std::function<void(qsizetype)>& pieceDrawn) {
  keepFreedMemoryForReuse();
  m_lastLiveCount = 0;
  m_lastKeptOpacity = true;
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
    dropCanvasBitmaps();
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
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const CanvasPiece& piece = pieces[i];
    if (!piece.image || piece.image->isNull() || piece.image->format() != QImage::Format_ARGB32_Premultiplied) continue;
    valid.append(piece);
    validIndex.append(i);
    const QRect r(piece.origin, piece.image->size());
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

  // Which objects meet the pieces, and which of those need their bitmap (re)made. The index of drawn bounds
  // names the candidates; objects without a fresh entry are judged by their drawn bounds before their planes
  // are built. A bitmap reaches at most a few pixels past its object's drawn bounds.
  syncIndex(m_drawIndex, &ECCompositor::cachedDrawnBounds);
  const QList<ECRef<ECBaseObject>> objects = m_drawIndex.objects;
  std::vector<qsizetype> candidates;
  {
    const double reach = 5 / scale;
    for (const QRect& r : wanted) {
      const QRectF c((r.left() - phase.x()) / scale, (r.top() - phase.y()) / scale, r.width() / scale, r.height() / scale);
      m_drawIndex.index.appendOrdersMeeting(c.adjusted(-reach, -reach, reach, reach), candidates);
    }
    ECObjectBoundsIndex::sortOrders(candidates);
  }
  QList<qsizetype> order;  // indices into objects, back to front
  ECBaseObjectList stale;
  QList<qsizetype> staleIndex;
  qint64 bytesInUse = 0;
  for (const qsizetype i : candidates) {
    const auto& o = objects[i];
    const auto found = m_bitmaps.find(o->objectIdentity());
    if (found != m_bitmaps.end() && found->magic == o->contentIsDirtyMagicNumber()) {
      if (!isWanted(found->rect)) continue;
      found->lastUse = frame;
      bytesInUse += found->image.sizeInBytes();
      order.append(i);
      continue;
    }
    const QRectF drawn = cachedDrawnBounds(*o);
    if (drawn.isEmpty() || !isWanted(gridRect(drawn, scale, phase).adjusted(-2, -2, 2, 2))) continue;
    stale.append(o);
    staleIndex.append(i);
    order.append(i);
  }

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
    const bool keepsPlanes = m_renderingMode != 1;
    QList<ECPlaneList> planes(stale.size());
    ECBaseObjectList toBuild;
    QList<qsizetype> toBuildIndex;
    for (qsizetype k = 0; k < stale.size(); ++k) {
      const auto kept = keepsPlanes ? m_scaleFreePlanes.constFind(stale[k]->objectIdentity()) : m_scaleFreePlanes.constEnd();
      if (kept != m_scaleFreePlanes.constEnd() && kept->magic == stale[k]->contentIsDirtyMagicNumber() && kept->mode == m_renderingMode) {
        planes[k] = kept->planes;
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
    struct Job {
      qsizetype k;
      QRect rect;
      QImage image;
    };
    QList<Job> jobs;
    qint64 planned = bytesInUse;
    for (qsizetype k = 0; k < stale.size(); ++k) {
      const auto& o = stale[k];
      BitmapEntry e;
      e.magic = o->contentIsDirtyMagicNumber();
      e.lastUse = frame;
      const QRectF bounds = planes[k].bounds();
      e.rect = bounds.isEmpty() ? QRect() : gridRect(bounds, scale, phase);
      e.madeRect = e.rect;
      e.canvasBounds = bounds;
      e.rasterPlanes = std::any_of(planes[k].planes().begin(), planes[k].planes().end(), [](const ECPlane& p) { return p.isRaster(); });
      const qint64 pixels = qint64(e.rect.width()) * e.rect.height();
      const qint64 bytes = pixels * 4;
      if (const auto old = m_bitmaps.constFind(o->objectIdentity()); old != m_bitmaps.constEnd()) {
        m_bitmapBytes -= old->image.sizeInBytes();
        m_bitmaps.erase(old);
      }
      if (e.rect.isEmpty() || planes[k].isEmpty()) {
        m_bitmaps.insert(o->objectIdentity(), e);
        continue;
      }
      if (pixels > kMaximumBitmapPixels || blendsWithBackdrop(*o, planes[k])) {
        e.fromPlanes = true;
        e.planes = planes[k];
        m_bitmaps.insert(o->objectIdentity(), e);
        continue;
      }
      if (planned + bytes > m_bitmapBudget) {
        // Not kept: drawn from its planes this time, and given another chance next time.
        e.fromPlanes = true;
        e.planes = planes[k];
        e.magic = 0;
        transient.insert(o->objectIdentity(), e);
        continue;
      }
      planned += bytes;
      m_bitmaps.insert(o->objectIdentity(), e);
      jobs.append({k, e.rect, QImage()});
    }
    if (!jobs.isEmpty()) {
      // Each thread draws the jobs it takes through one painter on a scratch image of its own: setting up a
      // paint engine costs about as much as drawing a small shape. Large ones get an image and painter of
      // their own. The largest go first, so no thread is left with a big one at the end.
      qint64 jobPixels = 0;
      std::vector<qsizetype> byCost(size_t(jobs.size()));
      for (qsizetype i = 0; i < jobs.size(); ++i) {
        const qint64 pixels = qint64(jobs[i].rect.width()) * jobs[i].rect.height();
        jobPixels += pixels;
        byCost[size_t(i)] = i;
      }
      std::stable_sort(byCost.begin(), byCost.end(), [&](qsizetype a, qsizetype b) {
        return qint64(jobs[a].rect.width()) * jobs[a].rect.height() > qint64(jobs[b].rect.width()) * jobs[b].rect.height();
      });
      std::atomic<qsizetype> next{0};
      auto rasterizeJobs = [&](qsizetype) {
        QImage scratch;
        QPainter shared;
        for (qsizetype n = next.fetch_add(1); n < jobs.size(); n = next.fetch_add(1)) {
          Job& job = jobs[byCost[size_t(n)]];
          const QRect area(QPoint(0, 0), job.rect.size());
          // The scratch image is made for the first job that fits one, the largest this thread takes.
          if (qint64(area.width()) * area.height() <= kScratchPixels && (scratch.width() < area.width() || scratch.height() < area.height())) {
            if (shared.isActive()) shared.end();
            scratch = QImage(area.size().expandedTo(scratch.size()), QImage::Format_ARGB32_Premultiplied);
            if (!scratch.isNull()) shared.begin(&scratch);
          }
          if (shared.isActive() && area.width() <= scratch.width() && area.height() <= scratch.height()) {
            shared.resetTransform();
            shared.setClipping(false);
            shared.setCompositionMode(QPainter::CompositionMode_Source);
            shared.fillRect(area, Qt::transparent);
            shared.setCompositionMode(QPainter::CompositionMode_SourceOver);
            shared.setClipRect(area);
            setUpGridPainter(shared, job.rect.topLeft(), scale, phase);
            planes[job.k].draw(shared);
            job.image = scratch.copy(area);
            continue;
          }
          QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
          if (image.isNull()) continue;
          image.fill(Qt::transparent);
          QPainter p(&image);
          setUpGridPainter(p, job.rect.topLeft(), scale, phase);
          planes[job.k].draw(p);
          p.end();
          job.image = image;
        }
      };
      if (jobs.size() > 1 && jobPixels > kParallelPixels / 2) {
        // Planes kept from an earlier frame were drawn then already; only new ones build their shared parts.
        QList<ECPlaneList> fresh;
        for (const qsizetype k : toBuildIndex) fresh.append(planes[k]);
        if (!fresh.isEmpty()) prepareForParallelDrawing(fresh);
        ecParallelFor(std::min<qsizetype>(jobs.size(), std::max(1, QThread::idealThreadCount())), rasterizeJobs);
      } else {
        rasterizeJobs(0);
      }
      for (const Job& job : jobs) {
        BitmapEntry& e = m_bitmaps[stale[job.k]->objectIdentity()];
        if (job.image.isNull()) {
          // Out of memory for this one: draw it from its planes.
          e.fromPlanes = true;
          e.planes = planes[job.k];
          continue;
        }
        e.image = job.image;
        m_bitmapBytes += job.image.sizeInBytes();
      }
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
    if (e->rect.isEmpty() || !isWanted(e->rect)) continue;
    if (e->fromPlanes) {
      items.append({e->rect, QImage(), &e->planes});
      livePlanes.append(e->planes);
      // Content draws as it likes; only the plain modes are vouched for.
      for (const ECPlane& plane : e->planes.planes()) {
        if (plane.kind == ECPlane::Content || !keepsOpaqueBackdrop(plane.compositionMode)) m_lastKeptOpacity = false;
      }
    } else if (!e->image.isNull()) {
      items.append({e->rect, e->image, nullptr});
    }
  }
  m_lastLiveCount = int(livePlanes.size());

  // Pieces are drawn in parts spread over threads; each part paints straight into its piece's memory.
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
    const int side = qint64(size.width()) * size.height() > 4 * 256 * 256 ? 256 : std::max(size.width(), size.height());
    for (int y = 0; y < size.height(); y += side) {
      for (int x = 0; x < size.width(); x += side) {
        tiles.append({bits, bpl, piece.origin, QRect(x, y, std::min(side, size.width() - x), std::min(side, size.height() - y)),
                      piece.fill ? &piece.fill : nullptr, int(v)});
        tilesLeft[size_t(v)]++;
      }
    }
  }
  RectBins itemBins(all, 128);
  for (int i = 0; i < int(items.size()); ++i) itemBins.insert(items[i].rect, i);
  for (Tile& tile : tiles) {
    const QRect grid = tile.part.translated(tile.origin);
    itemBins.collect(grid, tile.items);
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
    if (tile.fill) (*tile.fill)(view, grid.topLeft());
    if (tile.items.empty()) return;
    QPainter p(&view);
    for (const int i : tile.items) {
      const DrawItem& item = items[i];
      if (!item.rect.intersects(grid)) continue;
      if (item.planes) {
        p.save();
        setUpGridPainter(p, grid.topLeft(), scale, phase);
        item.planes->draw(p);
        p.restore();
      } else {
        p.drawImage(item.rect.topLeft() - grid.topLeft(), item.image);
      }
    }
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
    if (!livePlanes.isEmpty()) prepareForParallelDrawing(livePlanes);
    ecParallelFor(tiles.size(), [&](qsizetype i) { drawAndHandOver(tiles[i]); });
  } else {
    for (const Tile& t : tiles) drawAndHandOver(t);
  }
  if (pieceDrawn) handOverCompleted();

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
    }
  }
}
