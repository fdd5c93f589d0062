/*
 * Lets the user edit the nodes of one path directly on the canvas, with the mouse, with menu
 * actions and through the inspector. A mouse press hit-tests nodes, handles and segments in canvas
 * space, then either edits the path at once or starts a drag that later mouse events continue and
 * finish. The selection is a sorted list of index pairs, so edits that shift indices must reset or
 * prune it. Inspector values go through small proxy objects, one per selected node, which are
 * thrown away when the selection changes. Drawing uses the same nodes, mapped to view coordinates.
 */
#include "ECPathSingleObjectToolsModeAdaptor.h"

#include "ECCanvasRootLayer.h"
#include "ECCanvasRootLayerPrivate.h"
#include "ECCanvasToolIcons.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "ECValueDescription.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
// Reaches are divided by the zoom factor before they are compared with canvas distances, so the
// grab area keeps its size on screen: at zoom 2, 5 view points are 2.5 canvas points.
constexpr double kNodeReach = 5;     // view points
constexpr double kSegmentReach = 4;  // view points
constexpr double kNodeSide = 7;      // view points

// Bernstein form of a cubic curve: t = 0 gives p0, t = 1 gives p1, and t = 0.5 weighs the four
// points 1/8, 3/8, 3/8, 1/8.
QPointF cubicPoint(const QPointF& p0, const QPointF& c0, const QPointF& c1, const QPointF& p1, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * c0 + 3 * u * t * t * c1 + t * t * t * p1;
}

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

QString text(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }
}  // namespace

// --- Node edit proxies: what the inspector edits for a selected node -------------------------------------------

/// One selected node of a path, with its position and handles by key in canvas points.
class ECPathNodeEditProxy : public ECObject {
  EC_CLASS_INFO
 public:
  ECPathNodeEditProxy() = default;
  ECPathNodeEditProxy(const ECRef<ECPathObject>& path, ECPathNodeReference ref) : m_path(path), m_ref(ref) {}

  // The index picks the value: 0 is the position, 1 the in handle, 2 the out handle. If the path
  // is gone or the reference names no node, the result is (0, 0).
  QPointF canvasValue(int which) const {
    const auto path = m_path.lock();
    if (!path) return {};
    const auto node = path->nodeAt(m_ref.subpath, m_ref.node);
    if (!node) return {};
    const QPointF p = which == 0 ? node->position : which == 1 ? node->inHandle : node->outHandle;
    return path->objectToCanvasTransform().map(p);
  }
  // Takes the same index as canvasValue and converts back to object space. Infinite or NaN input
  // is dropped before it can reach the path's geometry, and a lost path or node makes the write a
  // no-op.
  void storeCanvasValue(int which, const QPointF& canvas) {
    const auto path = m_path.lock();
    if (!path || !std::isfinite(canvas.x()) || !std::isfinite(canvas.y())) return;
    const auto node = path->nodeAt(m_ref.subpath, m_ref.node);
    if (!node) return;
    const QPointF p = path->objectToCanvasTransform().inverted().map(canvas);
    if (which == 0) {
      // moveNode takes an offset, so the old position is subtracted; moveControlPoint below takes
      // the new point itself.
      path->moveNode(m_ref.subpath, m_ref.node, p - node->position);
    } else {
      path->moveControlPoint(m_ref.subpath, m_ref.node, which == 2, p);
    }
  }

 private:
  // Weak, so that a proxy still held by an inspector does not keep the path alive; each read or
  // write has to lock it first.
  ECWeak<ECPathObject> m_path;
  // Indices, not an identity: after nodes are inserted or removed the same pair may name another
  // node, so a proxy must not outlive the selection it was made for.
  ECPathNodeReference m_ref;
};

// The three keys must match those the adaptor lists for the inspector, since the values are read
// and written on these proxies by key.
const ECClassInfo& ECPathNodeEditProxy::staticClassInfo() {
  using P = ECPathNodeEditProxy;
  // The path registers the undo of each write; the proxy itself keeps nothing.
  static const ECClassInfo* info =
      ECClassBuilder<P>("ECPathNodeEditProxy", &ECObject::staticClassInfo())
          .accessor<QPointF>(
              "position", [](const P& p) { return p.canvasValue(0); }, [](P& p, const QPointF& v) { p.storeCanvasValue(0, v); },
              {.flags = 0})
          .accessor<QPointF>(
              "inHandle", [](const P& p) { return p.canvasValue(1); }, [](P& p, const QPointF& v) { p.storeCanvasValue(1, v); },
              {.flags = 0})
          .accessor<QPointF>(
              "outHandle", [](const P& p) { return p.canvasValue(2); }, [](P& p, const QPointF& v) { p.storeCanvasValue(2, v); },
              {.flags = 0})
          .build();
  return *info;
}

// --- The adaptor ---------------------------------------------------------------------------------------------------

struct ECPathSingleObjectToolsModeAdaptor::Drag {
  enum Kind { Nodes, ControlPoint } kind = Nodes;
  // Where the mouse went down; drag offsets are measured from here.
  QPointF startCanvas;
  // Canvas position of the grabbed node or handle itself. It can differ from the press point by
  // the grab reach, and snapping works on this point so that the node, not the cursor, lands on
  // the target.
  QPointF startNodeCanvas;
  ECPathNodeReference ref;
  // Matters for ControlPoint drags: true moves the out handle, false the in handle.
  bool outHandle = false;
  QPointF startControl;  // object space
  // The path's geometry at mouse down; drag steps and a cancel go back to it.
  ECGeometrySnapshot snapshot;
  // Stays false for a click without movement, and then mouse up leaves the path and the undo stack
  // alone.
  bool changed = false;
  // Canvas offset of the last step after the axis lock and snapping, kept so that mouse up can
  // replay exactly what was shown.
  QPointF lastDelta;
};

const ECClassInfo& ECPathSingleObjectToolsModeAdaptor::staticClassInfo() {
  using A = ECPathSingleObjectToolsModeAdaptor;
  // The property name is also the key that selectionChanged announces, so the two strings must
  // stay equal.
  static const ECClassInfo* info =
      ECClassBuilder<A>("ECPathSingleObjectToolsModeAdaptor", &ECObject::staticClassInfo())
          .computed<QVariantList>("customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer",
                                  [](const A& a) { return a.customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(nullptr); })
          .build();
  return *info;
}

// The identifiers are what toolModeMouseDown compares m_tool with; renaming one here without
// changing it there leaves that tool without its behaviour.
ECPathSingleObjectToolsModeAdaptor::ECPathSingleObjectToolsModeAdaptor(const ECRef<ECPathObject>& path) : m_path(path) {
  m_tools = {std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("select"), text("_PathTool_Select"), ECCanvasToolTemplateIcon(QStringLiteral("select"))),
             std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("pen"), text("_PathTool_Pen"), ECCanvasToolTemplateIcon(QStringLiteral("pen"))),
             std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("addPoint"), text("_PathTool_Add"), ECCanvasToolTemplateIcon(QStringLiteral("addPoint"))),
             std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("removePoint"), text("_PathTool_Remove"), ECCanvasToolTemplateIcon(QStringLiteral("removePoint"))),
             std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("convertPoint"), text("_PathTool_Convert"), ECCanvasToolTemplateIcon(QStringLiteral("convertPoint")))};
}

// Defined here, where Drag is a complete type, because the owning pointer needs that to delete it.
ECPathSingleObjectToolsModeAdaptor::~ECPathSingleObjectToolsModeAdaptor() = default;

QList<ECCanvasRootLayerSingleObjectToolRef> ECPathSingleObjectToolsModeAdaptor::availableTools() const { return m_tools; }

// A path without subpaths has nothing to select, so it starts with the pen. A path that is gone
// falls back to the select tool.
QString ECPathSingleObjectToolsModeAdaptor::toolIdentifierToSelectFirst() const {
  const auto path = m_path.lock();
  return path && path->numberOfSubpaths() == 0 ? QStringLiteral("pen") : QStringLiteral("select");
}

// The action strings are the ones performToolAction tests for. The target is this adaptor, so it
// must already be owned by a shared pointer when this is called.
QList<QVariantMap> ECPathSingleObjectToolsModeAdaptor::availableToolActions() const {
  auto action = [this](const char* title, const char* actionString) {
    return QVariantMap{{QStringLiteral("title"), text(title)},
                       {QStringLiteral("actionString"), QString::fromLatin1(actionString)},
                       {QStringLiteral("target"), QVariant::fromValue(std::const_pointer_cast<ECObject>(shared_from_this()))}};
  };
  return {action("_PathAction_Close", "closePath"), action("_PathAction_Open", "openPath"),
          action("_PathAction_Smooth", "smoothPoints"), action("_PathAction_Simplify", "simplifyPath")};
}

// Drops duplicates and references that name no node, then sorts, so two selections of the same
// nodes compare equal whatever order they were clicked in. With the path gone the result is an
// empty selection.
void ECPathSingleObjectToolsModeAdaptor::setSelectedNodes(const QList<ECPathNodeReference>& nodes) {
  QList<ECPathNodeReference> next;
  const auto path = m_path.lock();
  for (const auto& n : nodes) {
    if (path && path->nodeAt(n.subpath, n.node) && !next.contains(n)) next.append(n);
  }
  std::sort(next.begin(), next.end());
  // An unchanged selection announces nothing and keeps the proxies. Code that changes node values
  // under the same selection therefore calls selectionChanged itself, as mouse up and nudge do.
  if (next == m_selectedNodes) return;
  m_selectedNodes = next;
  selectionChanged();
}

// Sends the current selection through the filter above, which removes references to nodes that no
// longer exist.
void ECPathSingleObjectToolsModeAdaptor::pruneSelection() { setSelectedNodes(m_selectedNodes); }

// The proxies go before the announcement, so a listener that asks for them in response gets ones
// built for the new selection.
void ECPathSingleObjectToolsModeAdaptor::selectionChanged() {
  m_nodeProxies.clear();
  announceChange(QStringLiteral("customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer"), QVariant());
  if (m_layer) m_layer->toolModeSelectionDidChange();
}

QVariantList ECPathSingleObjectToolsModeAdaptor::customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(
    ECCanvasRootLayer*) const {
  if (m_selectedNodes.isEmpty()) return {};
  // Written on the selected nodes' proxies, which answer the same keys.
  QVariantList list;
  // Counts down over the list: position gets 300, the in handle 299, the out handle 298.
  int order = 300;
  for (const auto& [key, textKey] : {std::pair{"position", "_PathNode_Position"}, std::pair{"inHandle", "_PathNode_InHandle"},
                                     std::pair{"outHandle", "_PathNode_OutHandle"}}) {
    list.append(ECValueDescription::point(*this, QLatin1String(key), order--, textKey)
                    .identifiedAs(QStringLiteral("ECPathNode"))
                    .usage(ValueDescriptionUsage::Position)
                    .deltas());
  }
  return list;
}

QList<ECObjectRef> ECPathSingleObjectToolsModeAdaptor::objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(
    ECCanvasRootLayer*) const {
  const auto path = m_path.lock();
  if (!path) return {};
  // Built on first request. The size test is enough only because selectionChanged empties the
  // list; swapping one node for another would leave the sizes equal.
  if (m_nodeProxies.size() != m_selectedNodes.size()) {
    m_nodeProxies.clear();
    for (const auto& n : m_selectedNodes) m_nodeProxies.append(std::make_shared<ECPathNodeEditProxy>(path, n));
  }
  return m_nodeProxies;
}

// With the path gone there is no transform to undo, and the point comes back unchanged.
QPointF ECPathSingleObjectToolsModeAdaptor::toObject(const QPointF& canvasPoint) const {
  const auto path = m_path.lock();
  return path ? path->objectToCanvasTransform().inverted().map(canvasPoint) : canvasPoint;
}

// Uses the same 0, 1, 2 index as the node proxy, but tells a missing node apart from a point at
// the origin by returning nothing.
std::optional<QPointF> ECPathSingleObjectToolsModeAdaptor::canvasPointOfNode(const ECPathNodeReference& ref, int which) const {
  const auto path = m_path.lock();
  if (!path) return std::nullopt;
  const auto node = path->nodeAt(ref.subpath, ref.node);
  if (!node) return std::nullopt;
  const QPointF p = which == 0 ? node->position : which == 1 ? node->inHandle : node->outHandle;
  return path->objectToCanvasTransform().map(p);
}

std::optional<ECPathNodeReference> ECPathSingleObjectToolsModeAdaptor::nodeAtPoint(const ECCanvasRootLayer& layer,
                                                                                  const QPointF& canvasPoint) const {
  const auto path = m_path.lock();
  if (!path) return std::nullopt;
  const double reach = kNodeReach / layer.zoomFactor();
  std::optional<ECPathNodeReference> best;
  double bestDistance = reach;
  const QList<ECPathSubpath> subpaths = path->subpaths();
  for (int s = 0; s < subpaths.size(); ++s) {
    for (int n = 0; n < subpaths[s].nodes.size(); ++n) {
      const auto p = canvasPointOfNode({s, n});
      if (!p) continue;
      const double d = distance(*p, canvasPoint);
      // The nearest node wins, and on equal distance the later one, which is also drawn later and
      // so lies on top.
      if (d <= bestDistance) {
        bestDistance = d;
        best = ECPathNodeReference{s, n};
      }
    }
  }
  return best;
}

std::optional<QPair<ECPathNodeReference, bool>> ECPathSingleObjectToolsModeAdaptor::controlPointAtPoint(const ECCanvasRootLayer& layer,
                                                                                                      const QPointF& canvasPoint) const {
  // Looks at selected nodes alone, as the overlay shows no handles for others. The first handle
  // within reach is taken, not the nearest, with the out handle tried before the in handle; the
  // returned bool is true for the out handle.
  const double reach = kNodeReach / layer.zoomFactor();
  for (const auto& ref : m_selectedNodes) {
    const auto pos = canvasPointOfNode(ref, 0);
    for (int which : {2, 1}) {
      const auto h = canvasPointOfNode(ref, which);
      // A handle on its node is not shown and not grabbed (the node is).
      if (!h || !pos || distance(*h, *pos) < 1e-6) continue;
      if (distance(*h, canvasPoint) <= reach) return QPair<ECPathNodeReference, bool>{ref, which == 2};
    }
  }
  return std::nullopt;
}

std::optional<QPair<ECPathNodeReference, double>> ECPathSingleObjectToolsModeAdaptor::segmentAtPoint(const ECCanvasRootLayer& layer,
                                                                                                   const QPointF& canvasPoint) const {
  const auto path = m_path.lock();
  if (!path) return std::nullopt;
  // The result is the segment's start node and the curve parameter t of the closest point found,
  // in the form insertNodeOnSegment is given them.
  const double reach = kSegmentReach / layer.zoomFactor();
  const QTransform t = path->objectToCanvasTransform();
  std::optional<QPair<ECPathNodeReference, double>> best;
  double bestDistance = reach;
  const QList<ECPathSubpath> subpaths = path->subpaths();
  for (int s = 0; s < subpaths.size(); ++s) {
    const int count = int(subpaths[s].nodes.size());
    // A closed subpath has one more segment, from the last node back to the first: 4 nodes make 4
    // segments closed and 3 open. An empty subpath gives none, so the modulo below never sees a
    // zero count.
    const int segments = subpaths[s].closed ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
      const auto a = path->nodeAt(s, i);
      const auto b = path->nodeAt(s, (i + 1) % count);
      if (!a || !b) continue;
      // Start node's out handle and end node's in handle are the curve's control points. Mapping
      // all four first makes the distances canvas distances, and an affine map leaves t unchanged.
      const QPointF p0 = t.map(a->position), c0 = t.map(a->outHandle), c1 = t.map(b->inHandle), p1 = t.map(b->position);
      // Coarse samples, then a finer look around the best one.
      constexpr int kSamples = 48;
      // Starting from the best distance so far means a segment has to beat the earlier ones; -1
      // marks that no sample did. The samples run from 1/48 to 47/48, leaving out the ends, where
      // the nodes are.
      double bestT = -1, localBest = bestDistance;
      for (int k = 1; k < kSamples; ++k) {
        const double tt = double(k) / kSamples;
        const double d = distance(cubicPoint(p0, c0, c1, p1, tt), canvasPoint);
        if (d < localBest) {
          localBest = d;
          bestT = tt;
        }
      }
      if (bestT < 0) continue;
      // Halves the step from about 0.0104 until it is no longer above 0.00001, which takes 11
      // rounds. Both candidates of a round are computed before bestT moves, and t stays strictly
      // between 0 and 1.
      for (double step = 0.5 / kSamples; step > 1e-5; step /= 2) {
        for (double tt : {bestT - step, bestT + step}) {
          if (tt <= 0 || tt >= 1) continue;
          const double d = distance(cubicPoint(p0, c0, c1, p1, tt), canvasPoint);
          if (d < localBest) {
            localBest = d;
            bestT = tt;
          }
        }
      }
      bestDistance = localBest;
      best = QPair<ECPathNodeReference, double>{ECPathNodeReference{s, i}, bestT};
    }
  }
  return best;
}

// --- Mouse --------------------------------------------------------------------------------------------------------------

bool ECPathSingleObjectToolsModeAdaptor::toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags,
                                                           int clickCount) {
  // The layer is remembered for calls that are not handed one, such as applyDrag and
  // performToolAction. The method returns false for a lost or locked path and for a select click
  // that hits nothing; a click inside the outline returns true even when it edits nothing.
  m_layer = &layer;
  const auto path = m_path.lock();
  if (!path || path->locked()) return false;
  // The path may have changed since the last event, so stale references are removed before the
  // selection is used for hit tests.
  pruneSelection();
  ECUndoManager* undo = layer.undoManager();
  const auto node = nodeAtPoint(layer, canvasPoint);
  const bool insideObject = path->canvasOutlinePath().contains(canvasPoint);

  if (m_tool == QLatin1String("removePoint")) {
    if (!node) return insideObject;
    ECUndoGroupGuard group(undo);
    path->deleteNode(node->subpath, node->node);
    // Deleting shifts the indices of later nodes, so old references could name the wrong ones.
    setSelectedNodes({});
    return true;
  }
  // Option with the select tool acts like the convert tool when it hits a node. A corner becomes
  // smooth, and a node of another type becomes a corner.
  if (m_tool == QLatin1String("convertPoint") || (node && (flags & ECModifierOption) && m_tool == QLatin1String("select"))) {
    if (!node) return insideObject;
    const auto n = path->nodeAt(node->subpath, node->node);
    ECUndoGroupGuard group(undo);
    path->setNodeType(node->subpath, node->node, n && n->type == ECPathNodeCorner ? ECPathNodeSmooth : ECPathNodeCorner);
    setSelectedNodes({*node});
    return true;
  }
  if (m_tool == QLatin1String("pen")) {
    QList<ECPathSubpath> subpaths = path->subpaths();
    // Closing: a click on the first node of the last open subpath.
    int open = -1;
    // Runs backwards and stops at the first match, so the last open subpath is the one the pen
    // continues; open stays -1 if all are closed.
    for (int s = int(subpaths.size()) - 1; s >= 0 && open < 0; --s) {
      if (!subpaths[s].closed) open = s;
    }
    // Closing needs two nodes or more. With a single node, a click on it falls through and adds a
    // point like a click elsewhere.
    if (node && open >= 0 && node->subpath == open && node->node == 0 && subpaths[open].nodes.size() >= 2) {
      ECUndoGroupGuard group(undo);
      path->setSubpathClosed(open, true);
      setSelectedNodes({*node});
      return true;
    }
    // Node space differs from object space by a constant shift.
    QPointF shift;
    // The new point joins the list from subpaths(), so it needs that list's coordinates. If the
    // first node is (10, 10) there and (0, 0) from nodeAt, the shift is (10, 10). Without a first
    // node it stays zero.
    if (!subpaths.isEmpty() && !subpaths.first().nodes.isEmpty()) shift = subpaths.first().nodes.first().position - path->nodeAt(0, 0)->position;
    const QPointF p = toObject(layer.snappedCanvasPoint(canvasPoint, {path})) + shift;
    // With no open subpath the click starts a new one holding just this corner; otherwise it
    // extends the open one.
    if (open < 0) {
      subpaths.append(ECPathSubpath{{ECPathNode::corner(p)}, false});
      open = int(subpaths.size()) - 1;
    } else {
      subpaths[open].nodes.append(ECPathNode::corner(p));
    }
    ECUndoGroupGuard group(undo);
    // The new node is the last of its subpath. It is selected only once the path has accepted the
    // list, since the reference would otherwise name no node.
    if (path->setSubpaths(subpaths)) setSelectedNodes({{open, int(subpaths[open].nodes.size()) - 1}});
    return true;
  }
  if (m_tool == QLatin1String("addPoint") || (m_tool == QLatin1String("select") && clickCount >= 2 && !node)) {
    const auto segment = segmentAtPoint(layer, canvasPoint);
    if (!segment) return insideObject;
    ECUndoGroupGuard group(undo);
    if (path->insertNodeOnSegment(segment->first.subpath, segment->first.node, segment->second)) {
      // The new node follows the segment's start: splitting the segment that begins at node 2
      // makes it node 3, and the former node 3 becomes node 4.
      setSelectedNodes({{segment->first.subpath, segment->first.node + 1}});
    }
    return true;
  }

  // Select: control points of selected nodes first, then nodes.
  if (const auto cp = controlPointAtPoint(layer, canvasPoint)) {
    // Tested before nodes, so a handle close to a node can still be grabbed.
    m_drag = std::make_unique<Drag>();
    m_drag->kind = Drag::ControlPoint;
    m_drag->ref = cp->first;
    m_drag->outHandle = cp->second;
    const auto n = path->nodeAt(cp->first.subpath, cp->first.node);
    // The reference was resolved a moment ago in controlPointAtPoint, so the node exists here. The
    // handle is kept in object space because moveControlPoint takes a point, not an offset.
    m_drag->startControl = cp->second ? n->outHandle : n->inHandle;
    m_drag->startCanvas = canvasPoint;
    // For a handle drag this is the handle's position, not its node's, so the handle is what
    // snaps.
    m_drag->startNodeCanvas = path->objectToCanvasTransform().map(m_drag->startControl);
    m_drag->snapshot.capture({path});
    return true;
  }
  if (node) {
    // Shift toggles the node, and one just switched off starts no drag. Without Shift, pressing a
    // node that is already selected keeps the whole selection, so several nodes can be dragged
    // together.
    if (flags & ECModifierShift) {
      QList<ECPathNodeReference> next = m_selectedNodes;
      if (next.contains(*node)) {
        next.removeAll(*node);
      } else {
        next.append(*node);
      }
      setSelectedNodes(next);
      if (!m_selectedNodes.contains(*node)) return true;
    } else if (!m_selectedNodes.contains(*node)) {
      setSelectedNodes({*node});
    }
    m_drag = std::make_unique<Drag>();
    m_drag->kind = Drag::Nodes;
    m_drag->ref = *node;
    m_drag->startCanvas = canvasPoint;
    m_drag->startNodeCanvas = canvasPointOfNode(*node).value_or(canvasPoint);
    m_drag->snapshot.capture({path});
    return true;
  }
  // The segment test catches clicks on a line that encloses no area under the cursor. Such a click
  // clears the selection unless Shift is held.
  if (insideObject || segmentAtPoint(layer, canvasPoint)) {
    if (!(flags & ECModifierShift)) setSelectedNodes({});
    return true;
  }
  return false;
}

// Puts the geometry back to the start of the drag and applies the whole offset again, so steps do
// not add up: offsets of 3 and then 5 move the node by 5, not 8.
void ECPathSingleObjectToolsModeAdaptor::applyDrag(const QPointF& canvasDelta, bool registering) {
  const auto path = m_path.lock();
  if (!path || !m_drag) return;
  ECUndoManager* undo = m_layer ? m_layer->undoManager() : nullptr;
  m_drag->snapshot.restore(undo);
  std::optional<ECUndoRegistrationDisabler> off;
  // Intermediate steps leave no undo entries of their moves. The guard must live until the method
  // returns, as the moves come after it.
  if (!registering) off.emplace(undo);
  const QTransform inv = path->objectToCanvasTransform().inverted();
  // Subtracting the mapped origin removes the translation and leaves a pure offset. With scale 2
  // and shift 100, a canvas offset of 10 gives -45 - (-50) = 5. The transform is read after the
  // restore, so it belongs to the geometry being moved.
  const QPointF objectDelta = inv.map(canvasDelta) - inv.map(QPointF(0, 0));
  if (m_drag->kind == Drag::Nodes) {
    for (const auto& n : m_selectedNodes) path->moveNode(n.subpath, n.node, objectDelta);
  } else {
    path->moveControlPoint(m_drag->ref.subpath, m_drag->ref.node, m_drag->outHandle, m_drag->startControl + objectDelta);
  }
}

void ECPathSingleObjectToolsModeAdaptor::toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) {
  if (!m_drag) return;
  QPointF delta = canvasPoint - m_drag->startCanvas;
  if (flags & ECModifierShift) {
    // Shift keeps the larger component, horizontal on a tie: (8, 3) becomes (8, 0) and (5, 5)
    // becomes (5, 0).
    if (std::abs(delta.x()) >= std::abs(delta.y())) delta.setY(0);
    else delta.setX(0);
  }
  // Holding Command turns snapping off.
  if (!(flags & ECModifierCommand)) {
    // The grabbed point snaps; the other selected nodes follow it.
    const auto path = m_path.lock();
    const QPointF target = layer.snappedCanvasPoint(m_drag->startNodeCanvas + delta, {path});
    delta = target - m_drag->startNodeCanvas;
  }
  // Skips steps that snap to the same place. The first step still runs, because changed is false
  // until then.
  if (delta == m_drag->lastDelta && m_drag->changed) return;
  m_drag->lastDelta = delta;
  m_drag->changed = true;
  applyDrag(delta, false);
}

void ECPathSingleObjectToolsModeAdaptor::toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF&, ECModifierFlags) {
  if (!m_drag) return;
  if (m_drag->changed) {
    // Replays the last offset with undo registration on, inside one group, so the drag is undone
    // as a whole.
    ECUndoGroupGuard group(layer.undoManager());
    applyDrag(m_drag->lastDelta, true);
  }
  m_drag.reset();
  // The selected references are the same but their values moved, so this is called directly;
  // setSelectedNodes would return early.
  selectionChanged();
}

// Restores the geometry from mouse down and keeps the selection. The return value tells the caller
// whether there was a drag to cancel.
bool ECPathSingleObjectToolsModeAdaptor::toolModeCancelDrag() {
  if (!m_drag) return false;
  m_drag->snapshot.restore(m_layer ? m_layer->undoManager() : nullptr);
  m_drag.reset();
  return true;
}

std::optional<Qt::CursorShape> ECPathSingleObjectToolsModeAdaptor::toolModeCursorAtPoint(ECCanvasRootLayer& layer, const QPointF& canvasPoint,
                                                                                        ECModifierFlags) const {
  // The pen shows a cross everywhere, nodes included, so it is decided before the hit tests.
  if (m_tool == QLatin1String("pen")) return Qt::CrossCursor;
  if (nodeAtPoint(layer, canvasPoint) || controlPointAtPoint(layer, canvasPoint)) return Qt::PointingHandCursor;
  if (m_tool == QLatin1String("addPoint") && segmentAtPoint(layer, canvasPoint)) return Qt::CrossCursor;
  return Qt::ArrowCursor;
}

void ECPathSingleObjectToolsModeAdaptor::toolModeDidChangeCurrentTool(const QString& identifier) {
  // An empty identifier means the select tool, so m_tool is not left empty here.
  m_tool = identifier.isEmpty() ? QStringLiteral("select") : identifier;
}

// --- Edits -------------------------------------------------------------------------------------------------------------

bool ECPathSingleObjectToolsModeAdaptor::toolModeDeleteSelection() {
  const auto path = m_path.lock();
  if (!path || m_selectedNodes.isEmpty()) return false;
  QList<ECPathNodeReference> nodes = m_selectedNodes;
  std::sort(nodes.begin(), nodes.end());
  {
    // Before a layer is known, the undo manager comes from the path's container; with neither it
    // is null.
    ECUndoGroupGuard group(m_layer ? m_layer->undoManager() : path->objectsContainer() ? path->objectsContainer()->undoManager() : nullptr);
    // Back to front, so the indices still to delete stay valid.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) path->deleteNode(it->subpath, it->node);
  }
  setSelectedNodes({});
  return true;
}

bool ECPathSingleObjectToolsModeAdaptor::toolModeNudge(const QPointF& delta) {
  const auto path = m_path.lock();
  if (!path || m_selectedNodes.isEmpty()) return false;
  const QTransform inv = path->objectToCanvasTransform().inverted();
  // Converts the canvas offset as applyDrag does, without the translation.
  const QPointF objectDelta = inv.map(delta) - inv.map(QPointF(0, 0));
  for (const auto& n : m_selectedNodes) path->moveNode(n.subpath, n.node, objectDelta);
  selectionChanged();
  return true;
}

void ECPathSingleObjectToolsModeAdaptor::performToolAction(const QString& action) {
  const auto path = m_path.lock();
  if (!path) return;
  ECUndoManager* undo = m_layer ? m_layer->undoManager() : path->objectsContainer() ? path->objectsContainer()->undoManager() : nullptr;
  // Actions work on the subpaths or nodes of the selection, or on all of them without one.
  QSet<int> subpaths;
  // Closing and opening work on whole subpaths, so one selected node is enough to include its
  // subpath.
  for (const auto& n : m_selectedNodes) subpaths.insert(n.subpath);
  const bool all = subpaths.isEmpty();
  const int count = path->numberOfSubpaths();
  if (action == QLatin1String("closePath") || action == QLatin1String("openPath")) {
    const bool close = action == QLatin1String("closePath");
    ECUndoGroupGuard group(undo);
    for (int s = 0; s < count; ++s) {
      if (all || subpaths.contains(s)) path->setSubpathClosed(s, close);
    }
  } else if (action == QLatin1String("smoothPoints")) {
    ECUndoGroupGuard group(undo);
    const QList<ECPathSubpath> list = path->subpaths();
    for (int s = 0; s < list.size(); ++s) {
      for (int n = 0; n < list[s].nodes.size(); ++n) {
        // Smoothing goes by node: with a selection, the other nodes of the same subpath keep their
        // type.
        if (all || m_selectedNodes.contains(ECPathNodeReference{s, n})) path->setNodeType(s, n, ECPathNodeSmooth);
      }
    }
  } else if (action == QLatin1String("simplifyPath")) {
    // Drops nodes that lie on the straight line between their neighbours (within a quarter point).
    QList<ECPathSubpath> list = path->subpaths();
    bool changed = false;
    for (auto& sub : list) {
      bool removed = true;
      // Each removal changes the neighbours and the indices, so the scan starts over until a full
      // pass removes nothing or the minimum is reached.
      while (removed) {
        removed = false;
        const int n = int(sub.nodes.size());
        // A closed subpath keeps at least 3 nodes and an open one 2.
        const int minimum = sub.closed ? 3 : 2;
        if (n <= minimum) break;
        // An open subpath's two end nodes are never candidates; a closed one has no ends, and the
        // modulo below wraps its neighbours.
        for (int i = sub.closed ? 0 : 1; i < (sub.closed ? n : n - 1); ++i) {
          const ECPathNode& prev = sub.nodes[(i + n - 1) % n];
          const ECPathNode& cur = sub.nodes[i];
          const ECPathNode& next = sub.nodes[(i + 1) % n];
          // Both segments at the node count as straight only if all four handles lie exactly on
          // their nodes.
          const bool straight = prev.outHandle == prev.position && cur.inHandle == cur.position && cur.outHandle == cur.position &&
                                next.inHandle == next.position;
          if (!straight) continue;
          const QPointF ab = next.position - prev.position;
          const double len = std::hypot(ab.x(), ab.y());
          const QPointF ap = cur.position - prev.position;
          // Cross product over length is the distance from the line. For (0, 0), (4, 0.2), (10, 0)
          // it is 2 / 10 = 0.2, within 0.25, so the middle node goes. If the neighbours coincide,
          // the distance to that point is used instead.
          const double off = len > 1e-9 ? std::abs(ab.x() * ap.y() - ab.y() * ap.x()) / len : std::hypot(ap.x(), ap.y());
          // Position along the line, 0 at the previous node and 1 at the next. A node at (12, 0)
          // between (0, 0) and (10, 0) gives 1.2 and stays, since removing it would cut off the
          // part that reaches beyond.
          const double along = len > 1e-9 ? (ab.x() * ap.x() + ab.y() * ap.y()) / (len * len) : 0;
          if (off <= 0.25 && along >= 0 && along <= 1) {
            sub.nodes.removeAt(i);
            removed = changed = true;
            // The references and n are out of date after the removal, so the loop must be left at
            // once.
            break;
          }
        }
      }
    }
    // The edits were made on a copy, so a path with nothing to drop is not written and gets no
    // undo group.
    if (changed) {
      ECUndoGroupGuard group(undo);
      path->setSubpaths(list);
      setSelectedNodes({});
    }
  }
  pruneSelection();
  if (m_layer) m_layer->setNeedsDisplay();
}

// --- Drawing ---------------------------------------------------------------------------------------------------------

void ECPathSingleObjectToolsModeAdaptor::drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& p) const {
  const auto path = m_path.lock();
  if (!path) return;
  // Drawing can come before any mouse event, and the layer is needed by then for actions and
  // selection notices.
  const_cast<ECPathSingleObjectToolsModeAdaptor*>(this)->m_layer = &layer;
  const QColor accent(0x1e, 0x88, 0xe5);
  // Factors apply from left to right: object to canvas, zoom, then the shift of the canvas origin.
  // With zoom 2 and the origin at (30, 20), canvas point (10, 5) lands at (50, 30).
  const QTransform toView = path->objectToCanvasTransform() * QTransform::fromScale(layer.zoomFactor(), layer.zoomFactor()) *
                            QTransform::fromTranslate(layer.convertPointFromCanvasCoordinatesToRootLayer(QPointF()).x(),
                                                      layer.convertPointFromCanvasCoordinatesToRootLayer(QPointF()).y());
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen outline(accent);
  outline.setCosmetic(true);
  p.setPen(outline);
  p.setBrush(Qt::NoBrush);
  // The points are mapped here rather than through the painter, so the handle and node sizes below
  // do not grow with the zoom.
  p.drawPath(toView.map(path->path()));
  const QList<ECPathSubpath> subpaths = path->subpaths();
  for (int s = 0; s < subpaths.size(); ++s) {
    for (int n = 0; n < subpaths[s].nodes.size(); ++n) {
      const auto node = path->nodeAt(s, n);
      if (!node) continue;
      const QPointF c = toView.map(node->position);
      const bool selected = m_selectedNodes.contains(ECPathNodeReference{s, n});
      if (selected) {
        // Handles of selected nodes.
        for (const QPointF& h : {node->inHandle, node->outHandle}) {
          // Leaves out a handle that sits on its node, in line with controlPointAtPoint, which
          // does not grab one there.
          if (h == node->position) continue;
          const QPointF hv = toView.map(h);
          p.setPen(outline);
          p.drawLine(c, hv);
          p.setBrush(Qt::white);
          p.drawEllipse(hv, 3.0, 3.0);
        }
      }
      // Drawn after the handle lines, so the marker covers the ends that meet at the node. The
      // brush is set again because the handles left it white.
      p.setPen(outline);
      p.setBrush(selected ? QBrush(accent) : QBrush(Qt::white));
      const QRectF r(c - QPointF(kNodeSide / 2, kNodeSide / 2), QSizeF(kNodeSide, kNodeSide));
      // Corners are square and other nodes round, so the type changed by the convert tool shows on
      // the canvas.
      if (node->type == ECPathNodeCorner) {
        p.drawRect(r);
      } else {
        p.drawEllipse(r);
      }
    }
  }
  p.restore();
}
