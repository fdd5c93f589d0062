#pragma once
// An outline of a width drawn inside, centred on or outside the object's outline, optionally dashed.

#include "ECBaseFilter.h"
#include "ECLineDashDescriptor.h"

enum ECStrokePosition : int { ECStrokeInside = 0, ECStrokeCentre = 1, ECStrokeOutside = 2 };

class ECStrokeFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECStrokeFilter(const ECBaseObject* object = nullptr);
  QColor color() const { return m_color; }
  void setColor(const QColor& c) { setValueForKey(QStringLiteral("color"), c); }
  /// Points, 0.5…100, multiplied by the object's effects scaling.
  double width() const { return m_width; }
  void setWidth(double w) { setValueForKey(QStringLiteral("width"), w); }
  double opacity() const { return m_opacity; }
  void setOpacity(double v) { setValueForKey(QStringLiteral("opacity"), v); }
  int strokePosition() const { return m_position; }
  void setStrokePosition(int p) { setValueForKey(QStringLiteral("strokePosition"), p); }
  /// None = solid.
  ECLineDashDescriptorRef lineDashDescriptor() const { return std::dynamic_pointer_cast<ECLineDashDescriptor>(m_dash); }
  void setLineDashDescriptor(const ECLineDashDescriptorRef& d);

  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  double outset(double effectsScaling) const override;
  QVariantList propertyEditDictionaries() const override;

 protected:
  void adaptToObject(const ECBaseObject* object) override;

 private:
  QColor m_color{0x1f, 0x2a, 0x44};
  double m_width = 4;
  int m_position = ECStrokeCentre;
  ECObjectRef m_dash;
  double m_opacity = 1;
};
