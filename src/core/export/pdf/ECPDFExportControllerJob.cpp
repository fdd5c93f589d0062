/*
 * Exports the canvas as a PDF by handing the work to the shared vector writer. The job only
 * refuses an empty source, packs source and settings into a request and returns the writer's
 * result unchanged. Unlike the raster jobs, it works out no pixel size and builds no band
 * renderer.
 */
#include "ECPDFExportControllerJob.h"

#include "ECExportJobClass.h"
#include "ECExportSupport.h"
#include "ECVectorWriters.h"

const ECClassInfo& ECPDFExportControllerJob::staticClassInfo() {
  // The record is created once, on first use, and the returned reference stays valid afterwards.
  static const ECClassInfo* info =
      ECExportJobClassSupport::build<ECPDFExportControllerJob>("ECPDFExportControllerJob",
                                                               {{"mode", int(ECExportControllerMode::pdf)},
                                                                {"jobDisplayNameKey", QStringLiteral("_ExportJob_PDF")},
                                                                {"resultPathExtension", QStringLiteral("pdf")},
                                                                {"iconText", QStringLiteral("PDF")},
                                                                {"previewKind", QStringLiteral("pdf")},
                                                                {"supportsImageScale", true}},
                                                               false);
  return *info;
}

ECPDFExportControllerJob::ECPDFExportControllerJob() {}

std::optional<ECError> ECPDFExportControllerJob::writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                                                   const QString& path) const {
  if (source.objects.isEmpty()) return ECExportErrors::nothingToExport();
  // The kind selects the output format; zoom and image scale are not read here, so they can reach
  // the writer only through the request.
  return ecRunVectorWriter(ECVectorWriterKind::PDF, ecVectorRequestForSource(source, settings), path);
}
