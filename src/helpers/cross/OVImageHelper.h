#pragma once
// Image helpers: HEIF availability, named images from the search bundles, conversion between the widgets'
// images and the bitmaps the engine draws, recolouring masks, blurred shadows. Every image answered is a
// QImage the caller owns (premultiplied ARGB unless said otherwise). Safe on any thread, except the
// QPixmap and QIcon overloads, which belong to the main thread.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

class OVImageHelper {
 public:
  /// Whether this build can write HEIF (HEVC) images; asked of libheif (the "heif" module) once.
  static bool supportsHEIFImageEncode();
  /// Whether this build can read HEIF (HEVC) images; asked of libheif (the "heif" module) once.
  static bool supportsHEIFImageDecode();

  /// The PNG image name (".png" added when missing) from the search bundles (OVFilesHelper), looked for in
  /// each root and its "icons" and "images" folders. With a
  /// scale of 1.5 or more a "name@2x.png" is preferred and answered with device pixel ratio 2. Null when
  /// no such image exists or it cannot be read (larger than 16384 pixels a side counts as unreadable).
  static QImage createImageRefFromPNGNamed(const QString& name, qreal scale = 1.0);

  /// image as a premultiplied ARGB bitmap (its device pixel ratio kept).
  static QImage imageRefFromPlattformImage(const QImage& image);
  static QImage imageRefFromPlattformImage(const QPixmap& pixmap);
  /// The icon's image at size points and the given scale.
  static QImage imageRefFromPlattformImage(const QIcon& icon, const QSize& size, qreal scale = 1.0);

  /// A bitmap as an image for widgets, shown at scale pixels per point.
  static QImage platformImageFromCGImage(const QImage& image, qreal scale = 1.0);

  /// An image of the mask's pixel size in color, with the mask's alpha multiplied by the colour's alpha.
  static QImage colorizeMask(const QImage& mask, const QColor& withPlattformColor);

  /// A soft shadow of image's shape: its alpha blurred by radius pixels (at most 64) and coloured; the
  /// result is larger by the radius on every side, so draw it at (x - radius, y - radius).
  static QImage shadowImageForImage(const QImage& image, qreal blurRadius, const QColor& color);
};
