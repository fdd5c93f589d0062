// Between the node model and QPainterPath.
#include "ECPathObject.h"

#include <cmath>

namespace {
bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

void appendSegment(QPainterPath& path, const ECPathNode& from, const ECPathNode& to) {
  if (from.outHandle == from.position && to.inHandle == to.position) {
    path.lineTo(to.position);
  } else {
    path.cubicTo(from.outHandle, to.inHandle, to.position);
  }
}

// A subpath whose last node sits on its first is closed: the two become one node.
void closeIfReturning(ECPathSubpath& subpath, bool closedExplicitly) {
  auto& nodes = subpath.nodes;
  if (nodes.size() >= 3 && nodes.first().position == nodes.last().position) {
    nodes.first().inHandle = nodes.last().inHandle;
    nodes.removeLast();
    subpath.closed = true;
  } else if (closedExplicitly && nodes.size() >= 2) {
    subpath.closed = true;
  }
}
}  // namespace

QPainterPath ECPathFromSubpaths(const QList<ECPathSubpath>& subpaths) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const ECPathSubpath& s : subpaths) {
    if (s.nodes.isEmpty()) continue;
    path.moveTo(s.nodes.first().position);
    for (int i = 1; i < s.nodes.size(); ++i) appendSegment(path, s.nodes[i - 1], s.nodes[i]);
    if (s.closed && s.nodes.size() >= 2) {
      appendSegment(path, s.nodes.last(), s.nodes.first());
      path.closeSubpath();
    }
  }
  return path;
}

QList<ECPathSubpath> ECSubpathsFromPath(const QPainterPath& path) {
  QList<ECPathSubpath> out;
  // Nodes gather in one list that keeps its room from subpath to subpath; each subpath keeps a copy of
  // just its nodes (the object's to keep), made at once rather than grown and then shrunk.
  ECPathSubpath current;
  current.nodes.reserve(path.elementCount());
  auto finish = [&out, &current](bool closed) {
    closeIfReturning(current, closed);
    if (!current.nodes.isEmpty())
      out.append({QList<ECPathNode>(current.nodes.cbegin(), current.nodes.cend()), current.closed});
    current.nodes.clear();
    current.closed = false;
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const QPointF p(e.x, e.y);
    if (e.isMoveTo()) {
      if (!current.nodes.isEmpty()) finish(false);
      if (isFinite(p)) current.nodes.append(ECPathNode::corner(p));
    } else if (e.isLineTo()) {
      if (isFinite(p)) current.nodes.append(ECPathNode::corner(p));
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      const QPointF h1 = p, h2(c2.x, c2.y), to(end.x, end.y);
      i += 2;
      if (!isFinite(h1) || !isFinite(h2) || !isFinite(to)) continue;
      if (current.nodes.isEmpty()) current.nodes.append(ECPathNode::corner(h1));
      current.nodes.last().outHandle = h1;
      current.nodes.append({to, h2, to, ECPathNodeCorner});
    }
  }
  if (!current.nodes.isEmpty()) finish(false);
  return out;
}
