#pragma once
// A vector EPS of the canvas (our PDF converted); no transparent background.

#include "ECBaseExportControllerJob.h"

class ECEPSExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECEPSExportControllerJob();

  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;
};
