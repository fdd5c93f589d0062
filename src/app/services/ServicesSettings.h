#pragma once
// The settings of the maker's web services, declared once (see AppSettings.h).

#include "AppSettings.h"

namespace ServicesSettings {
const AppSettingsTable& table();

// The servers: an empty, non-https, host-less or otherwise unusable value switches that service off; a stored
// value, usable or not, stands for the build's default.
extern const AppSetting firstLaunchServer;
extern const AppSetting campaignServer;
extern const AppSetting newsletterServer;
// Consent, off unless the user turned it on.
extern const AppSetting sendFirstLaunchNotice;
extern const AppSetting showCampaigns;

extern const AppSetting newsletterSubscribed;
/// When the application first ran (none before).
extern const AppSetting adsFirstLaunchDate;
/// One per campaign identifier.
extern const AppSetting campaignDiscarded;
extern const AppSetting campaignsNeverShowAgain;
/// The first-launch notice under the name the shell gives it: delivered, and attempts that reached no server.
extern const AppSetting firstLaunchNoticeDelivered;
extern const AppSetting firstLaunchNoticeFailedAttempts;
}  // namespace ServicesSettings
