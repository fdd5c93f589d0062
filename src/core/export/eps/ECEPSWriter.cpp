// EPS: our PDF of the page, converted by poppler's PostScript converter. PostScript has no transparency
// and poppler would turn a whole page with any into one image, so our PDF for it comes flattened:
// shadows, soft edges and faded fills are opaque images of their areas, the rest stays vector.

#include "ECPDFWriterInternal.h"

#include "ECObjectsContainer.h"

#include <QBuffer>
#include <cmath>
#include <memory>
#include <poppler-qt6.h>

using namespace ECVectorWriterSupport;

namespace {
// The bounding box is written in whole points; keep to what PDF (our source) allows.
constexpr double maxEPSPageSide = 14400;

const QString epsFormat() { return QStringLiteral("EPS"); }

// poppler's own failures, in one place.
std::optional<ECError> convertToEPS(const QByteArray& pdf, const Page& page, QIODevice& out, const QString& path) {
  std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
  if (!document || document->isLocked() || document->numPages() != 1) {
    return exportError(Failure::ConversionFailed, epsFormat(), path);
  }
  std::unique_ptr<Poppler::PSConverter> converter = document->psConverter();
  if (!converter) return exportError(Failure::ConversionFailed, epsFormat(), path);
  converter->setOutputDevice(&out);
  converter->setPageList({1});
  const int width = std::max(1, int(std::lround(page.points.width())));
  const int height = std::max(1, int(std::lround(page.points.height())));
  converter->setPaperWidth(width);
  converter->setPaperHeight(height);
  converter->setLeftMargin(0);
  converter->setRightMargin(0);
  converter->setTopMargin(0);
  converter->setBottomMargin(0);
  converter->setPSOptions(Poppler::PSConverter::PrintToEPS | Poppler::PSConverter::HideAnnotations);
  if (!converter->convert()) {
    const auto error = converter->lastError();
    return exportError(error == Poppler::BaseConverter::FileLockedError ? Failure::NotWritable : Failure::ConversionFailed,
                       epsFormat(), path);
  }
  return std::nullopt;
}
}  // namespace

std::optional<ECError> ECWriteEPSFile(const ECVectorExportRequest& request, const QString& path) {
  return writeFile(request, path, epsFormat(), maxEPSPageSide, [&](const Page& page, QFileDevice& file) -> std::optional<ECError> {
    QByteArray pdf;
    {
      QBuffer buffer(&pdf);
      buffer.open(QIODevice::WriteOnly);
      if (auto error = ECWritePDFToDevice(request, page, buffer, epsFormat(), path, 0, 0.7, true)) return error;
    }
    if (auto error = convertToEPS(pdf, page, file, path)) return error;
    if (!reportProgress(request, 0.99)) return exportError(Failure::Cancelled, epsFormat(), path);
    return std::nullopt;
  });
}
