#pragma once
// The export's failures: every writer and the controller answer errors of this domain with these codes.

#include "ECError.h"

#include <QString>

namespace ECErrorDomain {
inline const QString Export = QStringLiteral("ECExport");
}  // namespace ECErrorDomain

namespace ECExportErrorCode {
constexpr int targetNotWritable = 1;
constexpr int encoderUnavailable = 2;
constexpr int renderFailedOrTooLarge = 3;
constexpr int cancelled = 4;
}  // namespace ECExportErrorCode
