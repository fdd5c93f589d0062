/*
 * Turns libjpeg messages and errno values into target-not-writable errors for a path; the
 * library's text is set into a localized sentence, the system's is used as it is.
 */
#include "ECJPEGError.h"

#include "ECExportSupport.h"
#include "ECLocalized.h"

#include <cstring>

ECError ECJPEGError::fromLibraryMessage(const QString& path, const QString& message) {
  return ECExportErrors::targetNotWritable(path, ECLocalized::fill(ECLocalizedString(QStringLiteral("_ExportError_JPEG")), {message}));
}

ECError ECJPEGError::fromSystem(const QString& path, int errnoValue) {
  return ECExportErrors::targetNotWritable(path, QString::fromLocal8Bit(std::strerror(errnoValue)));
}
