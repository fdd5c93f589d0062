#include "ECStrokeRaster.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <cmath>
#include <utility>
#include <vector>

namespace {
// A fill with more points is split in two; below this side a piece is filled whatever it holds.
constexpr int kMaxPointsPerFill = 4000;
constexpr int kMinSide = 8;

// Sutherland–Hodgman against one side of the rectangle at a time: the part outside is replaced by a run
// along that side, which keeps every inside point's winding number.
template <typename Inside, typename Cross>
void clipPass(const QPolygonF& in, QPolygonF& out, Inside inside, Cross cross) {
  out.clear();
  if (in.isEmpty()) return;
  QPointF previous = in.last();
  bool previousInside = inside(previous);
  for (const QPointF& current : in) {
    const bool currentInside = inside(current);
    if (currentInside != previousInside) out.append(cross(previous, current));
    if (currentInside) out.append(current);
    previous = current;
    previousInside = currentInside;
  }
}

QPolygonF clipped(const QPolygonF& polygon, const QRectF& r) {
  QPolygonF a, b;
  const double left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
  auto atX = [](const QPointF& p, const QPointF& q, double x) { return QPointF(x, p.y() + (q.y() - p.y()) * (x - p.x()) / (q.x() - p.x())); };
  auto atY = [](const QPointF& p, const QPointF& q, double y) { return QPointF(p.x() + (q.x() - p.x()) * (y - p.y()) / (q.y() - p.y()), y); };
  clipPass(polygon, a, [=](const QPointF& p) { return p.x() >= left; }, [=](const QPointF& p, const QPointF& q) { return atX(p, q, left); });
  clipPass(a, b, [=](const QPointF& p) { return p.x() <= right; }, [=](const QPointF& p, const QPointF& q) { return atX(p, q, right); });
  clipPass(b, a, [=](const QPointF& p) { return p.y() >= top; }, [=](const QPointF& p, const QPointF& q) { return atY(p, q, top); });
  clipPass(a, b, [=](const QPointF& p) { return p.y() <= bottom; }, [=](const QPointF& p, const QPointF& q) { return atY(p, q, bottom); });
  return b;
}

using Piece = ECStrokeRaster::FlatOutline::Piece;

// The device pixels painter may draw into: its device, within its clip.
QRect deviceView(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (!device) return {};
  QRect area(0, 0, device->width() * device->devicePixelRatio(), device->height() * device->devicePixelRatio());
  if (painter.hasClipping()) area &= painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
  return area;
}

// How far past the view (device pixels) an area may reach and still be drawn as it is.
constexpr int kViewMargin = 256;
// Curves are flattened at this many times the device's density: half a pixel's precision, as finely as the
// painter flattens them itself.
constexpr double kFine = 2;

// Pieces lie in device pixels less offset; rect is in whole device pixels, so neighbouring rects share no
// pixel.
void fillPieces(QPainter& painter, const std::vector<Piece>& pieces, const QRect& rect, const QPointF& offset) {
  const QRectF r = QRectF(rect).translated(-offset);
  std::vector<Piece> inside;
  qsizetype points = 0;
  for (const Piece& piece : pieces) {
    if (!piece.bounds.intersects(r)) continue;
    if (r.contains(piece.bounds)) {
      inside.push_back(piece);
    } else {
      QPolygonF part = clipped(piece.polygon, r);
      if (part.size() < 3) continue;
      const QRectF bounds = part.boundingRect();
      inside.push_back({std::move(part), bounds});
    }
    points += inside.back().polygon.size();
  }
  if (inside.empty()) return;
  if (points > kMaxPointsPerFill && (rect.width() > kMinSide || rect.height() > kMinSide)) {
    if (rect.width() >= rect.height()) {
      const int half = rect.width() / 2;
      fillPieces(painter, inside, QRect(rect.left(), rect.top(), half, rect.height()), offset);
      fillPieces(painter, inside, QRect(rect.left() + half, rect.top(), rect.width() - half, rect.height()), offset);
    } else {
      const int half = rect.height() / 2;
      fillPieces(painter, inside, QRect(rect.left(), rect.top(), rect.width(), half), offset);
      fillPieces(painter, inside, QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half), offset);
    }
    return;
  }
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const Piece& piece : inside) path.addPolygon(piece.polygon);
  painter.drawPath(path);
}
}  // namespace

namespace ECStrokeRaster {

bool appliesTo(const QPainter& painter, const QPainterPath& path, const QPen& pen) {
  // Dashes are the painter's own: it lays them out in its own way (and their number is bounded).
  if (path.elementCount() < minElements || pen.style() != Qt::SolidLine || pen.isCosmetic() || !(pen.widthF() > 0)) return false;
  if (pen.brush().style() != Qt::SolidPattern) return false;
  const QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !painter.testRenderHint(QPainter::Antialiasing)) return false;
  const QTransform toDevice = painter.deviceTransform();
  if (toDevice.type() > QTransform::TxShear) return false;
  // Thin pens are the painter's own: its edges differ a little from the outline's there.
  return pen.widthF() * std::sqrt(std::abs(toDevice.determinant())) >= minDeviceWidth;
}

QPainterPath outline(const QPainterPath& path, const QPen& pen, double deviceScale) {
  QPainterPathStroker stroker(pen);
  // The painter's own threshold: a quarter of a device pixel.
  if (deviceScale > 0 && std::isfinite(deviceScale)) stroker.setCurveThreshold(0.25 / deviceScale);
  QPainterPath out = stroker.createStroke(path);
  out.setFillRule(Qt::WindingFill);
  return out;
}

QTransform linearPart(const QTransform& t) { return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0); }

FlatOutline flatten(const QPainterPath& outline, const QTransform& linear) {
  FlatOutline flat;
  flat.linear = linear;
  // Curves (round joins and caps) flattened any coarser give visibly different edges.
  for (QPolygonF& polygon : outline.toSubpathPolygons(linear * QTransform::fromScale(kFine, kFine))) {
    if (polygon.size() < 3) continue;
    for (QPointF& p : polygon) p /= kFine;
    const QRectF bounds = polygon.boundingRect();
    flat.bounds |= bounds;
    flat.pieces.push_back({std::move(polygon), bounds});
  }
  return flat;
}

void fillFlat(QPainter& painter, const FlatOutline& flat, const QColor& color) {
  const QPaintDevice* device = painter.device();
  if (!device || flat.pieces.empty()) return;
  // The device transform also holds the device's pixel ratio, which the world transform does not.
  const QTransform toDevice = painter.deviceTransform();
  if (linearPart(toDevice) != flat.linear) return;
  const QTransform combined = painter.combinedTransform();
  const QPointF offset(toDevice.dx(), toDevice.dy());
  const QRect area = deviceView(painter) & flat.bounds.translated(offset).toAlignedRect();
  if (area.isEmpty()) return;
  painter.save();
  painter.setViewTransformEnabled(false);
  painter.setWorldTransform(QTransform::fromTranslate(offset.x(), offset.y()) * toDevice.inverted() * combined);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  fillPieces(painter, flat.pieces, area, offset);
  painter.restore();
}

bool reachesFarPastView(const QPainter& painter, const QRectF& bounds) {
  const QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  const QRect view = deviceView(painter);
  if (view.isEmpty()) return false;
  const QRectF reach = QRectF(view).adjusted(-kViewMargin, -kViewMargin, kViewMargin, kViewMargin);
  return !reach.contains(painter.deviceTransform().mapRect(bounds));
}

bool isFarWiderThanView(const QPainter& painter, double width) {
  const QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  return width * std::sqrt(std::abs(painter.deviceTransform().determinant())) > kViewMargin;
}

QPainterPath visiblePart(const QPainter& painter, const QPainterPath& path) {
  QPainterPath out;
  out.setFillRule(path.fillRule());
  const QTransform toDevice = painter.deviceTransform();
  bool invertible = false;
  const QTransform back = toDevice.inverted(&invertible);
  const QRect view = deviceView(painter);
  if (!invertible || view.isEmpty()) return out;
  // The edges the cut makes lie past the view, where not even antialiasing shows them.
  const QRectF cut = QRectF(view).adjusted(-2, -2, 2, 2);
  QPainterPath subpath;
  auto take = [&] {
    const QRectF bounds = toDevice.mapRect(subpath.controlPointRect());
    if (subpath.isEmpty() || !bounds.intersects(cut)) {
      // A polygon whose bounds miss the view cannot wind around any point of it.
    } else if (cut.contains(bounds)) {
      out.addPath(subpath);
    } else {
      for (QPolygonF& polygon : subpath.toSubpathPolygons(toDevice * QTransform::fromScale(kFine, kFine))) {
        for (QPointF& p : polygon) p /= kFine;
        const QPolygonF part = clipped(polygon, cut);
        if (part.size() >= 3) out.addPolygon(back.map(part));
      }
    }
    subpath = QPainterPath();
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      take();
      subpath.moveTo(e);
    } else if (e.isLineTo()) {
      subpath.lineTo(e);
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      subpath.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
      i += 2;
    }
  }
  take();
  return out;
}

}  // namespace ECStrokeRaster
