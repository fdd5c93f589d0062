/*
 * Renders a named SVG resource centred on a transparent image and, for icons, optionally tints it.
 */
#include "WidgetImages.h"

#include "ECAppearanceHelper.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace WidgetImages {
QImage imageNamed(const QString& name, const QSize& size, qreal pixelRatio) {
  QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
  if (!renderer.isValid() || size.isEmpty()) return QImage();
  // A ratio of zero or less counts as 1.
  const qreal ratio = pixelRatio > 0 ? pixelRatio : 1;
  QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Scaled down proportionally, never up beyond its own size.
  QSizeF drawn = renderer.defaultSize();
  // Sizes here are in pixels: a 16 x 16 drawing asked for at 32 x 32 and ratio 2 is drawn at 32 x
  // 32 in the middle of a 64 x 64 image.
  drawn.scale(QSizeF(image.size()).boundedTo(drawn * ratio), Qt::KeepAspectRatio);
  renderer.render(&p, QRectF(QPointF((image.width() - drawn.width()) / 2, (image.height() - drawn.height()) / 2), drawn));
  p.end();
  image.setDevicePixelRatio(ratio);
  return image;
}

QIcon iconNamed(const QString& name, const QSize& size, qreal pixelRatio, bool tinted) {
  QImage image = imageNamed(name, size, pixelRatio);
  if (image.isNull()) return QIcon();
  if (tinted) {
    const qreal ratio = image.devicePixelRatio();
    image = ECAppearanceHelper::sharedAppearanceHelper()->tintPlatformImageAccordingToGeneralTint(image);
    // Set again, as the tinted image need not carry the ratio over.
    image.setDevicePixelRatio(ratio);
  }
  return QIcon(QPixmap::fromImage(image));
}
}  // namespace WidgetImages
