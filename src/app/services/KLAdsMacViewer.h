#pragma once
// The window that shows a campaign, "Open" for the promoted page, "No Thanks", and a box to decline every
// later campaign (hidden when the campaign overrides that). By default it shows the campaign's title and a
// button that opens the campaign's page in the user's browser: no page is loaded here, so no remote script
// runs. A build with EMBLORA_WITH_WEBENGINE shows the page in a web view without scripts, plug-ins or file
// access, that loads nothing but https and navigates nowhere but to the page; clicked links open in the
// browser. However the window closes, the campaign is marked as discarded, so it is shown at most once.
// The viewer keeps itself while it is shown and goes when its window closes.

#include "KLAdsCampaign.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class KLAds;
class MakerServicesSpinner;
class QCheckBox;
class QLabel;
class QPushButton;

/// The viewer's window: reports its closing, whether by a button, the close button or Escape.
class KLAdsMacViewerWindow : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  void reject() override { close(); }

 signals:
  void windowWillClose();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

class KLAdsMacViewer : public QObject {
  Q_OBJECT
 public:
  static constexpr int WindowWidth = 1100;
  static constexpr int WindowHeight = 600;
  static constexpr int ButtonBarHeight = 52;

  KLAdsMacViewer(KLAdsCampaignRef campaign, KLAds* ads);
  ~KLAdsMacViewer() override;

  /// Builds the window when needed and shows it in front; from now on the viewer keeps itself.
  void display();
  void close();
  void openPromotedPage(QObject* sender = nullptr);
  void noThankYou(QObject* sender = nullptr);
  /// Shows the campaign's page in the user's browser.
  void showDisplayPageInBrowser(QObject* sender = nullptr);

  KLAdsMacViewerWindow* window() const { return m_window; }
  bool windowIsVisible() const { return m_windowIsVisible; }
  const KLAdsCampaignRef& campaign() const { return m_campaign; }

 private:
  void buildWindowsAndViews();
  void teardownWindowsAndViews();
  /// The area above the buttons: the web view, or the title and the button to the browser.
  QWidget* makePageView(QWidget* parent);
  void loadDisplayPage();
  void windowWillClose();

  KLAdsCampaignRef m_campaign;
  KLAds* m_ads = nullptr;
  QPointer<KLAdsMacViewerWindow> m_window;
  bool m_windowIsVisible = false;
  QLabel* m_titleLabel = nullptr;
  QPushButton* m_showInBrowserButton = nullptr;
  QPushButton* m_showPromotedURLButton = nullptr;
  QPushButton* m_noThanksButton = nullptr;
  QCheckBox* m_neverShowAgainCheckBox = nullptr;
  MakerServicesSpinner* m_progressIndicator = nullptr;
  QWidget* m_webView = nullptr;        // with a web engine only
  QObject* m_webProfile = nullptr;     // the web view's private profile, freed after the view
};
