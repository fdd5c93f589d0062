#pragma once
// SVG filter primitives on device pixels: what drawings use for shadows, glows and colour changes.

#include "ECSVGDocument.h"

#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QTransform>
#include <optional>

namespace ECSVGFilterEffects {
/// Replaces layer (the element drawn alone, premultiplied, in device pixels) by the filter list's result:
/// userToDevice maps the element's user units, in which the primitives' lengths are, canvasToDevice the canvas
/// points the regions are in. A filter that needs more than maxWork is worked on at a lower density.
void apply(QImage& layer, const ECSVGFilter& filter, const QTransform& userToDevice, const QTransform& canvasToDevice);
/// How far (canvas points) a pixel of the filter list's result may take from: its blurs' and offsets' reach.
double reach(const ECSVGFilter& filter, const QTransform& userToCanvas);
/// Where the list's result may show (canvas points): its last filter's region.
QRectF outputRegion(const ECSVGFilter& filter);
/// Whether the list draws where the element does not (floods, pictures, noise, lighting, colour shifts).
bool fillsRegion(const ECSVGFilter& filter);
/// The most one filter may take (in steps of about a nanosecond), and all of one import's filters together.
constexpr double maxWork = 6e8;
constexpr double maxWorkPerImport = 1.2e9;
/// However little is left, a filter may take this much (drawn very coarse).
constexpr double leastWork = 4e6;
/// The scale (at most scale, pixels a point) at which an image of area filtered by the list takes no more
/// than one filter may, nor more than is left of this thread's import.
double affordableScale(const ECSVGFilter& filter, const QRectF& area, double scale);
/// Gives this thread's filters a new import's work.
void resetWork();
/// Whether a filter on this thread was worked on at a lower density since the last call.
bool takeCoarsened();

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
