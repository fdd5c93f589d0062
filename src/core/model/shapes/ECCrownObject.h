/*
 * Stores a peak count and a peak depth, and supplies the base with a crown outline made from them.
 */
#pragma once
// A crown with peaks above a band.

#include "ECBaseShapeObject.h"

class ECCrownObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECCrownObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfPeaks() const { return m_numberOfPeaks; }
  // The key is a plain string, so the compiler can't tell when it differs from the registered
  // field name.
  void setNumberOfPeaks(int value) { setValueForKey(QStringLiteral("numberOfPeaks"), value); }
  double peakDepth() const { return m_peakDepth; }
  void setPeakDepth(double value) { setValueForKey(QStringLiteral("peakDepth"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_numberOfPeaks = 5;
  double m_peakDepth = 0.5;
};
