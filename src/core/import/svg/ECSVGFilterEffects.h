#pragma once
// SVG filter primitives on device pixels: what drawings use for shadows, glows and colour changes.

#include "ECSVGDocument.h"

#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QTransform>
#include <optional>

namespace ECSVGFilterEffects {
/// Replaces layer (the element drawn alone, premultiplied, in device pixels) by the filter's result, kept
/// inside deviceRegion; userToDevice maps the element's user units, in which the primitives' lengths are.
void apply(QImage& layer, const ECSVGFilter& filter, const QTransform& userToDevice, const QRectF& deviceRegion);
/// How far (canvas points) a pixel of the filter's result may take from: its blurs' and offsets' reach.
double reach(const ECSVGFilter& filter, const QTransform& userToCanvas);

/// While it lives, the layers of this thread's filters are parts of a larger picture: past each edge it goes
/// on as that edge for the given pixels, then is empty, and blurs keep what they spread past the edges.
class ScopedDeviceContinuation {
 public:
  explicit ScopedDeviceContinuation(const QMarginsF& pixels);
  ~ScopedDeviceContinuation();
  ScopedDeviceContinuation(const ScopedDeviceContinuation&) = delete;
  ScopedDeviceContinuation& operator=(const ScopedDeviceContinuation&) = delete;

 private:
  std::optional<QMarginsF> m_previous;
};
}  // namespace ECSVGFilterEffects
