#pragma once
// What every writer of a run shares: the snapshot it draws, the errors of the "ECExport" domain, band
// rendering through the compositor, and writing files so that a failure leaves nothing behind.

#include "ECBaseExportControllerJob.h"
#include "ECExportErrors.h"
#include "ECRenderPlanner.h"
#include "ECVectorExportRequest.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>

class ECBaseObject;
class ECObjectsContainer;

/// What a writer draws: a snapshot owned by the run, read on the run's worker only.
struct ECExportSource {
  ECRef<ECObjectsContainer> container;
  /// The objects the job chose (labels, background objects), back to front.
  QList<ECRef<ECBaseObject>> objects;
  /// Invalid = transparent.
  QColor background;
  /// One-ink output (ECRenderSettings::ink); invalid = the design's colours.
  QColor ink;
  /// 0…1 on the worker; false = stop (cancelled).
  std::function<bool(double)> progress;

  QSizeF canvasSize() const;
  bool keepGoing(double fraction) const { return !progress || progress(fraction); }
};

namespace ECExportErrors {
ECError targetNotWritable(const QString& path, const QString& reason = {});
ECError encoderUnavailable(const QString& format);
ECError renderFailed(const QString& reason);
ECError tooLarge(const QSize& pixels, int limit, const QString& format);
ECError nothingToExport();
/// The objects a job writes are all hidden, empty or fully transparent.
ECError nothingVisible();
ECError cancelled();
/// ECErrorDomain::ExportBatch: a job without target or two jobs with one target.
ECError urlsMissing();
ECError urlsDuplicate();
ECError targetExists(const QString& path);
}  // namespace ECExportErrors

/// The objects of container a job with settings writes: labels filtered (identifiers no longer in the
/// container are ignored, so a stale choice never means "all"), background objects left out on request.
QList<ECRef<ECBaseObject>> ecExportObjectsForSettings(const ECObjectsContainer& container, const ECExportJobSettings& settings);
/// The render settings of a snapshot for export: its labels, not the canvas's visible-label choice.
ECRenderSettings ecExportRenderSettings(const ECObjectsContainer& container);

/// Renders a canvas into rows of pixels, a band at a time, so a huge output never needs a whole bitmap.
class ECExportBandRenderer {
 public:
  /// objects draw over background into pixelSize; supersampling (rounded to 1…4) renders that many times
  /// finer and reduces.
  ECExportBandRenderer(const ECExportSource& source, const QList<ECRef<ECBaseObject>>& objects, const QSize& pixelSize,
                       double supersampling, const QColor& background);
  /// A band height that keeps one supersampled band near 32 MB.
  int bandHeight() const { return m_bandHeight; }
  /// Rows [y, y + rows) as premultiplied ARGB32 of the full width; null when memory ran out.
  QImage renderBand(int y, int rows) const;
  /// Rows of a part of the canvas only (x…x+width), for layers cropped to their bounds.
  QImage renderArea(const QRect& pixels) const;
  bool isEmpty() const { return m_planes.isEmpty(); }

 private:
  QList<ECPlaneList> m_planes;
  QSizeF m_canvas;
  QSize m_pixels;
  int m_supersampling = 1;
  QColor m_background;
  int m_bandHeight = 64;
};

/// Raster output pixels: canvas × zoom × dpi / 72, rounded, at least 1 (capped far beyond any format).
QSize ecRasterPixelSize(const QSizeF& canvas, double zoom, double dpi);
/// Rows for a writer from a band renderer, progress mapped into from…to of the source's progress.
struct ECRasterRows;
ECRasterRows ecRowsFromRenderer(const ECExportBandRenderer& renderer, const QSize& size, const ECExportSource& source,
                                bool opaque, double from = 0, double to = 1);
/// The layer name of an object: its own name, else its kind's.
QString ecExportLayerName(const ECBaseObject& object);

/// The pixel bounds of what objects draw on a canvas rendered at pixelSize (empty when nothing).
QRect ecExportDrawnPixelBounds(const QList<ECRef<ECBaseObject>>& objects, const QSizeF& canvas, const QSize& pixelSize);

/// A premultiplied row to straight RGBA bytes (the order PNG, JPEG and PSD want).
void ecUnpremultiplyRowToRGBA(const uchar* argb32Premultiplied, int width, uchar* rgbaOut);

/// Copies a finished result (file or folder) to its target, replacing what is there only as a whole: a
/// file through a temporary sibling renamed over it, a folder built beside it and swapped in when complete.
/// asZIP packs a folder result into one ZIP file at the target instead.
std::optional<ECError> ecCopyResultToFinalPath(const QString& result, const QString& target, bool isFolder,
                                               bool mayReplace, bool asZIP = false);
/// A finished folder as one ZIP at zipPath (its files at the archive's top, in name order), written atomically.
std::optional<ECError> ecWriteFolderAsZIP(const QString& folder, const QString& zipPath);
/// Moves a finished staging result to the job's temporary path, replacing the previous result.
std::optional<ECError> ecInstallTemporaryResult(const QString& staging, const QString& temporaryPath, bool isFolder);
/// Removes a file or folder if present.
void ecRemoveExportPath(const QString& path);
/// The vector writers' request for a job's settings.
ECVectorExportRequest ecVectorRequestForSource(const ECExportSource& source, const ECExportJobSettings& settings);
