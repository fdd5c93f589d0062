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

/// CIE L*a*b* (D65 white): L from 0 to 100, a and b roughly -128..127.
struct OVLabComponents {
  float l = 0;
  float a = 0;
  float b = 0;
};

/// sRGB components (clamped to 0..1, NaN counts as 0) to CIE L*a*b* under D65.
OVLabComponents convertRGBtoLab(float r, float g, float b);

/// The CIE76 colour difference: the straight distance between two L*a*b* colours (about 2.3 is the smallest
/// difference people notice; 100 is black against white).
float labDistance(const OVLabComponents& x, const OVLabComponents& y);

/// The WCAG relative luminance of sRGB components (clamped, NaN counts as 0): 0 for black, 1 for white.
float relativeLuminanceOfRGB(float r, float g, float b);

/// The WCAG contrast ratio of two relative luminances, the lighter over the darker: 1 to 21.
float contrastRatioOfLuminances(float x, float y);

class OVColorHelper {
 public:
  /// A platform colour from components in 0..1; values outside are clamped, NaN counts as 0.
  static QColor platformColorWithRed(qreal red, qreal green, qreal blue, qreal alpha);

  /// color with its alpha replaced (clamped to 0..1). An invalid colour stays invalid.
  static QColor platformColor(const QColor& color, qreal withAlpa);

  /// color's red, green and blue as floats in 0..1 converted to hue, saturation and value.
  static OVHSVComponents hsvOfPlatformColor(const QColor& color);
};
