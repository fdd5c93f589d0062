#pragma once
// SVG filter primitives on device pixels: what drawings use for shadows, glows and colour changes.

#include "ECSVGDocument.h"

#include <QImage>
#include <QRectF>
#include <QTransform>

namespace ECSVGFilterEffects {
/// Replaces layer (the element drawn alone, premultiplied, in device pixels) by the filter's result, kept
/// inside deviceRegion; userToDevice maps the element's user units, in which the primitives' lengths are.
void apply(QImage& layer, const ECSVGFilter& filter, const QTransform& userToDevice, const QRectF& deviceRegion);
}  // namespace ECSVGFilterEffects
