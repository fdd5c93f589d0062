#pragma once
// Window facts that views draw from: whether a view's window counts as active, and its pixel ratio.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace WindowAdditions {
/// True when the widget's window is the active window, a dialog or sheet whose parent chain reaches it,
/// or a panel (a tool, popup or frameless helper window). False for a widget without a window.
bool windowIsInActiveState(const QWidget* widget);
/// The widget's device pixel ratio; 1 without a window or for a nonsensical ratio.
double backingScaleFactorIfAvailable(const QWidget* widget);
}  // namespace WindowAdditions

/// Calls back when the active state of the window a view is in changes, always for the window the view is
/// in at that moment (moving the view to another window re-targets the observation by itself).
class WindowStateObserver : public QObject {
  Q_OBJECT
 public:
  WindowStateObserver(QWidget* view, std::function<void()> onChange);
  ~WindowStateObserver() override;
  bool lastKnownState() const { return m_last; }
  /// Re-reads the state now and calls back when it differs from the last one seen.
  void recheck(bool force = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_view;
  std::function<void()> m_onChange;
  bool m_last = false;
  QPointer<QWidget> m_lastWindow;
};
