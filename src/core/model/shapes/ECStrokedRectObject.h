/*
 * Declares a stroke kind with an edge mode and a corner radius, set by key and read directly.
 */
#pragma once
// A rectangle drawn as a border whose outer edge is the rectangle.

#include "ECBaseShapeObject.h"

class ECStrokedRectObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECStrokedRectObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;
  bool isStrokeKind() const override { return true; }

  int edgeMode() const { return m_edgeMode; }
  void setEdgeMode(int value) { setValueForKey(QStringLiteral("edgeMode"), value); }
  double cornerRadius() const { return m_cornerRadius; }
  // The value is a fraction of the frame's shorter side: 0.15 on a 200 by 100 frame means 15
  // points, and the upper limit of 0.5 means 50.
  void setCornerRadius(double value) { setValueForKey(QStringLiteral("cornerRadius"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QPainterPath strokeKindOutline(const QRectF& frame) const override;
  QPainterPath strokeKindCentreLine(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_edgeMode = 0;
  double m_cornerRadius = 0.15;
};
