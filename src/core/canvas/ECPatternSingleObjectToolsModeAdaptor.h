#pragma once
// Mode 2: a pattern style on the canvas: its origin (the object's centre) and a handle one tile along the
// pattern's own x axis. Dragging the handle scales and turns the pattern (Shift: rotation in 15° steps).
// Action "importImageAsPattern" calls the import hook the application sets.

#include "ECCanvasRootLayerSingleObjectToolsMode.h"

#include <functional>

class ECFillWithPatternFilter;

class ECPatternSingleObjectToolsModeAdaptor : public ECObject, public ECCanvasRootLayerSingleObjectToolsModeProtocol {
  EC_CLASS_INFO
 public:
  explicit ECPatternSingleObjectToolsModeAdaptor(const ECRef<ECFillWithPatternFilter>& filter = nullptr);
  ECRef<ECFillWithPatternFilter> filter() const { return m_filter.lock(); }
  /// The pattern's origin and its scale/rotation handle on the canvas.
  std::optional<QPointF> originInCanvas() const;
  std::optional<QPointF> scaleHandleInCanvas() const;
  /// Called for "importImageAsPattern" with the filter (the application opens its image panel).
  void setImportImageHandler(std::function<void(const ECRef<ECFillWithPatternFilter>&)> handler) { m_import = std::move(handler); }

  QList<ECCanvasRootLayerSingleObjectToolRef> availableTools() const override;
  QList<QVariantMap> availableToolActions() const override;
  QString toolIdentifierToSelectFirst() const override { return QStringLiteral("patternOffset"); }
  void performToolAction(const QString& actionString) override;
  ECBaseObject* toolModeObject() const override;
  void drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& painter) const override;
  bool toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags, int clickCount) override;
  void toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) override;
  void toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) override;
  bool toolModeCancelDrag() override;

  /// Points per tile at scale 1 (the handle's distance from the origin).
  static constexpr double tileSide = 40;

 private:
  ECWeak<ECFillWithPatternFilter> m_filter;
  QList<ECCanvasRootLayerSingleObjectToolRef> m_tools;
  std::function<void(const ECRef<ECFillWithPatternFilter>&)> m_import;
  ECCanvasRootLayer* m_layer = nullptr;
  bool m_dragging = false;
  double m_startScale = 1;
  double m_startRotation = 0;
  double m_scale = 1;
  double m_rotation = 0;
};
