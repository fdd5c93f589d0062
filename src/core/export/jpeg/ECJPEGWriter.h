#pragma once
// JPEG through libjpeg, scanline by scanline: bands are rendered, written and dropped, so memory stays
// bounded up to the format's side limit.

#include "ECError.h"
#include "ECRasterRows.h"

#include <QString>
#include <optional>

namespace ECJPEGWriter {
/// The engine's limit (libjpeg itself stops at 65 500).
constexpr int maxSide = 65000;
/// quality 0…1 (1 = best); the rows must be opaque (the job composites over its background). The dpi
/// goes into the JFIF header. On failure nothing is left at path.
std::optional<ECError> write(const QString& path, const ECRasterRows& rows, double quality, double dpi);
}  // namespace ECJPEGWriter
