/*
 * Holds the number and relative size of the dots, and lets the base ask for their outline in a
 * given frame.
 */
#pragma once
// Dots in a circle.

#include "ECBaseShapeObject.h"

class ECDotCircleObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECDotCircleObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfDots() const { return m_numberOfDots; }
  void setNumberOfDots(int value) { setValueForKey(QStringLiteral("numberOfDots"), value); }
  double dotSize() const { return m_dotSize; }
  // Goes through the key instead of the member, so it takes the same path as a write made by name.
  void setDotSize(double value) { setValueForKey(QStringLiteral("dotSize"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_numberOfDots = 12;
  double m_dotSize = 0.6;
};
