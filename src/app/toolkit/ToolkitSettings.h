#pragma once
// The toolkit's settings, and the engine's settings the interface reads, declared once (see AppSettings.h).

#include "AppSettings.h"

namespace ToolkitSettings {
const AppSettingsTable& table();

/// The colours list's sorting (ObjectsContainerColorsAdjustView::Sorting).
extern const AppSetting colorsAdjustSorting;
// The engine's: the look (-1 follows the desktop, 0 light, 1 dark), and the clip art category last shown
// (empty: none).
extern const AppSetting generalTint;
extern const AppSetting lastClipartCategory;
}  // namespace ToolkitSettings
