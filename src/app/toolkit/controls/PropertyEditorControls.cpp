/*
 * Draws and drives the controls of a property editor: a text field that doubles as a label, a
 * multi-line text view and a slider over a range of doubles. Both text controls turn off the stock
 * frame and base colour, paint a rounded background themselves and then let the base class draw
 * the text on top. That background depends on whether the window is active, so each has an
 * observer that repaints it. The slider keeps its exact value apart from the integer position of
 * its knob.
 */
#include "PropertyEditorControls.h"

#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
// The field's background sits one point lower than its frame, like the platform's bezel.
QPainterPath roundedFieldPath(const QRectF& bounds) {
  // The top moves down by one and the height shrinks by one, so the bottom edge stays put: a frame
  // 22 high gives a shape from 1 to 22.
  const QRectF r(bounds.x(), bounds.y() + 1, bounds.width(), qMax<qreal>(0, bounds.height() - 1));
  QPainterPath path;
  path.addRoundedRect(r, 3, 3);
  return path;
}

void fillRoundedField(QPainter& p, const QRectF& bounds, const QColor& color) { p.fillPath(roundedFieldPath(bounds), color); }
}  // namespace

PropertyEditorViewTextField::PropertyEditorViewTextField(QWidget* parent) : VibrancyTextField(parent) {
  setFrame(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  setPalette(pal);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  m_windowState = new WindowStateObserver(this, [this] { update(); });
}

// Once a label, the field lets clicks through to whatever lies beneath, and paintEvent() draws the
// text itself.
void PropertyEditorViewTextField::configureAsLabel(Qt::Alignment alignment, int pointSize) {
  m_isLabel = true;
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAlignment(alignment);
  setFont(ToolkitAppearance::systemFont(pointSize));
  update();
}

void PropertyEditorViewTextField::setAbbreviatedUnit(const QString& unit) {
  if (unit == m_unit) return;
  m_unit = unit;
  updateMargins();
  update();
}

void PropertyEditorViewTextField::setCustomBackgroundColor(const QColor& color) {
  if (color == m_customBackground) return;
  m_customBackground = color;
  update();
}

void PropertyEditorViewTextField::setLabelTextColor(const QColor& color) {
  m_labelColor = color;
  QPalette pal = palette();
  pal.setColor(QPalette::Text, color);
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
  update();
}

QFont PropertyEditorViewTextField::fontForAbbreviatedUnit() const {
  return ToolkitAppearance::systemFont(9);
}

QSizeF PropertyEditorViewTextField::sizeOfAbbreviatedUnit() const {
  if (m_unit.isEmpty()) return {};
  const QFontMetricsF fm(fontForAbbreviatedUnit());
  // The unit is centred in this width, which leaves 2 points on either side. A unit 10.3 wide
  // gives 14.3, which updateMargins() rounds up to 15.
  return QSizeF(fm.horizontalAdvance(m_unit) + 4, fm.height());
}

QPainterPath PropertyEditorViewTextField::focusRingPath() const { return roundedFieldPath(QRectF(rect())); }

// Reads the Active group explicitly, so the ring keeps its colour whatever state the widget is in.
QColor PropertyEditorViewTextField::focusRingColor() const {
  QColor ring = palette().color(QPalette::Active, QPalette::Highlight);
  ring.setAlphaF(0.8f);
  return ring;
}

void PropertyEditorViewTextField::updateMargins() {
  // The edited text never runs under the unit.
  setTextMargins(0, 0, int(std::ceil(sizeOfAbbreviatedUnit().width())), 0);
}

void PropertyEditorViewTextField::paintEvent(QPaintEvent* event) {
  {
    // This painter must end before the base class opens its own on the same widget, hence the
    // enclosing block.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds = rect();
    if (m_customBackground.isValid()) p.fillRect(bounds, m_customBackground);
    if (isBezeled()) {
      fillRoundedField(p, bounds, ToolkitAppearance::opaqueBackgroundColorForTextFields(WindowAdditions::windowIsInActiveState(this)));
      // The frame is off (the rounded background is the field), so the focus shows as a ring of its own
      // along that shape, drawn inside the field: the editors leave no room around it.
      if (hasFocus()) {
        // A pen 2 wide reaches 1 to each side of its path, so this inset puts the ring's outer
        // edge exactly on the field's edge.
        const qreal inset = 1;
        p.setPen(QPen(focusRingColor(), 2));
        p.setBrush(Qt::NoBrush);
        QPainterPath ring;
        const QRectF r = focusRingPath().boundingRect().adjusted(inset, inset, -inset, -inset);
        ring.addRoundedRect(r, 3, 3);
        p.drawPath(ring);
      }
    }
    const QSizeF unit = sizeOfAbbreviatedUnit();
    if (!unit.isEmpty()) {
      // Being 2 shorter at the bottom raises the centred unit by 1 point.
      const QRectF unitArea(bounds.right() - unit.width(), bounds.y(), unit.width(), qMax<qreal>(0, bounds.height() - 2));
      p.setFont(fontForAbbreviatedUnit());
      p.setPen(ToolkitAppearance::textFieldAdditionalInformationLabelColor());
      p.drawText(unitArea, Qt::AlignCenter, m_unit);
    }
    if (m_isLabel) {
      const QRectF textArea(bounds.x() + 1, bounds.y(), qMax<qreal>(0, bounds.width() - unit.width() - 2), bounds.height());
      p.setFont(font());
      p.setPen(m_labelColor.isValid() ? m_labelColor : ToolkitAppearance::vibrantLabelColor());
      const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, int(textArea.width()));
      // Only the horizontal part of the alignment counts; top and bottom are masked out in favour
      // of vertical centring.
      p.drawText(textArea, int(alignment() | Qt::AlignVCenter) & ~int(Qt::AlignTop | Qt::AlignBottom), shown);
      // Going on to the base class would draw the text a second time.
      return;
    }
  }
  VibrancyTextField::paintEvent(event);
}

PropertyEditorViewTextView::PropertyEditorViewTextView(QWidget* parent) : VibrancyTextView(parent) {
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(0, 0, 0, 0);
  document()->setDocumentMargin(5);  // about 4 horizontally and 6 vertically in the platform's metrics
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  setPalette(pal);
  m_windowState = new WindowStateObserver(this, [this] { viewport()->update(); });
}

void PropertyEditorViewTextView::paintEvent(QPaintEvent* event) {
  {
    // A scroll area's content is painted on its viewport, so the background goes there too.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedField(p, viewport()->rect(),
                     ToolkitAppearance::opaqueBackgroundColorForTextFields(WindowAdditions::windowIsInActiveState(this)));
  }
  VibrancyTextView::paintEvent(event);
}

PropertyEditorViewSlider::PropertyEditorViewSlider(QWidget* parent) : VibrancySlider(parent) {
  setRange(0, kSteps);
  setTracking(true);
  connect(this, &QSlider::valueChanged, this, [this](int steps) {
    // Moves made by setDoubleValue() stop here; others turn the step into a value, so halfway
    // along 0 to 200 reports 100.
    if (m_settingFromCode) return;
    const double span = m_max - m_min;
    m_value = span > 0 ? m_min + span * double(steps) / kSteps : m_min;
    emit doubleValueChanged(m_value);
  });
}

int PropertyEditorViewSlider::toSteps(double v) const {
  const double span = m_max - m_min;
  // An empty range has one position only, and this also avoids dividing by zero.
  if (!(span > 0)) return 0;
  return int(std::lround((v - m_min) / span * kSteps));
}

void PropertyEditorViewSlider::setDoubleRange(double minimum, double maximum) {
  if (!std::isfinite(minimum)) minimum = 0;
  // The maximum never ends up below the minimum, as qBound() requires: 10 to 5 becomes 10 to 10.
  if (!std::isfinite(maximum) || maximum < minimum) maximum = minimum;
  m_min = minimum;
  m_max = maximum;
  // Clamps the current value to the new range and moves the knob, without emitting
  // doubleValueChanged().
  setDoubleValue(m_value);
}

void PropertyEditorViewSlider::setDoubleValue(double value) {
  if (!std::isfinite(value)) value = m_min;
  m_value = qBound(m_min, value, m_max);
  // setValue() emits valueChanged() before it returns. Without the flag the handler would replace
  // the exact value with one rounded to a step and report it as a change.
  m_settingFromCode = true;
  setValue(toSteps(m_value));
  m_settingFromCode = false;
}
