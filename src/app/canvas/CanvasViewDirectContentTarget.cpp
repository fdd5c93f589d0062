#include "CanvasViewDirectContentTarget.h"

#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECPDFObject.h"
#include "ECSVGImporter.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("CanvasView", text); }

ECError contentError(const QString& reason) {
  return ECError::make(QStringLiteral("CanvasView"), 1, tr("The content could not be added to the canvas."), reason);
}

// PDF files are read whole; the same bound as any clipboard data keeps a huge file from being loaded.
std::optional<QByteArray> readBoundedFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > CanvasPasteboard::maximumDataSize) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}
}  // namespace

ECObjectsContainer* CanvasViewDirectContentTarget::container() const {
  return m_view && m_view->canvasRootLayer()->isUserEditible() ? m_view->objectsContainer() : nullptr;
}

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
  const QString extension = info.suffix().toLower();
  ECCanvasRootLayer* layer = m_view->canvasRootLayer();

  if (extension == QLatin1String("pdf")) {
    const auto data = readBoundedFile(path);
    if (!data || !ECPDFObject::validatePdfData(*data).isEmpty()) return false;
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
    const auto document = ECDocument::unarchiveDocumentFromPath(path, error);
    if (!document) return false;
    auto embedded = std::make_shared<ECEmbeddedDocumentObject>(c);
    if (const auto refused = embedded->setEmbeddedDocument(document)) {
      if (error) *error = *refused;
      return false;
    }
    addCentredAndSelect(embedded);
    return true;
  }
  if (extension == QLatin1String("svg")) {
    ECSVGImporter importer(url, c);
    const auto failed = importer.import();
    importer.teardown();
    if (failed) {
      if (error) *error = *failed;
      return false;
    }
    return true;
  }
  const QImage image = CanvasPasteboard::boundedImageFromFile(path);
  if (image.isNull()) return false;
  auto object = std::make_shared<ECImageObject>(c);
  object->setImageRefFromPlatformImage(image);
  object->setUserName(info.completeBaseName());
  addCentredAndSelect(object);
  return true;
}

bool CanvasViewDirectContentTarget::addImageWithPlatformImage(const QImage& image, ECError* error) {
  ECObjectsContainer* c = container();
  if (!c || image.isNull()) return false;
  auto object = std::make_shared<ECImageObject>(c);
  object->setImageRefFromPlatformImage(image);
  addCentredAndSelect(object);
  return true;
}

bool CanvasViewDirectContentTarget::addPDFWithData(const QByteArray& data, ECError* error) {
  ECObjectsContainer* c = container();
  if (!c) return false;
  const QString problem = ECPDFObject::validatePdfData(data);
  if (!problem.isEmpty()) {
    if (error) *error = contentError(problem);
    return false;
  }
  auto pdf = std::make_shared<ECPDFObject>(c);
  pdf->setPdfData(data);
  addCentredAndSelect(pdf);
  return true;
}

bool CanvasViewDirectContentTarget::addTextWithString(const QString& text) {
  ECObjectsContainer* c = container();
  if (!c || text.trimmed().isEmpty()) return false;
  auto object = std::make_shared<ECTextObject>(c);
  object->textContainer()->setText(text);
  addCentredAndSelect(object);
  return true;
}
