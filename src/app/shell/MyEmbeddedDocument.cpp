#include "MyEmbeddedDocument.h"

#include "ECDocument.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "MyDocumentController.h"

MyEmbeddedDocument::MyEmbeddedDocument(const ECRef<ECDocument>& document, MyDocument* embedder)
    : MyDocument(document), m_embedder(embedder) {
  // The embedded objects belong to the embedder's file: its edited state follows ours.
  connect(undoManager(), &ECUndoManager::didCloseUndoGroup, this, [this] { markEmbedderEdited(ChangeType::ChangeDone); });
  connect(undoManager(), &ECUndoManager::didUndoChange, this, [this] { markEmbedderEdited(ChangeType::ChangeUndone); });
  connect(undoManager(), &ECUndoManager::didRedoChange, this, [this] { markEmbedderEdited(ChangeType::ChangeRedone); });
}

MyEmbeddedDocument::~MyEmbeddedDocument() {
  // The core document belongs to the embedder's object tree. The base destructor would ask the base's
  // shouldTeardownECDocumentIfClosed (virtual calls do not reach us there), so let go of it here.
  if (m_delegateContainer) m_delegateContainer->removeDelegate(this);
  m_delegateContainer = nullptr;
  m_document.reset();
}

void MyEmbeddedDocument::markEmbedderEdited(ChangeType change) {
  if (m_embedder) m_embedder->updateChangeCount(change);
}

QString MyEmbeddedDocument::displayName() const {
  return LocalizedFormat("_EmbeddedDocumentName", m_embedder ? m_embedder->displayName() : QString());
}

std::optional<bool> MyEmbeddedDocument::validateUserInterfaceItem(const QByteArray& action, QAction* item) {
  static const QList<QByteArray> refused = {"save", "saveDocument", "saveDocumentAs", "renameDocument", "moveDocument", "revertDocumentToSaved"};
  if (refused.contains(action)) return false;
  return MyDocument::validateUserInterfaceItem(action, item);
}

MyDocument* MyEmbeddedDocument::openEmbeddedDocumentForEmbedderDocument(MyDocument* embedder, const ECRef<ECDocument>& document) {
  auto* controller = MyDocumentController::sharedMyDocumentController();
  if (!controller || !document) return nullptr;
  if (MyDocument* open = controller->documentForECDocument(document.get())) {
    if (QWidget* w = open->window()) {
      w->show();
      w->raise();
      w->activateWindow();
    }
    return open;
  }
  auto* embedded = new MyEmbeddedDocument(document, embedder);
  controller->addDocument(embedded);
  embedded->makeWindowControllers();
  embedded->showWindows();
  return embedded;
}
