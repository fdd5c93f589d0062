#pragma once
// The colour picker's Touch Bar item: three strips for hue, saturation and brightness of one colour, each
// filled with the colours its positions give and with a knob at the current value. Dragging along a strip
// changes that component and reports the new colour. Points, y down.
//
// The colour is kept as four doubles (not a QColor, whose 16-bit channels would round document colours).

#include <QWidget>
#include <functional>

class ColorPickerViewTouchBarView;

/// One strip; the kinds differ in the colour at a position and in the component they show and set.
class ColorPickerViewTouchBarViewBaseSlideView : public QWidget {
  Q_OBJECT
 public:
  explicit ColorPickerViewTouchBarViewBaseSlideView(ColorPickerViewTouchBarView* pickerView);
  ColorPickerViewTouchBarView* pickerView() const { return m_pickerView; }

  virtual void returnColorValuesForPosition(double position, double* r, double* g, double* b) const {}
  virtual void setCurrentPosition(double position) {}
  virtual double currentPosition() const { return 0; }

  /// The bounds inset by 8 horizontally and 4 vertically.
  QRectF barRect() const;
  /// The position a point gives, clamped to 0…1.
  double positionForPoint(const QPointF& point) const;
  /// The knob's rectangle for the current position.
  QRectF knobRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void panTo(const QPointF& point);
  ColorPickerViewTouchBarView* m_pickerView;
  bool m_dragging = false;
};

class ColorPickerViewTouchBarViewHueSlideView : public ColorPickerViewTouchBarViewBaseSlideView {
  Q_OBJECT
 public:
  using ColorPickerViewTouchBarViewBaseSlideView::ColorPickerViewTouchBarViewBaseSlideView;
  void returnColorValuesForPosition(double position, double* r, double* g, double* b) const override;
  void setCurrentPosition(double position) override;
  double currentPosition() const override;
};

class ColorPickerViewTouchBarViewSaturationSlideView : public ColorPickerViewTouchBarViewBaseSlideView {
  Q_OBJECT
 public:
  using ColorPickerViewTouchBarViewBaseSlideView::ColorPickerViewTouchBarViewBaseSlideView;
  void returnColorValuesForPosition(double position, double* r, double* g, double* b) const override;
  void setCurrentPosition(double position) override;
  double currentPosition() const override;
};

class ColorPickerViewTouchBarViewBrightnessSlideView : public ColorPickerViewTouchBarViewBaseSlideView {
  Q_OBJECT
 public:
  using ColorPickerViewTouchBarViewBaseSlideView::ColorPickerViewTouchBarViewBaseSlideView;
  void returnColorValuesForPosition(double position, double* r, double* g, double* b) const override;
  void setCurrentPosition(double position) override;
  double currentPosition() const override;
};

class ColorPickerViewTouchBarView : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<void(ColorPickerViewTouchBarView* view)>;

  explicit ColorPickerViewTouchBarView(QWidget* parent = nullptr);

  /// An equal colour changes nothing; another redraws the three strips. Never runs the action.
  void setColor(double r, double g, double b, double a);
  QColor color() const;
  double r() const { return m_r; }
  double g() const { return m_g; }
  double b() const { return m_b; }
  double a() const { return m_a; }
  double h() const;
  double s() const;
  double v() const;
  void setR(double r);
  void setG(double g);
  void setB(double b);
  void setA(double a);
  /// Through hue, saturation and value of the current red, green and blue; alpha stays.
  void setH(double h);
  void setS(double s);
  void setV(double v);

  /// Told of every change a drag makes, and when a drag begins and ends.
  void setAction(Action action) { m_action = std::move(action); }
  void setBeginAction(Action action) { m_beginAction = std::move(action); }
  void setEndAction(Action action) { m_endAction = std::move(action); }
  void callActionOnTargetBeauseColorHasBeenChanged();
  void dragDidBegin();
  void dragDidEnd();

  ColorPickerViewTouchBarViewBaseSlideView* hueSliderView() const { return m_hue; }
  ColorPickerViewTouchBarViewBaseSlideView* saturationSliderView() const { return m_saturation; }
  ColorPickerViewTouchBarViewBaseSlideView* brightnessSliderView() const { return m_brightness; }
  /// Redraws of the strips caused by colour changes (for tests).
  int colorChanges() const { return m_colorChanges; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutStrips();
  void setRGB(double r, double g, double b);

  ColorPickerViewTouchBarViewBaseSlideView* m_hue;
  ColorPickerViewTouchBarViewBaseSlideView* m_saturation;
  ColorPickerViewTouchBarViewBaseSlideView* m_brightness;
  double m_r = 0, m_g = 0, m_b = 0, m_a = 1;
  Action m_action;
  Action m_beginAction;
  Action m_endAction;
  int m_colorChanges = 0;
};
