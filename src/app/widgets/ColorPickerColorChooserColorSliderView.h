#pragma once
// One gradient slider of the colour chooser: a rounded track from its minimum colour to its maximum colour
// with a round knob at the value (0…1). Horizontal sliders leave room for a label at the left and show the
// value × 255 at the right; a press on that number opens a small field to type it. Points, y down.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

class ColorPickerColorChooserColorSliderView : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<void(ColorPickerColorChooserColorSliderView* slider)>;

  /// action runs after every change by the user; begin and end around each press (may be empty).
  ColorPickerColorChooserColorSliderView(bool isHorizontal, Action action, Action beginAction, Action endAction, QWidget* parent = nullptr);
  ~ColorPickerColorChooserColorSliderView() override;

  bool isHorizontal() const { return m_isHorizontal; }
  float value() const { return m_value; }
  /// Ignores the current value and a value that is not a number; otherwise stores, redraws and, unless the
  /// typed number is being applied, writes the number into an open field.
  void setValue(float value);
  /// The track's colours at value 1 and at value 0.
  void setMaxR(float maxR, float andMaxG, float andMaxB, float andMaxA, float andMinR, float andMinG, float andMinB, float andMinA);
  QColor maxColor() const;
  QColor minColor() const;
  void setLabel(const QString& label);
  QString label() const { return m_label; }
  void setLabelSpacing(int spacing);
  int labelSpacing() const { return m_labelSpacing; }

  /// The value a point gives (clamped to 0…1; not a number gives 0).
  float valueForPoint(const QPointF& point) const;
  /// The knob's centre for the current value.
  QPointF knobCenter() const;
  QRectF trackRect() const;
  /// Sets the value from a point and tells the target; at a press on a horizontal slider's number, opens
  /// the field instead.
  void setNewValueWithPointFromEvent(const QPointF& point, bool isMouseDown);

  void addNumericTextField();
  void forceRemoveNumericTextField();
  QLineEdit* numericValueTextField() const { return m_field; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void numericTextChanged(const QString& text);
  QString valueText() const;

  bool m_isHorizontal;
  Action m_action;
  Action m_beginAction;
  Action m_endAction;
  float m_value = 0;
  float m_max[4] = {1, 1, 1, 1};
  float m_min[4] = {0, 0, 0, 1};
  QString m_label;
  int m_labelSpacing = 0;
  QPointer<QLineEdit> m_field;
  bool m_numericTextFieldIsChanging = false;
  bool m_mouseIsDown = false;
};
