#pragma once
// Shared by the style kinds' class declarations (not a public header).

#include "ECBaseFilter.h"
#include "ECClassInfo.h"

inline ECPropertyOptions ecOpacityOptions() { return {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 1.0}; }


/// The class attributes every style kind sets: its name's text key, category, filter type, place in the
/// catalogue and the text key of its sub-group.
template <class C>
ECClassBuilder<C>& styleAttributes(ECClassBuilder<C>& b, const char* nameKey, int category, int type, int order,
                                   const char* subGroupKey = nullptr, bool dependsOnCompositorImages = false) {
  b.attribute("displayNameKey", QString::fromLatin1(nameKey))
      .attribute("principalCategory", category)
      .attribute("filterType", type)
      .attribute("catalogueOrder", order)
      .attribute("dependsOnCompositorImages", dependsOnCompositorImages);
  if (subGroupKey) b.attribute("subGroupKey", QString::fromLatin1(subGroupKey));
  return b;
}
