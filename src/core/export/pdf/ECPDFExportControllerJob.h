#pragma once
// A vector PDF of the canvas; effects rasterised at 72 × imageScaleFactor dpi.

#include "ECBaseExportControllerJob.h"

class ECPDFExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECPDFExportControllerJob();

  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;
};
