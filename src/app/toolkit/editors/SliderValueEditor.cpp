/*
 * Edits one number with a slider and a small text field side by side. The slider holds the current
 * number in document units: dragging goes from sliderChanged through updateValue to the target,
 * and typing is parsed, put into the slider and then written by the same updateValue. The text is
 * always derived from the slider in updateSliderValue, which holds back while a keystroke is being
 * handled. Rounding and percentage display come from the description, so descriptionDidChange has
 * to run before the first value is shown.
 */
#include "FieldValueEditors.h"
#include "PropertyEditorControls.h"
#include "PropertyEditorView.h"
#include "ToolkitAppearance.h"

#include <cmath>

using namespace MeasurementUnitConversion;

void SliderValueEditor::descriptionDidChange() {
  BaseTextDescriptionValueEditor::descriptionDidChange();
  const QVariantMap& d = valueDescription();
  m_roundValue = d.value(ValueDescriptionKey::RoundValue).toBool();
  const float lo = d.value(ValueDescriptionKey::MinValue).toFloat();
  const float hi = d.value(ValueDescriptionKey::MaxValue).toFloat();
  // A range within 0 to 1 is shown as a percentage, so 0.25 reads 25. Limits absent from the
  // description read as 0.
  m_percentageValue = lo >= 0 && hi <= 1;
  if (m_slider) m_slider->setDoubleRange(lo, hi);
}

void SliderValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  m_slider = new PropertyEditorViewSlider(this);
  m_slider->setShouldConsiderVibrancy(vibrancyFromView());
  m_field = new PropertyEditorViewTextField(this);
  m_field->setAlignment(Qt::AlignCenter);
  m_field->setFont(ToolkitAppearance::systemFont(9));
  m_field->setShouldConsiderVibrancy(vibrancyFromView());
  // Run here because the slider now exists and needs its range before it is given a value.
  descriptionDidChange();
  double v = readValue(true).toFloat();
  if (m_roundValue) v = std::round(v);
  m_slider->setDoubleValue(v);
  // Connected after the starting value is set, so that merely showing the value cannot write it to
  // the target.
  connect(m_slider, &PropertyEditorViewSlider::doubleValueChanged, this, &SliderValueEditor::sliderChanged);
  // A drag is one undo step.
  connect(m_slider, &QSlider::sliderPressed, this, [this] { beginTypingSession(); });
  connect(m_slider, &QSlider::sliderReleased, this, [this] { endTypingSession(); });
  connect(m_field, &QLineEdit::textEdited, this, &SliderValueEditor::controlTextDidChange);
  // The refresh at the end replaces whatever was typed with the formatted slider value.
  connect(m_field, &QLineEdit::editingFinished, this, [this] {
    endTypingSession();
    updateSliderValue();
  });
  updateSliderValue();
  m_slider->show();
  m_field->show();
}

// With a description size of 100 and W at 300, the slider gets x 97 and width 146 and so ends at
// 243; the field runs from 247 to 300, flush with W.
void SliderValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (!m_slider) return;
  const int T = textDescriptionSize();
  const int W = width() - controlRightInset();
  const int r = 22;
  const QRect s(T - 3, 1, qMax(0, W - 54 - T), r - 2);
  m_slider->setGeometry(s);
  const int right = s.x() + s.width();
  m_field->setGeometry(right + 4, s.y() + 4, qMax(0, W - 4 - right), qMax(0, s.height() - 6));
}

void SliderValueEditor::setEnable(bool enabled) {
  if (m_slider) m_slider->setEnabled(enabled);
  if (m_field) m_field->setEnabled(enabled);
  BaseTextDescriptionValueEditor::setEnable(enabled);
}

void SliderValueEditor::sliderChanged() {
  updateValue();
  updateSliderValue();
}

// Writes what the slider holds, rounded if the description asks for it, together with its distance
// from the old value, which must be read before the write.
void SliderValueEditor::updateValue() {
  float v = float(m_slider->doubleValue());
  if (m_roundValue) v = std::round(v);
  const QVariant old = readValue(true);
  const QVariant delta(double(v - old.toFloat()));
  writeValue(QVariant(double(v)), delta, true);
}

void SliderValueEditor::updateSliderValue() {
  if (!m_slider || !m_field) return;
  double v = float(m_slider->doubleValue());
  // Rounding takes precedence over percentage: a rounded value is never multiplied by 100, and
  // controlTextDidChange makes the same choice on the way back.
  if (m_roundValue) v = std::round(v);
  else if (m_percentageValue) v *= 100;
  if (m_controlTextIsChanging) return;
  const QString use = valueDescription().value(ValueDescriptionKey::UsageIdentifier).toString();
  auto* units = propertyEditorView() ? propertyEditorView()->measurementUnitManager() : nullptr;
  convertUnitsToDisplay(units, true, &v, 1, use);
  const QString text = formatNumberForDisplay(units, v, use, onlyInteger());
  if (m_field->text() != text) m_field->setText(text);
  m_field->setAbbreviatedUnit(abbreviatedMeasurementUnit(units, use));
}

void SliderValueEditor::controlTextDidChange() {
  m_controlTextIsChanging = true;
  beginTypingSession();
  const QString use = valueDescription().value(ValueDescriptionKey::UsageIdentifier).toString();
  auto* units = propertyEditorView() ? propertyEditorView()->measurementUnitManager() : nullptr;
  // An emptied field counts as 0 and does not beep.
  const QString text = m_field->text().isEmpty() ? QStringLiteral("0") : m_field->text();
  double v = interpretDoubleFromDisplay(units, text, use, onlyInteger());
  if (v == kUnparsable) {
    beep();
  } else {
    // Undoes updateSliderValue in reverse order, first the unit and then the percentage. In a 0 to
    // 1 range without a unit change, typing 40 gives 0.4.
    convertUnitsToDisplay(units, false, &v, 1, use);
    if (m_percentageValue && !m_roundValue) v *= 0.01;
    m_slider->setDoubleValue(v);
    updateValue();
  }
  m_controlTextIsChanging = false;
}

void SliderValueEditor::valueInTargetDidChange() {
  if (!m_slider) return;
  m_slider->setDoubleValue(readValue(true).toFloat());
  updateSliderValue();
}

QWidget* SliderValueEditor::controlForKeyViewChain() const { return m_field; }

// The pointers are set to null because the other methods test them to see whether the controls
// exist.
void SliderValueEditor::teardown() {
  if (isTornDown()) return;
  delete m_slider;
  m_slider = nullptr;
  delete m_field;
  m_field = nullptr;
  BaseTextDescriptionValueEditor::teardown();
}
