#pragma once
// Resolves objects into planes (what each draws, back to front) for the compositor. Planner functions
// are const over the object and may run on worker threads on snapshots.

#include "ECFilterPlanes.h"
#include "ECTypes.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSet>
#include <optional>

class ECBaseObject;
class ECLabel;

/// How objects are drawn; the codes are the canvas layer's "renderingMode" values.
enum class ECRenderingMode : int { Full = 0, PixelAligned = 1, Wireframe = 2 };

/// The mode of a code; none for a code out of range.
inline std::optional<ECRenderingMode> ecRenderingModeFromCode(qint64 code) {
  if (code < 0 || code > 2) return std::nullopt;
  return ECRenderingMode(code);
}

struct ECRenderSettings {
  /// Device pixels per point.
  double deviceScale = 1;
  bool vectorOutput = false;
  ECRenderingMode renderingMode = ECRenderingMode::Full;
  /// The part of the canvas drawn (points); empty = everything.
  QRectF areaOfInterest;
  /// Drawn for objects that end up with nothing visible; invalid = none.
  QColor fallbackColor;
  /// When set, objects whose label identifier is not in it are left out ("" = "without label").
  std::optional<QSet<QString>> visibleLabelIdentifiers;
  /// Labels of the container; an object's label outside it counts as no label.
  QSet<QString> availableLabelIdentifiers;
  /// One-ink output: every fill, stroke, picture and content in this colour, at the opacity ECRaster::inkAlpha
  /// gives its own, and shade effects (shadows, glows, shading) left out; invalid = the design's colours.
  QColor ink;
};

class ECRenderPlanner {
 public:
  /// The planes of one object (a group with its members); empty for hidden or empty objects.
  static ECPlaneList planesForObject(const ECRef<ECBaseObject>& object, const ECRenderSettings& settings);
  /// The object's drawn bounds with every style's reach, in canvas points (before rasterising).
  static QRectF drawnBounds(const ECBaseObject& object);
  /// The same for an object that is not a group, from its canvas outline when the caller has it already.
  static QRectF drawnBoundsFromOutline(const ECBaseObject& object, const QPainterPath& canvasOutline);
  /// Whether the object counts as shown under settings (enabled, label visible).
  static bool isShown(const ECBaseObject& object, const ECRenderSettings& settings);
};
