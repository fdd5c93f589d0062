#pragma once
// Reading back what an export wrote, for its preview. The files are outside data like any other: read
// within limits (16,384 pixels a side, 256 MB a file, 64 MB of SVG, Ghostscript's time limit), and a file
// that cannot be read answers an error (domain ECErrorDomain::Image), never a crash or a hang. Safe on any
// thread.

#include "ECError.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace ExportPreviewReaders {
constexpr int maxSide = 16384;
constexpr qint64 maxFileBytes = qint64(256) * 1024 * 1024;
constexpr qint64 maxSVGBytes = qint64(64) * 1024 * 1024;

struct Picture {
  /// Premultiplied ARGB32 at one pixel per point of naturalSize; null when there is none.
  QImage image;
  /// The picture's size at 100 % (pixels for bitmaps, points for pages).
  QSizeF naturalSize;
  /// Vector results keep their data, to be drawn again at another zoom.
  QByteArray data;
  std::optional<ECError> error;
  bool ok() const { return !error; }
};

/// PNG and JPEG.
Picture readImage(const QString& path);
/// The layered-PNG folder: its images in name order, each over the ones before, on a canvas of the first's size.
Picture readLayers(const QString& folder);
Picture readHEIF(const QString& path);
/// Our Photoshop writer's merged image.
Picture readPSD(const QString& path);
/// PDF data and the first page's size (no image: drawn with renderPDF).
Picture readPDF(const QString& path);
/// EPS through Ghostscript into PDF data (no image: drawn with renderPDF).
Picture readEPS(const QString& path);
/// EPS drawn at one pixel per point, like the other pictures at 100 %.
Picture readEPSPicture(const QString& path);
/// SVG text and its size (no image: drawn with renderSVG).
Picture readSVG(const QString& path);
/// Page 1 of PDF data drawn into pixels (transparent where the page is).
QImage renderPDF(const QByteArray& pdf, const QSize& pixels, ECError* error = nullptr);
QImage renderSVG(const QByteArray& svg, const QSize& pixels, ECError* error = nullptr);

using Reader = Picture (*)(const QString& path);
/// The reader that turns a result of a job's "previewKind" into a picture: "image", "imageFolder", "heif",
/// "psd" and "eps"; none for the pages ("pdf", "svg", drawn again at each zoom) and for unknown kinds.
Reader pictureReaderForKind(const QString& kind);
}  // namespace ExportPreviewReaders
