/*
 * Models a line that is always a border; shapeOutline() already gives the border's area, since
 * strokeKindOutline() isn't overridden and falls back to it.
 */
#pragma once
// A straight line across the frame, from its bottom-left to its top-right corner.

#include "ECBaseShapeObject.h"

class ECLineObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  // Replaces the base's starting width of 8. The member belongs to the base, so it is set in the
  // body, not in the initialiser list.
  explicit ECLineObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) { m_strokeWidth = 4; }

  QString displayName() const override;
  std::optional<QSizeF> standardSize() const override { return QSizeF(200, 100); }
  bool isStrokeKind() const override { return true; }

  int startCap() const { return m_startCap; }
  void setStartCap(int value) { setValueForKey(QStringLiteral("startCap"), value); }
  int endCap() const { return m_endCap; }
  void setEndCap(int value) { setValueForKey(QStringLiteral("endCap"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QPainterPath strokeKindCentreLine(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_startCap = 0;
  int m_endCap = 0;
};
