#pragma once
// One open document: owns one core ECDocument (and through it the object tree), reads and writes it
// through the core's archive, turns an opened SVG into a new untitled document, and gives the core its
// undo manager. The document commands (adding, editing, arranging, output) are further topics of this class.

#include "Document.h"
#include "ECObjectsContainer.h"
#include "ECTypes.h"
#include "MainWindow.h"

#include <QPointer>

class ECDocument;
class ECObjectsContainer;

inline const QString MyDocumentTypeEmblora = QStringLiteral("application/x-emblora");
inline const QString MyDocumentTypeSVG = QStringLiteral("image/svg+xml");
inline const QString MyDocumentErrorDomain = QStringLiteral("EmbloraDocument");

class MyDocument : public Document, public ECObjectsContainerDelegate {
  Q_OBJECT
 public:
  MyDocument();
  /// Keeps the given core document (generated designs); the canvas is not resized.
  explicit MyDocument(const ECRef<ECDocument>& document);
  ~MyDocument() override;

  ECRef<ECDocument> document() const { return m_document; }
  ECObjectsContainer* objectsContainer() const;
  MainWindow* mainWindow() const { return m_mainWindow; }
  bool hasEnteredVersionsBrowser() const { return false; }

  /// Moves the document's delegate registration to container, gives it to the core document and the window.
  void setObjectsContainer(const ECRef<ECObjectsContainer>& container);
  virtual bool shouldTeardownECDocumentIfClosed() const { return true; }

  // Document hooks.
  bool readFromData(const QByteArray& data, const QString& type, ECError* error) override;
  std::optional<QByteArray> dataOfType(const QString& type, ECError* error) override;
  QWidget* makeWindow() override;
  void windowDidLoad(QWidget* window) override;
  void documentDidRevert() override;
  bool autosavesInPlace() const override { return true; }
  void close() override;

  // ECObjectsContainerDelegate.
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override;
  void objectDidChangeWithoutAnUndoRegistrationButRequiringObjectsContainerToBeSaved(ECObject* object) override;

  /// The texts of the two reading failures.
  static ECError newerVersionError();
  static ECError notADocumentError();

 protected:
  void configureContainerForEditing();
  ECRef<ECDocument> m_document;
  QPointer<MainWindow> m_mainWindow;
  ECObjectsContainer* m_delegateContainer = nullptr;  // the container this document is registered with

 private:
  void initNewDocument(bool keepGivenDocument);
};
