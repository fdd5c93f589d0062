#pragma once
// Mode 1: a gradient style's axis on the canvas. The axis runs through the object's bounds at the style's
// angle; dragging its end turns the angle (Shift: 15° steps). Tool "gradientAxis".
// The steps editor's selected step lives here (key "selectedGradientStep"): a view state, never undoable,
// and cleared as soon as its step leaves the gradient, whether removed or taken out by an undo.

#include "ECCanvasRootLayerSingleObjectToolsMode.h"
#include "ECGradient.h"
#include "ECObservation.h"

class ECFillWithGradientFilter;
class ECGradient;

class ECGradientSingleObjectToolsModeAdaptor : public ECObject, public ECCanvasRootLayerSingleObjectToolsModeProtocol {
  EC_CLASS_INFO
 public:
  explicit ECGradientSingleObjectToolsModeAdaptor(const ECRef<ECFillWithGradientFilter>& filter = nullptr);
  ECRef<ECFillWithGradientFilter> filter() const { return m_filter.lock(); }
  /// The style's gradient (stable for the filter's life).
  ECRef<ECGradient> gradient() const;
  /// Start and end of the axis on the canvas (position 0 and 1).
  std::optional<QPair<QPointF, QPointF>> axisInCanvas() const;
  ECGradientStepRef selectedGradientStep() const { return m_selectedStep; }
  /// A step that is not in the gradient selects nothing.
  void setSelectedGradientStep(const ECGradientStepRef& step);

  QList<ECCanvasRootLayerSingleObjectToolRef> availableTools() const override;
  QString toolIdentifierToSelectFirst() const override { return QStringLiteral("gradientAxis"); }
  ECBaseObject* toolModeObject() const override;
  void drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& painter) const override;
  bool toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags, int clickCount) override;
  void toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) override;
  void toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) override;
  bool toolModeCancelDrag() override;

 private:
  void gradientStepsDidChange();

  ECWeak<ECFillWithGradientFilter> m_filter;
  QList<ECCanvasRootLayerSingleObjectToolRef> m_tools;
  ECGradientStepRef m_selectedStep;
  ECObservation m_stepsObservation;
  ECCanvasRootLayer* m_layer = nullptr;
  bool m_dragging = false;
  double m_startAngle = 0;
  double m_angle = 0;
};
