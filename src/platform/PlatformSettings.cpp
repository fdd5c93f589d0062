/*
 * Declares the platform layer's stored settings, each bound to one shared table with its key,
 * value type, default and allowed range.
 */
#include "PlatformSettings.h"

#include "ECUserDefaults.h"

namespace PlatformSettings {
namespace {
// Built on the first call, so the table exists before the settings below take it in their
// constructors, whatever the order of static initialization.
AppSettingsTable& platform() {
  static AppSettingsTable t("platform");
  return t;
}
}  // namespace

const AppSettingsTable& table() { return platform(); }

const AppSetting showTouchBarStrip{platform(), "ShowTouchBarStrip", AppSettingType::Bool, false,
                                   AppSettingRange::flag()};
const AppSetting filePanelLastFolder{platform(), "FilePanelLastFolder", AppSettingType::String, QString(),
                                     AppSettingRange::text()};
const AppSetting animateInterface{platform(), EmbloraCorePreference_AnimateGUI, AppSettingType::Bool, true,
                                  AppSettingRange::flag()};
const AppSetting recentDocumentURLs{platform(), "RecentDocumentURLs", AppSettingType::TextList, QStringList(),
                                    AppSettingRange::anyTexts()};
}  // namespace PlatformSettings
