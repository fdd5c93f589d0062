#pragma once
// A triangle on the frame's bottom edge with its apex on the top edge.

#include "ECBaseShapeObject.h"

class ECTriangleObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECTriangleObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  double apexPosition() const { return m_apexPosition; }
  void setApexPosition(double value) { setValueForKey(QStringLiteral("apexPosition"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  double m_apexPosition = 0.5;
};
