#include "MyDocumentController.h"

#include <QTimer>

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
#include "ShellSettings.h"
#include "StartupSettings.h"

namespace {
// Their defaults are written when missing, in this order, as ordinary stored values (a stored NO or 0 must
// survive).
const QList<const AppSetting*>& launchSettings() {
  using namespace ShellSettings;
  static const QList<const AppSetting*> settings = {
      &openConfigForFilters,
      &openConfigForDistorters,
      &copyToClipboardAntiAliasing,
      &copyToClipboardResolution,
      &copyToClipboardTransparentBackground,
      &defaultCanvasWidth,
      &defaultCanvasHeight,
  };
  return settings;
}
}  // namespace

void MyDocumentController::applicationWillFinishLaunching() {
  ECDocument::initTempPath();
  ShellSettings::registerAllDefaults();
  StartupSettings::launchCount.set(StartupSettings::launchCount.integerValue() + 1);
  OVRandomHelper::initRandomHelper();
  ECPreferenceController::setApplicationBundleName(QStringLiteral("Emblora 3"));
  for (const AppSetting* setting : launchSettings()) {
    if (!setting->isStored()) setting->set(setting->defaultValue());
  }
  ECPreferenceController::setStandardUserDefaults(nullptr);
  ECObjectTemplatesManager::sharedObjectsTemplatesManager()->copyPredefinedObjectTemplatesInBackgroundIfNecessary();
  // Paths are drawn by Qt at device resolution; there is no process-wide flatness to set.
  OVFilesHelper::addBundleToSearchBundles(QStringLiteral(":/app"));
  OVFilesHelper::addBundleToSearchBundles(QStringLiteral(":/core"));
  initEmbeddedDocuments();
  registerColorPickerWithToolkit();
  // After the files handed to the program have opened (they open once this returns): the start-up window
  // comes only when none did.
  QTimer::singleShot(0, this, [this] { delayedShowStartupWindow(); });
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
