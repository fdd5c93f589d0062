#pragma once
// Fills: mask-replacing styles that paint the object's outline (colour, gradient, pattern, image).

#include "ECBaseFilter.h"
#include "ECColoredFilter.h"
#include "ECGradient.h"
#include "ECPattern.h"

class ECFillWithColorFilter : public ECColoredFilter {
  EC_CLASS_INFO
 public:
  explicit ECFillWithColorFilter(const ECBaseObject* object = nullptr);
  /// A fill made in its colour: nobody observes it yet, so nothing is announced (importers make thousands).
  explicit ECFillWithColorFilter(const QColor& color) : ECColoredFilter(color) {}
  double opacity() const { return m_opacity; }
  void setOpacity(double v) { setValueForKey(QStringLiteral("opacity"), v); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_opacity = 1;
};

class ECFillWithGradientFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECFillWithGradientFilter(const ECBaseObject* object = nullptr);
  /// Stable for the filter's life (copies get their own).
  ECGradientRef gradient() const { return std::dynamic_pointer_cast<ECGradient>(m_gradient); }
  int gradientType() const { return m_gradientType; }
  void setGradientType(int t) { setValueForKey(QStringLiteral("gradientType"), t); }
  /// Degrees, the canvas convention (−90 runs left to right, 0 top to bottom).
  double angle() const { return m_angle; }
  void setAngle(double a) { setValueForKey(QStringLiteral("angle"), a); }
  double opacity() const { return m_opacity; }
  void setOpacity(double v) { setValueForKey(QStringLiteral("opacity"), v); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  QVariantList propertyEditDictionaries() const override;

 private:
  ECObjectRef m_gradient;
  int m_gradientType = ECGradientLinear;
  double m_angle = 0;
  double m_opacity = 1;
};

class ECFillWithPatternFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECFillWithPatternFilter(const ECBaseObject* object = nullptr);
  ECPatternRef pattern() const { return std::dynamic_pointer_cast<ECPattern>(m_pattern); }
  void setPattern(const ECPatternRef& p) { setValueForKey(QStringLiteral("pattern"), ecVariantFromObject(p)); }
  double patternScale() const { return m_scale; }
  double patternRotation() const { return m_rotation; }
  /// Where the tiles start, in canvas points from the top-left of the object's bounds; (0, 0) by default.
  QPointF patternOffset() const { return m_offset; }
  void setPatternOffset(const QPointF& offset) { setValueForKey(QStringLiteral("patternOffset"), offset); }
  double opacity() const { return m_opacity; }
  void setOpacity(double v) { setValueForKey(QStringLiteral("opacity"), v); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  QVariantList propertyEditDictionaries() const override;

 private:
  ECObjectRef m_pattern;
  double m_scale = 1;
  double m_rotation = 0;
  QPointF m_offset;
  double m_opacity = 1;
};

/// Ours: an image scaled to cover the object's bounds, clipped to its outline.
class ECFillWithImageFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECFillWithImageFilter(const ECBaseObject* object = nullptr);
  QImage image() const { return m_image; }
  /// Over the image limits the image is refused (the fill keeps its previous image).
  void setImage(const QImage& image);
  double opacity() const { return m_opacity; }
  void setOpacity(double v) { setValueForKey(QStringLiteral("opacity"), v); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  bool drawsRasterPlanes() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  QImage m_image;
  double m_opacity = 1;
};
