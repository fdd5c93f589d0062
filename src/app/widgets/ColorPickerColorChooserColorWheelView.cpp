#include "ColorPickerColorChooserColorWheelView.h"

#include "ColorPickerColorChooserView.h"
#include "OVColorHelper.h"
#include "OVGeometryHelper.h"
#include "WindowActivity.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr float kGreySnap = 0.05f;

inline int byte(float value) { return int(std::clamp(value * 255.0f, 0.0f, 255.0f)); }

// One premultiplied wheel pixel. The colour is convertHSVtoRGB's, written as v·((1 − s) + s·C(h)) with C
// the fully saturated colour of the hue, for inputs already in range: a call per pixel would make the
// bitmap three times slower, and a lightness drag remakes it at every step.
inline QRgb wheelPixel(float hue, float s, float v, float alpha) {
  float sector = hue * 6.0f;
  if (sector >= 6.0f) sector -= 6.0f;
  const int i = std::clamp(int(sector), 0, 5);
  const float f = sector - float(i);
  float c[3];
  switch (i) {
    case 0: c[0] = 1; c[1] = f; c[2] = 0; break;
    case 1: c[0] = 1 - f; c[1] = 1; c[2] = 0; break;
    case 2: c[0] = 0; c[1] = 1; c[2] = f; break;
    case 3: c[0] = 0; c[1] = 1 - f; c[2] = 1; break;
    case 4: c[0] = f; c[1] = 0; c[2] = 1; break;
    default: c[0] = 1; c[1] = 0; c[2] = 1 - f; break;
  }
  const float base = v * (1 - s);
  const float scale = v * s;
  return qRgba(byte((base + scale * c[0]) * alpha), byte((base + scale * c[1]) * alpha), byte((base + scale * c[2]) * alpha), byte(alpha));
}
}  // namespace

ColorWheelValue getColorWheelValue(int side, int x, int y) {
  const int half = qMax(1, side / 2);
  // y grows downward here; the wheel's angle is counter-clockwise on screen, so up is a positive dy.
  float dx = float(x - half) / float(half);
  float dy = float(half - y) / float(half);
  float d = std::sqrt(dx * dx + dy * dy);
  ColorWheelValue value;
  if (d == 0.0f) {
    value.hueDefined = false;
    return value;
  }
  if (d > 1.0f) {
    dx /= d;
    dy /= d;
    d = 1.0f;
  }
  value.saturation = d;
  const float turn = float(std::acos(std::clamp(dx / d, -1.0f, 1.0f)) / kTwoPi);
  value.hue = dy < 0 ? 1.0f - turn : turn;
  if (value.hue >= 1.0f) value.hue = 0.0f;
  return value;
}

void drawColorChooserKnob(QPainter& p, const QPointF& centre, qreal diameter) {
  QColor halo(Qt::white);
  halo.setAlphaF(0.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(halo, 4));
  p.drawEllipse(centre, diameter / 2, diameter / 2);
  p.setPen(QPen(Qt::black, 1));
  p.drawEllipse(centre, diameter / 2, diameter / 2);
}

ColorPickerColorChooserColorWheelView::ColorPickerColorChooserColorWheelView(ColorPickerColorChooserView* chooser, QWidget* parent)
    : QWidget(parent), m_chooser(chooser) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ColorPickerColorChooserColorWheelView::setH(float h, float s, float v, float a) {
  m_h = h;
  m_s = s;
  m_v = v;
  m_a = a;
  update();
}

QRectF ColorPickerColorChooserColorWheelView::rectForColorWheel() const {
  const QRectF bounds(rect());
  return OVGeometryHelper::fittedRectInBounds(bounds, QSizeF(bounds.width(), bounds.width()));
}

QImage ColorPickerColorChooserColorWheelView::colorWheelImageForSize(const QSizeF& size, qreal scale, float v) {
  const int n = int(size.width() * scale);
  if (n <= 0) return QImage();
  QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return QImage();
  image.fill(Qt::transparent);
  // Each pixel is sampled at its centre, so the wheel is symmetric and every pixel whose centre lies on or
  // beyond the rim stays transparent. The angle is worked out once for the four pixels that mirror each
  // other across the two axes; only the colour conversion runs per pixel.
  const float half = float(n) / 2.0f;
  const float points = float(size.width());
  const float opaqueUpTo = 1.0f - 2.0f / points;
  const float inverseHalf = 1.0f / half;
  v = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
  for (int r = 0; r < (n + 1) / 2; ++r) {
    // y grows upward in the wheel, downward in memory: row r is above the centre, n − 1 − r below.
    const float y = (half - (float(r) + 0.5f)) * inverseHalf;
    auto* above = reinterpret_cast<QRgb*>(image.scanLine(r));
    auto* below = reinterpret_cast<QRgb*>(image.scanLine(n - 1 - r));
    for (int j = n / 2; j < n; ++j) {
      const float x = (float(j) + 0.5f - half) * inverseHalf;
      const float d = std::sqrt(x * x + y * y);
      if (d >= 1.0f) break;  // further right is further out
      const float turn = d > 0 ? float(std::acos(std::clamp(x / d, -1.0f, 1.0f)) / kTwoPi) : 0.0f;
      const float alpha = d <= opaqueUpTo ? 1.0f : (1.0f - d) * points / 2.0f;
      const int mirrored = n - 1 - j;
      above[j] = wheelPixel(turn, d, v, alpha);
      above[mirrored] = wheelPixel(0.5f - turn, d, v, alpha);
      below[mirrored] = wheelPixel(0.5f + turn, d, v, alpha);
      below[j] = wheelPixel(turn > 0 ? 1.0f - turn : 0.0f, d, v, alpha);
    }
  }
  image.setDevicePixelRatio(scale);
  return image;
}

void ColorPickerColorChooserColorWheelView::updateColorWheelImageIfNeeded() {
  const QRectF square = rectForColorWheel();
  const qreal scale = WindowActivity::backingScaleFactorIfAvailable(this);
  if (!m_image.isNull() && m_imageV == m_v && m_imageScale == scale && m_imageSize == square.size()) return;
  m_imageV = m_v;
  m_imageScale = scale;
  m_imageSize = square.size();
  m_image = colorWheelImageForSize(square.size(), scale, qMax(0.0f, m_v));
  ++m_imageBuilds;
}

QPointF ColorPickerColorChooserColorWheelView::knobCenter() const {
  const QRectF square = rectForColorWheel();
  const QPointF c = square.center();
  const double angle = kTwoPi * double(m_h);
  // Counter-clockwise on screen: up is minus y.
  QPointF knob(c.x() + double(m_s) * square.width() / 2 * std::cos(angle), c.y() - double(m_s) * square.height() / 2 * std::sin(angle));
  if (!std::isfinite(knob.x()) || !std::isfinite(knob.y())) knob = c;
  return QPointF(std::round(knob.x()), std::round(knob.y()));
}

void ColorPickerColorChooserColorWheelView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  updateColorWheelImageIfNeeded();
  const QRectF square = rectForColorWheel();
  if (!m_image.isNull()) p.drawImage(square, m_image);
  drawColorChooserKnob(p, knobCenter(), 10);
}

void ColorPickerColorChooserColorWheelView::setColorFromEventPoint(const QPointF& point, Qt::KeyboardModifiers modifiers) {
  const QRectF square = rectForColorWheel();
  const double w = square.width();
  if (w <= 0) return;
  QPointF local = point - square.topLeft();
  const QPointF centre(w / 2, w / 2);
  const double radius = w / 2;
  const QPointF offset = local - centre;
  const double distance = std::hypot(offset.x(), offset.y());
  if (distance > radius) local = centre + offset * (radius / distance);
  const ColorWheelValue value = getColorWheelValue(int(w), int(local.x()), int(local.y()));
  // At the exact centre the direction says nothing: the previous hue stays (any hue gives the same grey).
  const float hue = value.hueDefined ? value.hue : qMax(0.0f, m_h);
  float saturation = value.saturation;
  if (!(modifiers & Qt::ControlModifier) && saturation < kGreySnap) saturation = 0;
  m_h = hue;
  m_s = saturation;
  if (m_chooser) m_chooser->colorWheelDidChangeColorToH(hue, saturation);
}

void ColorPickerColorChooserColorWheelView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_mouseIsDown = true;
  if (m_chooser) m_chooser->colorWheelWillBeginChangingColor();
  setColorFromEventPoint(event->position(), event->modifiers());
}

void ColorPickerColorChooserColorWheelView::mouseMoveEvent(QMouseEvent* event) {
  if (m_mouseIsDown) setColorFromEventPoint(event->position(), event->modifiers());
}

void ColorPickerColorChooserColorWheelView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_mouseIsDown || event->button() != Qt::LeftButton) return;
  if (m_chooser) m_chooser->colorWheelDidEndChangingColor();
  m_mouseIsDown = false;
}
