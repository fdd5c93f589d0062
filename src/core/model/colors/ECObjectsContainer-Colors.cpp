// The objects container's colours: one colours container for the container's life; adding an object
// re-homes its colour handles there (equal colours merge).
#include "ECColorsContainer.h"
#include "ECObjectsContainer.h"

ECRef<ECColorsContainer> ECObjectsContainer::colorsContainerRef() const {
  auto guard = lockState();
  if (!m_colorsContainer) {
    m_colorsContainer = std::make_shared<ECColorsContainer>();
    m_colorsContainer->setObjectsContainer(const_cast<ECObjectsContainer*>(this));
  }
  return m_colorsContainer;
}

ECColorsContainer* ECObjectsContainer::colorsContainer() const { return colorsContainerRef().get(); }

void ECObjectsContainer::storeColorsContainer(const ECRef<ECColorsContainer>& colors) {
  // Only archives and copies set it, before any object is adopted: the identity stays stable afterwards.
  if (!colors) return;
  if (m_colorsContainer) m_colorsContainer->setObjectsContainer(nullptr);
  m_colorsContainer = colors;
  m_colorsContainer->setObjectsContainer(this);
}

void ECObjectsContainer::adoptColorsOfObject(ECObject& object) { colorsContainer()->adoptColorHandlesOfObject(object); }
