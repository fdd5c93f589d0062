/*
 * Registers the SVG export job with its metadata and runs it: an empty source is refused, and
 * otherwise the source and settings become a vector request for the shared vector writer.
 */
#include "ECSVGExportControllerJob.h"

#include "ECExportJobClass.h"
#include "ECExportSupport.h"
#include "ECVectorWriters.h"

const ECClassInfo& ECSVGExportControllerJob::staticClassInfo() {
  // A function-local static, so build runs on the first call and later calls return the same
  // object.
  static const ECClassInfo* info =
      ECExportJobClassSupport::build<ECSVGExportControllerJob>("ECSVGExportControllerJob",
                                                               {{"mode", int(ECExportControllerMode::svg)},
                                                                {"jobDisplayNameKey", QStringLiteral("_ExportJob_SVG")},
                                                                {"resultPathExtension", QStringLiteral("svg")},
                                                                {"iconText", QStringLiteral("SVG")},
                                                                {"previewKind", QStringLiteral("svg")},
                                                                {"supportsImageScale", true}},
                                                               false);
  return *info;
}

ECSVGExportControllerJob::ECSVGExportControllerJob() {}

std::optional<ECError> ECSVGExportControllerJob::writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                                                   const QString& path) const {
  // Checked before the request is built, so an empty source returns an error and the vector writer
  // is never started for path.
  if (source.objects.isEmpty()) return ECExportErrors::nothingToExport();
  return ecRunVectorWriter(ECVectorWriterKind::SVG, ecVectorRequestForSource(source, settings), path);
}
