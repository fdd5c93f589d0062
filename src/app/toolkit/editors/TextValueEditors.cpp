// Text view, checkbox, label and headline editors.
#include "FieldValueEditors.h"
#include "PropertyEditorControls.h"
#include "PropertyEditorView.h"
#include "ToolkitAppearance.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

// ---- text

void TextValueEditor::buildContent() {
  // The order here matters: the stored text goes in before the textChanged connection exists, so
  // filling the view is not taken for typing and writes nothing back to the target.
  BaseTextDescriptionValueEditor::buildContent();
  m_textView = new PropertyEditorViewTextView(this);
  m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_textView->setShouldConsiderVibrancy(vibrancyFromView());
  QPalette pal = m_textView->palette();
  pal.setColor(QPalette::Text, ToolkitAppearance::vibrantLabelColor());
  m_textView->setPalette(pal);
  m_textView->setPlainText(readValue(true).toString());
  // The filter lets eventFilter see the view lose focus, which is what ends a typing session.
  m_textView->installEventFilter(this);
  connect(m_textView, &QPlainTextEdit::textChanged, this, [this] {
    // Text set by valueInTargetDidChange also emits textChanged; the flag keeps it from being
    // written back as if the user had typed it.
    if (!m_settingText) textDidChange();
  });
  m_textView->show();
}

bool TextValueEditor::eventFilter(QObject* watched, QEvent* event) {
  // Every edit calls beginTypingSession, and losing the focus closes the session. The event is
  // still passed on, so the text view handles it as usual.
  if (watched == m_textView && event->type() == QEvent::FocusOut) endTypingSession();
  return BaseTextDescriptionValueEditor::eventFilter(watched, event);
}

void TextValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (m_textView) m_textView->setGeometry(controlFrame(2, 80 - 4));
}

void TextValueEditor::textDidChange() {
  // The flag is up while the value is written. If the write reports back through
  // valueInTargetDidChange, that call returns at once and leaves the text and the cursor alone.
  m_controlTextIsChanging = true;
  beginTypingSession();
  writeValue(QVariant(m_textView->toPlainText()), QVariant(), true);
  m_controlTextIsChanging = false;
}

void TextValueEditor::valueInTargetDidChange() {
  if (!m_textView || m_controlTextIsChanging) return;
  const QString text = readValue(true).toString();
  // Equal text is left alone because setPlainText would reset the cursor and the undo history.
  if (text == m_textView->toPlainText()) return;
  m_settingText = true;
  m_textView->setPlainText(text);
  m_settingText = false;
}

QWidget* TextValueEditor::controlForFirstResponder() const { return m_textView; }

void TextValueEditor::teardown() {
  // Teardown can be asked for more than once, so a repeated call must do nothing.
  if (isTornDown()) return;
  delete m_textView;
  m_textView = nullptr;
  BaseTextDescriptionValueEditor::teardown();
}

// ---- bool

int BoolValueEditor::textDescriptionSize() const {
  const PropertyEditorView* view = propertyEditorView();
  if (!view) return 0;
  // In a form the label stands in the form's label column like the other editors' labels.
  if (view->hasFormColumns()) return view->textDescriptionWidth();
  // Outside a form the label takes all but the last 48 points, the strip in which layoutContent
  // centres the box.
  return qMax(0, view->width() - 48);
}

void BoolValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  m_checkBox = new PropertyEditorViewButton(this);
  m_checkBox->setButtonType(VibrancyButton::ButtonType::Switch);
  m_checkBox->setShouldConsiderVibrancy(vibrancyFromView());
  // Both conversions are needed: the text "true" gives 0 as a number but true as a boolean.
  m_checkBox->setChecked(readValue(false).toDouble() != 0 || readValue(false).toBool());
  // The clicked signal comes only from the user, not from setChecked, so valueInTargetDidChange
  // needs no guard flag as the text editor does.
  connect(m_checkBox, &QAbstractButton::clicked, this, &BoolValueEditor::checkBoxButtonChanged);
  m_checkBox->show();
}

void BoolValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (!m_checkBox) return;
  if (propertyEditorView() && propertyEditorView()->hasFormColumns()) {
    // In a form the box starts the field column, where the fields above start.
    m_checkBox->setGeometry(controlX(), 0, 14, 24);
    return;
  }
  const double T = textDescriptionSize();
  // Centres a 14-point box between the label and the right edge. With T = 252 and a width of 299,
  // x is 268.5; left rounds down to 268 and the right edge 282.5 up to 283, so the box gets 15
  // points and is not clipped.
  const double x = T - 7 + (width() - T) / 2.0;
  const int left = int(std::floor(x));
  m_checkBox->setGeometry(left, 0, int(std::ceil(x + 14)) - left, 24);
}

void BoolValueEditor::setEnable(bool enabled) {
  if (m_checkBox) m_checkBox->setEnabled(enabled);
  BaseTextDescriptionValueEditor::setEnable(enabled);
}

void BoolValueEditor::checkBoxButtonChanged() {
  // Booleans are never written as differences: other selected objects get the same state.
  writeValue(QVariant(m_checkBox->isChecked()), QVariant(), false);
}

void BoolValueEditor::valueInTargetDidChange() {
  if (!m_checkBox) return;
  const QVariant v = readValue(false);
  m_checkBox->setChecked(v.toBool() || v.toDouble() != 0);
}

QWidget* BoolValueEditor::controlForKeyViewChain() const { return m_checkBox; }

void BoolValueEditor::teardown() {
  if (isTornDown()) return;
  delete m_checkBox;
  m_checkBox = nullptr;
  BaseTextDescriptionValueEditor::teardown();
}

// ---- label

QString LabelValueEditor::shownText() const {
  const QVariantMap& d = valueDescription();
  // A label string in the description wins, even an empty one. The target's value is read only
  // without it, and with no key either the label is empty.
  if (d.contains(ValueDescriptionKey::LabelString)) return d.value(ValueDescriptionKey::LabelString).toString();
  if (!valueTargetKey().isEmpty()) return readValue(false).toString();
  return QString();
}

double LabelValueEditor::requiredHeightForWidth(double width) const {
  // Measured at the width the label really gets, so wrapped text is never cut off.
  const int labelWidth = qMax(1, int(width) - 6 - textDescriptionSize());
  const QFontMetrics fm(ToolkitAppearance::systemFont(11));
  const QRect r = fm.boundingRect(QRect(0, 0, labelWidth, 500), Qt::TextWordWrap | Qt::AlignHCenter, shownText());
  // At least one line high, even for empty text, and at most 500, plus 2 points of margin: a line
  // height of 14 and wrapped text of 42 give 44.
  return qMin(500, qMax(fm.height(), r.height())) + 2;
}

void LabelValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  m_label = new QLabel(this);
  m_label->setWordWrap(true);
  m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_label->setFont(ToolkitAppearance::systemFont(11));
  QPalette pal = m_label->palette();
  pal.setColor(QPalette::WindowText, ToolkitAppearance::vibrantLabelColor());
  m_label->setPalette(pal);
  m_label->setText(shownText());
  m_label->show();
}

void LabelValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (!m_label) return;
  const int T = textDescriptionSize();
  m_label->setGeometry(T - 3, 1, qMax(0, width() - 6 - T), qMax(0, int(requiredHeightForWidth(width()))));
}

void LabelValueEditor::valueInTargetDidChange() {
  // Only the text is replaced here; the height is worked out again when the editor is next
  // measured or laid out.
  if (m_label) m_label->setText(shownText());
}

void LabelValueEditor::teardown() {
  if (isTornDown()) return;
  delete m_label;
  m_label = nullptr;
  BaseTextDescriptionValueEditor::teardown();
}

// ---- headline

QRect HeadlineValueEditor::textRect() const {
  const int inset = propertyEditorView() ? propertyEditorView()->leftAndRightSpacing() : 0;
  return rect().adjusted(inset, 2, -inset, -2);
}

void HeadlineValueEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The background covers the whole editor, while the text keeps to the view's side spacing from
  // textRect.
  p.fillRect(rect(), ToolkitAppearance::emphasizedBackgroundColorForLabels());
  const QFont font = ToolkitAppearance::systemFont(18, QFont::Black);
  p.setFont(font);
  p.setPen(ToolkitAppearance::vibrantLabelColor());
  const QRect r = textRect();
  const QString text = valueDescription().value(ValueDescriptionKey::Headline).toString();
  // A title that is too long loses its end to an ellipsis. The width is held at 0 or more because
  // the insets can exceed a narrow editor.
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(text, Qt::ElideRight, qMax(0, r.width())));
}
