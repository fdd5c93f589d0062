/*
 * Keeps a polygon's corner count and rounding, writes them by key and overrides the base's outline
 * and editing hooks with versions that use them.
 */
#pragma once
// A regular polygon with optionally rounded corners.

#include "ECBaseShapeObject.h"

class ECRegularConvexObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECRegularConvexObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfCorners() const { return m_numberOfCorners; }
  void setNumberOfCorners(int value) { setValueForKey(QStringLiteral("numberOfCorners"), value); }
  double cornerRounding() const { return m_cornerRounding; }
  void setCornerRounding(double value) { setValueForKey(QStringLiteral("cornerRounding"), value); }

 protected:
  // Const, and given its frame by the caller: it must depend only on the frame and the current
  // members.
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_numberOfCorners = 6;
  double m_cornerRounding = 0.0;
};
