/*
 * Overrides just the name and the outline; kindDescriptions() stays at the base's empty list.
 */
#pragma once
// The ellipse inscribed in the frame.

#include "ECBaseShapeObject.h"

class ECEllipseObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECEllipseObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
};
