// Pointer input: clicks, handles, drags of objects, guides and marquees, snapping, nudging, gestures.
//
// Every drag starts from a snapshot of what it changes. While the pointer moves, each step puts the
// snapshot back and applies the whole change from the start, with undo registration off; mouse-up does
// the same once with registration on inside one undo group, so a drag is exactly one undo step, and a
// cancel only needs to put the snapshot back.

#include "ECBaseSmartGrid.h"
#include "ECCanvasRootLayer.h"
#include "ECCanvasRootLayerPrivate.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECObjectsContainerRulerGuide.h"
#include "ECParallel.h"
#include "ECPathObject.h"
#include "ECUndoManager.h"

#include <QTimer>
#include <algorithm>
#include <limits>
#include <cmath>
#include <numbers>

namespace ECCanvasGeometry {
// Gives the point of a handle on a rectangle in whatever space the rectangle is in; callers map
// the result themselves. Any value that isn't one of the eight edge and corner handles gives the
// centre.
QPointF handlePointInRect(const QRectF& r, int handle) {
  switch (handle) {
    case ECCanvasRootLayer::TopLeftHandle: return r.topLeft();
    case ECCanvasRootLayer::TopHandle: return QPointF(r.center().x(), r.top());
    case ECCanvasRootLayer::TopRightHandle: return r.topRight();
    case ECCanvasRootLayer::RightHandle: return QPointF(r.right(), r.center().y());
    case ECCanvasRootLayer::BottomRightHandle: return r.bottomRight();
    case ECCanvasRootLayer::BottomHandle: return QPointF(r.center().x(), r.bottom());
    case ECCanvasRootLayer::BottomLeftHandle: return r.bottomLeft();
    case ECCanvasRootLayer::LeftHandle: return QPointF(r.left(), r.center().y());
    default: return r.center();
  }
}

// Steps four places round the ring of eight handles, so it depends on their values running
// consecutively round the rectangle. LeftHandle, seven places after TopLeftHandle, gives (7 + 4) %
// 8 = 3, which is RightHandle. Values outside the ring come back unchanged.
int oppositeHandle(int handle) {
  if (handle < ECCanvasRootLayer::TopLeftHandle || handle > ECCanvasRootLayer::LeftHandle) return handle;
  return (handle - ECCanvasRootLayer::TopLeftHandle + 4) % 8 + ECCanvasRootLayer::TopLeftHandle;
}

// Decides what Command does at mouse-down: on an edge handle it starts a skew, on a corner the
// drag stays a resize.
bool isCornerHandle(int handle) {
  return handle == ECCanvasRootLayer::TopLeftHandle || handle == ECCanvasRootLayer::TopRightHandle ||
         handle == ECCanvasRootLayer::BottomRightHandle || handle == ECCanvasRootLayer::BottomLeftHandle;
}
}  // namespace ECCanvasGeometry

using namespace ECCanvasGeometry;

namespace {
constexpr double kRotationHandleDistance = 20;  // view points above the top edge
constexpr double kGuideHitDistance = 3;         // view points
constexpr double kMinimumSide = 1;              // canvas points

// A group fails this even when it supports rotation, so a lone selected group is handled like a
// multiple selection: through its upright bounds and not through a frame of its own.
bool isRotatableSingle(const ECBaseObject& o) { return o.supportsRotation() && !dynamic_cast<const ECGroupObject*>(&o); }

// The result for one axis. offset is line minus candidate, so adding it to the unsnapped position
// lands on the line. line is kept for drawing the guide line. Both mean something only while
// snapped is true.
struct AxisSnap {
  double offset = 0;
  bool snapped = false;
  double line = 0;
};

// The smallest move that puts one of candidates on one of the lines (the lists taken as one, in turn: first,
// the binned ones or else whole, last), within threshold; of equally near ones, the last.
AxisSnap snapAxis(const QList<double>& candidates, const QList<double>& first, const ECCanvasSnapLines* binned,
                  const QList<double>* whole, const QList<double>& last, double threshold) {
  AxisSnap best;
  double bestDistance = threshold;
  auto consider = [&](double l, double c) {
    const double d = std::abs(l - c);
    if (d <= bestDistance) {
      bestDistance = d;
      best = {l - c, true, l};
    }
  };
  for (double c : candidates) {
    for (double l : first) consider(l, c);
    if (binned) {
      // The limit passed is the best distance so far, not the threshold, so each hit narrows the
      // search. nearest() settles ties by list order, which makes this branch agree with the loop
      // over the whole list below.
      if (const auto l = binned->nearest(c, bestDistance)) consider(*l, c);
    } else if (whole) {
      for (double l : *whole) consider(l, c);
    }
    for (double l : last) consider(l, c);
  }
  return best;
}

// The result lies between -180 and 180 and grows clockwise where y points down. Callers use
// differences of two such angles, so the place of zero doesn't matter.
double angleDegrees(const QPointF& v) { return std::atan2(v.y(), v.x()) * 180 / std::numbers::pi; }

// Shears a path's nodes in canvas space about an anchor line.
void shearPath(ECPathObject& path, const QTransform& canvasShear) {
  const QList<ECPathSubpath> subpaths = path.subpaths();
  if (subpaths.isEmpty() || subpaths.first().nodes.isEmpty()) return;
  // Node space and canvas differ by a translation for paths (their frame stays upright).
  const auto firstObject = path.nodeAt(0, 0);
  if (!firstObject) return;
  // The translation is measured on the first node: its place on the canvas, taken through the
  // object's transform, less its stored position in the subpaths. This holds for all nodes only
  // while the two spaces differ by nothing but a shift.
  const QPointF offset = path.objectToCanvasTransform().map(firstObject->position) - subpaths.first().nodes.first().position;
  const QTransform toCanvas = QTransform::fromTranslate(offset.x(), offset.y());
  // Qt applies the leftmost matrix first: node space to canvas, the shear there, then back to node
  // space. In another order the shear's anchor line would lie in the wrong space.
  const QTransform t = toCanvas * canvasShear * toCanvas.inverted();
  QList<ECPathSubpath> next = subpaths;
  for (auto& sub : next) {
    // The in and out handles are absolute points like the position, so all three go through the
    // same transform. The node type is carried over unchanged.
    for (auto& n : sub.nodes) n = {t.map(n.position), t.map(n.inHandle), t.map(n.outHandle), n.type};
  }
  path.setSubpaths(next);
}
}  // namespace

// --- Handles -----------------------------------------------------------------------------------------------------

namespace {
// The first rectangle replaces the null one and isn't united with it. An empty list gives a null
// rectangle.
QRectF boundsOfObjects(const ECBaseObjectList& objects) {
  QRectF bounds;
  for (const auto& o : objects) {
    const QRectF r = o->maskRect();
    bounds = bounds.isNull() ? r : bounds.united(r);
  }
  return bounds;
}
}  // namespace

// The union is worked out once and kept with the selection's measures, so hovering, which asks for
// handles at each pointer move, doesn't measure every selected object again. It is measured anew
// whenever the kept value is empty.
QRectF ECCanvasRootLayer::selectionBounds() const {
  SelectionMeasures& m = selectionMeasures(true);
  if (!m.bounds) m.bounds = boundsOfObjects(m.roots);
  return *m.bounds;
}

// The range check comes first because the handle is used as an index into the array of points. An
// empty result means either no such handle or no handles shown at present.
std::optional<QPointF> ECCanvasRootLayer::pointOfHandle(Handle handle) const {
  if (handle <= NoHandle || handle > RotationHandle) return std::nullopt;
  return pointsOfHandles()[handle];
}

// All handles are worked out together, so hit testing measures the selection once and not once per
// handle. Entries stay empty while handles aren't shown. A caller passing bounds gets the
// selection's bounds even then.
ECCanvasRootLayer::HandlePoints ECCanvasRootLayer::pointsOfHandles(QRectF* bounds) const {
  HandlePoints points;
  const bool shown = m_container && m_userEditible && !m_toolMode && !m_selection.isEmpty();
  if (!shown && !bounds) return points;
  const ECBaseObjectList roots = allSelectedRootObjects();
  const bool single = m_selection.size() == 1 && isRotatableSingle(*m_selection.first());
  // A single rotatable object takes its handles from its own frame, so the union is measured for
  // it only when the caller wants it.
  const QRectF united = bounds || !single ? selectionBounds() : QRectF();
  if (bounds) *bounds = united;
  if (!shown) return points;
  // One unlocked object is enough to show handles; the drag then leaves the locked ones out. An
  // empty list of roots also passes this test and shows none.
  if (std::all_of(roots.begin(), roots.end(), [](const ECBaseObjectRef& o) { return o->locked(); })) return points;
  QTransform toCanvas;
  QRectF rect;
  // A single object uses its local rectangle and its transform, so the handles turn with it.
  // Anything else uses the upright union, already in canvas coordinates, with an identity
  // transform.
  if (single) {
    const auto& o = m_selection.first();
    toCanvas = o->objectToCanvasTransform();
    rect = QRectF(QPointF(0, 0), o->size());
  } else {
    rect = united;
  }
  if (!rect.isValid() && rect.size().isEmpty() && rect.isNull()) return points;
  for (int h = TopLeftHandle; h < RotationHandle; ++h) {
    points[h] = convertPointFromCanvasCoordinatesToRootLayer(toCanvas.map(handlePointInRect(rect, Handle(h))));
  }
  const QPointF topMid = *points[TopHandle];
  const QPointF centre = convertPointFromCanvasCoordinatesToRootLayer(toCanvas.map(rect.center()));
  // The rotation handle lies beyond the top edge along the line from the centre. The distance is
  // added after conversion to view coordinates, so it stays 20 points at any zoom. For an object
  // turned 90° clockwise with its top middle at centre + (50, 0), up is (1, 0) and the handle sits
  // at centre + (70, 0). With no height to give a direction, it goes straight up.
  QPointF up = topMid - centre;
  const double len = std::hypot(up.x(), up.y());
  up = len > 1e-9 ? up / len : QPointF(0, -1);
  points[RotationHandle] = topMid + up * kRotationHandleDistance;
  return points;
}

// The reach is a square round each point, two view points larger than the drawn handle on each
// side. The first match wins, so where handles crowd together on a tiny object a resize handle is
// preferred to the rotation handle, which is tested last.
ECCanvasRootLayer::Handle ECCanvasRootLayer::handleAtPoint(const QPointF& viewPoint) const {
  const double reach = handleSize / 2 + 2;
  const HandlePoints points = pointsOfHandles();
  for (int h = TopLeftHandle; h <= RotationHandle; ++h) {
    const auto& p = points[h];
    if (p && std::abs(p->x() - viewPoint.x()) <= reach && std::abs(p->y() - viewPoint.y()) <= reach) return Handle(h);
  }
  return NoHandle;
}

Qt::CursorShape ECCanvasRootLayer::cursorForHandle(Handle h) const {
  switch (h) {
    case TopLeftHandle:
    case BottomRightHandle: return Qt::SizeFDiagCursor;
    case TopRightHandle:
    case BottomLeftHandle: return Qt::SizeBDiagCursor;
    case TopHandle:
    case BottomHandle: return Qt::SizeVerCursor;
    case LeftHandle:
    case RightHandle: return Qt::SizeHorCursor;
    case RotationHandle: return Qt::CrossCursor;
    default: return Qt::ArrowCursor;
  }
}

// --- Snapping ------------------------------------------------------------------------------------------------------

namespace {
// The lines to snap to in one step. The lists stay apart because snapAxis takes them in a fixed
// order and the order decides ties. edges and grid are borrowed pointers, so a value of this type
// is for use within the step that collected it and not for keeping.
struct SnapTargets {
  QList<double> xs, ys;                      // the canvas's and the guides' lines
  const ECCanvasSnapEdges* edges = nullptr;  // those of the objects that stay put
  bool binned = false;                       // whether they are read from their bins
  QList<double> changingXs, changingYs;      // those of groups that change with what moves
  const ECBaseSmartGrid* grid = nullptr;
  QSizeF canvas;
};
}  // namespace

// The rectangle an object's edges snap to: the bounds of its canvas outline, which every object but a group
// keeps (no outline copied), else its mask rectangle; none for an object without either.
// outlineBounds, where given, are those the compositor keeps for the object.
static std::optional<QRectF> snapRectOfObject(const ECBaseObject& o, const QRectF* outlineBounds = nullptr) {
  // Hidden objects offer no lines, or things would snap to edges the user can't see.
  if (!o.visible()) return std::nullopt;
  if (!dynamic_cast<const ECGroupObject*>(&o)) {
    // One side above zero is enough, so a perfectly horizontal line with height 0 still offers its
    // edges. Bounds with neither side fall through to the mask rectangle.
    const QRectF b = outlineBounds ? *outlineBounds : o.canvasOutlineBounds();
    if (b.width() > 0 || b.height() > 0) return b;
  }
  if (o.hasValidMaskRect()) return o.maskRect();
  return std::nullopt;
}

// Sorts the lines into equal-width bins by counting, so that nearest() reads only a few of them.
// Each entry keeps its index in the original list, and everything from an earlier call is dropped
// first.
void ECCanvasSnapLines::assign(const QList<double>& lines) {
  m_entries.clear();
  m_binStarts.clear();
  m_unbinned.clear();
  double low = std::numeric_limits<double>::infinity(), high = -low;
  qsizetype finite = 0;
  for (const double l : lines) {
    if (!std::isfinite(l)) continue;
    low = std::min(low, l);
    high = std::max(high, l);
    ++finite;
  }
  // About eight lines a bin where they spread evenly.
  const qsizetype bins = finite == 0 ? 0 : std::max<qsizetype>(1, finite / 8);
  m_low = low;
  // When all lines coincide there is no spread to divide, so the width is 1 and they share the
  // first bin. This also keeps the division in binOf away from zero.
  m_binWidth = finite > 0 && high > low ? (high - low) / double(bins) : 1;
  auto binOf = [&](double l) { return std::clamp<qsizetype>(qsizetype((l - m_low) / m_binWidth), 0, bins - 1); };
  // Counted, then placed: each bin keeps the lines in their order.
  m_binStarts.assign(size_t(bins) + 1, 0);
  for (const double l : lines) {
    if (std::isfinite(l)) ++m_binStarts[size_t(binOf(l)) + 1];
  }
  // Turns counts into starting places: counts of 3 and 5 become 0, 3, 8. Bin b then runs from
  // m_binStarts[b] up to, but not including, m_binStarts[b + 1].
  for (size_t b = 1; b < m_binStarts.size(); ++b) m_binStarts[b] += m_binStarts[b - 1];
  m_entries.resize(size_t(finite));
  // A separate write position per bin, so m_binStarts itself stays intact for lookups. The last
  // element is an end and not a bin, hence left out.
  std::vector<qsizetype> next(m_binStarts.begin(), m_binStarts.end() - (bins > 0 ? 1 : 0));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const double l = lines[i];
    if (std::isfinite(l)) {
      m_entries[size_t(next[size_t(binOf(l))]++)] = {l, i};
    } else {
      // Infinite or NaN values can't be turned into a bin index, so they are kept aside and
      // nearest() looks at them each time.
      m_unbinned.push_back({l, i});
    }
  }
}

// Finds the line closest to c no further away than within, the limit included. Among equally near
// lines the one later in the original list wins, whatever order the bins are read in, so the
// answer matches a plain walk through the list.
std::optional<double> ECCanvasSnapLines::nearest(double c, double within) const {
  std::optional<double> found;
  double best = within;
  qsizetype bestIndex = -1;
  auto look = [&](const Entry& e) {
    const double d = std::abs(e.value - c);
    // bestIndex starts at -1, so a line at exactly the distance within is accepted as the first
    // hit through the second half of this test.
    if (d < best || (d == best && e.index > bestIndex)) {
      best = d;
      bestIndex = e.index;
      found = e.value;
    }
  };
  for (const Entry& e : m_unbinned) look(e);
  const qsizetype bins = qsizetype(m_binStarts.size()) - 1;
  if (bins <= 0) return found;
  // The bins that may hold a line within reach, and one more each side for rounding at their borders.
  qsizetype first = 0, last = bins - 1;
  // With bins of width 75 from 0, c = 80 and within = 5 give floor(75 / 75) - 1 = 0 and floor(85 /
  // 75) + 1 = 2, cut to the last bin. If either value isn't finite, no range can be computed and
  // all bins are read.
  if (std::isfinite(c) && std::isfinite(within)) {
    const double from = std::floor((c - within - m_low) / m_binWidth) - 1,
                 to = std::floor((c + within - m_low) / m_binWidth) + 1;
    // Compared as doubles before any conversion, since a point far from all lines could give a
    // number too large for an integer index.
    if (to < 0 || from > double(bins - 1)) return found;
    first = from < 0 ? 0 : qsizetype(from);
    last = to > double(bins - 1) ? bins - 1 : qsizetype(to);
  }
  // Bins lie one after another in m_entries, so a run of bins is a single unbroken range.
  for (qsizetype i = m_binStarts[size_t(first)]; i < m_binStarts[size_t(last) + 1]; ++i) look(m_entries[size_t(i)]);
  return found;
}

// Exactly one caller gets true and must then do the sorting. The state changes under the lock, but
// the work is done after it is released, so others can find out at once that it is taken.
bool ECCanvasSnapBins::claim() {
  const std::lock_guard lock(m_mutex);
  if (m_state != Waiting) return false;
  m_state = Making;
  return true;
}

// Returning doesn't mean the bins are ready: if another thread has claimed the work this comes
// back at once, perhaps in the middle of it. Whoever wants to read the bins must go through
// wait().
void ECCanvasSnapBins::make() {
  if (!claim()) return;
  m_binnedXs.assign(m_xs);
  m_binnedYs.assign(m_ys);
  {
    // Made is set under the lock after both lists are complete, so a thread that sees it in wait()
    // also sees the finished bins.
    const std::lock_guard lock(m_mutex);
    m_state = Made;
  }
  m_made.notify_all();
}

// Tries to do the work itself first. If the background job hasn't started yet, the caller needn't
// depend on it ever getting a thread; it blocks only while another thread is actually sorting.
void ECCanvasSnapBins::wait() {
  make();
  std::unique_lock lock(m_mutex);
  m_made.wait(lock, [this] { return m_state == Made; });
}

// Three lines per axis: both edges and the centre. The gathering loop in collectSnapTargets writes
// the same three in the same order.
static void addRectEdges(const QRectF& r, QList<double>& xs, QList<double>& ys) {
  xs << r.left() << r.center().x() << r.right();
  ys << r.top() << r.center().y() << r.bottom();
}

static void addObjectEdges(const ECBaseObject& o, QList<double>& xs, QList<double>& ys) {
  if (const auto r = snapRectOfObject(o)) addRectEdges(*r, xs, ys);
}

// Collects everything the container's settings allow snapping to, leaving out the objects in
// excluding so that they don't snap to themselves. With edges given, the other objects are
// measured once and kept there for the later steps of the drag; without it, they are measured for
// this call alone.
static SnapTargets collectSnapTargets(const ECObjectsContainer& c, const ECBaseObjectList& excluding,
                                      ECCanvasSnapEdges* edges = nullptr, const ECCompositor* compositor = nullptr) {
  SnapTargets t;
  t.canvas = c.size();
  if (c.snapsToCanvasBounds()) {
    t.xs << 0 << t.canvas.width() / 2 << t.canvas.width();
    t.ys << 0 << t.canvas.height() / 2 << t.canvas.height();
  }
  if (c.snapsToRulerGuides() && c.showRulerGuides()) {
    // A guide whose isHorizontal() is true holds an x position and so adds to the x lines; it is
    // drawn as an upright line. The mouse code reads the flag in the same way.
    for (const auto& g : c.rulerGuides()) (g->isHorizontal() ? t.xs : t.ys) << g->position();
  }
  if (c.snapsToObjects()) {
    ECCanvasSnapEdges local;
    ECCanvasSnapEdges& e = edges ? *edges : local;
    // Read before the block below sets known, to tell the step that gathers the edges from the
    // later ones that can use the bins.
    const bool gatheredBefore = e.known;
    if (!e.known) {
      QSet<const ECBaseObject*> skip, enclosing;
      for (const auto& o : excluding) {
        skip.insert(o.get());
        // Only edges kept for later steps need to leave out what changes meanwhile.
        if (edges) {
          // A group round a dragged member changes its bounds as the member moves, so its edges
          // can't be kept. It is noted here and measured anew at each step.
          for (const auto& g : o->allEnclosingGroupObjects()) enclosing.insert(g.get());
        }
      }
      e.known = true;
      e.xs.clear();
      e.ys.clear();
      e.changing.clear();
      // The outline bounds the compositor keeps, where it shows this container: else each is measured.
      std::vector<QRectF> kept;
      // The kept bounds are matched to objects by index, so they serve only if the compositor's
      // list equals the container's, in the same order. Otherwise they are dropped and each object
      // is measured.
      if (compositor && compositor->topLevelOutlineBounds(kept) != c.objects()) kept.clear();
      const ECBaseObjectList& objects = c.objects();
      const bool haveKept = !kept.empty();
      const qsizetype count = objects.size();
      // Measured on every core, in runs of objects: a large drawing has tens of thousands of edges to gather at
      // a drag's first step, and a shared counter taken per object would cost more than most of them.
      enum Kind : quint8 { Skipped, Changing, Bare, Edged };
      // Every entry starts as Bare, which an object without a snap rectangle keeps. Each run
      // writes only its own entries in the two vectors, so the threads need no lock.
      std::vector<Kind> kinds(size_t(count), Bare);
      std::vector<QRectF> rects(static_cast<size_t>(count));
      constexpr qsizetype kRun = 512;
      // Rounded up so that the last, shorter run is included: 1300 objects make (1300 + 511) / 512
      // = 3 runs, the third ending at 1300.
      ecParallelFor((count + kRun - 1) / kRun, [&](qsizetype run) {
        for (qsizetype i = run * kRun, end = std::min(count, i + kRun); i < end; ++i) {
          const ECBaseObject* o = objects.at(i).get();
          if (skip.contains(o)) {
            kinds[size_t(i)] = Skipped;
          } else if (enclosing.contains(o)) {
            kinds[size_t(i)] = Changing;
          } else if (const auto r = snapRectOfObject(*o, haveKept ? &kept[size_t(i)] : nullptr)) {
            rects[size_t(i)] = *r;
            kinds[size_t(i)] = Edged;
          }
        }
      });
      qsizetype edged = 0;
      for (const Kind k : kinds) edged += k == Edged;
      // Sized once from the count and then filled on this thread in object order. The order of the
      // edges, and with it the choice between equally near lines, therefore doesn't depend on how
      // the threads ran.
      e.xs.resize(3 * edged);
      e.ys.resize(3 * edged);
      double* x = e.xs.data();
      double* y = e.ys.data();
      for (qsizetype i = 0; i < count; ++i) {
        if (kinds[size_t(i)] == Changing) {
          e.changing.append(objects.at(i));
        } else if (kinds[size_t(i)] == Edged) {
          const QRectF& r = rects[size_t(i)];
          x[0] = r.left();
          x[1] = r.center().x();
          x[2] = r.right();
          y[0] = r.top();
          y[1] = r.center().y();
          y[2] = r.bottom();
          x += 3;
          y += 3;
        }
      }
      if (edges) {
        // Sorting tens of thousands of edges into bins would cost this step more than reading them whole.
        e.bins = std::make_shared<ECCanvasSnapBins>(e.xs, e.ys);
        // The job holds only a weak pointer, so if the drag is over and the bins are gone before
        // it starts, it does nothing. While it works, its own shared pointer keeps them alive.
        ecRunElsewhere([bins = std::weak_ptr<ECCanvasSnapBins>(e.bins)] {
          if (const auto held = bins.lock()) held->make();
        });
      }
    }
    if (edges) {
      t.edges = edges;
      if (gatheredBefore) {
        // The bins may be read only after this returns. By the second step the background job has
        // usually had time to finish; if not, the sorting is done or awaited here.
        e.bins->wait();
        t.binned = true;
      }
    } else {
      t.xs += local.xs;
      t.ys += local.ys;
    }
    for (const auto& o : e.changing) {
      // Checked at each step because the group was noted at the first one and may have left the
      // container since.
      if (c.containsObject(o.get())) addObjectEdges(*o, t.changingXs, t.changingYs);
    }
  }
  if (c.snapsToGrid()) {
    if (const auto grid = c.grid()) t.grid = grid.get();
  }
  return t;
}

// Snaps one axis. other is the coordinate on the other axis, needed because a grid's nearest line
// may depend on where along it the point lies. Objects, guides and canvas lines are tried first,
// then the grid.
static AxisSnap snapWithGrid(const SnapTargets& t, Qt::Orientation axis, const QList<double>& candidates, double other,
                             double threshold) {
  const bool x = axis == Qt::Horizontal;
  const ECCanvasSnapLines* binned = nullptr;
  const QList<double>* whole = nullptr;
  if (t.edges && t.binned) {
    binned = x ? &t.edges->bins->xs() : &t.edges->bins->ys();
  } else if (t.edges) {
    whole = x ? &t.edges->xs : &t.edges->ys;
  }
  AxisSnap best = snapAxis(candidates, x ? t.xs : t.ys, binned, whole, x ? t.changingXs : t.changingYs, threshold);
  if (!t.grid) return best;
  for (double c : candidates) {
    std::optional<double> line = t.grid->nearestLine(axis, c, other, t.canvas);
    // A grid that has no line to give for this axis is asked for its nearest point, of which only
    // this axis's coordinate is used.
    if (!line) {
      const QPointF p = axis == Qt::Horizontal ? QPointF(c, other) : QPointF(other, c);
      const QPointF g = t.grid->nearestGridPoint(p, t.canvas);
      line = axis == Qt::Horizontal ? g.x() : g.y();
    }
    const double d = std::abs(*line - c);
    if (d <= threshold && (!best.snapped || d < std::abs(best.offset))) best = {*line - c, true, *line};
  }
  return best;
}

// Snaps a single point, each axis on its own, and leaves the lines it hit in m_snapLinesX and
// m_snapLinesY for drawing. The old lines are cleared even when snapping is off. No edges are kept
// between calls, so each call gathers them again.
QPointF ECCanvasRootLayer::snappedCanvasPoint(const QPointF& p, const ECBaseObjectList& excluding) const {
  auto* self = const_cast<ECCanvasRootLayer*>(this);
  self->m_snapLinesX.clear();
  self->m_snapLinesY.clear();
  if (!m_container || !m_container->snappingEnabled()) return p;
  const SnapTargets t = collectSnapTargets(*m_container, excluding, nullptr, m_compositor.get());
  // The snapping distance is in view points and the lines are in canvas points: a distance of 6 at
  // zoom 2 reaches 3 canvas points, which looks the same on screen at every zoom.
  const double threshold = m_container->snappingDistance() / m_zoom;
  const AxisSnap sx = snapWithGrid(t, Qt::Horizontal, {p.x()}, p.y(), threshold);
  const AxisSnap sy = snapWithGrid(t, Qt::Vertical, {p.y()}, p.x(), threshold);
  if (sx.snapped) self->m_snapLinesX.append(sx.line);
  if (sy.snapped) self->m_snapLinesY.append(sy.line);
  return p + QPointF(sx.offset, sy.offset);
}

// Asks for a strip 4 view points wide along each current snap line. It must run before the lists
// are cleared, to erase the old lines, and again after they are filled, to draw the new ones.
void ECCanvasRootLayer::invalidateSnapLines() {
  for (double x : m_snapLinesX) {
    const double vx = convertPointFromCanvasCoordinatesToRootLayer(QPointF(x, 0)).x();
    setNeedsDisplayInRect(QRectF(vx - 2, m_frame.top(), 4, m_frame.height()));
  }
  for (double y : m_snapLinesY) {
    const double vy = convertPointFromCanvasCoordinatesToRootLayer(QPointF(0, y)).y();
    setNeedsDisplayInRect(QRectF(m_frame.left(), vy - 2, m_frame.width(), 4));
  }
}

// --- Mouse ---------------------------------------------------------------------------------------------------

void ECCanvasRootLayer::mouseDownAtPoint(const QPointF& point, ECModifierFlags flags, int clickCount) {
  m_pointer = point;
  if (!m_container) return;
  if (m_drag) finishDrag(true);  // a lost mouse-up: keep what the drag did
  // Closes the undo group a run of arrow keys may have left open; otherwise this drag would be
  // undone together with the nudges.
  endNudgeBurst();
  const QPointF canvasPoint = convertPointFromRootLayerToCanvasCoordinates(point);

  // Overlays sit above everything and take their clicks, also on a canvas the user cannot edit (the points
  // of a preset are all that can be clicked there).
  for (qsizetype i = m_overlays.size() - 1; i >= 0; --i) {
    // Taken from the end of the list, so the last overlay wins where several overlap. The hit area
    // is an ellipse whose radii are at least 4 view points, which keeps small overlays clickable
    // when zoomed out.
    const auto& overlay = m_overlays[i];
    const QPointF c = convertPointFromCanvasCoordinatesToRootLayer(overlay->position());
    const QSizeF s = overlay->scalesWithCanvas() ? overlay->size() * m_zoom : overlay->size();
    const double rx = std::max(4.0, s.width() / 2), ry = std::max(4.0, s.height() / 2);
    const QPointF d = point - c;
    if ((d.x() * d.x()) / (rx * rx) + (d.y() * d.y()) / (ry * ry) <= 1.0) {
      // This state moves nothing. It marks the button as held by the overlay, so the moves up to
      // mouse-up don't drag or select what lies beneath.
      m_drag = std::make_unique<DragState>();
      m_drag->kind = DragState::Overlay;
      overlay->performClick();
      return;
    }
  }
  if (!m_userEditible) return;

  // A tool mode gets the click first; a click it does not take outside its object leaves the mode.
  if (m_toolMode) {
    if (m_toolMode->toolModeMouseDown(*this, canvasPoint, flags, clickCount)) {
      m_drag = std::make_unique<DragState>();
      m_drag->kind = DragState::ToolMode;
      m_drag->startView = point;
      m_drag->startCanvas = canvasPoint;
      return;
    }
    ECBaseObject* edited = m_toolMode->toolModeObject();
    // A click inside the edited object that the mode didn't take is swallowed. One outside leaves
    // the mode and carries on below, so the same press can already select something else.
    if (!edited || !edited->canvasOutlinePath().contains(canvasPoint)) {
      exitSingleObjectToolMode();
    } else {
      return;
    }
  }

  auto drag = std::make_unique<DragState>();
  drag->startView = point;
  drag->startCanvas = canvasPoint;
  // Kept for the marquee: with Shift the band adds to this selection, and a cancel returns to it.
  drag->selectionAtStart = m_selection;

  // Rulers: a drag out of a ruler makes a guide.
  if (m_container->showRulers() && m_providesInsets) {
    const QRectF visible = currentlyVisibleRectInRootLayer();
    const bool inTop = point.y() >= visible.top() && point.y() < visible.top() + rulerThickness;
    const bool inLeft = point.x() >= visible.left() && point.x() < visible.left() + rulerThickness;
    if (inTop || inLeft) {
      drag->kind = DragState::NewGuide;
      drag->guide = std::make_shared<ECObjectsContainerRulerGuide>();
      // The top ruler makes guides with an x position, the left one guides with a y position. In
      // the corner where both tests hold, the left ruler wins.
      drag->guide->setIsHorizontal(inTop && !inLeft);
      m_drag = std::move(drag);
      return;
    }
  }

  // Guides: drag to move, onto the ruler to remove.
  if (m_container->showRulerGuides()) {
    for (const auto& g : m_container->rulerGuides()) {
      const QPointF gp = convertPointFromCanvasCoordinatesToRootLayer(g->isHorizontal() ? QPointF(g->position(), 0) : QPointF(0, g->position()));
      const double d = g->isHorizontal() ? std::abs(gp.x() - point.x()) : std::abs(gp.y() - point.y());
      // A handle lying on a guide takes the click, or a selection lined up with a guide could no
      // longer be resized there.
      if (d <= kGuideHitDistance && handleAtPoint(point) == NoHandle) {
        drag->kind = DragState::MoveGuide;
        drag->guide = g;
        drag->guideStartPosition = g->position();
        m_drag = std::move(drag);
        return;
      }
    }
  }

  // Handles of the selection.
  if (const Handle h = handleAtPoint(point); h != NoHandle) {
    drag->handle = h;
    drag->roots.clear();
    for (const auto& o : allSelectedRootObjects()) {
      if (!o->locked()) drag->roots.append(o);
    }
    // The start frame, transform and rotation are frozen here because every step computes from
    // them; the object's current values already contain the previous step.
    drag->singleObject = m_selection.size() == 1 && isRotatableSingle(*m_selection.first());
    if (drag->singleObject) {
      const auto& o = m_selection.first();
      drag->roots = {o};
      drag->startFrame = o->frame();
      drag->startTransform = o->objectToCanvasTransform();
      drag->startRotation = o->valueForKey(QStringLiteral("rotation")).toDouble();
    }
    drag->startBounds = selectionBounds();
    // Parallel to roots: the resize looks up the start rectangle of roots[i] at index i, so roots
    // must not change after this.
    for (const auto& o : drag->roots) drag->startMasks.append(o->maskRect());
    if (h == RotationHandle) {
      drag->kind = DragState::Rotate;
    } else if ((flags & ECModifierCommand) && !isCornerHandle(h)) {
      drag->kind = DragState::Skew;
    } else {
      drag->kind = DragState::Resize;
    }
    drag->snapshot.capture(drag->roots);
    for (const auto& o : drag->roots) m_knownBounds.insert(o->objectIdentity(), viewBoundsOfObject(*o));
    m_drag = std::move(drag);
    return;
  }

  ECBaseObjectRef hit = objectAtPoint(point);
  if (hit && clickCount >= 2) {
    // A double click enters a group's members, or the object's tool mode.
    if (auto* group = dynamic_cast<ECGroupObject*>(hit.get())) {
      if (const auto member = memberAtPointEnteringGroup(*group, point)) {
        applySelection({member});
        return;
      }
    }
    enterSingleObjectToolModeForObject(hit);
    // If the object has no tool mode to enter, the double click goes on as an ordinary click.
    if (m_toolMode) return;
  }

  if (flags & ECModifierShift) {
    if (hit) {
      if (isObjectSelected(hit.get())) {
        removeObjectsFromSelectedObjects({hit});
      } else {
        addObjectsToSelectedObjects({hit});
      }
      return;  // Shift-click toggles; it does not start a move
    }
    drag->kind = DragState::Marquee;
    m_drag = std::move(drag);
    return;
  }

  if (!hit) {
    applySelection({});
    drag->kind = DragState::Marquee;
    // The click itself has cleared the selection, so nothing is left to add to. Shift pressed
    // later in the drag starts from empty, and a cancel leaves the selection empty too.
    drag->selectionAtStart.clear();
    m_drag = std::move(drag);
    return;
  }
  // Pressing on an object that is already selected keeps the whole selection, so the drag moves
  // all of it.
  if (!isObjectSelected(hit.get())) applySelection({hit});
  beginObjectsDrag(canvasPoint, flags);
  if (m_drag) {
    // beginObjectsDrag builds its own state from the canvas point alone, so what is known only
    // here is copied over afterwards.
    m_drag->startView = point;
    m_drag->selectionAtStart = drag->selectionAtStart;
  }
}

// Starts a move of the current selection, which must therefore be settled first. Locked objects
// are left out; if nothing remains, the drag exists but its steps do nothing.
void ECCanvasRootLayer::beginObjectsDrag(const QPointF& canvasPoint, ECModifierFlags) {
  auto drag = std::make_unique<DragState>();
  drag->kind = DragState::Move;
  drag->startCanvas = canvasPoint;
  // Only the outermost selected objects move (a member moves with its selected group).
  for (const auto& o : m_selection) {
    if (o->locked()) continue;
    bool inSelectedGroup = false;
    for (const auto& g : o->allEnclosingGroupObjects()) {
      if (isObjectSelected(g.get())) inSelectedGroup = true;
    }
    if (!inSelectedGroup) drag->roots.append(o);
  }
  QRectF bounds;
  for (const auto& o : drag->roots) bounds = bounds.isNull() ? o->maskRect() : bounds.united(o->maskRect());
  drag->startBounds = bounds;
  drag->snapshot.capture(drag->roots);
  for (const auto& o : drag->roots) m_knownBounds.insert(o->objectIdentity(), viewBoundsOfObject(*o));
  m_drag = std::move(drag);
}

void ECCanvasRootLayer::mouseDraggedToPoint(const QPointF& point, ECModifierFlags flags) {
  m_pointer = point;
  if (!m_drag || !m_userEditible) return;
  // The batch is opened and closed here because updateDrag returns from many places, and each
  // opening needs its closing.
  beginDirtyBatch();
  updateDrag(point, flags);
  endDirtyBatch();
}

// Applies one pointer position to the current drag. Overlays, tool modes, marquees and guides are
// finished inside the switch. Move, resize, rotate and skew each build a function holding the
// whole change since mouse-down, which the common end of the method applies and keeps for
// finishDrag.
void ECCanvasRootLayer::updateDrag(const QPointF& point, ECModifierFlags flags) {
  DragState& d = *m_drag;
  const QPointF canvasPoint = convertPointFromRootLayerToCanvasCoordinates(point);
  ECUndoManager* undo = undoManager();
  switch (d.kind) {
    case DragState::Overlay:
    case DragState::Nothing: return;
    case DragState::ToolMode: {
      // Where the overlay was and is (the parts that changed, when the mode tells its parts); the object's
      // own drawing repaints as it changes.
      const bool inParts = m_toolMode && m_lastToolOverlay;
      // Must be read before the mode handles the move, since afterwards only the new place of its
      // overlay is known and the old one couldn't be erased.
      const auto before = m_toolMode && !inParts ? m_toolMode->toolModeOverlayViewBounds(*this) : std::nullopt;
      if (m_toolMode) {
        if (!m_modifying) setModifying(true);
        if (!d.changed && m_compositor) {
          // The tool's object changes at every step from now on: the compositor keeps what lies below it
          // rather than composing it again with the object at each step.
          if (const ECBaseObject* o = m_toolMode->toolModeObject()) m_compositor->setCanvasObjectsMoving({o});
        }
        m_toolMode->toolModeMouseDragged(*this, canvasPoint, flags);
        d.changed = true;
      }
      if (inParts && toolOverlayMayHaveChanged()) return;
      const auto after = m_toolMode ? m_toolMode->toolModeOverlayViewBounds(*this) : std::nullopt;
      if (before && after) {
        setNeedsDisplayInRect(*before);
        setNeedsDisplayInRect(*after);
      } else {
        setNeedsDisplay();
      }
      return;
    }
    case DragState::Marquee: {
      setNeedsDisplayInRect(m_marquee.adjusted(-2, -2, 2, 2));
      m_marquee = QRectF(d.startView, point).normalized();
      setNeedsDisplayInRect(m_marquee.adjusted(-2, -2, 2, 2));
      const QRectF area = convertRectFromRootLayerToCanvasCoordinates(m_marquee);
      // Built afresh from the selection at mouse-down, not from the current one, so objects the
      // band has left drop out again. Shift is read at each step and can be pressed or released on
      // the way.
      ECBaseObjectList next = (flags & ECModifierShift) ? d.selectionAtStart : ECBaseObjectList();
      // Only objects whose outline bounds meet the band can be in it.
      const ECBaseObjectList candidates = m_compositor ? m_compositor->orderedObjectsWithBoundsMeetingRect(area) : m_container->objects();
      for (const auto& o : candidates) {
        // The cheap rectangle test comes first; only objects that pass have their outline tested.
        // An object whose rectangle meets the band but whose outline doesn't is not selected.
        if (o->locked() || !isObjectShown(o.get()) || !o->maskRect().intersects(area)) continue;
        if (o->canvasOutlinePath().intersects(area)) next.append(o);
      }
      applySelection(next);
      return;
    }
    case DragState::NewGuide:
    case DragState::MoveGuide: {
      if (!d.guide) return;
      const double pos = d.guide->isHorizontal() ? canvasPoint.x() : canvasPoint.y();
      // Registration waits for mouse-up; a new guide borrows the container only to clamp its position.
      ECObjectsContainer* owner = d.guide->objectsContainer();
      ECUndoRegistrationDisabler off(undo);
      if (!owner) d.guide->setObjectsContainer(m_container.get());
      d.guide->setPosition(pos);
      if (!owner) d.guide->setObjectsContainer(nullptr);
      d.changed = true;
      setNeedsDisplay();
      return;
    }
    default: break;
  }

  if (d.roots.isEmpty()) return;
  const QPointF rawDelta = canvasPoint - d.startCanvas;
  // A press without movement changes nothing and so stays a plain click. Once something has moved,
  // a return to the exact start must still be applied, or the objects would stay where the step
  // before left them.
  if (!d.changed && rawDelta.isNull()) return;
  const bool snapping = m_container->snappingEnabled() && !(flags & ECModifierCommand);
  const double threshold = m_container->snappingDistance() / m_zoom;
  invalidateSnapLines();
  m_snapLinesX.clear();
  m_snapLinesY.clear();
  // The functions assigned below capture copies, not references: the last one is kept in lastApply
  // and runs again at mouse-up, when the locals of this call are gone.
  std::function<void()> apply;
  QPointF moveDelta;

  if (d.kind == DragState::Move) {
    QPointF delta = rawDelta;
    if (flags & ECModifierShift) {
      // Constrained to the dominant axis.
      if (std::abs(delta.x()) >= std::abs(delta.y())) delta.setY(0);
      else delta.setX(0);
    }
    if (snapping) {
      const SnapTargets t = collectSnapTargets(*m_container, d.roots, &d.snapEdges, m_compositor.get());
      // The start bounds shifted by the whole movement, so earlier snaps don't add up and the
      // objects come free as soon as the pointer is out of reach. Left, centre and right compete
      // for x; top, centre and bottom for y.
      const QRectF b = d.startBounds.translated(delta);
      AxisSnap sx, sy;
      // With Shift, the axis held at zero isn't snapped, since a snap there would push the objects
      // off the line they are held to.
      if (!(flags & ECModifierShift) || delta.x() != 0) {
        sx = snapWithGrid(t, Qt::Horizontal, {b.left(), b.center().x(), b.right()}, b.top(), threshold);
      }
      if (!(flags & ECModifierShift) || delta.y() != 0) {
        sy = snapWithGrid(t, Qt::Vertical, {b.top(), b.center().y(), b.bottom()}, b.left(), threshold);
      }
      delta += QPointF(sx.offset, sy.offset);
      if (sx.snapped) m_snapLinesX.append(sx.line);
      if (sy.snapped) m_snapLinesY.append(sy.line);
    }
    const ECBaseObjectList roots = d.roots;
    moveDelta = delta;
    apply = [roots, delta] {
      for (const auto& o : roots) o->moveByDelta(delta);
    };
  } else if (d.kind == DragState::Resize) {
    const bool fromCentre = flags & ECModifierOption;
    const bool keepAspect = flags & ECModifierShift;
    const int h = d.handle;
    const QTransform toCanvas = d.singleObject ? d.startTransform : QTransform();
    const QRectF r0 = d.singleObject ? QRectF(QPointF(0, 0), d.startFrame.size()) : d.startBounds;
    QPointF pointer = canvasPoint;
    // Snap the dragged handle where the frame is upright on the canvas.
    const bool upright = !d.singleObject || std::fmod(std::abs(d.startRotation), 90.0) < 1e-9;
    if (snapping && upright) {
      const SnapTargets t = collectSnapTargets(*m_container, d.roots, &d.snapEdges, m_compositor.get());
      const AxisSnap sx = snapWithGrid(t, Qt::Horizontal, {pointer.x()}, pointer.y(), threshold);
      const AxisSnap sy = snapWithGrid(t, Qt::Vertical, {pointer.y()}, pointer.x(), threshold);
      // An edge handle moves along one axis, so a snap on the other would have no effect and its
      // line isn't shown.
      const bool movesX = h != TopHandle && h != BottomHandle;
      const bool movesY = h != LeftHandle && h != RightHandle;
      if (sx.snapped && movesX) {
        pointer.rx() += sx.offset;
        m_snapLinesX.append(sx.line);
      }
      if (sy.snapped && movesY) {
        pointer.ry() += sy.offset;
        m_snapLinesY.append(sy.line);
      }
    }
    // Takes the pointer into the object's own space at mouse-down, so that a turned object is
    // resized along its own sides. For several objects the transform is the identity.
    const QPointF p = toCanvas.inverted().map(pointer);
    const QPointF anchor = fromCentre ? r0.center() : handlePointInRect(r0, oppositeHandle(h));
    const QPointF moving = handlePointInRect(r0, h);
    // Signed extents from the anchor, per axis; edges keep the other axis.
    double ex0 = moving.x() - anchor.x(), ey0 = moving.y() - anchor.y();
    double ex = p.x() - anchor.x(), ey = p.y() - anchor.y();
    const bool movesX = h != TopHandle && h != BottomHandle;
    const bool movesY = h != LeftHandle && h != RightHandle;
    double sx = 1, sy = 1;
    if (movesX && std::abs(ex0) > 1e-9) sx = ex / ex0;
    if (movesY && std::abs(ey0) > 1e-9) sy = ey / ey0;
    if (keepAspect) {
      if (movesX && movesY) {
        // The larger scale is used for both axes: 1.2 and 0.9 become 1.2 and 1.2. The signs are
        // kept, so a drag across the anchor is still negative and is stopped by the limit below.
        const double s = std::max(std::abs(sx), std::abs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
      } else if (movesX) {
        // The anchor of an edge handle is the middle of the opposite edge, so the other axis grows
        // evenly to both sides.
        sy = std::abs(sx);
      } else {
        sx = std::abs(sy);
      }
    }
    // Never thinner than a point; a drag across the anchor mirrors nothing, it stops at the anchor.
    const double minSx = r0.width() > 0 ? kMinimumSide / r0.width() : 1;
    const double minSy = r0.height() > 0 ? kMinimumSide / r0.height() : 1;
    sx = std::max(sx, minSx);
    sy = std::max(sy, minSy);
    // The new rectangle keeps the anchor; from the centre it grows both ways.
    const QPointF a = anchor;
    // Each edge's distance from the anchor is scaled. With left 0, width 100, the anchor at 100
    // and scale 1.5, the new left is 100 + (0 - 100) * 1.5 = -50 and the width 150, so the right
    // edge stays at 100.
    const QRectF n(QPointF(a.x() + (r0.left() - a.x()) * sx, a.y() + (r0.top() - a.y()) * sy), QSizeF(r0.width() * sx, r0.height() * sy));
    if (d.singleObject) {
      // The frame is the unturned rectangle round the object's centre. Mapping the new centre
      // through the start transform and building the frame round it keeps the anchor still on the
      // canvas even for a turned object.
      const QPointF centre = toCanvas.map(n.center());
      const QRectF frame(centre - QPointF(n.width() / 2, n.height() / 2), n.size());
      const ECBaseObjectRef o = d.roots.first();
      apply = [o, frame] { o->setFrame(frame); };
    } else {
      const ECBaseObjectList roots = d.roots;
      const QRectF b0 = d.startBounds;
      const QList<QRectF> starts = d.startMasks;
      apply = [roots, b0, n, sx, sy, starts] {
        for (qsizetype i = 0; i < roots.size(); ++i) {
          const auto& o = roots[i];
          const QRectF m = starts[i];
          const QPointF targetTopLeft = n.topLeft() + QPointF((m.left() - b0.left()) * sx, (m.top() - b0.top()) * sy);
          // Scaled first, then moved, because the move is measured from where scaling left the
          // mask rectangle. An object that began 40 from the left of the bounds ends up 80 from
          // the new left at scale 2.
          o->scaleByDelta(QSizeF(sx, sy));
          o->moveByDelta(targetTopLeft - o->maskRect().topLeft());
        }
      };
    }
  } else if (d.kind == DragState::Rotate) {
    const QPointF pivot = d.singleObject ? d.startTransform.map(QRectF(QPointF(0, 0), d.startFrame.size()).center()) : d.startBounds.center();
    // Crossing the ±180° line makes the difference jump by a full turn, which is the same
    // rotation: from 170 to -170 gives -340, equal to +20.
    double delta = angleDegrees(canvasPoint - pivot) - angleDegrees(d.startCanvas - pivot);
    if (flags & ECModifierShift) {
      // Whole 15° steps of the resulting angle.
      const double base = d.singleObject ? d.startRotation : 0;
      // The resulting angle is rounded, not the change. An object at 7° turned by 20 makes 27,
      // which rounds to 30, so delta becomes 23. Several objects have no common angle, so there
      // the change itself is rounded.
      delta = std::round((base + delta) / 15.0) * 15.0 - base;
    }
    const ECBaseObjectList roots = d.roots;
    apply = [roots, pivot, delta] {
      for (const auto& o : roots) o->rotateAbout(pivot, delta);
    };
  } else if (d.kind == DragState::Skew) {
    const QRectF b = d.startBounds;
    const int h = d.handle;
    QTransform shear;
    // The edge opposite the handle stays still. With bounds from y = 0 to 100 and the top handle
    // dragged 10 to the right, k is 10 / -100 = -0.1 and x grows by -0.1 * y + 10: 10 at the top,
    // 0 at the bottom.
    if (h == TopHandle || h == BottomHandle) {
      const double anchorY = h == TopHandle ? b.bottom() : b.top();
      const double height = h == TopHandle ? -b.height() : b.height();
      const double k = std::abs(height) > 1e-9 ? rawDelta.x() / height : 0;
      shear = QTransform(1, 0, k, 1, -k * anchorY, 0);
    } else {
      const double anchorX = h == LeftHandle ? b.right() : b.left();
      const double width = h == LeftHandle ? -b.width() : b.width();
      const double k = std::abs(width) > 1e-9 ? rawDelta.y() / width : 0;
      shear = QTransform(1, k, 0, 1, 0, -k * anchorX);
    }
    const ECBaseObjectList roots = d.roots;
    apply = [roots, shear] {
      for (const auto& root : roots) {
        ECBaseObjectList all;
        // Groups are opened down to their paths, and only path objects are sheared. Other kinds of
        // object in the selection stay as they are.
        root->collectSelfAndDescendants(all);
        for (const auto& o : all) {
          if (auto* path = dynamic_cast<ECPathObject*>(o.get())) shearPath(*path, shear);
        }
      }
    };
  }

  if (!apply) return;
  if (!m_modifying) setModifying(true);
  if (!d.changed && m_compositor) {
    // From now on these change at every step: the compositor keeps what lies below them.
    QList<const ECBaseObject*> moving;
    for (const auto& o : d.roots) moving.append(o.get());
    m_compositor->setCanvasObjectsMoving(moving);
  }
  if (d.kind == DragState::Move) {
    // Moved on from where the last step left them, so the compositor may move their bitmaps along rather
    // than draw them again; mouse-up applies the whole move once more from the snapshot.
    const QPointF step = moveDelta - d.movedBy;
    if (!step.isNull()) {
      QList<std::pair<const ECBaseObject*, qint64>> before;
      for (const auto& o : d.roots) {
        // Each object's content number is read before the move, as the move itself may change it.
        // Members of groups aren't listed; only top-level objects are handed to the compositor.
        if (!o->enclosingGroupObject()) before.append({o.get(), o->contentIsDirtyMagicNumber()});
      }
      {
        ECUndoRegistrationDisabler off(undo);
        for (const auto& o : d.roots) o->moveByDelta(step);
      }
      d.movedBy = moveDelta;
      if (m_compositor) m_compositor->canvasObjectsDidMove(before, step);
    }
  } else {
    // Without the restore the steps would multiply: a scale of 1.1 followed by 1.2 would give 1.32
    // in place of 1.2.
    d.snapshot.restore(undo);
    ECUndoRegistrationDisabler off(undo);
    apply();
  }
  // For a move this holds the whole delta, not the last step, and so gives the right result only
  // on the restored snapshot, which is how finishDrag uses it.
  d.lastApply = apply;
  d.changed = true;
  // Only where the dragged objects were and are, their handles and the snap lines.
  setNeedsDisplayForObjects(d.roots, true);
  selectionDecorationMayHaveChanged();
  invalidateSnapLines();
}

// Commits what the last drag step left; the release point isn't applied as a further step. It does
// count for guides, where it decides between keeping and dropping.
void ECCanvasRootLayer::mouseUpAtPoint(const QPointF& point, ECModifierFlags flags) {
  m_pointer = point;
  if (!m_drag) return;
  if (m_drag->kind == DragState::ToolMode && m_toolMode) {
    m_toolMode->toolModeMouseUp(*this, convertPointFromRootLayerToCanvasCoordinates(point), flags);
  }
  if ((m_drag->kind == DragState::NewGuide || m_drag->kind == DragState::MoveGuide) && m_drag->guide && m_container) {
    const QRectF visible = currentlyVisibleRectInRootLayer();
    const bool horizontal = m_drag->guide->isHorizontal();
    // Dropped onto its ruler (or back out of the view): no guide.
    const bool onRuler = horizontal ? point.y() < visible.top() + rulerThickness : point.x() < visible.left() + rulerThickness;
    const bool outside = !visible.contains(point);
    const double finalPosition = m_drag->guide->position();
    if (m_drag->kind == DragState::NewGuide) {
      // Without changed, a mere click on a ruler would add a guide.
      if (m_drag->changed && !onRuler && !outside && m_container->showRulers()) {
        ECUndoGroupGuard group(undoManager());
        if (!m_container->showRulerGuides()) m_container->setShowRulerGuides(true);
        m_container->addRulerGuide(m_drag->guide);
      }
    } else if (m_drag->changed) {
      const auto guide = m_drag->guide;
      {
        ECUndoRegistrationDisabler off(undoManager());
        // Put back unrecorded first, so that the recorded change below runs from the position at
        // mouse-down to the final one, or so that undoing a removal brings the guide back where it
        // was before the drag.
        guide->setPosition(m_drag->guideStartPosition);
      }
      ECUndoGroupGuard group(undoManager());
      if ((onRuler && m_container->showRulers()) || outside) {
        m_container->removeRulerGuide(guide);
      } else {
        guide->setPosition(finalPosition);
      }
    }
    m_drag.reset();
    setNeedsDisplay();
    return;
  }
  finishDrag(true);
  // Hover isn't updated during a drag, so the cursor and highlight are brought up to date at the
  // end.
  updateHover(point, flags);
}

void ECCanvasRootLayer::finishDrag(bool commit) {
  if (!m_drag) return;
  // The state is taken out of m_drag first, so whatever is called from here on sees no drag in
  // progress and can't finish it a second time.
  std::unique_ptr<DragState> d = std::move(m_drag);
  ECUndoManager* undo = undoManager();
  if (d->kind == DragState::ToolMode) {
    if (!commit && m_toolMode) m_toolMode->toolModeCancelDrag();
  } else if (d->kind == DragState::Marquee) {
    if (!commit) applySelection(d->selectionAtStart);
  } else if ((d->kind == DragState::NewGuide || d->kind == DragState::MoveGuide) && d->guide) {
    if (!commit && d->kind == DragState::MoveGuide) {
      ECUndoRegistrationDisabler off(undo);
      d->guide->setPosition(d->guideStartPosition);
    }
  } else if (d->changed) {
    // Both outcomes start from the snapshot. A commit then applies the whole change once more,
    // this time recorded, inside its own undo group; a cancel stops here.
    d->snapshot.restore(undo);
    if (commit && d->lastApply) {
      ECUndoGroupGuard group(undo);
      d->lastApply();
    }
  }
  // A bitmap moved along by a fraction of a pixel is drawn again where the objects now are.
  if (m_compositor) {
    m_compositor->settleMovedCanvasBitmaps();
    m_compositor->setCanvasObjectsMoving({});
  }
  setNeedsDisplayInRect(m_marquee.adjusted(-2, -2, 2, 2));
  m_marquee = QRectF();
  invalidateSnapLines();
  m_snapLinesX.clear();
  m_snapLinesY.clear();
  // Modifying is shared with nudging and gestures, so it is switched off only when neither is
  // still under way.
  if (m_modifying && !m_nudging && m_gestureDepth == 0) setModifying(false);
  if (d->kind == DragState::Move || d->kind == DragState::Resize || d->kind == DragState::Rotate || d->kind == DragState::Skew ||
      d->kind == DragState::Marquee || d->kind == DragState::Overlay) {
    setNeedsDisplayForObjects(d->roots, true);
    selectionDecorationMayHaveChanged();
  } else {
    setNeedsDisplay();
  }
}

// Returns whether there was a drag to cancel, so a caller can tell if the request was used up.
bool ECCanvasRootLayer::cancelCurrentMouseAction() {
  if (!m_drag) return false;
  finishDrag(false);
  return true;
}

void ECCanvasRootLayer::mouseMovedToPoint(const QPointF& point, ECModifierFlags flags) {
  m_pointer = point;
  if (m_drag) return;
  updateHover(point, flags);
}

void ECCanvasRootLayer::mouseEnteredAtPoint(const QPointF& point) {
  m_pointer = point;
  updateHover(point, ECModifierNone);
}

void ECCanvasRootLayer::mouseExited() {
  m_pointer.reset();
  if (m_hovered) {
    const ECBaseObjectRef old = m_hovered;
    // Emptied before the repaint is requested, with the old object held in a local so that its
    // area can still be named.
    m_hovered.reset();
    setNeedsDisplayForObjects({old});
  }
  if (m_cursor != Qt::ArrowCursor) {
    m_cursor = Qt::ArrowCursor;
    emit cursorShapeChanged(m_cursor);
  }
}

// Works out cursor and highlight together, by priority: a tool mode decides alone, then handles,
// then the object below. Where editing is off, objects are still highlighted but the cursor stays
// an arrow. Repaints and signals go out only on a real change.
void ECCanvasRootLayer::updateHover(const QPointF& point, ECModifierFlags flags) {
  Qt::CursorShape cursor = Qt::ArrowCursor;
  ECBaseObjectRef hovered;
  if (m_container) {
    if (m_toolMode) {
      if (auto c = m_toolMode->toolModeCursorAtPoint(*this, convertPointFromRootLayerToCanvasCoordinates(point), flags)) cursor = *c;
    } else if (m_userEditible) {
      const Handle h = handleAtPoint(point);
      if (h != NoHandle) {
        cursor = cursorForHandle(h);
      } else {
        hovered = objectAtPoint(point);
        if (hovered) cursor = Qt::SizeAllCursor;
      }
    } else {
      hovered = objectAtPoint(point);
    }
  }
  if (hovered != m_hovered) {
    const ECBaseObjectRef old = m_hovered;
    m_hovered = hovered;
    setNeedsDisplayForObjects({old, hovered});
  }
  if (cursor != m_cursor) {
    m_cursor = cursor;
    emit cursorShapeChanged(cursor);
  }
}

// --- Keys and gestures ---------------------------------------------------------------------------------------

void ECCanvasRootLayer::arrowKeyEventWithNormalizedDirection(const QPointF& direction, ECModifierFlags flags) {
  if (!m_userEditible || !m_container || m_drag) return;
  // Each axis becomes -1, 0 or 1: 0.4 gives 0 and -2.7 gives -1. Diagonals are possible, and a
  // direction that rounds to nothing is ignored.
  const QPointF unit(std::clamp(std::round(direction.x()), -1.0, 1.0), std::clamp(std::round(direction.y()), -1.0, 1.0));
  if (unit.isNull()) return;
  const QPointF delta = unit * ((flags & ECModifierShift) ? 10.0 : 1.0);
  ECBaseObjectList roots;
  if (!m_toolMode) {
    for (const auto& o : allSelectedRootObjects()) {
      if (!o->locked()) roots.append(o);
    }
    if (roots.isEmpty()) return;
  }
  // The first key press opens an undo group that stays open across events, so a run of presses is
  // undone in one step. endNudgeBurst closes it.
  if (!m_nudging) {
    m_nudging = true;
    if (auto* undo = undoManager()) {
      undo->beginUndoGrouping();
      // The level and the manager are remembered so that endNudgeBurst can tell whether this very
      // group is still the open one.
      m_nudgeGroupLevel = undo->groupingLevel();
      m_nudgeUndo = undo;
    }
    setModifying(true);
  }
  if (m_toolMode) {
    m_toolMode->toolModeNudge(delta);
  } else {
    for (const auto& o : roots) o->moveByDelta(delta);
  }
  // Restarting the timer at each press extends the run.
  m_nudgeTimer->start();
  if (m_toolMode) {
    setNeedsDisplay();
  } else {
    beginDirtyBatch();  // a nudge of everything asks for a rectangle per object, twice
    setNeedsDisplayForObjects(roots, true);
    selectionDecorationMayHaveChanged();
    endDirtyBatch();
  }
}

// Without a run in progress this only stops the timer, so it can be called ahead of any other
// action.
void ECCanvasRootLayer::endNudgeBurst() {
  if (m_nudgeTimer) m_nudgeTimer->stop();
  if (!m_nudging) return;
  // Cleared before the group is closed, so a call arriving meanwhile can't close it twice.
  m_nudging = false;
  // The group may already have been closed by an undo in between (undo closes an open top-level group).
  if (m_nudgeUndo && m_nudgeUndo->groupingLevel() == m_nudgeGroupLevel) m_nudgeUndo->endUndoGrouping();
  m_nudgeUndo = nullptr;
  if (m_modifying && !m_drag && m_gestureDepth == 0) setModifying(false);
}

// Turns the selection by a relative angle, applied directly to the objects with no snapshot. Zero
// and non-finite angles are ignored.
void ECCanvasRootLayer::rotateByDegrees(float degrees) {
  if (!m_userEditible || !m_container || !std::isfinite(degrees) || degrees == 0) return;
  ECBaseObjectList roots;
  for (const auto& o : allSelectedRootObjects()) {
    if (!o->locked()) roots.append(o);
  }
  if (roots.isEmpty()) return;
  // Only within a gesture is modifying switched on; a single call from elsewhere has no end event
  // to switch it off again.
  if (m_gestureDepth > 0 && !m_modifying) setModifying(true);
  const bool single = m_selection.size() == 1 && isRotatableSingle(*m_selection.first());
  // Fixed before the loop, since turning the first object already changes the bounds and the
  // others would turn about a different point.
  const QPointF pivot = single ? m_selection.first()->frame().center() : selectionBounds().center();
  for (const auto& o : roots) o->rotateAbout(pivot, degrees);
  setNeedsDisplayForObjects(roots, true);
  selectionDecorationMayHaveChanged();
}
