#pragma once
// The view in which a document's canvas is shown and edited. It owns one ECCanvasRootLayer, which draws,
// keeps the selection, runs the tools and interprets input; the view sizes the layer so that its content
// fits, scrolls and zooms it, converts and forwards input, and turns whatever is pasted or dropped onto the
// canvas into objects.
//
// The view is its own scroll view: the layer is as large as the zoomed canvas needs (tens of thousands of
// pixels at 800 %) and only the part behind the viewport is painted. "View coordinates" are the layer's:
// the top-left of the whole scrolled area is (0, 0), y grows downward; visibleRect() is the part of that
// area the viewport shows.
//
// Topics: CanvasView.cpp (hosting, zoom, scrolling), CanvasView-Events.cpp (mouse, keys, gestures, wheel,
// context menu), CanvasView-Pasteboard.cpp (copy, cut, paste, drag and drop).

#include "CanvasPasteboard.h"
#include "ECCanvasRootLayer.h"
#include "ECError.h"
#include "ECObservation.h"
#include "ECTypes.h"
#include "ResponderChain.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class ECDocument;
class ECObjectsContainer;
class MainWindow;
class QMenu;
class QAction;
class QEventPoint;
class QTouchEvent;

/// Where file, image, PDF and text content pasted or dropped on the canvas is added: the document's add
/// commands. Each answers whether something was added and leaves the document unchanged otherwise.
class CanvasViewContentTarget {
 public:
  virtual ~CanvasViewContentTarget() = default;
  virtual bool addObjectFromFileURL(const QUrl& url, ECError* error) = 0;
  virtual bool addImageWithPlatformImage(const QImage& image, ECError* error) = 0;
  virtual bool addPDFWithData(const QByteArray& data, ECError* error) = 0;
  virtual bool addTextWithString(const QString& text) = 0;
};

/// What a context menu is built from.
struct CanvasContextMenuRequest {
  ECBaseObjectList selectedObjects;
  /// Back to front, locked objects left out.
  ECBaseObjectList orderedObjectsUnderMouse;
  double contentsScale = 1;
  QPoint globalPosition;
};

class CanvasView : public QAbstractScrollArea, public ECCanvasRootLayerProtocol, public UserInterfaceValidations {
  Q_OBJECT
  Q_PROPERTY(ECRenderingMode renderingMode READ renderingMode WRITE setRenderingMode NOTIFY renderingModeChanged)
  Q_PROPERTY(double zoomFactor READ zoomFactor WRITE setZoomFactor NOTIFY zoomFactorChanged)
  Q_PROPERTY(bool autoAdjustZoomSizeToFitIfViewIsResized READ autoAdjustZoomSizeToFitIfViewIsResized WRITE
                 setAutoAdjustZoomSizeToFitIfViewIsResized NOTIFY autoAdjustZoomSizeToFitIfViewIsResizedChanged)

 public:
  static constexpr double minimumZoomFactor = 0.125;
  static constexpr double maximumZoomFactor = 8.0;
  /// Extra fit margin when rulers are shown.
  static constexpr double rulersFitMargin = 72.0;

  explicit CanvasView(QWidget* parent = nullptr);
  ~CanvasView() override;
  /// Ends the input handling and leaves the layer's delegates; the owner calls it before deleting the view.
  /// Safe to call twice.
  void teardown();

  ECCanvasRootLayer* canvasRootLayer() const { return m_layer.get(); }
  /// The document window whose main canvas this is (not owned); none for the preview canvases of sheets
  /// and other windows.
  void setMainWindow(MainWindow* window);
  MainWindow* mainWindow() const;
  /// Shows the document (none empties the canvas) and sizes the view for it.
  void setDocument(const ECRef<ECDocument>& document);
  ECObjectsContainer* objectsContainer() const;

  /// Receives pasted and dropped files, images, PDF data and text (a document's add commands); not owned.
  /// Without one the view adds them to the layer's container itself.
  void setContentTarget(CanvasViewContentTarget* target) { m_contentTarget = target; }
  CanvasViewContentTarget* contentTarget() const;
  /// Builds the context menu (the menu is shown and then deleted by the view); none: no context menu.
  using ContextMenuProvider = std::function<QMenu*(CanvasView* view, const CanvasContextMenuRequest& request)>;
  void setContextMenuProvider(ContextMenuProvider provider) { m_contextMenuProvider = std::move(provider); }
  const ContextMenuProvider& contextMenuProvider() const { return m_contextMenuProvider; }

  // --- Zoom and scrolling ---------------------------------------------------------------------------------
  double zoomFactor() const;
  /// Clamped to 0.125…8 (not a number: 0.125); the canvas point in the middle of the visible area stays there.
  void setZoomFactor(double zoom);
  bool autoAdjustZoomSizeToFitIfViewIsResized() const { return m_autoFit; }
  /// On: fits at once and refits whenever the view is resized. A document window's canvas writes every
  /// change to the setting CanvasSettings::autoAdjustZoomLevelIsDefault, which new document windows read; a preview
  /// canvas leaves the user's setting alone.
  void setAutoAdjustZoomSizeToFitIfViewIsResized(bool on);
  ECRenderingMode renderingMode() const;
  /// Passed to the layer only when it differs from the layer's.
  void setRenderingMode(ECRenderingMode mode);
  /// Every rendering mode in menu order, and the key of its title.
  static const QList<ECRenderingMode>& renderingModes();
  static const char* renderingModeTitleKey(ECRenderingMode mode);

  /// The size of the whole scrolled area (the layer's frame).
  QSizeF frameSize() const { return m_frameSize; }
  /// The part of the scrolled area the viewport shows, view coordinates.
  QRectF visibleRect() const;
  /// Scrolls so that rect's origin becomes the visible origin, as far as the area allows.
  void scrollRectToVisible(const QRectF& rect);
  /// The fit factor of a container's canvas in the visible area (0.125 clamp not applied).
  double fitZoomFactorForObjectsContainer(const ECObjectsContainer* container, bool plusOne) const;

  // --- Pasteboard -----------------------------------------------------------------------------------------
  bool canAddObjectsFromPasteboard(const CanvasPasteboard& pasteboard) const;
  /// Turns the pasteboard's best content into objects; false when nothing was added.
  bool addObjectsFromPasteboard(const CanvasPasteboard& pasteboard);
  /// Files in order; the first that cannot be added stops with false (earlier ones stay).
  bool addObjectsFromPasteboardFileNames(const QStringList& paths);
  /// Whether a drag of this data can be dropped (every file must have an accepted extension).
  bool canAcceptDrop(const CanvasPasteboard& pasteboard) const;
  /// Lower-cased extensions a dropped file may have.
  static QStringList acceptedFileExtensions();

  /// Menu and toolbar enabling for the commands of this view; none for actions it does not know.
  std::optional<bool> validateUserInterfaceItem(const QByteArray& action, QAction* item = nullptr) override;

  // --- ECCanvasRootLayerProtocol --------------------------------------------------------------------------
  void selectedObjectsDidChange() override;
  void canvasRootLayerMinimumSizeChanged() override;
  void canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer* layer, double from, double to) override;
  std::optional<QRectF> currentlyVisibleRectForCanvasRootLayer(ECCanvasRootLayer* layer) override;
  std::optional<QPointF> currentMousePositionForCanvasRootLayer(ECCanvasRootLayer* layer) override;
  void canvasRootLayerDidEnterSingleObjectToolMode(ECCanvasRootLayer* layer) override;
  void canvasRootLayerDidExitSingleObjectToolMode(ECCanvasRootLayer* layer) override;

  // --- Input state (read by tests and the window) ---------------------------------------------------------
  bool isSpaceKeyDown() const { return m_spaceKeyIsDown; }
  bool isMouseDown() const { return m_mouseIsDown; }
  bool isXrayActive() const { return m_didSetPreviousRenderingMode; }
  /// Modifier keys by meaning, from Qt's.
  static ECModifierFlags modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
  /// Halves away from zero, as every event point is rounded before it reaches the layer.
  static QPointF roundedPoint(const QPointF& point);
  /// The view point of a viewport point.
  QPointF viewPointFromViewportPoint(const QPointF& viewportPoint) const;
  /// Re-reads the modifier keys: x-ray follows Alt, hovering tools see the change.
  void interpretNewFlagsForXray(ECModifierFlags flags);

  /// The font panel's change: every selected text gets convertFont of its current font (one undo step).
  void changeFont(const std::function<QFont(const QFont&)>& convertFont);

 public slots:
  void canvasCenter(QObject* sender = nullptr);
  void canvasZoomIn(QObject* sender = nullptr);
  void canvasZoomOut(QObject* sender = nullptr);
  void canvasZoom100Percent(QObject* sender = nullptr);
  void canvasZoomSizeToFit(QObject* sender = nullptr);
  void canvasZoomSizeToFitButNotOver100Percent(QObject* sender = nullptr);
  void canvasZoomSizeToFitToNearestLevel(QObject* sender = nullptr);
  /// The zoom at which that container's canvas fits the visible area; no centring; none does nothing.
  void canvasZoomSizeToFitForObjectsContainer(ECObjectsContainer* container);

  void copy(QObject* sender = nullptr);
  void cut(QObject* sender = nullptr);
  void paste(QObject* sender = nullptr);
  void selectAll(QObject* sender = nullptr);
  void deselectAll(QObject* sender = nullptr);

 signals:
  void renderingModeChanged();
  void zoomFactorChanged();
  void autoAdjustZoomSizeToFitIfViewIsResizedChanged();
  /// The document window's zoom controls follow this (preview canvases have nobody listening).
  void canvasViewDidChangeZoomFactor(CanvasView* view);
  /// The first selected object that has a font, for the font panel.
  void selectedFontChanged(const QFont& font);
  void singleObjectToolModeChanged(bool inMode);
  /// After every change of the layer's selection.
  void selectedObjectsChanged();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // CanvasView.cpp
  void updateScrollBars();
  QSize settledViewportSize() const;
  QPointF scrollOrigin() const;
  QSize availableViewportSize(const QSizeF& required) const;
  void updateContentsScale();
  void scrollViewFrameChanged();
  void scrollViewClipViewBoundsChanged();
  /// Zooms and then scrolls so that the canvas point lies under the viewport point (as far as scrolling can).
  void setZoomFactorKeepingCanvasPoint(double zoom, const QPointF& canvasPoint, const QPointF& viewportPoint);
  // CanvasView-Events.cpp
  void initEvents();
  void deallocEvents();
  void handleMousePress(QMouseEvent* event);
  void cycleSelectionForTabKey(bool shift);
  bool handleNativeGesture(class QNativeGestureEvent* event);
  bool handleTouchEvent(QTouchEvent* event);
  void forwardTouchAsMouse(QEvent::Type type, const QEventPoint& point, Qt::KeyboardModifiers modifiers);
  void beginTouchPinch(const QEventPoint& first, const QEventPoint& second);
  void updateTouchPinch(const QEventPoint& first, const QEventPoint& second);
  void endTouchPinch();
  void handleModifierChange(ECModifierFlags flags);
  void updateMouseMovedForScrolledCanvasView();
  void mouseEnteredView(std::optional<QPointF> viewportPoint);
  void mouseExitedView();
  /// Enters or exits by where the pointer is now: no crossing is reported while a pop-up holds the pointer,
  /// nor when a window opens under a pointer that rests.
  void updateTrackingAreas();
  void updateTrackingAreasLater();
  void endWheelZoom();
  void showContextMenu(const QPoint& viewportPosition, const QPoint& globalPosition, Qt::KeyboardModifiers modifiers);
  // CanvasView-Pasteboard.cpp
  QString bestPasteType(const CanvasPasteboard& pasteboard) const;
  bool addObjectFromFile(const QString& path);
  /// error as an alert shows it: its text names the file.
  static ECError errorNamingFile(const ECError& error, const QString& path);
  void showError(const ECError& error);

  ECRef<ECCanvasRootLayer> m_layer;
  QPointer<QWidget> m_mainWindow;
  QMetaObject::Connection m_fontPanelConnection;
  ECObservation m_renderingModeObservation;
  CanvasViewContentTarget* m_contentTarget = nullptr;
  std::unique_ptr<CanvasViewContentTarget> m_directContentTarget;
  ContextMenuProvider m_contextMenuProvider;
  QSizeF m_frameSize;
  bool m_autoFit = false;
  bool m_adjustingSize = false;
  bool m_resizePending = false;
  bool m_tornDown = false;
  double m_lastContentsScale = 0;

  // Input state.
  bool m_didSetPreviousRenderingMode = false;
  ECRenderingMode m_previousRenderingMode = ECRenderingMode::Full;
  bool m_didBeginZoomingWithScrollWheelEvent = false;
  bool m_mouseIsDown = false;
  bool m_mouseIsInside = false;
  bool m_spaceKeyIsDown = false;
  bool m_spaceKeyWasDownDuringMouseDown = false;
  bool m_gestureActive = false;
  bool m_didRotateInThisGestureEvent = false;
  ECModifierFlags m_lastModifierFlags = 0;
  std::optional<QPointF> m_lastViewportMousePoint;
  std::optional<QPointF> m_panAnchor;
  Qt::CursorShape m_layerCursor = Qt::ArrowCursor;
  QElapsedTimer m_lastClickTimer;
  QPointF m_lastClickPoint;
  int m_clickCount = 0;
  bool m_eventsInstalled = false;

  // A touch-screen sequence: one finger is the mouse; two pinch (zoom about their centre and pan), or turn
  // the selection when they turn before they spread.
  struct TouchState {
    enum class Pinch { None, Undecided, Zoom, Rotate };
    bool active = false;
    bool finger = false;    // one finger acting as the mouse
    bool pinchDone = false; // a pinch ended before every finger was lifted: the rest does nothing
    Pinch pinch = Pinch::None;
    int firstId = -1;
    int secondId = -1;
    double startDistance = 1;
    double startAngle = 0;
    double startZoom = 1;
    double lastRotation = 0;
    QPointF anchorCanvas;
  };
  TouchState m_touch;
};
