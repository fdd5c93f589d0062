#pragma once
// The outlines of the parametric shapes, as pure functions of their parameters and a frame.
//
// Every function answers a closed outline to fill with its own fill rule (WindingFill), in the coordinates
// of the given frame (points, y down), with curves kept as curves. Solid parts run clockwise on screen and
// holes the other way, so overlapping parts join and holes stay open without flattening boolean operations.
// Parameters outside their ranges are clamped here too, so no input yields an empty or non-finite outline
// for a non-empty frame.
//
// Angles are degrees clockwise on screen from the 3 o'clock direction (y down).

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRectF>

namespace ECShapeGeometry {

// --- Helpers ------------------------------------------------------------------------------------------------
/// Maps path's bounds onto rect (each axis on its own); a flat axis is centred instead of stretched.
QPainterPath fittedToRect(const QPainterPath& path, const QRectF& rect);
/// The area a pen of width covers along path, as a fillable outline.
/// How far a stroked outline's curves may stray from the exact offset curve, in points. Qt's default (a
/// quarter point) shows as a thinner line on curves once a drawing is enlarged.
constexpr qreal strokeCurveThreshold = 0.01;
QPainterPath strokedOutline(const QPainterPath& path, qreal width, Qt::PenJoinStyle join = Qt::MiterJoin,
                            Qt::PenCapStyle cap = Qt::FlatCap, qreal miterLimit = 64);
/// The stroker's outline of path, its curves split more coarsely where the outline would have more than
/// ECLimits::maxOutlineElements elements (a fixed tolerance splits curves into more pieces the larger they are).
QPainterPath boundedStroke(QPainterPathStroker& stroker, const QPainterPath& path);
/// Signed area of the path's first subpath when flattened; positive = clockwise on screen.
qreal signedArea(const QPainterPath& path);
/// Scales path uniformly about the frame's centre when it reaches outside frame (very wide strokes).
QPainterPath keptInside(const QPainterPath& path, const QRectF& frame);
/// Adds piece to target as solid (clockwise) or as a hole (counter-clockwise), whatever its own direction.
void addOriented(QPainterPath& target, const QPainterPath& piece, bool solid);

// --- Frame-filling basic shapes -----------------------------------------------------------------------------
enum EdgeMode { EdgeSharp = 0, EdgeRounded = 1, EdgeBevelled = 2, EdgeInset = 3, EdgeSharpPlain = 4 };
/// cornerRadius: fraction 0…0.5 of the shorter side.
QPainterPath rect(const QRectF& frame, int edgeMode, qreal cornerRadius);
/// The rectangle drawn as a border of strokeWidth points whose outer edge is the unstroked rectangle.
QPainterPath strokedRect(const QRectF& frame, int edgeMode, qreal cornerRadius, qreal strokeWidth);
/// Centre line of the stroked rectangle (for dashes and brushes).
QPainterPath strokedRectCentreLine(const QRectF& frame, int edgeMode, qreal cornerRadius, qreal strokeWidth);
/// apexPosition: 0…1 across the top edge.
QPainterPath triangle(const QRectF& frame, qreal apexPosition);
QPainterPath strokedTriangle(const QRectF& frame, qreal apexPosition, qreal strokeWidth);
QPainterPath strokedTriangleCentreLine(const QRectF& frame, qreal apexPosition, qreal strokeWidth);
QPainterPath ellipse(const QRectF& frame);
QPainterPath strokedEllipse(const QRectF& frame, qreal strokeWidth);
QPainterPath strokedEllipseCentreLine(const QRectF& frame, qreal strokeWidth);

// --- Stroke kinds: a centre line inset so that the stroked outline stays inside the frame -----------------
enum LineCap { CapNone = 0, CapRound = 1, CapSquare = 2, CapArrow = 3 };
/// From the bottom-left to the top-right corner of the frame.
QPainterPath lineCentreLine(const QRectF& frame, qreal strokeWidth, int startCap, int endCap);
QPainterPath line(const QRectF& frame, qreal strokeWidth, int startCap, int endCap);
/// The arc of an ellipse from startAngle to endAngle (clockwise), scaled so the arc fills the frame.
/// Equal angles (or a difference of 360) give the full ellipse.
QPainterPath arcCentreLine(const QRectF& frame, qreal startAngle, qreal endAngle, qreal strokeWidth);
QPainterPath arc(const QRectF& frame, qreal startAngle, qreal endAngle, qreal strokeWidth);
/// amplitude: 0…1 of the room above and below the middle.
QPainterPath waveCentreLine(const QRectF& frame, int numberOfWaves, qreal amplitude, qreal strokeWidth);
QPainterPath wave(const QRectF& frame, int numberOfWaves, qreal amplitude, qreal strokeWidth);

// --- Decorative shapes (built in unit space, then fitted to the frame) --------------------------------------
/// Pointing right. headLength: share of the width (each head when double-headed); headWidth: share of the
/// height; shaftWidth: share of the head's width.
QPainterPath arrow(const QRectF& frame, qreal headLength, qreal headWidth, qreal shaftWidth, bool doubleHeaded);
QPainterPath loopedRect(const QRectF& frame, int loopCount, qreal loopSize);
QPainterPath crown(const QRectF& frame, int numberOfPeaks, qreal peakDepth);
QPainterPath star(const QRectF& frame, int numberOfPoints, qreal innerRadius);
QPainterPath shine(const QRectF& frame, int numberOfRays, qreal rayWidth, qreal innerRadius);
QPainterPath flower(const QRectF& frame, int numberOfPetals, qreal petalDepth);
QPainterPath cogwheel(const QRectF& frame, int numberOfTeeth, qreal toothDepth, qreal holeRadius);
QPainterPath cloud(const QRectF& frame, int numberOfBumps, int randomSeed);
QPainterPath radioactive(const QRectF& frame, int numberOfBlades, qreal innerRadius, qreal gapAngle);
QPainterPath regularConvex(const QRectF& frame, int numberOfCorners, qreal cornerRounding);
QPainterPath dotCircle(const QRectF& frame, int numberOfDots, qreal dotSize);
QPainterPath atom(const QRectF& frame, int numberOfOrbits, qreal orbitWidth, bool showsNucleus);
QPainterPath snowFlake(const QRectF& frame, int numberOfArms, int branchLevels);
QPainterPath spiderWeb(const QRectF& frame, int numberOfSpokes, int numberOfRings, qreal sag);
QPainterPath whirl(const QRectF& frame, int numberOfArms, qreal twist);

/// Any outline drawn as a border of strokeWidth instead of filled: build(frame inset by half the width)
/// stroked, then fitted back into frame so that joins cannot leave it.
QPainterPath outlineMode(const QPainterPath& insetShape, const QRectF& frame, qreal strokeWidth);

}  // namespace ECShapeGeometry
