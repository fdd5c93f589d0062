#pragma once
// Offscreen bitmap contexts: a premultiplied ARGB QImage (sRGB unless told otherwise) with a painter on
// it. Sizes are in pixels. Safe on worker threads: each context belongs to the thread that uses it.

#include <QColorSpace>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <memory>

/// One bitmap being drawn. Its painter works in pixels, y down, origin at the top left; a flipped context
/// has its origin at the bottom left with y up, for drawing code written for that space.
class OVBitmapContext {
 public:
  OVBitmapContext(const QSize& pixels, const QColorSpace& colorSpace, bool flipped);
  ~OVBitmapContext();
  OVBitmapContext(const OVBitmapContext&) = delete;
  OVBitmapContext& operator=(const OVBitmapContext&) = delete;

  /// False when the bitmap could not be allocated; drawing then does nothing and the image is null.
  bool isValid() const { return !m_image.isNull(); }
  /// The painter on the bitmap; inactive when the context is not valid.
  QPainter& painter() { return m_painter; }
  /// The bitmap's pixel size (the asked size, clamped to the limits).
  QSize pixelSize() const { return m_image.size(); }
  bool isFlipped() const { return m_flipped; }
  /// Direct pixel access, rows from the top, each pixel a premultiplied QRgb word. Valid until the context
  /// is released; end painting (painter().end()) before writing bytes the painter also draws over.
  QRgb* scanLine(int row);
  qsizetype bytesPerLine() const { return m_image.bytesPerLine(); }

  /// Ends painting and hands over the image; the context is empty afterwards.
  QImage takeImage();

 private:
  QImage m_image;
  QPainter m_painter;
  bool m_flipped;
};

class OVContextHelper {
 public:
  /// The largest side and the largest pixel count a context is given; larger requests are reduced
  /// (each side at least 1 pixel).
  static constexpr int maxSide = 16384;
  static constexpr qint64 maxPixels = 8192LL * 8192LL;

  /// A transparent bitmap of size pixels (rounded; clamped to 1..maxSide per side, and scaled down
  /// keeping the aspect to at most maxPixels). An invalid colour space means sRGB. The caller owns it.
  static std::unique_ptr<OVBitmapContext> beginCGContextWithSize(const QSizeF& size, const QColorSpace& withColorSpace,
                                                                 bool andFlipped);
  /// sRGB, not flipped.
  static std::unique_ptr<OVBitmapContext> beginCGContextWithSize(const QSizeF& size);

  /// Ends the context and answers its image (null for no context or a failed allocation).
  static QImage releaseCGContextAndCreateImage(std::unique_ptr<OVBitmapContext> context);

  /// The pixel size a request for size turns into (see beginCGContextWithSize).
  static QSize clampedPixelSize(const QSizeF& size);
};
