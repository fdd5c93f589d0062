// Number, time, point, rectangle and vector editors: fields of numbers typed in place.
#include "FieldValueEditors.h"
#include "OVValues.h"
#include "PropertyEditorControls.h"
#include "PropertyEditorView.h"

#include <QRegularExpression>
#include <cmath>

using namespace MeasurementUnitConversion;

namespace {
// Returns null while the editor belongs to no property view, so the converter handed on to the
// conversion functions can be null.
PropertyEditorUnitConverter* unitsOf(const BaseValueEditor* e) {
  return e->propertyEditorView() ? e->propertyEditorView()->measurementUnitManager() : nullptr;
}

// One number in the document's unit: a "Position" converts like a coordinate, a "Length" like a length.
double convertNumber(const PropertyEditorUnitConverter* units, bool toDisplay, double v, const QString& usage) {
  double pair[2] = {v, v};
  convertUnitsToDisplay(units, toDisplay, pair, 2, usage);
  return pair[0];
}

// A rectangle: its origin as a position and its size as lengths ("Position", "Length"), or both as scales.
void convertRect(const PropertyEditorUnitConverter* units, bool toDisplay, double* v, const QString& usage) {
  if (usage == QLatin1String("Scale")) {
    convertUnitsToDisplay(units, toDisplay, v, 2, usage);
    convertUnitsToDisplay(units, toDisplay, v + 2, 2, usage);
    return;
  }
  if (usage != QLatin1String("Position") && usage != QLatin1String("Length")) return;
  for (int i = 0; i < 4; ++i) v[i] = convertNumber(units, toDisplay, v[i], usage);
}
}  // namespace

// ---- shared fields

void NumberFieldsValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  for (int i = 0; i < fieldCount(); ++i) {
    auto* f = new PropertyEditorViewTextField(this);
    f->setShouldConsiderVibrancy(vibrancyFromView());
    connect(f, &QLineEdit::textEdited, this, &NumberFieldsValueEditor::controlTextDidChange);
    connect(f, &QLineEdit::editingFinished, this, &NumberFieldsValueEditor::controlTextDidEndEditing);
    // Chains each field after the one before it, so Tab walks through them in index order.
    if (!m_fields.isEmpty()) QWidget::setTabOrder(m_fields.last(), f);
    m_fields.append(f);
    f->show();
  }
  showValue();
}

void NumberFieldsValueEditor::setEnable(bool enabled) {
  for (auto* f : std::as_const(m_fields)) f->setEnabled(enabled);
  BaseTextDescriptionValueEditor::setEnable(enabled);
}

// Two guards protect typing. The flag covers notifications caused by the write in
// controlTextDidChange itself. The focus and modified check covers changes that arrive between
// keystrokes, and one such field holds back the refresh of all fields, which then catch up in
// controlTextDidEndEditing.
void NumberFieldsValueEditor::valueInTargetDidChange() {
  // The editor's own typing is never overwritten (no caret jumps); other changes show at once.
  if (m_controlTextIsChanging || m_fields.isEmpty()) return;
  for (auto* f : std::as_const(m_fields)) {
    if (f->hasFocus() && f->isModified()) return;
  }
  showValue();
}

// value(0) gives null instead of failing when there are no fields, as before buildContent or after
// teardown.
QWidget* NumberFieldsValueEditor::controlForKeyViewChain() const { return m_fields.value(0); }
QList<QWidget*> NumberFieldsValueEditor::controlsForKeyViewChain() const { return {m_fields.begin(), m_fields.end()}; }
QWidget* NumberFieldsValueEditor::controlForFirstResponder() const { return m_fields.value(0); }

// The list is cleared right after its fields are deleted, because the layout, display and parsing
// methods take an empty list to mean that there is nothing to touch. A second call returns at
// once.
void NumberFieldsValueEditor::teardown() {
  if (isTornDown()) return;
  qDeleteAll(m_fields);
  m_fields.clear();
  BaseTextDescriptionValueEditor::teardown();
}

// Runs on each keystroke, so the target follows the text while it is typed. Text that cannot be
// read gives a beep and writes nothing, which leaves the target at its last readable value. The
// flag must stay up for the whole write, or the resulting change notification could reformat the
// text under the caret.
void NumberFieldsValueEditor::controlTextDidChange() {
  m_controlTextIsChanging = true;
  beginTypingSession();
  if (!writeFromFields()) beep();
  m_controlTextIsChanging = false;
}

// Closes the session opened by the keystrokes and shows the stored value again, which replaces
// half-typed or unreadable text. The modified marks are cleared by hand because setFieldText skips
// setText when the text is equal, and a mark left behind would make valueInTargetDidChange ignore
// later changes while the field has focus.
void NumberFieldsValueEditor::controlTextDidEndEditing() {
  endTypingSession();
  for (auto* f : std::as_const(m_fields)) f->setModified(false);
  showValue();
}

// Expects a number that is already in the display unit, as NumberValueEditor::showValue prepares
// it.
QString NumberFieldsValueEditor::formatted(double v) const { return formatNumberForDisplay(unitsOf(this), v, usage(), false); }

// Gives the number as typed, still in the display unit; the caller converts it back. A field index
// out of range gives no value, which makes writeFromFields report failure.
std::optional<double> NumberFieldsValueEditor::parsed(int field) const {
  if (field < 0 || field >= m_fields.size()) return std::nullopt;
  return interpretNumberFromDisplay(unitsOf(this), m_fields[field]->text(), usage(), false);
}

void NumberFieldsValueEditor::setFieldText(int field, const QString& text) {
  if (field < 0 || field >= m_fields.size()) return;
  // Setting equal text would still move the caret to the end.
  if (m_fields[field]->text() != text) m_fields[field]->setText(text);
}

// ---- layouts

void NumberValueEditor::layoutContent() {
  NumberFieldsValueEditor::layoutContent();
  if (fields().isEmpty()) return;
  const int r = 26;
  fields()[0]->setGeometry(controlFrame(2, r - 4));
}

void TimeValueEditor::layoutContent() {
  NumberFieldsValueEditor::layoutContent();
  if (fields().isEmpty()) return;
  fields()[0]->setGeometry(controlFrame(2, 24 - 4));
}

void StringValueEditor::layoutContent() {
  NumberFieldsValueEditor::layoutContent();
  if (fields().isEmpty()) return;
  fields()[0]->setGeometry(controlFrame(2, 26 - 4));
}

// Splits the control width into two halves, with the second field starting 4 points into its half.
// With controlX 100 and width 155, the first field spans 100 to 173.5 and becomes x 100, width 74;
// the second spans 181.5 to 255 and becomes x 181, width 74.
void PointValueEditor::layoutContent() {
  NumberFieldsValueEditor::layoutContent();
  if (fields().size() < 2) return;
  const double T = controlX();
  const double H = controlWidth() / 2.0;
  const int r = 26;
  // Rounded outwards to whole points.
  auto outward = [](double x, double w) {
    const double left = std::floor(x), right = std::ceil(x + qMax(0.0, w));
    return std::pair<int, int>(int(left), int(right - left));
  };
  const auto [x0, w0] = outward(T, H - 4);
  const auto [x1, w1] = outward(T + 4 + H, H - 4);
  fields()[0]->setGeometry(x0, 2, w0, r - 4);
  fields()[1]->setGeometry(x1, 2, w1, r - 4);
}

void RectValueEditor::layoutContent() {
  NumberFieldsValueEditor::layoutContent();
  if (fields().size() < 4) return;
  const double Q = controlWidth() / 4.0;
  for (int i = 0; i < 4; ++i) fields()[i]->setGeometry(int(controlX() + i * Q), 2, qMax(0, int(Q - 4)), 22 - 4);
}

void VectorValueEditor::layoutContent() {
  NumberFieldsValueEditor::layoutContent();
  if (fields().size() < 3) return;
  const double V = controlWidth() / 3.0;
  for (int i = 0; i < 3; ++i) fields()[i]->setGeometry(int(controlX() + i * V), 2, qMax(0, int(V - 4)), 26 - 4);
}

// ---- number

void NumberValueEditor::showValue() {
  if (!fields().isEmpty()) fields()[0]->setAbbreviatedUnit(abbreviatedMeasurementUnit(unitsOf(this), usage()));
  const QVariant v = readValue(false);
  if (!v.isValid()) return;  // a missing value leaves the text
  setFieldText(0, formatted(convertNumber(unitsOf(this), true, v.toDouble(), usage())));
}

// The typed number is converted back to the document's unit first, so that the change is measured
// in the same unit as the stored value. The old value has to be read before the write. With 10
// stored and 12.5 typed, in equal units, 12.5 is written with a change of 2.5. A missing old value
// counts as 0.
bool NumberValueEditor::writeFromFields() {
  const auto v = parsed(0);
  if (!v) return false;
  const double now = convertNumber(unitsOf(this), false, *v, usage());
  const double old = readValue(false).toDouble();
  writeValue(QVariant(now), QVariant(double(float(now - old))), false);
  return true;
}

// ---- time

QString TimeValueEditor::formatSeconds(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  const bool negative = seconds < 0;
  // Arithmetic, not a date: whole minutes keep counting past the hour; milliseconds are truncated.
  const qint64 totalMs = qint64(std::floor(std::fabs(seconds) * 1000.0 + 1e-6));
  const qint64 minutes = totalMs / 60000;
  const int secs = int((totalMs / 1000) % 60);
  const int ms = int(totalMs % 1000);
  return QStringLiteral("%1%2:%3:%4")
      .arg(negative && totalMs > 0 ? QStringLiteral("-") : QString())
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(secs, 2, 10, QLatin1Char('0'))
      .arg(ms, 3, 10, QLatin1Char('0'));
}

// Reads the form that formatSeconds writes; all three parts are required. The last part is a count
// of milliseconds and not a decimal fraction: "1:30:5" is 60 + 30 + 0.005 = 90.005 seconds.
// Minutes may exceed 59, seconds may not. A leading minus applies to the whole time.
std::optional<double> TimeValueEditor::parseTime(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^\\s*(-?)(\\d{1,7}):(\\d{1,2}):(\\d{1,3})\\s*$"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const double minutes = m.captured(2).toDouble();
  const int secs = m.captured(3).toInt();
  const int ms = m.captured(4).toInt();
  if (secs > 59) return std::nullopt;
  const double v = minutes * 60 + secs + ms / 1000.0;
  return m.captured(1).isEmpty() ? v : -v;
}

void TimeValueEditor::showValue() {
  const QVariant v = readValue(false);
  if (!v.isValid()) return;
  setFieldText(0, formatSeconds(v.toDouble()));
}

bool TimeValueEditor::writeFromFields() {
  // With no field the empty text fails to match, so nothing is written.
  const auto v = parseTime(fields().value(0) ? fields()[0]->text() : QString());
  if (!v) return false;
  const float nv = float(*v);
  const float old = readValue(false).toFloat();
  writeValue(QVariant(double(nv)), QVariant(double(nv - old)), false);
  return true;
}

// ---- point

namespace {
// Sizes are edited as points (width, height) and written back as sizes.
QPointF pointOf(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<QSizeF>()) return QPointF(v.toSizeF().width(), v.toSizeF().height());
  return v.toPointF();
}
}  // namespace

void PointValueEditor::showValue() {
  const QPointF p = pointOf(readValue(false));
  double xy[2] = {p.x(), p.y()};
  convertUnitsToDisplay(unitsOf(this), true, xy, 2, usage());
  const QString unit = abbreviatedMeasurementUnit(unitsOf(this), usage());
  for (int i = 0; i < 2 && i < fields().size(); ++i) {
    fields()[i]->setAbbreviatedUnit(unit);
    setFieldText(i, formatted(xy[i]));
  }
}

// Both fields must be readable before anything is written, so a half-typed y never changes x
// alone. The pair is converted back together and the change is taken in document units.
bool PointValueEditor::writeFromFields() {
  const auto x = parsed(0), y = parsed(1);
  if (!x || !y) return false;
  double xy[2] = {float(*x), float(*y)};
  convertUnitsToDisplay(unitsOf(this), false, xy, 2, usage());
  const QPointF now(xy[0], xy[1]);
  const QVariant oldValue = readValue(false);
  const QPointF old = pointOf(oldValue);
  // The stored type decides the written type, so that a size stays a size for whoever reads the
  // property next. A missing value is written as a point.
  if (oldValue.metaType() == QMetaType::fromType<QSizeF>()) {
    writeValue(QVariant(QSizeF(now.x(), now.y())), QVariant(QSizeF(now.x() - old.x(), now.y() - old.y())), false);
  } else {
    writeValue(QVariant(now), QVariant(now - old), false);
  }
  return true;
}

// ---- rectangle

void RectValueEditor::showValue() {
  const QVariant v = readValue(false);
  // A value that cannot become a rectangle is shown as four zeros.
  const QRectF r = v.canConvert<QRectF>() ? v.toRectF() : QRectF();
  double values[4] = {r.x(), r.y(), r.width(), r.height()};
  convertRect(unitsOf(this), true, values, usage());
  const QString unit = abbreviatedMeasurementUnit(unitsOf(this), usage());
  for (int i = 0; i < 4 && i < fields().size(); ++i) {
    fields()[i]->setAbbreviatedUnit(unit);
    setFieldText(i, formatted(values[i]));
  }
}

// All four fields must be readable, or nothing is written.
bool RectValueEditor::writeFromFields() {
  double values[4];
  for (int i = 0; i < 4; ++i) {
    const auto v = parsed(i);
    if (!v) return false;
    values[i] = float(*v);
  }
  convertRect(unitsOf(this), false, values, usage());
  const QRectF now(values[0], values[1], values[2], values[3]);
  const QRectF old = readValue(false).toRectF();
  // The change is a difference per component carried in a rectangle, not an area. From (0, 0, 100,
  // 50) to (10, 0, 120, 50) it is (10, 0, 20, 0).
  const QRectF delta(now.x() - old.x(), now.y() - old.y(), now.width() - old.width(), now.height() - old.height());
  writeValue(QVariant(now), QVariant(delta), false);
  return true;
}

// ---- vector and normal

void VectorValueEditor::showValue() {
  const QVariant v = readValue(false);
  float c[3] = {0, 0, 0};
  if (v.metaType() == QMetaType::fromType<OVNormalValue>()) {
    const auto n = v.value<OVNormalValue>();
    c[0] = n.x, c[1] = n.y, c[2] = n.z;
  } else if (v.metaType() == QMetaType::fromType<OVVectorValue>()) {
    const auto n = v.value<OVVectorValue>();
    c[0] = n.x, c[1] = n.y, c[2] = n.z;
  }
  for (int i = 0; i < 3; ++i) setFieldText(i, formatted(c[i]));
}

bool VectorValueEditor::writeFromFields() {
  float c[3];
  for (int i = 0; i < 3; ++i) {
    const auto v = parsed(i);
    if (!v) return false;
    c[i] = float(*v);
  }
  if (writesNormal()) {
    // The engine normalises normals, so a difference means nothing to other objects: written as is.
    writeValue(QVariant::fromValue(OVNormalValue{c[0], c[1], c[2]}), QVariant(), false);
    return true;
  }
  const QVariant oldV = readValue(false);
  // If the stored value is not a vector, the old one counts as zero and the change equals the
  // whole new vector.
  const OVVectorValue old = oldV.metaType() == QMetaType::fromType<OVVectorValue>() ? oldV.value<OVVectorValue>() : OVVectorValue{};
  const OVVectorValue now{c[0], c[1], c[2]};
  writeValue(QVariant::fromValue(now), QVariant::fromValue(OVVectorValue{now.x - old.x, now.y - old.y, now.z - old.z}), false);
  return true;
}

// ---- string

void StringValueEditor::showValue() { setFieldText(0, readValue(false).toString()); }

// Any text is acceptable, the empty one included, so this never reports failure and typing never
// beeps. Text has no meaningful difference, so the change is left empty.
bool StringValueEditor::writeFromFields() {
  if (fields().isEmpty()) return true;
  writeValue(QVariant(fields()[0]->text()), QVariant(), false);
  return true;
}
