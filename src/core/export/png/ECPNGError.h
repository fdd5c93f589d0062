#pragma once
// libpng's failures as ECError values of the "ECExport" domain.

#include "ECError.h"

#include <QString>

namespace ECPNGError {
/// A message libpng reported while writing path.
ECError fromLibraryMessage(const QString& path, const QString& message);
/// The file could not be opened or written (errno text).
ECError fromSystem(const QString& path, int errnoValue);
}  // namespace ECPNGError
