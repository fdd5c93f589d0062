#include "ECObjectTemplatesManager.h"

#include "ECNotificationCenter.h"
#include "ECUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kInstalledVersionKey = QStringLiteral("ECObjectTemplatesManager_InstalledPredefinedVersion");
constexpr int kPredefinedTemplatesVersion = 1;
}  // namespace

ECObjectTemplatesManager* ECObjectTemplatesManager::sharedObjectsTemplatesManager() {
  static ECObjectTemplatesManager* manager = new ECObjectTemplatesManager();
  return manager;
}

QUrl ECObjectTemplatesManager::userObjectTemplatesDirectoryURL() const {
  return QUrl::fromLocalFile(ECPreferenceController::dataRootPath() + QStringLiteral("/Object Templates/My Object Templates/"));
}

QUrl ECObjectTemplatesManager::predefinedObjectTemplatesDirectoryURL() const {
  return QUrl::fromLocalFile(ECPreferenceController::dataRootPath() + QStringLiteral("/Object Templates/Predefined/"));
}

void ECObjectTemplatesManager::createDirectoriesIfNecessary() {
  QDir().mkpath(userObjectTemplatesDirectoryURL().toLocalFile());
  QDir().mkpath(predefinedObjectTemplatesDirectoryURL().toLocalFile());
}

void ECObjectTemplatesManager::copyPredefinedObjectTemplatesIfNecessary() {
  ECUserDefaults* defaults = ECPreferenceController::userDefaults();
  if (defaults->integerForKey(kInstalledVersionKey) >= kPredefinedTemplatesVersion) return;
  createDirectoriesIfNecessary();
  const QString target = predefinedObjectTemplatesDirectoryURL().toLocalFile();
  bool copied = false;
  QDirIterator it(QStringLiteral(":/core/templates"), {QStringLiteral("*.emblora")}, QDir::Files);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString destination = QDir(target).filePath(QFileInfo(source).fileName());
    QFile::remove(destination);
    if (QFile::copy(source, destination)) {
      QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      copied = true;
    }
  }
  defaults->setInteger(kPredefinedTemplatesVersion, kInstalledVersionKey);
  if (copied) ECNotificationCenter::defaultCenter()->post(ECObjectTemplatesManager_TemplatesDidChangeNotificationName, this);
}
