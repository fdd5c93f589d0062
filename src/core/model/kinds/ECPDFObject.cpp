/*
 * Keeps raw PDF bytes and draws their first page stretched over the object's frame. Parsing is
 * lazy: storing new bytes drops the parsed document, and the next call that needs the page or its
 * size parses again through documentLocked. That outcome, success or failure, stays cached until
 * storeData runs again. The document, its loaded flag and the page size belong together and are
 * used under m_pdfMutex.
 */
#include "ECPDFObject.h"

#include "ECError.h"
#include "ECKindsSupport.h"
#include "ECLocalized.h"
#include "ECPDFModule.h"

#include <QPainter>

namespace {
bool plausiblePdf(const QByteArray& data) {
  if (data.isEmpty() || data.size() > ECLimits::maxBlobBytes) return false;
  // The header may sit behind leading bytes; the startsWith test spares the search in the usual
  // case.
  return data.startsWith("%PDF-") || data.indexOf("%PDF-") >= 0;  // cheap refusal of non-PDF data
}

std::unique_ptr<ECPDFModuleDocument> loadDocument(const QByteArray& data) {
  if (!plausiblePdf(data)) return nullptr;
  ECPDFModule* module = ECPDFModule::shared();
  return module ? module->loadDocument(data) : nullptr;
}
}  // namespace

const ECClassInfo& ECPDFObject::staticClassInfo() {
  using P = ECPDFObject;
  static const ECClassInfo* info =
      ECClassBuilder<P>("ECPDFObject", &ECBaseObject::staticClassInfo())
          .factory([] { return std::make_shared<ECPDFObject>(); })
          .accessor<QByteArray>(
              "pdfData", [](const P& p) { return p.m_data; }, [](P& p, const QByteArray& d) { p.storeData(d); },
              {.affects = {"hasAnyContentToPreview"}})
          .attribute("supportsDistorter", false)
          .build();
  return *info;
}

ECPDFObject::ECPDFObject(ECObjectsContainer* container) : ECBaseObject(container) {}

ECPDFObject::~ECPDFObject() = default;

void ECPDFObject::storeData(const QByteArray& data) {
  {
    std::lock_guard<std::mutex> lock(m_pdfMutex);
    m_data = data;
    m_document.reset();
    m_loaded = false;
    m_naturalSize = QSizeF();
  }
  // Runs after the lock's block has ended, because naturalSize takes the same non-recursive mutex
  // and would deadlock inside it. A frame that already has a size keeps it when the data is
  // replaced.
  if (m_size.isEmpty()) {
    const QSizeF natural = naturalSize();
    if (!natural.isEmpty()) m_size = natural;
  }
  bumpContentIsDirtyMagicNumber();
}

ECPDFModuleDocument* ECPDFObject::documentLocked() const {
  if (!m_loaded) {
    // Set before the attempt, so that data that fails to load is not parsed again on every draw.
    m_loaded = true;
    m_document = loadDocument(m_data);
    if (m_document) {
      const QSizeF size = m_document->firstPageSize();
      // A document survives only with a positive page size within the canvas limit, so a non-null
      // answer guarantees drawContent a non-zero divisor.
      if (size.width() > 0 && size.height() > 0 && size.width() <= ECLimits::maxCanvasSide &&
          size.height() <= ECLimits::maxCanvasSide) {
        m_naturalSize = size;
      } else {
        m_document.reset();
      }
    }
  }
  return m_document.get();
}

bool ECPDFObject::hasReadablePage() const {
  std::lock_guard<std::mutex> lock(m_pdfMutex);
  return documentLocked() != nullptr;
}

QSizeF ECPDFObject::naturalSize() const {
  std::lock_guard<std::mutex> lock(m_pdfMutex);
  // Called for its side effect of filling m_naturalSize, which stays empty when loading fails.
  documentLocked();
  return m_naturalSize;
}

std::optional<QSizeF> ECPDFObject::standardSize() const {
  const QSizeF natural = naturalSize();
  if (natural.isEmpty()) return std::nullopt;
  // A 600 × 800 page gives 225 × 300; a 100 × 50 page is enlarged to 300 × 150.
  return ecSizeFittedInto(natural, QSizeF(300, 300));
}

QString ECPDFObject::displayName() const { return ECLocalizedString(QStringLiteral("_ObjectName_PDF")); }

QString ECPDFObject::validatePdfData(const QByteArray& data) {
  // Asked before plausiblePdf, which also refuses oversized data but would lead to the less exact
  // message.
  if (data.size() > ECLimits::maxBlobBytes) return ECLocalizedString(QStringLiteral("_PDFError_OverLimit"));
  if (!plausiblePdf(data)) return ECLocalizedString(QStringLiteral("_PDFError_NoReadablePage"));
  QString missing;
  ECPDFModule* module = ECPDFModule::shared(&missing);
  if (!module) return ECLocalized::fill(ECLocalizedString(QStringLiteral("_PDFError_Unavailable")), {missing});
  if (!module->loadDocument(data)) return ECLocalizedString(QStringLiteral("_PDFError_NoReadablePage"));
  return {};
}

QString ECPDFObject::validationErrorAfterReading() const {
  if (m_data.isEmpty()) return {};
  // Without the module the data cannot be checked; the document still opens and keeps the bytes.
  if (!ECPDFModule::shared()) return {};
  return hasReadablePage() ? QString() : ECLocalizedString(QStringLiteral("_PDFError_NoReadablePage"));
}

void ECPDFObject::drawContent(QPainter& painter) const {
  const QSizeF frameSize = size();
  if (frameSize.isEmpty()) return;
  // Held until the drawing ends: doc is owned by m_document, which storeData may reset from
  // another thread.
  std::lock_guard<std::mutex> lock(m_pdfMutex);
  ECPDFModuleDocument* doc = documentLocked();
  painter.save();
  painter.setTransform(objectToCanvasTransform(), true);
  if (!doc) {
    ecDrawPlaceholderFrame(painter, QRectF(QPointF(0, 0), frameSize));
    painter.restore();
    return;
  }
  // The page is drawn at 72 dpi (1 unit = 1 pt) and scaled into the frame; poppler issues QPainter
  // calls, so a vector device records vectors.
  painter.scale(frameSize.width() / m_naturalSize.width(), frameSize.height() / m_naturalSize.height());
  painter.setClipRect(QRectF(QPointF(0, 0), m_naturalSize), Qt::IntersectClip);
  doc->drawFirstPage(painter);
  painter.restore();
}
