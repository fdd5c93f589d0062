#pragma once
// Internals shared by the root layer's source files: the running pointer action and geometry snapshots.

#include "ECCanvasRootLayer.h"
#include "ECObjectsContainer.h"

#include <QTransform>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ECObjectsContainerRulerGuide;

/// The geometry of the objects a drag changes, taken at its start so every step (and a cancel) can
/// start again from it. Groups are captured through their members (a group's frame is their union).
class ECGeometrySnapshot {
 public:
  void capture(const ECBaseObjectList& roots);
  /// Puts every captured object back as it was, registering nothing.
  void restore(ECUndoManager* undo) const;
  bool isEmpty() const { return m_entries.isEmpty(); }

 private:
  struct Entry {
    ECWeak<ECBaseObject> object;
    QList<QPair<QString, QVariant>> values;
  };
  QList<Entry> m_entries;
};

/// Watches the shown container for the layer.
class ECCanvasContainerWatcher : public ECObjectsContainerDelegate {
 public:
  explicit ECCanvasContainerWatcher(std::function<void(const std::optional<ECBaseObjectList>&)> onChange)
      : m_onChange(std::move(onChange)) {}
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override { m_onChange(objects); }

 private:
  std::function<void(const std::optional<ECBaseObjectList>&)> m_onChange;
};

/// Lines on one axis, sorted into bins by position once, so that finding the nearest looks only at those
/// near it rather than at every line: a large drawing has tens of thousands.
class ECCanvasSnapLines {
 public:
  void assign(const QList<double>& lines);
  /// Of the lines within `within` of c, the nearest; of equally near ones, the last in the order assigned.
  std::optional<double> nearest(double c, double within) const;

 private:
  struct Entry {
    double value;
    qsizetype index;  // in the order assigned
  };
  std::vector<Entry> m_entries;  // by bin, each bin in the order assigned
  std::vector<qsizetype> m_binStarts;
  std::vector<Entry> m_unbinned;  // not finite
  double m_low = 0, m_binWidth = 1;
};

/// Edges sorted into bins by a worker, or by the first thread that needs them before one started to.
class ECCanvasSnapBins {
 public:
  ECCanvasSnapBins(QList<double> xs, QList<double> ys) : m_xs(std::move(xs)), m_ys(std::move(ys)) {}
  /// Sorts them here unless another thread has started to.
  void make();
  /// Sorts them here unless another thread has started to, else waits until it is done.
  void wait();
  /// Once made.
  const ECCanvasSnapLines& xs() const { return m_binnedXs; }
  const ECCanvasSnapLines& ys() const { return m_binnedYs; }

 private:
  /// Whether this thread is to sort them.
  bool claim();
  enum State { Waiting, Making, Made };
  std::mutex m_mutex;
  std::condition_variable m_made;
  State m_state = Waiting;
  const QList<double> m_xs, m_ys;
  ECCanvasSnapLines m_binnedXs, m_binnedYs;
};

/// The edges of the objects a drag leaves alone, gathered once: each step snaps to the same. The step that
/// gathers them reads them whole; the later ones look only near them in bins that a worker sorts meanwhile.
/// Groups holding a dragged object change with it and are measured at every step.
struct ECCanvasSnapEdges {
  bool known = false;
  QList<double> xs, ys;
  std::shared_ptr<ECCanvasSnapBins> bins;
  ECBaseObjectList changing;
};

struct ECCanvasRootLayer::DragState {
  enum Kind { Move, Resize, Rotate, Skew, Marquee, MoveGuide, NewGuide, ToolMode, Overlay, Nothing };
  Kind kind = Nothing;
  QPointF startView;
  QPointF startCanvas;
  Handle handle = NoHandle;
  ECBaseObjectList roots;
  ECGeometrySnapshot snapshot;
  QRectF startBounds;
  QList<QRectF> startMasks;
  // A single rotatable object is resized in its own frame.
  bool singleObject = false;
  QRectF startFrame;
  QTransform startTransform;
  double startRotation = 0;
  ECBaseObjectList selectionAtStart;
  bool changed = false;
  ECRef<ECObjectsContainerRulerGuide> guide;
  double guideStartPosition = 0;
  // What the last step applied, so commit can apply the same once with undo on.
  std::function<void()> lastApply;
  // A move is applied step by step as the difference to what the objects were moved by already.
  QPointF movedBy;
  ECCanvasSnapEdges snapEdges;
};

namespace ECCanvasGeometry {
/// Handle positions of a rectangle (object space or canvas), in Handle order from TopLeftHandle.
QPointF handlePointInRect(const QRectF& r, int handle);
/// The handle opposite to handle (the anchor of a resize).
int oppositeHandle(int handle);
bool isCornerHandle(int handle);
}  // namespace ECCanvasGeometry
