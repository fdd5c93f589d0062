#pragma once
// Rectangle and size arithmetic for layout and image placement. Points, y down. Every function answers
// finite values: degenerate input (zero, negative, NaN or infinite sizes) gives an empty result instead
// of dividing by zero. Safe on any thread.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class OVGeometryHelper {
 public:
  /// The largest rectangle with the aspect ratio of size that fits bounds, centred in bounds (scaled up
  /// or down). A size without area, or empty bounds, gives a zero-size rectangle at the bounds' centre.
  static QRectF fittedRectInBounds(const QRectF& bounds, const QSizeF& size);

  /// Like fittedRectInBounds, but never enlarges: a size that already fits keeps its size and is only
  /// centred.
  static QRectF scaledRectInBounds(const QRectF& bounds, const QSizeF& size);

  /// rect moved so that its centre is the centre of inRect; its size is unchanged.
  static QRectF centerRect(const QRectF& rect, const QRectF& inRect);

  /// size scaled, keeping its aspect ratio, to the largest size that fits toFitInSize (up or down).
  /// A size or target without area gives QSizeF(0, 0).
  static QSizeF proportionallyScaleSize(const QSizeF& size, const QSizeF& toFitInSize);

  /// The smallest rectangle holding every point; a null rectangle for no points. Non-finite points are
  /// skipped.
  static QRectF boundsOfPoints(const QList<QPointF>& points);

  /// The normalised rectangle spanned by two corner points (either order).
  static QRectF rectFromPoint(const QPointF& from, const QPointF& toPoint);

  /// The smallest rectangle with whole-number edges that holds rect (origin rounded down, far edges up);
  /// a rectangle without area becomes a zero rectangle at its rounded origin.
  static QRectF integralRect(const QRectF& rect);

  /// Whether every component is finite.
  static bool isFinite(const QRectF& rect);
  static bool isFinite(const QSizeF& size);
};
