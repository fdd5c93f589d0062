/*
 * Defines the stored options of the colour suggestions and image masking sheets as constants, each
 * with its key, type, default and accepted range. All of them are tied to the one table returned
 * by sheets(), which table() hands to the outside. The keys name the stored values, so changing
 * one loses what was stored under it.
 */
#include "SheetsSettings.h"

#include "ECObjectsContainerColorDesignSuggestionGenerator.h"
#include "ImageMaskingSheet.h"

namespace SheetsSettings {
namespace {
// A static inside the function is built on first call, so the table exists before the first
// constant below that refers to it, whatever the order of initialisation between source files. It
// is also destroyed after those constants.
AppSettingsTable& sheets() {
  static AppSettingsTable t("sheets");
  return t;
}
using Generator = ECObjectsContainerColorDesignSuggestionGenerator;
using Masking = ImageMaskingSheet;
using T = AppSettingType;
using R = AppSettingRange;
}  // namespace

const AppSettingsTable& table() { return sheets(); }

// Counts and widths come from sliders, so a value outside them reads as the nearer end; the pop-ups' tags
// are exact.
const AppSetting colorSuggestionsCount{sheets(), "ColorSuggestionsSheetSuggestionsCount", AppSettingType::Integer, 7,
                                       AppSettingRange::clampedBetween(1, 24)};
// The default of 0.2 stands for a Lab distance of 20.
const AppSetting colorSuggestionsSimilarityThreshold{sheets(), "ColorSuggestionsSheetColorSimilarityThreshold",
                                                     AppSettingType::Double, 0.2,
                                                     AppSettingRange::clampedBetween(0, 1)};
// The accepted values are listed one by one, so a mode added to the generator must be added here
// too before it can be stored and read back.
const AppSetting colorSuggestionsHueMode{
    sheets(), "ColorSuggestionsSheetColorHueSuggestionsMode", AppSettingType::Integer, int(Generator::HueFree),
    AppSettingRange::oneOf({int(Generator::HueFree), int(Generator::HueAnalogous), int(Generator::HueComplementary),
                            int(Generator::HueTriadic), int(Generator::HueMonochrome)})};
const AppSetting colorSuggestionsAutoFillMode{
    sheets(), "ColorSuggestionsAutoFillMode", AppSettingType::Integer, int(Generator::AutoFillTintNeutral),
    AppSettingRange::oneOf({int(Generator::AutoFillKeepNeutral), int(Generator::AutoFillTintNeutral)})};
const AppSetting colorSuggestionsRandomizeHue{sheets(), "ColorSuggestionsSheetRandomizeHue", AppSettingType::Bool, true,
                                              AppSettingRange::flag()};
const AppSetting colorSuggestionsRandomizeSaturation{sheets(), "ColorSuggestionsSheetRandomizeSaturation",
                                                     AppSettingType::Bool, false, AppSettingRange::flag()};
const AppSetting colorSuggestionsRandomizeValue{sheets(), "ColorSuggestionsSheetRandomizeValue", AppSettingType::Bool,
                                                false, AppSettingRange::flag()};
// A stored 150 reads as 200 and a stored 1200 as 1000.
const AppSetting colorSuggestionsViewWidth{sheets(), "ColorSuggestionsSheetSuggestionsViewWidth",
                                           AppSettingType::Integer, 400, AppSettingRange::clampedBetween(200, 1000)};

// The hue mode and the saturation and value flags are left out on purpose: they stay absent until
// changed. The pointers refer to constants of this namespace and stay valid for the whole run.
QList<const AppSetting*> colorSuggestionsWrittenDefaults() {
  return {&colorSuggestionsCount, &colorSuggestionsSimilarityThreshold, &colorSuggestionsAutoFillMode,
          &colorSuggestionsRandomizeHue, &colorSuggestionsViewWidth};
}

// Five codes, 0 to 4; being clamped, a stored 7 reads as 4 rather than as the default.
const AppSetting maskingTool{sheets(), "ImageMaskingSheet_Tool", T::Integer, 0, R::clampedBetween(0, 4)};
// The limits are the masking sheet's own constants, so the accepted range follows when they
// change. The wand and the brush share the minimum radius but have separate maximums.
const AppSetting maskingMagicWandRadius{sheets(), "ImageMaskingSheet_MagicWandRadius", T::Double, 20.0,
                                        R::clampedBetween(Masking::minimumRadius, Masking::maximumMagicWandRadius)};
const AppSetting maskingMagicWandShouldMakeTransparent{sheets(), "ImageMaskingSheet_MagicWandShouldMakeTransparent",
                                                       T::Bool, true, R::flag()};
// The default of 1 is the middle step, between the finest level 0 and the coarsest.
const AppSetting maskingMagicWandDetailLevel{sheets(), "ImageMaskingSheet_MagicWandDetailLevel", T::Integer, 1,
                                             R::clampedBetween(0, Masking::maximumDetailLevel)};
const AppSetting maskingBrushRadius{sheets(), "ImageMaskingSheet_BrushRadius", T::Double, 20.0,
                                    R::clampedBetween(Masking::minimumRadius, Masking::maximumBrushRadius)};
const AppSetting maskingBrushShouldMakeTransparent{sheets(), "ImageMaskingSheet_BrushShouldMakeTransparent", T::Bool,
                                                   true, R::flag()};
}  // namespace SheetsSettings
