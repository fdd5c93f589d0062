#pragma once
// A free Bézier path: subpaths of nodes, each open or closed, edited node by node.
//
// Nodes live in their own "node space" (points, y down). The object's frame is the nodes' bounds: object
// space is node space shifted so that the bounds start at (0, 0), and an edit moves the frame so that the
// nodes it did not touch stay where they are on the canvas. Scaling and rotating act on the nodes (the
// frame stays upright). Every edit is one undoable step whose inverse is registered in one place.

#include "ECBaseObject.h"

#include <functional>

class ECLineDashDescriptor;

/// How a node's two handles relate: free, on one line, or on one line at equal distances.
enum ECPathNodeType : int { ECPathNodeCorner = 0, ECPathNodeSmooth = 1, ECPathNodeSymmetric = 2 };

struct ECPathNode {
  QPointF position;
  /// Handle of the segment arriving at the node; equal to position for a straight arrival.
  QPointF inHandle;
  /// Handle of the segment leaving the node.
  QPointF outHandle;
  int type = ECPathNodeCorner;
  static ECPathNode corner(QPointF p) { return {p, p, p, ECPathNodeCorner}; }
  bool operator==(const ECPathNode&) const = default;
};

struct ECPathSubpath {
  QList<ECPathNode> nodes;
  bool closed = false;
  bool operator==(const ECPathSubpath&) const = default;
};

class ECPathObject : public ECBaseObject {
  EC_CLASS_INFO
 public:
  explicit ECPathObject(ECObjectsContainer* container = nullptr) : ECBaseObject(container) {}

  // --- The path ---------------------------------------------------------------------------------------------
  /// The outline in object space (the nodes as curves).
  QPainterPath path() const;
  /// Replaces the nodes by those of path (in object space: the frame moves by the path's offset). Undoable.
  void setPath(const QPainterPath& path);
  QList<ECPathSubpath> subpaths() const;
  /// Replaces all nodes (in node space); false for unusable data (non-finite points). Undoable.
  bool setSubpaths(const QList<ECPathSubpath>& subpaths);
  int numberOfSubpaths() const;
  /// Node positions in object space; none outside the lists.
  std::optional<ECPathNode> nodeAt(int subpath, int node) const;

  // --- Node operations (undoable; false and no change for indices outside the lists) ------------------
  /// Splits segment (from node segment to the next) at t (0…1, exclusive); the new node is smooth.
  bool insertNodeOnSegment(int subpath, int segment, double t);
  /// Removes a node; a subpath left without nodes is removed.
  bool deleteNode(int subpath, int node);
  /// Corner keeps the handles; smooth and symmetric line them up (making handles where there were none).
  bool setNodeType(int subpath, int node, int type);
  /// Moves a node with its handles (object-space delta).
  bool moveNode(int subpath, int node, const QPointF& delta);
  /// Puts one handle at position (object space); the other follows the node's type.
  bool moveControlPoint(int subpath, int node, bool outHandle, const QPointF& position);
  bool setSubpathClosed(int subpath, bool closed);

  /// Key "rotation": how far the user turned the nodes, degrees clockwise (rotation() of the base stays 0).
  double displayRotation() const { return m_displayRotation; }

  // --- Drawing mode -----------------------------------------------------------------------------------------
  /// Key "closed": every subpath is closed. Writing it closes or opens them all (undoable).
  bool isClosed() const;
  bool drawsOutline() const { return m_drawsOutline; }
  void setDrawsOutline(bool on) { setValueForKey(QStringLiteral("drawsOutline"), on); }
  double strokeWidth() const { return m_strokeWidth; }
  void setStrokeWidth(double w) { setValueForKey(QStringLiteral("strokeWidth"), w); }
  /// The line's ends, corners and miter limit (ECLineCap, ECLineJoin; the limit in widths, 1…100).
  int lineCap() const { return m_lineCap; }
  void setLineCap(int cap) { setValueForKey(QStringLiteral("lineCap"), cap); }
  int lineJoin() const { return m_lineJoin; }
  void setLineJoin(int join) { setValueForKey(QStringLiteral("lineJoin"), join); }
  double miterLimit() const { return m_miterLimit; }
  void setMiterLimit(double limit) { setValueForKey(QStringLiteral("miterLimit"), limit); }
  /// Drawn as a line: some subpath is open, or the outline switch is on.
  bool isInStrokePathMode() const;
  bool supportsBrush() const override { return true; }
  /// Key "lineDashDescriptor": the dash pattern of the line (owned; none = solid). A write stores a copy.
  ECRef<ECLineDashDescriptor> lineDashDescriptor() const;

  // --- ECBaseObject -----------------------------------------------------------------------------------------
  /// Filled closed subpaths, or in stroke mode the area the line covers (which may pass the frame).
  QPainterPath computeLocalOutlinePath() const override;
  /// The nodes' bounds.
  QSizeF size() const override;
  bool supportsDistorter() const override { return true; }
  QString displayName() const override;
  QVariantList propertyEditDictionaries() const override;

 protected:
  void storeSize(const QSizeF& s) override;
  quint64 outlineInputsSerial() const override;

 private:
  struct State {
    QList<ECPathSubpath> subpaths;
    QPointF position;
    double rotation = 0;
    /// The nodes' bounds when known (nodeSpaceBounds() of subpaths).
    std::optional<QRectF> bounds;
  };
  using Edit = std::function<bool(QList<ECPathSubpath>&)>;

  /// Runs edit on a copy of the nodes and applies the result with the frame kept in place.
  bool editNodes(const Edit& edit, const QString& actionName);
  /// The one place that changes nodes: stores state, registers the inverse, announces.
  void applyState(const State& state, const QString& actionName);
  State currentState() const;
  /// Where the frame goes for nodes whose bounds become after.
  QPointF positionKeepingNodesFixed(const QRectF& after) const;
  QPainterPath nodeSpacePath() const;
  /// nodeSpacePath()'s bounds, kept until the nodes change.
  QRectF nodeSpaceBounds() const;
  /// Every write of m_subpaths calls this (with the state lock held).
  void nodesDidChange();
  QPointF nodeSpaceOrigin() const;
  void storeDisplayRotation(double degrees);
  void storeNodeList(const QList<double>& list);
  QList<double> nodeList() const;

  QList<ECPathSubpath> m_subpaths;
  mutable std::optional<QRectF> m_nodeSpaceBounds;
  ECObjectRef m_lineDash;
  bool m_drawsOutline = false;
  double m_strokeWidth = 4;
  // Flat ends and round corners: what every line was drawn with before these could be chosen.
  int m_lineCap = 0;
  int m_lineJoin = 1;
  double m_miterLimit = 4;
  // The angle the user turned the nodes by (the base rotation stays 0).
  double m_displayRotation = 0;
};

/// The path of subpaths (curves as cubic segments) in node space.
QPainterPath ECPathFromSubpaths(const QList<ECPathSubpath>& subpaths);
/// Subpaths from any QPainterPath (quadratic segments become cubic ones).
QList<ECPathSubpath> ECSubpathsFromPath(const QPainterPath& path);
