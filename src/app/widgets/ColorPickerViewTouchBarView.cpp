/*
 * Draws a hue, a saturation and a brightness strip side by side and lets a left-button drag along
 * any of them edit one shared colour. A press or move goes through panTo, which turns the x
 * coordinate into a position, hands it to the strip's setCurrentPosition and then runs the owner's
 * action. The owner stores only red, green, blue and alpha: hue, saturation and value are computed
 * from those on each read, and each write is converted back to them. The strips read the owner
 * while painting, so one colour change repaints all three.
 */
#include "ColorPickerViewTouchBarView.h"

#include "OVColorHelper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
OVRGBComponents hsv(double h, double s, double v) { return convertHSVtoRGB(float(h), float(s), float(v)); }
}  // namespace

// --- Strips ------------------------------------------------------------------------------------------------

ColorPickerViewTouchBarViewBaseSlideView::ColorPickerViewTouchBarViewBaseSlideView(ColorPickerViewTouchBarView* pickerView)
    : QWidget(pickerView), m_pickerView(pickerView) {
  // Only a starting size: the owner's layoutStrips sets the real geometry.
  resize(300, 50);
}

QRectF ColorPickerViewTouchBarViewBaseSlideView::barRect() const { return QRectF(rect()).adjusted(8, 4, -8, -4); }

// In a strip 300 wide the bar runs from 8 to 292, so x = 150 gives 142 / 284 = 0.5, and x = 2 is
// clamped to 0.
double ColorPickerViewTouchBarViewBaseSlideView::positionForPoint(const QPointF& point) const {
  const QRectF bar = barRect();
  // A strip of width 16 or less has no bar left after the insets, and dividing by its width would
  // give no usable position.
  if (bar.width() <= 0) return 0;
  return std::clamp((point.x() - bar.left()) / bar.width(), 0.0, 1.0);
}

// The knob is 8 wide and centred on the position. In a strip 300 wide it spans 4 to 12 at position
// 0 and 288 to 296 at position 1, so the bar's inset keeps it inside the widget.
QRectF ColorPickerViewTouchBarViewBaseSlideView::knobRect() const {
  const QRectF bar = barRect();
  return QRectF(bar.left() - 4 + currentPosition() * bar.width(), 2, 8, height() - 4);
}

void ColorPickerViewTouchBarViewBaseSlideView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF bar = barRect();
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(bar, 4, 4);
  p.setClipPath(clip);
  // One column per unit of width, each asked of the subclass; the clip rounds the outer corners.
  for (int x = int(bar.left()); x < bar.right(); ++x) {
    double r = 0, g = 0, b = 0;
    returnColorValuesForPosition((x - bar.left()) / bar.width(), &r, &g, &b);
    p.fillRect(QRectF(x, bar.top(), 1, bar.height()), QColor::fromRgbF(float(r), float(g), float(b)));
  }
  // The clip must go before the knob is drawn, because the knob reaches 4 beyond the bar at the
  // ends and 2 above and below it.
  p.restore();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF knob = knobRect();
  QColor shadow(Qt::black);
  shadow.setAlphaF(0.25);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(shadow, 1));
  p.drawRoundedRect(knob.translated(2, 0), 4, 4);
  p.setPen(QPen(Qt::white, 2));
  p.drawRoundedRect(knob, 4, 4);
}

// The colour is set first, so the action already reads the new one from the owner.
void ColorPickerViewTouchBarViewBaseSlideView::panTo(const QPointF& point) {
  setCurrentPosition(positionForPoint(point));
  m_pickerView->callActionOnTargetBeauseColorHasBeenChanged();
}

void ColorPickerViewTouchBarViewBaseSlideView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_dragging = true;
  // Announced before panTo, so the begin action still sees the colour from before the drag.
  m_pickerView->dragDidBegin();
  panTo(event->position());
}

void ColorPickerViewTouchBarViewBaseSlideView::mouseMoveEvent(QMouseEvent* event) {
  // Qt keeps sending moves to the pressed widget when the pointer leaves it; positionForPoint then
  // holds the value at the nearer end.
  if (m_dragging) panTo(event->position());
}

void ColorPickerViewTouchBarViewBaseSlideView::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button during a drag does not end it, which keeps begin and end calls
  // paired.
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  m_dragging = false;
  m_pickerView->dragDidEnd();
}

void ColorPickerViewTouchBarViewHueSlideView::returnColorValuesForPosition(double position, double* r, double* g, double* b) const {
  const OVRGBComponents c = hsv(position, 1, 1);
  *r = c.r;
  *g = c.g;
  *b = c.b;
}
void ColorPickerViewTouchBarViewHueSlideView::setCurrentPosition(double position) { pickerView()->setH(position); }
double ColorPickerViewTouchBarViewHueSlideView::currentPosition() const { return pickerView()->h(); }

void ColorPickerViewTouchBarViewSaturationSlideView::returnColorValuesForPosition(double position, double* r, double* g, double* b) const {
  // Value is held at 1, so a dark current colour does not darken this strip.
  const OVRGBComponents c = hsv(pickerView()->h(), position, 1);
  *r = c.r;
  *g = c.g;
  *b = c.b;
}
void ColorPickerViewTouchBarViewSaturationSlideView::setCurrentPosition(double position) { pickerView()->setS(position); }
double ColorPickerViewTouchBarViewSaturationSlideView::currentPosition() const { return pickerView()->s(); }

void ColorPickerViewTouchBarViewBrightnessSlideView::returnColorValuesForPosition(double position, double* r, double* g, double* b) const {
  // Uses the current hue and saturation, so this strip's colours change when either of the other
  // two is dragged.
  const OVRGBComponents c = hsv(pickerView()->h(), pickerView()->s(), position);
  *r = c.r;
  *g = c.g;
  *b = c.b;
}
void ColorPickerViewTouchBarViewBrightnessSlideView::setCurrentPosition(double position) { pickerView()->setV(position); }
double ColorPickerViewTouchBarViewBrightnessSlideView::currentPosition() const { return pickerView()->v(); }

// --- The item's view ---------------------------------------------------------------------------------------

ColorPickerViewTouchBarView::ColorPickerViewTouchBarView(QWidget* parent) : QWidget(parent) {
  m_hue = new ColorPickerViewTouchBarViewHueSlideView(this);
  m_saturation = new ColorPickerViewTouchBarViewSaturationSlideView(this);
  m_brightness = new ColorPickerViewTouchBarViewBrightnessSlideView(this);
  // The strips are created first because layoutStrips uses all three without a null check.
  resize(100, 30);
}

void ColorPickerViewTouchBarView::resizeEvent(QResizeEvent*) { layoutStrips(); }

void ColorPickerViewTouchBarView::layoutStrips() {
  const int w = width();
  const int h = height();
  // For a width of 100, d is 20: hue covers 0 to 44, saturation 52 to 72 and brightness 80 to 100.
  const int d = int(0.2 * w);
  // The hue strip takes the rest, with gaps of 8 between the strips; the other two a truncated fifth of the
  // width each, a split no box layout's stretch reproduces to the point.
  m_hue->setGeometry(0, 0, w - 16 - 2 * d, h);
  m_saturation->setGeometry(w - 8 - 2 * d, 0, d, h);
  m_brightness->setGeometry(w - d, 0, d, h);
}

void ColorPickerViewTouchBarView::setColor(double r, double g, double b, double a) {
  // An exact comparison, with no tolerance: the smallest difference counts as a change.
  if (r == m_r && g == m_g && b == m_b && a == m_a) return;
  m_r = r;
  m_g = g;
  m_b = b;
  m_a = a;
  ++m_colorChanges;
  m_hue->update();
  m_saturation->update();
  m_brightness->update();
}

QColor ColorPickerViewTouchBarView::color() const { return QColor::fromRgbF(float(m_r), float(m_g), float(m_b), float(m_a)); }

double ColorPickerViewTouchBarView::h() const { return convertRGBtoHSV(float(m_r), float(m_g), float(m_b)).h; }
double ColorPickerViewTouchBarView::s() const { return convertRGBtoHSV(float(m_r), float(m_g), float(m_b)).s; }
double ColorPickerViewTouchBarView::v() const { return convertRGBtoHSV(float(m_r), float(m_g), float(m_b)).v; }

void ColorPickerViewTouchBarView::setR(double r) {
  if (r != m_r) setColor(r, m_g, m_b, m_a);
}
void ColorPickerViewTouchBarView::setG(double g) {
  if (g != m_g) setColor(m_r, g, m_b, m_a);
}
void ColorPickerViewTouchBarView::setB(double b) {
  if (b != m_b) setColor(m_r, m_g, b, m_a);
}
void ColorPickerViewTouchBarView::setA(double a) {
  if (a != m_a) setColor(m_r, m_g, m_b, a);
}

// Sets one channel at a time, so a single call can raise m_colorChanges by up to three: going from
// 0, 0, 0 to 1, 1, 1 counts three. Qt merges the repeated update() calls into fewer paints.
void ColorPickerViewTouchBarView::setRGB(double r, double g, double b) {
  setR(r);
  setG(g);
  setB(b);
}

void ColorPickerViewTouchBarView::setH(double h) {
  // All components are read before setRGB starts, because each channel it writes changes what h(),
  // s() and v() return.
  const OVHSVComponents c = convertRGBtoHSV(float(m_r), float(m_g), float(m_b));
  const OVRGBComponents rgb = hsv(h, c.s, c.v);
  setRGB(rgb.r, rgb.g, rgb.b);
}

void ColorPickerViewTouchBarView::setS(double s) {
  const OVHSVComponents c = convertRGBtoHSV(float(m_r), float(m_g), float(m_b));
  const OVRGBComponents rgb = hsv(c.h, s, c.v);
  setRGB(rgb.r, rgb.g, rgb.b);
}

void ColorPickerViewTouchBarView::setV(double v) {
  const OVHSVComponents c = convertRGBtoHSV(float(m_r), float(m_g), float(m_b));
  const OVRGBComponents rgb = hsv(c.h, c.s, v);
  setRGB(rgb.r, rgb.g, rgb.b);
}

void ColorPickerViewTouchBarView::callActionOnTargetBeauseColorHasBeenChanged() {
  if (m_action) m_action(this);
}

void ColorPickerViewTouchBarView::dragDidBegin() {
  if (m_beginAction) m_beginAction(this);
}

void ColorPickerViewTouchBarView::dragDidEnd() {
  if (m_endAction) m_endAction(this);
}
