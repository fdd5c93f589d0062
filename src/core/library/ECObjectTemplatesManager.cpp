/*
 * Keeps object templates as document files in two folders, one for the user's own and one for the
 * predefined set copied from the application's resources. Listing a folder only unpacks each file
 * to check it; drawing or adding a template reads the full document, uses it and tears it down
 * again. Objects cross between a template and a canvas as pasteboard data in both directions, so
 * neither side holds the other's objects. Creating or removing a user template, or installing
 * predefined ones, posts a change notification after the files are in place.
 */
#include "ECObjectTemplatesManager.h"

#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECLocalized.h"
#include "ECLogging.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "ECUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>

namespace {
const QString kInstalledVersionKey = QStringLiteral("ECObjectTemplatesManager_InstalledPredefinedVersion");
// Compared with the number stored in the user defaults. Raising it makes installations that stored
// a smaller one copy the predefined files again.
constexpr int kPredefinedTemplatesVersion = 1;
const QString kDomain = QStringLiteral("ECObjectTemplatesManager");

// The description is a localization key and is looked up here; the reason is used as passed, so
// callers localize it themselves.
ECError templateError(const char* descriptionKey, const QString& reason) {
  return ECError::make(kDomain, 1, ECLocalizedString(QString::fromLatin1(descriptionKey)), reason);
}

// Climbs from each object to its outermost group and keeps each result once, in order of first
// appearance. Two selected members of one group therefore yield that group a single time. Null
// entries are skipped.
ECBaseObjectList rootObjectsOf(const ECBaseObjectList& objects) {
  ECBaseObjectList roots;
  QSet<const ECBaseObject*> seen;
  for (const auto& object : objects) {
    if (!object) continue;
    ECBaseObjectRef root = object;
    while (ECGroupObject* parent = root->enclosingGroupObject()) root = parent->sharedAs<ECBaseObject>();
    if (root && !seen.contains(root.get())) {
      seen.insert(root.get());
      roots.append(root);
    }
  }
  return roots;
}
}  // namespace

// --- Templates ----------------------------------------------------------------------------------------------

ECObjectTemplate::ECObjectTemplate(const QString& filePath, bool isUserTemplate, const QDateTime& modificationDate)
    : m_filePath(filePath), m_isUserTemplate(isUserTemplate), m_modificationDate(modificationDate) {}

// The caller must call teardown on the returned document; the failure paths here do it themselves.
ECDocumentRef ECObjectTemplate::readDocument(ECError* error) const {
  const QFileInfo info(m_filePath);
  // Checking the size first means an oversized file is refused before any of it is unarchived.
  if (!info.isFile() || info.size() > ECObjectTemplatesManager::maxTemplateFileBytes) {
    ecSetError(error, templateError("_ObjectTemplates_Unreadable", m_filePath));
    return nullptr;
  }
  ECError readError;
  auto document = ECDocument::unarchiveDocumentFromPath(m_filePath, &readError);
  if (!document || document->isFromNewerVersion()) {
    // A document from a newer version did load, so readError has no reason to offer and the path
    // is given instead.
    ecSetError(error, templateError("_ObjectTemplates_Unreadable", document ? m_filePath : readError.localizedFailureReason));
    if (document) document->teardown();
    return nullptr;
  }
  return document;
}

// Returns a null image both when the file can't be read and when rendering yields nothing.
QImage ECObjectTemplate::createThumbnailWithMaximumSize(const QSizeF& maximumSize, float contentsScale, const QColorSpace& colorSpace) const {
  const auto document = readDocument();
  if (!document) return {};
  const auto image = ECCompositor::imageFromUnsharedObjectsContainer(document->objectsContainerRef(), maximumSize, contentsScale, 1,
                                                                     false, true, colorSpace);
  document->teardown();
  return image ? image->createCGImageRef() : QImage();
}

// --- Manager -------------------------------------------------------------------------------------------------

ECObjectTemplatesManager* ECObjectTemplatesManager::sharedObjectsTemplatesManager() {
  // Never deleted, which the background copy relies on when it captures the manager. The thread of
  // the first call becomes the manager's thread, where queued calls to it run.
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

namespace {
// Copies the built-in templates into target (any thread): whether any was copied.
bool copyPredefinedFiles(const QString& target) {
  bool copied = false;
  QDirIterator it(QStringLiteral(":/core/templates"), {QStringLiteral("*.emblora")}, QDir::Files);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString destination = QDir(target).filePath(QFileInfo(source).fileName());
    // QFile::copy refuses to overwrite, so the old copy has to go first. Any change made to a
    // predefined file under the same name is lost.
    QFile::remove(destination);
    if (QFile::copy(source, destination)) {
      // Files copied out of Qt resources are read-only; write permission lets a later installation
      // replace them.
      QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      copied = true;
    }
  }
  return copied;
}
}  // namespace

bool ECObjectTemplatesManager::needsPredefinedObjectTemplates() const {
  return ECPreferenceController::userDefaults()->integerForKey(kInstalledVersionKey) < kPredefinedTemplatesVersion;
}

// Runs after the copying, since storing the version is what makes needsPredefinedObjectTemplates
// answer false from then on. Observers are told only if at least one file was copied.
void ECObjectTemplatesManager::finishInstallingPredefinedObjectTemplates(bool copied) {
  ECPreferenceController::userDefaults()->setInteger(kPredefinedTemplatesVersion, kInstalledVersionKey);
  if (copied) ECNotificationCenter::defaultCenter()->post(ECObjectTemplatesManager_TemplatesDidChangeNotificationName, this);
}

void ECObjectTemplatesManager::copyPredefinedObjectTemplatesIfNecessary() {
  // The flag keeps this direct copy from touching the same files while a background copy is
  // running.
  if (m_installing || !needsPredefinedObjectTemplates()) return;
  createDirectoriesIfNecessary();
  finishInstallingPredefinedObjectTemplates(copyPredefinedFiles(predefinedObjectTemplatesDirectoryURL().toLocalFile()));
}

void ECObjectTemplatesManager::copyPredefinedObjectTemplatesInBackgroundIfNecessary() {
  if (m_installing || !needsPredefinedObjectTemplates()) return;
  // Set before the task starts, so a second call made while it runs returns early.
  m_installing = true;
  createDirectoriesIfNecessary();
  // The path is worked out here, so the worker thread only handles files and doesn't use the
  // preferences.
  const QString target = predefinedObjectTemplatesDirectoryURL().toLocalFile();
  // Writing each file safely waits for the disk, which on a busy one takes long: not on the launch's path.
  // The manager lives as long as the process.
  QThreadPool::globalInstance()->start([this, target] {
    const bool copied = copyPredefinedFiles(target);
    // Goes back to the manager's thread, so the flag, the user defaults and the notification are
    // not touched from the worker. The queued call needs that thread's event loop to run.
    QMetaObject::invokeMethod(
        this,
        [this, copied] {
          // Cleared before finishing, so observers of the notification already see the
          // installation as over.
          m_installing = false;
          finishInstallingPredefinedObjectTemplates(copied);
        },
        Qt::QueuedConnection);
  });
}

QList<ECObjectTemplateRef> ECObjectTemplatesManager::templatesInFolder(const QString& folder, bool user) const {
  QList<ECObjectTemplateRef> result;
  const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.") + ECDocument::fileExtension}, QDir::Files, QDir::Name);
  for (const QFileInfo& info : files) {
    // Doubles as the verdict: a file is listed only while this stays empty.
    QString problem;
    // Only the package is opened here: the objects are made when a template is drawn or added.
    if (info.size() > maxTemplateFileBytes) {
      problem = QStringLiteral("larger than %1 bytes").arg(maxTemplateFileBytes);
    } else if (!ECDocument::unpackDocumentFromPath(info.filePath(), &problem)) {
      // A failed unpack may leave no reason; without this text the file would pass the check below
      // and be listed.
      if (problem.isEmpty()) problem = QStringLiteral("not a document");
    }
    if (!problem.isEmpty()) {
      ECLogging::logFromClassName(QStringLiteral("ECObjectTemplatesManager"), 1,
                                  QStringLiteral("Skipping template %1: %2").arg(info.filePath(), problem));
      // One bad file is logged and left out; the rest of the folder is still listed.
      continue;
    }
    result.append(std::make_shared<ECObjectTemplate>(info.filePath(), user, info.lastModified()));
  }
  return result;
}

// Newest first. The folder listing comes sorted by name and the sort is stable, so templates with
// equal dates stay in name order.
QList<ECObjectTemplateRef> ECObjectTemplatesManager::userObjectTemplates() const {
  auto list = templatesInFolder(userObjectTemplatesDirectoryURL().toLocalFile(), true);
  std::stable_sort(list.begin(), list.end(), [](const ECObjectTemplateRef& a, const ECObjectTemplateRef& b) {
    return a->modificationDate() > b->modificationDate();
  });
  return list;
}

QList<ECObjectTemplateRef> ECObjectTemplatesManager::predefinedObjectTemplates() const {
  return templatesInFolder(predefinedObjectTemplatesDirectoryURL().toLocalFile(), false);
}

// Returns the object that was added, or null with the container unchanged, because each check
// comes before the first change to it.
ECBaseObjectRef ECObjectTemplatesManager::addTemplate(const ECObjectTemplateRef& objectTemplate, ECCanvasRootLayer* layer, ECError* error) {
  ECObjectsContainer* container = layer ? layer->objectsContainer() : nullptr;
  if (!objectTemplate || !container) {
    ecSetError(error, templateError("_ObjectTemplates_NotAdded", QString()));
    return nullptr;
  }
  const auto document = objectTemplate->readDocument(error);
  if (!document) return nullptr;
  // Through the clipboard form: the objects are validated again, and labels are matched among the
  // target's by identifier rather than brought along from the template's container.
  const QByteArray package = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(document->objectsContainer()->objects());
  // The package holds the objects as bytes, so the template's document is no longer needed.
  document->teardown();
  ECError readError;
  // An empty package skips the parse and ends in the same error as one without usable objects,
  // only with no reason from the reader.
  ECBaseObjectList objects = package.isEmpty() ? ECBaseObjectList() : container->objectsFromPasteboardData(package, &readError);
  if (objects.isEmpty()) {
    ecSetError(error, templateError("_ObjectTemplates_NotAdded", readError.localizedFailureReason));
    return nullptr;
  }
  // Gives the pasted objects fresh identifiers, so adding one template twice doesn't repeat them.
  ECObjectsContainer::reassignUniqueIDForPasteOrDuplicateInObjects(objects);
  ECBaseObjectRef added = objects.first();
  // Several objects are wrapped in one group, so the caller gets a single object; a lone object is
  // added without a group.
  if (objects.size() > 1) {
    auto group = std::make_shared<ECGroupObject>();
    for (const auto& o : objects) group->addSubObject(o);
    added = group;
  }
  // Tested on the finished group, so the wrapper itself is part of what the container checks.
  if (const QString problem = container->limitProblemForAddingObjects({added}); !problem.isEmpty()) {
    ecSetError(error, templateError("_ObjectTemplates_NotAdded", problem));
    return nullptr;
  }
  // Lives until the function returns, so the addition below falls within one undo group.
  ECUndoGroupGuard undoGroup(container->undoManager());
  container->addNewlyCreatedObject(added, layer);
  return added;
}

bool ECObjectTemplatesManager::removeTemplate(const ECObjectTemplateRef& objectTemplate, ECError* error) {
  // Predefined templates are refused here, before any file is touched.
  if (!objectTemplate || !objectTemplate->isUserTemplate()) {
    ecSetError(error, templateError("_ObjectTemplates_NotDeleted", ECLocalizedString(QStringLiteral("_ObjectTemplates_Reason_NotAUserTemplate"))));
    return false;
  }
  const QString path = objectTemplate->filePath();
  // Tries the trash first and deletes outright only if that fails. A file that is already gone
  // counts as a failure.
  if (!QFileInfo(path).isFile() || (!QFile::moveToTrash(path) && !QFile::remove(path))) {
    ecSetError(error, templateError("_ObjectTemplates_NotDeleted", path));
    return false;
  }
  ECNotificationCenter::defaultCenter()->post(ECObjectTemplatesManager_TemplatesDidChangeNotificationName, this);
  return true;
}

// Builds a temporary document around copies of the objects, writes it, and returns a template for
// the new file. Every exit after the document exists must tear it down.
ECObjectTemplateRef ECObjectTemplatesManager::createUserTemplateForObjects(const ECBaseObjectList& objects, ECError* error) {
  const ECBaseObjectList roots = rootObjectsOf(objects);
  if (roots.isEmpty()) {
    ecSetError(error, templateError("_ObjectTemplates_NotSaved", ECLocalizedString(QStringLiteral("_ObjectTemplates_Reason_NoObjects"))));
    return nullptr;
  }
  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* container = document->objectsContainer();
  // The clipboard form carries the labels the objects use along with them.
  ECError copyError;
  const ECBaseObjectList copies =
      container->objectsFromPasteboardData(ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(roots), &copyError);
  if (copies.isEmpty()) {
    document->teardown();
    ecSetError(error, templateError("_ObjectTemplates_NotSaved", copyError.localizedFailureReason));
    return nullptr;
  }
  for (const auto& copy : copies) container->addObject(copy);
  // Comes after all copies are in, since the size depends on everything the container holds.
  container->sizeToFit();
  const QString folder = userObjectTemplatesDirectoryURL().toLocalFile();
  // mkpath also succeeds when the folder already exists, so false means it couldn't be made.
  if (!QDir().mkpath(folder)) {
    document->teardown();
    ecSetError(error, templateError("_ObjectTemplates_NotSaved", folder));
    return nullptr;
  }
  // A fresh unique file name: nothing the user typed becomes part of a path.
  const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') + ECDocument::fileExtension);
  const auto writeError = ECDocument::writeDocumentToPath(document.get(), path);
  // Placed before the error check so that one call covers both success and failure; writeError is
  // held separately and stays usable.
  document->teardown();
  if (writeError) {
    ecSetError(error, templateError("_ObjectTemplates_NotSaved", writeError->localizedFailureReason));
    return nullptr;
  }
  // The date is read back from the written file, so it agrees with what a later folder listing
  // reports and the sorting stays consistent.
  auto created = std::make_shared<ECObjectTemplate>(path, true, QFileInfo(path).lastModified());
  ECNotificationCenter::defaultCenter()->post(ECObjectTemplatesManager_TemplatesDidChangeNotificationName, this);
  return created;
}
