#include "MyDocument.h"

#include "CanvasSettings.h"
#include "DelayedPerform.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECSVGImporter.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "MainWindow.h"
#include "MyDocumentController.h"
#include "ShellSettings.h"
#include "StartupWindowController.h"

#include <QFileInfo>

MyDocument::MyDocument() { initNewDocument(false); }

MyDocument::MyDocument(const ECRef<ECDocument>& document) : m_document(document) { initNewDocument(true); }

MyDocument::~MyDocument() {
  if (m_mainWindow) m_mainWindow->teardown();
  if (m_delegateContainer) m_delegateContainer->removeDelegate(this);
  m_delegateContainer = nullptr;
  if (m_document && shouldTeardownECDocumentIfClosed()) m_document->teardown();
}

void MyDocument::initNewDocument(bool keepGivenDocument) {
  if (!keepGivenDocument || !m_document) {
    m_document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    undoManager()->removeAllActions();
    // A size with one side missing or out of range keeps the container's own.
    const qint64 width = ShellSettings::defaultCanvasWidth.integerValue({}, 0);
    const qint64 height = ShellSettings::defaultCanvasHeight.integerValue({}, 0);
    if (width > 0 && height > 0) objectsContainer()->setSize(QSizeF(double(width), double(height)));
  }
  configureContainerForEditing();
}

void MyDocument::configureContainerForEditing() {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return;
  container->setLoggingEnabled(true);
  container->setUndoManager(undoManager());
  undoManager()->setLevelsOfUndo(0);
}

ECObjectsContainer* MyDocument::objectsContainer() const { return m_document ? m_document->objectsContainerRef().get() : nullptr; }

void MyDocument::setObjectsContainer(const ECRef<ECObjectsContainer>& container) {
  if (m_delegateContainer) m_delegateContainer->removeDelegate(this);
  m_delegateContainer = nullptr;
  if (!m_document || !container) return;
  m_document->setObjectsContainer(container);
  container->addDelegate(this);
  m_delegateContainer = container.get();
  if (m_mainWindow) m_mainWindow->setDocument(m_document);
}

ECError MyDocument::newerVersionError() { return ECDocument::newerVersionError(); }

ECError MyDocument::damagedDocumentError(const ECError& readError) {
  return ECError::make(MyDocumentErrorDomain, MyDocumentErrorCode::CouldNotOpen, Localized("_MyDocument_CouldNotOpen"),
                       LocalizedFormat("_MyDocument_Damaged", readError.localizedFailureReason));
}

ECError MyDocument::notADocumentError() {
  return ECError::make(MyDocumentErrorDomain, MyDocumentErrorCode::CouldNotOpen, Localized("_MyDocument_CouldNotOpen"),
                       Localized("_MyDocument_NotADocument"));
}

ECOptionalError MyDocument::readFromData(const QByteArray& data, const QString& type) {
  if (type.startsWith(MyDocumentTypeEmblora)) {
    ECError unarchiveError;
    ECRef<ECDocument> read = ECDocument::unarchiveDocumentWithData(data, &unarchiveError);
    // A failed read answers no document: check that before asking it for its version.
    if (!read) {
      // Our own package that fails to read is damaged, and the user is told why; anything else is not ours.
      return ECDocument::dataLooksLikeDocument(data) ? damagedDocumentError(unarchiveError) : notADocumentError();
    }
    if (read->isFromNewerVersion()) {
      read->teardown();
      return newerVersionError();
    }
    ECRef<ECDocument> previous = m_document;
    m_document = read;
    configureContainerForEditing();
    undoManager()->removeAllActions();
    if (previous && previous != read) {
      if (m_delegateContainer == previous->objectsContainerRef().get()) {
        m_delegateContainer->removeDelegate(this);
        m_delegateContainer = nullptr;
      }
      previous->teardown();
    }
    if (m_mainWindow) setObjectsContainer(m_document->objectsContainerRef());
    readPrintInfoFromDocument();
    return std::nullopt;
  }
  if (type == MyDocumentTypeSVG) {
    ECSVGImporter importer(data, objectsContainer());
    // The drawing's pictures may lie beside its file.
    if (urlBeingRead().isLocalFile()) importer.setDocumentFolder(QFileInfo(urlBeingRead().toLocalFile()).absolutePath());
    const ECOptionalError importError = importer.import();
    importer.teardown();
    undoManager()->removeAllActions();
    return importError;
  }
  return notADocumentError();
}

std::optional<QByteArray> MyDocument::dataOfType(const QString&, ECError* error) {
  if (!m_document) return std::nullopt;
  storePrintInfoInDocument();
  ECError archiveError;
  const QByteArray data = ECDocument::archiveDocument(m_document.get(), &archiveError);
  if (data.isEmpty()) {
    ecSetError(error, archiveError.isError() ? archiveError
                                             : ECError::make(MyDocumentErrorDomain, MyDocumentErrorCode::CouldNotSave,
                                                             Localized("_MyDocument_CouldNotSave")));
    return std::nullopt;
  }
  return data;
}

QWidget* MyDocument::makeWindow() {
  m_mainWindow = new MainWindow(this);
  return m_mainWindow;
}

void MyDocument::windowDidLoad(QWidget* window) {
  if (window == m_mainWindow && m_mainWindow) {
    // Qt lays a window out only when it is shown, so the frame is restored and the window shown before the
    // zoom is fitted: the fit then measures the canvas area as the user will see it. Nothing is painted
    // before the event loop runs again, so the unfitted state never shows.
    m_mainWindow->restorePositionsWithFileName(fileUrl().isEmpty() ? QString() : QFileInfo(fileUrl().toLocalFile()).fileName());
    m_mainWindow->show();
    CanvasView* canvas = m_mainWindow->canvasView();
    if (canvas) canvas->canvasZoomSizeToFitForObjectsContainer(objectsContainer());
    if (m_document) setObjectsContainer(m_document->objectsContainerRef());
    StartupWindowController::sharedStartupWindowController()->hide();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    if (canvas) {
      if (CanvasSettings::autoAdjustZoomLevelIsDefault.boolValue())
        canvas->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
      canvas->canvasCenter();
    }
    m_mainWindow->documentIsDoneLoadingMainWindow();
  }
  // An imported SVG becomes an untitled document of our own type, so Save asks where to put it; it keeps
  // the drawing's name.
  if (fileType() == MyDocumentTypeSVG) {
    setFileType(MyDocumentTypeEmblora);
    setSourceOfUntitledDocument(fileUrl());
    setFileUrl(QUrl());
  }
}

void MyDocument::documentDidRevert() {
  // The reverted container is a new object: the delegate registration moves with it.
  if (m_document) setObjectsContainer(m_document->objectsContainerRef());
}

void MyDocument::close() {
  auto* controller = MyDocumentController::sharedMyDocumentController();
  if (controller) {
    DelayedPerform::perform(controller, "delayedShowStartupWindow", 100, [controller] { controller->delayedShowStartupWindow(); });
    controller->makeSureThatAllEmbeddedDocumentsOfDocumentAreClosedAsWell(this);
  }
  if (m_mainWindow) m_mainWindow->savePositionsWithFileName(fileUrl().isEmpty() ? QString() : QFileInfo(fileUrl().toLocalFile()).fileName());
  if (m_delegateContainer) m_delegateContainer->removeDelegate(this);
  m_delegateContainer = nullptr;
  Document::close();
}

void MyDocument::objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>&) {
  if (m_mainWindow) m_mainWindow->commandsNeedValidation();
}

void MyDocument::objectDidChangeWithoutAnUndoRegistrationButRequiringObjectsContainerToBeSaved(ECObject*) {
  updateChangeCount(ChangeType::ChangeDone);
}
