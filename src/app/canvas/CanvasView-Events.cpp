// Input of the canvas view: the view converts points, keeps a little state and forwards to the layer,
// which does the hit testing, selection, dragging and tools.
#include "CanvasView.h"

#include "BaseFloatingWidget.h"
#include "ECCompositor.h"
#include "ECObjectsContainer.h"
#include "WindowAdditions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>
#include <cmath>

namespace {
constexpr double kWheelZoomGain = 0.04;
// Pinch and rotation deltas are doubled so a comfortable gesture covers the zoom range.
constexpr double kGestureGain = 2.0;

bool isModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

Qt::KeyboardModifiers modifierOfKey(int key) {
  switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return Qt::MetaModifier;
    default: return Qt::NoModifier;
  }
}
}  // namespace

ECModifierFlags CanvasView::modifierFlagsFromQt(Qt::KeyboardModifiers m) {
  ECModifierFlags f = ECModifierNone;
  if (m & Qt::ShiftModifier) f |= ECModifierShift;
  if (m & Qt::ControlModifier) f |= ECModifierCommand;
  if (m & Qt::AltModifier) f |= ECModifierOption;
  if (m & Qt::MetaModifier) f |= ECModifierControl;
  return f;
}

QPointF CanvasView::roundedPoint(const QPointF& p) { return QPointF(std::round(p.x()), std::round(p.y())); }

void CanvasView::initEvents() {
  if (m_eventsInstalled) return;
  m_eventsInstalled = true;
  // The flags-changed monitor: modifier presses and releases anywhere in the application, and window
  // activation (modifiers released while another window had the keyboard).
  qApp->installEventFilter(this);
}

void CanvasView::deallocEvents() {
  if (!m_eventsInstalled) return;
  m_eventsInstalled = false;
  qApp->removeEventFilter(this);
  endWheelZoom();
  if (m_gestureActive) {
    m_gestureActive = false;
    if (m_layer->isZooming()) m_layer->endZooming();
    m_layer->endGestureEvent();
  }
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
  if (!m_eventsInstalled) return QAbstractScrollArea::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!isModifierKey(key->key())) break;
      // X11 reports the state before the key; add or remove the key itself.
      Qt::KeyboardModifiers m = key->modifiers();
      if (event->type() == QEvent::KeyPress) m |= modifierOfKey(key->key());
      else m &= ~modifierOfKey(key->key());
      handleModifierChange(modifierFlagsFromQt(m));
      break;
    }
    case QEvent::ApplicationStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      if (watched == qApp || watched == window()) interpretNewFlagsForXray(modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers()));
      break;
    default: break;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void CanvasView::handleModifierChange(ECModifierFlags flags) {
  // One key event reaches the filter once per receiver it propagates to; only a real change counts.
  if (flags == m_lastModifierFlags) return;
  m_lastModifierFlags = flags;
  if (m_didBeginZoomingWithScrollWheelEvent && !(flags & ECModifierCommand)) endWheelZoom();
  if (!m_layer->isUserEditible()) return;
  interpretNewFlagsForXray(flags);
  // Tools react to a modifier change without pointer movement.
  if (m_mouseIsInside && m_lastViewportMousePoint) {
    const QPointF p = viewPointFromViewportPoint(*m_lastViewportMousePoint);
    if (visibleRect().contains(p)) {
      if (m_mouseIsDown) m_layer->mouseDraggedToPoint(p, flags);
      else m_layer->mouseMovedToPoint(p, flags);
    }
  }
}

void CanvasView::interpretNewFlagsForXray(ECModifierFlags flags) {
  const bool want = (flags & ECModifierOption) && isActiveWindow() && !BaseFloatingWidget::isAnyWidgetVisible();
  if (want) {
    if (m_didSetPreviousRenderingMode) return;
    m_previousRenderingMode = m_layer->renderingMode();
    m_didSetPreviousRenderingMode = true;
    // The wireframe shows what is hidden; over a wireframe, the full rendering is the other view.
    m_layer->setRenderingMode(m_previousRenderingMode == 2 ? 0 : 2);
  } else if (m_didSetPreviousRenderingMode) {
    m_didSetPreviousRenderingMode = false;
    m_layer->setRenderingMode(m_previousRenderingMode);
  }
}

void CanvasView::endWheelZoom() {
  if (!m_didBeginZoomingWithScrollWheelEvent) return;
  m_didBeginZoomingWithScrollWheelEvent = false;
  if (m_layer->isZooming()) m_layer->endZooming();
}

// --- Events -------------------------------------------------------------------------------------------------

bool CanvasView::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Tab cycles the selection; without this, focus navigation takes it before keyPressEvent.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return key->isAccepted();
    }
  }
  return QAbstractScrollArea::event(event);
}

bool CanvasView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter: mouseEnteredView(static_cast<QEnterEvent*>(event)->position()); return true;
    case QEvent::Leave: mouseExitedView(); return true;
    case QEvent::NativeGesture: return handleNativeGesture(static_cast<QNativeGestureEvent*>(event));
    default: return QAbstractScrollArea::viewportEvent(event);
  }
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      ECObjectsContainer* c = objectsContainer();
      if (!c || c->allUnlockedObjectsIncludingSubObjects().isEmpty() || !m_layer->isUserEditible()) {
        event->ignore();
        return;
      }
      cycleSelectionForTabKey(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
      event->accept();
      return;
    }
    case Qt::Key_Space:
      if (!event->isAutoRepeat() && !m_spaceKeyIsDown) {
        m_spaceKeyIsDown = true;
        viewport()->setCursor(Qt::OpenHandCursor);
      }
      event->accept();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // Canvas orientation: up is −y.
      const QPointF dir = event->key() == Qt::Key_Left    ? QPointF(-1, 0)
                          : event->key() == Qt::Key_Right ? QPointF(1, 0)
                          : event->key() == Qt::Key_Up    ? QPointF(0, -1)
                                                          : QPointF(0, 1);
      m_layer->arrowKeyEventWithNormalizedDirection(dir, modifierFlagsFromQt(event->modifiers()));
      event->accept();
      return;
    }
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // X11 repeats releases as well as presses.
    if (event->isAutoRepeat()) {
      event->accept();
      return;
    }
    if (m_spaceKeyIsDown) {
      m_spaceKeyIsDown = false;
      if (!m_spaceKeyWasDownDuringMouseDown) viewport()->setCursor(m_layerCursor);
    }
    QAbstractScrollArea::keyReleaseEvent(event);
    return;
  }
  event->accept();
}

void CanvasView::cycleSelectionForTabKey(bool shift) {
  const ECBaseObjectList list = objectsContainer()->allUnlockedObjectsIncludingSubObjects();
  const ECBaseObjectList& selection = m_layer->selectedObjects();
  const qsizetype last = selection.isEmpty() ? -1 : list.indexOf(selection.last());
  qsizetype index = list.size() - 1;
  if (last >= 0) {
    // Tab goes back through the list, Shift-Tab forward; both wrap.
    index = last + (shift ? 1 : -1);
    if (index >= list.size()) index = 0;
    if (index < 0) index = list.size() - 1;
  }
  m_layer->setSelectedObjects(ECBaseObjectList{list.at(index)});
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  handleMousePress(event);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  handleMousePress(event);
}

void CanvasView::handleMousePress(QMouseEvent* event) {
  event->accept();
  m_lastViewportMousePoint = event->position();
  if (m_spaceKeyIsDown) {
    m_spaceKeyWasDownDuringMouseDown = true;
    m_panAnchor = event->globalPosition();
    viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (m_mouseIsDown) return;
  const QPointF p = viewPointFromViewportPoint(roundedPoint(event->position()));
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  const double distance = QGuiApplication::styleHints()->startDragDistance();
  const bool repeat = m_lastClickTimer.isValid() && m_lastClickTimer.elapsed() <= interval &&
                      QLineF(p, m_lastClickPoint).length() <= distance;
  m_clickCount = repeat ? m_clickCount + 1 : 1;
  m_lastClickTimer.start();
  m_lastClickPoint = p;
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  m_mouseIsDown = true;
  m_layer->mouseDownAtPoint(p, modifierFlagsFromQt(event->modifiers()), m_clickCount);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF previous = m_lastViewportMousePoint.value_or(event->position());
  m_lastViewportMousePoint = event->position();
  if (!m_mouseIsInside) mouseEnteredView(event->position());
  if (event->buttons() & Qt::LeftButton) {
    if (m_spaceKeyIsDown || m_spaceKeyWasDownDuringMouseDown) {
      // The hand tool: the content follows the pointer. Space pressed during a drag starts from here.
      if (!m_panAnchor) {
        m_panAnchor = event->globalPosition();
        return;
      }
      const QPointF delta = event->globalPosition() - *m_panAnchor;
      m_panAnchor = event->globalPosition();
      const QRectF v = visibleRect();
      scrollRectToVisible(v.translated(-delta));
      return;
    }
    if (!m_mouseIsDown) return;
    if (roundedPoint(previous) == roundedPoint(event->position())) return;
    m_layer->mouseDraggedToPoint(viewPointFromViewportPoint(roundedPoint(event->position())), modifierFlagsFromQt(event->modifiers()));
    return;
  }
  m_layer->mouseMovedToPoint(viewPointFromViewportPoint(roundedPoint(event->position())), modifierFlagsFromQt(event->modifiers()));
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  m_lastViewportMousePoint = event->position();
  // A click that began on the layer always ends there, even when Space went down meanwhile, so that its
  // mouse action (and undo step) is closed.
  if (m_mouseIsDown) {
    m_mouseIsDown = false;
    m_layer->mouseUpAtPoint(viewPointFromViewportPoint(roundedPoint(event->position())), modifierFlagsFromQt(event->modifiers()));
  }
  if (m_spaceKeyWasDownDuringMouseDown) {
    if (m_spaceKeyIsDown) viewport()->setCursor(Qt::OpenHandCursor);
    else viewport()->setCursor(m_layerCursor);
  }
  m_spaceKeyWasDownDuringMouseDown = false;
  m_panAnchor.reset();
}

void CanvasView::mouseEnteredView(std::optional<QPointF> viewportPoint) {
  m_mouseIsInside = true;
  if (viewportPoint) m_lastViewportMousePoint = viewportPoint;
  m_layer->mouseEnteredAtPoint(viewPointFromViewportPoint(roundedPoint(viewportPoint.value_or(QPointF()))));
}

void CanvasView::mouseExitedView() {
  m_mouseIsInside = false;
  m_layer->mouseExited();
}

void CanvasView::updateMouseMovedForScrolledCanvasView() {
  if (!m_mouseIsInside || !m_lastViewportMousePoint || m_mouseIsDown) return;
  m_layer->mouseMovedToPoint(viewPointFromViewportPoint(*m_lastViewportMousePoint),
                             modifierFlagsFromQt(QGuiApplication::keyboardModifiers()));
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
  // Keys released while another widget has the keyboard never reach us.
  if (m_spaceKeyIsDown) {
    m_spaceKeyIsDown = false;
    viewport()->setCursor(m_layerCursor);
  }
  QAbstractScrollArea::focusOutEvent(event);
}

void CanvasView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    if (!isActiveWindow()) endWheelZoom();
    interpretNewFlagsForXray(modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers()));
  }
  QAbstractScrollArea::changeEvent(event);
}

// --- Wheel and gestures -------------------------------------------------------------------------------------

void CanvasView::wheelEvent(QWheelEvent* event) {
  if ((event->modifiers() & Qt::ControlModifier) && WindowAdditions::windowIsInActiveState(this)) {
    event->accept();
    if (!m_layer->isUserEditible() || m_layer->userIsCurrentlyModifyingObjects() || event->phase() == Qt::ScrollMomentum) return;
    // Touchpads give pixels; a wheel notch counts as one line.
    const double dy = event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (dy == 0) return;
    if (!m_didBeginZoomingWithScrollWheelEvent) {
      // Begun once per zoom: the modifier monitor ends it once, when Ctrl is released.
      m_layer->beginZooming();
      m_didBeginZoomingWithScrollWheelEvent = true;
    }
    m_autoFit = false;
    setZoomFactor(m_layer->zoomFactor() + dy * kWheelZoomGain);
    return;
  }
  if (m_layer->userIsCurrentlyModifyingObjects()) {
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

bool CanvasView::handleNativeGesture(QNativeGestureEvent* event) {
  event->accept();
  switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
      if (!m_gestureActive) {
        m_gestureActive = true;
        m_layer->beginGestureEvent();
      }
      m_didRotateInThisGestureEvent = false;
      return true;
    case Qt::ZoomNativeGesture: {
      if (!m_gestureActive) {
        // Some platforms send no begin.
        m_gestureActive = true;
        m_layer->beginGestureEvent();
      }
      if (m_didRotateInThisGestureEvent || !m_layer->isUserEditible()) return true;
      if (!m_layer->isZooming()) m_layer->beginZooming();
      // The value is the change of magnification since the previous event.
      setZoomFactor(m_layer->zoomFactor() + kGestureGain * event->value());
      return true;
    }
    case Qt::RotateNativeGesture:
      if (!m_layer->isUserEditible()) return true;
      if (!m_gestureActive) {
        m_gestureActive = true;
        m_layer->beginGestureEvent();
      }
      m_didRotateInThisGestureEvent = true;
      m_layer->rotateByDegrees(float(kGestureGain * event->value()));
      return true;
    case Qt::EndNativeGesture:
      m_didRotateInThisGestureEvent = false;
      if (m_layer->isZooming() && !m_didBeginZoomingWithScrollWheelEvent) m_layer->endZooming();
      if (m_gestureActive) {
        m_gestureActive = false;
        m_layer->endGestureEvent();
      }
      return true;
    default: return false;
  }
}

// --- Context menu -------------------------------------------------------------------------------------------

void CanvasView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  showContextMenu(event->pos(), event->globalPos(), event->modifiers());
}

void CanvasView::showContextMenu(const QPoint& viewportPosition, const QPoint& globalPosition, Qt::KeyboardModifiers modifiers) {
  if (!m_layer->isUserEditible() || m_layer->isInSingleObjectToolMode() || (modifiers & Qt::ShiftModifier)) return;
  const QPointF viewPoint = viewPointFromViewportPoint(viewportPosition);
  if (m_mouseIsDown) {
    m_mouseIsDown = false;
    m_layer->mouseUpAtPoint(roundedPoint(viewPoint), modifierFlagsFromQt(modifiers));
  }
  if (!m_contextMenuProvider) return;
  CanvasContextMenuRequest request;
  request.selectedObjects = m_layer->selectedObjects();
  if (ECCompositor* compositor = m_layer->compositor()) {
    request.orderedObjectsUnderMouse = compositor->orderedObjectsOnPoint(
        m_layer->convertPointFromRootLayerToCanvasCoordinates(viewPoint), false, request.selectedObjects);
  }
  request.contentsScale = WindowAdditions::backingScaleFactorIfAvailable(this);
  request.globalPosition = globalPosition;
  QMenu* menu = m_contextMenuProvider(this, request);
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPosition);
}
