/*
 * Loads, converts, recolours and blurs images, answering a null image when there is nothing to
 * work on or a step fails. Named PNGs are located by OVFilesHelper and decoded by readPNG, while
 * the HEIF questions go to the "heif" module through OVModuleLoader. The recolouring and shadow
 * functions work on raw pixels and put the source's device pixel ratio on the result last. The
 * only state kept is the two cached HEIF answers.
 */
#include "OVImageHelper.h"

#include "OVFilesHelper.h"
#include "OVModuleLoader.h"

#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {
constexpr int maxNamedImageSide = 16384;
constexpr int maxShadowRadius = 64;

// libheif lives in the "heif" module (loaded on first use); without it HEIF is neither read nor written.
bool askHeifModule(const char* entry) {
  // The address comes back untyped, so this cast must match the module's function: no arguments,
  // int result. A null address counts as "not supported".
  auto query = reinterpret_cast<int (*)(void)>(OVModuleLoader::resolve(QStringLiteral("heif"), entry));
  return query && query() != 0;
}

QImage readPNG(const QString& path) {
  if (path.isEmpty()) return QImage();
  QImageReader reader(path, "png");
  // The size is asked for before decoding, so an oversized picture is refused without allocating
  // its pixels.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > maxNamedImageSide || size.height() > maxNamedImageSide) return QImage();
  QImage image;
  if (!reader.read(&image)) return QImage();
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// One pass of a running box blur over an 8-bit channel, along rows (stride 1) or columns.
void boxBlurLine(const uchar* in, uchar* out, int count, int stride, int radius) {
  const int window = 2 * radius + 1;
  int sum = 0;
  // The first sum is centred on pixel 0 and repeats the edge pixel outside the line. For 10, 20,
  // 30 with radius 1 it is 10 + 10 + 20 = 40, written as 40 / 3 = 13.
  for (int i = -radius; i <= radius; ++i) sum += in[std::clamp(i, 0, count - 1) * stride];
  for (int i = 0; i < count; ++i) {
    out[i * stride] = uchar(sum / window);
    // Moving one pixel on adds the value entering the window and drops the one leaving it: 40 + 30
    // - 10 = 60 gives 20 for the middle pixel. The cost per pixel therefore does not grow with the
    // radius.
    const int add = std::min(i + radius + 1, count - 1);
    const int drop = std::max(i - radius, 0);
    sum += in[add * stride] - in[drop * stride];
  }
}

void boxBlur(std::vector<uchar>& alpha, int width, int height, int radius) {
  // A second buffer is required because boxBlurLine still reads pixels behind the position it has
  // written. Rows go into tmp and columns come back, so the result ends up in alpha.
  std::vector<uchar> tmp(alpha.size());
  for (int y = 0; y < height; ++y) boxBlurLine(&alpha[size_t(y) * width], &tmp[size_t(y) * width], width, 1, radius);
  for (int x = 0; x < width; ++x) boxBlurLine(&tmp[x], &alpha[x], height, width, radius);
}
}  // namespace

bool OVImageHelper::supportsHEIFImageEncode() {
  // Asked once per process: a "no" from a module that could not be found stays "no" even if the
  // search folders change later.
  static const bool answer = askHeifModule("EmbloraHEIFCanEncode");
  return answer;
}

bool OVImageHelper::supportsHEIFImageDecode() {
  static const bool answer = askHeifModule("EmbloraHEIFCanDecode");
  return answer;
}

QImage OVImageHelper::createImageRefFromPNGNamed(const QString& name, qreal scale) {
  QString base = name;
  if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) base.chop(4);
  if (base.isEmpty()) return QImage();
  if (scale >= 1.5) {
    QImage image = readPNG(OVFilesHelper::pathForResource(base + QLatin1String("@2x"), QStringLiteral("png"), OVFilesHelper::imageDirectories()));
    // A missing or unreadable "@2x" file is no failure; the plain image is tried next.
    if (!image.isNull()) {
      image.setDevicePixelRatio(2.0);
      return image;
    }
  }
  return readPNG(OVFilesHelper::pathForResource(base, QStringLiteral("png"), OVFilesHelper::imageDirectories()));
}

QImage OVImageHelper::imageRefFromPlattformImage(const QImage& image) {
  if (image.isNull()) return QImage();
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage OVImageHelper::imageRefFromPlattformImage(const QPixmap& pixmap) {
  if (pixmap.isNull()) return QImage();
  return imageRefFromPlattformImage(pixmap.toImage());
}

QImage OVImageHelper::imageRefFromPlattformImage(const QIcon& icon, const QSize& size, qreal scale) {
  if (icon.isNull() || size.isEmpty()) return QImage();
  const qreal s = (std::isfinite(scale) && scale > 0) ? scale : 1.0;
  const QPixmap pixmap = icon.pixmap(size, s);
  return imageRefFromPlattformImage(pixmap);
}

QImage OVImageHelper::platformImageFromCGImage(const QImage& image, qreal scale) {
  if (image.isNull()) return QImage();
  // QImage shares its data implicitly, so changing the ratio on this copy leaves the caller's
  // image as it was.
  QImage out = image;
  out.setDevicePixelRatio((std::isfinite(scale) && scale > 0) ? scale : 1.0);
  return out;
}

QImage OVImageHelper::colorizeMask(const QImage& mask, const QColor& withPlattformColor) {
  if (mask.isNull()) return QImage();
  QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return QImage();
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  QImage source = mask;
  source.setDevicePixelRatio(1.0);  // paint pixel for pixel
  p.drawImage(0, 0, source);
  // SourceIn keeps what is already in the bitmap only as coverage: a mask alpha of 128 under a
  // colour alpha of 128 ends near 64, and the mask's own colours disappear.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(QRect(QPoint(0, 0), out.size()), withPlattformColor.isValid() ? withPlattformColor : QColor(Qt::black));
  p.end();
  out.setDevicePixelRatio(mask.devicePixelRatio());  // after painting, which must work pixel for pixel
  return out;
}

QImage OVImageHelper::shadowImageForImage(const QImage& image, qreal blurRadius, const QColor& color) {
  if (image.isNull()) return QImage();
  // Fractions round up so that the margin is wide enough: 2.3 gives 3, while -4 and NaN give 0.
  const int radius = std::isfinite(blurRadius) ? std::clamp(int(std::ceil(blurRadius)), 0, maxShadowRadius) : 0;
  const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = src.width() + 2 * radius;
  const int height = src.height() + 2 * radius;
  // The product is taken in 64 bits so that it cannot overflow, and is tested before the buffers
  // are allocated.
  if (qint64(width) * height > 8192LL * 8192LL) return QImage();
  std::vector<uchar> alpha(size_t(width) * height, 0);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    // Only the alpha is copied, shifted by radius both ways; the margin stays 0 and gives the blur
    // room to spread.
    for (int x = 0; x < src.width(); ++x) alpha[size_t(y + radius) * width + x + radius] = uchar(qAlpha(line[x]));
  }
  // Three box passes approximate a Gaussian of the same reach.
  const int passRadius = std::max(1, radius / 3);
  // passRadius is at least 1, so without this test a radius of 0 would still blur. A radius of 10
  // runs three passes of 3, reaching 9 pixels into the margin of 10.
  if (radius > 0) {
    for (int pass = 0; pass < 3; ++pass) boxBlur(alpha, width, height, passRadius);
  }
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return QImage();
  const QColor c = color.isValid() ? color.toRgb() : QColor(Qt::black);
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // Blurred alpha 200 with a colour alpha of 128 gives 200 * 128 / 255 = 100. The channels are
      // then scaled by that value, because a premultiplied channel must not exceed its alpha.
      const int a = alpha[size_t(y) * width + x] * c.alpha() / 255;
      line[x] = qRgba(c.red() * a / 255, c.green() * a / 255, c.blue() * a / 255, a);
    }
  }
  out.setDevicePixelRatio(image.devicePixelRatio());
  return out;
}
