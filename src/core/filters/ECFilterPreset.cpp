#include "ECFilterPreset.h"

#include "ECUserDefaults.h"

QUrl ECFilterPreset::urlForUserSavedFilterPresets() {
  return QUrl::fromLocalFile(ECPreferenceController::dataRootPath() + QStringLiteral("/Filter Presets/My Presets/"));
}
