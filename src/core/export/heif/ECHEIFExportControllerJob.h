#pragma once
// A HEIF (HEVC) image of the canvas through libheif; unavailable where libheif has no HEVC encoder.

#include "ECBaseExportControllerJob.h"

class ECHEIFExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECHEIFExportControllerJob();
  bool isAvailable() const override;
  /// Whether this system can encode HEIF at all (the mode is offered only then).
  static bool canEncode();
  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;
};
