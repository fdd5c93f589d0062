/*
 * Declares a shape with two integer parameters, which are set by key and read directly.
 */
#pragma once
// Arms with branches, like a snow crystal.

#include "ECBaseShapeObject.h"

class ECSnowFlakeObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECSnowFlakeObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfArms() const { return m_numberOfArms; }
  void setNumberOfArms(int value) { setValueForKey(QStringLiteral("numberOfArms"), value); }
  int branchLevels() const { return m_branchLevels; }
  // The key must stay the same as the registered field name; 0 is within the registered range.
  void setBranchLevels(int value) { setValueForKey(QStringLiteral("branchLevels"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // Matches the defaultValue of 6 in staticClassInfo.
  int m_numberOfArms = 6;
  int m_branchLevels = 2;
};
