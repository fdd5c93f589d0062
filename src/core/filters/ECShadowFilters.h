#pragma once
// Shadows and glows: raster effects computed from the silhouette of what the object drew so far, at the
// output's resolution. Drop shadows, glows and long shadows go behind; inner shadows on top, inside.

#include "ECColoredFilter.h"

#include <QMarginsF>
#include <QPointF>
#include <optional>

class ECShadowFilter : public ECColoredFilter {
  EC_CLASS_INFO
 public:
  explicit ECShadowFilter(const ECBaseObject* object = nullptr);
  /// Points.
  QPointF offset() const { return m_offset; }
  void setOffset(const QPointF& p) { setValueForKey(QStringLiteral("offset"), p); }
  /// Blur radius in points, 0…100.
  double blur() const { return m_blur; }
  void setBlur(double b) { setValueForKey(QStringLiteral("blur"), b); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  double outset(double effectsScaling) const override;
  bool drawsRasterPlanes() const override { return true; }
  bool isShadeEffect() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 protected:
  QPointF m_offset{4, 4};
  double m_blur = 6;
};

class ECInnerShadowFilter : public ECShadowFilter {
  EC_CLASS_INFO
 public:
  explicit ECInnerShadowFilter(const ECBaseObject* object = nullptr);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  double outset(double effectsScaling) const override { return 0; }
};

class ECGlowFilter : public ECColoredFilter {
  EC_CLASS_INFO
 public:
  explicit ECGlowFilter(const ECBaseObject* object = nullptr);
  /// Points, 0…100.
  double radius() const { return m_radius; }
  void setRadius(double r) { setValueForKey(QStringLiteral("radius"), r); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  double outset(double effectsScaling) const override { return m_radius * effectsScaling * 1.5; }
  bool filterCanBeConvertedToPathObjectWithPlanesFromCompositor() const override { return true; }
  bool drawsRasterPlanes() const override { return true; }
  bool isShadeEffect() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_radius = 10;
};

/// Ours: a hard shadow extruded along an angle (the flat-design long shadow).
class ECLongShadowFilter : public ECColoredFilter {
  EC_CLASS_INFO
 public:
  explicit ECLongShadowFilter(const ECBaseObject* object = nullptr);
  void setLength(double l) { setValueForKey(QStringLiteral("length"), l); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  double outset(double effectsScaling) const override { return m_length * effectsScaling; }
  bool drawsRasterPlanes() const override { return true; }
  bool isShadeEffect() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_length = 40;
  double m_angle = 45;
};

/// The silhouette area of planes plus reach, limited to the area of interest plus reach, on whole
/// device pixels.
QRectF ecEffectArea(const ECFilterRenderContext& context, const ECPlaneList& planes, double reach);
/// Where a blur of that reach draws: ecEffectArea, cut to the area of interest's width around it when the
/// reach is wider (more would cost pixels of all of it for the few that show). Then past holds how far past
/// each side of the cut the silhouette (its bounds grown by outset) goes on, in points: the blur takes the
/// area as a part of an unbounded picture that goes on as its edge there.
QRectF ecBlurArea(const ECFilterRenderContext& context, const ECPlaneList& planes, double reach, std::optional<QMarginsF>* past,
                  double outset = 0);
/// What an effect starts from: planes drawn so far, or the outline when nothing was drawn.
QImage ecSilhouette(const ECFilterRenderContext& context, const ECPlaneList& planes, const QRectF& area, double scale);
