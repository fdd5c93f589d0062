/*
 * Keeps a sheet's window in the palette of the general tint and announces its closing. Three
 * triggers lead to the same recolouring: the loaded interface, a changed tint preference and a
 * changed application palette.
 */
#include "BaseSheet.h"

#include "ECUserDefaults.h"
#include "NotificationCenter.h"
#include "ToolkitAppearance.h"

#include <QDialog>
#include <QEvent>

BaseSheet::BaseSheet(QObject* parent) : OVBaseSheet(parent) {
  ECPreferenceController::userDefaults()->observe(EmbloraCorePreference_GeneralTint, this, [this] { appearanceChanged(); });
  connect(this, &OVBaseSheet::sheetDidClose, this,
          [this] { NotificationCenter::defaultCenter()->post(BaseSheetDidCloseNotificationName, this); });
}

BaseSheet::~BaseSheet() = default;

void BaseSheet::nibDidLoad() {
  // The base class goes first so that sheet() can exist by the time the filter is installed.
  OVBaseSheet::nibDidLoad();
  if (sheet()) sheet()->installEventFilter(this);
  appearanceChanged();
}

void BaseSheet::appearanceChanged() {
  if (!sheet()) return;
  sheet()->setPalette(ToolkitAppearance::paletteForGeneralTint());
}

bool BaseSheet::eventFilter(QObject* watched, QEvent* event) {
  // A desktop palette change can change the tint that "follow the desktop" means.
  if (watched == sheet() && event->type() == QEvent::ApplicationPaletteChange) appearanceChanged();
  // The event is only observed here; the base class still decides whether it is consumed.
  return OVBaseSheet::eventFilter(watched, event);
}
