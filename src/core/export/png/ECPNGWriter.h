#pragma once
// PNG through libpng, row by row: a band is rendered, written and dropped, so memory stays bounded for
// any size up to the format's limit. Rows given as one band (a whole image already in memory) are
// deflated in strips on several threads instead; the file decodes to the same pixels.

#include "ECError.h"
#include "ECRasterRows.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace ECPNGWriter {
/// Largest side written (the engine's limit, far below the format's).
constexpr int maxSide = 65000;
/// Writes rows to path with the resolution in pHYs and optional text chunks. On failure nothing is left.
/// compressionLevel is zlib's (0 stores the rows unfiltered and uncompressed: for files read back at once).
std::optional<ECError> write(const QString& path, const ECRasterRows& rows, double dpi,
                             const QList<QPair<QString, QString>>& texts = {}, int compressionLevel = 1);
/// The same PNG into out, for callers that place the file themselves; out is left empty on failure.
std::optional<ECError> encode(QByteArray* out, const ECRasterRows& rows, double dpi,
                              const QList<QPair<QString, QString>>& texts = {}, int compressionLevel = 1);
}  // namespace ECPNGWriter
