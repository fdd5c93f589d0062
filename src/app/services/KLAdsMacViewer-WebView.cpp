/*
 * Supplies the page area of the campaign window in two forms, chosen by EMBLORA_WITH_WEBENGINE.
 * With the web engine, a view shows the display address under a private profile, an interceptor
 * filters the requests by scheme and the page class filters the navigations. Otherwise the area
 * holds the title and a button that opens the same address in the browser. The viewer calls
 * makePageView() while it builds the window and loadDisplayPage() after showing it.
 */
#include "KLAdsMacViewer.h"

#include "DesktopServices.h"
#include "Localized.h"
#include "MakerServicesSpinner.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifdef EMBLORA_WITH_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {
// Nothing but https is loaded: no plain http, no data, file or custom schemes.
class HttpsOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    // Runs for the page's own address and for what the page pulls in, such as images and style
    // sheets, so an http image on an https page is left out.
    if (info.requestUrl().scheme() != QLatin1String("https")) info.block(true);
  }
};

// The campaign's page and nothing else: a clicked link opens in the browser, every other navigation
// (redirects, frames, forms, new windows) is refused.
class CampaignPage : public QWebEnginePage {
 public:
  CampaignPage(QWebEngineProfile* profile, const QUrl& displayURL, QObject* parent)
      : QWebEnginePage(profile, parent), m_displayURL(displayURL) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // A click is turned away here in either case; an address that fails the campaign test is
    // dropped without opening anything.
    if (type == NavigationTypeLinkClicked) {
      if (KLAdsCampaign::isAcceptableCampaignURL(url)) DesktopServices::openExternalUrl(url);
      return false;
    }
    // The view's own load() arrives as a typed navigation, so this lets the first load through.
    // The address must equal the display address exactly, and a reload or a step back in the
    // history is refused by its type.
    return isMainFrame && type == NavigationTypeTyped && url == m_displayURL;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  QUrl m_displayURL;
};
}  // namespace

QWidget* KLAdsMacViewer::makePageView(QWidget* parent) {
  auto* profile = new QWebEngineProfile(this);  // no storage name: off the record, nothing kept on disk
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  // The profile is the interceptor's parent, so the filter lasts as long as the profile that uses
  // it.
  profile->setUrlRequestInterceptor(new HttpsOnlyInterceptor(profile));
  m_webProfile = profile;
  auto* view = new QWebEngineView(parent);
  view->setObjectName(QStringLiteral("webView"));
  // The view is the page's parent, so deleting the window takes the page along before the profile
  // is freed, an order the web engine requires.
  auto* page = new CampaignPage(profile, m_campaign->displayURL(), view);
  QWebEngineSettings* settings = page->settings();
  using A = QWebEngineSettings;
  // The attributes are set on this page's settings and so have to be in place before the first
  // load. With ErrorPageEnabled off, a failed load shows no built-in error page.
  for (const auto attribute : {A::JavascriptEnabled, A::JavascriptCanOpenWindows, A::JavascriptCanAccessClipboard, A::PluginsEnabled,
                               A::LocalContentCanAccessFileUrls, A::LocalContentCanAccessRemoteUrls, A::LocalStorageEnabled,
                               A::WebGLEnabled, A::Accelerated2dCanvasEnabled, A::PdfViewerEnabled, A::ScreenCaptureEnabled,
                               A::HyperlinkAuditingEnabled, A::DnsPrefetchEnabled, A::NavigateOnDropEnabled, A::ErrorPageEnabled}) {
    settings->setAttribute(attribute, false);
  }
  // Images stay on, since a page without scripts still needs them; their requests pass through the
  // interceptor too.
  settings->setAttribute(A::AutoLoadImages, true);
  view->setPage(page);
  connect(page, &QWebEnginePage::loadStarted, this, [this] {
    if (m_progressIndicator) m_progressIndicator->startAnimation();
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this] {
    // The signal also comes after a failed load, whose result is not looked at here, so the
    // spinner does not run on.
    if (m_progressIndicator) m_progressIndicator->stopAnimation();
  });
  m_webView = view;
  return view;
}

void KLAdsMacViewer::loadDisplayPage() {
  // The member is a plain QWidget pointer, so the cast recovers the view's type; with no view
  // built, nothing is loaded.
  if (auto* view = qobject_cast<QWebEngineView*>(m_webView)) view->load(m_campaign->displayURL());
}

#else

// The form without a web engine: it makes no request itself and leaves the web view pointer null.
QWidget* KLAdsMacViewer::makePageView(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addStretch(1);
  m_titleLabel = new QLabel(m_campaign->campaignTitle(), page);
  m_titleLabel->setObjectName(QStringLiteral("campaignTitleLabel"));
  // The title comes from the server, so any markup in it is shown as written instead of being
  // rendered.
  m_titleLabel->setTextFormat(Qt::PlainText);
  m_titleLabel->setAlignment(Qt::AlignCenter);
  m_titleLabel->setWordWrap(true);
  QFont titleFont = m_titleLabel->font();
  titleFont.setPixelSize(24);
  m_titleLabel->setFont(titleFont);
  pageLayout->addWidget(m_titleLabel);
  pageLayout->addSpacing(16);
  m_showInBrowserButton = new QPushButton(Localized("_KLAds_ShowInBrowserButtonTitle", "KLAds"), page);
  m_showInBrowserButton->setObjectName(QStringLiteral("showInBrowserButton"));
  m_showInBrowserButton->setAutoDefault(false);
  // Lets the user see which address the button will open before clicking it.
  m_showInBrowserButton->setToolTip(m_campaign->displayURL().toDisplayString());
  connect(m_showInBrowserButton, &QPushButton::clicked, this, [this] { showDisplayPageInBrowser(); });
  pageLayout->addWidget(m_showInBrowserButton, 0, Qt::AlignHCenter);
  pageLayout->addStretch(1);
  return page;
}

// Empty so that display() can call it in either build.
void KLAdsMacViewer::loadDisplayPage() {}

#endif
