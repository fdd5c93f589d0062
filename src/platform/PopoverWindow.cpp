/*
 * Shows content in a bubble whose arrow points at a rectangle of an anchor widget, and closes it
 * on outside presses, Escape or deactivation as its behaviour asks. A showing runs from
 * showRelativeToRect() through place(), which picks a side and stores the edge and arrow position
 * that layout and painting read. While it is shown, an application-wide event filter watches for
 * presses. Closing goes through beginClosing(), a hide and hideEvent() to finishClosing(), where
 * the shown state is reset, so a hide by the window system ends the same way.
 */
#include "PopoverWindow.h"

#include "PlatformInfo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
constexpr int kFadeMs = 200;

bool isHorizontal(PopoverEdge e) { return e == PopoverEdge::Left || e == PopoverEdge::Right; }

PopoverEdge opposite(PopoverEdge e) {
  switch (e) {
    case PopoverEdge::Left: return PopoverEdge::Right;
    case PopoverEdge::Right: return PopoverEdge::Left;
    case PopoverEdge::Top: return PopoverEdge::Bottom;
    case PopoverEdge::Bottom: return PopoverEdge::Top;
  }
  return PopoverEdge::Bottom;
}

// hasCompositor() is also true under Wayland, so Wayland has to be ruled out separately.
bool fadesHere() { return !PlatformInfo::isWayland() && PlatformInfo::hasCompositor(); }
}  // namespace

// MaxYEdge leaves the switch and shares the last return with values outside the enum. For example,
// edge number 1 (MinYEdge) gives Bottom for an unflipped anchor and Top for a flipped one.
PopoverEdge popoverEdgeFromRectEdge(RectEdge edge, bool anchorIsFlipped) {
  switch (edge) {
    case RectEdge::MinXEdge:
      return PopoverEdge::Left;
    case RectEdge::MaxXEdge:
      return PopoverEdge::Right;
    case RectEdge::MinYEdge:
      return anchorIsFlipped ? PopoverEdge::Top : PopoverEdge::Bottom;
    case RectEdge::MaxYEdge:
      break;
  }
  return anchorIsFlipped ? PopoverEdge::Bottom : PopoverEdge::Top;
}

PopoverWindow::PopoverWindow() : QWidget(nullptr) { setWindowKind(); }

// A popover deleted while shown does not reach finishClosing(), so its filter is taken off here;
// willClose and didClose are not sent in that case.
PopoverWindow::~PopoverWindow() {
  if (m_filtering) qApp->removeEventFilter(this);
}

// Called from the constructor, before a native window exists, because translucency has to be
// settled when that window is created.
void PopoverWindow::setWindowKind() {
  if (PlatformInfo::isWayland()) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  } else {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  }
  // Without a compositor translucent pixels paint black: the bubble's shape is a mask instead.
  if (PlatformInfo::hasCompositor()) setAttribute(Qt::WA_TranslucentBackground);
}

PopoverBehaviour PopoverWindow::behaviour() const {
  return PlatformInfo::isWayland() ? PopoverBehaviour::Transient : m_behaviour;
}

// A null anchor or a missing property both give false.
bool PopoverWindow::isAnchorFlipped(const QWidget* anchor) {
  return anchor && anchor->property("isFlipped").toBool();
}

void PopoverWindow::setContentView(QWidget* view) {
  // Without this check, setting the same view again would delete it and then use it.
  if (view == m_content) return;
  delete m_content;
  m_content = view;
  if (!view) return;
  view->setParent(this);
  layoutContent();
  // setParent() hides a widget, so the view has to be shown again explicitly.
  view->show();
}

void PopoverWindow::setContentSize(const QSize& size) {
  // An empty or negative size becomes at least 1 x 1, so the bubble never collapses.
  m_contentSize = size.expandedTo(QSize(1, 1));
  if (m_shown) place();
  else layoutContent();
}

// The arrow lengthens the window only along the axis towards the anchor: 100 x 100 content gives
// 102 x 111 for Top or Bottom and 111 x 102 for Left or Right.
QSize PopoverWindow::windowSizeForContent(const QSize& contentSize, PopoverEdge edge) {
  const QSize framed = contentSize + QSize(2 * kFrame, 2 * kFrame);
  return isHorizontal(edge) ? framed + QSize(kArrowLength, 0) : framed + QSize(0, kArrowLength);
}

// With 100 x 100 content, an anchor of 40 x 20 at (200, 300) and Bottom preferred, the anchor's
// centre is (219, 309), so the frame is 102 x 111 at (168, 320) and the arrow sits at 219 - 168 =
// 51.
PopoverWindow::Placement PopoverWindow::placement(const QSize& contentSize, const QRect& a, PopoverEdge preferred, const QRect& room) {
  auto frameOn = [&](PopoverEdge e) {
    const QSize s = windowSizeForContent(contentSize, e);
    const QPoint c = a.center();
    switch (e) {
      case PopoverEdge::Left: return QRect(QPoint(a.left() - s.width(), c.y() - s.height() / 2), s);
      case PopoverEdge::Right: return QRect(QPoint(a.right() + 1, c.y() - s.height() / 2), s);
      case PopoverEdge::Top: return QRect(QPoint(c.x() - s.width() / 2, a.top() - s.height()), s);
      case PopoverEdge::Bottom: return QRect(QPoint(c.x() - s.width() / 2, a.bottom() + 1), s);
    }
    return QRect();
  };
  Placement p{frameOn(preferred), preferred, 0};
  if (!room.isEmpty()) {
    const PopoverEdge other = isHorizontal(preferred) ? PopoverEdge::Bottom : PopoverEdge::Right;
    // A side has room when the bubble fits between the anchor and the screen's edge on that side; along
    // the side it is shifted into the screen instead.
    auto hasRoom = [&](PopoverEdge e, const QRect& r) {
      return isHorizontal(e) ? r.left() >= room.left() && r.right() <= room.right() : r.top() >= room.top() && r.bottom() <= room.bottom();
    };
    // Left tries Left, Right, Bottom, Top; Top tries Top, Bottom, Right, Left. If no side has
    // room, p keeps the preferred side and the clamping below may push the bubble over the anchor.
    for (PopoverEdge e : {preferred, opposite(preferred), other, opposite(other)}) {
      const QRect r = frameOn(e);
      if (hasRoom(e, r)) {
        p = {r, e, 0};
        break;
      }
    }
    QRect& f = p.frame;
    // QRect::right() is left + width - 1, hence the + 1: in a room from 0 to 1919 a frame 102 wide
    // may start at 1818 at most. The qMax keeps the bounds in order when the frame is larger than
    // the room, which then aligns it to the room's left or top.
    f.moveLeft(qBound(room.left(), f.left(), qMax(room.left(), room.right() - f.width() + 1)));
    f.moveTop(qBound(room.top(), f.top(), qMax(room.top(), room.bottom() - f.height() + 1)));
  }
  // The arrow points at the rectangle's middle, kept clear of the rounded corners.
  const bool horizontal = isHorizontal(p.edge);
  const int along = horizontal ? a.center().y() - p.frame.top() : a.center().x() - p.frame.left();
  const int length = horizontal ? p.frame.height() : p.frame.width();
  const int margin = kCornerRadius + kArrowHalfWidth;
  // The margin is 6 + 9 = 15. If clamping moved the frame to x = 0 and the anchor's middle is at
  // 9, the arrow stops at 15. A side of 30 or less has no such range, so the arrow goes to its
  // middle.
  p.arrowCenter = length > 2 * margin ? qBound(margin, along, length - margin) : length / 2;
  return p;
}

void PopoverWindow::showRelativeToRect(const QRect& rectInAnchor, QWidget* anchor, PopoverEdge preferred) {
  // Waiting for the pending didClose keeps the signals of two showings from mixing.
  if (m_shown || m_didClosePending || !anchor || !anchor->window()) return;
  // A fade-out can outlive its showing when the window system hid the window first. stop() does
  // not emit finished, so the old fade cannot hide the new showing.
  if (m_fade) m_fade->stop();
  m_anchor = anchor;
  m_rectInAnchor = rectInAnchor;
  m_preferred = preferred;
  m_shown = true;
  m_closing = false;
  disconnect(m_anchorGone);
  m_anchorGone = connect(anchor, &QObject::destroyed, this, [this] { performClose(); });
  emit willShow();
  if (!m_shown) return;  // a handler closed it again
  place();
  // Forces the native window into existence, since windowHandle() is null before that and the
  // transient parent must be set before show().
  winId();
  if (QWindow* handle = windowHandle(); handle && anchor->window()->windowHandle()) {
    handle->setTransientParent(anchor->window()->windowHandle());
  }
  if (!m_filtering) {
    qApp->installEventFilter(this);
    m_filtering = true;
  }
  const bool fade = m_animates && fadesHere();
  // Set before show() so that a fading window does not flash at full opacity. The 1.0 also undoes
  // the 0.0 left by an earlier fade-out.
  setWindowOpacity(fade ? 0.0 : 1.0);
  show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  activateWindow();
  if (fade) {
    // No start value is given, so the animation begins at the current opacity, the 0.0 set above.
    // didShow is sent without waiting for it to end.
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(kFadeMs);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  }
  emit didShow();
}

void PopoverWindow::setPositioningRect(const QRect& rectInAnchor) {
  m_rectInAnchor = rectInAnchor;
  if (m_shown) place();
}

// The order matters: layoutContent() and bubblePath() read m_edge and m_arrowCenter, and
// bubblePath() also reads the window's new width and height.
void PopoverWindow::place() {
  // The anchor can be destroyed while the fade-out still runs; the window then stays where it is.
  if (!m_anchor) return;
  const QRect global(m_anchor->mapToGlobal(m_rectInAnchor.topLeft()), m_rectInAnchor.size());
  const QScreen* screen = m_anchor->screen();
  const Placement p = placement(m_contentSize, global, m_preferred, screen ? screen->availableGeometry() : QRect());
  m_edge = p.edge;
  m_arrowCenter = p.arrowCenter;
  setFixedSize(p.frame.size());
  move(p.frame.topLeft());
  layoutContent();
  if (!testAttribute(Qt::WA_TranslucentBackground) && QGuiApplication::platformName() == QLatin1String("xcb")) setMask(QRegion(bubblePath().toFillPolygon().toPolygon()));
  update();
}

// For Left and Top the arrow is on the far side and the content starts at (1, 1); for Right it
// starts at (10, 1), for Bottom at (1, 10).
void PopoverWindow::layoutContent() {
  if (!m_content) return;
  QPoint origin(kFrame, kFrame);
  if (m_edge == PopoverEdge::Right) origin.rx() += kArrowLength;  // the arrow is on the window's left
  if (m_edge == PopoverEdge::Bottom) origin.ry() += kArrowLength;
  m_content->setGeometry(QRect(origin, m_contentSize));
}

// The arrow's base reaches one point into the bubble, so that the union has a single outline
// without a line between them. For 100 x 100 content below the anchor with the arrow at 51, the
// rounded rectangle starts at y = 9 and the arrow runs through (42, 10), (51, 0) and (60, 10).
QPainterPath PopoverWindow::bubblePath() const {
  const QRectF bubble(QPointF(m_edge == PopoverEdge::Right ? kArrowLength : 0, m_edge == PopoverEdge::Bottom ? kArrowLength : 0),
                      QSizeF(m_contentSize + QSize(2 * kFrame, 2 * kFrame)));
  QPainterPath path;
  path.addRoundedRect(bubble, kCornerRadius, kCornerRadius);
  QPolygonF arrow;
  const qreal c = m_arrowCenter;
  switch (m_edge) {
    case PopoverEdge::Left:  // bubble left of the anchor: the arrow leaves its right side
      arrow << QPointF(bubble.right() - 1, c - kArrowHalfWidth) << QPointF(width(), c) << QPointF(bubble.right() - 1, c + kArrowHalfWidth);
      break;
    case PopoverEdge::Right:
      arrow << QPointF(bubble.left() + 1, c - kArrowHalfWidth) << QPointF(0, c) << QPointF(bubble.left() + 1, c + kArrowHalfWidth);
      break;
    case PopoverEdge::Top:
      arrow << QPointF(c - kArrowHalfWidth, bubble.bottom() - 1) << QPointF(c, height()) << QPointF(c + kArrowHalfWidth, bubble.bottom() - 1);
      break;
    case PopoverEdge::Bottom:
      arrow << QPointF(c - kArrowHalfWidth, bubble.top() + 1) << QPointF(c, 0) << QPointF(c + kArrowHalfWidth, bubble.top() + 1);
      break;
  }
  QPainterPath tip;
  tip.addPolygon(arrow);
  tip.closeSubpath();
  return path.united(tip);
}

void PopoverWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = bubblePath();
  p.fillPath(path, palette().color(QPalette::Window));
  QColor line = palette().color(QPalette::WindowText);
  line.setAlphaF(0.25);
  p.setPen(QPen(line, 1));
  p.drawPath(path);
}

// Climbs the parents, but jumps from another popover to its anchor. A button in popover B anchored
// in A leads through B and its anchor up to A, so a press there does not close A. A null widget or
// anchor ends the walk with false.
bool PopoverWindow::isInside(const QWidget* widget) const {
  for (const QWidget* w = widget; w; ) {
    if (w == this) return true;
    if (const auto* other = qobject_cast<const PopoverWindow*>(w); other && other != this) {
      w = other->anchor();  // a popover opened from inside this one
      continue;
    }
    w = w->parentWidget();
  }
  return false;
}

// Returns false on every path, so a press that closes the popover is still delivered to its
// target.
bool PopoverWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!m_shown || m_closing) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // An application filter also sees events sent to QWindow objects, for which the cast below
      // would be invalid.
      if (!watched->isWidgetType()) break;
      auto* target = static_cast<QWidget*>(watched);
      if (isInside(target)) break;
      const PopoverBehaviour b = behaviour();
      if (b == PopoverBehaviour::Transient) performClose();
      else if (b == PopoverBehaviour::SemiTransient && m_anchor && target->window() == m_anchor->window()) performClose();
      break;
    }
    case QEvent::ApplicationStateChange:
      if (behaviour() == PopoverBehaviour::Transient && QGuiApplication::applicationState() != Qt::ApplicationActive) performClose();
      break;
    default: break;
  }
  return false;
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && behaviour() != PopoverBehaviour::ApplicationDefined) {
    performClose();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PopoverWindow::performClose() {
  if (!m_shown || m_closing) return;
  beginClosing();
  // A willClose handler may have hidden the window already; hideEvent() then finished the close
  // and cleared m_closing, and a second hide must not follow.
  if (!m_closing) return;
  if (m_animates && fadesHere() && isVisible()) {
    if (m_fade) m_fade->stop();
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade = animation;
    animation->setDuration(kFadeMs);
    animation->setEndValue(0.0);
    // The state is not reset here: hide() leads to hideEvent(), which calls finishClosing(). Until
    // then m_closing keeps further presses and performClose() calls out.
    connect(animation, &QPropertyAnimation::finished, this, [this] { hide(); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return;
  }
  hide();
}

void PopoverWindow::beginClosing() {
  m_closing = true;
  emit willClose();
}

void PopoverWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hides outside a showing send no signals.
  if (!m_shown) return;
  // Hidden by the window system (a Wayland popup dismissed by its compositor): the close still runs.
  if (!m_closing) beginClosing();
  finishClosing();
}

void PopoverWindow::finishClosing() {
  m_shown = false;
  m_closing = false;
  disconnect(m_anchorGone);
  m_anchor = nullptr;
  if (m_filtering) {
    qApp->removeEventFilter(this);
    m_filtering = false;
  }
  m_didClosePending = true;
  QPointer<PopoverWindow> self(this);
  // Queued so that didClose arrives after the hide has unwound. The pending flag is cleared before
  // the signal, so a handler may show the popover again at once, and nothing is touched after it
  // in case the handler deletes the popover.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->m_didClosePending = false;
    emit self->didClose();
  });
}
