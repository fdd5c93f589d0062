#pragma once
// A rendered bitmap: every compositor render answers one. Premultiplied ARGB32, its device pixel ratio set
// to the contents scale it was made at. Owned by value; any thread.

#include <QColorSpace>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <memory>

class ECImageDescriptor {
 public:
  ECImageDescriptor() = default;
  /// Wraps an image (converted to premultiplied ARGB32).
  explicit ECImageDescriptor(const QImage& image);
  /// A blank transparent bitmap of width × height pixels (sides clamped to 1…16384).
  /// Wraps an 8-bit mask as it is (Grayscale8 stays Grayscale8; anything else is converted to it by grey
  /// level): masks of large images would take four times their memory as colour bitmaps.
  static ECImageDescriptor initWithMaskImage(const QImage& mask);
  static ECImageDescriptor initByCreatingCGContextWithWidth(int width, int height, const QColorSpace& colorSpace = {},
                                                            bool flipped = false);

  QImage createCGImageRef() const { return m_image; }
  QImage createPlatformImage() const { return m_image; }
  QSize size() const { return m_image.size(); }
  bool isNull() const { return m_image.isNull(); }
  /// A painter on the bitmap, valid until endAccessingCGContext (or the descriptor's end).
  QPainter* beginAccessingCGContext();
  void endAccessingCGContext();
  /// An alpha image whose alpha is this image's grey level (or alpha when it has one) scaled to
  /// maximumOpacity, inverted with invert.
  QImage createMaskImageWithMaximumOpacity(double maximumOpacity, bool invert) const;
  /// Frees the pixels early.
  void teardown();

 private:
  QImage m_image;
  std::shared_ptr<QPainter> m_painter;
};
