/*
 * Hosts a zoomable canvas layer in a scroll area: it sizes the layer, scrolls it behind the
 * viewport, paints the exposed part and passes layer changes on as signals. The layer's frame and
 * m_frameSize are kept equal, and the scroll bar ranges are derived from them. The zoom commands
 * end in setZoomFactor, which clamps the value, gives it to the layer and scrolls the old centre
 * back into place. A resize leads to a new fit when m_autoFit is on, otherwise to
 * canvasRootLayerMinimumSizeChanged, which recomputes the frame. While that runs, m_adjustingSize
 * blocks re-entry and a viewport resize is put off to a later turn.
 */
#include "CanvasView.h"

#include "CanvasSettings.h"
#include "CanvasViewDirectContentTarget.h"
#include "ECBaseTextObject.h"
#include "ECTextContainer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECUserDefaults.h"
#include "MainWindow.h"
#include "SharedFontPanel.h"
#include "WindowActivity.h"
#include "WindowAdditions.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <cmath>

namespace {
double clampedZoom(double z) {
  // Written as a negated test because a comparison with NaN is false. For example, 0.05 gives
  // 0.125 and 10 gives 8.
  if (!(z >= CanvasView::minimumZoomFactor)) return CanvasView::minimumZoomFactor;  // also NaN
  return std::min(z, CanvasView::maximumZoomFactor);
}

QPointF centreOf(const QRectF& r) { return r.topLeft() + QPointF(r.width() / 2, r.height() / 2); }
}  // namespace

CanvasView::CanvasView(QWidget* parent) : QAbstractScrollArea(parent), m_layer(std::make_shared<ECCanvasRootLayer>()) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // A click on the viewport gives the focus to the view itself, so the view's key handlers get the
  // keys.
  viewport()->setFocusProxy(this);
  viewport()->setMouseTracking(true);
  // Qt no longer erases the background before a paint, so paintEvent has to fill whatever the
  // layer does not cover.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Legacy scroll bars, shown only when the canvas is larger than the viewport.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);

  m_layer->addDelegate(this);
  m_renderingModeObservation = ECObservation(m_layer, QStringLiteral("renderingMode"), [this](auto&&...) { emit renderingModeChanged(); });
  connect(m_layer.get(), &ECCanvasRootLayer::needsDisplayInRect, this, [this](const QRectF& rect) {
    // From layer to viewport coordinates, rounded outward and grown by a pixel on each side. With
    // the scroll origin at (30, 0), the rect (100.4, 50, 10, 10) becomes (70, 50, 11, 10) and then
    // (69, 49, 13, 12).
    viewport()->update(rect.translated(-scrollOrigin()).toAlignedRect().adjusted(-1, -1, 1, 1));
  });
  connect(m_layer.get(), &ECCanvasRootLayer::cursorShapeChanged, this, [this](Qt::CursorShape shape) {
    // The shape is remembered even while the space key keeps another cursor on the viewport, so it
    // can be put back afterwards.
    m_layerCursor = shape;
    if (!m_spaceKeyIsDown && !m_spaceKeyWasDownDuringMouseDown) viewport()->setCursor(shape);
  });
  m_frameSize = QSizeF(viewport()->size());
  m_layer->setFrame(QRectF(QPointF(), m_frameSize));

  m_directContentTarget = std::make_unique<CanvasViewDirectContentTarget>(this);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  initEvents();
}

CanvasView::~CanvasView() {
  // Does nothing if the owner has already called it. The view leaves the layer's delegates here
  // before the layer itself is torn down.
  teardown();
  if (m_layer) m_layer->teardown();
}

void CanvasView::teardown() {
  if (m_tornDown) return;
  // Set before anything is taken apart, because the queued resize and the font panel handler test
  // this flag before they act.
  m_tornDown = true;
  deallocEvents();
  if (m_layer) {
    m_layer->removeDelegate(this);
    m_renderingModeObservation.reset();
    disconnect(m_layer.get(), nullptr, this, nullptr);
  }
  disconnect(m_fontPanelConnection);
  m_contentTarget = nullptr;
  m_contextMenuProvider = nullptr;
}

void CanvasView::setDocument(const ECRef<ECDocument>& document) {
  m_layer->setDocument(document);
  // The frame is sized for the new document first, then the fit changes the zoom if it is on.
  canvasRootLayerMinimumSizeChanged();
  if (m_autoFit) canvasZoomSizeToFit();
  viewport()->update();
}

ECObjectsContainer* CanvasView::objectsContainer() const { return m_layer->objectsContainer(); }

void CanvasView::setMainWindow(MainWindow* window) {
  m_mainWindow = window;
  SharedFontPanel* panel = SharedFontPanel::sharedFontPanel();
  // The previous connection goes first, so a second call cannot apply a font change twice, and a
  // null window leaves the view unconnected.
  disconnect(m_fontPanelConnection);
  if (!window) return;
  // The panel's choices go to the canvas of the main window only, as the platform sends them to the first
  // responder of the main window.
  m_fontPanelConnection = connect(panel, &SharedFontPanel::changeFont, this, [this, panel] {
    if (m_tornDown || !mainWindow() || WindowActivity::instance()->mainWindow() != this->window()) return;
    changeFont([panel](const QFont& font) { return panel->convertFont(font); });
  });
}

MainWindow* CanvasView::mainWindow() const { return qobject_cast<MainWindow*>(m_mainWindow.data()); }

// --- Zoom ---------------------------------------------------------------------------------------------------

double CanvasView::zoomFactor() const { return m_layer->zoomFactor(); }

void CanvasView::setZoomFactor(double zoom) {
  const double z = clampedZoom(zoom);
  const double f0 = m_layer->zoomFactor();
  // Dividing by the zoom turns a content layer point into canvas units, which makes the points
  // before and after the change comparable.
  const QPointF a = m_layer->convertPointToContentLayer(centreOf(visibleRect())) / f0;
  m_layer->setZoomFactor(z);
  const QPointF b = m_layer->convertPointToContentLayer(centreOf(visibleRect())) / z;
  // The canvas point that was in the middle of the visible area goes back there.
  const QRectF v = visibleRect();
  // The shift is in canvas units, so it is multiplied by the new zoom to get view pixels. With a =
  // (100, 50), b = (90, 50) and a zoom of 2, the view scrolls 20 to the right.
  scrollRectToVisible(QRectF(v.topLeft() + (a - b) * z, v.size()));
}

void CanvasView::setZoomFactorKeepingCanvasPoint(double zoom, const QPointF& canvasPoint, const QPointF& viewportPoint) {
  if (!std::isfinite(canvasPoint.x()) || !std::isfinite(canvasPoint.y()) || !std::isfinite(viewportPoint.x()) ||
      !std::isfinite(viewportPoint.y())) {
    // Without a usable point to hold on to, the zoom falls back to keeping the centre.
    setZoomFactor(zoom);
    return;
  }
  setZoomFactor(zoom);
  // Both points are taken after setZoomFactor, because it scrolls too. If the canvas point is now
  // at x = 500 and should be at 480, scrolling 20 further brings it under the viewport point.
  const QPointF now = m_layer->convertPointFromCanvasCoordinatesToRootLayer(canvasPoint);
  const QPointF wanted = viewPointFromViewportPoint(viewportPoint);
  scrollRectToVisible(visibleRect().translated(now - wanted));
}

void CanvasView::setAutoAdjustZoomSizeToFitIfViewIsResized(bool on) {
  if (on == m_autoFit) return;
  m_autoFit = on;
  if (on) canvasZoomSizeToFit();
  // Only the user's own choice in a document window is the new windows' default: a sheet's preview that
  // fits itself must not turn the General preference on behind the user's back.
  if (mainWindow()) CanvasSettings::autoAdjustZoomLevelIsDefault.set(on);
  emit autoAdjustZoomSizeToFitIfViewIsResizedChanged();
}

ECRenderingMode CanvasView::renderingMode() const { return m_layer->renderingMode(); }

const QList<ECRenderingMode>& CanvasView::renderingModes() {
  static const QList<ECRenderingMode> modes = {ECRenderingMode::Full, ECRenderingMode::PixelAligned,
                                               ECRenderingMode::Wireframe};
  return modes;
}

const char* CanvasView::renderingModeTitleKey(ECRenderingMode mode) {
  switch (mode) {
    case ECRenderingMode::Full:
      return "_Toolbar_RenderMode_Full";
    case ECRenderingMode::PixelAligned:
      return "_Toolbar_RenderMode_PixelAligned";
    case ECRenderingMode::Wireframe:
      return "_Toolbar_RenderMode_Wireframe";
  }
  // Reached only with a value outside the enumeration.
  return "_Toolbar_RenderMode_Full";
}

void CanvasView::setRenderingMode(ECRenderingMode mode) {
  if (mode != m_layer->renderingMode()) m_layer->setRenderingMode(mode);
}

// The zoom at which the canvas plus its margins fits the tighter axis. With 1112 × 612 visible, a
// spacing of 20 and rulers, the margin is 112, leaving 1000 × 500; a 499 × 499 canvas with plusOne
// counts as 500 × 500, so the result is min(2, 1) = 1. The result is negative when the margins
// exceed the visible area, so callers must clamp it.
double CanvasView::fitZoomFactorForObjectsContainer(const ECObjectsContainer* container, bool plusOne) const {
  if (!container) return minimumZoomFactor;
  const double m = 2.0 * m_layer->contentViewSpacing() + (container->showRulers() ? rulersFitMargin : 0.0);
  const QSizeF available = visibleRect().size();
  const QSizeF canvas = container->size();
  const double cw = canvas.width() + (plusOne ? 1.0 : 0.0);
  const double ch = canvas.height() + (plusOne ? 1.0 : 0.0);
  // The core keeps a canvas at least 1 × 1, but a zero or broken size must not become an infinite zoom.
  if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch)) return minimumZoomFactor;
  const double f = std::min((available.width() - m) / cw, (available.height() - m) / ch);
  return std::isfinite(f) ? f : minimumZoomFactor;
}

void CanvasView::canvasZoomSizeToFitForObjectsContainer(ECObjectsContainer* container) {
  if (!container) return;
  setZoomFactor(fitZoomFactorForObjectsContainer(container, true));
}

// Leaves m_autoFit alone, unlike the zoom commands below, because the automatic refit after a
// resize runs through here.
void CanvasView::canvasZoomSizeToFit(QObject*) {
  if (ECObjectsContainer* c = objectsContainer()) setZoomFactor(fitZoomFactorForObjectsContainer(c, true));
  else setZoomFactor(minimumZoomFactor);
  canvasCenter();
}

void CanvasView::canvasZoomSizeToFitButNotOver100Percent(QObject*) {
  setZoomFactor(std::min(1.0, fitZoomFactorForObjectsContainer(objectsContainer(), false)));
  canvasCenter();
  // Otherwise the next resize would refit and replace the level just chosen.
  m_autoFit = false;
}

void CanvasView::canvasZoomSizeToFitToNearestLevel(QObject*) {
  // Whole quarter steps below the fit: 0.99 → 0.75, 1.30 → 1.25; the clamp keeps the integer conversion
  // defined for any fit.
  const double fit = std::clamp(fitZoomFactorForObjectsContainer(objectsContainer(), false), 0.0, maximumZoomFactor);
  const int p = int(fit * 100.0);
  // Integer division drops the remainder. A fit of 0.20 gives 20 / 25 = 0, which setZoomFactor
  // raises to 0.125.
  setZoomFactor((p / 25) * 25 * 0.01);
  canvasCenter();
  m_autoFit = false;
}

void CanvasView::canvasZoomIn(QObject*) {
  setZoomFactor(zoomFactor() * 1.5);
  m_autoFit = false;
}

void CanvasView::canvasZoomOut(QObject*) {
  // Nearly the inverse of the 1.5 in canvasZoomIn, so in and out return almost to the start,
  // except where the clamp steps in: 6 goes to 8 instead of 9, and back out to about 5.33.
  setZoomFactor(zoomFactor() * 0.6666667);
  m_autoFit = false;
}

void CanvasView::canvasZoom100Percent(QObject*) {
  setZoomFactor(1.0);
  canvasCenter();
  m_autoFit = false;
}

void CanvasView::canvasCenter(QObject*) {
  // The content frame read next must already reflect a zoom that was just set.
  m_layer->layoutIfNeeded();
  const QRectF c = m_layer->currentFrameOfContentArea();
  if (!(c.width() > 0) || !(c.height() > 0)) return;
  const QSizeF v(settledViewportSize());
  // A 1000 wide content starting at x = 0 in a 600 wide viewport scrolls to 200. Content smaller
  // than the viewport can give a negative origin, which scrollRectToVisible limits to the bar's
  // minimum.
  scrollRectToVisible(QRectF(c.topLeft() + QPointF((c.width() - v.width()) / 2, (c.height() - v.height()) / 2), v));
}

// --- Scrolling ----------------------------------------------------------------------------------------------

QPointF CanvasView::scrollOrigin() const { return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()); }

QRectF CanvasView::visibleRect() const {
  const QRectF r(scrollOrigin(), QSizeF(viewport()->size()));
  // Cuts off what lies beyond the frame when a scroll value is still too large for it, so the
  // result can be smaller than the viewport. A frame 1000 wide, scrolled to 500 behind a 600 wide
  // viewport, gives a width of 500.
  return r.intersected(QRectF(QPointF(), m_frameSize.expandedTo(QSizeF(viewport()->size()))));
}

QPointF CanvasView::viewPointFromViewportPoint(const QPointF& p) const { return p + scrollOrigin(); }

void CanvasView::scrollRectToVisible(const QRectF& rect) {
  // NaN or infinity must not reach the conversion to int below. Only the rect's origin matters
  // here; its size is not used.
  if (!std::isfinite(rect.x()) || !std::isfinite(rect.y())) return;
  // The ranges are brought up to date first, since the target is clamped to them and an old range
  // would cut it short.
  updateScrollBars();
  auto* h = horizontalScrollBar();
  auto* v = verticalScrollBar();
  h->setValue(int(std::clamp(std::round(rect.x()), double(h->minimum()), double(h->maximum()))));
  v->setValue(int(std::clamp(std::round(rect.y()), double(v->minimum()), double(v->maximum()))));
}

QSize CanvasView::settledViewportSize() const {
  // The viewport the bars will leave, not the current one: a bar that is about to appear or go (Qt shows
  // and hides them a turn later) would otherwise leave a range or a centre computed for the wrong size.
  const QSize full = maximumViewportSize();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int w = int(std::ceil(m_frameSize.width()));
  const int h = int(std::ceil(m_frameSize.height()));
  bool hBar = false;
  bool vBar = false;
  // A bar on one axis takes room from the other, so one pass is not enough. With 800 × 600, a bar
  // of 15 and a frame of 790 × 700, the first pass finds only the vertical bar; the second sees
  // 790 > 785 and adds the horizontal one, leaving 785 × 585.
  for (int pass = 0; pass < 2; ++pass) {
    hBar = w > full.width() - (vBar ? bar : 0);
    vBar = h > full.height() - (hBar ? bar : 0);
  }
  return QSize(std::max(0, full.width() - (vBar ? bar : 0)), std::max(0, full.height() - (hBar ? bar : 0)));
}

void CanvasView::updateScrollBars() {
  const QSize vp = settledViewportSize();
  const int w = int(std::ceil(m_frameSize.width()));
  const int h = int(std::ceil(m_frameSize.height()));
  auto* hs = horizontalScrollBar();
  auto* vs = verticalScrollBar();
  // A frame 1000 wide over a 600 wide viewport scrolls from 0 to 400. Narrowing a range also pulls
  // the bar's value into it, which can scroll the view.
  hs->setRange(0, std::max(0, w - vp.width()));
  vs->setRange(0, std::max(0, h - vp.height()));
  hs->setPageStep(std::max(1, vp.width()));
  vs->setPageStep(std::max(1, vp.height()));
}

QSize CanvasView::availableViewportSize(const QSizeF& required) const {
  // The viewport without scroll bars, less a bar's extent on each axis that the required size makes
  // scroll (a bar on one axis can make the other one scroll too).
  QSize s = maximumViewportSize();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  bool hBar = false;
  bool vBar = false;
  for (int pass = 0; pass < 2; ++pass) {
    // The flags make sure that a bar's extent is taken off once per axis, although the test runs
    // twice.
    if (!hBar && required.width() > s.width()) {
      hBar = true;
      s.rheight() -= bar;
    }
    if (!vBar && required.height() > s.height()) {
      vBar = true;
      s.rwidth() -= bar;
    }
  }
  return s.expandedTo(QSize(0, 0));
}

void CanvasView::canvasRootLayerMinimumSizeChanged() {
  // Resizing the layer or scrolling below can lead back here, and a nested run would work from
  // half-updated sizes.
  if (m_adjustingSize) return;
  m_adjustingSize = true;
  // The old content frame, visible area and frame size are read before anything changes, because
  // both ways of restoring the scroll position below compare against them.
  const QRectF c0 = m_layer->currentFrameOfContentArea();
  const QRectF v0 = visibleRect();
  const QSizeF f0 = m_frameSize;

  const QSizeF minimum = m_layer->minimumSize();
  const ECEdgeInsets insets = m_layer->additionalEdgeInsetsForContent();
  const QSizeF required(minimum.width() - insets.right - insets.left, minimum.height() - insets.top - insets.bottom);
  const QSize available = availableViewportSize(required);
  // The frame fills the viewport on an axis that needs no scrolling. A required size of 500.2 ×
  // 900 in 800 × 600 with a bar of 15 gives 785 × 900. Rounding up keeps the frame in whole
  // pixels.
  const QSizeF n(std::ceil(std::max<double>(available.width(), required.width())),
                 std::ceil(std::max<double>(available.height(), required.height())));
  if (n != m_frameSize) {
    m_frameSize = n;
    m_layer->setFrame(QRectF(QPointF(), n));
    updateScrollBars();
    viewport()->update();
  }

  if (m_layer->isZooming()) {
    // Interactive zoom keeps the visible centre at the same relative place of the grown or shrunk area.
    const QPointF centre0 = centreOf(v0);
    const QRectF v1 = visibleRect();
    QPointF origin = v1.topLeft();
    // A centre at 300 of 1000 moves to 600 of 2000; with 400 visible, the origin becomes 400. An
    // old size of zero has no ratio, so that axis keeps its current origin.
    if (f0.width() > 0) origin.setX(centre0.x() / f0.width() * n.width() - v1.width() / 2);
    if (f0.height() > 0) origin.setY(centre0.y() / f0.height() * n.height() - v1.height() / 2);
    scrollRectToVisible(QRectF(origin, v1.size()));
  } else {
    // Otherwise the content stays where the user saw it.
    m_layer->layoutIfNeeded();
    const QRectF c1 = m_layer->currentFrameOfContentArea();
    const QRectF v1 = visibleRect();
    // The first part undoes scrolling caused by the new ranges, the second follows the content as
    // it moves within the frame. If the content's left edge goes from 20 to 70 with the scroll
    // unchanged, the view scrolls 50 further.
    const QPointF delta = (v0.topLeft() - v1.topLeft()) + (c1.topLeft() - c0.topLeft());
    if (!delta.isNull()) scrollRectToVisible(v1.translated(delta));
  }
  m_adjustingSize = false;
}

void CanvasView::scrollViewFrameChanged() {
  if (m_autoFit) canvasZoomSizeToFit();
  else canvasRootLayerMinimumSizeChanged();
}

void CanvasView::scrollViewClipViewBoundsChanged() {
  // Scrolling moves the canvas under a pointer that rests, without any mouse event to report it.
  updateMouseMovedForScrolledCanvasView();
  m_layer->currentlyVisibleRectDidChange();
}

void CanvasView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
  if (!m_adjustingSize) {
    scrollViewFrameChanged();
  } else if (!m_resizePending) {
    // Scroll bars appearing or going while the view sizes itself resize the viewport: look again once the
    // sizing is done rather than re-entering it.
    m_resizePending = true;
    QMetaObject::invokeMethod(this, [this] {
      // Cleared before the work, so that a resize during it can queue another look. Until then,
      // further resizes share this one call.
      m_resizePending = false;
      if (!m_tornDown) scrollViewFrameChanged();
    }, Qt::QueuedConnection);
  }
}

void CanvasView::scrollContentsBy(int, int) {
  // The canvas is painted rather than built from child widgets, so a new scroll position needs a
  // repaint.
  viewport()->update();
  scrollViewClipViewBoundsChanged();
}

void CanvasView::paintEvent(QPaintEvent* event) {
  updateContentsScale();
  QPainter p(viewport());
  // The region, not its bounding box: scattered small changes (handles, outlines) stay small repaints.
  const QRegion exposed = event->region();
  const QPoint origin = scrollOrigin().toPoint();
  // The layer paints every pixel of its frame; only what lies beyond it gets the window's colour.
  const QRectF frame = m_layer->frame().translated(-QPointF(origin));
  // Edges are rounded inward, so a pixel the layer covers only in part is filled as well. This
  // QRect constructor includes its bottom-right pixel, hence the - 1: a right edge at 600 ends at
  // pixel 599.
  const QRect covered(QPoint(int(std::ceil(frame.left())), int(std::ceil(frame.top()))),
                      QPoint(int(std::floor(frame.right())) - 1, int(std::floor(frame.bottom())) - 1));
  for (const QRect& r : exposed - QRegion(covered)) p.fillRect(r, palette().color(QPalette::Window));
  // The painter and the region move by opposite amounts, so the layer receives both in its own
  // coordinates.
  p.translate(-origin);
  m_layer->paintRegion(p, exposed.translated(origin));
}

void CanvasView::updateContentsScale() {
  // Qt 6.4 sends no event when only the device pixel ratio changes (a move to another screen), so every
  // paint checks it.
  const double scale = WindowAdditions::backingScaleFactorIfAvailable(this);
  // The stored scale starts at 0, so the first real scale is passed on; later paints with the same
  // scale cost only this comparison.
  if (scale != m_lastContentsScale) {
    m_lastContentsScale = scale;
    m_layer->setContentsScale(scale);
    m_layer->setWindowColorSpaceRef(QColorSpace(QColorSpace::SRgb));
  }
}

void CanvasView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  updateContentsScale();
  canvasRootLayerMinimumSizeChanged();
}

// --- Layer callbacks ----------------------------------------------------------------------------------------

std::optional<QRectF> CanvasView::currentlyVisibleRectForCanvasRootLayer(ECCanvasRootLayer*) { return visibleRect(); }

std::optional<QPointF> CanvasView::currentMousePositionForCanvasRootLayer(ECCanvasRootLayer*) {
  if (!m_mouseIsInside || !m_lastViewportMousePoint) return std::nullopt;
  // The pointer is stored in viewport coordinates and converted on each request, so the answer
  // stays right after a scroll without a mouse move.
  const QPointF p = viewPointFromViewportPoint(*m_lastViewportMousePoint);
  if (!visibleRect().contains(p)) return std::nullopt;
  return p;
}

void CanvasView::canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer*, double, double) {
  emit zoomFactorChanged();
  emit canvasViewDidChangeZoomFactor(this);
}

void CanvasView::selectedObjectsDidChange() {
  emit selectedObjectsChanged();
  // Only the first text object in the selection sets the panel. Without one, the panel keeps the
  // font it had.
  for (const auto& o : m_layer->selectedObjects()) {
    if (const auto* text = dynamic_cast<const ECBaseTextObject*>(o.get())) {
      SharedFontPanel::sharedFontPanel()->setPanelFont(text->font(), false);
      emit selectedFontChanged(text->font());
      return;
    }
  }
}

void CanvasView::changeFont(const std::function<QFont(const QFont&)>& convertFont) {
  if (!convertFont) return;
  ECObjectsContainer* c = objectsContainer();
  // Joins the font changes into one undo step for as long as the guard lives; without a container
  // it gets no undo manager.
  ECUndoGroupGuard group(c ? c->undoManager() : nullptr);
  // Walks a copy of the selection, so a change to the layer's list while fonts are set cannot
  // disturb the loop. Each text's own font is converted, not one font shared by them.
  for (const auto& o : ECBaseObjectList(m_layer->selectedObjects())) {
    if (auto* text = dynamic_cast<ECBaseTextObject*>(o.get())) text->textContainer()->setFont(convertFont(text->font()));
  }
}

void CanvasView::canvasRootLayerDidEnterSingleObjectToolMode(ECCanvasRootLayer*) { emit singleObjectToolModeChanged(true); }

void CanvasView::canvasRootLayerDidExitSingleObjectToolMode(ECCanvasRootLayer*) {
  emit singleObjectToolModeChanged(false);
  QPointer<CanvasView> self(this);
  // The focus is taken a turn later, after the handling that ended the tool mode has finished,
  // while the signal above goes out at once.
  QMetaObject::invokeMethod(this, [self] {
    if (self) self->setFocus(Qt::OtherFocusReason);
  }, Qt::QueuedConnection);
}
