#pragma once
// The canvas: draws a document's container through its compositor at a zoom, with the canvas, rulers,
// guides, grid, selection, handles, highlights and overlays; keeps the selection; interprets mouse, key
// and gesture input; runs the single-object tool modes. It knows no widgets: a view hosts it at the
// view's size, forwards input as plain events and repaints what needsDisplayInRect asks for.
//
// Coordinates: "view" points are the hosting widget's logical pixels (top-left origin). The canvas is
// drawn at currentFrameOfContentArea; content-layer points are view points relative to that frame's
// origin (canvas points × zoom). Everything is y down.

#include "ECCanvasRootLayerProtocol.h"
#include "ECCanvasRootLayerSingleObjectToolsMode.h"
#include "ECBaseObject.h"
#include "ECObject.h"
#include "ECObservation.h"
#include "ECObjectsContainer.h"
#include "ECRenderPlanner.h"
#include "ECTypes.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QSizeF>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ECCompositor;
class ECDocument;
class ECGroupObject;
class ECObjectsContainer;
class ECObjectsContainerRulerGuide;
class ECUndoManager;
class QPainter;
class QTimer;

inline const QString ECCanvasRootLayer_ShouldSelectObjectsNotification =
    QStringLiteral("ECCanvasRootLayer_ShouldSelectObjectsNotification");

/// A clickable marker (a ring) centred on a canvas point, drawn above everything.
class ECCanvasPointOfInterestCustomOverlayLayer {
 public:
  ECCanvasPointOfInterestCustomOverlayLayer(const QPointF& position, const QVariant& userData, const QSizeF& size);
  QPointF position() const { return m_position; }
  QVariant userData() const { return m_userData; }
  QSizeF size() const { return m_size; }
  /// True: the size is in canvas points (zooms with the canvas); false (default): in view points.
  void setScalesWithCanvas(bool on) { m_scalesWithCanvas = on; }
  bool scalesWithCanvas() const { return m_scalesWithCanvas; }
  void setClickHandler(std::function<void(const QVariant& userData)> handler) { m_handler = std::move(handler); }
  void performClick() const {
    if (m_handler) m_handler(m_userData);
  }

 private:
  QPointF m_position;
  QVariant m_userData;
  QSizeF m_size;
  bool m_scalesWithCanvas = false;
  std::function<void(const QVariant&)> m_handler;
};
using ECCanvasPointOfInterestCustomOverlayLayerRef = ECRef<ECCanvasPointOfInterestCustomOverlayLayer>;

class ECCanvasRootLayer : public QObject, public ECObject {
  Q_OBJECT
  EC_CLASS_INFO
 public:
  /// The kinds of handle a selection shows (ours; tests and the cursor use them).
  enum Handle : int {
    NoHandle = 0,
    TopLeftHandle,
    TopHandle,
    TopRightHandle,
    RightHandle,
    BottomRightHandle,
    BottomHandle,
    BottomLeftHandle,
    LeftHandle,
    RotationHandle,
  };

  static constexpr double minimumZoomFactor = 0.125;
  static constexpr double maximumZoomFactor = 8.0;
  /// Ruler thickness in view points.
  static constexpr double rulerThickness = 24.0;
  /// Resize handles' side in view points.
  static constexpr double handleSize = 8.0;

  explicit ECCanvasRootLayer(QObject* parent = nullptr);
  ~ECCanvasRootLayer() override;
  /// Leaves any mode, drops the document, delegates and observations; safe to call twice.
  void teardown() override;

  // --- Hosting --------------------------------------------------------------------------------------------
  QRectF frame() const { return m_frame; }
  /// The view's bounds (the layer follows the view's size).
  void setFrame(const QRectF& frame);
  /// Draws only the exposed rectangle (view coordinates).
  void paint(QPainter& painter, const QRectF& exposed);
  /// Draws the exposed region (a paint event's region) alone, so scattered small changes do not repaint
  /// the space between them.
  void paintRegion(QPainter& painter, const QRegion& exposed);

  // --- Delegates ------------------------------------------------------------------------------------------
  /// Weak; adding twice keeps one entry; removal during a callback is safe.
  void addDelegate(ECCanvasRootLayerProtocol* delegate);
  void removeDelegate(ECCanvasRootLayerProtocol* delegate);
  QList<ECCanvasRootLayerProtocol*> delegates() const;

  // --- Document, drawing, zoom -----------------------------------------------------------------------------
  ECDocument* document() const { return m_document.get(); }
  ECRef<ECDocument> documentRef() const { return m_document; }
  /// Shows its container (none empties the canvas); leaves any tool mode and clears the selection.
  void setDocument(const ECRef<ECDocument>& document);
  ECObjectsContainer* objectsContainer() const;
  ECRef<ECObjectsContainer> objectsContainerRef() const;
  /// Key "renderingMode" (its code); the compositor's value.
  ECRenderingMode renderingMode() const;
  void setRenderingMode(ECRenderingMode mode);
  /// The layer's own compositor (stable while the document stays; a new one per document).
  ECCompositor* compositor() const { return m_compositor.get(); }
  double zoomFactor() const { return m_zoom; }
  /// Clamped to 0.125…8 (NaN → 0.125); calls canvasRootLayerMinimumSizeChanged then
  /// canvasRootLayerDidChangeZoomFactor on every delegate, synchronously.
  void setZoomFactor(double zoom);
  bool isZooming() const { return m_zoomingDepth > 0; }
  void beginZooming();
  void endZooming();
  /// A trackpad gesture: one undo group for what it changes.
  void beginGestureEvent();
  void endGestureEvent();
  /// Rotates the selection about its centre, clockwise degrees; undoable (one step per gesture).
  void rotateByDegrees(float degrees);
  QPointF convertPointToContentLayer(const QPointF& viewPoint) const;
  QPointF convertPointFromCanvasCoordinatesToRootLayer(const QPointF& canvasPoint) const;
  /// Ours: view → canvas points, and the rectangle forms of both conversions.
  QPointF convertPointFromRootLayerToCanvasCoordinates(const QPointF& viewPoint) const;
  QRectF convertRectFromCanvasCoordinatesToRootLayer(const QRectF& canvasRect) const;
  QRectF convertRectFromRootLayerToCanvasCoordinates(const QRectF& viewRect) const;
  /// Where the canvas is drawn (view coordinates); empty without a container.
  QRectF currentFrameOfContentArea() const;
  /// The zoomed canvas plus spacing on every side, rulers and insets.
  QSizeF minimumSize() const;
  ECEdgeInsets additionalEdgeInsetsForContent() const;
  void setProvidesAdditionalEdgeInsetsForContent(bool on);
  float contentViewSpacing() const { return m_spacing; }
  void setContentViewSpacing(float spacing);
  /// Layout is computed on demand, so this only brings cached geometry up to date.
  void layoutIfNeeded();
  /// Canvas points of the canvas inside the view's visible rectangle (the whole canvas without an answer).
  QRectF currentlyVisibleRect() const;
  /// The visible rectangle in view coordinates (the frame without an answer).
  QRectF currentlyVisibleRectInRootLayer() const;
  void currentlyVisibleRectDidChange();
  void setContentsScale(double scale);
  void setContentsScaleFactor(float scale) { setContentsScale(scale); }
  double contentsScale() const { return m_contentsScale; }
  void setWindowColorSpaceRef(const QColorSpace& space) { m_colorSpace = space; }
  bool isUserEditible() const { return m_userEditible; }
  void setIsUserEditible(bool on);
  /// Key "userIsCurrentlyModifyingObjects": a mouse action that changes objects, a gesture, a nudge burst.
  bool userIsCurrentlyModifyingObjects() const { return m_modifying; }
  /// Cancels the running mouse action (its changes undone, nothing registered); true when there was one.
  bool cancelCurrentMouseAction();
  /// Outlined while no object is under the layer's own pointer; none clears.
  void setObjectsToHighlightIfNoneIsUnderMouse(const std::optional<ECBaseObjectList>& objects);
  ECBaseObjectList objectsToHighlight() const { return m_highlighted; }

  // --- Selection ------------------------------------------------------------------------------------------
  /// In selection order; the first is the representative.
  const ECBaseObjectList& selectedObjects() const { return m_selection; }
  /// Each selected object's top-level ancestor, without repeats, in order of first appearance.
  ECBaseObjectList allSelectedRootObjects() const;
  /// Exactly these (none clears); objects not in the container are left out.
  void setSelectedObjects(const std::optional<ECBaseObjectList>& objects);
  void addObjectsToSelectedObjects(const ECBaseObjectList& objects);
  void removeObjectsFromSelectedObjects(const ECBaseObjectList& objects);
  /// Called after a command's change, in its undo group: undoing the group ends with before selected,
  /// redoing it with after (each without the objects the container no longer holds).
  void registerSelectionForUndo(const ECBaseObjectList& before, const ECBaseObjectList& after);
  bool isObjectSelected(const ECBaseObject* object) const;
  /// Every unlocked, visible top-level object (ours: the Select All command).
  void selectAll();
  /// Ours: the Tab key. Selects the next (forward = Shift) object of allUnlockedObjectsIncludingSubObjects
  /// after the last selected one, wrapping; false when there is none to select.
  bool selectNextObjectForTabKey(bool forward);
  /// Removes the selected objects (one undo step); in a tool mode the mode's own sub-selection instead.
  void deleteSelection();
  void convertObjectsToPathObjects(const ECBaseObjectList& objects);
  bool canConvertObjectsToPathObjects(const ECBaseObjectList& objects) const;

  // --- Single-object tool modes -------------------------------------------------------------------------------
  bool isInSingleObjectToolMode() const { return m_toolMode != nullptr; }
  /// 0 path, 1 gradient, 2 pattern, 3 text container, 4 clip art; −1 outside a mode.
  int requestedSingleObjectToolsMode() const { return m_toolModeKind; }
  /// 0–2: the adaptor; 3: the ECTextContainer; 4: the clip-art object.
  ECObjectRef objectForSingleObjectToolMode() const { return m_toolModeObject; }
  /// The canvas and panel side of the current mode; none outside a mode.
  ECCanvasRootLayerSingleObjectToolsModeProtocol* singleObjectToolsMode() const { return m_toolMode.get(); }
  /// Chooses the mode by kind; other kinds and none are ignored.
  void enterSingleObjectToolModeForObject(const ECObjectRef& object);
  /// Mode 0 for a path just added (Insert ▸ Path), drawn at once: leaving the mode before it has two
  /// nodes removes it again and leaves no undo step behind, so no empty path is ever kept.
  void enterSingleObjectToolModeForNewPath(const ECBaseObjectRef& path);
  void exitSingleObjectToolMode();
  /// Key "currentTool"; none = the mode's default behaviour.
  ECCanvasRootLayerSingleObjectToolRef currentTool() const { return m_currentTool; }
  void setCurrentTool(const ECCanvasRootLayerSingleObjectToolRef& tool);

  // --- Input (view coordinates) ---------------------------------------------------------------------------
  void mouseDownAtPoint(const QPointF& point, ECModifierFlags withModifiers, int andClickCount);
  void mouseDraggedToPoint(const QPointF& point, ECModifierFlags withModifiers);
  void mouseUpAtPoint(const QPointF& point, ECModifierFlags withModifiers);
  void mouseMovedToPoint(const QPointF& point, ECModifierFlags withModifiers);
  void mouseEnteredAtPoint(const QPointF& point);
  void mouseExited();
  /// Direction in canvas orientation (x, y ∈ {−1, 0, 1}); 1 pt, 10 with Shift; a burst is one undo step
  /// until a second passes without a nudge.
  void arrowKeyEventWithNormalizedDirection(const QPointF& direction, ECModifierFlags andModifierFlags);
  /// Ours: ends a running nudge burst now (closes its undo step).
  void endNudgeBurst();

  // --- Overlays -------------------------------------------------------------------------------------------------
  void addCustomOverlayLayer(const ECCanvasPointOfInterestCustomOverlayLayerRef& overlay);
  void removeAllCustomOverlayLayers();
  QList<ECCanvasPointOfInterestCustomOverlayLayerRef> customOverlayLayers() const { return m_overlays; }

  // --- Hit testing and handles (ours) ------------------------------------------------------------------
  /// The front-most object a click at a view point selects: unlocked, visible and shown (labels), with
  /// the members of an already selected group reachable; none when nothing is there.
  ECBaseObjectRef objectAtPoint(const QPointF& viewPoint) const;
  /// The selection handle under a view point.
  Handle handleAtPoint(const QPointF& viewPoint) const;
  /// Centre of a handle in view coordinates (none when the selection shows no handles).
  std::optional<QPointF> pointOfHandle(Handle handle) const;
  /// pointOfHandle of every handle, by Handle, with the selection measured once: a large selection's
  /// bounds take a pass over all its objects. bounds, when given, receives selectionBounds() from that pass.
  using HandlePoints = std::array<std::optional<QPointF>, RotationHandle + 1>;
  HandlePoints pointsOfHandles(QRectF* bounds = nullptr) const;
  /// The combined bounds of the selection's root objects (canvas points).
  QRectF selectionBounds() const;
  /// The marquee being dragged (view coordinates), empty when none.
  QRectF currentMarqueeRect() const { return m_marquee; }
  /// The snapped value of a canvas point for the running drag (grid, guides, canvas, objects) — also used
  /// by tool modes.
  QPointF snappedCanvasPoint(const QPointF& canvasPoint, const ECBaseObjectList& excluding) const;
  /// The snap lines found by the last snap (canvas x and y), drawn while dragging.
  QList<double> activeVerticalSnapLines() const { return m_snapLinesX; }
  QList<double> activeHorizontalSnapLines() const { return m_snapLinesY; }

  /// The undo manager of the shown container; none for previews.
  ECUndoManager* undoManager() const;
  /// What the container's placing adds read of this canvas: visible part, zoom, representative selection.
  ECObjectPlacementContext objectPlacementContext() const;

 signals:
  void needsDisplayInRect(const QRectF& rect);
  void cursorShapeChanged(Qt::CursorShape shape);

 public:
  // --- For tool modes -----------------------------------------------------------------------------------
  /// Asks the view to repaint everything.
  void setNeedsDisplay();
  /// Asks the view to repaint a part (view coordinates).
  void setNeedsDisplayInRect(const QRectF& rect);
  /// Ours: the object outlined as under the pointer; none while the pointer is elsewhere.
  ECBaseObjectRef hoveredObject() const { return m_hovered; }
  /// Asks the view to repaint where these objects were last drawn and where they are now; with changed,
  /// an object whose earlier place is not known repaints everything.
  void setNeedsDisplayForObjects(const ECBaseObjectList& objects, bool changed = false);
  /// Announces the mode object's sub-selection descriptions (key of that name on the mode object).
  void toolModeSelectionDidChange();

 private:
  struct Geometry;
  struct DragState;
  friend struct ECCanvasRootLayerPrivate;

  // ECCanvasRootLayer.cpp
  void attachContainer();
  void detachContainer();
  void notifyMinimumSizeChanged();
  void containerDidChange(const std::optional<ECBaseObjectList>& objects);
  void setModifying(bool on);
  QRectF viewBoundsOfObject(const ECBaseObject& object) const;
  QList<QRectF> selectionDecorationRects() const;
  void selectionDecorationMayHaveChanged();
  void invalidateSnapLines();
  void observeGrid();
  QPointF contentOrigin() const;
  // ECCanvasRootLayer-Selection.cpp
  void applySelection(ECBaseObjectList next);
  void pruneSelection();
  bool isObjectShown(const ECBaseObject* object) const;
  ECBaseObjectRef memberAtPointEnteringGroup(const ECGroupObject& group, const QPointF& viewPoint) const;
  // ECCanvasRootLayer-Mouse.cpp
  void beginObjectsDrag(const QPointF& canvasPoint, ECModifierFlags flags);
  void updateDrag(const QPointF& viewPoint, ECModifierFlags flags);
  void finishDrag(bool commit);
  void updateHover(const QPointF& viewPoint, ECModifierFlags flags);
  /// Hover again where the pointer rests, after what lies under it changed (objects, zoom, frame).
  void updateHoverUnderRestingPointer();
  Qt::CursorShape cursorForHandle(Handle h) const;
  // ECCanvasRootLayer-Drawing.cpp
  void paintExposed(QPainter& painter, const QRegion& region, const QRectF& bounds);
  QList<QRect> canvasPiecesOfRegion(const QRegion& region, const QPoint& cellOrigin) const;
  void drawCanvas(QPainter& p, const QRegion& region, const QRectF& exposed);
  void drawGuides(QPainter& p, const QRectF& exposed);
  void drawRulers(QPainter& p, const QRectF& exposed);
  void drawSelection(QPainter& p, const QRectF& exposed);
  void drawOverlays(QPainter& p);
  // ECCanvasRootLayer-ToolModes.cpp
  void setToolModeMarkers(bool inMode);

  QRectF m_frame;
  ECRef<ECDocument> m_document;
  ECRef<ECObjectsContainer> m_container;
  std::unique_ptr<ECCompositor> m_compositor;
  std::unique_ptr<class ECCanvasContainerWatcher> m_watcher;
  std::vector<ECObservation> m_containerObservations;
  std::vector<ECObservation> m_gridObservations;
  QList<ECCanvasRootLayerProtocol*> m_delegates;
  ECRenderingMode m_renderingMode = ECRenderingMode::Full;
  double m_zoom = 1.0;
  int m_zoomingDepth = 0;
  int m_gestureDepth = 0;
  bool m_gestureGroupOpen = false;
  float m_spacing = 24;
  bool m_providesInsets = true;
  double m_contentsScale = 1.0;
  QColorSpace m_colorSpace;
  bool m_userEditible = true;
  bool m_modifying = false;
  ECBaseObjectList m_selection;
  qint64 m_selectionSerial = 1;  // changes with m_selection and the container
  // The selection's root objects and measures, kept while neither the selection, the tree nor the drawing of
  // any object changed: after a nudge of many objects every paint pass and command check asks for them.
  struct SelectionMeasures {
    qint64 selection = 0, tree = 0, drawing = -1;
    ECBaseObjectList roots;
    std::optional<QRectF> bounds;
    std::vector<std::optional<QRectF>> masks;  // by index in m_selection, as measured
  };
  mutable SelectionMeasures m_measures;
  /// m_measures brought up to date: its roots, and with drawn its bounds and masks too.
  SelectionMeasures& selectionMeasures(bool drawn) const;
  /// maskRect() of the selected object at index.
  QRectF selectedMaskRect(qsizetype index) const;
  ECBaseObjectList m_highlighted;
  QList<ECCanvasPointOfInterestCustomOverlayLayerRef> m_overlays;

  // Tool modes.
  std::shared_ptr<ECCanvasRootLayerSingleObjectToolsModeProtocol> m_toolMode;
  ECObjectRef m_toolModeObject;
  int m_toolModeKind = -1;
  ECWeak<ECBaseObject> m_newPath;  // the path of enterSingleObjectToolModeForNewPath while its mode lasts
  ECCanvasRootLayerSingleObjectToolRef m_currentTool;
  bool m_toolModeDragging = false;

  // Pointer.
  std::unique_ptr<DragState> m_drag;
  QRectF m_marquee;
  std::optional<QPointF> m_pointer;
  ECBaseObjectRef m_hovered;
  Qt::CursorShape m_cursor = Qt::ArrowCursor;
  QList<double> m_snapLinesX;
  QList<double> m_snapLinesY;
  // Where objects and the selection's outlines and handles were last asked to be drawn (view points).
  QHash<qint64, QRectF> m_knownBounds;
  // Canvas tiles the compositor left stale (canvas points), asked for again a few at a time, one event turn
  // after another.
  QList<QRectF> m_laterRects;
  bool m_laterScheduled = false;
  void askForLaterRects();
  /// Above this many rectangles a batch is gathered on a grid rather than joined pairwise.
  static constexpr int maxJoinedDirtyRects = 256;
  /// The cells of a grid of cell pixels that rects cover, as few rectangles (runs of cells per row, rows
  /// with the same run joined), none beyond the rectangles' bounds.
  static QList<QRect> coveredCells(const QList<QRect>& rects, int cell);
  // While an input step or a change report runs, the rectangles it asks to repaint are gathered and sent
  // merged at its end.
  int m_dirtyBatchDepth = 0;
  QList<QRect> m_dirtyBatch;
  void beginDirtyBatch();
  void endDirtyBatch();
  QList<QRectF> m_lastSelectionDecoration;
  // The tool mode's overlay parts as last asked for (none: its mode gives none).
  std::optional<QList<ECToolModeOverlayPart>> m_lastToolOverlay;
  /// Repaints the parts of the tool mode's overlay that changed since they were last asked for, where they
  /// were and where they are; false when the mode gives no parts (nothing is repainted then).
  bool toolOverlayMayHaveChanged();
  // While a region is painted for a caller without a clip of its own, its rectangles (view pixels, in
  // bands) bound the plain fills, with the painter's clip off: against a clip of many rectangles a fill
  // costs many times more.
  std::vector<QRect> m_exposedRects;
  bool m_fillsBoundByRects = false;
  void fillExposed(QPainter& p, const QRectF& rect, const QColor& color) const;

  // Nudging.
  QTimer* m_nudgeTimer = nullptr;
  bool m_nudging = false;
  int m_nudgeGroupLevel = 0;
  QPointer<ECUndoManager> m_nudgeUndo;
};
