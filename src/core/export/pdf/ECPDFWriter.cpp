// PDF through QPdfWriter: one page of canvas × zoom points. Paths and gradients are drawn as PDF paths and
// shadings, text arrives as outlines, effects are images at 72 × image scale dpi.

#include "ECPDFWriterInternal.h"

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECCompositor.h"
#include "ECObjectsContainer.h"
#include "OVPainterStateGuard.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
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

bool isOpaque(const QBrush& brush) {
  if (brush.style() == Qt::NoBrush) return true;
  if (brush.style() == Qt::TexturePattern) return !brush.textureImage().hasAlphaChannel();
  if (const QGradient* g = brush.gradient()) {
    const QGradientStops stops = g->stops();
    return std::all_of(stops.begin(), stops.end(), [](const QGradientStop& s) { return s.second.alpha() == 255; });
  }
  return brush.color().alpha() == 255;
}

bool isTransparent(const ECPlane& plane) {
  if (plane.opacity < 1 || plane.compositionMode != QPainter::CompositionMode_SourceOver) return true;
  switch (plane.kind) {
    case ECPlane::Image: return plane.image.hasAlphaChannel();
    case ECPlane::Path: return !isOpaque(plane.brush) || (plane.pen.style() != Qt::NoPen && !isOpaque(plane.pen.brush()));
    case ECPlane::Content: return true;  // an object's own content may draw anything
  }
  return true;
}

// Transparency flattening: a transparent plane is replaced by an opaque image of everything drawn so far
// in its area, this plane included, on the page's background. Only these areas become pixels.
class Flattener {
 public:
  Flattener(const QColor& background, const QRectF& canvas, double scale)
      : m_background(opaqueBackground(background)), m_canvas(canvas), m_scale(scale) {}

  void draw(QPainter& painter, const ECPlaneList& object) {
    ECPlaneList partial;
    for (const ECPlane& plane : object.planes()) {
      partial.append(plane);
      const QRectF bounds = plane.bounds().intersected(m_canvas);
      if (bounds.isEmpty()) continue;
      if (!isTransparent(plane)) {
        plane.draw(painter);
        continue;
      }
      // On the raster grid, so neighbouring flattened areas meet without seams.
      const QRectF area = QRectF(QPointF(std::floor(bounds.left() * m_scale) / m_scale, std::floor(bounds.top() * m_scale) / m_scale),
                                 QPointF(std::ceil(bounds.right() * m_scale) / m_scale, std::ceil(bounds.bottom() * m_scale) / m_scale))
                              .intersected(m_canvas);
      const double scale = std::min(m_scale, double(ECLimits::maxRenderSide) / std::max(area.width(), area.height()));
      const QSize px(std::max(1, int(std::lround(area.width() * scale))), std::max(1, int(std::lround(area.height() * scale))));
      QList<ECPlaneList> items = m_drawn;
      items.append(partial);
      const QImage image = ECCompositor::renderPlanes(items, area, px, m_background).convertToFormat(QImage::Format_RGB32);
      if (!image.isNull()) painter.drawImage(area, image);
    }
    m_drawn.append(object);
  }

 private:
  static QColor opaqueBackground(const QColor& c) {
    if (!c.isValid()) return Qt::white;
    const QColor rgb = ecClampedColor(c).toRgb();
    // A translucent background lies on white paper.
    const double a = rgb.alphaF();
    return QColor::fromRgbF(float(rgb.redF() * a + (1 - a)), float(rgb.greenF() * a + (1 - a)), float(rgb.blueF() * a + (1 - a)));
  }

  QColor m_background;
  QRectF m_canvas;
  double m_scale;
  QList<ECPlaneList> m_drawn;
};
}  // namespace

std::optional<ECError> ECWritePDFToDevice(const ECVectorExportRequest& request, const Page& page, QIODevice& device,
                                          const QString& format, const QString& path, double progressFrom, double progressTo,
                                          bool flattenTransparency) {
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
  Flattener flattener(request.backgroundColor, canvas, settings.deviceScale);
  for (const auto& [from, to] : progressRuns(int(page.objects.size()))) {
    const QList<ECPlaneList> lists = vectorPlanes(request, page, from, to);
    for (int i = 0; i < lists.size(); ++i) {
      if (flattenTransparency) {
        flattener.draw(painter, lists[i]);
      } else {
        drawObject(painter, page.objects.at(from + i), &lists[i], settings);
      }
    }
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
