/*
 * Decides which registered top-level window counts as main and announces each change. Qt's focus
 * and application-state signals, together with hide and destroy of registered windows, all lead to
 * setMain, the one place that changes m_main and sends the notices. Roles are stored as a dynamic
 * property on the top-level widget, so a window must pass through setRole with Main before focus
 * can make it main.
 */
#include "WindowActivity.h"

#include "NotificationCenter.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>

namespace {
const char* const kRoleProperty = "emblora_windowRole";

QWidget* widgetForWindow(QWindow* window) {
  if (!window) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowHandle() == window) return w;
  }
  return nullptr;
}
}  // namespace

WindowActivity::WindowActivity(QObject* parent) : QObject(parent) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  Q_ASSERT(app);
  m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
  connect(app, &QGuiApplication::focusWindowChanged, this, &WindowActivity::handleFocusWindowChanged);
  connect(app, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { handleApplicationActive(state == Qt::ApplicationActive); });
}

// The object is a child of the application and dies with it; the QPointer then reads null, so a
// later application gets a fresh instance instead of a dangling one.
WindowActivity* WindowActivity::instance() {
  static QPointer<WindowActivity> activity;
  if (!activity) activity = new WindowActivity(QCoreApplication::instance());
  return activity;
}

void WindowActivity::setRole(QWidget* window, Role role) {
  if (!window) return;
  QWidget* top = window->window();
  // A stored role means the filter and the destroyed connection are already in place. Registering
  // again only changes the role; connecting twice would run windowGone twice.
  const bool known = top->property(kRoleProperty).isValid();
  top->setProperty(kRoleProperty, int(role));
  if (!known) {
    WindowActivity* self = instance();
    top->installEventFilter(self);
    connect(top, &QObject::destroyed, self, [self, top] { self->windowGone(top, true); });
  }
  // A window registered while it already has focus becomes main at once.
  if (role == Role::Main && top->windowHandle() && top->windowHandle() == QGuiApplication::focusWindow())
    instance()->handleFocusWindowChanged(top->windowHandle());
}

WindowActivity::Role WindowActivity::role(const QWidget* window) {
  if (!window) return Role::Other;
  const QWidget* top = window->window();
  const QVariant stored = top->property(kRoleProperty);
  if (stored.isValid()) return Role(stored.toInt());
  const Qt::WindowType type = top->windowType();
  if (type == Qt::Tool || type == Qt::Popup) return Role::Panel;
  if (qobject_cast<const QDialog*>(top) && top->parentWidget()) return Role::Sheet;
  return Role::Other;
}

bool WindowActivity::windowIsInActiveState(const QWidget* widget) {
  if (!widget) return false;
  const QWidget* top = widget->window();
  const QWidget* main = instance()->mainWindow();
  if (role(top) == Role::Panel) return true;
  if (!main) return false;
  // The window itself, or a sheet or dialog whose parent chain reaches the main window.
  for (const QWidget* w = top; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
    if (w == main) return true;
    // A panel further up cuts the chain: a dialog whose parent is a panel owned by the main window
    // gets false, though the panel itself gets true.
    if (w != top && role(w) == Role::Panel) return false;
  }
  return false;
}

qreal WindowActivity::backingScaleFactorIfAvailable(const QWidget* widget) {
  if (!widget || !widget->window()->windowHandle()) return 1.0;
  return widget->devicePixelRatioF();
}

void WindowActivity::handleFocusWindowChanged(QWindow* focus) {
  QWidget* widget = widgetForWindow(focus);
  if (!widget || role(widget) != Role::Main) return;  // panels, sheets, menus and no focus change nothing
  // Remembered even while inactive, because focus may arrive before the activation signal;
  // handleApplicationActive then makes this window main.
  m_lastMain = widget;
  if (m_active) setMain(widget);
}

void WindowActivity::handleApplicationActive(bool active) {
  // Moves between two states that are both not active, such as inactive to hidden, stop here, so
  // the notices go out once per real change.
  if (active == m_active) return;
  m_active = active;
  if (!active) {
    setMain(nullptr);
    NotificationCenter::defaultCenter()->post(ApplicationDidResignActiveNotification);
    return;
  }
  if (m_lastMain && m_lastMain->isVisible()) setMain(m_lastMain);
  NotificationCenter::defaultCenter()->post(ApplicationDidBecomeActiveNotification);
}

// m_main changes before anything is sent, so a receiver that asks mainWindow() or
// windowIsInActiveState() already gets the new answer.
void WindowActivity::setMain(QWidget* window, bool oldIsGoing) {
  if (window == m_main) return;
  QWidget* old = m_main;
  m_main = window;
  // A window being destroyed is announced by identity only: receivers get no pointer to dereference.
  if (old) NotificationCenter::defaultCenter()->post(WindowDidResignMainNotification, old);
  if (window) NotificationCenter::defaultCenter()->post(WindowDidBecomeMainNotification, window);
  emit mainWindowChanged(oldIsGoing ? nullptr : old, window);
}

void WindowActivity::windowGone(QWidget* window, bool destroyed) {
  // Forgotten first, so that reactivation cannot restore a window that is gone. The pointer is
  // only compared, since after destruction it must not be dereferenced.
  if (m_lastMain == window) m_lastMain = nullptr;
  if (m_main == window) setMain(nullptr, destroyed);
}

bool WindowActivity::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow()) windowGone(w, false);
  }
  return QObject::eventFilter(watched, event);
}
