/*
 * Declares a shape that is a line by nature: the base treats it as a stroke, not as a filled area.
 * Setters write by key, getters read the fields.
 */
#pragma once
// An arc of an ellipse, drawn as a line; the arc fills the frame.

#include "ECBaseShapeObject.h"

class ECArcObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECArcObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;
  std::optional<QSizeF> standardSize() const override { return QSizeF(200, 100); }
  // With true, the base returns before its fill and border branches and lists no drawsOutline
  // switch.
  bool isStrokeKind() const override { return true; }

  double startAngle() const { return m_startAngle; }
  void setStartAngle(double value) { setValueForKey(QStringLiteral("startAngle"), value); }
  double endAngle() const { return m_endAngle; }
  void setEndAngle(double value) { setValueForKey(QStringLiteral("endAngle"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QPainterPath strokeKindCentreLine(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // Repeats the defaultValue registered in staticClassInfo; change both together.
  double m_startAngle = 180.0;
  double m_endAngle = 360.0;
};
