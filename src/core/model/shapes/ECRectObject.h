#pragma once
// A rectangle with sharp, rounded, bevelled or inset corners.

#include "ECBaseShapeObject.h"

class ECRectObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECRectObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  /// 0 sharp, 1 rounded, 2 bevelled, 3 inset, 4 sharp without corner settings (a plain background rectangle).
  int edgeMode() const { return m_edgeMode; }
  void setEdgeMode(int value) { setValueForKey(QStringLiteral("edgeMode"), value); }
  double cornerRadius() const { return m_cornerRadius; }
  void setCornerRadius(double value) { setValueForKey(QStringLiteral("cornerRadius"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;

 private:
  int m_edgeMode = 0;
  double m_cornerRadius = 0.15;
};
