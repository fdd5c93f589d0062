#pragma once
// Distorters bend an object's outline: the path is flattened finely and every point is moved, so the
// result is still a path (vector output stays vector). The mapping works in the outline's own bounds.

#include "ECBaseFilter.h"

#include <QPointF>
#include <QRectF>

class ECBaseDistorter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  QPainterPath distortPath(const QPainterPath& path) const override;

 protected:
  /// Moves one point; u, v are its position in bounds as fractions (0…1).
  virtual QPointF mapPoint(const QPointF& p, const QRectF& bounds) const = 0;
  /// True when the distorter leaves every point where it is (zero amounts).
  virtual bool isIdentity() const = 0;
  bool validForObject(const ECBaseObject* object, QString* reason) const override;
};

class ECArcDistorter : public ECBaseDistorter {
  EC_CLASS_INFO
 public:
  explicit ECArcDistorter(const ECBaseObject* object = nullptr) {}
  /// −1…1: 1 bends the middle up into a half circle, −1 down.
  double bend() const { return m_bend; }
  void setBend(double b) { setValueForKey(QStringLiteral("bend"), b); }
  QVariantList propertyEditDictionaries() const override;

 protected:
  QPointF mapPoint(const QPointF& p, const QRectF& bounds) const override;
  bool isIdentity() const override { return std::abs(m_bend) < 1e-4; }

 private:
  double m_bend = 0.5;
};

class ECWaveDistorter : public ECBaseDistorter {
  EC_CLASS_INFO
 public:
  explicit ECWaveDistorter(const ECBaseObject* object = nullptr) {}
  /// Fraction of the height, 0…1 (1 moves points by a quarter of the height).
  void setAmplitude(double a) { setValueForKey(QStringLiteral("amplitude"), a); }
  /// Waves across the width, 0.1…10.
  void setFrequency(double f) { setValueForKey(QStringLiteral("frequency"), f); }
  QVariantList propertyEditDictionaries() const override;

 protected:
  QPointF mapPoint(const QPointF& p, const QRectF& bounds) const override;
  bool isIdentity() const override { return m_amplitude < 1e-4; }

 private:
  double m_amplitude = 0.4;
  double m_frequency = 1;
};

class ECTaperDistorter : public ECBaseDistorter {
  EC_CLASS_INFO
 public:
  explicit ECTaperDistorter(const ECBaseObject* object = nullptr) {}
  /// −1…1: positive narrows the right side (horizontal) or the bottom (vertical), negative the other.
  void setHorizontal(double h) { setValueForKey(QStringLiteral("horizontal"), h); }
  void setVertical(double v) { setValueForKey(QStringLiteral("vertical"), v); }
  QVariantList propertyEditDictionaries() const override;

 protected:
  QPointF mapPoint(const QPointF& p, const QRectF& bounds) const override;
  bool isIdentity() const override { return std::abs(m_horizontal) < 1e-4 && std::abs(m_vertical) < 1e-4; }

 private:
  double m_horizontal = 0.5;
  double m_vertical = 0;
};

/// Ours: pushes the middle out (positive) or pinches it in (negative).
class ECBulgeDistorter : public ECBaseDistorter {
  EC_CLASS_INFO
 public:
  explicit ECBulgeDistorter(const ECBaseObject* object = nullptr) {}
  QVariantList propertyEditDictionaries() const override;

 protected:
  QPointF mapPoint(const QPointF& p, const QRectF& bounds) const override;
  bool isIdentity() const override { return std::abs(m_amount) < 1e-4; }

 private:
  double m_amount = 0.4;
};

/// Ours: rotates points about the centre, more the closer they are to it.
class ECTwistDistorter : public ECBaseDistorter {
  EC_CLASS_INFO
 public:
  explicit ECTwistDistorter(const ECBaseObject* object = nullptr) {}
  QVariantList propertyEditDictionaries() const override;

 protected:
  QPointF mapPoint(const QPointF& p, const QRectF& bounds) const override;
  bool isIdentity() const override { return std::abs(m_angle) < 1e-4; }

 private:
  double m_angle = 60;
};
