#pragma once
// SVG path data ("d") into a QPainterPath: every command, arcs as cubic Béziers. As SVG requires, parsing
// stops at the first error and keeps what came before it.

#include <QPainterPath>
#include <QStringView>

namespace ECSVGPathData {
QPainterPath parse(QStringView data);
/// Appends the elliptical arc from the current point to `to` as cubic Béziers (SVG arc semantics:
/// radii corrected when too small, zero radius = a straight line).
void appendArc(QPainterPath& path, double rx, double ry, double xAxisRotationDegrees, bool largeArc, bool sweep, QPointF to);
}  // namespace ECSVGPathData
