#pragma once
// The area a dashed line covers, for kinds drawn as a line (shapes in stroke mode, paths).

#include <QPainterPath>

class ECLineDashDescriptor;

/// The outline of centre stroked at width with the dash pattern; empty when dash is none or solid.
QPainterPath ECDashedStrokeOutline(const QPainterPath& centre, double width, const ECLineDashDescriptor* dash,
                                   Qt::PenJoinStyle join = Qt::MiterJoin, Qt::PenCapStyle cap = Qt::FlatCap, double miterLimit = 4);
