#pragma once
// Mode 0: editing a path object's nodes on the canvas.
//
// Tools: "select" (pick nodes, drag nodes and control points; double click on a segment adds a node),
// "pen" (click extends the last open subpath or starts a new one; a click on the first node closes it),
// "addPoint" (click on a segment), "removePoint" (click on a node), "convertPoint" (click toggles
// corner/smooth). Actions: "closePath", "openPath", "smoothPoints", "simplifyPath".

#include "ECCanvasRootLayerSingleObjectToolsMode.h"
#include "ECPathObject.h"

#include <QSet>

/// A node of a path by subpath and index.
struct ECPathNodeReference {
  int subpath = 0;
  int node = 0;
  bool operator==(const ECPathNodeReference&) const = default;
  bool operator<(const ECPathNodeReference& o) const { return subpath != o.subpath ? subpath < o.subpath : node < o.node; }
};

class ECPathSingleObjectToolsModeAdaptor : public ECObject, public ECCanvasRootLayerSingleObjectToolsModeProtocol {
  EC_CLASS_INFO
 public:
  explicit ECPathSingleObjectToolsModeAdaptor(const ECRef<ECPathObject>& path = nullptr);
  ~ECPathSingleObjectToolsModeAdaptor() override;
  ECRef<ECPathObject> pathObject() const { return m_path.lock(); }

  /// Selected nodes, sorted.
  QList<ECPathNodeReference> selectedNodes() const { return m_selectedNodes; }
  void setSelectedNodes(const QList<ECPathNodeReference>& nodes);
  QString currentToolIdentifier() const { return m_tool; }

  // Panel side.
  QList<ECCanvasRootLayerSingleObjectToolRef> availableTools() const override;
  QList<QVariantMap> availableToolActions() const override;
  /// The pen for a path without nodes (a new one is drawn at once), else "select".
  QString toolIdentifierToSelectFirst() const override;
  QVariantList customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(ECCanvasRootLayer* layer) const override;
  QList<ECObjectRef> objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(
      ECCanvasRootLayer* layer) const override;
  void performToolAction(const QString& actionString) override;

  // Canvas side.
  ECBaseObject* toolModeObject() const override { return m_path.lock().get(); }
  void drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& painter) const override;
  bool toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags, int clickCount) override;
  void toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) override;
  void toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) override;
  bool toolModeCancelDrag() override;
  std::optional<Qt::CursorShape> toolModeCursorAtPoint(ECCanvasRootLayer& layer, const QPointF& canvasPoint,
                                                       ECModifierFlags flags) const override;
  bool toolModeDeleteSelection() override;
  bool toolModeNudge(const QPointF& delta) override;
  void toolModeDidChangeCurrentTool(const QString& identifier) override;

  // Hit testing (canvas points; reach in view points at the layer's zoom), for the canvas and tests.
  std::optional<ECPathNodeReference> nodeAtPoint(const ECCanvasRootLayer& layer, const QPointF& canvasPoint) const;
  /// A control point of a selected node (or of a neighbour of one): which node and whether the out handle.
  std::optional<QPair<ECPathNodeReference, bool>> controlPointAtPoint(const ECCanvasRootLayer& layer, const QPointF& canvasPoint) const;
  /// The segment under the point and the curve parameter there.
  std::optional<QPair<ECPathNodeReference, double>> segmentAtPoint(const ECCanvasRootLayer& layer, const QPointF& canvasPoint) const;
  /// Canvas position of a node or of one of its handles.
  std::optional<QPointF> canvasPointOfNode(const ECPathNodeReference& ref, int which = 0) const;

 private:
  struct Drag;
  void selectionChanged();
  void applyDrag(const QPointF& canvasDelta, bool registering);
  QPointF toObject(const QPointF& canvasPoint) const;
  void pruneSelection();

  ECWeak<ECPathObject> m_path;
  QList<ECPathNodeReference> m_selectedNodes;
  QString m_tool = QStringLiteral("select");
  QList<ECCanvasRootLayerSingleObjectToolRef> m_tools;
  std::unique_ptr<Drag> m_drag;
  ECCanvasRootLayer* m_layer = nullptr;
  mutable QList<ECObjectRef> m_nodeProxies;
};
