/*
 * Declares a shape with an arm count and a twist, both read directly and written by key.
 */
#pragma once
// Spiral arms winding out from the centre.

#include "ECBaseShapeObject.h"

class ECWhirlObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECWhirlObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfArms() const { return m_numberOfArms; }
  void setNumberOfArms(int value) { setValueForKey(QStringLiteral("numberOfArms"), value); }
  double twist() const { return m_twist; }
  // The key has to equal the name registered in staticClassInfo.
  void setTwist(double value) { setValueForKey(QStringLiteral("twist"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // Equal to the registered defaults; change both together.
  int m_numberOfArms = 5;
  double m_twist = 0.5;
};
