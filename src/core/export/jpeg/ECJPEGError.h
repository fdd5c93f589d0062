#pragma once
// libjpeg's failures as ECError values of the "ECExport" domain.

#include "ECError.h"

#include <QString>

namespace ECJPEGError {
ECError fromLibraryMessage(const QString& path, const QString& message);
ECError fromSystem(const QString& path, int errnoValue);
}  // namespace ECJPEGError
