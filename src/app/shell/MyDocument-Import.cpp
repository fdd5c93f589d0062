// The document's commands that bring outside files onto the canvas: images and PDF pages from the image
// panel, the objects of SVG files, and the entry points the canvas uses for pasted and dropped content.
// Everything read here is untrusted: files are checked before an object is made, so a bad file changes
// nothing.
#include "Alert.h"
#include "CanvasFileReading.h"
#include "ECCanvasRootLayer.h"
#include "ECImageObject.h"
#include "ECPDFObject.h"
#include "ECSVGImporter.h"
#include "ECTextObject.h"
#include "Localized.h"
#include "MyDocument.h"

#include <QFileInfo>
#include <QImageReader>

namespace {
// Limit per side, in pixels, for an image handed over in memory. Width and height are tested
// separately and the limit itself passes, so 16384 x 16384 is accepted while 16385 x 1 is refused.
constexpr int kMaxImageSide = 16384;
// Equals 268,435,456 bytes. It bounds PDF data handed over in memory, where exactly this size
// still passes.
constexpr qint64 kMaxFileBytes = qint64(256) * 1024 * 1024;
// Longer pasted text would take seconds to lay out as one text object.
constexpr int kMaxPastedTextLength = 100000;

using CanvasFileReading::isEPSPath;
using CanvasFileReading::looksLikePDF;
using CanvasFileReading::readEPSFileAsPDF;
using CanvasFileReading::readImageFile;
using CanvasFileReading::readPDFFile;

// Cuts the last suffix only, so "logo.v2.png" names the object "logo.v2".
QString fileNameWithoutExtension(const QString& path) { return QFileInfo(path).completeBaseName(); }

// Unlike embedFlags, this does not ask for the selection's group, which keeps pasted objects at
// the top level.
ECObjectPlacementFlags pasteFlags() {
  ECObjectPlacementFlags flags;
  flags.setStandardSize = true;
  flags.centerInCanvasVisibleRect = true;
  return flags;
}
}  // namespace

void MyDocument::showErrorSheet(const ECError& error) { Alert::presentError(error, m_mainWindow); }

FilePanelRequest MyDocument::openPanelRequest(const QString& title, const QStringList& nameFilters) const {
  FilePanelRequest request;
  request.kind = FilePanelRequest::Kind::Open;
  request.window = m_mainWindow;
  request.title = title;
  request.nameFilters = nameFilters;
  request.allowsMultipleSelection = false;
  return request;
}

void MyDocument::addImage(QObject*) {
  // The patterns come from the image formats Qt can read at run time, so the list follows the
  // installed plugins. PDF and EPS are appended by hand because addImageOrPDFFromPanelFile reads
  // them by a route of their own, not as a QImage.
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  patterns << QStringLiteral("*.pdf") << QStringLiteral("*.eps");
  const QStringList filters{Localized("_AddImage_FilterImages") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
                            Localized("_Common_AllFiles") + QStringLiteral(" (*)")};
  // The panel answers later, when this document may already be gone. QPointer turns null on
  // deletion, so the callback can test it instead of using a dangling this.
  QPointer<MyDocument> self(this);
  FilePanels::beginOpen(openPanelRequest(Localized("_AddImage_OpenPanelMessage"), filters), [self](const QList<QUrl>& urls) {
    if (self) self->addImagePanelDidEnd(urls, urls.isEmpty() ? 0 : 1);
  });
}

void MyDocument::addImagePanelDidEnd(const QList<QUrl>& urls, int returnCode, void*) {
  if (returnCode != 1 || urls.isEmpty() || !urls.first().isLocalFile()) return;
  ECError error;
  if (!addImageOrPDFFromPanelFile(urls.first().toLocalFile(), &error)) showErrorSheet(error);
}

bool MyDocument::addImageOrPDFFromPanelFile(const QString& path, ECError* error) {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return false;
  // Making, adding and naming the object is one undo step.
  ECUndoGroupGuard group(container->undoManager());
  ECRef<ECBaseObject> object;
  // By content as well as by name: a page saved as "LOGO.PDF" is still a PDF.
  const bool eps = isEPSPath(path);
  // The name tests come first; looksLikePDF is asked only when neither settles the matter. EPS is
  // decided on its own because it has to be converted: after readEPSFileAsPDF both kinds are PDF
  // bytes and share ECPDFObject.
  if (eps || QFileInfo(path).suffix().toLower() == QLatin1String("pdf") || looksLikePDF(path)) {
    const std::optional<QByteArray> data = eps ? readEPSFileAsPDF(path, error) : readPDFFile(path, error);
    if (!data) return false;
    auto pdf = std::make_shared<ECPDFObject>(container);
    pdf->setPdfData(*data);
    object = pdf;
  } else {
    const std::optional<QImage> image = readImageFile(path, error);
    if (!image) return false;
    auto imageObject = std::make_shared<ECImageObject>(container);
    imageObject->setImageRefFromPlatformImage(*image);
    object = imageObject;
  }
  container->addNewlyCreatedObject(object, canvasRootLayer());
  selectAndReveal(object);
  object->setUserName(fileNameWithoutExtension(path));
  return true;
}

void MyDocument::importSVG(QObject*) {
  const QStringList filters{Localized("_ImportSVG_FilterSVG") + QStringLiteral(" (*.svg *.SVG)"), Localized("_Common_AllFiles") + QStringLiteral(" (*)")};
  QPointer<MyDocument> self(this);
  FilePanels::beginOpen(openPanelRequest(Localized("_ImportSVG_OpenPanelMessage"), filters), [self](const QList<QUrl>& urls) {
    if (!self || urls.isEmpty()) return;
    ECError error;
    if (!self->addSVGFromURL(urls.first(), &error)) self->showErrorSheet(error);
  });
}

bool MyDocument::addSVGFromURL(const QUrl& url, ECError* error) {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return false;
  ECSVGImporter importer(url, container);
  const std::optional<ECError> importError = importer.import();
  // Torn down before the result is looked at, so success and failure both release the importer.
  // The error is held in importError by then.
  importer.teardown();
  if (importError) {
    ecSetError(error, *importError);
    return false;
  }
  return true;
}

// Common last step of the paste and drop methods. It opens no undo group itself: its callers hold
// an ECUndoGroupGuard around it, so that adding the object stays together with what they do to it
// before and after.
void MyDocument::addObjectForPaste(const ECRef<ECBaseObject>& object, std::optional<QPointF> dropPoint) {
  addNewObject(object, pasteFlags(), dropPoint);
  selectAndReveal(object);
}

bool MyDocument::addImageFromURL(const QUrl& url, std::optional<QPointF> dropPoint, ECError* error) {
  ECObjectsContainer* container = objectsContainer();
  if (!container || !url.isLocalFile()) return false;
  const QString path = url.toLocalFile();
  // The file is read before the undo group opens, so an unreadable image returns without touching
  // the undo manager.
  const std::optional<QImage> image = readImageFile(path, error);
  if (!image) return false;
  ECUndoGroupGuard group(container->undoManager());
  auto object = std::make_shared<ECImageObject>(container);
  object->setImageRefFromPlatformImage(*image);
  addObjectForPaste(object, dropPoint);
  // The guard lives until the function returns, so naming the object after it was added still
  // falls into the same undo group.
  object->setUserName(fileNameWithoutExtension(path));
  return true;
}

bool MyDocument::addPDFFromURL(const QUrl& url, std::optional<QPointF> dropPoint, ECError* error) {
  ECObjectsContainer* container = objectsContainer();
  if (!container || !url.isLocalFile()) return false;
  const QString path = url.toLocalFile();
  const std::optional<QByteArray> data = isEPSPath(path) ? readEPSFileAsPDF(path, error) : readPDFFile(path, error);
  if (!data) return false;
  ECUndoGroupGuard group(container->undoManager());
  auto object = std::make_shared<ECPDFObject>(container);
  object->setPdfData(*data);
  // A drop goes through the paste flags together with its point. Without a point the container
  // takes the object directly through addNewlyCreatedObject, with a third argument that
  // addImageOrPDFFromPanelFile leaves at its default.
  if (dropPoint) {
    addObjectForPaste(object, dropPoint);
  } else {
    container->addNewlyCreatedObject(object, canvasRootLayer(), true);
    selectAndReveal(object);
  }
  object->setUserName(fileNameWithoutExtension(path));
  return true;
}

bool MyDocument::addObjectFromFileURL(const QUrl& url, std::optional<QPointF> dropPoint, ECError* error) {
  // The suffix is lower-cased, so "Logo.PDF" counts as "pdf". Apart from the EPS test the suffix
  // alone decides, and whatever is not recognised goes to the image reader: a PDF called
  // "page.dat" is tried as an image here, while the image panel would look at its content. An SVG
  // is added without the drop point, which addSVGFromURL does not take.
  const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
  if (suffix == QLatin1String("pdf") || isEPSPath(url.toLocalFile())) return addPDFFromURL(url, dropPoint, error);
  if (suffix == QLatin1String("svg")) return addSVGFromURL(url, error);
  if (suffix == QLatin1String("emblora")) return addEmbeddedDocumentFromURL(url, dropPoint, error);
  return addImageFromURL(url, dropPoint, error);
}

bool MyDocument::addTextWithString(const QString& text, std::optional<QPointF> dropPoint) {
  ECObjectsContainer* container = objectsContainer();
  // Trimming serves the blank test only; the object receives the text with its outer spaces. The
  // length counts UTF-16 units, so 100000 pass and 100001 do not, and most emoji count as two.
  if (!container || text.trimmed().isEmpty() || text.size() > kMaxPastedTextLength) return false;
  ECUndoGroupGuard group(container->undoManager());
  auto object = std::make_shared<ECTextObject>(container);
  object->textContainer()->setText(text);
  addObjectForPaste(object, dropPoint);
  return true;
}

bool MyDocument::addImageWithPlatformImage(const QImage& image, std::optional<QPointF> dropPoint, ECError* error) {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return false;
  if (image.isNull() || image.width() > kMaxImageSide || image.height() > kMaxImageSide) {
    ecSetError(error, ECError::make(ECErrorDomain::Image, ECImageErrorCode::unreadable,
                                    Localized("_AddImage_PastedImageUnreadable")));
    return false;
  }
  ECUndoGroupGuard group(container->undoManager());
  auto object = std::make_shared<ECImageObject>(container);
  object->setImageRefFromPlatformImage(image);
  addObjectForPaste(object, dropPoint);
  return true;
}

bool MyDocument::addPDFWithData(const QByteArray& data, std::optional<QPointF> dropPoint, ECError* error) {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return false;
  // The tests run in order: empty, too large, then validatePdfData, whose empty result means no
  // objection. Data over the limit is therefore refused without being handed to the validator.
  if (data.isEmpty() || data.size() > kMaxFileBytes || !ECPDFObject::validatePdfData(data).isEmpty()) {
    ecSetError(error, ECError::make(ECErrorDomain::Image, ECImageErrorCode::unreadable,
                                    Localized("_AddImage_PastedPDFUnreadable")));
    return false;
  }
  ECUndoGroupGuard group(container->undoManager());
  auto object = std::make_shared<ECPDFObject>(container);
  object->setPdfData(data);
  addObjectForPaste(object, dropPoint);
  return true;
}
