/*
 * Draws twelve fading spokes and moves the brightest one on with a timer that runs between
 * startAnimation and stopAnimation.
 */
#include "MakerServicesSpinner.h"

#include <QPainter>

MakerServicesSpinner::MakerServicesSpinner(QWidget* parent) : QWidget(parent) {
  m_timer.setInterval(80);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    // Twelve steps of 80 ms make a turn of 0.96 s.
    m_step = (m_step + 1) % 12;
    update();
  });
  hide();
}

void MakerServicesSpinner::startAnimation() {
  show();
  m_timer.start();
}

void MakerServicesSpinner::stopAnimation() {
  m_timer.stop();
  hide();
}

void MakerServicesSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(width() / 2.0, height() / 2.0);
  const qreal radius = qMin(width(), height()) / 2.0;
  QColor color = palette().color(QPalette::WindowText);
  for (int i = 0; i < 12; ++i) {
    // Spoke m_step is the faintest at 0.15; the one before it gets 11 / 11 and full opacity.
    color.setAlphaF(0.15 + 0.85 * (((i - m_step + 12) % 12) / 11.0));
    p.setPen(QPen(color, qMax(1.5, radius / 6), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
    p.rotate(30);
  }
}
