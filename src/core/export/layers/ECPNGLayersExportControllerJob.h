#pragma once
// A folder of full-canvas PNG images, one per visible top-level object, bottom to top: "layer-0001.png", … The numbers are the stacking index; each file names its layer in a "Title" text chunk.

#include "ECBaseExportControllerJob.h"

class ECPNGLayersExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECPNGLayersExportControllerJob();

  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;
};
