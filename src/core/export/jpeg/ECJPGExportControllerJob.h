#pragma once
// A JPEG image of the canvas: quality from compression, resolution in the JFIF header; a transparent background is written white.

#include "ECBaseExportControllerJob.h"

class ECJPGExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECJPGExportControllerJob();

  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;
};
