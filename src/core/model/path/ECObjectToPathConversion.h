#pragma once
// Turning drawn objects into editable path objects (the canvas's "convert to path").

#include "ECTypes.h"

class ECBaseObject;
class ECPathObject;

/// Shapes, texts, text boxes, clip art and groups made only of such can become paths.
bool ECCanConvertObjectToPathObject(const ECBaseObject& object);

/// A new path object (not yet in any container) with the object's outline in its place: same frame on
/// the canvas, name, styles, opacity, labels and visibility. Groups are flattened with their combine
/// modes applied. None when the object cannot be converted.
ECRef<ECPathObject> ECPathObjectConvertedFromObject(const ECRef<ECBaseObject>& object);
