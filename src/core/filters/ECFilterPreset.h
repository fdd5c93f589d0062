#pragma once
// Style presets. User presets are ".embloraFilterPreset" files in urlForUserSavedFilterPresets().

#include <QString>
#include <QUrl>

inline const QString ECFilterPreset_UserFilterPresetsChangedNotification = QStringLiteral("ECFilterPreset_UserFilterPresetsChangedNotification");

class ECFilterPreset {
 public:
  /// "<data root>/Filter Presets/My Presets/"; callers create it when they write into it.
  static QUrl urlForUserSavedFilterPresets();
};
