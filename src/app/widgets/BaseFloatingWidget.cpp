#include "BaseFloatingWidget.h"

#include "PlatformInfo.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kAnchorInset = 8;

// Open widgets in the order they opened; entries leave the list only after their will-close hooks ran.
QList<QPointer<BaseFloatingWidget>>& openList() {
  static QList<QPointer<BaseFloatingWidget>> list;
  return list;
}

// Closes transient widgets on a press outside of them (X11 tool windows do not do this by themselves).
class OutsidePressCloser : public QObject {
 public:
  static OutsidePressCloser* instance() {
    static OutsidePressCloser* closer = [] {
      auto* c = new OutsidePressCloser;
      qApp->installEventFilter(c);
      return c;
    }();
    return closer;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || openList().isEmpty()) return false;
    auto* target = static_cast<QWidget*>(watched);
    for (const auto& w : QList(openList())) {
      if (w && !w->isAncestorOf(target) && w != target && !w->doNotForceCloseWidgetIfOtherWidgetWillOpen()) {
        w->closeWidget();
      }
    }
    return false;
  }
};
}  // namespace

BaseFloatingWidget::BaseFloatingWidget(QWidget* parent) : QWidget(parent) {
  // Wayland cannot place tool windows: there the widget is an xdg popup positioned against its anchor.
  setWindowFlags(PlatformInfo::isWayland() ? Qt::Popup : (Qt::Tool | Qt::FramelessWindowHint));
  setAttribute(Qt::WA_ShowWithoutActivating, false);
}

BaseFloatingWidget::~BaseFloatingWidget() {
  openList().removeAll(QPointer<BaseFloatingWidget>(this));
  openList().removeAll(QPointer<BaseFloatingWidget>());
  if (m_retainsDelegate) delete m_delegate;
}

void BaseFloatingWidget::closeCurrentlyOpenWidgets() { closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(false); }

void BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(bool force) {
  // A close hook may open or close other widgets: work on a snapshot.
  for (const auto& w : QList(openList())) {
    if (w && (force || !w->doNotForceCloseWidgetIfOtherWidgetWillOpen())) w->closeWidget();
  }
}

bool BaseFloatingWidget::isAnyWidgetVisible() {
  openList().removeAll(QPointer<BaseFloatingWidget>());
  return !openList().isEmpty();
}

bool BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(const QObject* information) {
  if (!information) return false;
  for (const auto& w : openList()) {
    if (w && w->m_openerInformation == information) return true;
  }
  return false;
}

QList<BaseFloatingWidget*> BaseFloatingWidget::openWidgets() {
  QList<BaseFloatingWidget*> out;
  for (const auto& w : openList()) {
    if (w) out.append(w);
  }
  return out;
}

void BaseFloatingWidget::showAttachedToView(QWidget* view, const QSizeF& withSize, int andPreferredEdge) {
  if (withSize.width() > 0 && withSize.height() > 0) resize(withSize.toSize());
  if (m_open) return;
  m_anchor = view;
  if (m_delegate) m_delegate->widgetWillOpen(this);
  m_open = true;
  openList().append(this);
  if (!PlatformInfo::isWayland()) OutsidePressCloser::instance();
  placeNextToAnchor(view, andPreferredEdge);
  show();
  raise();
  widgetDidOpen();
}

void BaseFloatingWidget::placeNextToAnchor(QWidget* view, int edge) {
  if (view && view->window() && windowHandle() == nullptr) {
    // Transient for the anchor's window, so the window manager keeps it above and closes it along.
    setParent(view->window(), windowFlags());
  }
  const QSize s = size().expandedTo(QSize(1, 1));
  QRect anchor;
  if (view) {
    const QRect inset = view->rect().adjusted(kAnchorInset, kAnchorInset, -kAnchorInset, -kAnchorInset);
    anchor = QRect(view->mapToGlobal(inset.topLeft()), inset.size());
  } else {
    anchor = QRect(QCursor::pos(), QSize(1, 1));
  }
  const QScreen* screen = view ? view->screen() : QGuiApplication::screenAt(anchor.center());
  const QRect room = screen ? screen->availableGeometry() : QRect();
  auto placed = [&](int e) {
    const QPoint c = anchor.center();
    switch (e) {
      case MinXEdge: return QRect(QPoint(anchor.left() - s.width(), c.y() - s.height() / 2), s);
      case MaxXEdge: return QRect(QPoint(anchor.right() + 1, c.y() - s.height() / 2), s);
      case MinYEdge: return QRect(QPoint(c.x() - s.width() / 2, anchor.top() - s.height()), s);
      default: return QRect(QPoint(c.x() - s.width() / 2, anchor.bottom() + 1), s);
    }
  };
  // The preferred side, then the opposite one, then the other axis; clamped to the screen at last.
  const int opposite = (edge + 2) % 4;
  QRect frame = placed(edge);
  for (int e : {edge, opposite, (edge + 1) % 4, (edge + 3) % 4}) {
    const QRect r = placed(e);
    if (room.isEmpty() || room.contains(r)) {
      frame = r;
      break;
    }
  }
  if (!room.isEmpty()) {
    frame.moveLeft(qBound(room.left(), frame.left(), qMax(room.left(), room.right() - frame.width() + 1)));
    frame.moveTop(qBound(room.top(), frame.top(), qMax(room.top(), room.bottom() - frame.height() + 1)));
  }
  move(frame.topLeft());
}

void BaseFloatingWidget::closeWidget() {
  if (!m_open || m_closing) return;
  m_closing = true;
  // Will-close runs while the widget is still in the open list.
  widgetWillCloseHook();
  if (m_delegate) m_delegate->widgetWillClose(this);
  hide();
  finishClosing();
}

void BaseFloatingWidget::finishClosing() {
  if (!m_open) return;
  m_open = false;
  openList().removeAll(QPointer<BaseFloatingWidget>(this));
  QPointer<BaseFloatingWidget> self(this);
  // Did-close arrives after the hide, on the next event cycle; the widget goes with it.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (self->m_delegate) self->m_delegate->widgetDidClose(self);
    self->m_closing = false;
    self->deleteLater();
  });
}

void BaseFloatingWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A popup closed by the window system (a click outside) still runs the close hooks.
  if (m_open && !m_closing) {
    m_closing = true;
    widgetWillCloseHook();
    if (m_delegate) m_delegate->widgetWillClose(this);
    finishClosing();
  }
}

void BaseFloatingWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    closeWidget();
    return;
  }
  QWidget::keyPressEvent(event);
}
