#pragma once
// The canvas side of modes 3 (a text container: its object's frame, tool "letters", action
// "resetLetters") and 4 (clip art or any object that takes a path: its outline and nodes). Their mode
// objects are the text container and the object themselves; these carry what the canvas needs.

#include "ECCanvasRootLayerSingleObjectToolsMode.h"

class ECBaseTextObject;
class ECTextContainer;

class ECTextContainerToolsMode : public ECCanvasRootLayerSingleObjectToolsModeProtocol {
 public:
  explicit ECTextContainerToolsMode(const ECRef<ECBaseTextObject>& text);
  QList<ECCanvasRootLayerSingleObjectToolRef> availableTools() const override { return m_tools; }
  QList<QVariantMap> availableToolActions() const override;
  QString toolIdentifierToSelectFirst() const override { return QStringLiteral("letters"); }
  void performToolAction(const QString& actionString) override;
  ECBaseObject* toolModeObject() const override;
  void drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& painter) const override;
  bool toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags, int clickCount) override;

 private:
  ECWeak<ECBaseTextObject> m_text;
  QList<ECCanvasRootLayerSingleObjectToolRef> m_tools;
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
