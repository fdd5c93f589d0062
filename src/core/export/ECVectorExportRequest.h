#pragma once
// What the export run hands to the vector writers (PDF, EPS, SVG). The run snapshots the container on the
// main thread and chooses the objects (labels, background objects); the writers only draw and write.

#include "ECExportErrors.h"
#include "ECTypes.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ECObjectsContainer;
class ECBaseObject;

struct ECVectorExportRequest {
  /// A snapshot owned by the run; the writer reads it on its worker thread only.
  ECRef<ECObjectsContainer> container;
  /// None = every object of the container.
  std::optional<QList<ECRef<ECBaseObject>>> onlyIncludingObjects;
  /// The page is the canvas × zoomFactor, in points.
  double zoomFactor = 1.0;
  /// Rasterised areas are drawn at 72 × imageScaleFactor dpi, at most ECLimits::maxRenderSide px a side.
  double imageScaleFactor = 1.0;
  /// Invalid = transparent (nothing drawn behind the objects).
  QColor backgroundColor;
  /// One-ink output (ECRenderSettings::ink); invalid = the design's colours.
  QColor ink;
  /// Called with 0…1 on the worker thread; answering false cancels the write.
  std::function<bool(double fraction)> progress;
};

/// Each writes the file at path (the job's temporary file) and answers none on success. On failure or
/// cancellation nothing is left at path, and the error has the domain ECErrorDomain::Export with a code
/// of ECExportErrorCode.
std::optional<ECError> ECWritePDFFile(const ECVectorExportRequest& request, const QString& path);
std::optional<ECError> ECWriteEPSFile(const ECVectorExportRequest& request, const QString& path);
std::optional<ECError> ECWriteSVGFile(const ECVectorExportRequest& request, const QString& path);
