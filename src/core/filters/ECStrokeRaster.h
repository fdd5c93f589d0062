#pragma once
// Wide pens on large paths. The raster engine fills a pen's outline in one pass whose cost grows with the
// outline's edges times the bands its coverage needs; a wide pen on tens of thousands of short segments
// makes hundreds of thousands of overlapping edges and takes seconds even for a small tile. Here the
// outline is made and flattened once and filled in device-space pieces clipped to ever smaller
// rectangles, so each fill sees only the edges of its piece. Clipping a polygon to a rectangle keeps its
// winding inside it, so every pixel is covered as the one fill would cover it.

#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTransform>
#include <vector>

class QPainter;

namespace ECStrokeRaster {
/// Paths with fewer elements are stroked by the painter itself.
constexpr int minElements = 2000;
/// Pens thinner than this many device pixels are stroked by the painter itself.
constexpr double minDeviceWidth = 6;
/// Whether drawing path with pen on painter goes through the outline: a wide pen without dashes, of one
/// colour, on a large path drawn antialiased by the raster engine under an affine transform.
bool appliesTo(const QPainter& painter, const QPainterPath& path, const QPen& pen);
/// The area the pen covers along path, in the path's coordinates (non-zero winding). With deviceScale (device
/// pixels per unit) curves are followed as closely as the painter follows them there.
QPainterPath outline(const QPainterPath& path, const QPen& pen, double deviceScale = 0);
/// An outline as polygons in device pixels, less the device transform's translation: every tile of one
/// drawing (the same transform but for where it starts) shares it.
struct FlatOutline {
  struct Piece {
    QPolygonF polygon;
    QRectF bounds;
  };
  QTransform linear;
  std::vector<Piece> pieces;
  QRectF bounds;
};
/// The transform without its translation.
QTransform linearPart(const QTransform& transform);
FlatOutline flatten(const QPainterPath& outline, const QTransform& linear);
/// Fills flat with color in the painter's current state; nothing when the painter's device transform
/// has another linear part than the one flat was made for.
void fillFlat(QPainter& painter, const FlatOutline& flat, const QColor& color);

/// Areas far larger than the view. The raster engine walks every edge over its whole length, seen or not,
/// so a shape reaching far past the view (a dashed line a hundred thousand points wide) costs in proportion
/// to its size, not to what shows. Such a shape is first cut down to the view.
/// Whether an area of these bounds (the painter's coordinates) reaches far past what painter shows.
bool reachesFarPastView(const QPainter& painter, const QRectF& bounds);
/// Whether a pen of this width (the painter's coordinates) reaches far past what painter shows wherever its
/// line runs.
bool isFarWiderThanView(const QPainter& painter, double width);
/// The part of path that painter shows and a pixel or two more, in path's coordinates and fill rule;
/// filled, it covers the view's pixels as path does. Subpaths wholly inside stay as they are, those outside
/// are left out, the rest are flattened and clipped to the view.
QPainterPath visiblePart(const QPainter& painter, const QPainterPath& path);
}  // namespace ECStrokeRaster
