/*
 * Carries the loop count and loop size of a looped rectangle, with setters that write by key and
 * an outline built from both.
 */
#pragma once
// A rectangle edged with loops.

#include "ECBaseShapeObject.h"

class ECLoopedRectObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECLoopedRectObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int loopCount() const { return m_loopCount; }
  // The setter makes no range check itself; 1 to 20 is declared with the field.
  void setLoopCount(int value) { setValueForKey(QStringLiteral("loopCount"), value); }
  double loopSize() const { return m_loopSize; }
  void setLoopSize(double value) { setValueForKey(QStringLiteral("loopSize"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_loopCount = 5;
  double m_loopSize = 0.5;
};
