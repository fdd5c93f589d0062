// Drawing: backdrop, canvas, grid, objects through the compositor, guides, selection, handles, marquee,
// snap lines, rulers and overlays — each limited to the exposed rectangle.

#include "ECAppearanceHelper.h"
#include "ECBaseSmartGrid.h"
#include "ECCanvasRootLayer.h"
#include "ECCanvasRootLayerPrivate.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECLabel.h"
#include "ECMeasurementUnitManager.h"
#include "ECObjectsContainer.h"
#include "ECObjectsContainerRulerGuide.h"

#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <vector>
#include <algorithm>
#include <cmath>

namespace {
const QColor kSelectionColor(0x1e, 0x88, 0xe5);
const QColor kHoverColor(0x1e, 0x88, 0xe5, 0x90);
const QColor kHighlightColor(0xff, 0x9f, 0x0a);
const QColor kSnapColor(0xe5, 0x39, 0x35);
const QColor kBackdropColor(0xe4, 0xe4, 0xe6);
const QColor kRulerColor(0xf4, 0xf4, 0xf5);
const QColor kRulerTickColor(0x70, 0x70, 0x78);

QColor labelTint(const ECObjectsContainer& c, const ECBaseObject& o, const QColor& fallback) {
  if (!c.tintSelectionAndHighlightColorsAccordingToAssignedLabels()) return fallback;
  if (const auto label = o.assignedLabelOrNearestLabelFromSuperObject()) {
    const QColor lc = label->platformColor();
    if (lc.isValid()) return lc;
  }
  return fallback;
}

// A ruler step, in the document's unit, that keeps labelled ticks at least ~50 view points apart:
// 1, 2, 5 × 10^n units.
double rulerStep(double zoom, double unitsPerPoint) {
  const double target = 50 / zoom * unitsPerPoint;
  const double base = std::pow(10.0, std::floor(std::log10(target)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (base * m >= target) return base * m;
  }
  return base * 10;
}
}  // namespace

void ECCanvasRootLayer::paint(QPainter& painter, const QRectF& exposedIn) {
  const QRectF exposed = exposedIn.isEmpty() ? m_frame : exposedIn.intersected(m_frame.isEmpty() ? exposedIn : m_frame);
  if (exposed.isEmpty()) return;
  painter.save();
  painter.setClipRect(exposed, Qt::IntersectClip);
  paintExposed(painter, QRegion(exposed.toAlignedRect()), exposed);
  painter.restore();
}

void ECCanvasRootLayer::paintRegion(QPainter& painter, const QRegion& exposedIn) {
  const QRegion exposed = m_frame.isEmpty() ? exposedIn : exposedIn.intersected(m_frame.toAlignedRect());
  if (exposed.isEmpty()) return;
  painter.save();
  // One pass with the region as clip: the decorations are drawn once, not once per rectangle.
  painter.setClipRegion(exposed, Qt::IntersectClip);
  if (!m_frame.isEmpty()) painter.setClipRect(m_frame, Qt::IntersectClip);
  paintExposed(painter, exposed, QRectF(exposed.boundingRect()).intersected(m_frame.isEmpty() ? QRectF(exposed.boundingRect()) : m_frame));
  painter.restore();
}

void ECCanvasRootLayer::paintExposed(QPainter& painter, const QRegion& region, const QRectF& bounds) {
  painter.fillRect(bounds, kBackdropColor);
  if (!m_container) return;
  drawCanvas(painter, region, bounds);
  drawGuides(painter, bounds);
  drawSelection(painter);
  if (m_toolMode) m_toolMode->drawToolModeOverlay(*this, painter);
  drawOverlays(painter);
  drawRulers(painter, bounds);
}

QList<QRect> ECCanvasRootLayer::canvasPiecesOfRegion(const QRegion& region) const {
  // The region's rectangles gathered per cell of a fixed grid: a region of many thin bands (scattered
  // changes) becomes a bounded number of compact pieces, each no larger than a cell.
  constexpr int cell = 128;
  QHash<quint64, QRect> cells;
  QList<quint64> order;
  auto cellOf = [](int v) { return int(std::floor(double(v) / cell)); };
  for (const QRect& r : region) {
    for (int cy = cellOf(r.top()); cy <= cellOf(r.bottom()); ++cy) {
      for (int cx = cellOf(r.left()); cx <= cellOf(r.right()); ++cx) {
        const QRect part = r & QRect(cx * cell, cy * cell, cell, cell);
        if (part.isEmpty()) continue;
        const quint64 key = (quint64(quint32(cy)) << 32) | quint32(cx);
        auto it = cells.find(key);
        if (it == cells.end()) {
          cells.insert(key, part);
          order.append(key);
        } else {
          *it |= part;
        }
      }
    }
  }
  QList<QRect> out;
  out.reserve(order.size());
  for (const quint64 key : order) out.append(cells.value(key));
  return out;
}

void ECCanvasRootLayer::drawCanvas(QPainter& p, const QRegion& region, const QRectF& exposed) {
  const QRectF content = currentFrameOfContentArea();
  const QRectF canvasInView = content.intersected(exposed);
  // The canvas colour; a translucent one over the checkerboard that shows it.
  if (!canvasInView.isEmpty()) {
    const QColor bg = m_container->backgroundColor();
    if (bg.alpha() < 255) {
      p.fillRect(canvasInView, ECAppearanceHelper::sharedAppearanceHelper()->canvasBackgroundColorWithPatternBlendedWithColor(QColor()));
    }
    p.fillRect(canvasInView, bg);
  }
  // Objects may reach past the canvas unless it clips. Whole view pixels, so the bitmaps land 1:1.
  const bool clips = m_container->clipsToBounds();
  auto objectArea = [&](const QRectF& r) {
    const QRectF a = clips ? r.intersected(content) : r;
    return a.isEmpty() ? QRect() : a.toAlignedRect().intersected(r.toAlignedRect());
  };
  const QRect viewArea = objectArea(exposed);
  const QRectF area = viewArea.isEmpty() ? QRectF() : convertRectFromRootLayerToCanvasCoordinates(QRectF(viewArea));
  const auto grid = m_container->grid();
  const double gridScale = m_zoom * m_contentsScale;
  auto drawGridLayer = [&](bool above) {
    if (!grid || grid->floatsAboveObjects() != above || area.isEmpty()) return;
    p.save();
    p.translate(contentOrigin());
    p.scale(m_zoom, m_zoom);
    grid->drawInCanvas(p, m_container->size(), area, gridScale);
    p.restore();
  };
  drawGridLayer(false);
  if (!area.isEmpty() && m_compositor) {
    // Each piece of the region gets a transparent bitmap of its device pixels that the compositor fills
    // from its per-object bitmaps; every pixel thus comes out the same however the region is cut up.
    const double cs = m_contentsScale > 0 && std::isfinite(m_contentsScale) ? m_contentsScale : 1.0;
    const QPointF originDevice = contentOrigin() * cs;
    const QPoint whole(int(std::floor(originDevice.x())), int(std::floor(originDevice.y())));
    const QPointF phase = originDevice - QPointF(whole);
    QList<QRect> deviceRects;
    std::vector<QImage> bitmaps;
    QList<ECCompositor::CanvasPiece> pieces;
    for (const QRect& r : canvasPiecesOfRegion(region)) {
      const QRect va = objectArea(QRectF(r));
      if (va.isEmpty()) continue;
      const QRect d = cs == 1 ? va : QRectF(va.x() * cs, va.y() * cs, va.width() * cs, va.height() * cs).toAlignedRect();
      deviceRects.append(d);
    }
    bitmaps.reserve(size_t(deviceRects.size()));
    for (const QRect& d : deviceRects) {
      QImage bitmap(d.size(), QImage::Format_ARGB32_Premultiplied);
      if (bitmap.isNull()) continue;
      bitmap.fill(Qt::transparent);
      bitmaps.push_back(bitmap);
      pieces.append({&bitmaps.back(), d.topLeft() - whole});
    }
    m_compositor->drawObjectsOverCanvasPieces(pieces, m_zoom * cs, phase);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const auto& piece : pieces) {
      const QPoint at = piece.origin + whole;
      if (cs == 1) {
        p.drawImage(at, *piece.image);
      } else {
        p.drawImage(QRectF(at.x() / cs, at.y() / cs, piece.image->width() / cs, piece.image->height() / cs), *piece.image,
                    QRectF(piece.image->rect()));
      }
    }
    p.restore();
  }
  drawGridLayer(true);

  // A hairline frame so a white canvas stands out from the backdrop.
  p.save();
  QPen frame(QColor(0, 0, 0, 40));
  frame.setCosmetic(true);
  p.setPen(frame);
  p.setBrush(Qt::NoBrush);
  p.drawRect(content.adjusted(-0.5, -0.5, 0.5, 0.5));
  p.restore();
}

void ECCanvasRootLayer::drawGuides(QPainter& p, const QRectF& exposed) {
  const bool guidesShown = m_container->showRulerGuides();
  const QRectF content = currentFrameOfContentArea();
  p.save();
  QColor gc = m_container->rulerGuideColor();
  gc.setAlphaF(float(std::clamp(m_container->rulerOpacity(), 0.0, 1.0)));
  QPen pen(gc);
  pen.setCosmetic(true);
  p.setPen(pen);
  auto drawGuide = [&](const ECObjectsContainerRulerGuide& g) {
    if (g.isHorizontal()) {
      const double x = std::round(convertPointFromCanvasCoordinatesToRootLayer(QPointF(g.position(), 0)).x()) + 0.5;
      if (x >= exposed.left() - 1 && x <= exposed.right() + 1) p.drawLine(QPointF(x, content.top()), QPointF(x, content.bottom()));
    } else {
      const double y = std::round(convertPointFromCanvasCoordinatesToRootLayer(QPointF(0, g.position())).y()) + 0.5;
      if (y >= exposed.top() - 1 && y <= exposed.bottom() + 1) p.drawLine(QPointF(content.left(), y), QPointF(content.right(), y));
    }
  };
  if (guidesShown) {
    for (const auto& g : m_container->rulerGuides()) drawGuide(*g);
  }
  if (m_drag && (m_drag->kind == DragState::NewGuide) && m_drag->guide && m_drag->changed) drawGuide(*m_drag->guide);
  // Snap lines of the running drag.
  QPen snap(kSnapColor);
  snap.setCosmetic(true);
  snap.setStyle(Qt::DashLine);
  p.setPen(snap);
  // Across the whole frame (clipped to the exposed part), so the dashes line up however it is repainted.
  for (double x : m_snapLinesX) {
    const double vx = convertPointFromCanvasCoordinatesToRootLayer(QPointF(x, 0)).x();
    p.drawLine(QPointF(vx, m_frame.top()), QPointF(vx, m_frame.bottom()));
  }
  for (double y : m_snapLinesY) {
    const double vy = convertPointFromCanvasCoordinatesToRootLayer(QPointF(0, y)).y();
    p.drawLine(QPointF(m_frame.left(), vy), QPointF(m_frame.right(), vy));
  }
  p.restore();
}

void ECCanvasRootLayer::drawSelection(QPainter& p) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QTransform toView = QTransform::fromScale(m_zoom, m_zoom) * QTransform::fromTranslate(contentOrigin().x(), contentOrigin().y());
  auto outline = [&](const ECBaseObject& o, const QColor& color, double width) {
    QPen pen(labelTint(*m_container, o, color));
    pen.setWidthF(width);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The object's frame, turned with it (a group: its members' bounds).
    QPainterPath box;
    if (o.supportsRotation()) {
      box.addPolygon(o.objectToCanvasTransform().map(QPolygonF(QRectF(QPointF(0, 0), o.size()))));
      box.closeSubpath();
    } else {
      box.addRect(o.maskRect());
    }
    const QPainterPath inView = toView.map(box);
    // Clipped to its own neighbourhood as well: against a region of many rectangles the stroker would
    // otherwise walk all of them for every span.
    p.save();
    p.setClipRect(inView.controlPointRect().adjusted(-3, -3, 3, 3), Qt::IntersectClip);
    p.drawPath(inView);
    p.restore();
  };

  // Highlights while nothing is under the pointer.
  if (!m_hovered && !m_highlighted.isEmpty()) {
    for (const auto& o : m_highlighted) {
      if (m_container->containsObject(o.get())) outline(*o, kHighlightColor, 2);
    }
  }
  if (m_hovered && !isObjectSelected(m_hovered.get()) && !m_drag) outline(*m_hovered, kHoverColor, 1);
  if (m_userEditible || !m_selection.isEmpty()) {
    for (const auto& o : m_selection) outline(*o, kSelectionColor, 1);
  }

  // Handles.
  if (!m_toolMode && m_userEditible && !m_selection.isEmpty()) {
    const bool dragging = m_drag && m_drag->changed && m_drag->kind == DragState::Move;
    if (!dragging) {
      if (m_selection.size() > 1) {
        QPen pen(kSelectionColor);
        pen.setCosmetic(true);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawRect(toView.mapRect(selectionBounds()));
      }
      QPen pen(kSelectionColor);
      pen.setCosmetic(true);
      p.setPen(pen);
      p.setBrush(Qt::white);
      if (const auto top = pointOfHandle(TopHandle), rot = pointOfHandle(RotationHandle); top && rot) p.drawLine(*top, *rot);
      for (int h = TopLeftHandle; h <= RotationHandle; ++h) {
        const auto c = pointOfHandle(Handle(h));
        if (!c) continue;
        const QRectF r(*c - QPointF(handleSize / 2, handleSize / 2), QSizeF(handleSize, handleSize));
        if (h == RotationHandle) {
          p.drawEllipse(r);
        } else {
          p.drawRect(r);
        }
      }
    }
  }

  if (!m_marquee.isEmpty()) {
    QColor fill = kSelectionColor;
    fill.setAlpha(40);
    QPen pen(kSelectionColor);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRect(m_marquee);
  }
  p.restore();
}

void ECCanvasRootLayer::drawOverlays(QPainter& p) {
  if (m_overlays.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const auto& o : m_overlays) {
    const QPointF c = convertPointFromCanvasCoordinatesToRootLayer(o->position());
    const QSizeF s = o->scalesWithCanvas() ? o->size() * m_zoom : o->size();
    const QRectF r(c - QPointF(s.width() / 2, s.height() / 2), s);
    QPen outer(QColor(255, 255, 255, 220));
    outer.setWidthF(4);
    p.setPen(outer);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    QPen inner(kSelectionColor);
    inner.setWidthF(2);
    p.setPen(inner);
    p.drawEllipse(r);
  }
  p.restore();
}

void ECCanvasRootLayer::drawRulers(QPainter& p, const QRectF& exposed) {
  if (!m_container->showRulers() || !m_providesInsets) return;
  const QRectF visible = currentlyVisibleRectInRootLayer();
  const QRectF top(visible.left(), visible.top(), visible.width(), rulerThickness);
  const QRectF left(visible.left(), visible.top(), rulerThickness, visible.height());
  if (!top.intersects(exposed) && !left.intersects(exposed)) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  const double opacity = std::clamp(m_container->rulerOpacity(), 0.2, 1.0);
  p.setOpacity(opacity);
  p.fillRect(top, kRulerColor);
  p.fillRect(left, kRulerColor);
  QPen pen(kRulerTickColor);
  pen.setCosmetic(true);
  p.setPen(pen);
  QFont font = p.font();
  font.setPixelSize(9);
  p.setFont(font);
  // Ticks and labels in the document's unit, from the canvas's top-left corner.
  ECMeasurementUnitManager units(m_document);
  const double unitsPerPoint = std::max(1e-9, units.convertLengthFromCanvasToMeasurementUnit(1.0));
  const double stepUnits = rulerStep(m_zoom, unitsPerPoint);
  const double step = stepUnits / unitsPerPoint;
  const double minor = step / 5;
  const int decimals = stepUnits < 1 ? int(std::ceil(-std::log10(stepUnits))) : 0;
  auto label = [&](double points) { return QString::number(points * unitsPerPoint, 'f', decimals); };
  const QRectF canvasVisible = convertRectFromRootLayerToCanvasCoordinates(visible);
  for (double x = std::floor(canvasVisible.left() / minor) * minor; x <= canvasVisible.right(); x += minor) {
    const double vx = std::round(convertPointFromCanvasCoordinatesToRootLayer(QPointF(x, 0)).x()) + 0.5;
    if (vx < top.left() + rulerThickness) continue;
    const bool major = std::abs(std::remainder(x, step)) < minor / 2;
    p.drawLine(QPointF(vx, top.bottom() - (major ? 10 : 4)), QPointF(vx, top.bottom()));
    if (major) p.drawText(QPointF(vx + 2, top.top() + 10), label(x));
  }
  for (double y = std::floor(canvasVisible.top() / minor) * minor; y <= canvasVisible.bottom(); y += minor) {
    const double vy = std::round(convertPointFromCanvasCoordinatesToRootLayer(QPointF(0, y)).y()) + 0.5;
    if (vy < left.top() + rulerThickness) continue;
    const bool major = std::abs(std::remainder(y, step)) < minor / 2;
    p.drawLine(QPointF(left.right() - (major ? 10 : 4), vy), QPointF(left.right(), vy));
    if (major) {
      p.save();
      p.translate(left.left() + 10, vy + 2);
      p.rotate(90);
      p.drawText(QPointF(0, 0), label(y));
      p.restore();
    }
  }
  p.drawLine(top.bottomLeft(), top.bottomRight());
  p.drawLine(left.topRight(), left.bottomRight());
  p.fillRect(QRectF(visible.topLeft(), QSizeF(rulerThickness, rulerThickness)), kRulerColor);
  p.restore();
}
