#pragma once
// The interface helpers' settings, declared once (see AppSettings.h).

#include "AppSettings.h"

namespace HelpersSettings {
const AppSettingsTable& table();

/// The preference window's last pane (its class name) and its frame (QWidget::saveGeometry's bytes).
extern const AppSetting preferenceWindowLastSelectedPane;
extern const AppSetting preferenceWindowFrame;
}  // namespace HelpersSettings
