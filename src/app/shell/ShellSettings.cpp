/*
 * Declares the shell's stored settings, each tying a key, a value type, a default and an accepted
 * range to one table named "shell". allTables() gathers that table with those of the other
 * folders, and registerAllDefaults() walks the list and hands each table the standard store. A
 * table left out of that list gets no defaults from here.
 */
#include "ShellSettings.h"

#include "CanvasSettings.h"
#include "ECUserDefaults.h"
#include "HelpersSettings.h"
#include "PanelsSettings.h"
#include "PlatformSettings.h"
#include "ServicesSettings.h"
#include "SheetsSettings.h"
#include "StartupSettings.h"
#include "ToolkitSettings.h"
#include "WindowFrameStrings.h"

namespace ShellSettings {
namespace {
// Built on first use, so the table exists before the first setting below is constructed with it,
// and also when another source file's static initialiser calls table() early.
AppSettingsTable& shell() {
  static AppSettingsTable t("shell");
  return t;
}
// Empty text must pass, as it is the default of documentWindowFrame; other text has to parse as a
// rectangle.
bool isFrameText(const QString& text) { return text.isEmpty() || WindowFrameStrings::rectFromString(text).has_value(); }
}  // namespace

const AppSettingsTable& table() { return shell(); }

using T = AppSettingType;
using R = AppSettingRange;

// A list, not a span: 3 lies between accepted values but is not one of them.
const AppSetting copyToClipboardAntiAliasing{shell(), "CopyToClipboardAntiAliasing", T::Integer, 2,
                                             R::oneOf({1, 2, 4})};
const AppSetting copyToClipboardResolution{shell(), "CopyToClipboardResolution", T::Integer, 72,
                                           R::clampedBetween(18, 1200)};
const AppSetting copyToClipboardTransparentBackground{shell(), "CopyToClipboardTransparentBackground", T::Bool, true,
                                                      R::flag()};
const AppSetting defaultCanvasWidth{shell(), "DefaultCanvasWidth", T::Integer, 500, R::between(17, 16384)};
const AppSetting defaultCanvasHeight{shell(), "DefaultCanvasHeight", T::Integer, 500, R::between(17, 16384)};
const AppSetting openConfigForFilters{shell(), "OpenConfigForFilters", T::Bool, true, R::flag()};
const AppSetting openConfigForDistorters{shell(), "OpenConfigForDistorters", T::Bool, true, R::flag()};
const AppSetting leftColumnWidth{shell(), "mainWindowOuterSplitViewLeftColumnWidth", T::Integer, 290,
                                 R::clampedBetween(0, 100000)};
const AppSetting rightColumnWidth{shell(), "mainWindowOuterSplitViewRightColumnWidth", T::Integer, 330,
                                  R::clampedBetween(0, 100000)};
// A fraction of the column's height: 0.7 gives the top panel 700 of 1000 pixels.
const AppSetting leftColumnTopShare{shell(), "mainWindowLeftSideSplitViewRelativeHeight", T::Double, 0.7,
                                    R::between(0, 1)};
const AppSetting rightColumnTopShare{shell(), "mainWindowRightSideSplitViewRelativeHeight", T::Double, 0.5,
                                     R::between(0, 1)};
// The %1 in the key is filled in per panel class, so this one declaration covers a separate stored
// value for each panel.
const AppSetting panelPlacement{shell(), "SubViewPlacement_MainWindow_%1", T::Integer, 0, R::between(0, 5)};
const AppSetting documentWindowFrame{shell(), "%1MainWindowRect", T::String, QString(), R::text(isFrameText)};
const AppSetting didMigratePresetsAndTemplates{shell(), "didMigrateEmblora2PresetsAndTemplates", T::Bool, false,
                                               R::flag()};
const AppSetting previousVersionContainerFolder{shell(), "PreviousVersionContainerFolder", T::String, QString(),
                                                R::text()};
const AppSetting supportPageURL{shell(), "SupportPageURL", T::String, QString(), R::text()};
const AppSetting firstLaunchNoticeSent{shell(), "Emblora3FirstLaunchNoticeSent", T::Bool, false, R::flag()};

QList<const AppSettingsTable*> allTables() {
  return {&PlatformSettings::table(), &HelpersSettings::table(), &ToolkitSettings::table(),
          &CanvasSettings::table(),   &PanelsSettings::table(),  &ServicesSettings::table(),
          &SheetsSettings::table(),   &StartupSettings::table(), &ShellSettings::table()};
}

void registerAllDefaults() {
  for (const AppSettingsTable* t : allTables()) t->registerDefaults(ECUserDefaults::standardUserDefaults());
}
}  // namespace ShellSettings
