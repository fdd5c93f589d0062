/*
 * Fills the General, Layout and Clipboard preference panes with form rows whose controls write to
 * their settings as soon as the user changes them, so there is no apply step. Three helpers each
 * tie one control to one AppSetting: they show the stored value first and connect the signal
 * afterwards, which keeps opening a pane from writing anything through them. Each loadNib lays out
 * its rows with these helpers, and registerPreferencePaneClasses registers the panes by name.
 */
#include "PreferencePanes.h"

#include "CanvasSettings.h"
#include "Localized.h"
#include "MainWindow.h"
#include "MakerServicesPreferences.h"
#include "PlatformSettings.h"
#include "ShellSettings.h"
#include "ToolkitSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>
#include <QWidget>

namespace {
// Each control is named by the stored name of its setting.
QCheckBox* boolSetting(QWidget* parent, const char* textKey, const AppSetting& setting) {
  // The lambda keeps a reference to the setting, not a copy, so the setting must outlive the box;
  // do not pass a temporary. The same holds for the two helpers below.
  auto* box = new QCheckBox(Localized(textKey), parent);
  box->setObjectName(setting.key());
  box->setChecked(setting.boolValue());
  QObject::connect(box, &QCheckBox::toggled, box, [&setting](bool on) { setting.set(on); });
  return box;
}

QSpinBox* integerSetting(QWidget* parent, const AppSetting& setting, const QString& suffix) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(setting.key());
  // The range has to be set before the value: a new QSpinBox allows only 0 to 99 and would cut a
  // stored 300 down to 99.
  spin->setRange(int(setting.range().minimum()), int(setting.range().maximum()));
  spin->setSuffix(suffix);
  spin->setValue(int(setting.integerValue()));
  QObject::connect(spin, &QSpinBox::valueChanged, spin, [&setting](int v) { setting.set(v); });
  return spin;
}

// A pop-up bound to an integer setting (a family's member, for parts); items carry their stored values.
QComboBox* choiceSetting(QWidget* parent, const AppSetting& setting, const QStringList& parts,
                         const QList<QPair<QString, int>>& items, int current) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(setting.key(parts));
  for (const auto& [title, value] : items) combo->addItem(title, value);
  // The caller passes in the current value, and findData looks it up among the stored values, not
  // the titles.
  const int index = combo->findData(current);
  combo->setCurrentIndex(index);  // a value matching no item shows no selection
  // QComboBox sends activated only when the user picks an item, so setting the index from code
  // writes nothing. The item's data is stored, not its position, and parts is captured by value so
  // that the write reaches the same family member the control is named after.
  QObject::connect(combo, &QComboBox::activated, combo,
                   [combo, &setting, parts](int i) { setting.set(combo->itemData(i).toInt(), parts); });
  return combo;
}

// A widget without a style of its own returns the application's, so a temporary one is enough to
// reach it. The icon is returned by value and outlives the widget, but a QApplication must already
// exist.
QIcon standardIcon(QStyle::StandardPixmap which) { return QWidget().style()->standardIcon(which); }
}  // namespace

QIcon PreferencePaneGeneral::icon() const { return standardIcon(QStyle::SP_ComputerIcon); }
QString PreferencePaneGeneral::name() const { return Localized("_PreferencePanes_General"); }

bool PreferencePaneGeneral::loadNib(QWidget* view) {
  auto* form = new QFormLayout(view);
  // Qt cannot follow a desktop's dark mode switch by itself, so the appearance is always offered.
  const int tint = int(ToolkitSettings::generalTint.integerValue());
  auto* appearance = new QComboBox(view);
  appearance->setObjectName(QStringLiteral("appearancePopupButton"));
  appearance->addItem(Localized("_PreferencePaneGeneral_AppearanceSystem"), -1);
  appearance->addItem(Localized("_PreferencePaneGeneral_AppearanceLight"), 0);
  appearance->addItem(Localized("_PreferencePaneGeneral_AppearanceDark"), 1);
  // A stored value that matches no item makes findData return -1, which max turns into 0, the
  // System entry. Unlike choiceSetting, this control therefore never shows an empty selection.
  appearance->setCurrentIndex(std::max(0, appearance->findData(tint)));
  QObject::connect(appearance, &QComboBox::activated, appearance, [appearance](int i) {
    // System is not stored as -1: the setting is removed, so no explicit choice remains. Light and
    // Dark are stored as 0 and 1.
    const int value = appearance->itemData(i).toInt();
    if (value < 0)
      ToolkitSettings::generalTint.remove();
    else
      ToolkitSettings::generalTint.set(value);
  });
  form->addRow(Localized("_PreferencePaneGeneral_Appearance"), appearance);
  form->addRow(QString(), boolSetting(view, "_PreferencePaneGeneral_AutoAdjustZoom",
                                      CanvasSettings::autoAdjustZoomLevelIsDefault));
  form->addRow(QString(), boolSetting(view, "_PreferencePaneGeneral_Animate", PlatformSettings::animateInterface));
  const QString pt = QStringLiteral(" pt");
  form->addRow(Localized("_PreferencePaneGeneral_CanvasWidth"),
               integerSetting(view, ShellSettings::defaultCanvasWidth, pt));
  form->addRow(Localized("_PreferencePaneGeneral_CanvasHeight"),
               integerSetting(view, ShellSettings::defaultCanvasHeight, pt));
  addMakerServicesConsentBoxes(form, view);
  return true;
}

QIcon PreferencePaneLayout::icon() const { return standardIcon(QStyle::SP_FileDialogDetailedView); }
QString PreferencePaneLayout::name() const { return Localized("_PreferencePanes_Layout"); }

void PreferencePaneLayout::setDefaultPreferences() { MainWindow::setStandardSubViewPlacementValuesInPreferences(); }

bool PreferencePaneLayout::loadNib(QWidget* view) {
  auto* form = new QFormLayout(view);
  using P = PanelPlacement;
  // One list serves all panel rows. The items carry the enum's numeric values, so reordering the
  // rows here does not change what is stored.
  const QList<QPair<QString, int>> places = {
      {Localized("_PreferencePaneLayout_LeftTop"), int(P::LeftTop)},
      {Localized("_PreferencePaneLayout_LeftBottom"), int(P::LeftBottom)},
      {Localized("_PreferencePaneLayout_RightTop"), int(P::RightTop)},
      {Localized("_PreferencePaneLayout_RightBottom"), int(P::RightBottom)},
      {Localized("_PreferencePaneLayout_FloatingWindow"), int(P::FloatingWindow)},
      {Localized("_PreferencePaneLayout_NotPlaced"), int(P::NotPlaced)},
  };
  // MainWindow decides which panels get a row. The label's key is built from the panel's class
  // name, so a new panel also needs a text under that key. The name is passed as the part too,
  // which gives each panel its own stored placement within one setting.
  for (const QString& panel : MainWindow::subViewPlacementPossibleClassNames()) {
    const QByteArray textKey = QStringLiteral("_PreferencePaneLayout_%1").arg(panel).toLatin1();
    form->addRow(Localized(textKey.constData()),
                 choiceSetting(view, ShellSettings::panelPlacement, {panel}, places,
                               int(MainWindow::subViewPlacementForSubViewClassName(panel))));
  }
  return true;
}

QIcon PreferencePaneClipboard::icon() const { return standardIcon(QStyle::SP_FileDialogContentsView); }
QString PreferencePaneClipboard::name() const { return Localized("_PreferencePanes_Clipboard"); }

bool PreferencePaneClipboard::loadNib(QWidget* view) {
  auto* form = new QFormLayout(view);
  const AppSetting& aliasing = ShellSettings::copyToClipboardAntiAliasing;
  // The stored values are 1, 2 and 4, not positions: choosing the third item stores 4. A stored 3
  // would match no item and leave the pop-up without a selection.
  form->addRow(Localized("_PreferencePaneClipboard_AntiAliasing"),
               choiceSetting(view, aliasing, {},
                             {{Localized("_PreferencePaneClipboard_AntiAliasingStandard"), 1},
                              {Localized("_PreferencePaneClipboard_AntiAliasingHigh"), 2},
                              {Localized("_PreferencePaneClipboard_AntiAliasingBest"), 4}},
                             int(aliasing.integerValue())));
  form->addRow(Localized("_PreferencePaneClipboard_Resolution"),
               integerSetting(view, ShellSettings::copyToClipboardResolution, QStringLiteral(" dpi")));
  form->addRow(QString(), boolSetting(view, "_PreferencePaneClipboard_Transparent",
                                      ShellSettings::copyToClipboardTransparentBackground));
  return true;
}

// Each string repeats its class name and has to be kept in step by hand if a class is renamed.
void registerPreferencePaneClasses() {
  OVBasePreferencePane::registerPaneClass<PreferencePaneGeneral>(QStringLiteral("PreferencePaneGeneral"));
  OVBasePreferencePane::registerPaneClass<PreferencePaneLayout>(QStringLiteral("PreferencePaneLayout"));
  OVBasePreferencePane::registerPaneClass<PreferencePaneClipboard>(QStringLiteral("PreferencePaneClipboard"));
}
