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

struct ECRenderSettings {
  /// Device pixels per point.
  double deviceScale = 1;
  bool vectorOutput = false;
  /// 0 full, 1 pixel-aligned, 2 wireframe.
  int renderingMode = 0;
  /// The part of the canvas drawn (points); empty = everything.
  QRectF areaOfInterest;
  /// Drawn for objects that end up with nothing visible; invalid = none.
  QColor fallbackColor;
  /// When set, objects whose label identifier is not in it are left out ("" = "without label").
  std::optional<QSet<QString>> visibleLabelIdentifiers;
  /// Labels of the container; an object's label outside it counts as no label.
  QSet<QString> availableLabelIdentifiers;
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
