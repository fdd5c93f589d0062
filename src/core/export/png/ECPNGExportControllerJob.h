#pragma once
// A PNG image of the canvas: resolution in pHYs, transparent or coloured background, anti-aliasing.

#include "ECBaseExportControllerJob.h"

class ECPNGExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECPNGExportControllerJob();

  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;
};
