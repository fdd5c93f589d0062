#include "PreferencePanes.h"

#include "ECUserDefaults.h"
#include "Localized.h"
#include "MainWindow.h"
#include "MakerServicesPreferences.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>
#include <QWidget>

namespace {
UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }

// A check box bound to a bool setting; a missing setting reads as fallback.
QCheckBox* boolSetting(QWidget* parent, const char* textKey, const QString& key, bool fallback) {
  auto* box = new QCheckBox(Localized(textKey), parent);
  box->setObjectName(key);
  box->setChecked(defaults()->contains(key) ? defaults()->boolForKey(key) : fallback);
  QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) { defaults()->setBool(on, key); });
  return box;
}

QSpinBox* integerSetting(QWidget* parent, const QString& key, int minimum, int maximum, int fallback, const QString& suffix) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(key);
  spin->setRange(minimum, maximum);
  spin->setSuffix(suffix);
  spin->setValue(defaults()->contains(key) ? int(defaults()->integerForKey(key)) : fallback);
  QObject::connect(spin, &QSpinBox::valueChanged, spin, [key](int v) { defaults()->setInteger(v, key); });
  return spin;
}

// A pop-up bound to an integer setting; items carry their stored values.
QComboBox* choiceSetting(QWidget* parent, const QString& key, const QList<QPair<QString, int>>& items, int current) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(key);
  for (const auto& [title, value] : items) combo->addItem(title, value);
  const int index = combo->findData(current);
  combo->setCurrentIndex(index);  // a value matching no item shows no selection
  QObject::connect(combo, &QComboBox::activated, combo, [combo, key](int i) { defaults()->setInteger(combo->itemData(i).toInt(), key); });
  return combo;
}

QIcon standardIcon(QStyle::StandardPixmap which) { return QWidget().style()->standardIcon(which); }
}  // namespace

QIcon PreferencePaneGeneral::icon() const { return standardIcon(QStyle::SP_ComputerIcon); }
QString PreferencePaneGeneral::name() const { return Localized("_PreferencePanes_General"); }

bool PreferencePaneGeneral::loadNib(QWidget* view) {
  auto* form = new QFormLayout(view);
  // Qt cannot follow a desktop's dark mode switch by itself, so the appearance is always offered.
  const int tint = defaults()->contains(EmbloraCorePreference_GeneralTint) ? int(defaults()->integerForKey(EmbloraCorePreference_GeneralTint)) : -1;
  auto* appearance = new QComboBox(view);
  appearance->setObjectName(QStringLiteral("appearancePopupButton"));
  appearance->addItem(Localized("_PreferencePaneGeneral_AppearanceSystem"), -1);
  appearance->addItem(Localized("_PreferencePaneGeneral_AppearanceLight"), 0);
  appearance->addItem(Localized("_PreferencePaneGeneral_AppearanceDark"), 1);
  appearance->setCurrentIndex(std::max(0, appearance->findData(tint)));
  QObject::connect(appearance, &QComboBox::activated, appearance, [appearance](int i) {
    const int value = appearance->itemData(i).toInt();
    if (value < 0) defaults()->removeObjectForKey(EmbloraCorePreference_GeneralTint);
    else defaults()->setInteger(value, EmbloraCorePreference_GeneralTint);
  });
  form->addRow(Localized("_PreferencePaneGeneral_Appearance"), appearance);
  form->addRow(QString(), boolSetting(view, "_PreferencePaneGeneral_AutoAdjustZoom", QStringLiteral("AutoAdjustZoomLevelIsDefault"), false));
  form->addRow(QString(), boolSetting(view, "_PreferencePaneGeneral_Animate", EmbloraCorePreference_AnimateGUI, true));
  const QString pt = QStringLiteral(" pt");
  form->addRow(Localized("_PreferencePaneGeneral_CanvasWidth"), integerSetting(view, QStringLiteral("DefaultCanvasWidth"), 17, 16384, 500, pt));
  form->addRow(Localized("_PreferencePaneGeneral_CanvasHeight"), integerSetting(view, QStringLiteral("DefaultCanvasHeight"), 17, 16384, 500, pt));
  addMakerServicesConsentBoxes(form, view);
  return true;
}

QIcon PreferencePaneLayout::icon() const { return standardIcon(QStyle::SP_FileDialogDetailedView); }
QString PreferencePaneLayout::name() const { return Localized("_PreferencePanes_Layout"); }

void PreferencePaneLayout::setDefaultPreferences() { MainWindow::setStandardSubViewPlacementValuesInPreferences(); }

bool PreferencePaneLayout::loadNib(QWidget* view) {
  auto* form = new QFormLayout(view);
  const QList<QPair<QString, int>> places = {
      {Localized("_PreferencePaneLayout_LeftTop"), 0},      {Localized("_PreferencePaneLayout_LeftBottom"), 1},
      {Localized("_PreferencePaneLayout_RightTop"), 2},     {Localized("_PreferencePaneLayout_RightBottom"), 3},
      {Localized("_PreferencePaneLayout_FloatingWindow"), 4}, {Localized("_PreferencePaneLayout_NotPlaced"), 5},
  };
  for (const QString& panel : MainWindow::subViewPlacementPossibleClassNames()) {
    const QString key = MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(panel);
    const QByteArray textKey = QStringLiteral("_PreferencePaneLayout_%1").arg(panel).toLatin1();
    form->addRow(Localized(textKey.constData()), choiceSetting(view, key, places, MainWindow::subViewPlacementForSubViewClassName(panel)));
  }
  return true;
}

QIcon PreferencePaneClipboard::icon() const { return standardIcon(QStyle::SP_FileDialogContentsView); }
QString PreferencePaneClipboard::name() const { return Localized("_PreferencePanes_Clipboard"); }

bool PreferencePaneClipboard::loadNib(QWidget* view) {
  auto* form = new QFormLayout(view);
  const QString aliasingKey = QStringLiteral("CopyToClipboardAntiAliasing");
  form->addRow(Localized("_PreferencePaneClipboard_AntiAliasing"),
               choiceSetting(view, aliasingKey,
                             {{Localized("_PreferencePaneClipboard_AntiAliasingStandard"), 1},
                              {Localized("_PreferencePaneClipboard_AntiAliasingHigh"), 2},
                              {Localized("_PreferencePaneClipboard_AntiAliasingBest"), 4}},
                             defaults()->contains(aliasingKey) ? int(defaults()->integerForKey(aliasingKey)) : 2));
  form->addRow(Localized("_PreferencePaneClipboard_Resolution"),
               integerSetting(view, QStringLiteral("CopyToClipboardResolution"), 18, 1200, 72, QStringLiteral(" dpi")));
  form->addRow(QString(), boolSetting(view, "_PreferencePaneClipboard_Transparent", QStringLiteral("CopyToClipboardTransparentBackground"), true));
  return true;
}

void registerPreferencePaneClasses() {
  OVBasePreferencePane::registerPaneClass<PreferencePaneGeneral>(QStringLiteral("PreferencePaneGeneral"));
  OVBasePreferencePane::registerPaneClass<PreferencePaneLayout>(QStringLiteral("PreferencePaneLayout"));
  OVBasePreferencePane::registerPaneClass<PreferencePaneClipboard>(QStringLiteral("PreferencePaneClipboard"));
}
