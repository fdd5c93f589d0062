/*
 * Holds the bump count and the seed of a cloud, reads them straight from members, writes them by
 * key and gives the base an outline made from both.
 */
#pragma once
// A cloud of bumps; the seed varies their spacing and size reproducibly.

#include "ECBaseShapeObject.h"

class ECCloudObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECCloudObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfBumps() const { return m_numberOfBumps; }
  void setNumberOfBumps(int value) { setValueForKey(QStringLiteral("numberOfBumps"), value); }
  int randomSeed() const { return m_randomSeed; }
  // The key must equal the field name given in staticClassInfo().
  void setRandomSeed(int value) { setValueForKey(QStringLiteral("randomSeed"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_numberOfBumps = 9;
  int m_randomSeed = 0;
};
