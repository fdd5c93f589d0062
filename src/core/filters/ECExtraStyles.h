#pragma once
// More style kinds of our own: a double outline, glows along and inside the edge, an embossed (pressed)
// relief, a mirrored reflection below the object, and the perspective and flag distorters.

#include "ECColoredFilter.h"
#include "ECDistorters.h"
#include "ECEffectFilters.h"

/// Two outlines centred on the object's outline, a gap apart (vectors).
class ECDoubleStrokeFilter : public ECColoredFilter {
  EC_CLASS_INFO
 public:
  explicit ECDoubleStrokeFilter(const ECBaseObject* object = nullptr);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  double outset(double effectsScaling) const override { return (m_gap / 2 + m_width * 1.5) * effectsScaling; }
  bool filterCanBeConvertedToPathObjectWithPlanesFromCompositor() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_width = 2;
  double m_gap = 4;
};

/// A glow straddling the edge (half inside, half outside), drawn in front.
class ECOutlineGlowFilter : public ECColoredFilter {
  EC_CLASS_INFO
 public:
  explicit ECOutlineGlowFilter(const ECBaseObject* object = nullptr);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  double outset(double effectsScaling) const override { return m_radius * effectsScaling * 1.5; }
  bool filterCanBeConvertedToPathObjectWithPlanesFromCompositor() const override { return true; }
  bool drawsRasterPlanes() const override { return true; }
  bool isShadeEffect() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_radius = 6;
};

/// Light rising from the edge into the shape.
class ECInnerGlowFilter : public ECColoredFilter {
  EC_CLASS_INFO
 public:
  explicit ECInnerGlowFilter(const ECBaseObject* object = nullptr);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  bool filterCanBeConvertedToPathObjectWithPlanesFromCompositor() const override { return true; }
  bool drawsRasterPlanes() const override { return true; }
  bool isShadeEffect() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_radius = 8;
};

/// The bevel's relief lit from the opposite side: the shape looks pressed into the surface.
class ECEmbossFilter : public ECBevelFilter {
  EC_CLASS_INFO
 public:
  explicit ECEmbossFilter(const ECBaseObject* object = nullptr);

 protected:
  double reliefDirection() const override { return -1; }
};

/// The object mirrored below itself, fading out.
class ECReflectionFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECReflectionFilter(const ECBaseObject* object = nullptr);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  /// Reaches one object height below it (the drawn bounds grow that far on every side).
  double outset(double effectsScaling) const override;
  bool drawsRasterPlanes() const override { return true; }
  bool isShadeEffect() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_gap = 2;
  double m_opacity = 0.45;
  /// Share of the object's height the reflection fades over (0.05…1).
  double m_length = 0.6;
};

/// Leans the outline back: one edge narrower than the other (a projective map keeps lines straight).
class ECPerspectiveDistorter : public ECBaseDistorter {
  EC_CLASS_INFO
 public:
  explicit ECPerspectiveDistorter(const ECBaseObject* object = nullptr) {}
  QVariantList propertyEditDictionaries() const override;

 protected:
  QPointF mapPoint(const QPointF& p, const QRectF& bounds) const override;
  bool isIdentity() const override { return std::abs(m_horizontal) < 1e-4 && std::abs(m_vertical) < 1e-4; }

 private:
  /// −1…1: positive narrows the top edge, negative the bottom edge.
  double m_horizontal = 0.4;
  /// −1…1: positive narrows the right edge, negative the left edge.
  double m_vertical = 0;
};

/// A flag on a pole at the left: waves that grow towards the free end.
class ECFlagDistorter : public ECBaseDistorter {
  EC_CLASS_INFO
 public:
  explicit ECFlagDistorter(const ECBaseObject* object = nullptr) {}
  QVariantList propertyEditDictionaries() const override;

 protected:
  QPointF mapPoint(const QPointF& p, const QRectF& bounds) const override;
  bool isIdentity() const override { return m_amplitude < 1e-4; }

 private:
  /// Share of the height at the free end, 0…0.5.
  double m_amplitude = 0.12;
  /// Waves across the width, 0.25…5.
  double m_waves = 1.5;
};
