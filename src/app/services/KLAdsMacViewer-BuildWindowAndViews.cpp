#include "KLAdsMacViewer.h"

#include "Localized.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void KLAdsMacViewer::buildWindowsAndViews() {
  auto* window = new KLAdsMacViewerWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                       Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  window->setObjectName(QStringLiteral("KLAdsMacViewerWindow"));
  window->resize(WindowWidth, WindowHeight);
  window->setMinimumSize(600, 300);
  connect(window, &KLAdsMacViewerWindow::windowWillClose, this, &KLAdsMacViewer::windowWillClose);
  m_window = window;

  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Where a web view would show the page: the campaign's title and a way to its page in the browser.
  auto* page = new QWidget(window);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addStretch(1);
  m_titleLabel = new QLabel(m_campaign->campaignTitle(), page);
  m_titleLabel->setObjectName(QStringLiteral("campaignTitleLabel"));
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
  m_showInBrowserButton->setToolTip(m_campaign->displayURL().toDisplayString());
  connect(m_showInBrowserButton, &QPushButton::clicked, this, [this] { showDisplayPageInBrowser(); });
  pageLayout->addWidget(m_showInBrowserButton, 0, Qt::AlignHCenter);
  pageLayout->addStretch(1);
  layout->addWidget(page, 1);

  // The button bar along the bottom edge: No Thanks and the box at the left, Open at the right.
  auto* bar = new QWidget(window);
  bar->setFixedHeight(ButtonBarHeight);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(10, 10, 10, 10);
  barLayout->setSpacing(10);
  m_noThanksButton = new QPushButton(Localized("_KLAds_NoThanksButtonTitle", "KLAds"), bar);
  m_noThanksButton->setObjectName(QStringLiteral("noThanksButton"));
  m_noThanksButton->setAutoDefault(false);
  connect(m_noThanksButton, &QPushButton::clicked, this, [this] { noThankYou(); });
  barLayout->addWidget(m_noThanksButton);
  m_neverShowAgainCheckBox = new QCheckBox(Localized("_KLAds_ShowNoMoreAdsCheckBox", "KLAds"), bar);
  m_neverShowAgainCheckBox->setObjectName(QStringLiteral("neverShowAgainCheckBox"));
  QFont small = m_neverShowAgainCheckBox->font();
  small.setPixelSize(11);
  m_neverShowAgainCheckBox->setFont(small);
  barLayout->addWidget(m_neverShowAgainCheckBox);
  barLayout->addStretch(1);
  m_showPromotedURLButton = new QPushButton(Localized("_KLAds_OpenButtonTitle", "KLAds"), bar);
  m_showPromotedURLButton->setObjectName(QStringLiteral("openButton"));
  m_showPromotedURLButton->setDefault(true);  // Return
  connect(m_showPromotedURLButton, &QPushButton::clicked, this, [this] { openPromotedPage(); });
  barLayout->addWidget(m_showPromotedURLButton);
  layout->addWidget(bar);
}

void KLAdsMacViewer::teardownWindowsAndViews() {
  if (!m_window) return;
  m_window->disconnect(this);
  delete m_window;
  m_window = nullptr;
  m_titleLabel = nullptr;
  m_showInBrowserButton = nullptr;
  m_showPromotedURLButton = nullptr;
  m_noThanksButton = nullptr;
  m_neverShowAgainCheckBox = nullptr;
}
