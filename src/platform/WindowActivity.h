#pragma once
// The "main window" that Qt lacks: Qt knows only the focused (key) window, so a floating panel or popover
// taking focus would make the document window look inactive. Each top-level has a role; the main window is
// the last Main window that had focus, while the application is active. Focus moving to a panel, popover,
// menu or sheet leaves it unchanged; it resigns when the application deactivates (and comes back on
// reactivation) and when the window is hidden or destroyed.
//
// Views with active and inactive looks repaint on mainWindowChanged (or the notices
// WindowDidBecomeMainNotification / WindowDidResignMainNotification), not on QEvent::ActivationChange.

#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;

class WindowActivity : public QObject {
  Q_OBJECT
 public:
  enum class Role { Main, Panel, Sheet, Other };

  static WindowActivity* instance();

  /// Registers the role of window's top-level. Unregistered windows: Qt::Tool/Popup → Panel, a dialog
  /// with a parent → Sheet, otherwise Other.
  static void setRole(QWidget* window, Role role);
  static Role role(const QWidget* window);

  QWidget* mainWindow() const { return m_main; }
  /// True for the main window, a sheet or dialog whose parent chain reaches it, and any Panel. A panel
  /// counts as active also while the application is inactive: panels are tools the user keeps at hand (the
  /// floating panel windows hide with their document window anyway), and their controls would otherwise
  /// change colour each time the user looks at another program.
  static bool windowIsInActiveState(const QWidget* widget);
  /// devicePixelRatioF of the widget's window; 1 without one.
  static qreal backingScaleFactorIfAvailable(const QWidget* widget);

  // The inputs, public so that tests can drive them without a window manager.
  void handleFocusWindowChanged(QWindow* focus);
  void handleApplicationActive(bool active);

 signals:
  void mainWindowChanged(QWidget* old, QWidget* now);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WindowActivity(QObject* parent = nullptr);
  void setMain(QWidget* window, bool oldIsGoing = false);
  void windowGone(QWidget* window, bool destroyed);

  // Only registered windows become main, and their destruction clears these.
  QWidget* m_main = nullptr;
  QWidget* m_lastMain = nullptr;  // the main window to restore on reactivation
  bool m_active = true;
};
