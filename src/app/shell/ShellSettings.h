#pragma once
// The shell's settings, declared once (see AppSettings.h), and the registration of every folder's table.

#include "AppSettings.h"

namespace ShellSettings {
const AppSettingsTable& table();

// The clipboard's picture: anti-aliasing (1 standard, 2 high, 4 best), resolution in dpi, a clear background.
extern const AppSetting copyToClipboardAntiAliasing;
extern const AppSetting copyToClipboardResolution;
extern const AppSetting copyToClipboardTransparentBackground;
/// A new document's canvas, in points.
extern const AppSetting defaultCanvasWidth;
extern const AppSetting defaultCanvasHeight;
// Whether a new filter or distorter opens its settings.
extern const AppSetting openConfigForFilters;
extern const AppSetting openConfigForDistorters;
// The document window's side columns: widths in pixels, and the top panel's share of a column's height.
extern const AppSetting leftColumnWidth;
extern const AppSetting rightColumnWidth;
extern const AppSetting leftColumnTopShare;
extern const AppSetting rightColumnTopShare;
/// Where a panel goes, per panel class (a PanelPlacement's stored value).
extern const AppSetting panelPlacement;
/// A document window's frame, per file name (WindowFrameStrings' form).
extern const AppSetting documentWindowFrame;
extern const AppSetting didMigratePresetsAndTemplates;
/// The folder of the previous version's data; empty: its usual place.
extern const AppSetting previousVersionContainerFolder;
extern const AppSetting supportPageURL;
/// The first-launch notice of this version (the services keep its state under this name).
extern const AppSetting firstLaunchNoticeSent;

/// Every table of the platform, the helpers and the interface's folders, the order they register in.
QList<const AppSettingsTable*> allTables();
/// Registers every table's defaults in the standard store, as the engine registers its own.
void registerAllDefaults();
}  // namespace ShellSettings
