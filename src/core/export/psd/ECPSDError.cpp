/*
 * Wraps a Qt file's error text in the shared "target not writable" export error.
 */
#include "ECPSDError.h"

#include "ECExportSupport.h"

ECError ECPSDError::fromFile(const QString& path, const QFileDevice& file) {
  return ECExportErrors::targetNotWritable(path, file.errorString());
}
