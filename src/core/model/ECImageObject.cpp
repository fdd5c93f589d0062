/*
 * Keeps a bitmap and its optional mask in fixed pixel formats, next to lazily built PNG bytes of
 * both. Pixels come in two ways: setImageRefFromPlatformImage normalizes a picture and writes it
 * through property keys, while the archive keys hand PNG bytes to storeImageData and
 * storeMaskData. The store methods replace pixels and cached bytes together under m_cacheMutex, so
 * that imageData and maskImageData encode only when the cache is empty. A mask is checked against
 * the current image's pixel size, so the image has to be in place before its mask.
 */
#include "ECImageObject.h"

#include "ECError.h"
#include "ECLocalized.h"
#include "ECUndoManager.h"
#include "ECValueDescription.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace {
constexpr double kStandardSide = 300.0;

QByteArray encodePNG(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Fast zlib settings: saving speed matters more than a few percent of file size.
  image.save(&buffer, "PNG", 80);
  return bytes;
}

// Asks the reader for the size in the PNG header first, so an oversized picture is refused before
// its pixels are decoded. Empty, unreadable and oversized input all give a null image.
QImage decodeLimited(const QByteArray& png) {
  if (png.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > ECLimits::maxImageSide || size.height() > ECLimits::maxImageSide) return {};
  QImage image;
  reader.read(&image);
  return image;
}
}  // namespace

// The pixels are exposed twice: as images for undo and copying, and as PNG bytes for the archive.
// Both pairs of keys end in the same members, so a store method must leave pixels and bytes
// consistent.
const ECClassInfo& ECImageObject::staticClassInfo() {
  using I = ECImageObject;
  static const ECClassInfo* info =
      ECClassBuilder<I>("ECImageObject", &ECBaseObject::staticClassInfo())
          .factory([] { return std::make_shared<ECImageObject>(); })
          .accessor<QImage>(
              "imageRef", [](const I& o) { return o.m_image; }, [](I& o, const QImage& i) { o.storeImage(i); },
              {.flags = ECPropertyUndoable | ECPropertyCopied, .affects = {"hasAnyContentToPreview"}})
          .accessor<QImage>(
              "maskImageRef", [](const I& o) { return o.m_mask; }, [](I& o, const QImage& i) { o.storeMask(i); },
              {.flags = ECPropertyUndoable | ECPropertyCopied})
          // The archive carries the encoded forms; the image must come before its mask.
          .accessor<QByteArray>(
              "imageData", [](const I& o) { return o.imageData(); },
              [](I& o, const QByteArray& b) { o.storeImageData(b); }, {.flags = ECPropertyArchived})
          .accessor<QByteArray>(
              "maskImageData", [](const I& o) { return o.maskImageData(); },
              [](I& o, const QByteArray& b) { o.storeMaskData(b); }, {.flags = ECPropertyArchived})
          .accessor<QSizeF>(
              "naturalSize", [](const I& o) { return o.m_naturalSize; },
              [](I& o, const QSizeF& s) {
                // A negative or non-finite size is dropped and the previous value stays.
                if (std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() >= 0 && s.height() >= 0) {
                  o.m_naturalSize = s;
                }
              },
              {.flags = ECPropertyArchived | ECPropertyCopied})
          .build();
  return *info;
}

ECImageObject::ECImageObject(ECObjectsContainer* container) : ECBaseObject(container) {}

QImage ECImageObject::normalizedImage(const QImage& source) {
  if (source.isNull()) return {};
  QImage image = source;
  // An image without a colour space is taken as it is; only one that names a space other than sRGB
  // is converted.
  if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
  }
  // The longer side decides: with a limit of 16384, a 20000 × 10000 image becomes 16384 × 8192.
  if (image.width() > ECLimits::maxImageSide || image.height() > ECLimits::maxImageSide) {
    image = image.scaled(ECLimits::maxImageSide, ECLimits::maxImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // Done last, so that the result has this format whatever the steps before returned. drawContent
  // reads the pixels as 32-bit values and depends on it.
  if (image.format() != QImage::Format_ARGB32_Premultiplied) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

// A mask of the wrong size becomes null instead of being stretched. The one-byte-per-pixel format
// is what drawContent steps through.
QImage ECImageObject::normalizedMask(const QImage& mask, const QSize& imageSize) {
  if (mask.isNull() || mask.size() != imageSize) return {};
  return mask.format() == QImage::Format_Grayscale8 ? mask : mask.convertToFormat(QImage::Format_Grayscale8);
}

void ECImageObject::setImageRefFromPlatformImage(const QImage& image) {
  const QImage normalized = normalizedImage(image);
  QSizeF natural;
  if (!normalized.isNull()) {
    // Resolution from the source; a scaled-down image keeps the source's size in points.
    // Qt gives images without a stored resolution its 96 dpi default; those count as 72 dpi (pixels = points).
    const int dpmX = image.dotsPerMeterX();
    const bool unset = dpmX <= 0 || dpmX == 3779 || dpmX == 3780;
    const double dpi = unset ? 72.0 : dpmX * 0.0254;
    // A 600 × 400 image at 300 dpi gets the scale 0.24 and a natural size of 144 × 96 points.
    // Resolutions below 1 dpi count as unusable, as they would blow the size up.
    const double scale = (std::isfinite(dpi) && dpi >= 1) ? 72.0 / dpi : 1.0;
    natural = QSizeF(image.width() * scale, image.height() * scale);
  }
  ECUndoGroupGuard group(undoManagerForRegistration());
  setValueForKey(QStringLiteral("naturalSize"), natural);
  setValueForKey(QStringLiteral("imageRef"), normalized);
  // Compared after the new image is stored, since m_image must already be the new one. A mask that
  // no longer fits is cleared inside the same undo group.
  if (!m_mask.isNull() && m_mask.size() != m_image.size()) setMaskImageRef(QImage());
  // An object that already has a size keeps it, so replacing the picture doesn't resize it.
  if (size().isEmpty() && !natural.isEmpty()) setSize(natural);
}

void ECImageObject::setMaskImageRef(const QImage& mask) {
  setValueForKey(QStringLiteral("maskImageRef"), normalizedMask(mask, m_image.size()));
}

// Clearing the PNG bytes makes the next imageData call encode the new pixels; without it the
// archive would get the old picture.
void ECImageObject::storeImage(const QImage& image) {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  m_image = image;
  m_imagePNG.clear();
}

void ECImageObject::storeMask(const QImage& mask) {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  m_mask = normalizedMask(mask, m_image.size());
  m_maskPNG.clear();
}

void ECImageObject::storeImageData(const QByteArray& png) {
  // Decoding runs before the lock is taken, so readers of the cache don't wait for it.
  const QImage image = normalizedImage(decodeLimited(png));
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  // The mark is sticky: a readable image or mask later on doesn't clear it. Empty bytes mean no
  // picture and are no damage.
  m_unreadableData = m_unreadableData || (!png.isEmpty() && image.isNull());
  m_image = image;
  // The bytes read are the encoded form, as long as nothing had to be converted.
  m_imagePNG = image.isNull() ? QByteArray() : png;
  // Falls back to one point per pixel when no natural size is known; one that is already set
  // stays.
  if (m_naturalSize.isEmpty() && !image.isNull()) m_naturalSize = QSizeF(image.size());
}

void ECImageObject::storeMaskData(const QByteArray& png) {
  const QImage decoded = decodeLimited(png);
  const QImage mask = normalizedMask(decoded, m_image.size());
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  // Tests the decoded picture, not the normalized mask: a readable mask of the wrong size is
  // dropped without being reported as damage.
  m_unreadableData = m_unreadableData || (!png.isEmpty() && decoded.isNull());
  m_mask = mask;
  m_maskPNG = mask.isNull() ? QByteArray() : png;
}

QByteArray ECImageObject::imageData() const {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  // Empty bytes stand for "not encoded yet". Without an image they stay empty, and encodePNG
  // returns at once.
  if (m_imagePNG.isEmpty()) m_imagePNG = encodePNG(m_image);
  return m_imagePNG;
}

QByteArray ECImageObject::maskImageData() const {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  if (m_maskPNG.isEmpty()) m_maskPNG = encodePNG(m_mask);
  return m_maskPNG;
}

QString ECImageObject::validationErrorAfterReading() const {
  if (!m_unreadableData) return {};
  return ECLocalizedString(QStringLiteral("_ArchiveError_DamagedImage"));
}

// The target must be an ECImageObject, as the cast is unchecked. Storing pixels in the copy after
// this step would clear these bytes again and cost a new encoding.
void ECImageObject::copyExtraStateInto(ECObject& target) const {
  auto& copy = static_cast<ECImageObject&>(target);
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  // Pixels are shared, so the encoded forms still describe them.
  copy.m_imagePNG = m_imagePNG;
  copy.m_maskPNG = m_maskPNG;
}

QSizeF ECImageObject::naturalSize() const { return m_naturalSize; }

std::optional<QSizeF> ECImageObject::standardSize() const {
  const QSizeF natural = m_naturalSize.isEmpty() ? QSizeF(m_image.size()) : m_naturalSize;
  if (natural.isEmpty()) return std::nullopt;
  // Small images are enlarged too: both 600 × 400 and 30 × 20 give 300 × 200.
  return natural.scaled(kStandardSide, kStandardSide, Qt::KeepAspectRatio);
}

QString ECImageObject::displayName() const { return ECLocalizedString(QStringLiteral("_ObjectName_Image")); }

bool ECImageObject::hasValidMaskRect() const { return !m_image.isNull() && ECBaseObject::hasValidMaskRect(); }

void ECImageObject::drawContent(QPainter& painter) const {
  if (m_image.isNull() || size().isEmpty()) return;
  QImage shown = m_image;
  if (!m_mask.isNull()) {
    // The mask scales the image's alpha: white keeps a pixel, black clears it.
    shown = m_image.copy();
    for (int y = 0; y < shown.height(); ++y) {
      auto* px = reinterpret_cast<QRgb*>(shown.scanLine(y));
      const uchar* m = m_mask.constScanLine(y);
      for (int x = 0; x < shown.width(); ++x) {
        const int a = m[x];
        const QRgb p = px[x];
        // All four channels are scaled alike, which keeps the pixel premultiplied: with a mask
        // value of 128, (200, 100, 50, 255) becomes (100, 50, 25, 128).
        px[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, qAlpha(p) * a / 255);
      }
    }
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Combined with the painter's current transform, so the picture can be drawn from the object's
  // own origin at its own size.
  painter.setTransform(objectToCanvasTransform(), true);
  painter.drawImage(QRectF(QPointF(0, 0), size()), shown);
  painter.restore();
}

QVariantList ECImageObject::propertyEditDictionaries() const {
  QVariantList list = ECBaseObject::propertyEditDictionaries();
  list.append(ECValueDescription::button(*this, "editMask", 7000, "EditImageMaskButtonPlaceholder"));
  return list;
}
