#pragma once
// The one start-up window of the process: shown whenever no document is open. This is its first form
// (new, open, recent documents, user guide, quit); the sections browser and title animation come later.

#include <QPointer>
#include <QWidget>

class QListWidget;
class QPushButton;

class StartupWindowController : public QObject {
  Q_OBJECT
 public:
  static StartupWindowController* sharedStartupWindowController();

  /// Shows the window and brings its recent documents up to date.
  void show();
  /// Closes the window without counting as the user closing it.
  void hide();
  bool isVisible() const;
  QWidget* window() const { return m_window; }

  /// Opens the user guide shipped with the application; nothing when it is missing.
  void openUserGuide(QObject* sender = nullptr);
  static QString userGuidePath();

 private:
  StartupWindowController();
  void buildWindow();
  void rebuildRecentDocuments();
  void openRecentItem();

  QPointer<QWidget> m_window;
  QListWidget* m_recentList = nullptr;
  QPushButton* m_userGuideButton = nullptr;
  bool m_hidingOnPurpose = false;
  friend class StartupWindow;
};
