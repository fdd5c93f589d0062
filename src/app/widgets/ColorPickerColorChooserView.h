#pragma once
// The editing surface of the colour picker: a hue and saturation wheel with a vertical lightness slider
// beside it, red, green, blue and alpha sliders below, a pipette that samples the screen and a button for
// the system colour dialog. It holds one colour as hue, saturation, value and alpha (floats 0…1; all -1
// until the first colour is set), keeps its controls in step, and reports to its owner when the user
// begins to change the colour, at every step and when the change ends. It knows no documents.
//
// Layout for a frame of W × H, y down: wheel (4, 0, W − 32, H − 68), lightness slider (W − 20, 0, 16,
// H − 68), the red, green, blue and alpha sliders in rows of 16 along the bottom, the pipette 100 points
// above the bottom at the left and the dialog button at the top left.

#include <QPointer>
#include <QWidget>
#include <functional>

class ColorPickerColorChooserColorSliderView;
class ColorPickerColorChooserColorWheelView;
class ColorPickerView;
class QToolButton;

class ColorPickerColorChooserView : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<void(ColorPickerColorChooserView* chooser)>;

  explicit ColorPickerColorChooserView(QWidget* parent = nullptr);
  ~ColorPickerColorChooserView() override;

  /// Shows a colour without telling the owner (the colour changed elsewhere).
  void setH(float h, float andS, float andV, float andA);
  /// A negative v keeps the previous hue and saturation; with andCallTarget the owner's action runs.
  void setH(float h, float andS, float andV, float andA, bool andCallTarget);
  float h() const { return m_h; }
  float s() const { return m_s; }
  float v() const { return m_v; }
  float a() const { return m_a; }

  /// The owner that handles the pipette and the dialog button (not owned).
  void setColorPickerView(ColorPickerView* view);
  ColorPickerView* colorPickerView() const;
  void setAction(Action action) { m_action = std::move(action); }
  void setWillBeginChangingAction(Action action) { m_willBeginChangingAction = std::move(action); }
  void setDidEndChangingAction(Action action) { m_didEndChangingAction = std::move(action); }

  ColorPickerColorChooserColorWheelView* colorWheelView() const { return m_wheel; }
  ColorPickerColorChooserColorSliderView* lightnessSlider() const { return m_lightness; }
  ColorPickerColorChooserColorSliderView* redSlider() const { return m_red; }
  ColorPickerColorChooserColorSliderView* greenSlider() const { return m_green; }
  ColorPickerColorChooserColorSliderView* blueSlider() const { return m_blue; }
  ColorPickerColorChooserColorSliderView* alphaSlider() const { return m_alpha; }
  QToolButton* pickColorFromScreenButton() const { return m_pipette; }
  QToolButton* pickColorFromApplePickerButton() const { return m_dialogButton; }

  // Reports of the subviews.
  void sliderWillBeginChange();
  void sliderDidEndChange();
  void colorWheelWillBeginChangingColor();
  void colorWheelDidEndChangingColor();
  void colorWheelDidChangeColorToH(float h, float andS);
  void lightnessSliderChanged();
  void redSliderChanged();
  void greenSliderChanged();
  void blueSliderChanged();
  void alphaSliderChanged();

  /// The pipette and the dialog button.
  void pickColorFromScreen();
  void pickColorFromApplePicker();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rgbSliderChanged(int component, float value);
  void send(const Action& action);
  void updateButtonImages();

  ColorPickerColorChooserColorWheelView* m_wheel;
  ColorPickerColorChooserColorSliderView* m_lightness;
  ColorPickerColorChooserColorSliderView* m_red;
  ColorPickerColorChooserColorSliderView* m_green;
  ColorPickerColorChooserColorSliderView* m_blue;
  ColorPickerColorChooserColorSliderView* m_alpha;
  QToolButton* m_pipette;
  QToolButton* m_dialogButton;
  QPointer<ColorPickerView> m_colorPickerView;
  Action m_action;
  Action m_willBeginChangingAction;
  Action m_didEndChangingAction;
  float m_h = -1;
  float m_s = -1;
  float m_v = -1;
  float m_a = -1;
};
