#pragma once
// SVG path data ("d") into a QPainterPath: every command, arcs as cubic Béziers. As SVG requires, parsing
// stops at the first error and keeps what came before it.

#include <QPainterPath>
#include <QStringView>

#include <vector>

namespace ECSVGPathData {
/// One command of a path as markers see it: where it starts and ends and its direction at both ends
/// (zero vectors when it has no length there).
struct Segment {
  enum Kind { Move, Draw, Close };
  Kind kind = Draw;
  QPointF start, end, startDirection, endDirection;
};

/// A vertex that carries a marker, with its orientation in degrees for orient="auto".
struct Vertex {
  QPointF point;
  double angle = 0;
};

/// The path; when segments is given, also its commands (closepaths and the implicit moves after them included).
QPainterPath parse(QStringView data, std::vector<Segment>* segments = nullptr);
/// The vertices of the commands, first to last, oriented as SVG renderers orient markers: the bisector of
/// the directions in and out; a closed subpath's closing vertex looks along its first command, or joins the
/// next subpath's first vertex when one follows.
std::vector<Vertex> vertices(const std::vector<Segment>& segments);
/// Appends the elliptical arc from the current point to `to` as cubic Béziers (SVG arc semantics:
/// radii corrected when too small, zero radius = a straight line).
void appendArc(QPainterPath& path, double rx, double ry, double xAxisRotationDegrees, bool largeArc, bool sweep, QPointF to);
}  // namespace ECSVGPathData
