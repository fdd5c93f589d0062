#pragma once
// The start-up window's settings, declared once (see AppSettings.h).

#include "AppSettings.h"

namespace StartupSettings {
const AppSettingsTable& table();

/// How often the application was launched (the shell counts); the newsletter form waits for the first.
extern const AppSetting launchCount;
/// When the newsletter form was last offered (none before).
extern const AppSetting newsletterLastAskDate;
/// The index of the section last in front; one that names no section of the current list means the first.
extern const AppSetting lastFrontSection;
}  // namespace StartupSettings
