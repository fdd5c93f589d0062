#pragma once
// A vector SVG of the canvas; effects embedded as images.

#include "ECBaseExportControllerJob.h"

class ECSVGExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECSVGExportControllerJob();

  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;
};
