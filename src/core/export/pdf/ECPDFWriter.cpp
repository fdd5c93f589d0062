// PDF through QPdfWriter: one page of canvas × zoom points. Paths and gradients are drawn as PDF paths and
// shadings, text arrives as outlines, effects are images at 72 × image scale dpi.

#include "ECPDFWriterInternal.h"

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECObjectsContainer.h"
#include "OVPainterStateGuard.h"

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

// Groups without styles of their own are drawn member by member, so that members which subtract,
// intersect or exclude become clip paths instead of the planner's image of the combined members.
void drawObject(QPainter& painter, const ECRef<ECBaseObject>& object, const ECPlaneList* precomputed, const ECRenderSettings& settings) {
  if (const auto group = groupLayersForVectorOutput(object, settings)) {
    OVPainterStateGuard faded(painter);
    painter.setOpacity(painter.opacity() * group->opacity);
    for (int j = 0; j < group->layers.size(); ++j) {
      const GroupLayer& layer = group->layers[j];
      if (!layer.draws) continue;
      OVPainterStateGuard clipped(painter);
      for (int k = j + 1; k < group->layers.size(); ++k) {
        if (const auto& cut = group->layers[k].cutBelow) painter.setClipPath(*cut, Qt::IntersectClip);
      }
      if (layer.ownClip) painter.setClipPath(*layer.ownClip, Qt::IntersectClip);
      drawObject(painter, layer.member, nullptr, settings);
    }
    return;
  }
  const ECPlaneList planes = objectPlanesForVectorOutput(object, settings, precomputed);
  if (planes.bounds().intersects(settings.areaOfInterest)) planes.draw(painter);
}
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

  const ECRenderSettings settings = vectorSettings(request, page);
  for (const auto& [from, to] : progressRuns(int(page.objects.size()))) {
    const QList<ECPlaneList> lists = vectorPlanes(request, page, from, to);
    for (int i = 0; i < lists.size(); ++i) drawObject(painter, page.objects.at(from + i), &lists[i], settings);
    if (!progressAt(0.95 * to / double(page.objects.size()))) {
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
