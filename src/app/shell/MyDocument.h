#pragma once
// One open document: owns one core ECDocument (and through it the object tree), reads and writes it
// through the core's archive, turns an opened SVG into a new untitled document, and gives the core its
// undo manager. The document commands (adding, editing, arranging, output) are further topics of this class.

#include "Document.h"
#include "FilePanels.h"
#include "ECObjectsContainer.h"
#include "ECTypes.h"
#include "MainWindow.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <optional>

class ECCanvasRootLayer;
class ECDocument;
class ECObjectsContainer;

inline const QString MyDocumentTypeEmblora = QStringLiteral("application/x-emblora");
inline const QString MyDocumentTypeSVG = QStringLiteral("image/svg+xml");
inline const QString MyDocumentErrorDomain = QStringLiteral("EmbloraDocument");
/// Posted (no sender) after an add command selected its new object; user info "objectToReveal": the object
/// (an ECObjectRef). The layers panel scrolls the object's row into view.
inline const QString LayersContentViewRevealObjectNotificationName = QStringLiteral("LayersContentView_RevealObjectNotification");
inline const QString LayersContentViewRevealObjectKey = QStringLiteral("objectToReveal");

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

  // --- Adding and importing objects (MyDocument-AddObjects.cpp, -Import.cpp, -Embed.cpp) ----------------------
  // Each command makes its object for the document's container, lets the container place it, selects it on
  // the canvas and posts the reveal notification (embeds: no reveal; SVG imports: neither). Each is one undo
  // step. Without a window the objects are placed as if the whole canvas were visible and nothing is selected.
 public slots:
  void addRect(QObject* sender = nullptr);
  void addStrokedRect(QObject* sender = nullptr);
  void addTriangle(QObject* sender = nullptr);
  void addStrokedTriangle(QObject* sender = nullptr);
  void addEllipse(QObject* sender = nullptr);
  void addStrokedEllipse(QObject* sender = nullptr);
  void addLine(QObject* sender = nullptr);
  void addStar(QObject* sender = nullptr);
  void addShine(QObject* sender = nullptr);
  void addFlower(QObject* sender = nullptr);
  void addCogwheel(QObject* sender = nullptr);
  void addCloud(QObject* sender = nullptr);
  void addRadioactive(QObject* sender = nullptr);
  void addRegularConvex(QObject* sender = nullptr);
  void addDotCircle(QObject* sender = nullptr);
  void addLoopedRect(QObject* sender = nullptr);
  void addCrown(QObject* sender = nullptr);
  void addAtom(QObject* sender = nullptr);
  void addSnowFlake(QObject* sender = nullptr);
  void addWave(QObject* sender = nullptr);
  void addSpiderWeb(QObject* sender = nullptr);
  void addWhirl(QObject* sender = nullptr);
  void addArc(QObject* sender = nullptr);
  void addArrow(QObject* sender = nullptr);
  void addText(QObject* sender = nullptr);
  void addTextBox(QObject* sender = nullptr);
  /// An empty free path, not at standard size (the user draws it in path mode).
  void addPath(QObject* sender = nullptr);
  /// An instance of the one selected object; nothing with no or several selected objects, or an object that
  /// cannot be an instance's root (beeps).
  void addInstance(QObject* sender = nullptr);
  /// A random clip art of the category last chosen in the clip-art browser; then the clip-art tool mode.
  void addClipart(QObject* sender = nullptr);
  /// Asks first when the canvas already has a background; then finallyAddBackground.
  void addBackground(QObject* sender = nullptr);
  /// Adds a background at the bottom of the stack, styled from the document's colours or a random preset.
  void finallyAddBackground();
  /// An image or PDF page from a file chosen in an open panel.
  void addImage(QObject* sender = nullptr);
  /// The open panel's end: result 1 (OK) adds the first chosen file; other results change nothing.
  void addImagePanelDidEnd(const QList<QUrl>& urls, int returnCode, void* contextInfo = nullptr);
  /// The objects of an SVG file chosen in an open panel; not selected.
  void importSVG(QObject* sender = nullptr);
  /// A copy of a document file chosen in an open panel.
  void embedAsCopy(QObject* sender = nullptr);
  /// A link to a document file chosen in an open panel.
  void embedAsFileLink(QObject* sender = nullptr);
  /// A new empty embedded document.
  void embedNewEmpty(QObject* sender = nullptr);
  /// Movies are not part of this application: these do nothing.
  void addMovie(QObject* sender = nullptr);
  void addMoviePanelDidEnd(const QList<QUrl>& urls, int returnCode, void* contextInfo = nullptr);

 public:
  // Entry points for pasted and dropped content. dropPoint (canvas points) centres the new object there;
  // without it the object is placed as a paste is. Each answers whether an object was added; on failure
  // nothing changes and error (when given) says why. None of them shows a message.
  /// A local image file: named after the file without its extension.
  bool addImageFromURL(const QUrl& url, std::optional<QPointF> dropPoint = std::nullopt, ECError* error = nullptr);
  /// A local PDF (or EPS) file's first page: standard size, named after the file; not centred unless dropped at a
  /// point.
  bool addPDFFromURL(const QUrl& url, std::optional<QPointF> dropPoint = std::nullopt, ECError* error = nullptr);
  /// The objects of a local SVG file, not selected.
  bool addSVGFromURL(const QUrl& url, ECError* error = nullptr);
  /// A local document file embedded as a copy, at the top level.
  bool addEmbeddedDocumentFromURL(const QUrl& url, std::optional<QPointF> dropPoint = std::nullopt, ECError* error = nullptr);
  /// Any of the above by the file's lower-cased extension ("pdf" and "eps", "svg", "emblora", else an image).
  bool addObjectFromFileURL(const QUrl& url, std::optional<QPointF> dropPoint = std::nullopt, ECError* error = nullptr);
  /// A text object holding text (at least one non-space character).
  bool addTextWithString(const QString& text, std::optional<QPointF> dropPoint = std::nullopt);
  /// An image object with a decoded image (pasted TIFF or PNG data).
  bool addImageWithPlatformImage(const QImage& image, std::optional<QPointF> dropPoint = std::nullopt, ECError* error = nullptr);
  /// A PDF object with pasted PDF data (validated first).
  bool addPDFWithData(const QByteArray& data, std::optional<QPointF> dropPoint = std::nullopt, ECError* error = nullptr);

  /// The canvas layer of the document window (its canvas view's); none without a window or canvas.
  virtual ECCanvasRootLayer* canvasRootLayer() const;

  /// The texts of the two reading failures.
  static ECError newerVersionError();
  static ECError notADocumentError();
  /// A package of ours that cannot be read: the reader's reason, not "not a document".
  static ECError damagedDocumentError(const ECError& readError);

 protected:
  void configureContainerForEditing();
  ECRef<ECDocument> m_document;
  QPointer<MainWindow> m_mainWindow;
  ECObjectsContainer* m_delegateContainer = nullptr;  // the container this document is registered with

 private:
  void initNewDocument(bool keepGivenDocument);
  template <typename T> void addStandardObject();
  void addNewObject(const ECRef<ECBaseObject>& object, const ECObjectPlacementFlags& flags, std::optional<QPointF> dropPoint = std::nullopt);
  void selectAndReveal(const ECRef<ECBaseObject>& object, bool reveal = true);
  void addObjectForPaste(const ECRef<ECBaseObject>& object, std::optional<QPointF> dropPoint);
  void embedDocumentObject(const ECRef<ECBaseObject>& object);
  bool embedCopyOfDocumentAtURL(const QUrl& url, std::optional<QPointF> dropPoint, bool intoSelectionsGroup, ECError* error);
  void showErrorSheet(const ECError& error);
  FilePanelRequest openPanelRequest(const QString& title, const QStringList& nameFilters) const;
  bool addImageOrPDFFromPanelFile(const QString& path, ECError* error);
};
