#pragma once
// Colour conversions on single-precision components in 0..1. Hue is a fraction of a full turn that starts
// and ends at red (0 and 1 are the same hue). Safe on any thread.

#include <QColor>

struct OVRGBComponents {
  float r = 0;
  float g = 0;
  float b = 0;
};

struct OVHSVComponents {
  float h = 0;
  float s = 0;
  float v = 0;
};

/// Hue wraps into 0..1 (1.25 is 0.25, -0.25 is 0.75); saturation and value are clamped to 0..1; a NaN
/// component counts as 0. The result lies in 0..1.
OVRGBComponents convertHSVtoRGB(float h, float s, float v);

/// Components are clamped to 0..1 (NaN counts as 0). Greys (no saturation) answer hue 0. Hue lies in
/// 0..1 (never 1 itself), so converting back gives the same colour within float rounding.
OVHSVComponents convertRGBtoHSV(float r, float g, float b);

class OVColorHelper {
 public:
  /// A platform colour from components in 0..1; values outside are clamped, NaN counts as 0.
  static QColor platformColorWithRed(qreal red, qreal green, qreal blue, qreal alpha);

  /// color with its alpha replaced (clamped to 0..1). An invalid colour stays invalid.
  static QColor platformColor(const QColor& color, qreal withAlpa);

  /// color's red, green and blue as floats in 0..1 converted to hue, saturation and value.
  static OVHSVComponents hsvOfPlatformColor(const QColor& color);
};
