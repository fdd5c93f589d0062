// Where each side panel goes: the placement settings and their live observation. Codes: 0 left top,
// 1 left bottom, 2 right top, 3 right bottom, 4 a floating window of its own, 5 not placed.

#include "MainWindow.h"
#include "ShellSettings.h"
#include "UserDefaults.h"

QString MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(const QString& className) {
  return ShellSettings::panelPlacement.key({className});
}

int MainWindow::subViewPlacementForSubViewClassName(const QString& className) {
  // Missing reads as the panel's default, so a fresh settings file never stacks every panel at code 0;
  // a value outside 0…5 (written from outside the application) reads the same way.
  return int(
      ShellSettings::panelPlacement.integerValue({className}, defaultSubViewPlacementForSubViewClassName(className)));
}

int MainWindow::defaultSubViewPlacementForSubViewClassName(const QString& className) {
  if (className == QLatin1String("StylePresetsContentView")) return 1;
  if (className == QLatin1String("InspectorContentView")) return 2;
  if (className == QLatin1String("StylesContentView")) return 5;
  return 0;
}

QStringList MainWindow::subViewPlacementPossibleClassNames() {
  return {QStringLiteral("LayersContentView"), QStringLiteral("InspectorContentView"), QStringLiteral("StylesContentView"),
          QStringLiteral("StylePresetsContentView")};
}

void MainWindow::setStandardSubViewPlacementValuesInPreferences() {
  for (const QString& name : {QStringLiteral("LayersContentView"), QStringLiteral("StylePresetsContentView"),
                              QStringLiteral("InspectorContentView"), QStringLiteral("StylesContentView")}) {
    if (!ShellSettings::panelPlacement.isStored({name}))
      ShellSettings::panelPlacement.set(defaultSubViewPlacementForSubViewClassName(name), {name});
  }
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
