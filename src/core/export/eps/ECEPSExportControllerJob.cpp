/*
 * Describes the EPS export mode to the job system and hands the actual work to the shared vector
 * writer. The property table built with the class info carries the mode, extension and supported
 * options; writeExportResult() only refuses an empty source, turns source and settings into a
 * vector request and passes on the writer's result.
 */
#include "ECEPSExportControllerJob.h"

#include "ECExportJobClass.h"
#include "ECExportSupport.h"
#include "ECVectorWriters.h"

const ECClassInfo& ECEPSExportControllerJob::staticClassInfo() {
  // The static local runs build() once, on the first call, even if several threads arrive
  // together; later calls return the same object.
  static const ECClassInfo* info =
      ECExportJobClassSupport::build<ECEPSExportControllerJob>("ECEPSExportControllerJob",
                                                               {{"mode", int(ECExportControllerMode::eps)},
                                                                {"jobDisplayNameKey", QStringLiteral("_ExportJob_EPS")},
                                                                {"resultPathExtension", QStringLiteral("eps")},
                                                                {"iconText", QStringLiteral("EPS")},
                                                                {"previewKind", QStringLiteral("eps")},
                                                                {"supportsImageScale", true},
                                                                {"noTransparentBackground", true}},
                                                               false);
  return *info;
}

ECEPSExportControllerJob::ECEPSExportControllerJob() { setDefaultBackgroundColorMode(1); }

std::optional<ECError> ECEPSExportControllerJob::writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                                                   const QString& path) const {
  // Checked first, so a source without objects never reaches the writer and path stays untouched.
  if (source.objects.isEmpty()) return ECExportErrors::nothingToExport();
  return ecRunVectorWriter(ECVectorWriterKind::EPS, ecVectorRequestForSource(source, settings), path);
}
