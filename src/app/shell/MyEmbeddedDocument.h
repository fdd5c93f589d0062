#pragma once
// A document embedded in another one, shown in a window of its own: it edits the embedder's core objects
// in place, is never saved on its own and closes with its embedder. Its edits mark the embedder edited.

#include "MyDocument.h"

class MyEmbeddedDocument : public MyDocument {
  Q_OBJECT
 public:
  MyEmbeddedDocument(const ECRef<ECDocument>& document, MyDocument* embedder);
  ~MyEmbeddedDocument() override;

  MyDocument* embedderOfDocument() const { return m_embedder; }
  /// The open window of that core document, or a new embedded window for it.
  static MyDocument* openEmbeddedDocumentForEmbedderDocument(MyDocument* embedder, const ECRef<ECDocument>& document);

  bool isDocumentEdited() const override { return false; }
  void updateChangeCount(ChangeType) override {}
  bool autosavesInPlace() const override { return false; }
  bool autosavesDrafts() const override { return false; }
  QString displayName() const override;
  std::optional<bool> validateUserInterfaceItem(const QByteArray& action, QAction* item) override;
  bool shouldTeardownECDocumentIfClosed() const override { return false; }

 private:
  void markEmbedderEdited(ChangeType change);
  QPointer<MyDocument> m_embedder;
};
