/*
 * Keeps the settings of an atom shape and exposes them as plain getters and keyed setters; the
 * outline is derived from them and not stored here.
 */
#pragma once
// Elliptic orbits about a nucleus.

#include "ECBaseShapeObject.h"

class ECAtomObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECAtomObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  int numberOfOrbits() const { return m_numberOfOrbits; }
  // Writes by key instead of assigning the field, so the string has to equal the registered name.
  void setNumberOfOrbits(int value) { setValueForKey(QStringLiteral("numberOfOrbits"), value); }
  double orbitWidth() const { return m_orbitWidth; }
  void setOrbitWidth(double value) { setValueForKey(QStringLiteral("orbitWidth"), value); }
  bool showsNucleus() const { return m_showsNucleus; }
  void setShowsNucleus(bool value) { setValueForKey(QStringLiteral("showsNucleus"), value); }

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;
  QVariantList kindDescriptions() const override;

 private:
  // Same starting values as in staticClassInfo; keep them in step.
  int m_numberOfOrbits = 3;
  double m_orbitWidth = 0.25;
  bool m_showsNucleus = true;
};
