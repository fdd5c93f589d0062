#pragma once
// The one start-up window of the process, shown whenever no document is open: an animated title on layers,
// the section browser (samples, typography, presets, recent documents) and the Open, New, User Guide and
// Quit buttons. Two seconds after each show it may offer the newsletter form (when the launch count is above
// 0, the form was not offered within 180 days and the user has not subscribed).
//
// The application shell fills the hooks this layer cannot reach itself: the application menus and the
// newsletter form.

#include "PaintLayer.h"
#include "TouchBar.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QPushButton;
class StartupWindowControllerSectionsContainerView;

/// The title: a background picture and the letters of the name flying into place, and the version.
class StartupWindowControllerTopView : public LayerHostWidget {
  Q_OBJECT
 public:
  explicit StartupWindowControllerTopView(QWidget* parent = nullptr);
  void layoutLayers();
  /// Plays the title from the beginning (nothing moves while interface animations are off).
  void animate();
  PaintLayer* backgroundLayer() const { return m_background; }
  const QList<PaintLayer*>& letterLayers() const { return m_letters; }
  PaintLayer* versionLayer() const { return m_version; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PaintLayer* m_background = nullptr;
  QList<PaintLayer*> m_letters;
  QList<int> m_gaps;
  PaintLayer* m_version = nullptr;
};

class StartupWindowControllerBottomView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class StartupWindowController : public QObject, public TouchBarProvider, public TouchBarDelegate {
  Q_OBJECT
 public:
  static StartupWindowController* sharedStartupWindowController();

  /// Shows the window and brings it up to date; safe while it is visible (no title replay then).
  void show();
  /// Closes the window without counting as the user closing it.
  void hide();
  bool isVisible() const;
  QWidget* window() const { return m_window; }
  StartupWindowControllerSectionsContainerView* sectionsContainerView() const { return m_sections; }
  StartupWindowControllerTopView* topView() const { return m_topView; }

  void open(QObject* sender = nullptr);
  void newDocument(QObject* sender = nullptr);
  /// Quits; with the typography wizard in front it asks first.
  void quit(QObject* sender = nullptr);
  /// Opens the user guide shipped with the application; nothing when it is missing.
  void openUserGuide(QObject* sender = nullptr);
  static QString userGuidePath();

  void showNewsletterHint();
  void delayedShowNewsletterHint();
  /// Sheets of the window open 170 pt lower than the default place.
  static QRect positionSheet(const QRect& proposed) { return proposed.translated(0, 170); }

  // --- Hooks ---
  /// Builds the application menus into a window without a document (the shell's menu builder).
  using MenuBuilder = std::function<void(QWidget* window, QBoxLayout* layout)>;
  static void setApplicationMenusBuilder(MenuBuilder builder);
  static void addApplicationMenus(QWidget* window, QBoxLayout* layout);
  struct Newsletter {
    std::function<bool()> hasAlreadySubscribed;
    std::function<void(QWidget* window)> openAsSheet;
  };
  static void setNewsletter(Newsletter newsletter);
  /// The clock of the newsletter offer (tests replace it).
  static void setClock(std::function<QDateTime()> clock);

  TouchBar* makeTouchBar() override;
  TouchBarItem* makeItemForIdentifier(TouchBar* touchBar, const QString& identifier) override;

 private:
  StartupWindowController();
  void buildWindow();

  QPointer<QWidget> m_window;
  StartupWindowControllerTopView* m_topView = nullptr;
  StartupWindowControllerSectionsContainerView* m_sections = nullptr;
  QPushButton* m_userGuideButton = nullptr;
  bool m_hidingOnPurpose = false;
  friend class StartupWindow;
};
