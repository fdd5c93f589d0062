/*
 * Holds one settings table, which the setting below is constructed with and table() hands out
 * read-only.
 */
#include "CanvasSettings.h"

namespace CanvasSettings {
namespace {
// A function-local static is built on first call, so static initializers in any file can use it
// safely.
AppSettingsTable& canvas() {
  static AppSettingsTable t("canvas");
  return t;
}
}  // namespace

const AppSettingsTable& table() { return canvas(); }

const AppSetting autoAdjustZoomLevelIsDefault{canvas(), "AutoAdjustZoomLevelIsDefault", AppSettingType::Bool, false,
                                              AppSettingRange::flag()};
}  // namespace CanvasSettings
