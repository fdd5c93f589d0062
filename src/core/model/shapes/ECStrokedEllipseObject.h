#pragma once
// An ellipse drawn as a border whose outer edge is the ellipse.

#include "ECBaseShapeObject.h"

class ECStrokedEllipseObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECStrokedEllipseObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;
  bool isStrokeKind() const override { return true; }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QPainterPath strokeKindOutline(const QRectF& frame) const override;
  QPainterPath strokeKindCentreLine(const QRectF& frame) const override;
};
