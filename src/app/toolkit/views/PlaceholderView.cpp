/*
 * Shows a wrapped message that ignores the mouse and can fade in over another widget. The width
 * comes from the bounds and the height from measuring the message with the font and wrapping that
 * painting uses; the fitted rectangle then centres the result. Painting applies one alpha to
 * background and text, so the fade animates a single property.
 */
#include "PlaceholderView.h"

#include "Animator.h"
#include "ToolkitAppearance.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <cmath>

QRect toolkitFittedRectInBounds(const QRectF& bounds, const QSizeF& size) {
  if (size.width() <= 0 || size.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0) {
    return QRect(int(bounds.center().x()), int(bounds.center().y()), 0, 0);
  }
  // Capped at 1, so a small size is centred and not enlarged. A size of 200 x 50 in 100 x 100
  // scales by 0.5 to 100 x 50, placed at y 25.
  const double scale = qMin(1.0, qMin(bounds.width() / size.width(), bounds.height() / size.height()));
  const QSizeF s = size * scale;
  const QRectF r(bounds.x() + (bounds.width() - s.width()) / 2, bounds.y() + (bounds.height() - s.height()) / 2, s.width(), s.height());
  // Integral without growing: whole sizes stay as they are, the origin moves down to a whole point.
  return QRect(int(std::floor(r.x())), int(std::floor(r.y())), int(std::ceil(r.width() - 1e-9)), int(std::ceil(r.height() - 1e-9)));
}

PlaceholderView::PlaceholderView(const QRect& frame, const QString& message, QWidget* parent) : QWidget(parent), m_message(message) {
  setGeometry(frame);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

PlaceholderView* PlaceholderView::displayPlaceholderInViewSuperview(QWidget* view, const QString& message) {
  if (!view) return nullptr;
  auto* placeholder = new PlaceholderView(QRect(0, 0, 100, 100), message, view);
  placeholder->setAlphaValue(0);
  placeholder->show();
  auto* fade = new QPropertyAnimation(placeholder, "alphaValue", placeholder);
  // With a duration of 0, start() applies the end value at once and the message appears without a
  // fade.
  fade->setDuration(Animator::animatesInterface() ? 2500 : 0);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  return placeholder;
}

void PlaceholderView::removePlaceholderFromSuperview() {
  hide();
  setParent(nullptr);
  deleteLater();
}

QFont PlaceholderView::font() { return ToolkitAppearance::systemFont(12); }

int PlaceholderView::requiredHeightForWidth(int width) const {
  if (width <= 0 || m_message.isEmpty()) return 0;
  const QFontMetricsF fm(font());
  // The 10000-point height gives the wrapped text room to grow; a measured 29.6 is returned as 29.
  return int(std::trunc(fm.boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignHCenter, m_message).height()));
}

void PlaceholderView::centerInBounds(const QRect& bounds) {
  // Bounds 200 wide leave 168 for the text. At 32 or less the width and height are both 0, and the
  // view collapses to an empty rectangle at the centre.
  const int w = qMax(0, int(std::trunc(bounds.width() - 32.0)));
  const int h = requiredHeightForWidth(w);
  setGeometry(toolkitFittedRectInBounds(bounds, QSizeF(w, h)));
}

void PlaceholderView::centerInCurrentSuperview() {
  if (parentWidget()) centerInBounds(parentWidget()->rect());
}

void PlaceholderView::setMessage(const QString& message) {
  if (message == m_message) return;
  m_message = message;
  update();
}

void PlaceholderView::setBackgroundColor(const QColor& color) {
  if (color == m_background) return;
  m_background = color;
  update();
}

void PlaceholderView::setAlphaValue(double alpha) {
  m_alpha = qBound(0.0, alpha, 1.0);
  update();
}

void PlaceholderView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(m_alpha);
  if (m_background.isValid()) p.fillRect(rect(), m_background);
  p.setFont(font());
  p.setPen(ToolkitAppearance::vibrantSecondaryLabelColor());
  p.drawText(rect(), Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, m_message);
}
