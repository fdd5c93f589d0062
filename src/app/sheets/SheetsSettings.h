#pragma once
// The editing sheets' settings, declared once (see AppSettings.h).

#include "AppSettings.h"

namespace SheetsSettings {
const AppSettingsTable& table();

// The colour suggestions sheet's options, stored at once by their controls. Opening the sheet writes the
// defaults of those marked "written" while they are absent; the others stay absent until changed.
/// Suggestions made (1…24; written).
extern const AppSetting colorSuggestionsCount;
/// Lab distance / 100 under which colours form one adjustable colour (0…1; written).
extern const AppSetting colorSuggestionsSimilarityThreshold;
/// The hue harmony, a generator's HueMode.
extern const AppSetting colorSuggestionsHueMode;
/// Whether neutral colours are tinted, a generator's AutoFill (written).
extern const AppSetting colorSuggestionsAutoFillMode;
/// The components the generator may change (hue written).
extern const AppSetting colorSuggestionsRandomizeHue;
extern const AppSetting colorSuggestionsRandomizeSaturation;
extern const AppSetting colorSuggestionsRandomizeValue;
/// The tiles' proposed width in points (200…1000; written).
extern const AppSetting colorSuggestionsViewWidth;
/// The marked settings above, in their order.
QList<const AppSetting*> colorSuggestionsWrittenDefaults();

/// The image masking sheet's tool (ImageMaskingTool's codes) and the wand's and brush's configuration; radii in
/// image pixels within the sliders' ranges, the detail level 0 (finest) to 2.
extern const AppSetting maskingTool;
extern const AppSetting maskingMagicWandRadius;
extern const AppSetting maskingMagicWandShouldMakeTransparent;
extern const AppSetting maskingMagicWandDetailLevel;
extern const AppSetting maskingBrushRadius;
extern const AppSetting maskingBrushShouldMakeTransparent;
}  // namespace SheetsSettings
