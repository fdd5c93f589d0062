#pragma once
// The platform layer's settings, declared once (see AppSettings.h).

#include "AppSettings.h"

namespace PlatformSettings {
const AppSettingsTable& table();

/// The touch-bar stand-in's strips under every window (off until chosen in the View menu).
extern const AppSetting showTouchBarStrip;
/// The folder the file panels open in: the last one a panel was confirmed in.
extern const AppSetting filePanelLastFolder;
/// The engine's switch for the interface's animations; read it through Animator::animatesInterface().
extern const AppSetting animateInterface;
/// The recent documents as file URLs, newest first (DocumentController keeps at most ten).
extern const AppSetting recentDocumentURLs;
}  // namespace PlatformSettings
