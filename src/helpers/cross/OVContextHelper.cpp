/*
 * Provides pixel buffers to paint into and turns them into images. The requested size is rounded
 * and limited, a context opens a painter on a transparent image of that size, and releasing the
 * context ends the painter and hands the image over.
 */
#include "OVContextHelper.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Zero, negative and NaN sides become 1, so a size is never empty. Clamping comes before the
// conversion to int, which could not hold a huge value.
int clampedSide(qreal side) {
  if (!std::isfinite(side)) return side > 0 ? OVContextHelper::maxSide : 1;
  return int(std::clamp(std::round(side), qreal(1), qreal(OVContextHelper::maxSide)));
}
}  // namespace

OVBitmapContext::OVBitmapContext(const QSize& pixels, const QColorSpace& colorSpace, bool flipped) : m_flipped(flipped) {
  m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  if (m_image.isNull()) return;  // out of memory: stays invalid
  // A new QImage holds uninitialised memory, so it must be cleared before painting.
  m_image.fill(Qt::transparent);
  m_image.setColorSpace(colorSpace.isValid() ? colorSpace : QColorSpace(QColorSpace::SRgb));
  m_painter.begin(&m_image);
  m_painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  if (flipped) {
    // Maps y to height - y: at height 100, y 30 lands on 70.
    m_painter.translate(0, pixels.height());
    m_painter.scale(1, -1);
  }
}

OVBitmapContext::~OVBitmapContext() {
  if (m_painter.isActive()) m_painter.end();
}

QRgb* OVBitmapContext::scanLine(int row) {
  if (m_image.isNull() || row < 0 || row >= m_image.height()) return nullptr;
  return reinterpret_cast<QRgb*>(m_image.scanLine(row));
}

QImage OVBitmapContext::takeImage() {
  if (m_painter.isActive()) m_painter.end();
  // Leaves a null image behind, so a later scanLine answers null.
  return std::exchange(m_image, QImage());
}

QSize OVContextHelper::clampedPixelSize(const QSizeF& size) {
  QSize pixels(clampedSide(size.width()), clampedSide(size.height()));
  // Multiplied in 64 bits so that the product cannot overflow an int.
  const qint64 count = qint64(pixels.width()) * pixels.height();
  if (count > maxPixels) {
    // The square root spreads the cut over both sides: four times too many pixels halves each,
    // keeping the proportions.
    const double scale = std::sqrt(double(maxPixels) / double(count));
    pixels = QSize(std::max(1, int(pixels.width() * scale)), std::max(1, int(pixels.height() * scale)));
  }
  return pixels;
}

std::unique_ptr<OVBitmapContext> OVContextHelper::beginCGContextWithSize(const QSizeF& size, const QColorSpace& withColorSpace,
                                                                         bool andFlipped) {
  return std::make_unique<OVBitmapContext>(clampedPixelSize(size), withColorSpace, andFlipped);
}

std::unique_ptr<OVBitmapContext> OVContextHelper::beginCGContextWithSize(const QSizeF& size) {
  return beginCGContextWithSize(size, QColorSpace(QColorSpace::SRgb), false);
}

QImage OVContextHelper::releaseCGContextAndCreateImage(std::unique_ptr<OVBitmapContext> context) {
  if (!context) return QImage();
  return context->takeImage();
}
