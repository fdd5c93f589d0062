/*
 * Declares the panels' settings in one table, with a check on the stored window frames.
 */
#include "PanelsSettings.h"

#include "WindowFrameStrings.h"

namespace PanelsSettings {
namespace {
AppSettingsTable& panels() {
  // A function-local static exists by the time floatingWindowFrame is constructed with it.
  static AppSettingsTable t("panels");
  return t;
}
}  // namespace

const AppSettingsTable& table() { return panels(); }

const AppSetting floatingWindowFrame{panels(), "FloatingWindowAutosave_%1_%2", AppSettingType::String, QString(),
                                     AppSettingRange::text([](const QString& text) {
                                       // Empty text, the default, passes without being parsed.
                                       return text.isEmpty() || WindowFrameStrings::rectFromString(text).has_value();
                                     })};
}  // namespace PanelsSettings
