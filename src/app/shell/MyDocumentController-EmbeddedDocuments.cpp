/*
 * Closes embedded documents that have lost what they belong to. One path starts from an embedding
 * document and matches the open documents by their embedder. The other starts from a removed
 * object, announced by a notification observed between init and teardown, and matches them by the
 * content they show.
 */
#include "MyDocumentController.h"

#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "MyEmbeddedDocument.h"
#include "NotificationCenter.h"

void MyDocumentController::makeSureThatAllEmbeddedDocumentsOfDocumentAreClosedAsWell(MyDocument* document) {
  // Loops over its own list, since closing a document may change the controller's list meanwhile.
  const QList<Document*> open = documents();
  for (Document* d : open) {
    auto* embedded = qobject_cast<MyEmbeddedDocument*>(d);
    if (embedded && embedded->embedderOfDocument() == document) embedded->close();
  }
}

void MyDocumentController::initEmbeddedDocuments() {
  // A repeated call leaves the running observation alone instead of replacing it.
  if (m_observingEmbeddedDocuments) return;
  m_observingEmbeddedDocuments = true;
  m_embeddedObservation = NotificationObservation(ECObjectsContainerDidRemoveEmbeddedDocumentObjectNotificationName, nullptr, this,
                                                  [this](const Notification& n) { embeddedDocumentObjectHasBeenDeleted(n.userInfo); });
}

void MyDocumentController::teardownEmbeddedDocuments() {
  if (!m_observingEmbeddedDocuments) return;
  m_observingEmbeddedDocuments = false;
  m_embeddedObservation.reset();
}

void MyDocumentController::embeddedDocumentObjectHasBeenDeleted(const QVariantMap& userInfo) {
  const auto removed = ecObjectFromVariant<ECObject>(userInfo.value(QStringLiteral("deletedObject")));
  if (!removed) return;
  // Removed objects that hold no embedded document end here.
  const auto embedded = ecObjectFromVariant<ECDocument>(removed->valueForKey(QStringLiteral("embeddedDocument")));
  if (!embedded) return;
  const QList<Document*> open = documents();
  for (Document* d : open) {
    auto* doc = qobject_cast<MyEmbeddedDocument*>(d);
    if (doc && doc->document() == embedded) doc->close();
  }
}
