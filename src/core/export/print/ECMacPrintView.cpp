/*
 * Finds one scale at which a block of x by y copies of the canvas fits the paintable area, derives
 * the copies' rectangles from it and paints them through ECCompositor. printWithPrinter brings the
 * painter into points and calls drawPage, which takes its rectangles from
 * copyRectsForPaintableSize, and that in turn calls scalingFor with the size the device reports.
 * m_scaling is a separate cached result for display: the constructor fills it, setPrintInfo renews
 * it, and drawing does not read it.
 */
#include "ECMacPrintView.h"

#include "ECBackgroundObject.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kCutMarkLength = 12.0;  // points, outside each copy
constexpr double kCutMarkOffset = 3.0;

QSizeF canvasSizeOf(const ECRef<ECDocument>& document) {
  // Without a document or container the size falls back to 1 x 1, so callers can still compute a
  // scale.
  const auto container = document ? document->objectsContainerRef() : nullptr;
  return container ? container->size() : QSizeF(1, 1);
}
}  // namespace

ECMacPrintView::ECMacPrintView(const ECRef<ECDocument>& document, const ECPrintInfo& printInfo, QObject* parent)
    : QObject(parent), m_document(document), m_printInfo(printInfo) {
  // Set directly rather than through updateScaling, so construction emits no signal.
  m_scaling = scalingFor(canvasSizeOf(m_document), m_printInfo, m_printInfo.pageLayout.paintRectPoints().size());
}

void ECMacPrintView::setPrintInfo(const ECPrintInfo& printInfo) {
  // The new settings must be stored first, because updateScaling reads m_printInfo.
  m_printInfo = printInfo;
  updateScaling();
}

void ECMacPrintView::updateScaling() {
  const double scaling = scalingFor(canvasSizeOf(m_document), m_printInfo, m_printInfo.pageLayout.paintRectPoints().size());
  // Exact comparison is enough here: the same inputs give the same double, and an unchanged scale
  // must not notify.
  if (scaling == m_scaling) return;
  m_scaling = scaling;
  emit scalingForDisplayForEachElementChanged();
}

// Example: a 400 x 300 canvas, 2 x 1 copies and a gap factor of 0.1 give w = 400 * 2.1 = 840 and h
// = 300. In a 540 x 720 area the ratios are 0.643 and 2.4, so the scale is 0.643. The 1.0 in the
// minimum is what stops small canvases from being enlarged.
double ECMacPrintView::scalingFor(const QSizeF& canvas, const ECPrintInfo& info, const QSizeF& paintable) {
  const int x = info.xCopies(), y = info.yCopies();
  const double gap = info.marginsFactor();
  // The block of copies in canvas units: copies plus the gaps between them.
  const double w = std::max(1.0, canvas.width()) * (x + gap * (x - 1));
  const double h = std::max(1.0, canvas.height()) * (y + gap * (y - 1));
  // An area without extent would give a zero or negative scale, so it answers 1.0 instead.
  if (paintable.width() <= 0 || paintable.height() <= 0) return 1.0;
  return std::min({1.0, paintable.width() / w, paintable.height() / h});
}

QList<QRectF> ECMacPrintView::copyRectsForPaintableSize(const QSizeF& paintable) const {
  const QSizeF canvas = canvasSizeOf(m_document);
  const double s = scalingFor(canvas, m_printInfo, paintable);
  const int x = m_printInfo.xCopies(), y = m_printInfo.yCopies();
  const QSizeF copy(canvas.width() * s, canvas.height() * s);
  // Gaps are a share of the already scaled copy, which matches the unscaled sum in scalingFor.
  // With the example there, copies are 257.1 wide and the gap 25.7, so the block is 540 wide and
  // fills the area exactly.
  const double gapX = copy.width() * m_printInfo.marginsFactor(), gapY = copy.height() * m_printInfo.marginsFactor();
  const QSizeF block(copy.width() * x + gapX * (x - 1), copy.height() * y + gapY * (y - 1));
  const QPointF origin((paintable.width() - block.width()) / 2, (paintable.height() - block.height()) / 2);
  QList<QRectF> rects;
  for (int row = 0; row < y; ++row) {
    for (int column = 0; column < x; ++column) {
      rects << QRectF(origin + QPointF(column * (copy.width() + gapX), row * (copy.height() + gapY)), copy);
    }
  }
  return rects;
}

void ECMacPrintView::drawPage(QPainter& painter, const QSizeF& paintable, double rasterScale) const {
  const auto container = m_document ? m_document->objectsContainerRef() : nullptr;
  if (!container) return;
  // Stays unset when background objects print, which keeps "no filter" distinct from a list that
  // ended up empty.
  std::optional<QList<ECRef<ECBaseObject>>> objects;
  if (!m_printInfo.printBackgroundObjects()) {
    QList<ECRef<ECBaseObject>> kept;
    for (const auto& o : container->objects()) {
      if (!o->isKindOf(ECBackgroundObject::staticClassInfo())) kept << o;
    }
    objects = kept;
  }
  ECCompositor compositor(container);
  compositor.setRenderingMode(ECRenderingMode::Full);
  compositor.setOptimizationMode(0);
  const QSizeF canvas = container->size();
  // True for the first copy on the page and false for the later ones.
  bool first = true;
  for (const QRectF& r : copyRectsForPaintableSize(paintable)) {
    painter.save();
    // Translate before scale: the offset is in page points, and only what follows is in canvas
    // units.
    painter.translate(r.topLeft());
    painter.scale(r.width() / canvas.width(), r.height() / canvas.height());
    compositor.drawObjectRepresentationsOnlyIncludingObjects(objects, QRectF(), first, QColor(), painter, true, rasterScale);
    first = false;
    // Back to page points, so the border and marks below keep their size whatever the canvas
    // scale.
    painter.restore();
    QPen pen(Qt::black, 0.5);
    // A non-cosmetic pen is 0.5 points wide at any device resolution; a cosmetic one would be
    // measured in device pixels.
    pen.setCosmetic(false);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (m_printInfo.printCanvasBorder()) painter.drawRect(r);
    if (m_printInfo.printCutMarks()) {
      const double o = kCutMarkOffset, l = kCutMarkLength;
      for (const QPointF& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        // Points away from the copy on both axes. For a top-left corner at (100, 50) the
        // horizontal mark runs from x = 97 to 85 and the vertical one from y = 47 to 35. Comparing
        // with == works because the corners are built from the same left and top values.
        const double dx = corner.x() == r.left() ? -1 : 1, dy = corner.y() == r.top() ? -1 : 1;
        painter.drawLine(QPointF(corner.x() + dx * o, corner.y()), QPointF(corner.x() + dx * (o + l), corner.y()));
        painter.drawLine(QPointF(corner.x(), corner.y() + dy * o), QPointF(corner.x(), corner.y() + dy * (o + l)));
      }
    }
  }
  compositor.teardown();
}

bool ECMacPrintView::printWithPrinter(QPagedPaintDevice* device, bool setPageLayout, ECError* error) const {
  if (!device || !m_document || !m_document->objectsContainerRef()) {
    ecSetError(error, ECError::make(ECPrintErrors::Domain, ECPrintErrors::NothingToPrint,
                                    ECLocalized::string(QStringLiteral("_Print_CouldNotPrint"))));
    return false;
  }
  // Done before the painter begins, so that painting starts on the requested page.
  if (setPageLayout) device->setPageLayout(m_printInfo.pageLayout);
  QPainter painter;
  if (!painter.begin(device)) {
    ecSetError(error, ECError::make(ECPrintErrors::Domain, ECPrintErrors::DeviceRefused,
                                    ECLocalized::string(QStringLiteral("_Print_CouldNotPrint")),
                                    ECLocalized::string(QStringLiteral("_Print_DeviceRefused"))));
    return false;
  }
  // Draw in points; the painter's origin is the paintable area's top-left.
  const double dpi = device->logicalDpiX();
  // One unit becomes one point: at 600 dpi the factor is 8.33. Each axis uses its own resolution.
  painter.scale(dpi / 72.0, device->logicalDpiY() / 72.0);
  // Read back from the device instead of m_printInfo, since the device may keep its own layout or
  // not accept the requested one.
  const QSizeF paintable = device->pageLayout().paintRectPoints().size();
  // A raster resolution of 300 on a 600 dpi device gives 0.5 raster pixels per device pixel.
  const double rasterScale = m_printInfo.rasterDPI() / std::max(1.0, dpi);
  for (int page = 0; page < numberOfPages(); ++page) {
    // begin() has already opened the first page, so a new one is started only between pages.
    if (page > 0) device->newPage();
    drawPage(painter, paintable, rasterScale);
  }
  painter.end();
  return true;
}
