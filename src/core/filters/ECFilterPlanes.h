#pragma once
// What styles draw: an ordered list of planes (back to front) that the compositor replays on any painter.
// Path planes stay vectors; image planes are the rasterised effects (blurs, lighting), made at the
// output's resolution. All geometry is in canvas points, y down.

#include <QBrush>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class ECBaseObject;

struct ECFilterRenderContext {
  /// The object being drawn (a snapshot on worker threads); never null.
  const ECBaseObject* object = nullptr;
  /// The object's outline in canvas points, already distorted.
  QPainterPath outline;
  /// Device pixels per point of the output; raster planes are made at this density.
  double deviceScale = 1;
  double effectsScaling = 1;
  /// Output to a vector device (PDF, printer): gradients stay gradients.
  bool vectorOutput = false;
  /// The part of the canvas being drawn (points); raster planes are limited to it plus their reach.
  QRectF areaOfInterest;
  /// Whether the object's own content is drawn undistorted (no distorter).
  bool contentUndistorted = true;
};

/// A path sharing no data with the one given, so that its lazily built parts are its own; it holds exactly
/// the room its elements need.
QPainterPath ecDetachedPath(const QPainterPath& path);

struct ECPlaneStrokeCache;
std::shared_ptr<ECPlaneStrokeCache> ecNewPlaneStrokeCache();

/// What a gradient fill of raster output is made from: its colour table over rect (canvas points), at
/// angle, of type (ECGradientType).
struct ECPlaneGradient {
  std::array<QRgb, 256> table{};
  QRectF rect;
  double angle = 0;
  int type = 0;
};

struct ECPlane {
  enum Kind { Path, Image, Content };
  Kind kind = Path;
  QPainterPath path;
  QBrush brush = Qt::NoBrush;
  QPen pen = Qt::NoPen;
  /// Path planes: drawn only inside clip when set.
  QPainterPath clip;
  bool hasClip = false;
  /// Image planes: the image covers imageRect (canvas points).
  QImage image;
  QRectF imageRect;
  QPainter::CompositionMode compositionMode = QPainter::CompositionMode_SourceOver;
  double opacity = 1;
  /// Content planes: draws the object's own content; brush, when set, is all it draws: path filled with it.
  std::function<void(QPainter&)> content;
  /// A wide pen's outline of a large path, made once however many tiles draw the plane; copies share it
  /// and it is made again when their path or pen differ from the one it was made for.
  std::shared_ptr<ECPlaneStrokeCache> strokeCache = ecNewPlaneStrokeCache();
  /// Path planes filled with a gradient in raster output: what brush is made from, and the scale (pixels
  /// per point) it was made at; atScale makes it again at another.
  std::shared_ptr<const ECPlaneGradient> gradient;
  double gradientScale = 0;
  /// True when the plane is a raster image in vector output.
  bool isRaster() const { return kind == Image; }
  void draw(QPainter& painter) const;
  /// Bounds in canvas points (pen width included).
  QRectF bounds() const;
};

class ECPlaneList {
 public:
  void append(ECPlane plane) { m_planes.append(std::move(plane)); }
  void prepend(ECPlane plane) { m_planes.prepend(std::move(plane)); }
  const QList<ECPlane>& planes() const { return m_planes; }
  bool isEmpty() const { return m_planes.isEmpty(); }
  void draw(QPainter& painter) const;
  /// The planes with paths and clips of their own: what a painter builds inside a path drawn from them
  /// stays with the copy and goes with it, and threads drawing copies share nothing that is built lazily.
  ECPlaneList withOwnPaths() const;
  /// The planes with their gradient fills made at scale: planes kept from another scale then draw as
  /// those built at it do. Shares the list when every fill is made at it already.
  ECPlaneList atScale(double scale) const;
  QRectF bounds() const;
  /// The planes drawn so far into a transparent premultiplied image of area at scale (pixels per point);
  /// null when area is empty. The image size is capped so a huge area cannot exhaust memory.
  QImage rasterize(const QRectF& area, double scale) const;
  /// A path plane filling path with brush.
  static ECPlane fillPlane(const QPainterPath& path, const QBrush& brush, double opacity = 1);
  /// An image plane.
  static ECPlane imagePlane(const QImage& image, const QRectF& rect, QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

 private:
  QList<ECPlane> m_planes;
};

/// Raster helpers for effects. Images are premultiplied ARGB32.
namespace ECRaster {
/// A blur of the image's alpha approximating a Gaussian of that radius in pixels (three box passes). The
/// passes fade out at the image's edges, unless it is a part of an unbounded picture: then what they spread
/// past the edges stays (exactly, however wide the blur), and past each side the picture goes on as the edge
/// for the given pixels, then is empty.
QImage blurredAlpha(const QImage& source, double radiusPixels, const std::optional<QMarginsF>& unbounded = std::nullopt);
/// Box radii are at most this many pixels: wider than any picture, they give their limit, a flat average.
constexpr qint64 maxBoxRadius = qint64(1) << 29;
/// Three box passes of radius r over n values (fixed point) of an unbounded line, into out: past the ends the
/// line is before and after times the end's value, then zero. Exact, and a step a value whatever r.
void unboundedBoxPasses(const qint64* values, int n, qint64 r, qint64 before, qint64 after, double* out);
/// unboundedBoxPasses along every row (or every column) of a w × h plane of values stored by rows: each value
/// is taken times unit and rounded to fixed point, and the result divided by unit again.
void unboundedBoxPlane(float* plane, int w, int h, qint64 r, qint64 before, qint64 after, bool horizontal, double unit);
/// std::llround of a value that is never negative and has a float's precision: adding a half is exact there,
/// so the sum's integer part is the rounded value, without a call into the maths library.
inline qint64 roundedNonNegative(double v) { return qint64(v + 0.5); }
/// The alpha of mask (scaled by opacity) in color; premultiplied.
QImage colorizedAlpha(const QImage& mask, const QColor& color, double opacity = 1);
/// The opacity a one-ink version gives paint of alpha (0…255): none up to about 0.4, full from about 0.6, a
/// short ramp between so that edges stay smooth and faint areas drop out.
int inkAlpha(int alpha);
/// The image's alpha (times opacity) through inkAlpha, in ink; premultiplied.
QImage inked(const QImage& image, const QColor& ink, double opacity = 1);
/// 1 − alpha, for inner effects.
QImage invertedAlpha(const QImage& mask);
/// Multiplies a blurred mask's alpha by factor (clamped), so a glow stays bright near its edge.
void boostAlpha(QImage& mask, int factor);
/// Where an image rendered of area at scale lies, in points.
QRectF imageRect(const QRectF& area, const QImage& image, double scale);
/// area grown to whole pixels at scale: an image of it then lands on the device's pixels, not between them.
QRectF alignedToPixels(const QRectF& area, double scale);
/// The largest side raster planes get; areas beyond it are drawn at a lower density.
constexpr int maxPlaneSide = 4096;
/// The pixel size of area at scale, limited to maxPlaneSide; answers the scale actually used.
double fittedScale(const QRectF& area, double scale);
}  // namespace ECRaster
