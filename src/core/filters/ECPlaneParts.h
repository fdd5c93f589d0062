#pragma once
// Drawing a part of a picture of planes again. The raster engine fills a path pixel by pixel from the edges
// crossing that pixel and the winding the contours to its left add up to along its row; a closed contour whose
// device bounds miss a pixel adds nothing there (its crossings of the row cancel exactly). So where two plane
// lists differ only in some contours of their fills (letters of a text that moved), a picture of the first is
// a picture of the second outside those contours' bounds, and inside them it comes out again, pixel for pixel,
// from the contours that reach there alone.

#include "ECFilterPlanes.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <optional>

namespace ECPlaneParts {
/// Whether every plane fills its path and draws nothing else (no pen, clip, picture or content of the object's
/// own), and the planes hold more than one contour: only then can a part of them be drawn alone.
bool fillsOfSeveralContours(const ECPlaneList& planes);
/// The canvas bounds of each contour in which now differs from before, as it was and as it is; none when the
/// two differ in anything else or either is not made of fills only.
std::optional<QList<QRectF>> changedContours(const ECPlaneList& before, const ECPlaneList& now);
/// For each area (device pixels), the planes as fills of just the contours whose device bounds (through
/// toDevice, grown by two pixels) meet it: inside that area they draw what the whole planes draw. reaches: for
/// each area, the device bounds of the contours kept for it. None when a plane is not a fill or its contours
/// cannot be copied element for element.
std::optional<QList<ECPlaneList>> contoursMeeting(const ECPlaneList& planes, const QTransform& toDevice,
                                                  const QList<QRect>& areas, QList<QRect>* reaches = nullptr);
}  // namespace ECPlaneParts
