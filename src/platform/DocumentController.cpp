/*
 * Keeps the list of open documents and the table of document types, and carries out new, open and
 * quit on them. Opening first looks for a document that already has the file, then finds the type,
 * has its factory make a document, reads the file and only then adds the document to the list.
 * Quitting runs from terminate through the prompts for edited documents to finishTermination,
 * which closes what is left and ends the event loop. terminateWithoutPrompts writes recovery
 * copies in place of the prompts.
 */
#include "DocumentController.h"

#include "Alert.h"
#include "Document.h"
#include "FilePanels.h"
#include "Localized.h"
#include "WindowActivity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWidget>

namespace {
// Becomes null by itself when the controller is destroyed. While one exists, a second controller
// does not replace it.
QPointer<DocumentController> g_shared;

// Resolves symbolic links and "..", so two ways of writing one file compare equal.
// canonicalFilePath is empty for a file that does not exist; the cleaned absolute path stands in
// for it.
QString canonicalOrAbsolute(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
}  // namespace

DocumentController::DocumentController(QObject* parent) : QObject(parent) {
  if (!g_shared) g_shared = this;
}

DocumentController::~DocumentController() {
  // The destroyed handlers capture this and change m_documents, so they are cut before the list
  // goes. The documents themselves are not deleted here.
  for (Document* d : m_documents) disconnect(d, nullptr, this, nullptr);
}

DocumentController* DocumentController::sharedDocumentController() { return g_shared; }

void DocumentController::addDocument(Document* document) {
  if (!document || m_documents.contains(document)) return;
  m_documents.append(document);
  if (document->fileUrl().isEmpty()) document->displayName();  // untitled numbers go by order of arrival
  // By the time destroyed is emitted the Document part is gone, so the pointer is only compared,
  // never followed, and documentRemoved is not emitted.
  connect(document, &QObject::destroyed, this, [this, document] { m_documents.removeAll(document); });
  emit documentAdded(document);
}

void DocumentController::removeDocument(Document* document) {
  // A document that is not in the list is ignored, so removing one twice emits documentRemoved
  // once.
  if (!m_documents.removeAll(document)) return;
  emit documentRemoved(document);
}

// Both paths are resolved at each call, so a file opened through a link is found under its real
// name too. Untitled documents never match.
Document* DocumentController::documentForURL(const QUrl& url) const {
  if (!url.isLocalFile()) return nullptr;
  const QString wanted = canonicalOrAbsolute(url.toLocalFile());
  for (Document* d : m_documents) {
    if (d->fileUrl().isLocalFile() && canonicalOrAbsolute(d->fileUrl().toLocalFile()) == wanted) return d;
  }
  return nullptr;
}

Document* DocumentController::currentDocument() const { return documentForWindow(WindowActivity::instance()->mainWindow()); }

Document* DocumentController::documentForWindow(const QWidget* widget) const {
  if (!widget) return nullptr;
  // Goes up to the top-level window, so any widget inside a document window finds its document.
  const QWidget* top = widget->window();
  for (Document* d : m_documents) {
    if (d->window() && d->window() == top) return d;
  }
  return nullptr;
}

bool DocumentController::hasEditedDocuments() const {
  for (const Document* d : m_documents) {
    if (d->isDocumentEdited()) return true;
  }
  return false;
}

// The order of registration matters: the first writable type becomes the default, and where
// several types fit a file the first one registered wins.
void DocumentController::registerDocumentType(const QString& mimeType, Factory factory, bool readable, bool writable,
                                              const QStringList& suffixes, ContentTest contentTest) {
  m_types.append(DocumentType{mimeType, std::move(factory), readable, writable, suffixes, std::move(contentTest)});
}

QString DocumentController::defaultType() const {
  for (const DocumentType& t : m_types) {
    if (t.writable) return t.mimeType;
  }
  return EmbloraDocumentMimeType;
}

QStringList DocumentController::readableTypes() const {
  QStringList types;
  for (const DocumentType& t : m_types) {
    if (t.readable) types << t.mimeType;
  }
  return types;
}

// Goes from cheap to costly: the registered suffixes, the MIME database by file name, then the
// first contentTestBytes of the file by the types' own tests and last by the database. Empty when
// no readable type fits or the file cannot be opened.
QString DocumentController::typeForContentsOfURL(const QUrl& url) const {
  const QString path = url.toLocalFile();
  const QString suffix = QFileInfo(path).suffix().toLower();
  for (const DocumentType& t : m_types) {
    if (t.readable && t.suffixes.contains(suffix, Qt::CaseInsensitive)) return t.mimeType;
  }
  const QMimeDatabase database;
  const auto registered = [&](const QMimeType& mime) -> QString {
    for (const DocumentType& t : m_types) {
      // Returns the registered name and not that of the more specific type found, because
      // makeDocumentOfType looks for an exact match.
      if (t.readable && (mime.name() == t.mimeType || mime.inherits(t.mimeType))) return t.mimeType;
    }
    return {};
  };
  if (QString type = registered(database.mimeTypeForFile(path, QMimeDatabase::MatchExtension)); !type.isEmpty()) return type;
  // Our own tests before the database's guess from the contents: they also work where the system's MIME
  // database knows no Emblora type (nothing installed), and a document is a ZIP file to the database.
  QFile file(path);
  // isFile comes before open, so folders are turned away and a named pipe cannot block the open.
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = file.read(contentTestBytes);
  for (const DocumentType& t : m_types) {
    if (t.readable && t.contentTest && t.contentTest(head)) return t.mimeType;
  }
  return registered(database.mimeTypeForData(head));
}

// The new document is not in the list yet: the caller adds it, or deletes it when reading fails.
Document* DocumentController::makeDocumentOfType(const QString& type) const {
  for (const DocumentType& t : m_types) {
    if (t.mimeType == type && t.factory) return t.factory();
  }
  return nullptr;
}

Document* DocumentController::makeUntitledDocumentOfType(const QString& type) {
  const QString wanted = type.isEmpty() ? defaultType() : type;
  Document* document = makeDocumentOfType(wanted);
  if (!document) return nullptr;
  document->setFileType(wanted);
  addDocument(document);
  return document;
}

void DocumentController::newDocument(QObject*) {
  if (Document* document = makeUntitledDocumentOfType()) document->showWindows();
}

// The completion, if there is one, is called once on every path and before this method returns.
// wasOpen is true only when the file already had a document, which is then not read again.
void DocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, OpenCompletion completion) {
  const auto finish = [&](Document* document, bool wasOpen, const ECOptionalError& error) {
    if (completion) completion(document, wasOpen, error);
  };
  const QString name = QFileInfo(url.toLocalFile()).completeBaseName();
  if (!url.isLocalFile()) {
    finish(nullptr, false,
           ECError::make(DocumentControllerErrors::Domain, DocumentControllerErrors::NotLocal,
                         LocalizedFormat("_Document_CouldNotOpen", url.fileName()),
                         Localized("_DocumentController_NotLocal")));
    return;
  }
  if (Document* open = documentForURL(url)) {
    if (display) open->showWindows();
    finish(open, true, std::nullopt);
    return;
  }
  const QString type = typeForContentsOfURL(url);
  Document* document = type.isEmpty() ? nullptr : makeDocumentOfType(type);
  if (!document) {
    finish(
        nullptr, false,
        ECError::make(DocumentControllerErrors::Domain, DocumentControllerErrors::UnknownType,
                      LocalizedFormat("_Document_CouldNotOpen", name), Localized("_DocumentController_UnknownType")));
    return;
  }
  // The document is not in the list yet, so after a failed read it can be deleted outright without
  // any signal from the controller.
  if (const ECOptionalError failed = document->readFromUrl(url, type)) {
    delete document;
    const ECError& error = *failed;
    ECError shown = error;
    shown.localizedDescription = LocalizedFormat("_Document_CouldNotOpen", name);
    // The description now says which file could not be opened, so the original one moves to the
    // reason if that is empty; a reason already given is kept.
    if (shown.localizedFailureReason.isEmpty()) shown.localizedFailureReason = error.localizedDescription;
    finish(nullptr, false, shown);
    return;
  }
  document->setFileType(type);
  // The URL is set before addDocument, which would otherwise give the document an untitled number,
  // and before documentAdded tells listeners about it.
  document->setFileUrl(QUrl::fromLocalFile(canonicalOrAbsolute(url.toLocalFile())));
  addDocument(document);
  noteNewRecentDocumentURL(document->fileUrl());
  if (display) document->showWindows();
  finish(document, false, std::nullopt);
}

void DocumentController::presentOpenError(const ECError& error) {
  Alert::presentError(error, WindowActivity::instance()->mainWindow());
}

void DocumentController::openDocument(QObject*) {
  FilePanelRequest request;
  request.kind = FilePanelRequest::Kind::Open;
  request.window = WindowActivity::instance()->mainWindow();
  request.title = Localized("_DocumentController_Open_Title");
  // Any file may be chosen: one without a suffix is known by its contents.
  request.nameFilters = {Localized("_Document_FileFilter_Emblora"), Localized("_Document_FileFilter_SVG"),
                         Localized("_Document_FileFilter_All")};
  FilePanels::beginOpen(request, [self = QPointer<DocumentController>(this)](const QList<QUrl>& urls) {
    if (!self) return;
    // Each file is opened on its own, so one that fails shows its error and the rest still open.
    for (const QUrl& url : urls) {
      self->openDocumentWithContentsOfURL(url, true, [self](Document*, bool, const ECOptionalError& error) {
        if (self && error) self->presentOpenError(*error);
      });
    }
  });
}

// Without edited documents the quit goes ahead at once, with one that document's own save prompt
// decides, and with two or more an alert offers review, discard or cancel. m_terminating makes
// further quit requests do nothing while a prompt is up.
void DocumentController::terminate(QObject*) {
  if (m_terminating) return;
  QList<QPointer<Document>> edited;
  for (Document* d : m_documents) {
    if (d->isDocumentEdited()) edited << d;
  }
  if (edited.isEmpty()) {
    finishTermination();
    return;
  }
  if (edited.size() == 1) {
    // Set before the call, because a completion that ran at once would clear the flag first and
    // leave it stuck at true.
    m_terminating = true;
    edited.first()->canCloseDocument([self = QPointer<DocumentController>(this)](bool mayClose) {
      if (!self) return;
      self->m_terminating = false;
      if (mayClose) self->finishTermination();
    });
    return;
  }
  m_terminating = true;
  auto* alert = new Alert;
  alert->setMessageText(LocalizedFormat("_DocumentController_ReviewChanges_Message", int(edited.size())));
  alert->setInformativeText(Localized("_DocumentController_ReviewChanges_Informative"));
  alert->addButtonWithTitle(Localized("_DocumentController_ReviewChanges_Review"));
  alert->addButtonWithTitle(Localized("_DocumentController_ReviewChanges_Discard"), Alert::ButtonKind::Destructive);
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  // Review is the first button and Discard the second. Cancel matches neither branch, so only the
  // flag is cleared and the application goes on. The list holds QPointers because documents may be
  // destroyed while the alert is open.
  alert->beginSheetModalForWindow(nullptr, [self = QPointer<DocumentController>(this), edited](int response) {
    if (!self) return;
    self->m_terminating = false;
    if (response == Alert::FirstButtonReturn) self->reviewEditedDocuments(edited);
    else if (response == Alert::SecondButtonReturn) self->finishTermination();
  });
}

// Asks about one document at a time and calls itself with the rest. From A, B, C, with B saved in
// the meantime, it asks about A, skips B, asks about C and then finishes the quit.
void DocumentController::reviewEditedDocuments(QList<QPointer<Document>> queue) {
  while (!queue.isEmpty() && (!queue.first() || !queue.first()->isDocumentEdited())) queue.removeFirst();
  if (queue.isEmpty()) {
    finishTermination();
    return;
  }
  m_terminating = true;
  // Taken out before the lambda copies queue, so the next round starts with the documents after
  // this one.
  Document* next = queue.takeFirst();
  next->showWindows();
  next->canCloseDocument([self = QPointer<DocumentController>(this), doc = QPointer<Document>(next), queue](bool mayClose) {
    if (!self) return;
    self->m_terminating = false;
    if (!mayClose) return;  // Cancel stops the quit
    // Closes after Don't Save as well, when the document may still count as edited. Documents
    // closed before a later Cancel stay closed.
    if (doc) doc->close();
    self->reviewEditedDocuments(queue);
  });
}

void DocumentController::finishTermination() {
  // The hook runs first, while the remaining documents are still open.
  applicationWillTerminate();
  // Works on a copy of the list, since close() takes each document out of m_documents during the
  // loop.
  const QList<Document*> open = m_documents;
  for (Document* d : open) d->close();
  quitApplication();
}

// Does not close the documents: Document::close removes the recovery copy, and the copies just
// written are what the next start can adopt.
void DocumentController::terminateWithoutPrompts() {
  autosaveAllEditedDocuments();
  quitApplication();
}

// Makes app.exec() in runApplication return 0, after which the controller is deleted.
void DocumentController::quitApplication() {
  // Not quit(): in Qt 6 it first asks every window to close, and document windows refuse (their closing is
  // the save prompt's decision), which would cancel a quit without prompts.
  QCoreApplication::exit(0);
}

// Serves both logout and SIGTERM. The result of autosaveNow is not looked at, so one failed copy
// does not keep the others from being written.
void DocumentController::autosaveAllEditedDocuments() {
  for (Document* d : m_documents) {
    if (d->isDocumentEdited()) d->autosaveNow();
  }
}
