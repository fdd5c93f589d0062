#pragma once
// The application's preference window: a toolbar row with one button per pane above the chosen pane's
// content. The window fits the shown pane, remembers the last chosen pane and its position in the
// settings, and closes with Escape or Ctrl+W. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class OVBasePreferencePane;
class QAction;
class QActionGroup;
class QStackedWidget;
class QToolBar;

class OVPreferenceWindowController : public QObject {
  Q_OBJECT
 public:
  // The window's settings are HelpersSettings' preferenceWindow… settings.

  /// The application's controller; it lives until the application quits.
  static OVPreferenceWindowController* sharedPreferenceWindowController();

  explicit OVPreferenceWindowController(QObject* parent = nullptr);
  ~OVPreferenceWindowController() override;
  /// Closes and destroys the window and the panes; safe to call twice.
  void teardown();

  /// Creates a pane of the registered class className, lets it write its default settings and appends
  /// it to the toolbar. Answers false (and logs) for an unknown class or one already added.
  bool addPreferencePaneWithClass(const QString& className);
  /// Shows (and raises) the window with title; the pane chosen last time, else the first, is shown.
  void showPreferenceWindowWithTitle(const QString& title);

  /// Makes the pane of className the visible one; false when there is none.
  bool selectPaneWithClass(const QString& className);
  OVBasePreferencePane* selectedPane() const { return m_selected; }
  QList<OVBasePreferencePane*> panes() const;
  /// The window, once shown.
  QWidget* window() const { return m_window; }
  /// Where the window whose frame has size first opens: centred over anchor (the window the command came from) below its
  /// menu bar, else centred in screenArea, and kept inside screenArea.
  static QPoint initialWindowPosition(const QSize& size, const QWidget* anchor, const QRect& screenArea);

 private:
  struct Entry;
  void buildWindow();
  void addToolbarButton(Entry& entry);
  void selectEntry(Entry& entry);
  void windowWillClose();
  Entry* entryForClass(const QString& className);

  std::vector<std::unique_ptr<Entry>> m_entries;
  QPointer<QWidget> m_window;
  QStackedWidget* m_stack = nullptr;
  QToolBar* m_toolbar = nullptr;
  QActionGroup* m_actions = nullptr;
  OVBasePreferencePane* m_selected = nullptr;
  bool m_hasPosition = false;  // a restored frame or the first placement; later shows keep where it is
};
