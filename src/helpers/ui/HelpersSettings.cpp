/*
 * Defines the preference window's stored settings on one shared table. The table is a
 * function-local static, so it is constructed before the first setting that refers to it, even
 * when another source file asks for it during startup.
 */
#include "HelpersSettings.h"

namespace HelpersSettings {
namespace {
AppSettingsTable& helpers() {
  static AppSettingsTable t("helpers");
  return t;
}
}  // namespace

const AppSettingsTable& table() { return helpers(); }

const AppSetting preferenceWindowLastSelectedPane{helpers(), "OVPreferenceWindowController_LastSelectedPane",
                                                  AppSettingType::String, QString(), AppSettingRange::text()};
const AppSetting preferenceWindowFrame{helpers(), "OVPreferenceWindowController_WindowFrame", AppSettingType::Data,
                                       QByteArray(), AppSettingRange::anyData()};
}  // namespace HelpersSettings
