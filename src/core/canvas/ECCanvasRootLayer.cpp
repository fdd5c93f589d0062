#include "ECCanvasRootLayer.h"

#include "ECCanvasRootLayerPrivate.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECRenderPlanner.h"
#include "ECUndoManager.h"

#include <QPainter>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cmath>

Q_DECLARE_METATYPE(ECCanvasRootLayerSingleObjectToolRef)

ECCanvasRootLayerProtocol::~ECCanvasRootLayerProtocol() {
  const auto layers = m_layers;
  for (const auto& layer : layers) {
    if (layer) layer->removeDelegate(this);
  }
}

ECCanvasPointOfInterestCustomOverlayLayer::ECCanvasPointOfInterestCustomOverlayLayer(const QPointF& position,
                                                                                     const QVariant& userData,
                                                                                     const QSizeF& size)
    : m_position(position), m_userData(userData), m_size(size) {}

const ECClassInfo& ECCanvasRootLayer::staticClassInfo() {
  using L = ECCanvasRootLayer;
  static const ECClassInfo* info =
      ECClassBuilder<L>("ECCanvasRootLayer", &ECObject::staticClassInfo())
          .accessor<int>(
              "renderingMode", [](const L& l) { return int(l.renderingMode()); },
              [](L& l, const int& m) { l.setRenderingMode(ECRenderingMode(std::clamp(m, 0, 2))); }, {.flags = 0})
          .computed<bool>("userIsCurrentlyModifyingObjects", [](const L& l) { return l.m_modifying; })
          .computed<double>("zoomFactor", [](const L& l) { return l.m_zoom; })
          .computed<ECObjectList>("selectedObjects",
                                  [](const L& l) {
                                    ECObjectList out;
                                    for (const auto& o : l.m_selection) out.append(o);
                                    return out;
                                  })
          .computed<bool>("isInSingleObjectToolMode", [](const L& l) { return l.isInSingleObjectToolMode(); })
          .computed<bool>("isNotInSingleObjectToolMode", [](const L& l) { return !l.isInSingleObjectToolMode(); })
          .computed<int>("requestedSingleObjectToolsMode", [](const L& l) { return l.m_toolModeKind; })
          .accessor<ECCanvasRootLayerSingleObjectToolRef>(
              "currentTool", [](const L& l) { return l.m_currentTool; },
              [](L& l, const ECCanvasRootLayerSingleObjectToolRef& t) { l.setCurrentTool(t); }, {.flags = 0})
          .build();
  return *info;
}

ECCanvasRootLayer::ECCanvasRootLayer(QObject* parent) : QObject(parent) {
  m_nudgeTimer = new QTimer(this);
  m_nudgeTimer->setSingleShot(true);
  m_nudgeTimer->setInterval(1000);
  connect(m_nudgeTimer, &QTimer::timeout, this, [this] { endNudgeBurst(); });
  ECNotificationCenter::defaultCenter()->addObserver(
      ECCanvasRootLayer_ShouldSelectObjectsNotification, nullptr, this, [this](const ECNotification& n) {
        // Only notices about our own container count; a notice without one is ignored.
        if (!n.object || !m_container || n.object != static_cast<const void*>(m_container.get())) return;
        const QVariant v = n.userInfo.value(QStringLiteral("objects"));
        ECBaseObjectList objects = ecObjectListFromVariant<ECBaseObject>(v);
        if (objects.isEmpty()) {
          // A list of base-object references also counts.
          objects = v.value<ECBaseObjectList>();
        }
        setSelectedObjects(objects);
      });
}

ECCanvasRootLayer::~ECCanvasRootLayer() { teardown(); }

void ECCanvasRootLayer::teardown() {
  ECNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_drag) finishDrag(false);
  endNudgeBurst();
  while (m_gestureDepth > 0) endGestureEvent();
  if (m_toolMode) exitSingleObjectToolMode();
  detachContainer();
  m_document.reset();
  m_selection.clear();
  ++m_selectionSerial;
  m_measures = SelectionMeasures();
  m_highlighted.clear();
  m_overlays.clear();
  const auto delegates = m_delegates;
  for (auto* d : delegates) removeDelegate(d);
  ECObject::teardown();
}

// --- Hosting ------------------------------------------------------------------------------------------------

void ECCanvasRootLayer::setFrame(const QRectF& frame) {
  if (frame == m_frame) return;
  m_frame = frame;
  setNeedsDisplay();
  updateHoverUnderRestingPointer();
}

void ECCanvasRootLayer::setNeedsDisplay() {
  // Everything is redrawn where it is now; view positions remembered before may be stale (zoom, frame).
  m_knownBounds.clear();
  m_lastSelectionDecoration = selectionDecorationRects();
  m_lastToolOverlay = m_toolMode ? m_toolMode->toolModeOverlayViewParts(*this) : std::nullopt;
  if (m_dirtyBatchDepth > 0) {
    m_dirtyBatch = {m_frame.toAlignedRect()};
    return;
  }
  emit needsDisplayInRect(m_frame);
}

void ECCanvasRootLayer::setNeedsDisplayInRect(const QRectF& rect) {
  const QRectF r = rect.intersected(m_frame);
  if (r.isEmpty()) return;
  if (m_dirtyBatchDepth > 0) {
    m_dirtyBatch.append(r.toAlignedRect());
    return;
  }
  emit needsDisplayInRect(r.toAlignedRect());
}

void ECCanvasRootLayer::beginDirtyBatch() { ++m_dirtyBatchDepth; }

void ECCanvasRootLayer::endDirtyBatch() {
  if (m_dirtyBatchDepth <= 0 || --m_dirtyBatchDepth > 0) return;
  // A moved object asks for where it was and where it is, its outline and handles for the same again:
  // rectangles that lie inside another are dropped, and two that cover little more together than apart
  // are joined. The view's region stays small and cheap to build.
  QList<QRect> rects;
  rects.swap(m_dirtyBatch);
  // Many rectangles (an undo or a paste of a thousand objects) would make joining them, and the view's
  // region after it, cost the square of their number: they are gathered on a grid of cells instead.
  if (rects.size() > maxJoinedDirtyRects) {
    for (const QRect& r : coveredCells(rects, 64)) emit needsDisplayInRect(r);
    return;
  }
  auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
  std::sort(rects.begin(), rects.end(), [&](const QRect& a, const QRect& b) { return area(a) > area(b); });
  QList<QRect> out;
  for (const QRect& r : rects) {
    bool taken = false;
    for (QRect& k : out) {
      if (k.contains(r)) {
        taken = true;
        break;
      }
      const QRect joined = k | r;
      if (k.intersects(r) && area(joined) <= area(k) + area(r)) {
        k = joined;
        taken = true;
        break;
      }
    }
    if (!taken) out.append(r);
  }
  for (const QRect& r : out) emit needsDisplayInRect(r);
}

QList<QRect> ECCanvasRootLayer::coveredCells(const QList<QRect>& rects, int cell) {
  QRect bounds;
  for (const QRect& r : rects) bounds |= r;
  QList<QRect> out;
  if (bounds.isEmpty() || cell <= 0) return out;
  const int x0 = bounds.left() - bounds.left() % cell - (bounds.left() % cell < 0 ? cell : 0);
  const int y0 = bounds.top() - bounds.top() % cell - (bounds.top() % cell < 0 ? cell : 0);
  const int columns = (bounds.right() - x0) / cell + 1, rows = (bounds.bottom() - y0) / cell + 1;
  std::vector<char> covered(size_t(columns) * size_t(rows), 0);
  for (const QRect& r : rects) {
    if (r.isEmpty()) continue;
    const int c0 = (r.left() - x0) / cell, c1 = (r.right() - x0) / cell;
    const int r0 = (r.top() - y0) / cell, r1 = (r.bottom() - y0) / cell;
    for (int y = r0; y <= r1; ++y) std::fill_n(covered.begin() + qsizetype(y) * columns + c0, c1 - c0 + 1, 1);
  }
  // Runs of covered cells per row; a run with the same ends as one in the row above extends it.
  QHash<QPair<int, int>, qsizetype> open;  // run's first and last column → its rectangle in out
  for (int y = 0; y < rows; ++y) {
    QHash<QPair<int, int>, qsizetype> next;
    for (int c = 0; c < columns;) {
      if (!covered[size_t(y) * columns + c]) {
        ++c;
        continue;
      }
      int end = c;
      while (end + 1 < columns && covered[size_t(y) * columns + end + 1]) ++end;
      const QPair<int, int> run(c, end);
      if (const auto above = open.constFind(run); above != open.constEnd()) {
        out[*above].setBottom(y0 + (y + 1) * cell - 1);
        next.insert(run, *above);
      } else {
        next.insert(run, out.size());
        out.append(QRect(x0 + c * cell, y0 + y * cell, (end - c + 1) * cell, cell));
      }
      c = end + 1;
    }
    open.swap(next);
  }
  // The cells reach past the rectangles' bounds by less than a cell: not past them.
  for (QRect& r : out) r &= bounds;
  return out;
}

QRectF ECCanvasRootLayer::viewBoundsOfObject(const ECBaseObject& object) const {
  QRectF canvas = m_compositor ? m_compositor->cachedDrawnBounds(object) : ECRenderPlanner::drawnBounds(object);
  // The hover and selection outline follows the object's frame, which may reach past what it draws (a text's
  // line box, a symbol kept in proportion).
  const QRectF frame = object.supportsRotation() ? object.objectToCanvasTransform().mapRect(QRectF(QPointF(0, 0), object.size()))
                                                 : object.maskRect();
  canvas = canvas.isNull() ? frame : canvas.united(frame);
  // Anti-aliasing and the one-pixel outlines of hover and selection.
  return convertRectFromCanvasCoordinatesToRootLayer(canvas).adjusted(-3, -3, 3, 3);
}

void ECCanvasRootLayer::setNeedsDisplayForObjects(const ECBaseObjectList& objects, bool changed) {
  // An object changed where it had not been seen has an unknown old place: everything repaints. Its
  // place is known from then on, so its next change repaints only where it was and where it is.
  const bool everything = changed && std::any_of(objects.begin(), objects.end(), [this](const ECBaseObjectRef& o) {
    return o && !m_knownBounds.contains(o->objectIdentity());
  });
  if (everything) setNeedsDisplay();
  for (const auto& o : objects) {
    if (!o) continue;
    const qint64 id = o->objectIdentity();
    const auto known = m_knownBounds.constFind(id);
    if (!everything && changed && known != m_knownBounds.constEnd() && m_compositor) {
      // Only some parts of its drawing changed (letters of a text): those repaint, as they were and are, on
      // a grid of cells: the view's region then has a few bands along a line of letters, not one for each
      // letter's top and bottom, and a clip of few pieces costs the painter far less.
      if (const auto parts = m_compositor->changedCanvasAreasOfObject(*o)) {
        constexpr int cell = 16;
        auto down = [](double v) { return std::floor(v / cell) * cell; };
        for (const QRectF& r : *parts) {
          const QRectF v = convertRectFromCanvasCoordinatesToRootLayer(r).adjusted(-3, -3, 3, 3);
          setNeedsDisplayInRect(
              QRectF(QPointF(down(v.left()), down(v.top())), QPointF(down(v.right()) + cell, down(v.bottom()) + cell)));
        }
        m_knownBounds.insert(id, viewBoundsOfObject(*o));
        continue;
      }
    }
    if (!everything && known != m_knownBounds.constEnd()) setNeedsDisplayInRect(*known);
    if (m_container && m_container->containsObject(o.get())) {
      const QRectF now = viewBoundsOfObject(*o);
      m_knownBounds.insert(id, now);
      if (!everything) setNeedsDisplayInRect(now);
    } else {
      m_knownBounds.remove(id);
    }
  }
}

QList<QRectF> ECCanvasRootLayer::selectionDecorationRects() const {
  QList<QRectF> out;
  if (m_selection.isEmpty() || !m_container) return out;
  // Each object's outline, then the handles and, for several objects, the dashed bounds' four edges:
  // small pieces, so a scattered selection does not repaint the space between its objects.
  for (const auto& o : m_selection) {
    if (!m_container->containsObject(o.get())) continue;
    const QPolygonF frame = o->objectToCanvasTransform().map(QPolygonF(QRectF(QPointF(0, 0), o->size())));
    const std::optional<QRectF> cached = m_compositor ? m_compositor->cachedMaskRect(*o) : std::nullopt;
    const QRectF mask = cached ? *cached : o->maskRect();
    out.append(convertRectFromCanvasCoordinatesToRootLayer(frame.boundingRect().united(mask)).adjusted(-3, -3, 3, 3));
  }
  const bool handlesShown = !(m_drag && m_drag->changed && m_drag->kind == DragState::Move);
  if (!handlesShown) return out;
  const double reach = handleSize / 2 + 3;
  QRectF bounds;
  const HandlePoints points = pointsOfHandles(m_selection.size() > 1 ? &bounds : nullptr);
  for (int h = TopLeftHandle; h <= RotationHandle; ++h) {
    if (const auto& c = points[h]) out.append(QRectF(*c - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
  }
  if (const auto& top = points[TopHandle], &rot = points[RotationHandle]; top && rot) {
    out.append(QRectF(*top, *rot).normalized().adjusted(-2, -2, 2, 2));
  }
  if (m_selection.size() > 1) {
    const QRectF b = convertRectFromCanvasCoordinatesToRootLayer(bounds);
    out.append(QRectF(b.left() - 2, b.top() - 2, b.width() + 4, 4));
    out.append(QRectF(b.left() - 2, b.bottom() - 2, b.width() + 4, 4));
    out.append(QRectF(b.left() - 2, b.top() - 2, 4, b.height() + 4));
    out.append(QRectF(b.right() - 2, b.top() - 2, 4, b.height() + 4));
  }
  return out;
}

bool ECCanvasRootLayer::toolOverlayMayHaveChanged() {
  std::optional<QList<ECToolModeOverlayPart>> now =
      m_toolMode ? m_toolMode->toolModeOverlayViewParts(*this) : std::nullopt;
  if (!now || !m_lastToolOverlay) {
    m_lastToolOverlay = std::move(now);
    return false;
  }
  // The parts that are not in both, counted as a multiset.
  auto key = [](const ECToolModeOverlayPart& part) {
    const QRectF& r = part.viewBounds;
    return qHashMulti(0, part.digest, r.x(), r.y(), r.width(), r.height());
  };
  QHash<size_t, int> before;
  for (const auto& part : *m_lastToolOverlay) ++before[key(part)];
  for (const auto& part : *now) {
    const auto it = before.find(key(part));
    if (it != before.end() && *it > 0) {
      --*it;
    } else {
      setNeedsDisplayInRect(part.viewBounds);
    }
  }
  for (const auto& part : *m_lastToolOverlay) {
    const auto it = before.find(key(part));
    if (it != before.end() && *it > 0) {
      --*it;
      setNeedsDisplayInRect(part.viewBounds);
    }
  }
  m_lastToolOverlay = std::move(now);
  return true;
}

void ECCanvasRootLayer::selectionDecorationMayHaveChanged() {
  const QList<QRectF> now = selectionDecorationRects();
  if (now == m_lastSelectionDecoration) return;
  for (const QRectF& r : m_lastSelectionDecoration) setNeedsDisplayInRect(r);
  for (const QRectF& r : now) setNeedsDisplayInRect(r);
  m_lastSelectionDecoration = now;
}

// --- Delegates ---------------------------------------------------------------------------------------------

void ECCanvasRootLayer::addDelegate(ECCanvasRootLayerProtocol* delegate) {
  if (!delegate || m_delegates.contains(delegate)) return;
  m_delegates.append(delegate);
  delegate->m_layers.append(QPointer<ECCanvasRootLayer>(this));
}

void ECCanvasRootLayer::removeDelegate(ECCanvasRootLayerProtocol* delegate) {
  if (!delegate) return;
  m_delegates.removeAll(delegate);
  delegate->m_layers.removeIf([this](const QPointer<ECCanvasRootLayer>& l) { return !l || l == this; });
}

QList<ECCanvasRootLayerProtocol*> ECCanvasRootLayer::delegates() const { return m_delegates; }

// Calls fn on every delegate that is still registered when its turn comes (removal during a call is safe).
template <typename Fn> static void forEachDelegate(const QList<ECCanvasRootLayerProtocol*>& snapshot,
                                                   const QList<ECCanvasRootLayerProtocol*>& live, Fn fn) {
  for (auto* d : snapshot) {
    if (live.contains(d)) fn(d);
  }
}

// --- Document -----------------------------------------------------------------------------------------------

void ECCanvasRootLayer::setDocument(const ECRef<ECDocument>& document) {
  if (document == m_document && (!document || document->objectsContainerRef() == m_container)) return;
  if (m_drag) finishDrag(false);
  endNudgeBurst();
  if (m_toolMode) exitSingleObjectToolMode();
  detachContainer();
  const QSizeF oldMinimum = minimumSize();
  m_document = document;
  attachContainer();
  applySelection({});
  m_highlighted.clear();
  m_hovered.reset();
  if (minimumSize() != oldMinimum) notifyMinimumSizeChanged();
  setNeedsDisplay();
}

ECObjectsContainer* ECCanvasRootLayer::objectsContainer() const { return m_container.get(); }
ECRef<ECObjectsContainer> ECCanvasRootLayer::objectsContainerRef() const { return m_container; }

ECUndoManager* ECCanvasRootLayer::undoManager() const { return m_container ? m_container->undoManager() : nullptr; }

ECObjectPlacementContext ECCanvasRootLayer::objectPlacementContext() const {
  ECObjectPlacementContext context;
  if (m_container) context.visibleRect = currentlyVisibleRect();
  context.zoomFactor = m_zoom;
  if (!m_selection.isEmpty()) context.representativeSelectedObject = m_selection.first();
  return context;
}

void ECCanvasRootLayer::attachContainer() {
  m_container = m_document ? m_document->objectsContainerRef() : nullptr;
  ++m_selectionSerial;
  if (!m_container) return;
  m_compositor = std::make_unique<ECCompositor>(m_container);
  m_compositor->setZoomFactor(m_zoom);
  m_compositor->setRenderingMode(m_renderingMode);
  m_watcher = std::make_unique<ECCanvasContainerWatcher>([this](const std::optional<ECBaseObjectList>& o) { containerDidChange(o); });
  m_container->addDelegate(m_watcher.get());
  const QStringList sizeKeys = {QStringLiteral("size"), QStringLiteral("showRulers")};
  for (const auto& key : sizeKeys) {
    m_containerObservations.emplace_back(m_container, key, [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
      notifyMinimumSizeChanged();
      setNeedsDisplay();
    });
  }
  const QStringList drawnKeys = {QStringLiteral("showRulerGuides"), QStringLiteral("rulerGuides"),  QStringLiteral("grid"),
                                 QStringLiteral("rulerGuideColor"), QStringLiteral("rulerOpacity"), QStringLiteral("backgroundColor"),
                                 QStringLiteral("clipsToBounds"),   QStringLiteral("visibleLabelsOfObjects")};
  for (const auto& key : drawnKeys) {
    if (!m_container->hasKey(key)) continue;
    m_containerObservations.emplace_back(m_container, key,
                                         [this](ECObject*, const QString&, const QVariant&, const QVariant&) { setNeedsDisplay(); });
  }
  m_containerObservations.emplace_back(m_container, QStringLiteral("grid"),
                                       [this](ECObject*, const QString&, const QVariant&, const QVariant&) { observeGrid(); });
  observeGrid();
}

void ECCanvasRootLayer::observeGrid() {
  // The grid's own settings redraw the canvas too.
  m_gridObservations.clear();
  const ECRef<ECObject> grid = m_container ? m_container->valueForKey(QStringLiteral("grid")).value<ECObjectRef>() : nullptr;
  if (!grid) return;
  for (const ECPropertyDescriptor* d : grid->classInfo().allProperties()) {
    m_gridObservations.emplace_back(grid, d->key, [this](ECObject*, const QString&, const QVariant&, const QVariant&) { setNeedsDisplay(); });
  }
}

void ECCanvasRootLayer::detachContainer() {
  m_gridObservations.clear();
  m_containerObservations.clear();
  if (m_container && m_watcher) m_container->removeDelegate(m_watcher.get());
  m_watcher.reset();
  if (m_compositor) m_compositor->teardown();
  m_compositor.reset();
  m_container.reset();
  ++m_selectionSerial;
}

void ECCanvasRootLayer::containerDidChange(const std::optional<ECBaseObjectList>& changed) {
  // Objects may have left the tree (deletion, undo): the selection and a mode on them go with them.
  if (m_toolMode) {
    ECBaseObject* edited = m_toolMode->toolModeObject();
    if (!edited || !m_container || !m_container->containsObject(edited)) exitSingleObjectToolMode();
  }
  pruneSelection();
  // Kept roots may have left the tree: they are not held on to.
  if (m_container && m_measures.tree != m_container->treeSerial()) m_measures = SelectionMeasures();
  const bool known = changed && !changed->isEmpty();
  ECBaseObjectList outermost;
  if (known) {
    // A group's bounds cover its members.
    QSet<const ECBaseObject*> listed;
    for (const auto& o : *changed) listed.insert(o.get());
    for (const auto& o : *changed) {
      if (!o->enclosingGroupObject() || !listed.contains(o->enclosingGroupObject())) outermost.append(o);
    }
  }
  // What lies under the pointer changes only where the changed objects were or are: a change elsewhere (an
  // undo of many objects) leaves the hit index to the next pointer event. The hovered object itself (or a
  // group holding it) may have been moved on already by a drag or nudge of the layer's own, which
  // remembers where it put it. The margin takes in the slop that selected objects are hit with.
  const auto nearThePointer = [this, known, &changed, &outermost] {
    if (!known || !m_pointer) return true;
    QSet<const ECBaseObject*> hovered{m_hovered.get()};
    for (const auto& g : m_hovered->allEnclosingGroupObjects()) hovered.insert(g.get());
    const auto isHovered = [&hovered](const ECBaseObjectRef& o) { return hovered.contains(o.get()); };
    if (std::any_of(changed->begin(), changed->end(), isHovered)) return true;
    return std::any_of(outermost.begin(), outermost.end(), [this](const ECBaseObjectRef& o) {
      const auto at = m_knownBounds.constFind(o->objectIdentity());
      return at == m_knownBounds.constEnd() || at->adjusted(-8, -8, 8, 8).contains(*m_pointer);
    });
  };
  bool pointerReached = m_hovered && nearThePointer();
  // Known objects repaint where they were and where they are; "everything" repaints everything.
  if (known) {
    beginDirtyBatch();
    setNeedsDisplayForObjects(outermost, true);
    selectionDecorationMayHaveChanged();
    toolOverlayMayHaveChanged();
    endDirtyBatch();
  } else {
    m_knownBounds.clear();
    setNeedsDisplay();
  }
  if (m_hovered && !pointerReached) pointerReached = nearThePointer();  // where they are now
  // The pointer may rest on an object that left (the Delete key, Undo) or that moved away, was hidden or
  // locked (Undo, nudges, the layers panel): its outline goes with it, until the pointer moves again.
  if (m_hovered && (!m_container || !m_container->containsObject(m_hovered.get()) ||
                    (pointerReached && m_pointer && !m_drag && objectAtPoint(*m_pointer) != m_hovered))) {
    const ECBaseObjectRef gone = m_hovered;
    m_hovered.reset();
    setNeedsDisplayForObjects({gone});
  }
}

// --- Rendering mode, zoom ----------------------------------------------------------------------------------

ECRenderingMode ECCanvasRootLayer::renderingMode() const { return m_renderingMode; }

void ECCanvasRootLayer::setRenderingMode(ECRenderingMode mode) {
  if (mode == m_renderingMode) return;
  const int old = int(m_renderingMode);
  m_renderingMode = mode;
  if (m_compositor) m_compositor->setRenderingMode(mode);
  announceChange(QStringLiteral("renderingMode"), old);
  setNeedsDisplay();
}

void ECCanvasRootLayer::setZoomFactor(double zoom) {
  if (!(zoom >= minimumZoomFactor)) zoom = minimumZoomFactor;  // NaN included
  zoom = std::min(zoom, maximumZoomFactor);
  if (zoom == m_zoom) return;
  const double old = m_zoom;
  m_zoom = zoom;
  if (m_compositor) m_compositor->setZoomFactor(zoom);
  announceChange(QStringLiteral("zoomFactor"), old);
  const auto snapshot = m_delegates;
  forEachDelegate(snapshot, m_delegates, [](ECCanvasRootLayerProtocol* d) { d->canvasRootLayerMinimumSizeChanged(); });
  forEachDelegate(snapshot, m_delegates, [this, old, zoom](ECCanvasRootLayerProtocol* d) {
    d->canvasRootLayerDidChangeZoomFactor(this, old, zoom);
  });
  setNeedsDisplay();
  // Other objects, or none, now lie under a pointer that did not move.
  updateHoverUnderRestingPointer();
}

void ECCanvasRootLayer::notifyMinimumSizeChanged() {
  const auto snapshot = m_delegates;
  forEachDelegate(snapshot, m_delegates, [](ECCanvasRootLayerProtocol* d) { d->canvasRootLayerMinimumSizeChanged(); });
}

void ECCanvasRootLayer::beginZooming() { ++m_zoomingDepth; }
void ECCanvasRootLayer::endZooming() {
  if (m_zoomingDepth > 0) --m_zoomingDepth;
}

void ECCanvasRootLayer::beginGestureEvent() {
  if (m_gestureDepth++ == 0) {
    if (auto* undo = undoManager()) {
      undo->beginUndoGrouping();
      m_gestureGroupOpen = true;
    }
  }
}

void ECCanvasRootLayer::endGestureEvent() {
  if (m_gestureDepth == 0) return;
  if (--m_gestureDepth > 0) return;
  if (m_gestureGroupOpen) {
    m_gestureGroupOpen = false;
    if (auto* undo = undoManager(); undo && undo->groupingLevel() > 0) undo->endUndoGrouping();
  }
  if (m_modifying && !m_drag && !m_nudging) setModifying(false);
}

// --- Geometry ---------------------------------------------------------------------------------------------------

ECEdgeInsets ECCanvasRootLayer::additionalEdgeInsetsForContent() const {
  ECEdgeInsets insets;
  if (!m_providesInsets) return insets;
  if (m_container && m_container->showRulers()) {
    insets.top = float(rulerThickness);
    insets.left = float(rulerThickness);
  }
  return insets;
}

void ECCanvasRootLayer::setProvidesAdditionalEdgeInsetsForContent(bool on) {
  if (on == m_providesInsets) return;
  m_providesInsets = on;
  notifyMinimumSizeChanged();
  setNeedsDisplay();
}

void ECCanvasRootLayer::setContentViewSpacing(float spacing) {
  if (!std::isfinite(spacing) || spacing < 0) spacing = 0;
  if (spacing == m_spacing) return;
  m_spacing = spacing;
  notifyMinimumSizeChanged();
  setNeedsDisplay();
}

QSizeF ECCanvasRootLayer::minimumSize() const {
  if (!m_container) return QSizeF(0, 0);
  const QSizeF canvas = m_container->size() * m_zoom;
  const ECEdgeInsets in = additionalEdgeInsetsForContent();
  return QSizeF(std::ceil(canvas.width() + 2 * m_spacing + in.left + in.right),
                std::ceil(canvas.height() + 2 * m_spacing + in.top + in.bottom));
}

QPointF ECCanvasRootLayer::contentOrigin() const {
  if (!m_container) return m_frame.topLeft();
  const QSizeF min = minimumSize();
  const ECEdgeInsets in = additionalEdgeInsetsForContent();
  // Centred when the view is larger than the layer needs; whole points keep the canvas edges crisp.
  const double x = in.left + m_spacing + std::max(0.0, (m_frame.width() - min.width()) / 2);
  const double y = in.top + m_spacing + std::max(0.0, (m_frame.height() - min.height()) / 2);
  return m_frame.topLeft() + QPointF(std::round(x), std::round(y));
}

QRectF ECCanvasRootLayer::currentFrameOfContentArea() const {
  if (!m_container) return QRectF();
  return QRectF(contentOrigin(), m_container->size() * m_zoom);
}

void ECCanvasRootLayer::layoutIfNeeded() {}

QPointF ECCanvasRootLayer::convertPointToContentLayer(const QPointF& viewPoint) const { return viewPoint - contentOrigin(); }

QPointF ECCanvasRootLayer::convertPointFromCanvasCoordinatesToRootLayer(const QPointF& canvasPoint) const {
  return canvasPoint * m_zoom + contentOrigin();
}

QPointF ECCanvasRootLayer::convertPointFromRootLayerToCanvasCoordinates(const QPointF& viewPoint) const {
  return convertPointToContentLayer(viewPoint) / m_zoom;
}

QRectF ECCanvasRootLayer::convertRectFromCanvasCoordinatesToRootLayer(const QRectF& r) const {
  return QRectF(convertPointFromCanvasCoordinatesToRootLayer(r.topLeft()), r.size() * m_zoom);
}

QRectF ECCanvasRootLayer::convertRectFromRootLayerToCanvasCoordinates(const QRectF& r) const {
  return QRectF(convertPointFromRootLayerToCanvasCoordinates(r.topLeft()), r.size() / m_zoom);
}

QRectF ECCanvasRootLayer::currentlyVisibleRectInRootLayer() const {
  for (auto* d : m_delegates) {
    if (auto r = d->currentlyVisibleRectForCanvasRootLayer(const_cast<ECCanvasRootLayer*>(this))) {
      if (r->isValid() && std::isfinite(r->width()) && std::isfinite(r->height())) return *r;
    }
  }
  return m_frame;
}

QRectF ECCanvasRootLayer::currentlyVisibleRect() const {
  if (!m_container) return QRectF();
  const QRectF canvas(QPointF(0, 0), m_container->size());
  bool answered = false;
  QRectF view;
  for (auto* d : m_delegates) {
    if (auto r = d->currentlyVisibleRectForCanvasRootLayer(const_cast<ECCanvasRootLayer*>(this))) {
      if (r->isValid() && std::isfinite(r->width()) && std::isfinite(r->height())) {
        view = *r;
        answered = true;
        break;
      }
    }
  }
  if (!answered) return canvas;
  const QRectF visible = convertRectFromRootLayerToCanvasCoordinates(view).intersected(canvas);
  return visible.isEmpty() ? canvas : visible;
}

void ECCanvasRootLayer::currentlyVisibleRectDidChange() {
  // Rulers follow the visible area; hover follows the pointer over the moved canvas.
  if (m_container && m_container->showRulers()) setNeedsDisplay();
  updateHoverUnderRestingPointer();
}

void ECCanvasRootLayer::updateHoverUnderRestingPointer() {
  if (m_pointer && !m_drag) updateHover(*m_pointer, ECModifierNone);
}

void ECCanvasRootLayer::setContentsScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  if (scale == m_contentsScale) return;
  m_contentsScale = scale;
  setNeedsDisplay();
}

void ECCanvasRootLayer::setIsUserEditible(bool on) {
  if (on == m_userEditible) return;
  if (!on) {
    if (m_drag) cancelCurrentMouseAction();
    endNudgeBurst();
    if (m_toolMode) exitSingleObjectToolMode();
  }
  m_userEditible = on;
  setNeedsDisplay();
}

void ECCanvasRootLayer::setModifying(bool on) {
  if (on == m_modifying) return;
  m_modifying = on;
  announceChange(QStringLiteral("userIsCurrentlyModifyingObjects"), !on);
}

void ECCanvasRootLayer::setObjectsToHighlightIfNoneIsUnderMouse(const std::optional<ECBaseObjectList>& objects) {
  m_highlighted = objects.value_or(ECBaseObjectList());
  setNeedsDisplay();
}

// --- Overlays ----------------------------------------------------------------------------------------------------

void ECCanvasRootLayer::addCustomOverlayLayer(const ECCanvasPointOfInterestCustomOverlayLayerRef& overlay) {
  if (!overlay || m_overlays.contains(overlay)) return;
  m_overlays.append(overlay);
  setNeedsDisplay();
}

void ECCanvasRootLayer::removeAllCustomOverlayLayers() {
  if (m_overlays.isEmpty()) return;
  m_overlays.clear();
  setNeedsDisplay();
}

// --- Geometry snapshots ---------------------------------------------------------------------------------------

void ECGeometrySnapshot::capture(const ECBaseObjectList& roots) {
  m_entries.clear();
  for (const auto& root : roots) {
    ECBaseObjectList all;
    root->collectSelfAndDescendants(all);
    for (const auto& o : all) {
      if (dynamic_cast<ECGroupObject*>(o.get())) continue;  // its frame is its members'
      Entry e;
      e.object = o;
      QStringList keys;
      if (dynamic_cast<ECPathObject*>(o.get())) {
        keys = {QStringLiteral("pathNodes"), QStringLiteral("position"), QStringLiteral("nodesRotation")};
      } else {
        keys = {QStringLiteral("frame"), QStringLiteral("rotation")};
      }
      for (const auto& k : keys) e.values.append({k, o->valueForKey(k)});
      m_entries.append(e);
    }
  }
}

void ECGeometrySnapshot::restore(ECUndoManager* undo) const {
  ECUndoRegistrationDisabler off(undo);
  for (const auto& e : m_entries) {
    const auto o = e.object.lock();
    if (!o) continue;
    for (const auto& [key, value] : e.values) {
      if (o->valueForKey(key) != value) o->setValueForKey(key, value);
    }
  }
}
