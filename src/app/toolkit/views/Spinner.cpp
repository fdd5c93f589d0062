/*
 * Draws a wheel of spokes and moves the brightest one a step per timer tick, so a turn takes about
 * a second. The running timer is itself the animation state: painting reads it to choose between a
 * fading tail and an even, still wheel.
 */
#include "Spinner.h"

#include "ECAppearanceHelper.h"

#include <QPainter>
#include <cmath>

namespace {
constexpr int kSpokes = 12;
}

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_timer.setInterval(1000 / kSpokes);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    m_phase = (m_phase + 1) % kSpokes;
    update();
  });
}

void Spinner::setControlSize(ControlSize size) {
  m_controlSize = size;
  update();
}

void Spinner::startAnimation() {
  // Starting a running QTimer again would restart its interval and delay the next step.
  if (!m_timer.isActive()) m_timer.start();
}

void Spinner::stopAnimation() { m_timer.stop(); }

QSize Spinner::sizeHint() const {
  const int d = m_controlSize == ControlSize::Regular ? 32 : m_controlSize == ControlSize::Small ? 16 : 10;
  return QSize(d, d);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double diameter = std::min<double>(sizeHint().width(), std::min(width(), height()));
  const double outer = diameter / 2, inner = outer * 0.45;
  QColor ink = ECAppearanceHelper::sharedAppearanceHelper()->opaqueLabelColor();
  QPen pen;
  pen.setWidthF(std::max(1.5, diameter / 11));
  pen.setCapStyle(Qt::RoundCap);
  p.translate(width() / 2.0, height() / 2.0);
  for (int i = 0; i < kSpokes; ++i) {
    // The spoke at the phase is the head; the others fade behind it, clockwise.
    const int behind = (m_phase - i + kSpokes) % kSpokes;
    // At phase 0, spoke 0 has alpha 1.0, spoke 11 has 0.93 and spoke 1, eleven behind, has 0.23.
    ink.setAlphaF(float(isAnimating() ? 1.0 - 0.07 * behind : 0.45));
    pen.setColor(ink);
    p.setPen(pen);
    // The quarter turn taken off makes spoke 0 point up.
    const double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
    p.drawLine(QPointF(std::cos(angle) * inner, std::sin(angle) * inner), QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
  }
}
