/*
 * Describes a guide's two keys to the object system and keeps its position within the canvas,
 * whose container also supplies the undo manager.
 */
#include "ECObjectsContainerRulerGuide.h"

#include "ECObjectsContainer.h"

#include <algorithm>
#include <cmath>

const ECClassInfo& ECObjectsContainerRulerGuide::staticClassInfo() {
  using G = ECObjectsContainerRulerGuide;
  static const ECClassInfo* info =
      ECClassBuilder<G>("ECObjectsContainerRulerGuide", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<G>(); })
          .field("isHorizontal", &G::m_isHorizontal)
          .accessor<double>(
              "position", [](const G& g) { return g.m_position; }, [](G& g, const double& p) { g.storePosition(p); })
          .build();
  return *info;
}

// Infinite and NaN positions are dropped, keeping the old value, as std::clamp would let NaN
// through. Without a container the value is stored unclamped.
void ECObjectsContainerRulerGuide::storePosition(double p) {
  if (!std::isfinite(p)) return;
  if (m_container) {
    const QSizeF size = m_container->size();
    p = std::clamp(p, 0.0, m_isHorizontal ? size.width() : size.height());
  }
  m_position = p;
}

// A guide that has no container yet has no undo manager to register with.
ECUndoManager* ECObjectsContainerRulerGuide::undoManagerForRegistration() const {
  return m_container ? m_container->undoManager() : nullptr;
}

void ECObjectsContainerRulerGuide::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECObject::didChangeValueForKey(key, oldValue, newValue);
}
