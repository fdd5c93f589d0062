/*
 * Tells views whether their window counts as active and calls them back when that changes. The
 * observer listens both to the view's own events and to the application-wide main window signal,
 * and both lead to recheck.
 */
#include "WindowAdditions.h"

#include "WindowActivity.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <cmath>

namespace WindowAdditions {
bool windowIsInActiveState(const QWidget* widget) { return widget && WindowActivity::windowIsInActiveState(widget); }

double backingScaleFactorIfAvailable(const QWidget* widget) {
  // A ratio that is zero, negative or not finite becomes 1, so callers can divide by it.
  const double ratio = widget ? WindowActivity::backingScaleFactorIfAvailable(widget) : 1.0;
  return (std::isfinite(ratio) && ratio > 0) ? ratio : 1.0;
}
}  // namespace WindowAdditions

// The view becomes the parent and so deletes the observer. No window is recorded yet, so the first
// recheck with a view calls back even if the state is the same.
WindowStateObserver::WindowStateObserver(QWidget* view, std::function<void()> onChange)
    : QObject(view), m_view(view), m_onChange(std::move(onChange)) {
  m_last = WindowAdditions::windowIsInActiveState(view);
  if (view) view->installEventFilter(this);
  connect(WindowActivity::instance(), &WindowActivity::mainWindowChanged, this, [this] { recheck(); });
}

WindowStateObserver::~WindowStateObserver() = default;

void WindowStateObserver::recheck(bool force) {
  if (!m_view) return;
  const bool now = WindowAdditions::windowIsInActiveState(m_view);
  QWidget* window = m_view->window();
  if (!force && now == m_last && window == m_lastWindow) return;
  // Stored before the callback, so lastKnownState() is already current inside it and a nested
  // recheck ends at once.
  m_last = now;
  m_lastWindow = window;
  if (m_onChange) m_onChange();
}

bool WindowStateObserver::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_view) {
    switch (event->type()) {
      case QEvent::ParentChange:
      case QEvent::Show:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        recheck();
        break;
      default:
        break;
    }
  }
  // Events are only watched, and still reach the view.
  return QObject::eventFilter(watched, event);
}
