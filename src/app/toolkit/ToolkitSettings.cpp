/*
 * Defines the toolkit's settings in one table, each with its key, type, default and accepted
 * values.
 */
#include "ToolkitSettings.h"

#include "ECUserDefaults.h"

namespace ToolkitSettings {
namespace {
AppSettingsTable& toolkit() {
  // Created on the first call, so the table exists by the time the setting constants below pass it
  // to their constructors.
  static AppSettingsTable t("toolkit");
  return t;
}
}  // namespace

const AppSettingsTable& table() { return toolkit(); }

using T = AppSettingType;
using R = AppSettingRange;

const AppSetting colorsAdjustSorting{toolkit(), "ObjectsContainerColorsAdjustViewSorting", T::Integer, 0,
                                     R::oneOf({0, 1, 2, 3})};
const AppSetting generalTint{toolkit(), EmbloraCorePreference_GeneralTint, T::Integer, -1, R::oneOf({-1, 0, 1})};
const AppSetting lastClipartCategory{toolkit(), EmbloraPreference_LastSelectedClipartCategory, T::String, QString(),
                                     R::text()};
}  // namespace ToolkitSettings
