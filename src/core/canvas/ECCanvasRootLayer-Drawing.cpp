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
#include <QTimer>
#include <QPainterPath>
#include <functional>
#include <vector>
#include <algorithm>
#include <cmath>

namespace {
const QColor kSelectionColor(0x1e, 0x88, 0xe5);
const QColor kHoverColor(0x1e, 0x88, 0xe5, 0x90);
const QColor kHighlightColor(0xff, 0x9f, 0x0a);
const QColor kSnapColor(0xe5, 0x39, 0x35);
// The surround and the rulers follow the appearance.
QColor backdropColor() { return ECAppearanceHelper::sharedAppearanceHelper()->canvasSurroundColor(); }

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
  // The region's own rectangles can bound fills only where they are what the clip would be: no clip of
  // the caller's, a painter moved by whole pixels at most (a scrolled view), whole device pixels a point,
  // a frame of whole pixels.
  const double cs = m_contentsScale > 0 && std::isfinite(m_contentsScale) ? m_contentsScale : 1.0;
  const QTransform moved = painter.worldTransform();
  const bool exact = !painter.hasClipping() && moved.type() <= QTransform::TxTranslate && std::floor(moved.dx()) == moved.dx() &&
                     std::floor(moved.dy()) == moved.dy() && std::floor(cs) == cs &&
                     (m_frame.isEmpty() || QRectF(m_frame.toAlignedRect()) == m_frame);
  painter.save();
  // One pass with the region as clip: the decorations are drawn once, not once per rectangle.
  painter.setClipRegion(exposed, Qt::IntersectClip);
  if (!m_frame.isEmpty()) painter.setClipRect(m_frame, Qt::IntersectClip);
  if (exact) {
    m_exposedRects.assign(exposed.begin(), exposed.end());
    m_fillsBoundByRects = true;
  }
  paintExposed(painter, exposed, QRectF(exposed.boundingRect()).intersected(m_frame.isEmpty() ? QRectF(exposed.boundingRect()) : m_frame));
  m_fillsBoundByRects = false;
  m_exposedRects.clear();
  painter.restore();
}

// Plain fills of whole device pixels within the region being painted. Each edge is rounded on its own, so
// a fill covers the same pixels however the region is cut up and whichever way it is bounded. Bounded by
// the region's rectangles, the painter's clip is left off meanwhile; anti-aliasing is off for such edges
// anyway, and without it the fills take the painter's fast path. Both are put back on finish.
namespace {
class ECCanvasExposedFiller {
 public:
  ECCanvasExposedFiller(QPainter& p, const std::vector<QRect>* rects, double cs) : m_p(p), m_rects(rects), m_cs(cs) {}
  ~ECCanvasExposedFiller() { finish(); }
  ECCanvasExposedFiller(const ECCanvasExposedFiller&) = delete;
  ECCanvasExposedFiller& operator=(const ECCanvasExposedFiller&) = delete;

  void fill(const QRectF& rect, const QColor& color) {
    const double x0 = std::round(rect.left() * m_cs) / m_cs, x1 = std::round(rect.right() * m_cs) / m_cs;
    const double y0 = std::round(rect.top() * m_cs) / m_cs, y1 = std::round(rect.bottom() * m_cs) / m_cs;
    if (!(x1 > x0) || !(y1 > y0)) return;
    const QRectF r(QPointF(x0, y0), QPointF(x1, y1));
    begin();
    if (!m_rects) {
      fillPart(r, color);
      return;
    }
    if (m_clipping) {
      m_p.setClipping(false);
      m_clipping = false;
    }
    // The rectangles come in bands of rising y: the first that may meet r is found by halving.
    const auto first = std::partition_point(m_rects->begin(), m_rects->end(),
                                            [&](const QRect& e) { return double(e.y() + e.height()) <= y0; });
    for (auto it = first; it != m_rects->end() && double(it->y()) < y1; ++it) {
      const QRectF part = QRectF(*it).intersected(r);
      if (!part.isEmpty()) fillPart(part, color);
    }
  }
  /// The parts of rect within the region (rect itself when nothing bounds the fills), for fillInside.
  template <typename F> void forEachExposedPart(const QRectF& rect, F f) {
    if (!m_rects) {
      f(rect);
      return;
    }
    const auto first = std::partition_point(m_rects->begin(), m_rects->end(),
                                            [&](const QRect& e) { return double(e.y() + e.height()) <= rect.top(); });
    for (auto it = first; it != m_rects->end() && double(it->y()) < rect.bottom(); ++it) {
      const QRectF part = QRectF(*it).intersected(rect);
      if (!part.isEmpty()) f(part);
    }
  }
  /// Fills a rectangle of whole device pixels that lies within one part forEachExposedPart gave.
  void fillInside(const QRectF& part, const QColor& color) {
    begin();
    if (m_rects && m_clipping) {
      m_p.setClipping(false);
      m_clipping = false;
    }
    fillPart(part, color);
  }
  /// Draws image with its top-left pixel at at (whole device pixels, one per view pixel).
  void blit(const QPoint& at, const QImage& image) {
    if (!m_rects) {
      m_p.drawImage(at, image);
      return;
    }
    if (m_clipping) {
      m_p.setClipping(false);
      m_clipping = false;
    }
    const QRect r(at, image.size());
    const auto first = std::partition_point(m_rects->begin(), m_rects->end(), [&](const QRect& e) { return e.bottom() < r.top(); });
    for (auto it = first; it != m_rects->end() && it->top() <= r.bottom(); ++it) {
      const QRect part = *it & r;
      if (!part.isEmpty()) m_p.drawImage(part.topLeft(), image, part.translated(-at));
    }
  }
  void finish() {
    if (!m_clipping) m_p.setClipping(true);
    m_clipping = true;
    if (m_antialiased) m_p.setRenderHint(QPainter::Antialiasing, true);
    m_antialiased = false;
    m_begun = false;
  }

 private:
  void begin() {
    if (m_begun) return;
    m_begun = true;
    m_antialiased = m_p.testRenderHint(QPainter::Antialiasing);
    if (m_antialiased) m_p.setRenderHint(QPainter::Antialiasing, false);
  }
  void fillPart(const QRectF& part, const QColor& color) {
    // Qt hands a blended fill of more than 95 rows to its thread pool in pieces and waits for them. For a
    // thin one (an outline's side) the hand-off costs far more than the fill, and a frame when the machine
    // is busy: such fills go in bands it fills itself. Each pixel is still blended once.
    constexpr double band = 64, threaded = 96, thin = 16;
    const double top = std::round(part.top() * m_cs), bottom = std::round(part.bottom() * m_cs);
    if (color.alpha() != 255 && bottom - top >= threaded && part.width() * m_cs <= thin) {
      for (double y = top; y < bottom; y += band) {
        fillRows(QRectF(QPointF(part.left(), y / m_cs), QPointF(part.right(), std::min(y + band, bottom) / m_cs)),
                 color);
      }
      return;
    }
    fillRows(part, color);
  }
  void fillRows(const QRectF& part, const QColor& color) {
    if (m_cs == 1) {
      m_p.fillRect(QRect(int(part.left()), int(part.top()), int(part.width()), int(part.height())), color);
    } else {
      m_p.fillRect(part, color);
    }
  }
  QPainter& m_p;
  const std::vector<QRect>* m_rects;
  double m_cs;
  bool m_begun = false;
  bool m_antialiased = false;
  bool m_clipping = true;
};
}  // namespace

void ECCanvasRootLayer::fillExposed(QPainter& p, const QRectF& rect, const QColor& color) const {
  ECCanvasExposedFiller filler(p, m_fillsBoundByRects ? &m_exposedRects : nullptr,
                               m_contentsScale > 0 && std::isfinite(m_contentsScale) ? m_contentsScale : 1.0);
  filler.fill(rect, color);
}

void ECCanvasRootLayer::paintExposed(QPainter& painter, const QRegion& region, const QRectF& bounds) {
  const QColor backdrop = backdropColor();
  if (!m_container) {
    painter.fillRect(bounds, backdrop);
    return;
  }
  // An opaque canvas hides the backdrop: it is filled only around the canvas's whole pixels, a pixel in
  // from its edges so none is left to neither.
  const QRectF content = currentFrameOfContentArea();
  const QRectF covered(QPointF(std::ceil(content.left()) + 1, std::ceil(content.top()) + 1),
                       QPointF(std::floor(content.right()) - 1, std::floor(content.bottom()) - 1));
  const QRectF hidden = m_container->backgroundColor().alpha() == 255 ? covered.intersected(bounds) : QRectF();
  if (hidden.isEmpty()) {
    fillExposed(painter, bounds, backdrop);
  } else {
    ECCanvasExposedFiller filler(painter, m_fillsBoundByRects ? &m_exposedRects : nullptr,
                                 m_contentsScale > 0 && std::isfinite(m_contentsScale) ? m_contentsScale : 1.0);
    const QRectF bands[] = {QRectF(QPointF(bounds.left(), bounds.top()), QPointF(bounds.right(), hidden.top())),
                            QRectF(QPointF(bounds.left(), hidden.bottom()), QPointF(bounds.right(), bounds.bottom())),
                            QRectF(QPointF(bounds.left(), hidden.top()), QPointF(hidden.left(), hidden.bottom())),
                            QRectF(QPointF(hidden.right(), hidden.top()), QPointF(bounds.right(), hidden.bottom()))};
    for (const QRectF& band : bands) {
      if (band.width() > 0 && band.height() > 0) filler.fill(band, backdrop);
    }
  }
  drawCanvas(painter, region, bounds);
  drawGuides(painter, bounds);
  drawSelection(painter, bounds);
  if (m_toolMode) m_toolMode->drawToolModeOverlay(*this, painter);
  drawOverlays(painter);
  drawRulers(painter, bounds);
}

QList<QRect> ECCanvasRootLayer::canvasPiecesOfRegion(const QRegion& region, const QPoint& cellOrigin) const {
  // The region's rectangles gathered per cell of a fixed grid: a region of many thin bands (scattered
  // changes) becomes a bounded number of compact pieces, each no larger than a cell. Within a cell, parts
  // are joined only where the join covers little that was not asked for: every piece is composed of all
  // the objects under it, so what a join adds costs as much as what was asked.
  constexpr int cell = 128;
  struct Cell {
    QList<QRect> pieces;
  };
  QHash<quint64, Cell> cells;
  QList<quint64> order;
  auto cellOf = [](int v) { return int(std::floor(double(v) / cell)); };
  auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
  for (const QRect& asked : region) {
    const QRect r = asked.translated(-cellOrigin);
    for (int cy = cellOf(r.top()); cy <= cellOf(r.bottom()); ++cy) {
      for (int cx = cellOf(r.left()); cx <= cellOf(r.right()); ++cx) {
        const QRect part = r & QRect(cx * cell, cy * cell, cell, cell);
        if (part.isEmpty()) continue;
        const quint64 key = (quint64(quint32(cy)) << 32) | quint32(cx);
        auto it = cells.find(key);
        if (it == cells.end()) {
          it = cells.insert(key, Cell());
          order.append(key);
        }
        QList<QRect>& pieces = it->pieces;
        qsizetype joined = -1;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
          const QRect both = pieces[i] | part;
          // Parts of one region never overlap: the join's area beyond the two is what it adds.
          if (area(both) - area(pieces[i]) - area(part) <= (area(pieces[i]) + area(part)) / 8) {
            pieces[i] = both;
            joined = i;
            break;
          }
        }
        if (joined < 0) {
          pieces.append(part);
          continue;
        }
        // Pieces never overlap (each is composed and drawn on its own): a join takes in what it meets.
        for (bool again = true; again;) {
          again = false;
          for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i == joined || !pieces[i].intersects(pieces[joined])) continue;
            pieces[joined] |= pieces[i];
            pieces.removeAt(i);
            if (i < joined) --joined;
            again = true;
            break;
          }
        }
      }
    }
  }
  QList<QRect> out;
  out.reserve(order.size());
  for (const quint64 key : order) {
    for (const QRect& piece : cells.value(key).pieces) out.append(piece.translated(cellOrigin));
  }
  return out;
}

void ECCanvasRootLayer::drawCanvas(QPainter& p, const QRegion& region, const QRectF& exposed) {
  const QRectF content = currentFrameOfContentArea();
  const QRectF canvasInView = content.intersected(exposed);
  const double cs = m_contentsScale > 0 && std::isfinite(m_contentsScale) ? m_contentsScale : 1.0;
  // Objects may reach past the canvas unless it clips. Whole view pixels, so the bitmaps land 1:1.
  const bool clips = m_container->clipsToBounds();
  auto objectArea = [&](const QRectF& r) {
    const QRectF a = clips ? r.intersected(content) : r;
    return a.isEmpty() ? QRect() : a.toAlignedRect().intersected(r.toAlignedRect());
  };
  const QRect viewArea = objectArea(exposed);
  const QRectF area = viewArea.isEmpty() ? QRectF() : convertRectFromRootLayerToCanvasCoordinates(QRectF(viewArea));
  const auto grid = m_container->grid();
  const QColor bg = m_container->backgroundColor();
  // Below an opaque canvas with nothing between it and the objects, the pieces the objects are drawn on
  // start as what lies below them, so they come out opaque and cover the view's pixels: the canvas is not
  // filled first. The pieces cover every pixel of the region the canvas touches. Whole device pixels a
  // point only, so that the pieces land on the view's pixels exactly. (Drawn over, not as the source:
  // a window's surface without alpha has no fast path for that, and over opaque pixels it is the same.)
  const bool piecesCarryCanvas = bg.alpha() == 255 && !(grid && !grid->floatsAboveObjects()) && m_compositor && !area.isEmpty() &&
                                 std::floor(cs) == cs;
  // The canvas colour; a translucent one over the checkerboard that shows it.
  if (!canvasInView.isEmpty() && !piecesCarryCanvas) {
    if (bg.alpha() < 255) {
      p.fillRect(canvasInView, ECAppearanceHelper::sharedAppearanceHelper()->canvasBackgroundColorWithPatternBlendedWithColor(QColor()));
      p.fillRect(canvasInView, bg);
    } else {
      fillExposed(p, canvasInView, bg);
    }
  }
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
    // Each piece of the region gets a bitmap of its device pixels that the compositor fills from its
    // per-object bitmaps; every pixel thus comes out the same however the region is cut up.
    const QPointF originDevice = contentOrigin() * cs;
    const QPoint whole(int(std::floor(originDevice.x())), int(std::floor(originDevice.y())));
    const QPointF phase = originDevice - QPointF(whole);
    QList<QRect> deviceRects;
    std::vector<QImage> bitmaps;
    QList<ECCompositor::CanvasPiece> pieces;
    // Cut where the compositor's tiles meet, so that a tile asked for again is one piece.
    for (const QRect& r : canvasPiecesOfRegion(region, QPoint(int(std::floor(whole.x() / cs)), int(std::floor(whole.y() / cs))))) {
      const QRect va = objectArea(QRectF(r));
      if (va.isEmpty()) continue;
      const QRect d = cs == 1 ? va : QRectF(va.x() * cs, va.y() * cs, va.width() * cs, va.height() * cs).toAlignedRect();
      deviceRects.append(d);
    }
    bitmaps.reserve(size_t(deviceRects.size()));
    // The canvas's device pixels, each edge rounded as the fills round it.
    const QRect canvasDevice(QPoint(int(std::lround(content.left() * cs)), int(std::lround(content.top() * cs))),
                             QPoint(int(std::lround(content.right() * cs)) - 1, int(std::lround(content.bottom() * cs)) - 1));
    const QRgb canvasPixel = qPremultiply(bg.rgba());
    // Each part of a piece starts as what lies below the objects there, filled by the thread that composes it.
    const QRgb backdropPixel = qPremultiply(backdropColor().rgba());
    const std::function<void(QImage&, const QPoint&)> startAsBelow = [=](QImage& part, const QPoint& gridOrigin) {
      if (!piecesCarryCanvas) {
        part.fill(Qt::transparent);
        return;
      }
      const QRect d(gridOrigin + whole, part.size());
      if (canvasDevice.contains(d)) {
        part.fill(canvasPixel);
        return;
      }
      part.fill(backdropPixel);
      const QRect in = (canvasDevice & d).translated(-d.topLeft());
      for (int y = in.top(); y <= in.bottom(); ++y) {
        std::fill_n(reinterpret_cast<QRgb*>(part.scanLine(y)) + in.left(), in.width(), canvasPixel);
      }
    };
    // The start depends on these alone, in the grid's pixels: the compositor keeps what it composed over it.
    const QRect canvasOnGrid = canvasDevice.translated(-whole);
    const quint64 fillIdentity = quint64(qHashMulti(0x45c0, piecesCarryCanvas, canvasPixel, backdropPixel, canvasOnGrid.left(),
                                                    canvasOnGrid.top(), canvasOnGrid.right(), canvasOnGrid.bottom())) | 1;
    for (const QRect& d : deviceRects) {
      QImage bitmap(d.size(), QImage::Format_ARGB32_Premultiplied);
      if (bitmap.isNull()) {
        // Out of memory for this piece: at least the canvas shows there.
        if (piecesCarryCanvas) fillExposed(p, QRectF(d.x() / cs, d.y() / cs, d.width() / cs, d.height() / cs).intersected(canvasInView), bg);
        continue;
      }
      bitmaps.push_back(bitmap);
      pieces.append({&bitmaps.back(), d.topLeft() - whole, startAsBelow, fillIdentity});
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    ECCanvasExposedFiller filler(p, m_fillsBoundByRects ? &m_exposedRects : nullptr, cs);
    // Each piece is shown as soon as it is complete, while the compositor's threads draw the others.
    m_compositor->drawObjectsOverCanvasPieces(pieces, m_zoom * cs, phase, [&](qsizetype i) {
      const auto& piece = pieces[i];
      // A piece that came out opaque goes out as an image without alpha: the same pixels, which the painter
      // copies instead of blending.
      if (piecesCarryCanvas && m_compositor->canvasCompositionKeptOpacity()) piece.image->reinterpretAsFormat(QImage::Format_RGB32);
      const QPoint at = piece.origin + whole;
      if (cs == 1) {
        filler.blit(at, *piece.image);
      } else {
        p.drawImage(QRectF(at.x() / cs, at.y() / cs, piece.image->width() / cs, piece.image->height() / cs), *piece.image,
                    QRectF(piece.image->rect()));
      }
    });
    filler.finish();
    p.restore();
    // What the compositor left stale for want of time is asked for again, after the events waiting now.
    // Kept on the canvas: a scroll meanwhile moves them in the view.
    for (const QRect& r : m_compositor->pendingCanvasTiles()) {
      const QRectF inView((r.x() + whole.x()) / cs, (r.y() + whole.y()) / cs, r.width() / cs, r.height() / cs);
      const QRectF onCanvas = convertRectFromRootLayerToCanvasCoordinates(inView);
      if (!m_laterRects.contains(onCanvas)) m_laterRects.append(onCanvas);
    }
    askForLaterRects();
  }
  drawGridLayer(true);

  // A hairline frame so a white canvas stands out from the backdrop: one device pixel around the canvas's
  // pixels, as fills (a stroke of the whole frame against the region's clip costs more than a drag step).
  const double x0 = std::round(content.left() * cs), x1 = std::round(content.right() * cs);
  const double y0 = std::round(content.top() * cs), y1 = std::round(content.bottom() * cs);
  const QColor hairline(0, 0, 0, 40);
  ECCanvasExposedFiller filler(p, m_fillsBoundByRects ? &m_exposedRects : nullptr, cs);
  auto ring = [&](double l, double t, double r, double b) { filler.fill(QRectF(QPointF(l / cs, t / cs), QPointF(r / cs, b / cs)), hairline); };
  ring(x0 - 1, y0 - 1, x1 + 1, y0);
  ring(x0 - 1, y1, x1 + 1, y1 + 1);
  ring(x0 - 1, y0, x0, y1);
  ring(x1, y0, x1 + 1, y1);
}

void ECCanvasRootLayer::askForLaterRects() {
  if (m_laterRects.isEmpty() || m_laterScheduled) return;
  m_laterScheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_laterScheduled = false;
    // About what a frame composes; the view keeps showing the others meanwhile.
    const int perTurn = std::max(8, m_compositor ? m_compositor->canvasTilesComposedPerFrame() : 0);
    const int n = std::min<int>(perTurn, int(m_laterRects.size()));
    const QList<QRectF> now = m_laterRects.mid(0, n);
    m_laterRects.remove(0, n);
    // Each tile's own device pixels: through the canvas's coordinates and back its edges come out a hair off
    // them, and a rectangle grown by a pixel for that met the eight tiles around it, each then drawn again.
    const double cs = m_contentsScale;  // positive and finite: its setter sees to it
    constexpr double hair = 1e-6;
    for (const QRectF& r : now) {
      const QRectF v = convertRectFromCanvasCoordinatesToRootLayer(r);
      setNeedsDisplayInRect(QRectF(QPointF(std::floor(v.left() * cs + hair), std::floor(v.top() * cs + hair)) / cs,
                                   QPointF(std::ceil(v.right() * cs - hair), std::ceil(v.bottom() * cs - hair)) / cs));
    }
    askForLaterRects();
  });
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
  p.restore();
  // Snap lines of the running drag: one device pixel wide, dashed 4 on, 2 off from the frame's edge, so the
  // dashes line up however the frame is repainted. Only the dashes within the exposed part are filled.
  if (m_snapLinesX.isEmpty() && m_snapLinesY.isEmpty()) return;
  const double cs = m_contentsScale > 0 && std::isfinite(m_contentsScale) ? m_contentsScale : 1.0;
  ECCanvasExposedFiller filler(p, m_fillsBoundByRects ? &m_exposedRects : nullptr, cs);
  constexpr double dash = 4, period = 6;
  // Device pixels along a line whose dashes start at from: those of lo..hi (a part of the line exposed).
  auto dashes = [&](double from, double lo, double hi, auto fill) {
    for (double d = from + std::floor((lo - from) / period) * period; d < hi; d += period) {
      const double a = std::max(d, lo), b = std::min(d + dash, hi);
      if (b > a) fill(a, b);
    }
  };
  const double top = std::round(m_frame.top() * cs), bottom = std::round(m_frame.bottom() * cs);
  const double left = std::round(m_frame.left() * cs), right = std::round(m_frame.right() * cs);
  for (double x : m_snapLinesX) {
    const double vx = std::floor(convertPointFromCanvasCoordinatesToRootLayer(QPointF(x, 0)).x() * cs);
    const QRectF line(QPointF(vx / cs, top / cs), QPointF((vx + 1) / cs, bottom / cs));
    filler.forEachExposedPart(line.intersected(exposed), [&](const QRectF& part) {
      dashes(top, std::round(part.top() * cs), std::round(part.bottom() * cs),
             [&](double a, double b) { filler.fillInside(QRectF(QPointF(vx / cs, a / cs), QPointF((vx + 1) / cs, b / cs)), kSnapColor); });
    });
  }
  for (double y : m_snapLinesY) {
    const double vy = std::floor(convertPointFromCanvasCoordinatesToRootLayer(QPointF(0, y)).y() * cs);
    const QRectF line(QPointF(left / cs, vy / cs), QPointF(right / cs, (vy + 1) / cs));
    filler.forEachExposedPart(line.intersected(exposed), [&](const QRectF& part) {
      dashes(left, std::round(part.left() * cs), std::round(part.right() * cs),
             [&](double a, double b) { filler.fillInside(QRectF(QPointF(a / cs, vy / cs), QPointF(b / cs, (vy + 1) / cs)), kSnapColor); });
    });
  }
}

void ECCanvasRootLayer::drawSelection(QPainter& p, const QRectF& exposed) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QTransform toView = QTransform::fromScale(m_zoom, m_zoom) * QTransform::fromTranslate(contentOrigin().x(), contentOrigin().y());
  const double cs = m_contentsScale > 0 && std::isfinite(m_contentsScale) ? m_contentsScale : 1.0;
  ECCanvasExposedFiller filler(p, m_fillsBoundByRects ? &m_exposedRects : nullptr, cs);
  // Nothing is drawn outside the exposed part: outlines wholly beyond it are left out.
  const QRectF reach = exposed.adjusted(-2, -2, 2, 2);
  // selected: the object's index in m_selection, whose measures are kept.
  auto outline = [&](const ECBaseObject& o, const QColor& color, double width, qsizetype selected = -1) {
    // The object's frame, turned with it (a group: its members' bounds).
    QTransform frameToView;
    QRectF frameRect;
    if (o.supportsRotation()) {
      frameToView = o.objectToCanvasTransform() * toView;
      frameRect = QRectF(QPointF(0, 0), o.size());
    } else {
      frameToView = toView;
      frameRect = selected >= 0 ? selectedMaskRect(selected) : o.maskRect();
    }
    if (frameToView.type() <= QTransform::TxScale) {
      // Upright: a crisp ring of whole device pixels along the inside of the frame (widened outwards),
      // four rectangle fills rather than a stroke clipped against the repainted region.
      const QRectF v = frameToView.mapRect(frameRect);
      const int grow = int(width) / 2;
      const int thick = std::max(1, int(width));
      const qint64 x0 = std::llround(v.left() * cs) - grow, x1 = std::llround(v.right() * cs) + grow;
      const qint64 y0 = std::llround(v.top() * cs) - grow, y1 = std::llround(v.bottom() * cs) + grow;
      if (std::max(x1, x0 + 1) / cs < reach.left() || x0 / cs > reach.right() ||
          std::max(y1, y0 + 1) / cs < reach.top() || y0 / cs > reach.bottom()) {
        return;
      }
      const QColor tint = labelTint(*m_container, o, color);
      auto fill = [&](qint64 left, qint64 top, qint64 right, qint64 bottom) {
        if (right > left && bottom > top) filler.fill(QRectF(left / cs, top / cs, (right - left) / cs, (bottom - top) / cs), tint);
      };
      if (x1 - x0 <= 2 * thick || y1 - y0 <= 2 * thick) {
        fill(x0, y0, std::max(x1, x0 + 1), std::max(y1, y0 + 1));
        return;
      }
      fill(x0, y0, x1, y0 + thick);
      fill(x0, y1 - thick, x1, y1);
      fill(x0, y0 + thick, x0 + thick, y1 - thick);
      fill(x1 - thick, y0 + thick, x1, y1 - thick);
      return;
    }
    QPainterPath inView;
    inView.addPolygon(frameToView.map(QPolygonF(frameRect)));
    inView.closeSubpath();
    // Clipped to its own neighbourhood as well: against a region of many rectangles the stroker would
    // otherwise walk all of them for every span.
    const QRectF near = inView.controlPointRect().adjusted(-3, -3, 3, 3);
    if (!near.intersects(reach)) return;
    filler.finish();
    QPen pen(labelTint(*m_container, o, color));
    pen.setWidthF(width);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.save();
    p.setClipRect(near, Qt::IntersectClip);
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
    for (qsizetype i = 0; i < m_selection.size(); ++i) outline(*m_selection[i], kSelectionColor, 1, i);
  }
  filler.finish();

  // Handles.
  if (!m_toolMode && m_userEditible && !m_selection.isEmpty()) {
    const bool dragging = m_drag && m_drag->changed && m_drag->kind == DragState::Move;
    if (!dragging) {
      QRectF bounds;
      const HandlePoints points = pointsOfHandles(m_selection.size() > 1 ? &bounds : nullptr);
      if (m_selection.size() > 1) {
        QPen pen(kSelectionColor);
        pen.setCosmetic(true);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawRect(toView.mapRect(bounds));
      }
      QPen pen(kSelectionColor);
      pen.setCosmetic(true);
      p.setPen(pen);
      p.setBrush(Qt::white);
      if (const auto& top = points[TopHandle], &rot = points[RotationHandle]; top && rot) p.drawLine(*top, *rot);
      for (int h = TopLeftHandle; h <= RotationHandle; ++h) {
        const auto& c = points[h];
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
  const ECAppearanceHelper* look = ECAppearanceHelper::sharedAppearanceHelper();
  const QColor rulerColor = look->rulerBackgroundColor();
  p.fillRect(top, rulerColor);
  p.fillRect(left, rulerColor);
  QPen pen(look->rulerTickColor());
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
  p.fillRect(QRectF(visible.topLeft(), QSizeF(rulerThickness, rulerThickness)), rulerColor);
  p.restore();
}
