/*
 * Turns a file, an image, PDF data or a text into canvas objects in the view's objects container.
 * Each public add first asks container() for a place to put them and returns false without one,
 * then reads or checks its input before it makes an object. The shared last step is
 * addCentredAndSelect; PDF and EPS files are placed with flags of their own, and SVG files are
 * left to the importer.
 */
#include "CanvasViewDirectContentTarget.h"

#include "CanvasFileReading.h"
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECPDFObject.h"
#include "ECSVGImporter.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "Localized.h"

#include <QFileInfo>

namespace {
ECError contentError(const char* messageKey, const QString& reason = {}) {
  return ECError::make(CanvasViewErrors::Domain, CanvasViewErrors::ContentNotAdded, Localized(messageKey), reason);
}
}  // namespace

// Null when the view is gone, which the QPointer shows, or when the user may not edit its root
// layer. One check in the callers covers both cases.
ECObjectsContainer* CanvasViewDirectContentTarget::container() const {
  return m_view && m_view->canvasRootLayer()->isUserEditible() ? m_view->objectsContainer() : nullptr;
}

// Uses m_view and container() unchecked, so a caller must have got a non-null container just
// before. The selection is set last, once the object is in the container.
void CanvasViewDirectContentTarget::addCentredAndSelect(const ECBaseObjectRef& object) {
  ECCanvasRootLayer* layer = m_view->canvasRootLayer();
  ECObjectPlacementFlags flags;
  flags.setStandardSize = true;
  flags.centerInCanvasVisibleRect = true;
  container()->addNewlyCreatedObject(object, layer->objectPlacementContext(), flags);
  layer->setSelectedObjects(ECBaseObjectList{object});
}

bool CanvasViewDirectContentTarget::addObjectFromFileURL(const QUrl& url, ECError* error) {
  ECObjectsContainer* c = container();
  if (!c || !url.isLocalFile()) return false;
  const QString path = url.toLocalFile();
  const QFileInfo info(path);
  // Lower case lets "Plan.PDF" match. A suffix that no branch takes ends at the image reader,
  // whose failure is then the answer.
  const QString extension = info.suffix().toLower();
  ECCanvasRootLayer* layer = m_view->canvasRootLayer();

  if (extension == QLatin1String("pdf") || CanvasFileReading::isEPSPath(path)) {
    const auto data = CanvasFileReading::isEPSPath(path) ? CanvasFileReading::readEPSFileAsPDF(path, error)
                                                         : CanvasFileReading::readPDFFile(path, error);
    if (!data) return false;
    auto pdf = std::make_shared<ECPDFObject>(c);
    pdf->setPdfData(*data);
    pdf->setUserName(info.completeBaseName());
    // Standard size where it falls, not centred, at the standard size whatever the zoom.
    ECObjectPlacementFlags flags;
    flags.setStandardSize = true;
    flags.scaleAccordingToCanvasZoom = false;
    c->addNewlyCreatedObject(pdf, layer->objectPlacementContext(), flags);
    layer->setSelectedObjects(ECBaseObjectList{pdf});
    return true;
  }
  if (extension == QLatin1String("emblora")) {
    const auto document = CanvasFileReading::readDocumentFileToEmbed(path, error);
    if (!document) return false;
    auto embedded = std::make_shared<ECEmbeddedDocumentObject>(c);
    if (const auto refused = embedded->setEmbeddedDocument(document)) {
      // The document was read for this object alone, so a refusal has to tear it down here, before
      // the last use of it.
      document->teardown();
      if (error) *error = *refused;
      return false;
    }
    addCentredAndSelect(embedded);
    return true;
  }
  if (extension == QLatin1String("svg")) {
    ECSVGImporter importer(url, c);
    const auto failed = importer.import();
    // Torn down before the result is looked at, so a failed import is cleaned up as well.
    importer.teardown();
    if (failed) {
      if (error) *error = *failed;
      return false;
    }
    return true;
  }
  const auto image = CanvasFileReading::readImageFile(path, error);
  if (!image) return false;
  auto object = std::make_shared<ECImageObject>(c);
  object->setImageRefFromPlatformImage(*image);
  // Only the last suffix is cut: "team.photo.png" gives "team.photo".
  object->setUserName(info.completeBaseName());
  addCentredAndSelect(object);
  return true;
}

bool CanvasViewDirectContentTarget::addImageWithPlatformImage(const QImage& image, ECError* error) {
  ECObjectsContainer* c = container();
  if (!c) return false;
  if (image.isNull()) {
    ecSetError(error, contentError("_AddImage_PastedImageUnreadable"));
    return false;
  }
  auto object = std::make_shared<ECImageObject>(c);
  object->setImageRefFromPlatformImage(image);
  addCentredAndSelect(object);
  return true;
}

bool CanvasViewDirectContentTarget::addPDFWithData(const QByteArray& data, ECError* error) {
  ECObjectsContainer* c = container();
  if (!c) return false;
  const QString problem = ECPDFObject::validatePdfData(data);
  // An empty string means valid data; any other text becomes the reason in the error.
  if (!problem.isEmpty()) {
    ecSetError(error, contentError("_AddImage_PastedPDFUnreadable", problem));
    return false;
  }
  auto pdf = std::make_shared<ECPDFObject>(c);
  pdf->setPdfData(data);
  addCentredAndSelect(pdf);
  return true;
}

bool CanvasViewDirectContentTarget::addTextWithString(const QString& text) {
  ECObjectsContainer* c = container();
  // Trimming serves the test only: a text of blanks is refused, while " a " is added with its
  // spaces.
  if (!c || text.trimmed().isEmpty()) return false;
  auto object = std::make_shared<ECTextObject>(c);
  object->textContainer()->setText(text);
  addCentredAndSelect(object);
  return true;
}
