#include "MakerServicesPreferences.h"

#include "Localized.h"
#include "MakerServices.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QFormLayout>

void addMakerServicesConsentBoxes(QFormLayout* form, QWidget* parent) {
  const struct {
    const QString& serverKey;
    const QString& consentKey;
    QString text;
  } services[] = {
      {MakerServicesBaseURLPreferenceKey, MakerServicesSendFirstLaunchNoticePreferenceKey, Localized("_KLAds_ConsentFirstLaunchNotice", "KLAds")},
      {MakerServicesCampaignBaseURLPreferenceKey, MakerServicesShowCampaignsPreferenceKey, Localized("_KLAds_ConsentShowCampaigns", "KLAds")},
  };
  for (const auto& service : services) {
    const std::optional<QUrl> server = MakerServices::baseURL(service.serverKey);
    if (!server) continue;
    auto* box = new QCheckBox(ECLocalized::fill(service.text, {server->host()}), parent);
    box->setObjectName(service.consentKey);
    box->setChecked(MakerServices::hasConsent(service.consentKey));
    const QString key = service.consentKey;
    QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) { UserDefaults::standardUserDefaults()->setBool(on, key); });
    form->addRow(QString(), box);
  }
}
