#pragma once
// The layers panel: the document's object tree as a list of rows, front-most first, the members of an
// expanded group right below it and one level deeper. Rows are reused by object identity across rebuilds,
// slide in when new, drop in when their group opens, fade out when gone; previews are rendered one at a
// time off the main thread from copies; a click selects, a drag reorders and regroups (the engine's gap
// rules, LayersContentView-DragAndDrop.cpp), hovering a row outlines its object on the canvas.
//
// Geometry in points, y down, in the rows container's coordinates.

#include "BaseContainerContentView.h"
#include "NotificationCenter.h"
#include "ECTypes.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>

/// Posted (no sender) after a command selected a new object; user info "objectToReveal": the object (an
/// ECObjectRef). The layers panel scrolls the object's row into view.
inline const QString LayersContentViewRevealObjectNotificationName = QStringLiteral("LayersContentView_RevealObjectNotification");
inline const QString LayersContentViewRevealObjectKey = QStringLiteral("objectToReveal");

class ECBaseObject;
class ECGroupObject;
class ECObjectsContainer;
class LayersContentView;
#include "LayersContentViewRowView.h"
class QMenu;
class QScrollArea;
class QThreadPool;
class QWindow;

/// The layers' scroll view's document view: paints the rows it holds and hands them the mouse.
class LayersContentViewRowsContainerView : public QWidget {
  Q_OBJECT
 public:
  LayersContentViewRowsContainerView(const QRect& frame, LayersContentView* panel, QWidget* parent = nullptr);
  LayersContentView* layersContentView() const { return m_panel; }
  /// The row drawn topmost at point (dragging rows above the others); null on empty space.
  LayersContentViewBaseRowView* rowAtPoint(const QPoint& point) const;
  /// Hover follows the pointer after rows moved or the list scrolled (Qt sends nothing then).
  void updateHoveredRowFromCursor();
  void forgetRow(LayersContentViewBaseRowView* row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setHoveredRow(LayersContentViewBaseRowView* row);
  QPointer<LayersContentView> m_panel;
  QPointer<LayersContentViewBaseRowView> m_pressedRow;
  QPointer<LayersContentViewBaseRowView> m_hoveredRow;
  int m_clickCount = 0;
};

/// Where a dragged row lands: in the gap above a row, in the gap below the last of its siblings, or into a group.
enum class LayersDropTargetMode { AboveRow, BelowRow, IntoGroup };

/// The drop marker: a line with a dot above or below a row, or a tint over a group.
class LayersContentViewDragTargetMarkerView {
 public:
  LayersDropTargetMode dropTargetMode() const { return m_mode; }
  void setDropTargetMode(LayersDropTargetMode mode) { m_mode = mode; }
  QRect frame() const { return m_frame; }
  void setFrame(const QRect& frame) { m_frame = frame; }
  /// Draws into bounds (marker coordinates).
  void draw(QPainter& painter, const QRect& bounds) const;

 private:
  LayersDropTargetMode m_mode = LayersDropTargetMode::AboveRow;
  QRect m_frame;
};

/// Out values of the drop-target search.
struct LayersDropTarget {
  ECGroupObject* container = nullptr;  // null: the top level of the objects container
  int indexInContainer = -1;           // gap index for the first moved object; -1: into a group
  LayersContentViewBaseRowView* row = nullptr;
  LayersDropTargetMode mode = LayersDropTargetMode::AboveRow;
  qint64 level = 0;
};

class LayersContentView : public BaseContainerContentView {
  Q_OBJECT
 public:
  explicit LayersContentView(ContainerView* container);
  ~LayersContentView() override;

  // Panel contract.
  void createSubviews() override;
  void didAddToContainerView() override;
  void documentInContainerDidChange() override;
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override;
  void selectedObjectsDidChange() override;
  void frameDidChange() override;
  void principalBackgroundColorDidChange() override;
  QString placeholderString() const override;
  void teardown() override;

  // List.
  void rebuildRowsAnimated(bool animated);
  void alignRowsAnimated(bool animated);
  void updateSelectionStates();
  void clearSelection();
  bool isCurrentlyRebuilding() const { return m_rebuilding; }
  const QList<LayersContentViewBaseRowView*>& currentRows() const { return m_rows; }
  LayersContentViewBaseRowView* findRowForObject(const ECBaseObject* object) const;
  QList<LayersContentViewBaseRowView*> findAllDirectSubRowsOfRow(const LayersContentViewBaseRowView* row) const;
  QList<LayersContentViewBaseRowView*> findAllSubRowsOfRow(const LayersContentViewBaseRowView* row) const;
  static QList<ECRef<ECBaseObject>> allRepresentedObjectsFromRows(const QList<LayersContentViewBaseRowView*>& rows);
  int indexOfRow(const LayersContentViewBaseRowView* row) const;
  QScrollArea* rowsScrollView() const;
  LayersContentViewRowsContainerView* rowsContainerView() const { return m_rowsContainer; }
  /// The scroll view's visible part in rows-container coordinates (empty without a scroll view).
  QRect documentVisibleRect() const;
  /// Whether the row is near enough to the visible rows to have its preview drawn.
  bool rowGetsPreview(const LayersContentViewBaseRowView* row) const;
  bool isFirstRebuildAndAlign() const { return m_firstRebuildAndAlign; }
  /// Rows whose fade-out has not finished yet (no longer in currentRows).
  int fadingOutRowCount() const { return int(m_fadingRows.size()); }
  /// Whether any row is moving or fading now.
  bool isAnimating() const { return !m_tracks.isEmpty(); }

  // Reveal.
  void revealObject(const ECRef<ECBaseObject>& object);
  bool isRowForObjectVisible(const ECBaseObject* object) const;

  // Previews.
  void addObjectToCalculatePreview(const ECRef<ECBaseObject>& object);
  bool isCalculatingPreviews() const { return m_calculatingPreviews; }
  /// The one low-priority thread every panel's previews render on (shared, so tests can hold it).
  static QThreadPool* previewThreadPool();
  int queuedPreviewCount() const { return int(m_previewQueue.size()); }
  bool isPreviewTimerPending() const { return m_previewTimer && m_previewTimer->isActive(); }
  /// The scale previews are rendered at (the window's device pixel ratio).
  void backingStoreScaleDidChangeToForObjectPreviews(double scale);
  double lastKnownBackingStoreScale() const { return m_lastKnownScale; }
  /// Renders finished since the panel was made (tests and benchmarks).
  int renderedPreviewCount() const { return m_renderedPreviews; }

  // Hover.
  const QSet<LayersContentViewBaseRowView*>& currentyHoveredRowViews() const { return m_hoveredRows; }
  void addHoveredRowView(LayersContentViewBaseRowView* row);
  void removeHoveredRowView(LayersContentViewBaseRowView* row);

  // Clicks and drags (LayersContentView-DragAndDrop.cpp).
  void rowHasBeenClicked(LayersContentViewBaseRowView* row, int clickCount, Qt::KeyboardModifiers modifiers);
  void startDraggingWithRow(LayersContentViewBaseRowView* row, Qt::KeyboardModifiers modifiers);
  void draggingRowDraggedToPoint(const QPointF& point);
  void concludeRowDragging();
  /// The search of a drop place for the dragging row D and the rows moving with it; false: no drop there.
  bool getDraggingTargetForDraggingRow(LayersContentViewBaseRowView* dragging, const QList<LayersContentViewBaseRowView*>& further,
                                       LayersDropTarget* target) const;
  LayersContentViewBaseRowView* draggingRow() const { return m_draggingRow; }
  const QList<LayersContentViewBaseRowView*>& furtherDraggingRows() const { return m_furtherDraggingRows; }
  const LayersContentViewDragTargetMarkerView* dragTargetMarkerView() const { return m_marker.get(); }
  LayersContentViewBaseRowView* lastClickedRowForShiftSelection() const { return m_lastClickedRow; }
  /// Scrolls when the pointer (rows-container coordinates) is near the visible part's top or bottom edge.
  void autoscrollForPoint(const QPoint& pointInContainer);

  /// Rows call this on the right button or the Menu key; the menu provider (the objects menu) builds it.
  using RowMenuProvider = std::function<QMenu*(LayersContentView* panel, LayersContentViewBaseRowView* row, QWidget* parent)>;
  static void setRowMenuProvider(RowMenuProvider provider);
  static bool hasRowMenuProvider();
  QMenu* menuForRow(LayersContentViewBaseRowView* row, QWidget* parent);

  /// Rows in the order they are painted: not dragging before dragging (dragging rows on top).
  QList<LayersContentViewBaseRowView*> rowsInPaintOrder() const;
  /// Every row still painted: the current rows and those fading out.
  QList<LayersContentViewBaseRowView*> paintedRows() const;
  void paintRowsContainer(QPainter& painter, const QRect& exposed);

  // Animation tracks: one timer drives every moving row.
  void animateRow(LayersContentViewBaseRowView* row, const QRect& to, double toAlpha, int durationMs);
  void cancelAnimationOfRow(LayersContentViewBaseRowView* row);
  /// Jumps every running animation to its end (tests and teardown).
  void finishAnimations();

 signals:
  void previewImageWasSet(LayersContentViewBaseRowView* row);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Track {
    QPointer<LayersContentViewBaseRowView> row;
    QRect from, to;
    double fromAlpha = 1, toAlpha = 1;
    qint64 start = 0;
    int duration = 0;
    bool fadeOut = false;
  };
  void rebuildRowsForObjects(const QList<ECRef<ECBaseObject>>& objects, LayersContentViewBaseRowView* superRow, qint64 level,
                             bool expanded, QList<LayersContentViewBaseRowView*>& used, QSet<LayersContentViewBaseRowView*>& usedSet);
  LayersContentViewBaseRowView* createRowForObject(const ECRef<ECBaseObject>& object);
  void removeRow(LayersContentViewBaseRowView* row);
  int alignRows(const QList<LayersContentViewBaseRowView*>& rows, int startY, bool animated, int* minimumWidth);
  void beginRebuildPreviewsTimerIfNecessary();
  void rebuildNextPreview();
  /// Previews are drawn for rows within reach of the visible ones, and let go of beyond twice that: a list of
  /// tens of thousands of objects keeps a few thousand previews, not one per row.
  bool isRowWithinPreviewReach(const LayersContentViewBaseRowView* row, int reach) const;
  void updatePreviewsNearView();
  /// Objects whose rows were passed over out of reach, or let go of their previews: asked for again near.
  QSet<const ECBaseObject*> m_previewsWantedNear;
  void delayedUpdateHighlightedObjectInCanvas();
  void revealObjectNotification(const QVariantMap& userInfo, const void* sender);
  void appearanceChanged();
  void stepAnimations();
  void finishTrack(const Track& track);
  void watchWindowScreen();

  QList<LayersContentViewBaseRowView*> m_rows;
  QHash<const ECBaseObject*, LayersContentViewBaseRowView*> m_rowForObject;
  QList<LayersContentViewBaseRowView*> m_fadingRows;
  QSet<LayersContentViewBaseRowView*> m_hoveredRows;
  QPointer<QScrollArea> m_scrollView;
  QPointer<LayersContentViewRowsContainerView> m_rowsContainer;
  QPointer<LayersContentViewBaseRowView> m_lastClickedRow;
  QPointer<LayersContentViewBaseRowView> m_draggingRow;
  QList<LayersContentViewBaseRowView*> m_furtherDraggingRows;
  std::unique_ptr<LayersContentViewDragTargetMarkerView> m_marker;
  QList<ECRef<ECBaseObject>> m_previewQueue;
  QSet<const ECBaseObject*> m_previewQueued;
  QPointer<QTimer> m_previewTimer;
  QDeadlineTimer m_previewsNotBefore{0};
  bool m_calculatingPreviews = false;
  int m_renderedPreviews = 0;
  double m_lastKnownScale = 0;
  bool m_firstRebuildAndAlign = true;
  bool m_rebuilding = false;
  // The tree the rows were last built from: changes that leave it the same keep them.
  const ECObjectsContainer* m_rowsBuiltFrom = nullptr;
  qint64 m_rowsBuiltAtTreeSerial = 0;
  bool m_tornDown = false;
  QList<Track> m_tracks;
  QPointer<QTimer> m_animationTimer;
  QElapsedTimer m_clock;
  QPointer<QTimer> m_autoscrollTimer;
  QPoint m_autoscrollPoint;
  QPointer<QWindow> m_watchedWindow;
  NotificationObservation m_revealObservation;
  bool m_highlightSet = false;
};
