#include "ECPNGError.h"

#include "ECExportSupport.h"
#include "ECLocalized.h"

#include <cstring>

ECError ECPNGError::fromLibraryMessage(const QString& path, const QString& message) {
  // libpng fails on write errors (disk full) and on bad arguments; both mean the file was not written.
  return ECExportErrors::targetNotWritable(path, ECLocalized::fill(ECLocalizedString(QStringLiteral("_ExportError_PNG")), {message}));
}

ECError ECPNGError::fromSystem(const QString& path, int errnoValue) {
  return ECExportErrors::targetNotWritable(path, QString::fromLocal8Bit(std::strerror(errnoValue)));
}
