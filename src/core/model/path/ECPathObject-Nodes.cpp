// Node operations of the path tool. Each edits a copy of the nodes and hands it to editNodes, which applies
// it as one undoable step.
#include "ECPathObject.h"

#include <cmath>

namespace {
QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
double length(QPointF v) { return std::hypot(v.x(), v.y()); }
// Vectors no longer than 1e-12 give a null vector instead of a division by almost zero; callers
// test for it with isNull.
QPointF unit(QPointF v) {
  const double l = length(v);
  return l > 1e-12 ? v / l : QPointF();
}

// The subpath index is checked first, since the node test already indexes with it.
bool validNode(const QList<ECPathSubpath>& s, int subpath, int node) {
  return subpath >= 0 && subpath < s.size() && node >= 0 && node < s[subpath].nodes.size();
}

// Lines the handles up for a smooth or symmetric node, inventing them from the neighbours when it has none.
void alignHandles(ECPathSubpath& sub, int i, int type) {
  ECPathNode& n = sub.nodes[i];
  QPointF in = n.inHandle - n.position, out = n.outHandle - n.position;
  const int count = int(sub.nodes.size());
  // Both handles lie on the node, so the tangent runs parallel to the line from the previous to
  // the next node, each handle a third of the way to its neighbour. With neighbours (0,0) and
  // (90,120) around (90,0), the direction is (0.6,0.8) and the offsets become (-18,-24) and
  // (24,32).
  if (length(in) < 1e-12 && length(out) < 1e-12) {
    // At the end of an open subpath the node stands in for the missing neighbour, which gives that
    // side a zero length. In a closed one the index wraps round.
    const bool hasPrev = i > 0 || sub.closed, hasNext = i + 1 < count || sub.closed;
    const QPointF prev = hasPrev ? sub.nodes[(i + count - 1) % count].position : n.position;
    const QPointF next = hasNext ? sub.nodes[(i + 1) % count].position : n.position;
    const QPointF dir = unit(next - prev);
    in = -dir * (length(n.position - prev) / 3);
    out = dir * (length(next - n.position) / 3);
  }
  // The common tangent follows the line from the in handle to the out handle. Offsets (-30,0) and
  // (0,40) give (0.6,0.8): a smooth node keeps the lengths 30 and 40, a symmetric one takes 35 for
  // both.
  QPointF dir = unit(out - in);
  // Handles on the same spot span no line, so the out handle decides and the in handle flips to
  // the opposite side. If both are still zero, dir stays null and only the type changes.
  if (dir.isNull()) dir = length(out) > 0 ? unit(out) : -unit(in);
  double lin = length(in), lout = length(out);
  if (type == ECPathNodeSymmetric) lin = lout = (lin + lout) / 2;
  n.inHandle = n.position - dir * lin;
  n.outHandle = n.position + dir * lout;
  n.type = type;
}
}  // namespace

bool ECPathObject::insertNodeOnSegment(int subpath, int segment, double t) {
  // The ends are excluded because a node there would land on an existing one.
  if (!std::isfinite(t) || t <= 0 || t >= 1) return false;
  return editNodes(
      [subpath, segment, t](QList<ECPathSubpath>& s) {
        if (!validNode(s, subpath, segment)) return false;
        ECPathSubpath& sub = s[subpath];
        const int count = int(sub.nodes.size());
        // Segment i starts at node i, so the last index names the segment that leads back to node
        // 0.
        const bool closing = segment == count - 1;
        if (closing && (!sub.closed || count < 2)) return false;  // no segment after the last node of an open path
        ECPathNode& a = sub.nodes[segment];
        ECPathNode& b = sub.nodes[closing ? 0 : segment + 1];
        ECPathNode mid;
        // The same test by which ECPathFromSubpaths draws a line, so a straight segment stays two
        // straight ones.
        if (a.outHandle == a.position && b.inHandle == b.position) {
          mid = ECPathNode::corner(lerp(a.position, b.position, t));
        } else {
          // de Casteljau: the two halves of the cubic meet at the new node.
          const QPointF p01 = lerp(a.position, a.outHandle, t), p12 = lerp(a.outHandle, b.inHandle, t),
                        p23 = lerp(b.inHandle, b.position, t);
          // For (0,0), (0,40), (40,40), (40,0) and t = 0.5, the first round gives (0,20), (20,40),
          // (40,20), this one (10,30) and (30,30), and the node lands on (20,30). It lies between
          // its two handles on one line, hence the smooth type.
          const QPointF p012 = lerp(p01, p12, t), p123 = lerp(p12, p23, t);
          mid = {lerp(p012, p123, t), p012, p123, ECPathNodeSmooth};
          a.outHandle = p01;
          b.inHandle = p23;
        }
        // Comes last, since inserting may move the list's storage and leave a and b dangling. On
        // the closing segment the node is appended, so node 0 keeps its index.
        sub.nodes.insert(closing ? count : segment + 1, mid);
        return true;
      },
      QStringLiteral("insertNode"));
}

bool ECPathObject::deleteNode(int subpath, int node) {
  return editNodes(
      [subpath, node](QList<ECPathSubpath>& s) {
        if (!validNode(s, subpath, node)) return false;
        s[subpath].nodes.removeAt(node);
        // Dropping an emptied subpath shifts the indices of those after it. A single remaining
        // node has no segment to close with.
        if (s[subpath].nodes.isEmpty()) s.removeAt(subpath);
        else if (s[subpath].nodes.size() < 2) s[subpath].closed = false;
        return true;
      },
      QStringLiteral("deleteNode"));
}

bool ECPathObject::setNodeType(int subpath, int node, int type) {
  if (type < ECPathNodeCorner || type > ECPathNodeSymmetric) return false;
  return editNodes(
      [subpath, node, type](QList<ECPathSubpath>& s) {
        if (!validNode(s, subpath, node)) return false;
        // A corner keeps its handles where they are, so the curve does not change; later handle
        // moves just stop affecting the opposite one.
        if (type == ECPathNodeCorner) s[subpath].nodes[node].type = type;
        else alignHandles(s[subpath], node, type);
        return true;
      },
      QStringLiteral("nodeType"));
}

bool ECPathObject::moveNode(int subpath, int node, const QPointF& delta) {
  if (!std::isfinite(delta.x()) || !std::isfinite(delta.y())) return false;
  return editNodes(
      [subpath, node, delta](QList<ECPathSubpath>& s) {
        if (!validNode(s, subpath, node)) return false;
        ECPathNode& n = s[subpath].nodes[node];
        // Handles are stored as positions, not offsets, so they must travel with the node to keep
        // its tangents.
        n.position += delta;
        n.inHandle += delta;
        n.outHandle += delta;
        return true;
      },
      QStringLiteral("moveNode"));
}

bool ECPathObject::moveControlPoint(int subpath, int node, bool outHandle, const QPointF& position) {
  if (!std::isfinite(position.x()) || !std::isfinite(position.y())) return false;
  // The position arrives relative to nodeSpaceOrigin, while the nodes include it. moveNode needs
  // no such shift, as a delta is the same in both.
  const QPointF target = position + nodeSpaceOrigin();
  return editNodes(
      [subpath, node, outHandle, target](QList<ECPathSubpath>& s) {
        if (!validNode(s, subpath, node)) return false;
        ECPathNode& n = s[subpath].nodes[node];
        QPointF& moved = outHandle ? n.outHandle : n.inHandle;
        QPointF& other = outHandle ? n.inHandle : n.outHandle;
        moved = target;
        const QPointF dir = unit(target - n.position);
        // With the node at (10,10) and the target (14,13), a symmetric node puts the other handle
        // at (6,7); a smooth one whose other handle is 10 long puts it at (2,4). A target on the
        // node itself gives no direction, so a smooth node leaves the other handle alone.
        if (n.type == ECPathNodeSymmetric) other = n.position * 2 - target;
        else if (n.type == ECPathNodeSmooth && !dir.isNull()) other = n.position - dir * length(other - n.position);
        return true;
      },
      QStringLiteral("moveControlPoint"));
}

bool ECPathObject::setSubpathClosed(int subpath, bool closed) {
  return editNodes(
      [subpath, closed](QList<ECPathSubpath>& s) {
        if (subpath < 0 || subpath >= s.size() || (closed && s[subpath].nodes.size() < 2)) return false;
        // Only the flag changes: the handles facing the gap stay, so closing again brings back the
        // same segment.
        s[subpath].closed = closed;
        return true;
      },
      QStringLiteral("closeSubpath"));
}
