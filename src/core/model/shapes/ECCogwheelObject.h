/*
 * Keeps the three parameters of a cogwheel as plain members that are read directly but changed by
 * key, and overrides the base's hooks for name, outline and editing entries.
 */
#pragma once
// A cogwheel with teeth and a hole.

#include "ECBaseShapeObject.h"

class ECCogwheelObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECCogwheelObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfTeeth() const { return m_numberOfTeeth; }
  void setNumberOfTeeth(int value) { setValueForKey(QStringLiteral("numberOfTeeth"), value); }
  double toothDepth() const { return m_toothDepth; }
  void setToothDepth(double value) { setValueForKey(QStringLiteral("toothDepth"), value); }
  double holeRadius() const { return m_holeRadius; }
  void setHoleRadius(double value) { setValueForKey(QStringLiteral("holeRadius"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // These starting values equal the defaults declared in staticClassInfo(); change both together.
  int m_numberOfTeeth = 12;
  double m_toothDepth = 0.3;
  double m_holeRadius = 0.35;
};
