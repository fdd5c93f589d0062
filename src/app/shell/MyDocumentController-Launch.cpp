#include "MyDocumentController.h"

#include "ColorPickerControlView.h"
#include "ECDocument.h"
#include "ECFilterPreset.h"
#include "ECFontCatalogue.h"
#include "ECObjectTemplatesManager.h"
#include "ECUserDefaults.h"
#include "KLAds.h"
#include "OVFilesHelper.h"
#include "OVPreferenceWindowController.h"
#include "OVRandomHelper.h"
#include "UserDefaults.h"

namespace {
struct LaunchSetting {
  const char* key;
  QVariant value;
};

// Written when missing, in this order, as ordinary stored values (a stored NO or 0 must survive).
const QList<LaunchSetting>& launchSettings() {
  static const QList<LaunchSetting> settings = {
      {"OpenConfigForFilters", true},
      {"OpenConfigForDistorters", true},
      {"CopyToClipboardAntiAliasing", 2},
      {"CopyToClipboardResolution", 72},
      {"CopyToClipboardTransparentBackground", true},
      {"DefaultCanvasWidth", 500},
      {"DefaultCanvasHeight", 500},
  };
  return settings;
}
}  // namespace

void MyDocumentController::applicationWillFinishLaunching() {
  ECDocument::initTempPath();
  UserDefaults* defaults = UserDefaults::standardUserDefaults();
  defaults->setInteger(defaults->integerForKey(QStringLiteral("LaunchCount")) + 1, QStringLiteral("LaunchCount"));
  OVRandomHelper::initRandomHelper();
  ECPreferenceController::setApplicationBundleName(QStringLiteral("Emblora 3"));
  for (const LaunchSetting& setting : launchSettings()) {
    const QString key = QString::fromLatin1(setting.key);
    if (!defaults->contains(key)) defaults->setObject(setting.value, key);
  }
  ECPreferenceController::setStandardUserDefaults(nullptr);
  ECObjectTemplatesManager::sharedObjectsTemplatesManager()->copyPredefinedObjectTemplatesIfNecessary();
  // Paths are drawn by Qt at device resolution; there is no process-wide flatness to set.
  OVFilesHelper::addBundleToSearchBundles(QStringLiteral(":/app"));
  OVFilesHelper::addBundleToSearchBundles(QStringLiteral(":/core"));
  initEmbeddedDocuments();
  registerColorPickerWithToolkit();
  delayedShowStartupWindow();
}

void MyDocumentController::applicationDidFinishLaunching() {
  updateMenuItems();
  migrateDataFromEmblora2IfNecessary();
  checkFirstLaunchNotification();
  // The font browser's list is read off the main thread now, so it is ready when a text is edited.
  ECFontCatalogue::sharedCatalogue();
  auto* preferences = OVPreferenceWindowController::sharedPreferenceWindowController();
  for (const char* pane : {"PreferencePaneGeneral", "PreferencePaneLayout", "PreferencePaneClipboard"}) {
    preferences->addPreferencePaneWithClass(QString::fromLatin1(pane));
  }
  KLAds::sharedKLAds()->checkAndShowAdsWithDelegate(this);
}
