#pragma once
// Filter chains that draw exactly what one of our shadow or glow styles draws: a blurred, possibly moved
// silhouette of the element in one colour, under the element itself. Read off the chain without drawing it,
// so the element keeps its own objects and gets an editable style instead of becoming an image.

#include "ECSVGDocument.h"

#include <QColor>
#include <QPointF>
#include <optional>

struct ECSVGFilterStyle {
  enum Kind { Shadow, Glow };
  Kind kind = Shadow;
  /// Canvas points; zero for glows.
  QPointF offset;
  /// The style's blur (shadows) or radius (glows) in points: twice the chain's standard deviation.
  double blur = 0;
  /// sRGB with alpha, as the style takes it.
  QColor color;
};

namespace ECSVGFilterStyles {
/// The style that draws node's filter as the file does (within what a pixel comparison sees), or none when
/// the chain is anything else, its region would cut the effect off, or the styles cannot hold its values.
std::optional<ECSVGFilterStyle> match(const ECSVGNode& node);
}  // namespace ECSVGFilterStyles
