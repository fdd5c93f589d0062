/*
 * Holds the blade count, inner radius and gap of the symbol and answers the base's request for an
 * outline from them.
 */
#pragma once
// Blades about a central disc, like the radiation symbol.

#include "ECBaseShapeObject.h"

class ECRadioactiveObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECRadioactiveObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfBlades() const { return m_numberOfBlades; }
  void setNumberOfBlades(int value) { setValueForKey(QStringLiteral("numberOfBlades"), value); }
  double innerRadius() const { return m_innerRadius; }
  void setInnerRadius(double value) { setValueForKey(QStringLiteral("innerRadius"), value); }
  double gapAngle() const { return m_gapAngle; }
  void setGapAngle(double value) { setValueForKey(QStringLiteral("gapAngle"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_numberOfBlades = 3;
  double m_innerRadius = 0.3;
  // Declared from 0 to 1 like the inner radius, so callers must pass a share, not an angle in
  // degrees.
  double m_gapAngle = 0.5;
};
