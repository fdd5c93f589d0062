#pragma once
// The export's failures: every writer and the controller answer errors of this domain with these codes.

#include "ECError.h"

#include <QString>

namespace ECErrorDomain {
inline const QString Export = QStringLiteral("ECExport");
/// A batch that cannot start: a job without a target, or two jobs with one target (code batchTargets).
inline const QString ExportBatch = QStringLiteral("Export");
}  // namespace ECErrorDomain

namespace ECExportErrorCode {
constexpr int targetNotWritable = 1;
constexpr int encoderUnavailable = 2;
constexpr int renderFailedOrTooLarge = 3;
constexpr int cancelled = 4;
/// In ECErrorDomain::ExportBatch.
constexpr int batchTargets = 100;
}  // namespace ECExportErrorCode
