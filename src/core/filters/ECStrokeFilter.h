#pragma once
// An outline of a width drawn inside, centred on or outside the object's outline, optionally dashed.

#include "ECColoredFilter.h"
#include "ECLineDashDescriptor.h"

enum ECStrokePosition : int { ECStrokeInside = 0, ECStrokeCentre = 1, ECStrokeOutside = 2 };

class ECStrokeFilter : public ECColoredFilter {
  EC_CLASS_INFO
 public:
  explicit ECStrokeFilter(const ECBaseObject* object = nullptr);
  /// An outline made in its colour, announcing nothing (see ECFillWithColorFilter).
  explicit ECStrokeFilter(const QColor& color) : ECColoredFilter(color) {}
  /// Points, 0.5…100, multiplied by the object's effects scaling.
  double width() const { return m_width; }
  void setWidth(double w) { setValueForKey(QStringLiteral("width"), w); }
  double opacity() const { return m_opacity; }
  void setOpacity(double v) { setValueForKey(QStringLiteral("opacity"), v); }
  int strokePosition() const { return m_position; }
  void setStrokePosition(int p) { setValueForKey(QStringLiteral("strokePosition"), p); }
  /// Corners and dash ends (ECLineJoin, ECLineCap) and the miter limit in widths (1…100).
  int lineJoin() const { return m_join; }
  void setLineJoin(int join) { setValueForKey(QStringLiteral("lineJoin"), join); }
  int lineCap() const { return m_cap; }
  void setLineCap(int cap) { setValueForKey(QStringLiteral("lineCap"), cap); }
  double miterLimit() const { return m_miterLimit; }
  void setMiterLimit(double limit) { setValueForKey(QStringLiteral("miterLimit"), limit); }
  /// None = solid.
  ECLineDashDescriptorRef lineDashDescriptor() const { return std::dynamic_pointer_cast<ECLineDashDescriptor>(m_dash); }
  void setLineDashDescriptor(const ECLineDashDescriptorRef& d);

  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  double outset(double effectsScaling) const override;
  bool filterCanBeConvertedToPathObjectWithPlanesFromCompositor() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 protected:
  void adaptToObject(const ECBaseObject* object) override;

 private:
  double m_width = 4;
  int m_position = ECStrokeCentre;
  ECObjectRef m_dash;
  double m_opacity = 1;
  // Round corners and flat ends: how every outline was drawn before these could be chosen.
  int m_join = ECLineJoinRound;
  int m_cap = ECLineCapFlat;
  double m_miterLimit = 4;
};
