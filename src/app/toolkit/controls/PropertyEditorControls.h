#pragma once
// The controls value editors are made of: a field that can show a unit abbreviation inside its right edge,
// a plain-text view, a button that knows its editor, and a slider over a floating-point range.

#include "VibrancyControls.h"

#include <QPainterPath>
#include <QPointer>

class WindowStateObserver;

/// An input field, or with configureAsLabel() a one-line label that truncates in the middle.
class PropertyEditorViewTextField : public VibrancyTextField {
  Q_OBJECT
 public:
  explicit PropertyEditorViewTextField(QWidget* parent = nullptr);

  /// Label look: not editable, not focusable, no field background; alignment of the text.
  void configureAsLabel(Qt::Alignment alignment, int pointSize);
  bool isLabel() const { return m_isLabel; }
  bool isBezeled() const { return !m_isLabel; }

  void setAbbreviatedUnit(const QString& unit);
  QString abbreviatedUnit() const { return m_unit; }
  void setCustomBackgroundColor(const QColor& color);
  QColor customBackgroundColor() const { return m_customBackground; }
  void setLabelTextColor(const QColor& color);

  QFont fontForAbbreviatedUnit() const;
  /// Zero without a unit, else the unit's size in its font widened by 4 (points).
  QSizeF sizeOfAbbreviatedUnit() const;
  /// The outline of the focus ring: the field's rounded background shape (radius 3, one point lower).
  QPainterPath focusRingPath() const;
  /// The colour the ring of a focused input field is drawn in.
  QColor focusRingColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateMargins();
  QString m_unit;
  QColor m_customBackground;
  QColor m_labelColor;
  bool m_isLabel = false;
  WindowStateObserver* m_windowState = nullptr;
};

/// Plain text with a rounded field background that follows the window's active state.
class PropertyEditorViewTextView : public VibrancyTextView {
  Q_OBJECT
 public:
  explicit PropertyEditorViewTextView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WindowStateObserver* m_windowState = nullptr;
};

/// A button that remembers the value editor it belongs to (not owned), for action receivers.
class PropertyEditorViewButton : public VibrancyButton {
  Q_OBJECT
 public:
  explicit PropertyEditorViewButton(QWidget* parent = nullptr) : VibrancyButton(parent) {}
  QObject* associatedValueEditor() const { return m_editor; }
  void setAssociatedValueEditor(QObject* editor) { m_editor = editor; }

 private:
  QPointer<QObject> m_editor;
};

/// A horizontal slider over [minimum, maximum] in doubles; values set from outside are held in range.
class PropertyEditorViewSlider : public VibrancySlider {
  Q_OBJECT
 public:
  explicit PropertyEditorViewSlider(QWidget* parent = nullptr);
  void setDoubleRange(double minimum, double maximum);
  double doubleMinimum() const { return m_min; }
  double doubleMaximum() const { return m_max; }
  void setDoubleValue(double value);
  double doubleValue() const { return m_value; }

 signals:
  /// The user moved the slider (continuous).
  void doubleValueChanged(double value);

 private:
  static constexpr int kSteps = 10000;
  int toSteps(double v) const;
  double m_min = 0;
  double m_max = 1;
  double m_value = 0;
  bool m_settingFromCode = false;
};
