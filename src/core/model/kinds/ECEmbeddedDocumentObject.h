#pragma once
// A document inside a document: either an embedded copy (archived with the embedder) or a link to an
// ".emblora" file that is read (validated like any archive) and re-read when the file changes.
//
// A document never embeds itself, directly or through a chain: such embeds are refused when set, and
// drawing follows embeds to a depth of 8 with a visited set, drawing a placeholder frame for a loop, a
// missing or unreadable file, or data over the limits (ReadingScope bounds how many copies one read expands).

#include "ECBaseObject.h"
#include "ECError.h"

#include <QDateTime>
#include <QUrl>
#include <functional>
#include <memory>

class ECDocument;

class ECEmbeddedDocumentObject : public ECBaseObject {
  EC_CLASS_INFO
 public:
  explicit ECEmbeddedDocumentObject(ECObjectsContainer* container = nullptr);
  ~ECEmbeddedDocumentObject() override;

  /// The embedded document (key "embeddedDocument"): the same instance for the object's life, or the
  /// linked file's document (a new one after each re-read). None for an empty object or a bad link.
  ECRef<ECDocument> embeddedDocument() const;
  /// A copy-embed; refused with an error when the document is (or embeds) the embedder's document.
  ECOptionalError setEmbeddedDocument(const ECRef<ECDocument>& document);

  /// A link to a local ".emblora" file; relative paths are resolved against the embedder's folder.
  QUrl fileURL() const;
  /// Refuses non-local URLs; undoable. An empty URL removes the link.
  ECOptionalError setFileURL(const QUrl& url);
  /// The linked file's absolute path, or empty when it cannot be resolved.
  QString resolvedLinkedFilePath() const;
  /// Why the last read of the link failed (missing, not a document, a cycle); empty when fine.
  QString linkError() const;

  /// Answers the folder of the document that holds a container (the application knows file locations).
  using FolderResolver = std::function<QString(const ECObjectsContainer* container)>;
  static void setDocumentFolderResolver(FolderResolver resolver);

  /// The embedded canvas fitted into 300 × 300 pt.
  std::optional<QSizeF> standardSize() const override;
  bool canMirrorObject() const override { return false; }
  QString displayName() const override;
  void drawContent(QPainter& painter) const override;
  QVariantList propertyEditDictionaries() const override;
  QString validationErrorAfterReading() const override;
  void teardown() override;

  /// Whether document is, or reaches through embeds and links, target (depth 8, visited set).
  static bool documentReachesDocument(const ECDocument* document, const ECDocument* target);

  /// Embedded copies read while a scope lives share one budget, ECLimits::maxEmbeddedDocuments over every
  /// level: repeated data nests cheaply, so a small file could expand to any number of documents. Past the
  /// budget an embed keeps its data unread (written back as it came) and draws a placeholder, and the
  /// outermost scope logs a warning. Readers of documents and pasteboard data hold one; scopes nest.
  class ReadingScope {
   public:
    ReadingScope();
    ~ReadingScope();
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;
  };
  /// True for an embedded copy left unread by the budget.
  bool isUnreadOverTheLimit() const { return !m_document && !m_storedData.isEmpty() && m_readError.isEmpty(); }

 protected:
  void copyExtraStateInto(ECObject& target) const override;
  QString problemAfterWriting() const override { return m_writeError; }
  void storedValuesDidFinish() override;

 private:
  struct Watcher;
  void storeDocument(const ECRef<ECDocument>& document);
  void storeDocumentData(const QByteArray& data);
  QByteArray documentData() const;
  void storeLinkedPath(const QString& path);
  ECRef<ECDocument> linkedDocument() const;
  void embeddedContentDidChange();
  ECRef<ECDocument> documentOfEmbedder() const;

  ECRef<ECDocument> m_document;
  QByteArray m_storedData;  // the archived form the document is being read from, or left unread
  // A copy read from data is drawn from a picture of that data while nothing in it has changed since.
  bool isAsRead(int depth = 0) const;
  // What drawing the document reads, as one number: the highest serial of its tree's state (a changed value
  // gives some object a new, higher one) and its objects in order (objects added or taken away without a
  // change noted, as in a container nobody observes).
  static quint64 stateOfTree(const ECRef<ECObjectsContainer>& container);
  QByteArray m_readDigest;
  quint64 m_readState = 0;  // the state of the document's tree as read
  QString m_linkedPath;
  mutable ECRef<ECDocument> m_linked;
  mutable QDateTime m_linkedModified;
  mutable qint64 m_linkedFileSize = -1;
  mutable QString m_linkError;
  QString m_readError;
  mutable QString m_writeError;  // why the last documentData() answered nothing for a document it holds
  std::unique_ptr<Watcher> m_watcher;
};

using ECEmbeddedDocumentObjectRef = ECRef<ECEmbeddedDocumentObject>;
