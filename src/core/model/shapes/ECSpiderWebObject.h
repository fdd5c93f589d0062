/*
 * Declares a shape with two counts and one fraction, each with a direct getter and a setter that
 * works by key.
 */
#pragma once
// Spokes joined by sagging rings.

#include "ECBaseShapeObject.h"

class ECSpiderWebObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECSpiderWebObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfSpokes() const { return m_numberOfSpokes; }
  // A misspelt key would still compile, since it is only matched as a string against the
  // registered fields.
  void setNumberOfSpokes(int value) { setValueForKey(QStringLiteral("numberOfSpokes"), value); }
  int numberOfRings() const { return m_numberOfRings; }
  void setNumberOfRings(int value) { setValueForKey(QStringLiteral("numberOfRings"), value); }
  double sag() const { return m_sag; }
  void setSag(double value) { setValueForKey(QStringLiteral("sag"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // The same starting values as the defaults in staticClassInfo.
  int m_numberOfSpokes = 8;
  int m_numberOfRings = 4;
  double m_sag = 0.4;
};
