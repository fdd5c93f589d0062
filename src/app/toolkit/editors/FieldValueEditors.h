#pragma once
// Value editors that show one value in a slider, text fields, a checkbox, a text view, a label or a
// headline. Controls occupy x = textDescriptionSize() to the right edge.

#include "BaseValueEditor.h"

class PropertyEditorViewButton;
class PropertyEditorViewSlider;
class PropertyEditorViewTextField;
class PropertyEditorViewTextView;
class QLabel;

/// A number on a slider with its value in a small field; "MinValue" >= 0 and "MaxValue" <= 1 shows percent.
class SliderValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~SliderValueEditor() override { SliderValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Slider"); }
  void buildContent() override;
  void layoutContent() override;
  void setEnable(bool enabled) override;
  void valueInTargetDidChange() override;
  QWidget* controlForKeyViewChain() const override;
  void teardown() override;

  void sliderChanged();
  void updateValue();
  void updateSliderValue();
  void controlTextDidChange();
  PropertyEditorViewSlider* slider() const { return m_slider; }
  PropertyEditorViewTextField* valueField() const { return m_field; }

 protected:
  void descriptionDidChange() override;

 private:
  bool onlyInteger() const { return m_roundValue || m_percentageValue; }
  PropertyEditorViewSlider* m_slider = nullptr;
  PropertyEditorViewTextField* m_field = nullptr;
  bool m_roundValue = false;
  bool m_percentageValue = false;
  bool m_controlTextIsChanging = false;
};

/// Editors made of one or more number fields; the shared typing and refresh rules.
class NumberFieldsValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  void buildContent() override;
  void setEnable(bool enabled) override;
  void valueInTargetDidChange() override;
  QWidget* controlForKeyViewChain() const override;
  QList<QWidget*> controlsForKeyViewChain() const override;
  QWidget* controlForFirstResponder() const override;
  void teardown() override;
  const QList<PropertyEditorViewTextField*>& fields() const { return m_fields; }
  /// Reads the typed text and writes it (bad text: beep, nothing written).
  void controlTextDidChange();
  /// Editing ended: the typing session closes and the text is reformatted from the target.
  void controlTextDidEndEditing();

 protected:
  virtual int fieldCount() const = 0;
  /// Shows the target's value in the fields.
  virtual void showValue() = 0;
  /// Parses the fields and writes; false when some text did not parse.
  virtual bool writeFromFields() = 0;
  QString usage() const { return valueDescription().value(ValueDescriptionKey::UsageIdentifier).toString(); }
  QString formatted(double v) const;
  std::optional<double> parsed(int field) const;
  void setFieldText(int field, const QString& text);
  bool controlTextIsChanging() const { return m_controlTextIsChanging; }

 private:
  QList<PropertyEditorViewTextField*> m_fields;
  bool m_controlTextIsChanging = false;
};

class NumberValueEditor : public NumberFieldsValueEditor {
  Q_OBJECT
 public:
  using NumberFieldsValueEditor::NumberFieldsValueEditor;
  ~NumberValueEditor() override { NumberFieldsValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Number"); }
  double requiredHeightForWidth(double) const override { return 26; }
  void layoutContent() override;

 protected:
  int fieldCount() const override { return 1; }
  void showValue() override;
  bool writeFromFields() override;
};

/// Seconds shown and typed as minutes:seconds:milliseconds ("mm:ss:SSS"); minutes do not wrap at an hour.
class TimeValueEditor : public NumberFieldsValueEditor {
  Q_OBJECT
 public:
  using NumberFieldsValueEditor::NumberFieldsValueEditor;
  ~TimeValueEditor() override { NumberFieldsValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Number"); }
  double requiredHeightForWidth(double) const override { return 24; }
  void layoutContent() override;
  static QString formatSeconds(double seconds);
  static std::optional<double> parseTime(const QString& text);

 protected:
  int fieldCount() const override { return 1; }
  void showValue() override;
  bool writeFromFields() override;
};

class PointValueEditor : public NumberFieldsValueEditor {
  Q_OBJECT
 public:
  using NumberFieldsValueEditor::NumberFieldsValueEditor;
  ~PointValueEditor() override { NumberFieldsValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Point"); }
  double requiredHeightForWidth(double) const override { return 26; }
  void layoutContent() override;

 protected:
  int fieldCount() const override { return 2; }
  void showValue() override;
  bool writeFromFields() override;
};

class RectValueEditor : public NumberFieldsValueEditor {
  Q_OBJECT
 public:
  using NumberFieldsValueEditor::NumberFieldsValueEditor;
  ~RectValueEditor() override { NumberFieldsValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Rect"); }
  void layoutContent() override;

 protected:
  int fieldCount() const override { return 4; }
  void showValue() override;
  bool writeFromFields() override;
};

/// Three components written as a vector value; NormalValueEditor writes the normal kind, without delta.
class VectorValueEditor : public NumberFieldsValueEditor {
  Q_OBJECT
 public:
  using NumberFieldsValueEditor::NumberFieldsValueEditor;
  ~VectorValueEditor() override { NumberFieldsValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Vector"); }
  double requiredHeightForWidth(double) const override { return 26; }
  void layoutContent() override;

 protected:
  int fieldCount() const override { return 3; }
  void showValue() override;
  bool writeFromFields() override;
  virtual bool writesNormal() const { return false; }
};

class NormalValueEditor : public VectorValueEditor {
  Q_OBJECT
 public:
  using VectorValueEditor::VectorValueEditor;

 protected:
  bool writesNormal() const override { return true; }
};

/// A one-line string written on every change of the text.
class StringValueEditor : public NumberFieldsValueEditor {
  Q_OBJECT
 public:
  using NumberFieldsValueEditor::NumberFieldsValueEditor;
  ~StringValueEditor() override { NumberFieldsValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("String"); }
  double requiredHeightForWidth(double) const override { return 26; }
  void layoutContent() override;

 protected:
  int fieldCount() const override { return 1; }
  void showValue() override;
  bool writeFromFields() override;
};

/// Several lines of plain text, read and written by key path.
class TextValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~TextValueEditor() override { TextValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Text"); }
  double requiredHeightForWidth(double) const override { return 80; }
  void buildContent() override;
  void layoutContent() override;
  void valueInTargetDidChange() override;
  QWidget* controlForFirstResponder() const override;
  void teardown() override;
  void textDidChange();
  PropertyEditorViewTextView* textView() const { return m_textView; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PropertyEditorViewTextView* m_textView = nullptr;
  bool m_controlTextIsChanging = false;
  bool m_settingText = false;
};

class BoolValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~BoolValueEditor() override { BoolValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Bool"); }
  double requiredHeightForWidth(double) const override { return 24; }
  /// Almost the whole width: the view's width - 48.
  int textDescriptionSize() const override;
  void buildContent() override;
  void layoutContent() override;
  void setEnable(bool enabled) override;
  void valueInTargetDidChange() override;
  QWidget* controlForKeyViewChain() const override;
  void teardown() override;
  void checkBoxButtonChanged();
  PropertyEditorViewButton* checkBox() const { return m_checkBox; }

 private:
  PropertyEditorViewButton* m_checkBox = nullptr;
};

/// "LabelString", else the string at the key; as tall as its wrapped text.
class LabelValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~LabelValueEditor() override { LabelValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Label"); }
  double requiredHeightForWidth(double width) const override;
  void buildContent() override;
  void layoutContent() override;
  void valueInTargetDidChange() override;
  void teardown() override;
  QString shownText() const;
  QLabel* label() const { return m_label; }

 private:
  QLabel* m_label = nullptr;
};

/// A full-width headline band with 8 points above and below.
class HeadlineValueEditor : public BaseValueEditor {
  Q_OBJECT
 public:
  using BaseValueEditor::BaseValueEditor;
  QString type() const override { return QStringLiteral("Headline"); }
  double requiredHeightForWidth(double) const override { return 26; }
  double ySpacingToPreviousElement() const override { return 8; }
  double ySpacingToNextElement() const override { return 8; }
  float leftAndRightSpacingFactor() const override { return 0; }
  /// The rectangle the text is drawn in (bounds inset by the view's side spacing and 2 vertically).
  QRect textRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void descriptionDidChange() override { update(); }
};
