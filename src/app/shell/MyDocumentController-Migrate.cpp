/*
 * Brings the user's filter presets and object templates over from the previous version's
 * container. A stored flag lets the whole sequence through once; each of the two steps then works
 * out its source and target folders, gives up if there is nothing to copy, makes the target folder
 * and hands over to one shared copy helper. The steps are independent, so one ending early does
 * not stop the other.
 */
#include "MyDocumentController.h"

#include "ECFilterPreset.h"
#include "ECObjectTemplatesManager.h"
#include "ShellSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace {
// Copies the files with exactly this extension; existing targets stay as they are.
void copyFilesWithExtension(const QString& sourcePath, const QString& targetPath, const QString& extension) {
  if (sourcePath.isEmpty() || targetPath.isEmpty()) return;
  const QDir source(sourcePath);
  const QFileInfoList entries = source.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
  if (entries.isEmpty()) return;
  for (const QFileInfo& entry : entries) {
    // The suffix is what follows the last dot, compared with case: "a.b.emblora" matches
    // "emblora", "a.EMBLORA" does not.
    if (entry.suffix() != extension) continue;
    const QString target = QDir(targetPath).filePath(entry.fileName());
    if (QFileInfo::exists(target)) continue;
    QFile::copy(entry.absoluteFilePath(), target);
  }
}
}  // namespace

QString MyDocumentController::pathToRealHomeFolder() {
  // Asks the user database first, because QDir::homePath() follows the HOME variable, which can
  // point elsewhere.
  const struct passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_dir) return QDir::homePath();
  return QString::fromUtf8(entry->pw_dir);
}

QString MyDocumentController::previousVersionContainerPath() {
  const QString configured = ShellSettings::previousVersionContainerFolder.stringValue();
  // A configured folder is used exactly as stored, with no check that it exists.
  if (!configured.isEmpty()) return configured;
  return pathToRealHomeFolder() + QStringLiteral("/Library/Containers/net.kelvaro.emblora2/");
}

void MyDocumentController::migrateDataFromEmblora2IfNecessary() {
  if (ShellSettings::didMigratePresetsAndTemplates.boolValue()) return;
  // Marked before copying, so the migration runs at most once whatever happens next.
  ShellSettings::didMigratePresetsAndTemplates.set(true);
  migrateFilterPresetsFromEmblora2();
  migrateObjectTemplatesFromEmblora2();
}

void MyDocumentController::migrateFilterPresetsFromEmblora2() {
  const QString source = previousVersionContainerPath() + QStringLiteral("/Data/Library/Application Support/Emblora 2/Filter Presets/My Presets/");
  const QString target = ECFilterPreset::urlForUserSavedFilterPresets().toLocalFile();
  // A missing source folder lists as empty too, so no target folder is made without files to copy.
  // The target is empty when its URL is not a local file.
  if (QDir(source).entryList(QDir::Files).isEmpty() || target.isEmpty()) return;
  QDir().mkpath(target);
  copyFilesWithExtension(source, target, QStringLiteral("embloraFilterPreset"));
}

void MyDocumentController::migrateObjectTemplatesFromEmblora2() {
  const QString source =
      previousVersionContainerPath() + QStringLiteral("/Data/Library/Application Support/Emblora 2/Object Templates/My Object Templates/");
  auto* manager = ECObjectTemplatesManager::sharedObjectsTemplatesManager();
  const QString target = manager->userObjectTemplatesDirectoryURL().toLocalFile();
  if (QDir(source).entryList(QDir::Files).isEmpty() || target.isEmpty()) return;
  // Has to come before the copy: QFile::copy() does not create folders.
  manager->createDirectoriesIfNecessary();
  copyFilesWithExtension(source, target, QStringLiteral("emblora"));
}
