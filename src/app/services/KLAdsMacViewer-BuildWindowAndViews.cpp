/*
 * Builds the campaign window with its page area and button bar, and takes it down again. The
 * window has no parent, so the viewer owns it and deletes it in the teardown. The page area comes
 * from makePageView(), which differs between builds; the bar is the same in both. Plain member
 * pointers refer to the window's children, so they are valid just as long as the window is.
 */
#include "KLAdsMacViewer.h"

#include "Localized.h"
#include "MakerServicesSpinner.h"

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
  // Closing the window is what ends the viewer: this signal leads to the discard mark and the
  // viewer's deletion.
  connect(window, &KLAdsMacViewerWindow::windowWillClose, this, &KLAdsMacViewer::windowWillClose);
  m_window = window;

  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The stretch factor gives the page the height left over by the fixed bar. The progress
  // indicator does not exist yet at this point, so code in the page view has to test it for null.
  layout->addWidget(makePageView(window), 1);

  // The button bar along the bottom edge: No Thanks and the box at the left, Open at the right.
  auto* bar = new QWidget(window);
  bar->setFixedHeight(ButtonBarHeight);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(10, 10, 10, 10);
  barLayout->setSpacing(10);
  m_noThanksButton = new QPushButton(Localized("_KLAds_NoThanksButtonTitle", "KLAds"), bar);
  m_noThanksButton->setObjectName(QStringLiteral("noThanksButton"));
  // In a dialog a push button is auto-default unless told otherwise and would take Return while
  // focused; this leaves Return to the Open button.
  m_noThanksButton->setAutoDefault(false);
  connect(m_noThanksButton, &QPushButton::clicked, this, [this] { noThankYou(); });
  barLayout->addWidget(m_noThanksButton);
  m_neverShowAgainCheckBox = new QCheckBox(Localized("_KLAds_ShowNoMoreAdsCheckBox", "KLAds"), bar);
  m_neverShowAgainCheckBox->setObjectName(QStringLiteral("neverShowAgainCheckBox"));
  QFont small = m_neverShowAgainCheckBox->font();
  small.setPixelSize(11);
  m_neverShowAgainCheckBox->setFont(small);
  barLayout->addWidget(m_neverShowAgainCheckBox);
  // This stretch and the equal one after the spinner share the free width, which centres the
  // spinner between the left and right controls.
  barLayout->addStretch(1);
  m_progressIndicator = new MakerServicesSpinner(bar);
  m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
  m_progressIndicator->setFixedSize(24, 24);
  barLayout->addWidget(m_progressIndicator);
  barLayout->addStretch(1);
  m_showPromotedURLButton = new QPushButton(Localized("_KLAds_OpenButtonTitle", "KLAds"), bar);
  m_showPromotedURLButton->setObjectName(QStringLiteral("openButton"));
  m_showPromotedURLButton->setDefault(true);  // Return
  connect(m_showPromotedURLButton, &QPushButton::clicked, this, [this] { openPromotedPage(); });
  barLayout->addWidget(m_showPromotedURLButton);
  layout->addWidget(bar);
}

void KLAdsMacViewer::teardownWindowsAndViews() {
  // Runs at application quit and again from the destructor, so a second call has to find nothing
  // to do.
  if (!m_window) return;
  // Cut first, so that nothing the window emits while it is being deleted can start the viewer's
  // closing steps.
  m_window->disconnect(this);
  delete m_window;  // the web view and its page go before their profile
  m_window = nullptr;
  delete m_webProfile;
  m_webProfile = nullptr;
  // These widgets were deleted with the window; without the reset the null tests elsewhere would
  // pass on dangling pointers.
  m_webView = nullptr;
  m_progressIndicator = nullptr;
  m_titleLabel = nullptr;
  m_showInBrowserButton = nullptr;
  m_showPromotedURLButton = nullptr;
  m_noThanksButton = nullptr;
  m_neverShowAgainCheckBox = nullptr;
}
