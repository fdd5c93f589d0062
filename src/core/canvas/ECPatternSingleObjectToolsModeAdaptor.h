#pragma once
// Mode 2: a pattern style on the canvas. Tool "patternOffset" shows two handles: the tile origin (the top-left
// of the object's bounds plus the style's offset), and a handle one tile along the pattern's own x axis, which
// scales and turns the pattern about that origin (Shift: rotation in 15° steps). A drag on the origin or
// anywhere else on the object moves the pattern (the offset; Shift: horizontally or vertically).
// Each drag is one undo step. Action "importImageAsPattern" calls the import hook the application sets.

#include "ECCanvasRootLayerSingleObjectToolsMode.h"
#include "ECPattern.h"

#include <functional>

class ECFillWithPatternFilter;

class ECPatternSingleObjectToolsModeAdaptor : public ECObject, public ECCanvasRootLayerSingleObjectToolsModeProtocol {
  EC_CLASS_INFO
 public:
  /// The application's import: it asks for an image and calls the completion with the new pattern, or with
  /// none when the user cancelled or the image could not be used (it may call it later, or never).
  using ImportImageAsPatternBlock = std::function<void(std::function<void(ECRef<ECPattern>)>)>;

  explicit ECPatternSingleObjectToolsModeAdaptor(const ECRef<ECFillWithPatternFilter>& filter = nullptr);
  ECRef<ECFillWithPatternFilter> filter() const { return m_filter.lock(); }
  /// The edited fill's pattern; setting it is undoable.
  ECRef<ECPattern> currentPattern() const;
  void setCurrentPattern(const ECRef<ECPattern>& pattern);
  /// The tile origin and the scale/rotation handle on the canvas.
  std::optional<QPointF> originInCanvas() const;
  std::optional<QPointF> scaleHandleInCanvas() const;
  void setImportImageAsPatternBlock(ImportImageAsPatternBlock block) { m_import = std::move(block); }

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
  std::optional<Qt::CursorShape> toolModeCursorAtPoint(ECCanvasRootLayer& layer, const QPointF& canvasPoint,
                                                       ECModifierFlags flags) const override;

  /// Points per tile at scale 1 (the handle's distance from the origin).
  static constexpr double tileSide = 40;

 private:
  struct Values {
    double scale = 1;
    double rotation = 0;
    QPointF offset;
    bool operator==(const Values&) const = default;
  };
  enum class DragKind { None, Offset, ScaleAndRotation };
  Values currentValues() const;
  void applyValues(const Values& values) const;
  DragKind handleAtPoint(const ECCanvasRootLayer& layer, const QPointF& canvasPoint) const;

  ECWeak<ECFillWithPatternFilter> m_filter;
  QList<ECCanvasRootLayerSingleObjectToolRef> m_tools;
  ImportImageAsPatternBlock m_import;
  ECCanvasRootLayer* m_layer = nullptr;
  DragKind m_drag = DragKind::None;
  QPointF m_dragStartPoint;
  Values m_start;
  Values m_values;
};
