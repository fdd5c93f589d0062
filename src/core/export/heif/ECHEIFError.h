#pragma once
// libheif's failures as ECError values of the "ECExport" domain.

#include "ECError.h"

#include <QString>
#include <optional>

struct heif_error;

namespace ECHEIFError {
/// none when error says success.
std::optional<ECError> fromLibrary(const QString& path, const heif_error& error);
}  // namespace ECHEIFError
