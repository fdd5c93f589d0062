/*
 * Runs the life of the campaign window, from showing it to the viewer's own deletion. Both Open
 * and No Thanks end in close(), and the window's close event then reports back to
 * windowWillClose(), which marks the campaign as discarded. The visible flag makes these closing
 * steps run once for a shown window.
 */
#include "KLAdsMacViewer.h"

#include "DesktopServices.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>

void KLAdsMacViewerWindow::closeEvent(QCloseEvent* event) {
  emit windowWillClose();
  QDialog::closeEvent(event);
}

KLAdsMacViewer::KLAdsMacViewer(KLAdsCampaignRef campaign, KLAds* ads) : m_campaign(std::move(campaign)), m_ads(ads) {
  // A web view's page must go before the web engine shuts down with the application.
  if (QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &KLAdsMacViewer::teardownWindowsAndViews);
}

KLAdsMacViewer::~KLAdsMacViewer() { teardownWindowsAndViews(); }

void KLAdsMacViewer::display() {
  if (!m_campaign) return;
  // A second call reuses the window, brings it to the front and loads the page again.
  if (!m_window) buildWindowsAndViews();
  m_neverShowAgainCheckBox->setVisible(!m_campaign->neverShowOverridden());
  m_window->setWindowTitle(m_campaign->campaignTitle());
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  loadDisplayPage();
  m_windowIsVisible = true;
}

void KLAdsMacViewer::close() {
  if (m_window) m_window->close();
}

void KLAdsMacViewer::openPromotedPage(QObject*) {
  if (m_campaign) DesktopServices::openExternalUrl(m_campaign->promotedURL());
  close();
}

void KLAdsMacViewer::noThankYou(QObject*) {
  // The box counts with this button alone; a window closed in another way discards just this
  // campaign.
  if (m_neverShowAgainCheckBox && m_neverShowAgainCheckBox->isChecked()) KLAdsCampaign::setGlobalNeverShowAgainFlag();
  close();
}

void KLAdsMacViewer::showDisplayPageInBrowser(QObject*) {
  if (m_campaign) DesktopServices::openExternalUrl(m_campaign->displayURL());
}

void KLAdsMacViewer::windowWillClose() {
  // Ignores a close before display() has finished and a repeated one, so the deletion is not
  // requested twice.
  if (!m_windowIsVisible) return;
  m_windowIsVisible = false;
  if (m_campaign) m_campaign->discardCampaign();
  // Deferred because the window is still inside its close event, and the viewer's destructor
  // deletes that window.
  deleteLater();
}
