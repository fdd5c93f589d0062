/*
 * Declares a shape defined by one count and one fraction; both setters write through the keyed
 * property path.
 */
#pragma once
// A star with a number of points and an inner radius.

#include "ECBaseShapeObject.h"

class ECStarObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECStarObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfPoints() const { return m_numberOfPoints; }
  void setNumberOfPoints(int value) { setValueForKey(QStringLiteral("numberOfPoints"), value); }
  double innerRadius() const { return m_innerRadius; }
  // Has to use the registered name, not the member name with its prefix.
  void setInnerRadius(double value) { setValueForKey(QStringLiteral("innerRadius"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // Both initialisers repeat the registered defaults.
  int m_numberOfPoints = 5;
  double m_innerRadius = 0.45;
};
