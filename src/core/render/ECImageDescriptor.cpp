/*
 * Holds one bitmap, drawn on through a shared painter and read back as an alpha mask. Colour
 * images come in through the converting constructor, grey masks around it. Drawing runs between
 * beginAccessingCGContext and endAccessingCGContext, and the mask builder has a path for each of
 * the two formats.
 */
#include "ECImageDescriptor.h"

#include "ECError.h"

#include <algorithm>

ECImageDescriptor::ECImageDescriptor(const QImage& image) : m_image(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {
  m_image.setDevicePixelRatio(image.devicePixelRatio());
}

ECImageDescriptor ECImageDescriptor::initWithMaskImage(const QImage& mask) {
  ECImageDescriptor descriptor;
  // Assigned past the converting constructor, which would turn the grey bytes into four-byte
  // pixels.
  descriptor.m_image = mask.isNull() || mask.format() == QImage::Format_Grayscale8
                           ? mask
                           : mask.convertToFormat(QImage::Format_Grayscale8);
  return descriptor;
}

ECImageDescriptor ECImageDescriptor::initByCreatingCGContextWithWidth(int width, int height, const QColorSpace& colorSpace, bool) {
  QImage image(std::clamp(width, 1, ECLimits::maxPreviewSide), std::clamp(height, 1, ECLimits::maxPreviewSide),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (colorSpace.isValid()) image.setColorSpace(colorSpace);
  return ECImageDescriptor(image);
}

QPainter* ECImageDescriptor::beginAccessingCGContext() {
  if (m_image.isNull()) return nullptr;
  if (!m_painter) m_painter = std::make_shared<QPainter>(&m_image);
  return m_painter.get();
}

void ECImageDescriptor::endAccessingCGContext() {
  // Ended explicitly because a copy of the descriptor may share the painter and keep it alive past
  // the reset.
  if (m_painter) m_painter->end();
  m_painter.reset();
}

QImage ECImageDescriptor::createMaskImageWithMaximumOpacity(double maximumOpacity, bool invert) const {
  if (m_image.isNull()) return {};
  const double maxA = std::clamp(maximumOpacity, 0.0, 1.0);
  QImage out(m_image.size(), QImage::Format_Alpha8);
  if (m_image.format() == QImage::Format_Grayscale8) {
    for (int y = 0; y < m_image.height(); ++y) {
      const uchar* in = m_image.constScanLine(y);
      uchar* o = out.scanLine(y);
      for (int x = 0; x < m_image.width(); ++x) {
        // A grey of 200 inverted is 55; at a maximum of 0.5 that gives 27.5, stored as 28.
        const int v = invert ? 255 - in[x] : in[x];
        o[x] = uchar(std::lround(v * maxA));
      }
    }
    return out;
  }
  // Decided by the format, not the pixels: a fully opaque colour bitmap gives an even mask.
  const bool useAlpha = m_image.hasAlphaChannel();
  QImage src = m_image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    uchar* o = out.scanLine(y);
    for (int x = 0; x < src.width(); ++x) {
      double v = (useAlpha ? qAlpha(in[x]) : qGray(in[x])) / 255.0;
      if (invert) v = 1 - v;
      o[x] = uchar(std::lround(v * maxA * 255));
    }
  }
  return out;
}

void ECImageDescriptor::teardown() {
  // The painter goes first, as it must not outlive the image it draws on.
  endAccessingCGContext();
  m_image = QImage();
}
