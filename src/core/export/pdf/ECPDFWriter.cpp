// PDF through QPdfWriter: one page of canvas × zoom points. Paths and gradients are drawn as PDF paths and
// shadings, text arrives as outlines, effects are images at 72 × image scale dpi.

#include "ECPDFWriterInternal.h"

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECObjectsContainer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

using namespace ECVectorWriterSupport;

namespace {
// The largest page side readers accept without a user unit (PDF's implementation limit, 200 inches).
constexpr double maxPDFPageSide = 14400;

const QString pdfFormat() { return QStringLiteral("PDF"); }
}  // namespace

std::optional<ECError> ECWritePDFToDevice(const ECVectorExportRequest& request, const Page& page, QIODevice& device,
                                          const QString& format, const QString& path, double progressFrom, double progressTo) {
  auto progressAt = [&](double f) { return reportProgress(request, progressFrom + (progressTo - progressFrom) * f); };
  if (!progressAt(0)) return exportError(Failure::Cancelled, format, path);

  QPdfWriter writer(&device);
  writer.setCreator(QStringLiteral("Emblora"));
  writer.setResolution(72);
  // QPdfWriter keeps page sizes in whole points; the canvas keeps its exact scale inside.
  const QSizeF pagePoints(std::max(1.0, std::round(page.points.width())), std::max(1.0, std::round(page.points.height())));
  const QPageSize pageSize(pagePoints, QPageSize::Point, QString(), QPageSize::ExactMatch);
  if (!writer.setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point))) {
    return exportError(Failure::RenderFailed, format, path);
  }

  QPainter painter;
  if (!painter.begin(&writer)) return exportError(Failure::RenderFailed, format, path);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.scale(page.zoom, page.zoom);
  const QRectF canvas(QPointF(0, 0), page.canvas);
  painter.setClipRect(canvas);
  if (request.backgroundColor.isValid()) painter.fillRect(canvas, ecClampedColor(request.backgroundColor));

  const auto runs = progressRuns(int(page.objects.size()));
  int done = 0;
  for (const auto& [from, to] : runs) {
    for (const ECPlaneList& planes : vectorPlanes(request, page, from, to)) {
      if (planes.bounds().intersects(canvas)) planes.draw(painter);
    }
    done = to;
    if (!progressAt(0.95 * done / double(page.objects.size()))) {
      painter.end();
      return exportError(Failure::Cancelled, format, path);
    }
  }
  if (!painter.end()) return exportError(Failure::RenderFailed, format, path);
  return std::nullopt;
}

std::optional<ECError> ECWritePDFFile(const ECVectorExportRequest& request, const QString& path) {
  return writeFile(request, path, pdfFormat(), maxPDFPageSide, [&](const Page& page, QFileDevice& file) {
    return ECWritePDFToDevice(request, page, file, pdfFormat(), path, 0, 0.99);
  });
}
