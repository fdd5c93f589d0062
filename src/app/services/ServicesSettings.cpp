/*
 * Defines the services' settings as global objects that register in one table, with the servers'
 * defaults taken from build macros. Each entry gives its key, type, default and permitted range.
 */
#include "ServicesSettings.h"

// The build's servers (empty: the service is off).
#ifndef EMBLORA_MAKER_SERVICES_BASE_URL
#define EMBLORA_MAKER_SERVICES_BASE_URL ""
#endif
#ifndef EMBLORA_MAKER_SERVICES_CAMPAIGN_BASE_URL
// A build that defines one of these macros must give a quoted literal, because QStringLiteral is
// applied to it below.
#define EMBLORA_MAKER_SERVICES_CAMPAIGN_BASE_URL ""
#endif
#ifndef EMBLORA_MAKER_SERVICES_NEWSLETTER_BASE_URL
#define EMBLORA_MAKER_SERVICES_NEWSLETTER_BASE_URL ""
#endif

namespace ServicesSettings {
namespace {
AppSettingsTable& services() {
  // Made on first call, so the table exists before the first global setting below is constructed
  // with it.
  static AppSettingsTable t("services");
  return t;
}
// A count read from outside never wraps: anything above this is as many as there can be.
constexpr double kCountLimit = 9.0e18;
}  // namespace

const AppSettingsTable& table() { return services(); }

using T = AppSettingType;
using R = AppSettingRange;

const AppSetting firstLaunchServer{services(), "MakerServicesBaseURL", T::String,
                                   QStringLiteral(EMBLORA_MAKER_SERVICES_BASE_URL), R::text()};
const AppSetting campaignServer{services(), "MakerServicesCampaignBaseURL", T::String,
                                QStringLiteral(EMBLORA_MAKER_SERVICES_CAMPAIGN_BASE_URL), R::text()};
const AppSetting newsletterServer{services(), "MakerServicesNewsletterBaseURL", T::String,
                                  QStringLiteral(EMBLORA_MAKER_SERVICES_NEWSLETTER_BASE_URL), R::text()};
const AppSetting sendFirstLaunchNotice{services(), "MakerServicesSendFirstLaunchNotice", T::Bool, false, R::flag()};
const AppSetting showCampaigns{services(), "MakerServicesShowCampaigns", T::Bool, false, R::flag()};
const AppSetting newsletterSubscribed{services(), "hasSubscribedToNewsletter", T::Bool, false, R::flag()};
const AppSetting adsFirstLaunchDate{services(), "KLAdsAppFirstLaunchUserDefaultsKey", T::Date, QDateTime(),
                                    R::anyDate()};
// The %1 in a key marks the place of a name, so this one entry stands for a whole family of stored
// values.
const AppSetting campaignDiscarded{services(), "KLAdsCampaign_%1_Discarded", T::Bool, false, R::flag()};
const AppSetting campaignsNeverShowAgain{services(), "KLAdsCampaign_GlobalNeverShowAgain", T::Bool, false, R::flag()};
const AppSetting firstLaunchNoticeDelivered{services(), "%1", T::Bool, false, R::flag()};
// The suffix keeps the count apart from the delivered flag of the same name. The upper limit lies
// below 2^63, about 9.22e18, so a clamped count still fits a signed 64-bit integer.
const AppSetting firstLaunchNoticeFailedAttempts{services(), "%1_FailedAttempts", T::Integer, 0,
                                                 R::clampedBetween(0, kCountLimit)};
}  // namespace ServicesSettings
