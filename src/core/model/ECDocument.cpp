/*
 * Ties a document to the container of its objects and gives the process one private temporary
 * folder. The container points back at its document, so the constructor, destructor and
 * setObjectsContainer set or clear that link as ownership changes. The measurement unit is set by
 * key, which leads to the clamping store, and registers its own undo step. The temporary folder is
 * shared by the whole process, and the functions that touch it hold one mutex while they do.
 */
#include "ECDocument.h"

#include "ECExportControllerJobContainer.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

namespace {
QMutex& tempMutex() {
  static QMutex m;
  return m;
}
std::unique_ptr<QTemporaryDir>& tempDir() {
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}
}  // namespace

const ECClassInfo& ECDocument::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<ECDocument>("ECDocument", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<ECDocument>(); })
          .accessor<int>(
              "measurementUnit", [](const ECDocument& d) { return d.m_measurementUnit; },
              [](ECDocument& d, const int& u) { d.storeMeasurementUnit(u); },
              {.flags = ECPropertyArchived | ECPropertyCopied, .minValue = 0, .maxValue = 4})
          .build();
  return *info;
}

ECDocument::ECDocument() : m_container(std::make_shared<ECObjectsContainer>()) { m_container->setDocument(this); }

ECDocument::~ECDocument() {
  if (m_exportJobContainer) m_exportJobContainer->setDocument(nullptr);
  // The container can outlive this document or belong to another one by now, so only a link that
  // still points here is cleared.
  if (m_container && m_container->document() == this) m_container->setDocument(nullptr);
}

void ECDocument::initTempPath() {
  QMutexLocker locker(&tempMutex());
  auto& dir = tempDir();
  // A valid folder is kept, so repeated calls do nothing; a failed one is replaced by a new
  // attempt.
  if (dir && dir->isValid()) return;
  dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/emblora-XXXXXX"));
  if (dir->isValid()) {
    QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

void ECDocument::teardownTempPath() {
  QMutexLocker locker(&tempMutex());
  auto& dir = tempDir();
  if (dir) dir->remove();
  dir.reset();
}

QUrl ECDocument::urlToTemporaryDirectory() {
  // Must come before the lock: initTempPath takes the same non-recursive mutex and would deadlock
  // under it. A teardown can run between the two, hence the second check below.
  initTempPath();
  QMutexLocker locker(&tempMutex());
  const auto& dir = tempDir();
  if (!dir || !dir->isValid()) return {};
  return QUrl::fromLocalFile(dir->path());
}

ECRef<ECDocument> ECDocument::configuredDocumentWithEmptyObjectsContainer() {
  // A fresh container already has the defaults new documents start with.
  return std::make_shared<ECDocument>();
}

void ECDocument::setObjectsContainer(const ECRef<ECObjectsContainer>& container) {
  if (!container || container == m_container) return;
  if (m_container && m_container->document() == this) m_container->setDocument(nullptr);
  m_container = container;
  m_container->setDocument(this);
}

std::optional<ECPrintInfo> ECDocument::createPrintInfoFromPrintInfoData() const {
  if (m_printInfoData.isEmpty()) return std::nullopt;
  return ECPrintInfo::fromVariantMap(m_printInfoData);
}

void ECDocument::setPrintInfoDataFromPrintInfo(const ECPrintInfo& info) { m_printInfoData = info.toVariantMap(); }

void ECDocument::storeMeasurementUnit(int unit) { m_measurementUnit = std::clamp(unit, 0, 4); }

void ECDocument::setMeasurementUnit(int unit, ECUndoManager* withUndoManager) {
  // Compared after the set because the stored value may be clamped: asking for 9 while the unit is
  // 4 leaves 4, and no undo step is registered.
  const int old = m_measurementUnit;
  setValueForKey(QStringLiteral("measurementUnit"), unit);
  if (m_measurementUnit == old || !withUndoManager) return;
  // The undo step keeps neither the document nor the manager alive. Undoing passes the same
  // manager on, so the opposite change is registered in turn; if the manager is gone, the unit
  // changes without undo.
  ECWeak<ECObject> weakSelf = weak_from_this();
  QPointer<ECUndoManager> manager = withUndoManager;
  withUndoManager->registerUndoWithTarget(
      this,
      [weakSelf, old, manager] {
        if (auto self = std::static_pointer_cast<ECDocument>(weakSelf.lock())) self->setMeasurementUnit(old, manager.data());
      },
      QStringLiteral("measurementUnit"));
}

void ECDocument::teardown() {
  if (m_container) m_container->teardown();
  if (m_exportJobContainer) m_exportJobContainer->teardown();
  ECObject::teardown();
}

ECError ECDocument::newerVersionError() {
  return ECError::make(ECErrorDomain::Document, 100, ECLocalizedString(QStringLiteral("_MyDocument_CouldNotOpen")),
                       ECLocalizedString(QStringLiteral("_MyDocument_NewerVersion")));
}
