#pragma once
// Which objects of a raster render can change a pixel: an object whose every pixel lies under an opaque
// part of an object drawn after it is left out. A pixel filled at full coverage with an opaque paint
// takes that paint whatever was there before, so leaving those objects out gives the same pixels; a
// small render of a large drawing (a document's thumbnail) otherwise plans and draws every object.

#include "ECRenderPlanner.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>

/// Of objects drawn in order into pixelSize pixels covering canvasRect (points), those not wholly hidden
/// by what is drawn after them, in their order. Only objects whose reach and opaque parts are known from
/// their styles (colour and gradient fills, strokes, plain groups of such) hide or are found hidden; any
/// other object is kept and hides nothing. Vector output, one ink and the outline modes keep all.
QList<ECRef<ECBaseObject>> ecObjectsNotHidden(const QList<ECRef<ECBaseObject>>& objects,
                                              const ECRenderSettings& settings, const QRectF& canvasRect,
                                              const QSize& pixelSize);

/// The pixels of such a render that object fills in an opaque paint at full coverage, whatever lay under
/// them: what it hides of the objects before it.
QList<QRect> ecOpaquePixels(const ECBaseObject& object, const ECRenderSettings& settings, const QRectF& canvasRect,
                            const QSize& pixelSize);
