#pragma once
// The SVG writer's pieces that tests and the benchmark reach directly.

#include "ECVectorWriterSupport.h"

#include <QByteArray>
#include <QIODevice>
#include <QPainterPath>
#include <QString>

/// text made safe for XML character data (attribute true: for a double-quoted attribute value):
/// markup characters escaped, characters XML 1.0 cannot hold (most control characters, lone
/// surrogates, U+FFFE, U+FFFF) left out.
QString ECSVGWriterEscaped(const QString& text, bool attribute);
/// A coordinate with at most three decimals and no trailing zeros; not finite → 0.
QByteArray ECSVGWriterNumber(double value);
/// The path's outline as SVG path data (absolute M, L, C commands).
QByteArray ECSVGWriterPathData(const QPainterPath& path);
/// Writes the SVG document of page into device (open for writing); path names the file in messages.
std::optional<ECError> ECWriteSVGToDevice(const ECVectorExportRequest& request, const ECVectorWriterSupport::Page& page,
                                          QIODevice& device, const QString& path);
