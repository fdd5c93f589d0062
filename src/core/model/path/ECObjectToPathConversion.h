#pragma once
// Turning drawn objects into editable path objects (the canvas's "convert to path").

#include "ECTypes.h"

#include <QPainterPath>

class ECBaseObject;
class ECPathObject;

/// Shapes, texts, text boxes, clip art and groups made only of such can become paths.
bool ECCanConvertObjectToPathObject(const ECBaseObject& object);

/// A new path object (not yet in any container) with the object's outline in its place: same frame on
/// the canvas, name, styles, opacity, labels and visibility. Groups are flattened with their combine
/// modes applied. None when the object cannot be converted.
ECRef<ECPathObject> ECPathObjectConvertedFromObject(const ECRef<ECBaseObject>& object);

/// A new free-standing path object whose nodes trace canvasPath (canvas points, either fill rule; filled by
/// the non-zero rule with the same holes). None for an empty or unusable path.
ECRef<ECPathObject> ECPathObjectWithCanvasOutline(const QPainterPath& canvasPath);
