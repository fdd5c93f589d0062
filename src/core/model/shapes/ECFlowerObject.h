/*
 * Keeps the petal count and petal depth of a flower, changes them by key and builds the outline
 * from them on request.
 */
#pragma once
// Round petals about the centre.

#include "ECBaseShapeObject.h"

class ECFlowerObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECFlowerObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfPetals() const { return m_numberOfPetals; }
  void setNumberOfPetals(int value) { setValueForKey(QStringLiteral("numberOfPetals"), value); }
  double petalDepth() const { return m_petalDepth; }
  void setPetalDepth(double value) { setValueForKey(QStringLiteral("petalDepth"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // Both starting values are repeated as field defaults in staticClassInfo() and should stay
  // equal.
  int m_numberOfPetals = 8;
  double m_petalDepth = 0.5;
};
