#pragma once
// One open document: owns one core ECDocument (and through it the object tree), reads and writes it
// through the core's archive, turns an opened SVG into a new untitled document, and gives the core its
// undo manager. The document commands (adding, editing, arranging, output) are further topics of this class.

#include "Document.h"
#include "FilePanels.h"
#include "ECObjectsContainer.h"
#include "ECPrintInfo.h"
#include "ECTypes.h"
#include "MainWindow.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

enum class ECExportControllerMode : int;

class BaseFloatingWidget;
class BaseSheet;
class ECCanvasRootLayer;
class ECDocument;
class ECObjectsContainer;

inline const QString MyDocumentTypeEmblora = QStringLiteral("application/x-emblora");
inline const QString MyDocumentTypeSVG = QStringLiteral("image/svg+xml");
/// The engine's document domain, under the application's name, with the codes the interface adds to it.
inline const QString& MyDocumentErrorDomain = ECErrorDomain::Document;
namespace MyDocumentErrorCode {
enum : int {
  CouldNotOpen = 200,
  CouldNotSave = 300,
  CouldNotRenderImage = 400,
  ShareNotWritten = 401,
  ShareFailed = 402,
  CouldNotPrint = 500
};
}  // namespace MyDocumentErrorCode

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
  ECOptionalError readFromData(const QByteArray& data, const QString& type) override;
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

  // --- Editing, arranging, styles, canvas settings (MyDocument-Commands.cpp) -------------------------------
  // The selection is the canvas layer's; commands that cannot apply do nothing (validation disables them).
  // delete and export are C++ keywords: their slots are performDelete and performExport, their actions
  // "delete" and "export" (the names menus, toolbar and Touch Bar validate by).
  /// Deletes the selection, after a warning when instances would lose their root object.
  void performDelete(QObject* sender = nullptr);
  /// Copies of the selected root objects with new identifiers, one copy centred in the visible area; the
  /// first is revealed and all end up selected. Beeps with nothing selected.
  void duplicate(QObject* sender = nullptr);
  void addGroup(QObject* sender = nullptr);
  void ungroup(QObject* sender = nullptr);
  void convertToPath(QObject* sender = nullptr);
  void mirrorHorizontal(QObject* sender = nullptr);
  void mirrorVertical(QObject* sender = nullptr);
  void alignLeft(QObject* sender = nullptr);
  void alignCenter(QObject* sender = nullptr);
  void alignRight(QObject* sender = nullptr);
  void alignTop(QObject* sender = nullptr);
  void alignMiddle(QObject* sender = nullptr);
  void alignBottom(QObject* sender = nullptr);
  void distributeHorizontal(QObject* sender = nullptr);
  void distributeVertical(QObject* sender = nullptr);
  void distributeEvenly(QObject* sender = nullptr);
  /// Nothing while an undo group is open, except a field's typing, which ends first.
  void undo(QObject* sender = nullptr);
  /// Whether undo would take back a whole step now (the toolbar's, the touch bar's and the menu's state).
  bool canUndoNow() const;
  void redo(QObject* sender = nullptr);
  void copyFilters(QObject* sender = nullptr);
  void pasteFilters(QObject* sender = nullptr);
  void clearAllFilters(QObject* sender = nullptr);
  /// A failed save shows its error.
  void saveFiltersAsPreset(QObject* sender = nullptr);
  void toggleSnapping(QObject* sender = nullptr);
  void toggleRulers(QObject* sender = nullptr);
  void toggleRulerGuides(QObject* sender = nullptr);
  /// A guide in the middle of the visible canvas, clamped to the canvas; guides are switched on.
  void addHorizontalRulerGuide(QObject* sender = nullptr);
  void addVerticalRulerGuide(QObject* sender = nullptr);
  /// The mode from a QAction's data, a combo box's current item or a segmented Touch Bar item's selected
  /// segment; any other sender is ignored.
  void setRenderMode(QObject* sender = nullptr);
  void canvasCenter(QObject* sender = nullptr);
  void canvasZoomIn(QObject* sender = nullptr);
  void canvasZoomOut(QObject* sender = nullptr);
  void canvasZoom100Percent(QObject* sender = nullptr);
  void canvasZoomSizeToFit(QObject* sender = nullptr);
  void canvasZoomSizeToFitButNotOver100Percent(QObject* sender = nullptr);
  void canvasZoomSizeToFitToNearestLevel(QObject* sender = nullptr);

  // --- Sheets, floating widgets and the timeline (MyDocument-Sheets.cpp) -----------------------------------
  // Sheets and widgets come from DocumentCommandFactories; a missing one beeps.
  void editAvailableLabels(QObject* sender = nullptr);
  void canvas(QObject* sender = nullptr);
  void colorSuggestions(QObject* sender = nullptr);
  void typographySuggestions(QObject* sender = nullptr);
  /// Widgets open attached to the sender when it is (or shows) a view, below it.
  void combine(QObject* sender = nullptr);
  void objectTemplates(QObject* sender = nullptr);
  void grid(QObject* sender = nullptr);
  void labels(QObject* sender = nullptr);
  void snapping(QObject* sender = nullptr);
  void startStopPlayback(QObject* sender = nullptr);
  void jumpToStart(QObject* sender = nullptr);
  void jumpToEnd(QObject* sender = nullptr);
  void stepForward(QObject* sender = nullptr);
  void stepBackward(QObject* sender = nullptr);
  /// Movies are not part of this application: these do nothing.
  void exportAsMovie(QObject* sender = nullptr);
  void exportAsGIF(QObject* sender = nullptr);

  // --- Output (MyDocument-Output.cpp) -----------------------------------------------------------------------
  /// The export sheet at its mode selection.
  void performExport(QObject* sender = nullptr);
  void batchExport(QObject* sender = nullptr);
  void exportAsPNG(QObject* sender = nullptr);
  void exportAsJPG(QObject* sender = nullptr);
  void exportAsHEIF(QObject* sender = nullptr);
  void exportAsPhotoshop(QObject* sender = nullptr);
  void exportAsLayers(QObject* sender = nullptr);
  void exportAsPDF(QObject* sender = nullptr);
  void exportAsEPS(QObject* sender = nullptr);
  void exportAsSVG(QObject* sender = nullptr);
  void exportAsBrandKit(QObject* sender = nullptr);
  /// The design as an image on the clipboard, by the three clipboard settings; a failed render shows an
  /// alert and leaves the clipboard alone.
  void copyToClipboard(QObject* sender = nullptr);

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

  // --- Printing (MyDocument-Print.cpp) -------------------------------------------------------------------------
  /// The core's print view of this document with the document's print info and the settings tab.
  PrintOperation* printOperationWithSettings(const QVariantMap& settings, ECError* error) override;
  static ECPrintInfo corePrintInfo(const PrintInfo& info);
  /// The print info from the core document (the defaults when none or unreadable is stored).
  void readPrintInfoFromDocument();
  void storePrintInfoInDocument();

  // --- Shared group operations and queries -----------------------------------------------------------------
  /// Groups objects into a new group in the place of the first (a selected group and its selected members
  /// count once) and selects it; answers false (and changes nothing) when the core cannot group them.
  static bool groupObjects(const ECBaseObjectList& objects, ECCanvasRootLayer* inCanvas);
  /// Dissolves every group among objects into its parent, members in the group's place.
  static void ungroupObjects(const ECBaseObjectList& objects, ECCanvasRootLayer* inCanvas);
  bool areAllSelectedObjectsSupportingDistorters() const;

  // --- Validation (MyDocument-Validation.cpp) ----------------------------------------------------------------
  /// One rule per command, for menus, toolbar, button bar, context menu and Touch Bar; sets the check mark of
  /// the toggles on item. Nothing for actions this document does not carry.
  std::optional<bool> validateUserInterfaceItem(const QByteArray& action, QAction* item) override;
  /// The toolbar's items by identifier ("Delete", "Combine", "AddInstance", "Align", …): the rule of the
  /// command the item sends; any other identifier is enabled.
  bool validateToolbarItem(const QString& identifier);
  /// The action opens the export sheet ("export" at its mode selection, the others at their mode).
  static bool opensExportSheet(const QByteArray& action);
  /// The clipboard settings as they are used: anti-aliasing 1, 2 or 4 (else 2), resolution 18…1200 dpi.
  static int clipboardAntiAliasing();
  static int clipboardResolution();
  /// The design rendered as the copy command puts it on the clipboard (at most 15,000 px a side); none
  /// with error set when it cannot be rendered.
  std::optional<QImage> renderedImageForOutput(ECError* error) const;
  static constexpr int maximumOutputImageSide = 15000;
  /// Draws the canvas for renderedImageForOutput (canvas size, scale, anti-aliasing, opaque): none when
  /// there is nothing to draw, a null image when memory runs out. The compositor unless replaced (tests
  /// make it fail); an empty function puts the compositor back.
  using OutputImageRenderer = std::function<std::optional<QImage>(const ECRef<ECObjectsContainer>&, const QSizeF&, double, int, bool)>;
  static void setOutputImageRenderer(OutputImageRenderer renderer);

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
  ECBaseObjectList selectedObjects() const;
  ECBaseObjectList allSelectedRootObjects() const;
  void addRulerGuide(bool horizontal);
  void openExportSheet(bool presentExportSelectionAtStart, ECExportControllerMode mode);
  bool openSheet(BaseSheet* sheet);
  void showFloatingWidget(BaseFloatingWidget* widget, QObject* sender);
  /// Whether the factory a command needs exists (false: the command is disabled and beeps).
  static bool hasFactoryForAction(const QByteArray& action);
  FilePanelRequest openPanelRequest(const QString& title, const QStringList& nameFilters) const;
  bool addImageOrPDFFromPanelFile(const QString& path, ECError* error);
};
