#pragma once
// Effects and shading: styles that composite what the object drew so far (blend modes, grain) or light
// its silhouette as a raised surface (bevel).

#include "ECBaseFilter.h"

#include <QPainter>

/// Blends the object with what lies below it (multiply, screen, overlay, …).
class ECBlendFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  enum BlendMode { Multiply = 0, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight, Difference, Exclusion };
  explicit ECBlendFilter(const ECBaseObject* object = nullptr);
  int blendMode() const { return m_blendMode; }
  void setBlendMode(int m) { setValueForKey(QStringLiteral("blendMode"), m); }
  double opacity() const { return m_opacity; }
  static QPainter::CompositionMode compositionModeForBlendMode(int mode);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  bool drawsRasterPlanes() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  int m_blendMode = Multiply;
  double m_opacity = 1;
};

/// Ours: film grain inside the silhouette; the same seed gives the same grain.
class ECNoiseFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECNoiseFilter(const ECBaseObject* object = nullptr);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  bool drawsRasterPlanes() const override { return true; }
  bool isShadeEffect() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_amount = 0.25;
  int m_seed = 1;
};

/// Ours: a bevel lit from an angle: highlights and shades from the silhouette's height field.
class ECBevelFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECBevelFilter(const ECBaseObject* object = nullptr);
  void setDepth(double d) { setValueForKey(QStringLiteral("depth"), d); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  bool drawsRasterPlanes() const override { return true; }
  bool isShadeEffect() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 protected:
  /// 1 raises the shape towards the light; −1 presses it in (the emboss).
  virtual double reliefDirection() const { return 1; }

 private:
  double m_size = 6;
  double m_depth = 0.6;
  double m_lightAngle = 135;
};
