// The PDF module: poppler behind ECPDFModule. Loaded by the engine on first use (libemblora-pdf.so).
#include "ECPDFModule.h"

#include <QIODevice>
#include <QPainter>
#include <poppler-qt6.h>

namespace {
class PopplerDocument final : public ECPDFModuleDocument {
 public:
  explicit PopplerDocument(std::unique_ptr<Poppler::Document> document, std::unique_ptr<Poppler::Page> page)
      : m_document(std::move(document)), m_page(std::move(page)) {}

  // Poppler gives the size in points, 72 to the inch.
  QSizeF firstPageSize() const override { return m_page->pageSizeF(); }

  bool drawFirstPage(QPainter& painter) override {
    // At 72 dpi one point is one painter unit, so the drawing matches firstPageSize(); a 595 point
    // wide page covers 595 units. The -1 values ask for the whole page.
    return m_page->renderToPainter(&painter, 72.0, 72.0, -1, -1, -1, -1, Poppler::Page::Rotate0, Poppler::Page::NoPainterFlags);
  }

 private:
  // Members are destroyed in reverse order, so the page goes before the document it came from.
  // Keep this order.
  std::unique_ptr<Poppler::Document> m_document;
  std::unique_ptr<Poppler::Page> m_page;
};

class PopplerModule final : public ECPDFModule {
 public:
  std::unique_ptr<ECPDFModuleDocument> loadDocument(const QByteArray& data) override {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(data);
    // A locked document still needs a password, and without a page there is nothing to draw.
    if (!doc || doc->isLocked() || doc->numPages() < 1) return nullptr;
    // renderToPainter() needs the QPainter backend, so it is chosen before the page is used.
    doc->setRenderBackend(Poppler::Document::QPainterBackend);
    doc->setRenderHint(Poppler::Document::Antialiasing, true);
    doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    std::unique_ptr<Poppler::Page> page(doc->page(0));
    if (!page) return nullptr;
    return std::make_unique<PopplerDocument>(std::move(doc), std::move(page));
  }

  EPSResult convertToEPS(const QByteArray& pdf, int widthPoints, int heightPoints, QIODevice& out) override {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    // An EPS file describes a single page, so unlike loadDocument() this refuses documents with
    // more than one.
    if (!document || document->isLocked() || document->numPages() != 1) return EPSResult::ConversionFailed;
    std::unique_ptr<Poppler::PSConverter> converter = document->psConverter();
    if (!converter) return EPSResult::ConversionFailed;
    converter->setOutputDevice(&out);
    // The converter counts pages from 1, whereas page() above counts from 0.
    converter->setPageList({1});
    // The paper takes the size given by the caller, and the zero margins leave all of it to the
    // page.
    converter->setPaperWidth(widthPoints);
    converter->setPaperHeight(heightPoints);
    converter->setLeftMargin(0);
    converter->setRightMargin(0);
    converter->setTopMargin(0);
    converter->setBottomMargin(0);
    converter->setPSOptions(Poppler::PSConverter::PrintToEPS | Poppler::PSConverter::HideAnnotations);
    if (converter->convert()) return EPSResult::OK;
    // A locked output is reported apart from other failures, so the caller can tell them apart.
    return converter->lastError() == Poppler::BaseConverter::FileLockedError ? EPSResult::OutputLocked : EPSResult::ConversionFailed;
  }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) ECPDFModule* EmbloraPDFModule(int interfaceVersion) {
  static PopplerModule module;
  // Null stands for an interface version that does not match.
  return interfaceVersion == ECPDFModuleInterfaceVersion ? &module : nullptr;
}
