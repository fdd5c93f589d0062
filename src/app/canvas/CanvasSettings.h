#pragma once
// The canvas's settings, declared once (see AppSettings.h).

#include "AppSettings.h"

namespace CanvasSettings {
const AppSettingsTable& table();

/// New windows fit the drawing to the view; the zoom menu's choice, also offered in the preferences.
extern const AppSetting autoAdjustZoomLevelIsDefault;
}  // namespace CanvasSettings
