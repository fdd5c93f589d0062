#pragma once
// A container that lives in a utility window of its own (a panel placed "in its own window"). The window
// is shown only while its document window is the active one (focus in the panel itself keeps the document
// window active), keeps its frame per document name and panel set in PanelsSettings::floatingWindowFrame,
// and comes back onto a screen that exists when a stored frame lies off every screen.

#include "ContainerView.h"

#include <QPointer>
#include <QWidget>

class FloatingWindowContainerView;

class FloatingWindowContainerViewWindow : public QWidget {
  Q_OBJECT
 public:
  explicit FloatingWindowContainerViewWindow(FloatingWindowContainerView* container);
  ~FloatingWindowContainerViewWindow() override;
  FloatingWindowContainerView* containerView() const { return m_container; }
  /// The palette of the current tint.
  void appearanceChanged();
  void teardown();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<FloatingWindowContainerView> m_container;
};

class FloatingWindowContainerView : public ContainerView {
  Q_OBJECT
 public:
  /// A 300 x 500 container inside its own window (not shown yet).
  FloatingWindowContainerView();
  ~FloatingWindowContainerView() override;

  FloatingWindowContainerViewWindow* panelWindow() const { return m_window; }
  QString windowPositionAutosaveName() const { return m_autosaveName; }
  static QString autosaveNameForName(const QString& documentName, const QStringList& classNames);

  /// Restores the stored frame (brought back on screen), else puts the window in the corner of the
  /// document window's screen that the first panel's default placement names, 12 points in.
  void setInitialWindowPositionForName(const QString& name);
  void savePositionIfPossible();
  /// Moves the window onto a screen that exists now when it lies off every screen.
  void bringWindowBackOnScreen();
  void updateMinMaxSizeOfWindow();
  /// Shows the window while the observed document window is active and hides it otherwise.
  void updateWindowVisibility();

  void setContainerWindowToObserveForWindowState(MainWindow* window) override;
  void setCurrentFrontContentView(BaseContainerContentView* view) override;
  void setCurrentRolloverContentView(BaseContainerContentView* view) override;
  void windowStateDidChange() override;
  /// Sheets of a floating panel attach to the document window.
  QWidget* windowToDisplaySheets() const override;
  void teardown() override;
  /// Called by the panel window while it is destroyed.
  void panelWindowIsGoing() { m_window = nullptr; }

 protected:
  void rebuildAllContentViews() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<FloatingWindowContainerViewWindow> m_window;
  QString m_autosaveName;
  QStringList m_autosaveParts;  // of the frame setting
  bool m_restoringFrame = false;
};
