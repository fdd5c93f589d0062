/*
 * Declares a stroke kind with a single parameter of its own.
 */
#pragma once
// A triangle drawn as a border whose outer edge is the triangle.

#include "ECBaseShapeObject.h"

class ECStrokedTriangleObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECStrokedTriangleObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;
  bool isStrokeKind() const override { return true; }

  double apexPosition() const { return m_apexPosition; }
  // Counts across the top edge from 0 to 1: with a 200 point wide frame, 0.25 puts the unstroked
  // apex 50 points from the left.
  void setApexPosition(double value) { setValueForKey(QStringLiteral("apexPosition"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QPainterPath strokeKindOutline(const QRectF& frame) const override;
  QPainterPath strokeKindCentreLine(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  double m_apexPosition = 0.5;
};
