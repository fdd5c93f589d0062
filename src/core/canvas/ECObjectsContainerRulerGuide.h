#pragma once
// A ruler guide of a canvas. A "horizontal" guide belongs to the horizontal (top) ruler: it marks an x
// position and is drawn as a vertical line across the canvas; the others mark a y position.

#include "ECObject.h"

class ECObjectsContainer;

class ECObjectsContainerRulerGuide : public ECObject {
  EC_CLASS_INFO
 public:
  /// A guide at position 0.
  ECObjectsContainerRulerGuide() = default;
  bool isHorizontal() const { return m_isHorizontal; }
  void setIsHorizontal(bool on) { setValueForKey(QStringLiteral("isHorizontal"), on); }
  /// Canvas points, clamped to 0…width (horizontal) or 0…height once the guide has a container.
  double position() const { return m_position; }
  void setPosition(double p) { setValueForKey(QStringLiteral("position"), p); }
  /// Weak; set before addRulerGuide (addRulerGuide sets it too).
  ECObjectsContainer* objectsContainer() const { return m_container; }
  void setObjectsContainer(ECObjectsContainer* container) { m_container = container; }

 protected:
  ECUndoManager* undoManagerForRegistration() const override;
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;

 private:
  void storePosition(double p);
  bool m_isHorizontal = false;
  double m_position = 0;
  ECObjectsContainer* m_container = nullptr;
};

using ECObjectsContainerRulerGuideRef = ECRef<ECObjectsContainerRulerGuide>;
