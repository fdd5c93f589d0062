/*
 * Picks the writer for the requested format, then checks its result on disk and clears path after
 * any error.
 */
#include "ECVectorWriters.h"

#include "ECExportSupport.h"

#include <QFile>
#include <QFileInfo>

std::optional<ECError> ecRunVectorWriter(ECVectorWriterKind kind, const ECVectorExportRequest& request, const QString& path) {
  std::optional<ECError> error;
  switch (kind) {
    case ECVectorWriterKind::PDF: error = ECWritePDFFile(request, path); break;
    case ECVectorWriterKind::EPS: error = ECWriteEPSFile(request, path); break;
    case ECVectorWriterKind::SVG: error = ECWriteSVGFile(request, path); break;
  }
  // size() is 0 for a missing file as well, so one test covers both absent and empty output.
  if (!error && QFileInfo(path).size() <= 0) error = ECExportErrors::targetNotWritable(path);
  if (error) QFile::remove(path);
  return error;
}
