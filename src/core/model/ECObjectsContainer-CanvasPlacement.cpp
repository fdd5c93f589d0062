// What the placing adds read of a canvas root layer.
#include "ECCanvasRootLayer.h"
#include "ECObjectsContainer.h"

ECObjectPlacementContext ECObjectsContainer::placementContextOfCanvasRootLayer(ECCanvasRootLayer* layer) {
  return layer ? layer->objectPlacementContext() : ECObjectPlacementContext{};
}
