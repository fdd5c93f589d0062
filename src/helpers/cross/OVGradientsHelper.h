#pragma once
// Axial gradients drawn into a painter's current clip (or its whole device when it does not clip).
// Coordinates are the painter's user space: points, y down. Safe on worker threads with a painter on a
// QImage.

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointF>

class OVGradientsHelper {
 public:
  /// From startColor at fromPoint to endColor at toPoint, extended beyond both ends.
  static void drawGradientFromPoint(QPainter& painter, const QPointF& fromPoint, const QPointF& toPoint,
                                    const QColor& withPlattformStartColor, const QColor& andPlattformEndColor);

  /// Colours at locations (fractions 0..1 along the axis, paired by index; extra entries of the longer
  /// list are ignored, locations are clamped and sorted). Without drawsBeforeStartPoint nothing is painted
  /// before the line through fromPoint perpendicular to the axis, likewise after toPoint.
  static void drawGradientFromPoint(QPainter& painter, const QPointF& fromPoint, const QPointF& toPoint,
                                    const QList<QColor>& withPlattformColors, const QList<qreal>& andLocations,
                                    bool drawsBeforeStartPoint, bool drawsAfterStartPoint);
};
