#pragma once
// A bitmap image with an optional mask. The image is kept premultiplied ARGB32 in sRGB; archives store it
// (and the mask) as PNG resources, encoded once and reused until the image changes.

#include "ECBaseObject.h"

#include <QImage>
#include <mutex>

class ECImageObject : public ECBaseObject {
  EC_CLASS_INFO
 public:
  explicit ECImageObject(ECObjectsContainer* container = nullptr);

  /// Sets the image (converted, scaled down to fit 16384 px per side when larger); undoable. An object
  /// without a size takes the image's natural size.
  void setImageRefFromPlatformImage(const QImage& image);
  QImage imageRef() const { return m_image; }
  /// 8-bit mask of the image's pixel size, or a null image; a mask of another size is ignored.
  QImage maskImageRef() const { return m_mask; }
  void setMaskImageRef(const QImage& mask);
  /// The image's size in points at its stored resolution (72 dpi when it has none).
  QSizeF naturalSize() const;

  /// The natural size fitted into 300 × 300 pt, keeping proportions; none without an image.
  std::optional<QSizeF> standardSize() const override;
  QString displayName() const override;
  bool hasValidMaskRect() const override;
  void drawContent(QPainter& painter) const override;
  QVariantList propertyEditDictionaries() const override;

  QString validationErrorAfterReading() const override;

  /// PNG bytes of the image and the mask, cached between saves (the archived form).
  QByteArray imageData() const;
  QByteArray maskImageData() const;

  /// Converts to the stored format and limits; null for unusable input.
  static QImage normalizedImage(const QImage& image);
  static QImage normalizedMask(const QImage& mask, const QSize& imageSize);

 protected:
  void copyExtraStateInto(ECObject& target) const override;

 private:
  void storeImage(const QImage& image);
  void storeMask(const QImage& mask);
  void storeImageData(const QByteArray& png);
  void storeMaskData(const QByteArray& png);

  QImage m_image;
  QImage m_mask;
  QSizeF m_naturalSize;
  // Encoded forms, filled lazily; guarded because copies and archives may read from worker threads.
  mutable std::mutex m_cacheMutex;
  mutable QByteArray m_imagePNG;
  mutable QByteArray m_maskPNG;
  bool m_unreadableData = false;
};

using ECImageObjectRef = ECRef<ECImageObject>;
