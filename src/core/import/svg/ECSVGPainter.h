#pragma once
// Draws a resolved SVG drawing with QPainter: the reference rendering of the import, and the rasteriser for
// content our objects cannot express (masks that are not plain shapes). Any thread; const data only.

#include "ECSVGDocument.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

class ECSVGPainter {
 public:
  /// Draws the node and its descendants; the painter's transform maps canvas points to the device.
  static void draw(const ECSVGNode& node, QPainter& painter);
  /// The drawing scaled to pixelSize (premultiplied ARGB32, transparent background).
  static QImage render(const ECSVGDocument& document, const QSize& pixelSize);

  /// A brush for a paint in the user space of a shape whose user-space bounds are given; Qt::NoBrush when
  /// nothing should be painted. Patterns are drawn at deviceScale pixels per user unit.
  static QBrush brush(const ECSVGPaint& paint, double opacity, const QRectF& userBounds, double deviceScale = 1);
  /// A pen for a stroke (user units) of a line lineLength long; Qt::NoPen when nothing should be stroked.
  static QPen pen(const ECSVGStroke& stroke, const QRectF& userBounds, double lineLength, double deviceScale = 1);

  /// QPainter's mode for a separable blend mode.
  static QPainter::CompositionMode compositionMode(ECSVGNode::BlendMode mode);
  /// Hue, saturation, colour and luminosity: layer becomes backdrop with layer (at opacity) mixed in.
  static void mixNonSeparable(QImage& layer, const QImage& backdrop, ECSVGNode::BlendMode mode, double opacity);
};
