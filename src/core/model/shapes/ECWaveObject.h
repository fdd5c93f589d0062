/*
 * Declares a stroke kind with a wave count and an amplitude, both written by key.
 */
#pragma once
// A wavy line across the frame.

#include "ECBaseShapeObject.h"

class ECWaveObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECWaveObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;
  // Twice as wide as high: with the default two waves, each gets roughly 100 points of width.
  std::optional<QSizeF> standardSize() const override { return QSizeF(200, 100); }
  bool isStrokeKind() const override { return true; }

  int numberOfWaves() const { return m_numberOfWaves; }
  void setNumberOfWaves(int value) { setValueForKey(QStringLiteral("numberOfWaves"), value); }
  double amplitude() const { return m_amplitude; }
  // A share, from 0 to 1, of the room above and below the middle, not a length in points.
  void setAmplitude(double value) { setValueForKey(QStringLiteral("amplitude"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QPainterPath strokeKindCentreLine(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  int m_numberOfWaves = 2;
  double m_amplitude = 0.6;
};
