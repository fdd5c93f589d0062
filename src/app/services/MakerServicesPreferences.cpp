/*
 * Adds a check box to the form for the first-launch notice and for the campaigns, skipping a
 * service without a usable server, and writes each toggle straight to its consent setting.
 */
#include "MakerServicesPreferences.h"

#include "Localized.h"
#include "MakerServices.h"
#include "ServicesSettings.h"

#include <QCheckBox>
#include <QFormLayout>

void addMakerServicesConsentBoxes(QFormLayout* form, QWidget* parent) {
  const struct {
    const AppSetting& server;
    const AppSetting& consent;
    QString text;
  } services[] = {
      {ServicesSettings::firstLaunchServer, ServicesSettings::sendFirstLaunchNotice,
       Localized("_KLAds_ConsentFirstLaunchNotice", "KLAds")},
      {ServicesSettings::campaignServer, ServicesSettings::showCampaigns,
       Localized("_KLAds_ConsentShowCampaigns", "KLAds")},
  };
  for (const auto& service : services) {
    const std::optional<QUrl> server = MakerServices::baseURL(service.server);
    if (!server) continue;
    auto* box = new QCheckBox(ECLocalized::fill(service.text, {server->host()}), parent);
    box->setObjectName(service.consent.key());
    box->setChecked(MakerServices::hasConsent(service.consent));
    // The handler keeps the setting's address, since the local table is gone once this returns.
    // Connecting after setChecked keeps the initial state from being written back.
    const AppSetting* consent = &service.consent;
    QObject::connect(box, &QCheckBox::toggled, box, [consent](bool on) { consent->set(on); });
    form->addRow(QString(), box);
  }
}
