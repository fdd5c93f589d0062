/*
 * Declares a shape whose three parameters are read straight from members but written by key.
 */
#pragma once
// Rays radiating from the centre.

#include "ECBaseShapeObject.h"

class ECShineObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECShineObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfRays() const { return m_numberOfRays; }
  // Goes through setValueForKey instead of assigning the member, so the key must match the field
  // name in staticClassInfo.
  void setNumberOfRays(int value) { setValueForKey(QStringLiteral("numberOfRays"), value); }
  double rayWidth() const { return m_rayWidth; }
  void setRayWidth(double value) { setValueForKey(QStringLiteral("rayWidth"), value); }
  double innerRadius() const { return m_innerRadius; }
  void setInnerRadius(double value) { setValueForKey(QStringLiteral("innerRadius"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // Keep these initialisers equal to the defaultValue entries in staticClassInfo.
  int m_numberOfRays = 16;
  double m_rayWidth = 0.5;
  double m_innerRadius = 0.2;
};
