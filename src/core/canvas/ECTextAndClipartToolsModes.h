#pragma once
// The canvas side of modes 3 (a text container: its object's frame, tool "letters" for single letters,
// action "resetLetters") and 4 (clip art or any object that takes a path: its outline and nodes). Their mode
// objects are the text container and the object themselves; these carry what the canvas needs.

#include "ECCanvasRootLayerSingleObjectToolsMode.h"

#include <QPolygonF>
#include <QTransform>
#include <memory>
#include <optional>

class ECBaseTextObject;
class ECOutlinePictures;
class ECTextContainer;

/// Tool "letters": a click picks a letter (Shift adds or removes it), a drag moves the selected letters;
/// the handles of the selected letters turn them (above the letter; Shift: 15° steps) and scale them (at the
/// lower right corner). Each drag is one undo step. The letter selection lives on the text container, which
/// answers the selection's value descriptions.
class ECTextContainerToolsMode : public ECCanvasRootLayerSingleObjectToolsModeProtocol {
 public:
  explicit ECTextContainerToolsMode(const ECRef<ECBaseTextObject>& text);
  ~ECTextContainerToolsMode() override;
  QList<ECCanvasRootLayerSingleObjectToolRef> availableTools() const override { return m_tools; }
  QList<QVariantMap> availableToolActions() const override;
  QString toolIdentifierToSelectFirst() const override { return QStringLiteral("letters"); }
  QVariantList customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(ECCanvasRootLayer* layer) const override;
  QList<ECObjectRef> objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(
      ECCanvasRootLayer* layer) const override;
  void performToolAction(const QString& actionString) override;
  ECBaseObject* toolModeObject() const override;
  void drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& painter) const override;
  std::optional<QRectF> toolModeOverlayViewBounds(const ECCanvasRootLayer& layer) const override;
  /// The frame, and each letter's box (with the handles of a selected one).
  std::optional<QList<ECToolModeOverlayPart>> toolModeOverlayViewParts(const ECCanvasRootLayer& layer) const override;
  bool toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags, int clickCount) override;
  void toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) override;
  void toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) override;
  bool toolModeCancelDrag() override;
  std::optional<Qt::CursorShape> toolModeCursorAtPoint(ECCanvasRootLayer& layer, const QPointF& canvasPoint,
                                                       ECModifierFlags flags) const override;
  bool toolModeNudge(const QPointF& delta) override;
  void toolModeWillExit() override;

  // Hit testing and geometry (canvas points), for the canvas and tests.
  /// The front-most letter whose (transformed) box holds the point; none between and outside letters.
  std::optional<int> letterIndexAtPoint(const QPointF& canvasPoint) const;
  /// A letter's box on the canvas with its own transform and the object's rotation and flip applied.
  QPolygonF canvasPolygonOfLetter(int index) const;
  /// The rotation and scale handles of a selected letter (canvas points; the rotation handle stands off by a
  /// fixed distance in view points, so it needs the layer's zoom).
  std::optional<QPointF> rotationHandleOfLetter(const ECCanvasRootLayer& layer, int index) const;
  std::optional<QPointF> scaleHandleOfLetter(int index) const;

 private:
  enum class DragKind { None, Move, Rotate, Scale };
  struct Drag;
  /// Every letter's box on the canvas, and whether a click can pick it (not for spaces and line breaks).
  struct LetterShapes {
    QList<QPolygonF> boxes;
    QList<bool> pickable;
  };
  LetterShapes letterShapes() const;
  // The shapes as last made, with what they were made from: the letters' layout serial, the object's
  // placement and size.
  struct KeptShapes {
    quint64 serial = 0;
    QTransform toCanvas;
    QSizeF size;
    LetterShapes shapes;
  };
  mutable std::optional<KeptShapes> m_shapes;
  static std::optional<QPointF> rotationHandleOfBox(const QPolygonF& box, double zoom);
  static std::optional<QPointF> scaleHandleOfBox(const QPolygonF& box);
  QList<int> selectedIndexes() const;
  QPointF objectDelta(const QPointF& canvasFrom, const QPointF& canvasTo) const;
  std::optional<std::pair<DragKind, int>> handleAtPoint(const ECCanvasRootLayer& layer, const QPointF& canvasPoint) const;

  ECWeak<ECBaseTextObject> m_text;
  QList<ECCanvasRootLayerSingleObjectToolRef> m_tools;
  ECCanvasRootLayer* m_layer = nullptr;
  std::unique_ptr<Drag> m_drag;
  // The frame's and the faint letter boxes' pictures, kept from one repaint to the next.
  std::unique_ptr<ECOutlinePictures> m_outlinePictures;
};

class ECPathTakingObjectToolsMode : public ECCanvasRootLayerSingleObjectToolsModeProtocol {
 public:
  explicit ECPathTakingObjectToolsMode(const ECRef<ECBaseObject>& object);
  ECBaseObject* toolModeObject() const override { return m_object.lock().get(); }
  void drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& painter) const override;
  bool toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags, int clickCount) override;

 private:
  ECWeak<ECBaseObject> m_object;
};
