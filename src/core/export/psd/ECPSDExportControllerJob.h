#pragma once
// A layered Photoshop file: one layer per top-level object (name, position, opacity, visibility) and the merged image.

#include "ECBaseExportControllerJob.h"

class ECPSDExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECPSDExportControllerJob();

  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;
};
