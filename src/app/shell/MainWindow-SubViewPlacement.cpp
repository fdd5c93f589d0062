// Where each side panel goes: the placement settings (PanelPlacement's codes) and their live observation.

#include "MainWindow.h"
#include "ShellSettings.h"
#include "UserDefaults.h"

QString MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(const QString& className) {
  return ShellSettings::panelPlacement.key({className});
}

PanelPlacement MainWindow::subViewPlacementForSubViewClassName(const QString& className) {
  // Missing reads as the panel's default, so a fresh settings file never stacks every panel at code 0;
  // a value outside 0…5 (written from outside the application) reads the same way.
  const int fallback = int(defaultSubViewPlacementForSubViewClassName(className));
  return panelPlacementFromCode(ShellSettings::panelPlacement.integerValue({className}, fallback))
      .value_or(PanelPlacement(fallback));
}

PanelPlacement MainWindow::defaultSubViewPlacementForSubViewClassName(const QString& className) {
  const PanelDeclaration* panel = PanelTable::named(className);
  return panel && panel->role == PanelRole::Side ? panel->placement : PanelPlacement::LeftTop;
}

QStringList MainWindow::subViewPlacementPossibleClassNames() { return PanelTable::sidePanelNames(); }

void MainWindow::setStandardSubViewPlacementValuesInPreferences() {
  for (const QString& name : subViewPlacementPossibleClassNames()) {
    if (!ShellSettings::panelPlacement.isStored({name}))
      ShellSettings::panelPlacement.set(int(defaultSubViewPlacementForSubViewClassName(name)), {name});
  }
}

bool MainWindow::isPanelPlaced(const QString& className) {
  return subViewPlacementForSubViewClassName(className) != PanelPlacement::NotPlaced;
}

void MainWindow::setPanelPlaced(const QString& className, bool placed) {
  const PanelDeclaration* panel = PanelTable::named(className);
  if (!panel || panel->role != PanelRole::Side || placed == isPanelPlaced(className)) return;
  ShellSettings::panelPlacement.set(int(placed ? panel->shownAt : PanelPlacement::NotPlaced), {className});
}

void MainWindow::initSubViewPlacementObserving() {
  if (m_observingPlacements) return;
  m_observingPlacements = true;
  connect(UserDefaults::standardUserDefaults(), &ECUserDefaults::valueChanged, this, [this](const QString& key) {
    if (key.startsWith(ShellSettings::panelPlacement.key())) subViewPlacementKeyDidChange(key);
  });
}

void MainWindow::teardownsSubViewPlacementObserving() {
  if (!m_observingPlacements) return;
  m_observingPlacements = false;
  disconnect(UserDefaults::standardUserDefaults(), &ECUserDefaults::valueChanged, this, nullptr);
  m_lastUsedPlacements.clear();
}

void MainWindow::subViewPlacementKeyDidChange(const QString& key) {
  if (m_tornDown) return;
  const QString className = key.mid(ShellSettings::panelPlacement.key().size());
  if (!subViewPlacementPossibleClassNames().contains(className)) return;
  const auto recorded = m_lastUsedPlacements.constFind(key);
  // What counts is the placement the structure would use: writing the value it already has, or removing
  // a setting whose default is in use, rebuilds nothing.
  if (recorded != m_lastUsedPlacements.constEnd() && *recorded == subViewPlacementForSubViewClassName(className)) return;
  updateContentViewStructure();
}
