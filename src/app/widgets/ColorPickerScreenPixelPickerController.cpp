/*
 * Lets the user pick a colour from the screen, by a loupe that follows the pointer or by a single
 * request to the sampler, as the platform allows. In the live case a timer moves the loupe and,
 * under a compositor, a transparent shield, and one of these windows holds the mouse and keyboard
 * grabs. A click or key is acted on after a short delay; a pick is reported to the delegate. The
 * ways out meet in stop(), which gives back the grabs and cursor and deletes the windows.
 */
#include "ColorPickerScreenPixelPickerController.h"

#include "DelayedPerform.h"
#include "PlatformInfo.h"
#include "ScreenColorSampler.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace {
constexpr int kUpdateMs = 50;
constexpr int kActionDelayMs = 10;
constexpr int kLoupeSide = 65;

Qt::WindowFlags overlayFlags() {
  return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint;
}

// Two circles, inset by 2 and 12, make a band 10 wide; the odd-even rule leaves the inner one
// open. In the loupe of 65 they measure 61 and 41 across.
QPainterPath ringPath(const QRectF& bounds) {
  QPainterPath ring;
  ring.addEllipse(bounds.adjusted(2, 2, -2, -2));
  ring.addEllipse(bounds.adjusted(12, 12, -12, -12));
  ring.setFillRule(Qt::OddEvenFill);
  return ring;
}
}  // namespace

// --- Shield ------------------------------------------------------------------------------------------------

ColorPickerScreenPixelPickerControllerShieldingWindow::ColorPickerScreenPixelPickerControllerShieldingWindow(
    ColorPickerScreenPixelPickerController* controller, QWidget* owner)
    : QWidget(owner, overlayFlags()), m_controller(controller) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The controller deletes the shield in stop(), so closing must not do it as well.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  resize(64, 64);
}

// The shield covers one screen at a time and follows the pointer to the next. At a point on no
// screen it stays where it was.
void ColorPickerScreenPixelPickerControllerShieldingWindow::updateWithScreenAt(const QPoint& globalPoint) {
  QScreen* screen = QGuiApplication::screenAt(globalPoint);
  if (!screen) return;
  if (geometry() != screen->geometry()) setGeometry(screen->geometry());
  QWidget::update();
}

void ColorPickerScreenPixelPickerControllerShieldingWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source mode replaces the pixels with transparent ones; blending a transparent fill over them
  // would change nothing.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
}

void ColorPickerScreenPixelPickerControllerShieldingWindow::mousePressEvent(QMouseEvent* event) {
  // Picking ends in stop(), which deletes this window, so it is put off until the event handler
  // has returned. The key handlers and the loupe rely on the same delay.
  if (event->button() == Qt::LeftButton && m_controller) m_controller->schedulePick();
}

void ColorPickerScreenPixelPickerControllerShieldingWindow::keyPressEvent(QKeyEvent*) {
  if (m_controller) m_controller->scheduleCancel();
}

// --- Loupe -------------------------------------------------------------------------------------------------

ColorPickerScreenPixelPickerControllerCursorWindow::ColorPickerScreenPixelPickerControllerCursorWindow(
    ColorPickerScreenPixelPickerController* controller, QWidget* owner)
    : QWidget(owner, overlayFlags()), m_controller(controller) {
  if (PlatformInfo::hasCompositor()) setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(kLoupeSide, kLoupeSide);
  // The middle is cut out of the window itself: the pixel being read always shows what lies below.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) setMask(QRegion(ringPath(QRectF(0, 0, kLoupeSide, kLoupeSide)).toFillPolygon().toPolygon()));
}

// Keeps the pointer over the open middle of the ring: for (100, 200) the square starts at (67,
// 167) and the hole spans about 79 to 120 across. Fractions are rounded up first.
QRect ColorPickerScreenPixelPickerControllerCursorWindow::frameForPointer(const QPointF& pointer) {
  return QRect(int(std::ceil(float(pointer.x()))) - 33, int(std::ceil(float(pointer.y()))) - 33, kLoupeSide, kLoupeSide);
}

// Hides QWidget::update(), so the repaint below needs the qualified name; a plain call would
// recurse. A failed read keeps the last colour.
void ColorPickerScreenPixelPickerControllerCursorWindow::update() {
  setGeometry(frameForPointer(QCursor::pos()));
  float r = 0, g = 0, b = 0;
  if (getCenterPixelFromScreenR(&r, &g, &b)) m_shown = QColor::fromRgbF(r, g, b);
  QWidget::update();
}

// Bytes are scaled to 0…1, so 128 gives about 0.502. Without an image the outputs are left
// untouched.
bool ColorPickerScreenPixelPickerControllerCursorWindow::getCenterPixelFromScreenR(float* r, float* g, float* b) const {
  const QImage image = ScreenColorSampler::grabAt(QCursor::pos(), QSize(32, 32));
  if (image.isNull()) return false;
  const QRgb pixel = image.pixel(0, 0);
  *r = float(qRed(pixel)) * 0.003921569f;
  *g = float(qGreen(pixel)) * 0.003921569f;
  *b = float(qBlue(pixel)) * 0.003921569f;
  return true;
}

void ColorPickerScreenPixelPickerControllerCursorWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Nothing read yet: an outline only.
  const QPainterPath ring = ringPath(QRectF(rect()));
  if (m_shown.isValid()) p.fillPath(ring, m_shown);
  QColor line(Qt::black);
  line.setAlphaF(0.25);
  p.setPen(QPen(line, 1));
  p.drawPath(ring);
}

void ColorPickerScreenPixelPickerControllerCursorWindow::mousePressEvent(QMouseEvent* event) {
  // Without a shield the loupe holds the grabs and so gets the clicks and keys.
  if (event->button() == Qt::LeftButton && m_controller) m_controller->schedulePick();
}

void ColorPickerScreenPixelPickerControllerCursorWindow::keyPressEvent(QKeyEvent*) {
  if (m_controller) m_controller->scheduleCancel();
}

// --- Controller --------------------------------------------------------------------------------------------

ColorPickerScreenPixelPickerController::ColorPickerScreenPixelPickerController(ColorPickerScreenPixelPickerControllerDelegate* delegate,
                                                                               QObject* parent)
    : QObject(parent), m_delegate(delegate) {
  // m_delegateIsObject tells a delegate that never was a QObject from one that has since been
  // deleted. The first kind cannot be tracked, so it must stay alive while the controller may
  // report to it.
  m_delegateObject = dynamic_cast<QObject*>(delegate);
  m_delegateIsObject = m_delegateObject != nullptr;
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Focus gone elsewhere: the grabs are given back.
    if (m_running && state != Qt::ApplicationActive) cancelFromSheildingWindow();
  });
}

ColorPickerScreenPixelPickerController::~ColorPickerScreenPixelPickerController() {
  // Keeps stop() from posting a deleteLater() for an object already being destroyed.
  m_deletesItself = false;
  stop();
}

ColorPickerScreenPixelPickerControllerDelegate* ColorPickerScreenPixelPickerController::delegate() const {
  if (m_delegateIsObject && !m_delegateObject) return nullptr;
  return m_delegate;
}

void ColorPickerScreenPixelPickerController::start() {
  const bool deletes = m_deletesItself;
  // A restart must not take the controller away with the first sampling.
  m_deletesItself = false;
  stop();
  m_deletesItself = deletes;
  switch (ScreenColorSampler::capability()) {
    case ScreenColorSampler::Capability::Live: startLive(); break;
    case ScreenColorSampler::Capability::OneShot: startOneShot(); break;
    case ScreenColorSampler::Capability::None: break;
  }
  // Nothing was started, so no later stop() would remove a controller that deletes itself.
  if (!m_running && m_deletesItself) deleteLater();
}

void ColorPickerScreenPixelPickerController::startLive() {
  const QPoint pointer = QCursor::pos();
  // Where the screen cannot be read there is nothing to pick: no shield, no grabs.
  if (ScreenColorSampler::grabAt(pointer, QSize(1, 1)).isNull()) return;
  m_running = true;
  ++m_session;
  m_cursorWindow = new ColorPickerScreenPixelPickerControllerCursorWindow(this, m_ownerWindow);
  m_cursorWindow->show();
  m_cursorWindow->update();
  QWidget* grabber = m_cursorWindow;
  // Without a compositor a full-screen window could not be see-through and would hide the screen,
  // so the loupe takes the grabs instead.
  if (PlatformInfo::hasCompositor()) {
    m_shieldingWindow = new ColorPickerScreenPixelPickerControllerShieldingWindow(this, m_ownerWindow);
    m_shieldingWindow->updateWithScreenAt(pointer);
    m_shieldingWindow->show();
    m_cursorWindow->raise();
    grabber = m_shieldingWindow;
  }
  // A window that bypasses the X11 window manager gets no keyboard focus unless it is activated
  // explicitly.
  grabber->activateWindow();
  grabber->grabMouse(Qt::CrossCursor);
  grabber->grabKeyboard();
  m_grabber = grabber;
  QGuiApplication::setOverrideCursor(Qt::CrossCursor);
  // Override cursors form a stack; the flag makes stop() pop exactly the one pushed here.
  m_overrideCursor = true;
  m_updateTimer = new QTimer(this);
  m_updateTimer->setTimerType(Qt::PreciseTimer);
  connect(m_updateTimer, &QTimer::timeout, this, &ColorPickerScreenPixelPickerController::update);
  m_updateTimer->start(kUpdateMs);
}

void ColorPickerScreenPixelPickerController::startOneShot() {
  m_running = true;
  const int session = ++m_session;
  ScreenColorSampler::pickOnce(nullptr, this, [this, session](std::optional<QColor> color) {
    // m_running alone is not enough, as it is true again after a restart. If this request is
    // session 5, stop() moves on to 6 and a late answer for 5 is dropped.
    if (!m_running || session != m_session) return;
    if (color) {
      report(float(color->redF()), float(color->greenF()), float(color->blueF()));
      return;
    }
    stop();
  });
}

void ColorPickerScreenPixelPickerController::update() {
  if (!m_running) return;
  if (m_cursorWindow) m_cursorWindow->update();
  if (m_shieldingWindow) m_shieldingWindow->updateWithScreenAt(QCursor::pos());
}

// Reads the screen afresh, so the reported colour is the one at the pointer when the delay ends,
// not the one last shown in the loupe.
void ColorPickerScreenPixelPickerController::pickCurrentColorFromShieldingWindow() {
  if (!m_running) return;
  float r = 0, g = 0, b = 0;
  // A capture without an image reports nothing.
  if (m_cursorWindow && m_cursorWindow->getCenterPixelFromScreenR(&r, &g, &b)) {
    report(r, g, b);
    return;
  }
  stop();
}

// The delegate may delete the controller during its call, hence the guard before stop(). In the
// live case the grabs and windows are still in place while the delegate runs.
void ColorPickerScreenPixelPickerController::report(float r, float g, float b) {
  QPointer<ColorPickerScreenPixelPickerController> self(this);
  if (ColorPickerScreenPixelPickerControllerDelegate* d = delegate()) d->colorPickerScreenPixelPickerController(this, r, g, b);
  if (self) stop();
}

void ColorPickerScreenPixelPickerController::cancelFromSheildingWindow() { stop(); }

void ColorPickerScreenPixelPickerController::schedulePick() {
  DelayedPerform::perform(this, "pickCurrentColorFromShieldingWindow", kActionDelayMs, [this] { pickCurrentColorFromShieldingWindow(); });
}

void ColorPickerScreenPixelPickerController::scheduleCancel() {
  DelayedPerform::perform(this, "cancelFromSheildingWindow", kActionDelayMs, [this] { cancelFromSheildingWindow(); });
}

// May be called when nothing runs, as start() and the destructor do. Raising the session
// invalidates one-shot requests still under way, and withdrawing the delayed calls lets a click
// followed closely by a key act once.
void ColorPickerScreenPixelPickerController::stop() {
  DelayedPerform::cancelPreviousPerformRequests(this);
  const bool wasRunning = m_running;
  m_running = false;
  ++m_session;
  if (m_updateTimer) {
    m_updateTimer->stop();
    m_updateTimer->deleteLater();
    m_updateTimer = nullptr;
  }
  // The grabs are released before the deletes below, since m_grabber is one of those windows.
  if (m_grabber) {
    m_grabber->releaseKeyboard();
    m_grabber->releaseMouse();
    m_grabber = nullptr;
  }
  if (m_overrideCursor) {
    QGuiApplication::restoreOverrideCursor();
    m_overrideCursor = false;
  }
  delete m_shieldingWindow;
  delete m_cursorWindow;
  // Deletion is deferred because callers further up the stack may still be using the controller.
  if (wasRunning && m_deletesItself) deleteLater();
}
