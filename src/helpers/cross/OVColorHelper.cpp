/*
 * Converts colours between RGB, HSV and L*a*b* and measures how far two colours are apart, by
 * difference or by contrast. The functions share no state and can be called in any order.
 * Conversions first bring their components into range, and those to L*a*b* and luminance then undo
 * the sRGB curve before weighting the channels. The distance and contrast functions work on such
 * results and do not clamp again.
 */
#include "OVColorHelper.h"

#include <algorithm>
#include <cmath>

namespace {
float unit(float x) {
  if (!std::isfinite(x)) return x > 0 ? 1.0f : 0.0f;  // +inf saturates, -inf and NaN are 0
  return std::clamp(x, 0.0f, 1.0f);
}

qreal unitD(qreal x) {
  // Needs its own test because std::clamp lets NaN through; infinities are clamped correctly.
  if (std::isnan(x)) return 0;
  return std::clamp(x, qreal(0), qreal(1));
}

float wrappedHue(float h) {
  if (!std::isfinite(h)) return 0;
  float w = h - std::floor(h);
  if (w >= 1.0f) w = 0;  // floor rounding on values just below an integer
  return w;
}
}  // namespace

OVRGBComponents convertHSVtoRGB(float h, float s, float v) {
  const float hue = wrappedHue(h);
  const float sat = unit(s);
  const float val = unit(v);
  if (sat <= 0) return {val, val, val};
  // The hue circle has six sectors, and f is the position within one. For h 0.25 with s and v at
  // 1, sector is 1.5, so i is 1, f is 0.5, q is 0.5 and p is 0, which gives (0.5, 1, 0).
  const float sector = hue * 6.0f;
  const int i = std::min(int(sector), 5);
  const float f = sector - float(i);
  const float p = val * (1.0f - sat);
  const float q = val * (1.0f - sat * f);
  const float t = val * (1.0f - sat * (1.0f - f));
  switch (i) {
    case 0: return {val, t, p};
    case 1: return {q, val, p};
    case 2: return {p, val, t};
    case 3: return {p, q, val};
    case 4: return {t, p, val};
    default: return {val, p, q};
  }
}

OVHSVComponents convertRGBtoHSV(float r, float g, float b) {
  const float red = unit(r), green = unit(g), blue = unit(b);
  const float maxC = std::max({red, green, blue});
  const float minC = std::min({red, green, blue});
  const float delta = maxC - minC;
  OVHSVComponents out;
  out.v = maxC;
  // Black and greys leave here with hue and saturation at 0, before either division by zero.
  if (maxC <= 0 || delta <= 0) return out;
  out.s = delta / maxC;
  float sector;
  // Exact comparison works because maxC is a copy of one of the three values.
  if (maxC == red) sector = (green - blue) / delta;
  else if (maxC == green) sector = 2.0f + (blue - red) / delta;
  else sector = 4.0f + (red - green) / delta;
  // The sector is negative when red leads and blue exceeds green: (1, 0, 0.5) gives -0.5, which
  // becomes -0.083 and wraps to about 0.917.
  out.h = wrappedHue(sector / 6.0f);
  return out;
}

namespace {
float linearOfSRGB(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The two branches meet at e, where both give 6/29, about 0.207, so the curve has no jump.
float labCurve(float t) {
  constexpr float e = 216.0f / 24389.0f;
  constexpr float k = 24389.0f / 27.0f;
  return t > e ? std::cbrt(t) : (k * t + 16.0f) / 116.0f;
}
}  // namespace

OVLabComponents convertRGBtoLab(float r, float g, float b) {
  const float lr = linearOfSRGB(unit(r)), lg = linearOfSRGB(unit(g)), lb = linearOfSRGB(unit(b));
  // sRGB to XYZ, each divided by the D65 white's component.
  const float x = (0.4124564f * lr + 0.3575761f * lg + 0.1804375f * lb) / 0.95047f;
  // The white's Y is 1, so this one needs no division.
  const float y = 0.2126729f * lr + 0.7151522f * lg + 0.0721750f * lb;
  const float z = (0.0193339f * lr + 0.1191920f * lg + 0.9503041f * lb) / 1.08883f;
  const float fx = labCurve(x), fy = labCurve(y), fz = labCurve(z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

float labDistance(const OVLabComponents& x, const OVLabComponents& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return std::sqrt(dl * dl + da * da + db * db);
}

float relativeLuminanceOfRGB(float r, float g, float b) {
  return 0.2126f * linearOfSRGB(unit(r)) + 0.7152f * linearOfSRGB(unit(g)) + 0.0722f * linearOfSRGB(unit(b));
}

float contrastRatioOfLuminances(float x, float y) {
  const float lighter = std::max(x, y), darker = std::min(x, y);
  // The 0.05 keeps black from dividing by zero: white against black is 1.05 / 0.05 = 21. The order
  // of the arguments does not matter.
  return (lighter + 0.05f) / (darker + 0.05f);
}

QColor OVColorHelper::platformColorWithRed(qreal red, qreal green, qreal blue, qreal alpha) {
  return QColor::fromRgbF(float(unitD(red)), float(unitD(green)), float(unitD(blue)), float(unitD(alpha)));
}

QColor OVColorHelper::platformColor(const QColor& color, qreal withAlpa) {
  if (!color.isValid()) return color;
  QColor c = color;
  c.setAlphaF(float(unitD(withAlpa)));
  return c;
}

OVHSVComponents OVColorHelper::hsvOfPlatformColor(const QColor& color) {
  const QColor c = color.toRgb();
  return convertRGBtoHSV(c.redF(), c.greenF(), c.blueF());
}
