/*
 * Draws an image scaled to fit and cross-fades from the old contents to the new ones. setImage
 * keeps what was on show, swaps the image and, when animating, restarts an animation that moves
 * one fade value from 0 to 1; paintEvent draws the old contents with the remaining opacity and the
 * new ones with the fade. Without an image, a rendered outline takes its place on the same path,
 * so fading to or from it needs no extra case.
 */
#include "FadingImageView.h"

#include "Animator.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

FadingImageView::FadingImageView(QWidget* parent) : QWidget(parent) {
  m_fadeAnimation = new QVariantAnimation(this);
  m_fadeAnimation->setStartValue(0.0);
  m_fadeAnimation->setEndValue(1.0);
  m_fadeAnimation->setDuration(250);
  connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_fade = v.toDouble();
    update();
  });
  // The old image is released once the fade ends; stop() does not emit finished, so a restart
  // keeps the newly stored one.
  connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] { m_previousContents = QImage(); });
  updatePlaceholder();
}

QImage FadingImageView::currentContents() const { return m_image.isNull() ? m_placeholder : m_image; }

void FadingImageView::setImage(const QImage& image) {
  if (image == m_image && image.cacheKey() == m_image.cacheKey()) return;
  // Must come before the assignment and updatePlaceholder, which clears the outline once an image
  // is set.
  m_previousContents = currentContents();
  m_image = image;
  updatePlaceholder();
  if (Animator::animatesInterface() && isVisible()) {
    m_fade = 0;
    m_fadeAnimation->stop();
    m_fadeAnimation->start();
  } else {
    m_fade = 1;
    m_previousContents = QImage();
  }
  update();
}

void FadingImageView::setDisplayPlaceholderIfNoImageIsPresent(bool on) {
  if (on == m_displayPlaceholder) return;
  m_displayPlaceholder = on;
  updatePlaceholder();
}

QImage FadingImageView::placeholderImage() const {
  const double scale = WindowAdditions::backingScaleFactorIfAvailable(this);
  const QSize px(qMax(1, int(width() * scale)), qMax(1, int(height() * scale)));
  QImage img(px, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  // The outline is inset by 4 on each side, so at 8 or less nothing would be left to draw.
  if (width() <= 8 || height() <= 8) return img;
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = ToolkitAppearance::lineArtworkColor();
  c.setAlphaF(0.3f);
  QPen pen(c, scale == 1.0 ? 2.0 : 1.5);
  pen.setDashPattern({1.0, 1.0});  // 2 on, 2 off for the pen's width
  p.setPen(pen);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), height()).adjusted(4, 4, -4, -4), 4, 4);
  p.drawPath(path);
  return img;
}

void FadingImageView::updatePlaceholder() {
  if (!m_image.isNull()) {
    m_placeholder = QImage();
    return;
  }
  m_placeholder = placeholderImage();
  update();
}

void FadingImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updatePlaceholder();
}

void FadingImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  auto draw = [&](const QImage& img, double opacity) {
    if (img.isNull() || opacity <= 0) return;
    const QSizeF size = img.deviceIndependentSize();
    if (size.isEmpty()) return;
    // The smaller ratio makes the whole image fit: 200 by 100 in a 100 by 100 view gives 0.5, so
    // 100 by 50, centred at y 25.
    const double s = qMin(width() / size.width(), height() / size.height());
    const QSizeF fitted = size * s;
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    p.setOpacity(opacity);
    p.drawImage(target, img);
  };
  draw(m_previousContents, 1.0 - m_fade);
  draw(currentContents(), m_fade);
}
