#include "StartupSettings.h"

namespace StartupSettings {
namespace {
AppSettingsTable& startup() {
  static AppSettingsTable t("startup");
  return t;
}
}  // namespace

const AppSettingsTable& table() { return startup(); }

// A count read from outside never wraps: anything above the limit is as many as there can be.
const AppSetting launchCount{startup(), "LaunchCount", AppSettingType::Integer, 0,
                             AppSettingRange::clampedBetween(0, 9.0e18)};
const AppSetting newsletterLastAskDate{startup(), "Newsletter_LastAskDate", AppSettingType::Date, QDateTime(),
                                       AppSettingRange::anyDate()};
const AppSetting lastFrontSection{startup(), "StartupWindowControllerSectionsContainerView_LastFrontSection",
                                  AppSettingType::Integer, 0, AppSettingRange::between(0, 1.0e6)};
}  // namespace StartupSettings
