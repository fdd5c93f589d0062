// Document: reading, saving, Save As and revert.

#include "Alert.h"
#include "ECAtomicFile.h"
#include "Document.h"
#include "DocumentController.h"
#include "FilePanels.h"
#include "Localized.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcEmbloraDocument, "emblora.document")

namespace {

// Gives every write failure the same description and code, so only the reason tells them apart.
ECError writeError(const QString& reason) {
  return ECError::make(ECErrorDomain::Document, 300, Localized("_Document_CouldNotWrite"), reason);
}
}  // namespace

// Loads the file's content through readFromData and answers the error, if any. It sets neither the
// document's URL nor its change count; revertDocumentToSaved, for one, clears the count itself
// after a successful read.
ECOptionalError Document::readFromUrl(const QUrl& url, const QString& type) {
  const QString path = url.toLocalFile();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return ECError::make(ECErrorDomain::Document, 200, Localized("_Document_CouldNotRead"), file.errorString());
  // Taken before the content is read: if another program writes the file meanwhile, the stamp is
  // the older one and the next save can notice the difference.
  const FileStamp stamp = FileStamp::ofFile(path);
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return ECError::make(ECErrorDomain::Document, 200, Localized("_Document_CouldNotRead"), file.errorString());
  // Set only while readFromData runs, and cleared on failure as well.
  m_urlBeingRead = url;
  ECOptionalError failed = readFromData(data, type);
  m_urlBeingRead.clear();
  if (failed) return failed;
  // Stored only after the content was accepted, so a failed read leaves the previous stamp in
  // place.
  m_fileStamp = stamp;
  return std::nullopt;
}

ECOptionalError Document::writeToUrl(const QUrl& url, const QString& type) {
  // dataOfType may fail without saying why; then the generic reason stands.
  ECError dataError;
  const std::optional<QByteArray> data = dataOfType(type, &dataError);
  if (!data || data->isEmpty()) {
    // Nothing to write is a failure: the old file must not be replaced by an empty one.
    return dataError.isError() ? dataError : writeError(Localized("_Document_NothingToWrite"));
  }
  QString why;
  if (!ECAtomicFile::writeFile(url.toLocalFile(), *data, &why)) return writeError(why);
  return std::nullopt;
}

void Document::presentError(const ECError& error, std::function<void()> completion) {
  Alert::presentError(error, m_window, std::move(completion));
}

void Document::saveDocument(QObject*) { saveDocumentWithCompletion({}); }

void Document::saveDocumentAs(QObject*) { runSaveAs({}); }

// Saves to the document's file, or asks for one when it has none. The completion may run long
// after this returns, since a question, a panel or an error may come first; true means the file
// was written.
void Document::saveDocumentWithCompletion(std::function<void(bool)> completion) {
  if (m_fileUrl.isEmpty()) {
    runSaveAs(std::move(completion));
    return;
  }
  const FileStamp onDisk = FileStamp::ofFile(m_fileUrl.toLocalFile());
  // The question comes only when both stamps are valid and differ. A file that has since been
  // deleted has no stamp to compare and is written again without asking.
  if (onDisk.isValid() && m_fileStamp.isValid() && onDisk != m_fileStamp) {
    auto* alert = new Alert;
    alert->setMessageText(Localized("_Document_ChangedOnDisk"));
    alert->addButtonWithTitle(Localized("_Document_ChangedOnDisk_SaveAnyway"));
    alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
    alert->beginSheetModalForWindow(m_window, [self = QPointer<Document>(this), completion](int response) {
      if (!self) return;
      if (response == Alert::FirstButtonReturn) self->writeAndFinish(self->m_fileUrl, self->m_fileType, false, completion);
      else if (completion) completion(false);
    });
    return;
  }
  writeAndFinish(m_fileUrl, m_fileType, false, std::move(completion));
}

void Document::runSaveAs(std::function<void(bool)> completion) {
  FilePanelRequest request;
  request.kind = FilePanelRequest::Kind::Save;
  request.window = m_window;
  request.title = Localized("_Document_SaveAs_Title");
  request.nameFilters = {Localized("_Document_FileFilter_Emblora")};
  request.defaultSuffix = QStringLiteral("emblora");
  request.proposedName = displayName();
  // An untitled document made from another file proposes that file's folder.
  const QUrl place = m_fileUrl.isEmpty() ? m_untitledSourceUrl : m_fileUrl;
  if (place.isLocalFile()) request.directory = QFileInfo(place.toLocalFile()).absolutePath();
  FilePanels::beginSave(request, [self = QPointer<Document>(this), completion](std::optional<QUrl> url) {
    if (!self) return;
    if (!url || !url->isLocalFile()) {
      if (completion) completion(false);
      return;
    }
    DocumentController* controller = DocumentController::sharedDocumentController();
    // Save As writes the controller's default type, whatever type the document was opened with.
    const QString type = controller ? controller->defaultType() : EmbloraDocumentMimeType;
    self->writeAndFinish(*url, type, true, completion);
  });
}

// Writes first and changes the document's state only on success, so a failed Save As leaves the
// document with its old URL, type, edited state and recovery copy.
void Document::writeAndFinish(const QUrl& url, const QString& type, bool isSaveAs, std::function<void(bool)> completion) {
  if (const ECOptionalError failed = writeToUrl(url, type)) {
    const ECError& error = *failed;
    qCWarning(lcEmbloraDocument) << "saving" << url.toLocalFile() << "failed:" << error.localizedFailureReason;
    ECError shown = error;
    shown.localizedDescription = LocalizedFormat("_Document_CouldNotSave", displayName());
    // The description is replaced by one naming the document, so an error without a reason keeps
    // its original description as the reason.
    if (shown.localizedFailureReason.isEmpty()) shown.localizedFailureReason = error.localizedDescription;
    presentError(shown, [completion] {
      if (completion) completion(false);
    });
    return;
  }
  if (isSaveAs) {
    m_fileType = type;
    setFileUrl(url);
  }
  // Without a new stamp the next save would take this write for a change made by another program.
  m_fileStamp = FileStamp::ofFile(url.toLocalFile());
  updateChangeCount(ChangeCleared);
  removeRecoveryCopy();
  // Comes after setFileUrl, so the controller finds the new URL on the document.
  if (isSaveAs) {
    if (DocumentController* controller = DocumentController::sharedDocumentController()) controller->noteNewRecentDocument(this);
  }
  emit didSave();
  if (completion) completion(true);
}

void Document::revertDocumentToSaved(QObject*) {
  if (m_fileUrl.isEmpty() || !isDocumentEdited()) return;
  auto* alert = new Alert;
  alert->setMessageText(LocalizedFormat("_Document_Revert_Message", displayName()));
  alert->setInformativeText(Localized("_Document_Revert_Informative"));
  alert->addButtonWithTitle(Localized("_Document_Revert_Revert"));
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  alert->beginSheetModalForWindow(m_window, [self = QPointer<Document>(this)](int response) {
    if (!self || response != Alert::FirstButtonReturn) return;
    // A failed read returns before the undo history, change count and recovery copy are touched.
    if (const ECOptionalError failed = self->readFromUrl(self->m_fileUrl, self->m_fileType)) {
      ECError shown = *failed;
      shown.localizedDescription = LocalizedFormat("_Document_CouldNotOpen", self->displayName());
      self->presentError(shown);
      return;
    }
    // The undo entries belong to the content just replaced, so they go before the document is
    // marked unedited.
    self->m_undoManager->removeAllActions();
    self->updateChangeCount(ChangeCleared);
    self->removeRecoveryCopy();
    self->documentDidRevert();
    emit self->didRevert();
  });
}
