#pragma once
// The panels' settings, declared once (see AppSettings.h).

#include "AppSettings.h"

namespace PanelsSettings {
const AppSettingsTable& table();

/// A floating panel window's frame, per document name and the panels it holds (WindowFrameStrings' form).
extern const AppSetting floatingWindowFrame;
}  // namespace PanelsSettings
