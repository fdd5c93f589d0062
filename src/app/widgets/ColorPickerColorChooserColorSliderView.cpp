/*
 * Draws a gradient track with a knob and turns presses, drags and typed numbers into a value. A
 * press runs the begin action, then either opens the number field or sets the value and runs the
 * change action; moves go on setting it until the release runs the end action. Typing runs the
 * change action alone. setValue calls no action, so an owner can push a value in without hearing
 * it back. Drawing and hit testing use the same insets, so trackRect, knobCenter and valueForPoint
 * must change together.
 */
#include "ColorPickerColorChooserColorSliderView.h"

#include "AnchoredFrame.h"
#include "ColorPickerColorChooserColorWheelView.h"
#include "ECAppearanceHelper.h"
#include "ToolkitAppearance.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
constexpr int kNumberWidth = 28;
constexpr int kNumberHitWidth = 20;
// The typed number's field covers the drawn value at the right end.
constexpr AnchoredFrame kNumberFieldFrame{fromFar(kNumberWidth), fromNear(0), fromFar(0), fromFar(0)};

// Expects red, green, blue, alpha within 0…1, which setMaxR ensures for both stored colours.
QColor colorOf(const float c[4]) { return QColor::fromRgbF(c[0], c[1], c[2], c[3]); }
}  // namespace

ColorPickerColorChooserColorSliderView::ColorPickerColorChooserColorSliderView(bool isHorizontal, Action action,
                                                                               Action beginAction, Action endAction,
                                                                               QWidget* parent)
    : QWidget(parent),
      m_isHorizontal(isHorizontal),
      m_action(std::move(action)),
      m_beginAction(std::move(beginAction)),
      m_endAction(std::move(endAction)) {
  // addNumericTextField casts layout() to this type, so the widget must keep this layout.
  new ExactFrameLayout(this);
}

ColorPickerColorChooserColorSliderView::~ColorPickerColorChooserColorSliderView() = default;

void ColorPickerColorChooserColorSliderView::setValue(float value) {
  // NaN never equals anything, so it would pass the equality test each time and later reach the
  // integer conversion in valueText, which has no defined result for it.
  if (std::isnan(value) || value == m_value) return;
  m_value = value;
  update();
  // While the user types, the field keeps its own text: typing 300 stores 1.0 but must not rewrite
  // the field under the cursor.
  if (!m_numericTextFieldIsChanging && m_field) m_field->setText(valueText());
}

void ColorPickerColorChooserColorSliderView::setMaxR(float maxR, float maxG, float maxB, float maxA, float minR, float minG, float minB,
                                                      float minA) {
  const float max[4] = {maxR, maxG, maxB, maxA};
  const float min[4] = {minR, minG, minB, minA};
  for (int i = 0; i < 4; ++i) {
    // NaN is replaced first because std::clamp would let it through.
    m_max[i] = std::clamp(std::isnan(max[i]) ? 0.0f : max[i], 0.0f, 1.0f);
    m_min[i] = std::clamp(std::isnan(min[i]) ? 0.0f : min[i], 0.0f, 1.0f);
  }
  update();
}

QColor ColorPickerColorChooserColorSliderView::maxColor() const { return colorOf(m_max); }
QColor ColorPickerColorChooserColorSliderView::minColor() const { return colorOf(m_min); }

void ColorPickerColorChooserColorSliderView::setLabel(const QString& label) {
  m_label = label;
  update();
}

void ColorPickerColorChooserColorSliderView::setLabelSpacing(int spacing) {
  m_labelSpacing = spacing;
  update();
}

QRectF ColorPickerColorChooserColorSliderView::trackRect() const {
  const qreal w = width();
  const qreal t = height();
  // Keeps 32 points free at the right for the number. With width 200 and label spacing 40 the
  // track runs from x 40 to 168.
  if (m_isHorizontal) return QRectF(m_labelSpacing, t / 2 - 6, w - 32 - m_labelSpacing, 12);
  return QRectF(w / 2 - 6, 0, 12, t);
}

QPointF ColorPickerColorChooserColorSliderView::knobCenter() const {
  const qreal w = width();
  const qreal t = height();
  const qreal v = std::clamp(double(m_value), 0.0, 1.0);
  // The 44 is the 32 points at the right plus 6 at each end of the track, so the knob's centre
  // stays inside it: with width 200 and label spacing 40 it moves from x 46 to 162.
  if (m_isHorizontal) return QPointF(m_labelSpacing + 6 + v * (w - 44 - m_labelSpacing), t / 2);
  // Value grows upward: 0 at the bottom end, 1 at the top.
  return QPointF(w / 2, t - 6 - v * (t - 12));
}

// The inverse of knobCenter. With width 200 and label spacing 40, x 104 gives (104 − 46) / 116 =
// 0.5. When the usable length is zero the division is not finite, and the answer is 0.
float ColorPickerColorChooserColorSliderView::valueForPoint(const QPointF& point) const {
  const qreal w = width();
  const qreal t = height();
  const double v = m_isHorizontal ? (point.x() - 6 - m_labelSpacing) / (w - 44 - m_labelSpacing) : (t - 6 - point.y()) / (t - 12);
  if (!std::isfinite(v)) return 0;
  return float(std::clamp(v, 0.0, 1.0));
}

void ColorPickerColorChooserColorSliderView::setNewValueWithPointFromEvent(const QPointF& point, bool isMouseDown) {
  // Only a press opens the field; a drag that runs into the number area goes on setting the value,
  // clamped to 1. With width 200 the zone starts beyond x 180, narrower than the 28 points the
  // number is drawn in.
  if (isMouseDown && m_isHorizontal && point.x() > width() - kNumberHitWidth) {
    addNumericTextField();
    return;
  }
  setValue(valueForPoint(point));
  if (m_action) m_action(this);
}

// Truncates rather than rounds: 0.5 gives 127.5 and shows 127.
QString ColorPickerColorChooserColorSliderView::valueText() const { return QString::number(int(m_value * 255)); }

void ColorPickerColorChooserColorSliderView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = trackRect();
  QLinearGradient gradient;
  if (m_isHorizontal) {
    gradient.setStart(track.left(), 0);
    gradient.setFinalStop(track.right(), 0);
  } else {
    // Runs from bottom to top, so the minimum colour lies where knobCenter puts value 0.
    gradient.setStart(0, track.bottom());
    gradient.setFinalStop(0, track.top());
  }
  gradient.setColorAt(0, minColor());
  gradient.setColorAt(1, maxColor());
  QPainterPath path;
  path.addRoundedRect(track, 6, 6);
  p.fillPath(path, gradient);

  drawColorChooserKnob(p, QPointF(std::round(knobCenter().x()), std::round(knobCenter().y())), 6);

  const QColor text = ECAppearanceHelper::sharedAppearanceHelper()->opaqueSecondaryLabelColor();
  p.setPen(text);
  if (!m_label.isEmpty()) {
    p.setFont(ToolkitAppearance::systemFont(10));
    const QRectF labelRect(6, 1, m_labelSpacing, height() - 2);
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(labelRect.width())));
  }
  // An open field takes the place of the drawn number, so the two never overlap.
  if (m_isHorizontal && !m_field) {
    p.setFont(ToolkitAppearance::systemFont(8));
    p.drawText(QRectF(width() - kNumberWidth, 2, kNumberWidth, height() - 4), Qt::AlignCenter, valueText());
  }
}

void ColorPickerColorChooserColorSliderView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_mouseIsDown = true;
  // Runs before the value changes, so the owner can still read the old one. It also runs for a
  // press that only opens the field, and the release then runs the end action.
  if (m_beginAction) m_beginAction(this);
  setNewValueWithPointFromEvent(event->position(), true);
}

void ColorPickerColorChooserColorSliderView::mouseMoveEvent(QMouseEvent* event) {
  // With the field open, moves are ignored; otherwise a slight movement after pressing the number
  // would change the value.
  if (m_mouseIsDown && !m_field) setNewValueWithPointFromEvent(event->position(), false);
}

void ColorPickerColorChooserColorSliderView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_mouseIsDown || event->button() != Qt::LeftButton) return;
  if (m_endAction) m_endAction(this);
  m_mouseIsDown = false;
}

void ColorPickerColorChooserColorSliderView::addNumericTextField() {
  if (m_field) return;
  auto* field = new QLineEdit(this);
  m_field = field;
  field->setFrame(false);
  field->setAlignment(Qt::AlignCenter);
  field->setFont(ToolkitAppearance::systemFont(8));
  addAnchored(static_cast<ExactFrameLayout*>(layout()), field, kNumberFieldFrame);
  field->setText(valueText());
  field->selectAll();
  connect(field, &QLineEdit::textEdited, this, &ColorPickerColorChooserColorSliderView::numericTextChanged);
  // Return or loss of focus ends the typing. The value was already applied at each edit, so
  // nothing is left to store here.
  connect(field, &QLineEdit::editingFinished, this, &ColorPickerColorChooserColorSliderView::forceRemoveNumericTextField);
  field->show();
  field->setFocus(Qt::OtherFocusReason);
  update();
}

void ColorPickerColorChooserColorSliderView::numericTextChanged(const QString& text) {
  bool ok = false;
  const int typed = text.trimmed().toInt(&ok);
  // Text that is not a number changes nothing; a number outside 0…255 is limited to it.
  if (!ok) return;
  // Tells setValue to leave the field's text alone, also when the action calls setValue again on
  // this slider. Typing 51 stores 51 / 255 = 0.2.
  m_numericTextFieldIsChanging = true;
  setValue(float(std::clamp(typed, 0, 255)) / 255.0f);
  if (m_action) m_action(this);
  m_numericTextFieldIsChanging = false;
}

void ColorPickerColorChooserColorSliderView::forceRemoveNumericTextField() {
  if (!m_field) return;
  QLineEdit* field = m_field;
  // Cleared and disconnected before hiding, because hiding a focused field can make it emit
  // editingFinished again and re-enter this method.
  m_field = nullptr;
  field->disconnect(this);
  field->hide();
  // The field may be ending inside its own signal: it goes once that is done.
  field->deleteLater();
  update();
}
