// EPS: our PDF of the page, converted by poppler's PostScript converter (in the PDF module, loaded here on
// first use; without it EPS export fails with a message saying so). PostScript has no transparency
// and poppler would turn a whole page with any into one image, so our PDF for it comes flattened:
// shadows, soft edges and faded fills are opaque images of their areas, the rest stays vector.

#include "ECPDFWriterInternal.h"

#include "ECExportSupport.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"
#include "ECPDFModule.h"

#include <QBuffer>
#include <cmath>
#include <memory>

using namespace ECVectorWriterSupport;

namespace {
// The bounding box is written in whole points; keep to what PDF (our source) allows.
constexpr double maxEPSPageSide = 14400;

const QString epsFormat() { return QStringLiteral("EPS"); }

// The module's failures, in one place.
std::optional<ECError> convertToEPS(ECPDFModule& module, const QByteArray& pdf, const Page& page, QIODevice& out, const QString& path) {
  const int width = std::max(1, int(std::lround(page.points.width())));
  const int height = std::max(1, int(std::lround(page.points.height())));
  switch (module.convertToEPS(pdf, width, height, out)) {
    case ECPDFModule::EPSResult::OK: return std::nullopt;
    case ECPDFModule::EPSResult::OutputLocked: return exportError(Failure::NotWritable, epsFormat(), path);
    case ECPDFModule::EPSResult::ConversionFailed: break;
  }
  return exportError(Failure::ConversionFailed, epsFormat(), path);
}
}  // namespace

std::optional<ECError> ECWriteEPSFile(const ECVectorExportRequest& request, const QString& path) {
  QString missing;
  ECPDFModule* module = ECPDFModule::shared(&missing);
  if (!module) {
    ECLogging::logFromClassName(QStringLiteral("ECEPSWriter"), ECLogging::Error, missing);
    return ECExportErrors::encoderUnavailable(epsFormat());
  }
  return writeFile(request, path, epsFormat(), maxEPSPageSide, [&](const Page& page, QFileDevice& file) -> std::optional<ECError> {
    QByteArray pdf;
    {
      QBuffer buffer(&pdf);
      buffer.open(QIODevice::WriteOnly);
      if (auto error = ECWritePDFToDevice(request, page, buffer, epsFormat(), path, 0, 0.7, true)) return error;
    }
    if (auto error = convertToEPS(*module, pdf, page, file, path)) return error;
    if (!reportProgress(request, 0.99)) return exportError(Failure::Cancelled, epsFormat(), path);
    return std::nullopt;
  });
}
