// Embedded documents: a copy of a document file, a link to one, or a new empty document. A document never
// embeds itself: a link to its own file and a copy or link that leads back to it are refused.
#include "CanvasFileReading.h"
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "MyDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {
// Into the selection's group, standard size, centred; no properties copied.
ECObjectPlacementFlags embedFlags() {
  ECObjectPlacementFlags flags;
  flags.addToCurrentSelectionsSuperObject = true;
  flags.setStandardSize = true;
  flags.centerInCanvasVisibleRect = true;
  return flags;
}

ECError embedError(const char* reasonKey, const QString& path = {}) {
  return ECError::make(MyDocumentErrorDomain, MyDocumentErrorCode::CouldNotOpen,
                       LocalizedFormat("_Embed_CouldNotEmbed", QFileInfo(path).fileName()), Localized(reasonKey));
}

bool isSameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

constexpr int kMaxLinkDepth = 8;

// Whether document, whose file lies in folder, embeds or links (through any chain of embeds and links) the
// file at target. Links are followed to a depth of 8 with a visited set, as the engine draws them.
bool documentLeadsToFile(const ECDocument& document, const QString& folder, const QString& target, int depth, QSet<QString>& visited) {
  if (depth > kMaxLinkDepth || !document.objectsContainerRef()) return false;
  for (const auto& o : document.objectsContainerRef()->allObjectsIncludingSubObjects()) {
    const auto* embed = dynamic_cast<const ECEmbeddedDocumentObject*>(o.get());
    if (!embed) continue;
    const QUrl link = embed->fileURL();
    if (!link.isEmpty()) {
      const QString raw = link.isLocalFile() ? link.toLocalFile() : link.path();
      const QString path = QDir::isAbsolutePath(raw) ? raw : QDir(folder).absoluteFilePath(raw);
      if (isSameFile(path, target)) return true;
      const QString key = QFileInfo(path).canonicalFilePath();
      if (key.isEmpty() || visited.contains(key)) continue;
      visited.insert(key);
      if (const auto linked = ECDocument::unarchiveDocumentFromPath(path)) {
        const bool leads = documentLeadsToFile(*linked, QFileInfo(path).absolutePath(), target, depth + 1, visited);
        linked->teardown();
        if (leads) return true;
      }
    } else if (const auto inner = embed->embeddedDocument()) {
      if (documentLeadsToFile(*inner, folder, target, depth + 1, visited)) return true;
    }
  }
  return false;
}

// A copy or link of the document at path that would lead back to this document's own file.
bool leadsBackTo(const ECDocument& read, const QString& path, const QString& ownFile) {
  if (ownFile.isEmpty()) return false;
  QSet<QString> visited;
  return documentLeadsToFile(read, QFileInfo(path).absolutePath(), ownFile, 0, visited);
}
}  // namespace

void MyDocument::embedDocumentObject(const ECRef<ECBaseObject>& object) {
  addNewObject(object, embedFlags());
  selectAndReveal(object, false);
}

bool MyDocument::addEmbeddedDocumentFromURL(const QUrl& url, std::optional<QPointF> dropPoint, ECError* error) {
  // Pasted and dropped documents go to the top level, as every pasted object does.
  return embedCopyOfDocumentAtURL(url, dropPoint, false, error);
}

bool MyDocument::embedCopyOfDocumentAtURL(const QUrl& url, std::optional<QPointF> dropPoint, bool intoSelectionsGroup, ECError* error) {
  ECObjectsContainer* container = objectsContainer();
  if (!container || !url.isLocalFile()) return false;
  const QString path = url.toLocalFile();
  const ECRef<ECDocument> read = CanvasFileReading::readDocumentFileToEmbed(path, error);
  if (!read) return false;
  if (leadsBackTo(*read, path, fileUrl().toLocalFile())) {
    read->teardown();
    ecSetError(error, embedError("_Embed_LinkToItself", path));
    return false;
  }
  ECUndoGroupGuard group(container->undoManager());
  auto object = std::make_shared<ECEmbeddedDocumentObject>(container);
  if (const ECOptionalError refused = object->setEmbeddedDocument(read)) {
    read->teardown();
    ecSetError(error, *refused);
    return false;
  }
  ECObjectPlacementFlags flags = embedFlags();
  flags.addToCurrentSelectionsSuperObject = intoSelectionsGroup;
  addNewObject(object, flags, dropPoint);
  selectAndReveal(object, false);
  return true;
}

void MyDocument::embedAsCopy(QObject*) {
  const QStringList filters{Localized("_Embed_FilterDocuments") + QStringLiteral(" (*.emblora)")};
  QPointer<MyDocument> self(this);
  FilePanels::beginOpen(openPanelRequest(Localized("_Embed_OpenPanelMessage"), filters), [self](const QList<QUrl>& urls) {
    if (!self || urls.isEmpty()) return;
    ECError error;
    if (!self->embedCopyOfDocumentAtURL(urls.first(), std::nullopt, true, &error)) self->showErrorSheet(error);
  });
}

void MyDocument::embedAsFileLink(QObject*) {
  const QStringList filters{Localized("_Embed_FilterDocuments") + QStringLiteral(" (*.emblora)")};
  QPointer<MyDocument> self(this);
  FilePanels::beginOpen(openPanelRequest(Localized("_Embed_LinkPanelMessage"), filters), [self](const QList<QUrl>& urls) {
    if (!self || urls.isEmpty() || !urls.first().isLocalFile() || !self->objectsContainer()) return;
    const QString path = urls.first().toLocalFile();
    if (isSameFile(path, self->fileUrl().toLocalFile())) {
      self->showErrorSheet(embedError("_Embed_LinkToItself", path));
      return;
    }
    // The link is read as a document when it is drawn; one that cannot be read now is refused up front.
    ECError readError;
    const ECRef<ECDocument> linked = CanvasFileReading::readDocumentFileToEmbed(path, &readError);
    if (!linked) {
      self->showErrorSheet(readError);
      return;
    }
    const bool loops = leadsBackTo(*linked, path, self->fileUrl().toLocalFile());
    linked->teardown();
    if (loops) {
      self->showErrorSheet(embedError("_Embed_LinkToItself", path));
      return;
    }
    ECUndoGroupGuard group(self->objectsContainer()->undoManager());
    auto object = std::make_shared<ECEmbeddedDocumentObject>(self->objectsContainer());
    if (const ECOptionalError refused = object->setFileURL(QUrl::fromLocalFile(path))) {
      self->showErrorSheet(*refused);
      return;
    }
    self->embedDocumentObject(object);
  });
}

void MyDocument::embedNewEmpty(QObject*) {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return;
  ECUndoGroupGuard group(container->undoManager());
  auto object = std::make_shared<ECEmbeddedDocumentObject>(container);
  const ECRef<ECDocument> empty = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  if (object->setEmbeddedDocument(empty)) return;
  embedDocumentObject(object);
}
