/*
 * Holds an arrow's proportions and its two-head flag. Getters read the fields directly, while
 * setters go through setValueForKey, so a change made in code takes the same route as any other
 * keyed write.
 */
#pragma once
// A block arrow pointing right, optionally with a head at both ends.

#include "ECBaseShapeObject.h"

class ECArrowObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECArrowObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  double headLength() const { return m_headLength; }
  // The key must match the name registered in staticClassInfo; the compiler does not check the
  // string.
  void setHeadLength(double value) { setValueForKey(QStringLiteral("headLength"), value); }
  double headWidth() const { return m_headWidth; }
  void setHeadWidth(double value) { setValueForKey(QStringLiteral("headWidth"), value); }
  double shaftWidth() const { return m_shaftWidth; }
  void setShaftWidth(double value) { setValueForKey(QStringLiteral("shaftWidth"), value); }
  bool doubleHeaded() const { return m_doubleHeaded; }
  void setDoubleHeaded(bool value) { setValueForKey(QStringLiteral("doubleHeaded"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // These initial values repeat the registered defaults, so a change to one belongs in both
  // places.
  double m_headLength = 0.4;
  double m_headWidth = 1.0;
  double m_shaftWidth = 0.45;
  bool m_doubleHeaded = false;
};
