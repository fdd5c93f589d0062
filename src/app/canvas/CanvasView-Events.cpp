// Input of the canvas view: the view converts points, keeps a little state and forwards to the layer,
// which does the hit testing, selection, dragging and tools.
#include "CanvasView.h"

#include "BaseFloatingWidget.h"
#include "ECCompositor.h"
#include "ECObjectsContainer.h"
#include "WindowAdditions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace {
constexpr double kWheelZoomGain = 0.04;
// Pinch and rotation deltas are doubled so a comfortable gesture covers the zoom range.
constexpr double kGestureGain = 2.0;
// Touch-screen pinches: the fingers decide between zooming and turning once they spread or turn this much.
constexpr double kTouchZoomThreshold = 0.08;     // share of the fingers' first distance
constexpr double kTouchRotateThreshold = 12.0;   // degrees

double fingerAngle(const QPointF& a, const QPointF& b) { return std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / std::numbers::pi; }

double signedDegrees(double a) {
  a = std::fmod(a, 360.0);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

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
  // Touch screens: pinches arrive as touch points (touchpads send native gestures instead).
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // The flags-changed monitor: modifier presses and releases anywhere in the application, and window
  // activation (modifiers released while another window had the keyboard).
  qApp->installEventFilter(this);
}

void CanvasView::deallocEvents() {
  if (!m_eventsInstalled) return;
  m_eventsInstalled = false;
  qApp->removeEventFilter(this);
  endWheelZoom();
  if (m_touch.pinch != TouchState::Pinch::None) endTouchPinch();
  m_touch = {};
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
      if (watched == qApp || watched == window()) {
        interpretNewFlagsForXray(modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers()));
        updateTrackingAreasLater();
      }
      break;
    case QEvent::Hide:
      // A closed menu or pop-up leaves the pointer wherever it went meanwhile, perhaps outside the window.
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->windowType() == Qt::Popup) updateTrackingAreasLater();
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
    m_layer->setRenderingMode(m_previousRenderingMode == ECRenderingMode::Wireframe ? ECRenderingMode::Full
                                                                                    : ECRenderingMode::Wireframe);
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
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      if (handleTouchEvent(static_cast<QTouchEvent*>(event))) return true;
      return QAbstractScrollArea::viewportEvent(event);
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

void CanvasView::updateTrackingAreas() {
  if (m_tornDown || !m_eventsInstalled || m_mouseIsDown || !isVisible()) return;
  const QPoint global = QCursor::pos();
  // Only where the canvas itself is the widget under the pointer: not beneath a window or pop-up of ours.
  if (QApplication::widgetAt(global) == viewport() && !QApplication::activePopupWidget()) {
    const QPointF at = viewport()->mapFromGlobal(QPointF(global));
    if (!m_mouseIsInside) mouseEnteredView(at);
    else if (m_lastViewportMousePoint != at) {
      m_lastViewportMousePoint = at;
      m_layer->mouseMovedToPoint(viewPointFromViewportPoint(roundedPoint(at)), modifierFlagsFromQt(QGuiApplication::keyboardModifiers()));
    }
  } else if (m_mouseIsInside) {
    mouseExitedView();
  }
}

void CanvasView::updateTrackingAreasLater() {
  // After the window system has placed what opened or closed.
  QMetaObject::invokeMethod(this, [this] { updateTrackingAreas(); }, Qt::QueuedConnection);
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

// --- Touch screens ------------------------------------------------------------------------------------------

bool CanvasView::handleTouchEvent(QTouchEvent* event) {
  // Only screens: a touchpad's touches are the platform's pointer and gestures already.
  if (!event->device() || event->device()->type() != QInputDevice::DeviceType::TouchScreen) return false;
  if (!m_eventsInstalled) return false;
  event->accept();
  const QList<QEventPoint>& points = event->points();
  QList<const QEventPoint*> down;
  for (const QEventPoint& p : points) {
    if (p.state() != QEventPoint::Released) down.append(&p);
  }
  auto find = [&](int id) -> const QEventPoint* {
    for (const QEventPoint& p : points) {
      if (p.id() == id) return &p;
    }
    return nullptr;
  };

  if (event->type() == QEvent::TouchBegin) {
    if (m_touch.pinch != TouchState::Pinch::None) endTouchPinch();
    m_touch = {};
    m_touch.active = true;
  }
  if (!m_touch.active) return true;

  if (event->type() == QEvent::TouchCancel) {
    // The system took the touches: what the pinch did stays, a finger's mouse action is undone.
    if (m_touch.pinch != TouchState::Pinch::None) endTouchPinch();
    if (m_touch.finger && m_mouseIsDown) {
      m_mouseIsDown = false;
      m_layer->cancelCurrentMouseAction();
    }
    m_touch = {};
    return true;
  }

  if (m_touch.pinch != TouchState::Pinch::None) {
    const QEventPoint* first = find(m_touch.firstId);
    const QEventPoint* second = find(m_touch.secondId);
    const bool bothDown = first && second && first->state() != QEventPoint::Released && second->state() != QEventPoint::Released;
    if (bothDown && event->type() != QEvent::TouchEnd) {
      updateTouchPinch(*first, *second);
    } else {
      endTouchPinch();
      m_touch.pinchDone = true;
    }
  } else if (!m_touch.pinchDone && down.size() >= 2) {
    // A second finger turns a one-finger action into a pinch: the action is taken back first.
    if (m_touch.finger) {
      m_touch.finger = false;
      if (m_mouseIsDown) {
        m_mouseIsDown = false;
        m_layer->cancelCurrentMouseAction();
      }
    }
    beginTouchPinch(*down[0], *down[1]);
  } else if (!m_touch.pinchDone && points.size() == 1) {
    const QEventPoint& p = points.first();
    if (event->type() == QEvent::TouchBegin) {
      m_touch.finger = true;
      forwardTouchAsMouse(QEvent::MouseButtonPress, p, event->modifiers());
    } else if (m_touch.finger && (p.state() == QEventPoint::Released || event->type() == QEvent::TouchEnd)) {
      m_touch.finger = false;
      forwardTouchAsMouse(QEvent::MouseButtonRelease, p, event->modifiers());
    } else if (m_touch.finger && p.state() == QEventPoint::Updated) {
      forwardTouchAsMouse(QEvent::MouseMove, p, event->modifiers());
    }
  }
  if (event->type() == QEvent::TouchEnd) m_touch = {};
  return true;
}

void CanvasView::forwardTouchAsMouse(QEvent::Type type, const QEventPoint& point, Qt::KeyboardModifiers modifiers) {
  // The finger is the mouse: the same presses, drags and releases as a mouse gives.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent mouse(type, point.position(), point.scenePosition(), point.globalPosition(), button, buttons, modifiers);
  switch (type) {
    case QEvent::MouseButtonPress: mousePressEvent(&mouse); break;
    case QEvent::MouseMove: mouseMoveEvent(&mouse); break;
    case QEvent::MouseButtonRelease: mouseReleaseEvent(&mouse); break;
    default: break;
  }
}

void CanvasView::beginTouchPinch(const QEventPoint& first, const QEventPoint& second) {
  const QPointF a = first.position(), b = second.position();
  m_touch.pinch = TouchState::Pinch::Undecided;
  m_touch.firstId = first.id();
  m_touch.secondId = second.id();
  m_touch.startDistance = std::max(1.0, std::hypot(b.x() - a.x(), b.y() - a.y()));
  m_touch.startAngle = fingerAngle(a, b);
  m_touch.startZoom = m_layer->zoomFactor();
  m_touch.lastRotation = 0;
  m_touch.anchorCanvas = m_layer->convertPointFromRootLayerToCanvasCoordinates(viewPointFromViewportPoint((a + b) / 2));
  m_layer->beginGestureEvent();
}

void CanvasView::updateTouchPinch(const QEventPoint& first, const QEventPoint& second) {
  const QPointF a = first.position(), b = second.position();
  const double scale = std::hypot(b.x() - a.x(), b.y() - a.y()) / m_touch.startDistance;
  const double rotation = signedDegrees(fingerAngle(a, b) - m_touch.startAngle);
  if (!std::isfinite(scale) || !std::isfinite(rotation) || !m_layer->isUserEditible()) return;
  if (m_touch.pinch == TouchState::Pinch::Undecided) {
    // Fingers that turn before they spread turn the selection, and then no longer zoom (as on a touchpad).
    if (std::abs(scale - 1) >= kTouchZoomThreshold) {
      m_touch.pinch = TouchState::Pinch::Zoom;
    } else if (std::abs(rotation) >= kTouchRotateThreshold && !m_layer->selectedObjects().isEmpty()) {
      m_touch.pinch = TouchState::Pinch::Rotate;
    }
  }
  if (m_touch.pinch == TouchState::Pinch::Rotate) {
    // The selection follows the fingers' turn.
    m_layer->rotateByDegrees(float(rotation - m_touch.lastRotation));
    m_touch.lastRotation = rotation;
    return;
  }
  // Undecided fingers already pan; zooming begins once they spread. The canvas point first under their centre
  // stays under it.
  if (!m_layer->isZooming()) m_layer->beginZooming();
  const double zoom = m_touch.pinch == TouchState::Pinch::Zoom ? m_touch.startZoom * scale : m_layer->zoomFactor();
  setZoomFactorKeepingCanvasPoint(zoom, m_touch.anchorCanvas, (a + b) / 2);
}

void CanvasView::endTouchPinch() {
  if (m_touch.pinch == TouchState::Pinch::None) return;
  m_touch.pinch = TouchState::Pinch::None;
  if (m_layer->isZooming() && !m_didBeginZoomingWithScrollWheelEvent) m_layer->endZooming();
  m_layer->endGestureEvent();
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
    // The compositor takes content-layer points (canvas points times the zoom).
    request.orderedObjectsUnderMouse = compositor->orderedObjectsOnPoint(m_layer->convertPointToContentLayer(viewPoint), false, request.selectedObjects);
  }
  request.contentsScale = WindowAdditions::backingScaleFactorIfAvailable(this);
  request.globalPosition = globalPosition;
  QMenu* menu = m_contextMenuProvider(this, request);
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPosition);
}
