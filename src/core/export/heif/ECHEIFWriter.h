#pragma once
// HEIF (HEVC) through libheif. The encoder needs the whole image at once, so sides are limited to
// maxSide; bands are still rendered one at a time into the encoder's own plane.

#include "ECError.h"
#include "ECRasterRows.h"

#include <QString>
#include <optional>

namespace ECHEIFWriter {
/// A side beyond this is refused before anything is rendered (the image is held in memory for the encoder).
constexpr int maxSide = 16384;
/// Whether this system's libheif can encode HEVC (asked once).
bool canEncode();
/// quality 0…1. On failure nothing is left at path.
std::optional<ECError> write(const QString& path, const ECRasterRows& rows, double quality);
}  // namespace ECHEIFWriter
