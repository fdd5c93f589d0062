#pragma once
// The HEIF module's failures as ECError values of the "ECExport" domain.

#include "ECError.h"
#include "ECHEIFModule.h"

#include <QString>
#include <optional>

namespace ECHEIFError {
/// none when status says success.
std::optional<ECError> fromLibrary(const QString& path, const ECHEIFModule::Status& status);
}  // namespace ECHEIFError
