/*
 * Keeps one colour and the controls that edit it in agreement. Input from the wheel and the five
 * sliders ends in the five-argument setH, which stores the colour, hands values and gradients to
 * the controls and then runs the owner's action; a colour set from outside takes the same path
 * without the action. The start and end of a change bypass setH and go straight to the owner. The
 * two buttons change no colour here but pass the request on to the ColorPickerView, if one is set.
 */
#include "ColorPickerColorChooserView.h"

#include "AnchoredFrame.h"
#include "ColorPickerColorChooserColorSliderView.h"
#include "ColorPickerColorChooserColorWheelView.h"
#include "ColorPickerView.h"
#include "Localized.h"
#include "OVColorHelper.h"
#include "ScreenColorSampler.h"
#include "WidgetImages.h"
#include "WindowActivity.h"

#include <QEvent>
#include <QToolButton>

namespace {
constexpr int kButtonSide = 24;

// The frames, y down: the wheel and the lightness slider above four 16-point sliders, the pipette pinned to
// the lower left above them, the dialog button to the upper left.
constexpr AnchoredFrame kWheelFrame{fromNear(4), fromNear(0), fromFar(28), fromFar(68)};
constexpr AnchoredFrame kLightnessFrame{fromFar(20), fromNear(0), fromFar(4), fromFar(68)};
constexpr AnchoredFrame kRedFrame{fromNear(0), fromFar(64), fromFar(0), fromFar(48)};
constexpr AnchoredFrame kGreenFrame{fromNear(0), fromFar(48), fromFar(0), fromFar(32)};
constexpr AnchoredFrame kBlueFrame{fromNear(0), fromFar(32), fromFar(0), fromFar(16)};
constexpr AnchoredFrame kAlphaFrame{fromNear(0), fromFar(16), fromFar(0), fromFar(0)};
// Both buttons lie inside the wheel's frame, so they must be created after the wheel to be stacked
// above it and get their clicks.
constexpr AnchoredFrame kPipetteFrame{fromNear(12), fromFar(100), fromNear(12 + kButtonSide),
                                      fromFar(100 - kButtonSide)};
constexpr AnchoredFrame kDialogButtonFrame{fromNear(12), fromNear(4), fromNear(12 + kButtonSide),
                                           fromNear(4 + kButtonSide)};

QToolButton* imageButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIconSize(QSize(kButtonSide, kButtonSide));
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
  return button;
}
}  // namespace

ColorPickerColorChooserView::ColorPickerColorChooserView(QWidget* parent) : QWidget(parent) {
  m_wheel = new ColorPickerColorChooserColorWheelView(this, this);
  // The sliders share their begin and end callbacks and differ in the handler passed as changed.
  // It is captured by value, since the parameter is gone by the time a slider calls back.
  auto slider = [this](bool horizontal, void (ColorPickerColorChooserView::*changed)()) {
    return new ColorPickerColorChooserColorSliderView(
        horizontal, [this, changed](ColorPickerColorChooserColorSliderView*) { (this->*changed)(); },
        [this](ColorPickerColorChooserColorSliderView*) { sliderWillBeginChange(); },
        [this](ColorPickerColorChooserColorSliderView*) { sliderDidEndChange(); }, this);
  };
  m_lightness = slider(false, &ColorPickerColorChooserView::lightnessSliderChanged);
  m_red = slider(true, &ColorPickerColorChooserView::redSliderChanged);
  m_green = slider(true, &ColorPickerColorChooserView::greenSliderChanged);
  m_blue = slider(true, &ColorPickerColorChooserView::blueSliderChanged);
  m_alpha = slider(true, &ColorPickerColorChooserView::alphaSliderChanged);
  // The two arrays are matched by index, so a new row needs an entry at the same place in both and
  // a higher loop limit.
  const char* labels[] = {"_Red", "_Green", "_Blue", "_Alpha"};
  ColorPickerColorChooserColorSliderView* rows[] = {m_red, m_green, m_blue, m_alpha};
  for (int i = 0; i < 4; ++i) {
    rows[i]->setLabel(Localized(labels[i]));
    rows[i]->setLabelSpacing(60);
  }
  m_pipette = imageButton(this);
  m_pipette->setToolTip(Localized("_ColorPickerColorChooserView_PickFromScreen"));
  connect(m_pipette, &QToolButton::clicked, this, &ColorPickerColorChooserView::pickColorFromScreen);
  // Where the screen cannot be sampled at all there is no pipette.
  m_pipette->setVisible(ScreenColorSampler::capability() != ScreenColorSampler::Capability::None);
  m_dialogButton = imageButton(this);
  m_dialogButton->setToolTip(Localized("_ColorPickerColorChooserView_ShowColorDialog"));
  connect(m_dialogButton, &QToolButton::clicked, this, &ColorPickerColorChooserView::pickColorFromApplePicker);
  updateButtonImages();
  auto* layout = new ExactFrameLayout(this);
  addAnchored(layout, m_wheel, kWheelFrame);
  addAnchored(layout, m_lightness, kLightnessFrame);
  addAnchored(layout, m_red, kRedFrame);
  addAnchored(layout, m_green, kGreenFrame);
  addAnchored(layout, m_blue, kBlueFrame);
  addAnchored(layout, m_alpha, kAlphaFrame);
  addAnchored(layout, m_pipette, kPipetteFrame);
  addAnchored(layout, m_dialogButton, kDialogButtonFrame);
}

ColorPickerColorChooserView::~ColorPickerColorChooserView() = default;

void ColorPickerColorChooserView::setColorPickerView(ColorPickerView* view) { m_colorPickerView = view; }

ColorPickerView* ColorPickerColorChooserView::colorPickerView() const { return m_colorPickerView; }

void ColorPickerColorChooserView::updateButtonImages() {
  const qreal ratio = WindowActivity::backingScaleFactorIfAvailable(this);
  m_pipette->setIcon(WidgetImages::iconNamed(QStringLiteral("ColorPickerPipette"), QSize(kButtonSide, kButtonSide), ratio, true));
  m_dialogButton->setIcon(WidgetImages::iconNamed(QStringLiteral("ColorPickerApplePicker"), QSize(kButtonSide, kButtonSide), ratio, false));
}

void ColorPickerColorChooserView::changeEvent(QEvent* event) {
  // The pipette is a template: a palette change may mean another tint.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) updateButtonImages();
  QWidget::changeEvent(event);
}

void ColorPickerColorChooserView::setH(float h, float s, float v, float a) { setH(h, s, v, a, false); }

// The fields are set first, then the controls, and the action runs last, so that an owner reading
// h(), s(), v() and a() in it gets the new colour. A negative v is itself stored, and so is a;
// just hue and saturation are held back.
void ColorPickerColorChooserView::setH(float h, float s, float v, float a, bool andCallTarget) {
  if (v >= 0) {
    m_h = h;
    m_s = s;
  }
  m_v = v;
  m_a = a;
  m_wheel->setH(m_h, m_s, m_v, m_a);
  // A slider's gradient shows what it would produce with the other components fixed, the colour at
  // its upper end given first. For h 0, s 1, v 0.5 the colour is (0.5, 0, 0): lightness runs
  // between black and (1, 0, 0), green between (0.5, 0, 0) and (0.5, 1, 0).
  const OVRGBComponents c = convertHSVtoRGB(m_h, m_s, m_v);
  const OVRGBComponents dark = convertHSVtoRGB(m_h, m_s, 0);
  const OVRGBComponents bright = convertHSVtoRGB(m_h, m_s, 1);
  m_lightness->setValue(m_v);
  m_lightness->setMaxR(bright.r, bright.g, bright.b, 1, dark.r, dark.g, dark.b, 1);
  m_red->setValue(c.r);
  m_red->setMaxR(1, c.g, c.b, 1, 0, c.g, c.b, 1);
  m_green->setValue(c.g);
  m_green->setMaxR(c.r, 1, c.b, 1, c.r, 0, c.b, 1);
  m_blue->setValue(c.b);
  m_blue->setMaxR(c.r, c.g, 1, 1, c.r, c.g, 0, 1);
  m_alpha->setValue(m_a);
  m_alpha->setMaxR(c.r, c.g, c.b, 1, c.r, c.g, c.b, 0);
  if (andCallTarget) send(m_action);
}

void ColorPickerColorChooserView::send(const Action& action) {
  // An unset action is an empty std::function, and calling that would throw.
  if (action) action(this);
}

void ColorPickerColorChooserView::sliderWillBeginChange() { send(m_willBeginChangingAction); }
void ColorPickerColorChooserView::sliderDidEndChange() { send(m_didEndChangingAction); }
void ColorPickerColorChooserView::colorWheelWillBeginChangingColor() { send(m_willBeginChangingAction); }
void ColorPickerColorChooserView::colorWheelDidEndChangingColor() { send(m_didEndChangingAction); }

void ColorPickerColorChooserView::colorWheelDidChangeColorToH(float h, float s) { setH(h, s, m_v, m_a, true); }

// Hue and saturation are passed on as stored, not worked out from RGB, so a drag down to black and
// back up returns to the same hue.
void ColorPickerColorChooserView::lightnessSliderChanged() { setH(m_h, m_s, m_lightness->value(), m_a, true); }

void ColorPickerColorChooserView::redSliderChanged() { rgbSliderChanged(0, m_red->value()); }
void ColorPickerColorChooserView::greenSliderChanged() { rgbSliderChanged(1, m_green->value()); }
void ColorPickerColorChooserView::blueSliderChanged() { rgbSliderChanged(2, m_blue->value()); }

// No RGB is stored: the components come from the current HSV, one is replaced and the result is
// converted back. From h 0, s 1, v 0.5, which is (0.5, 0, 0), green moved to 0.5 gives (0.5, 0.5,
// 0), thus h 1/6, s 1, v 0.5.
void ColorPickerColorChooserView::rgbSliderChanged(int component, float value) {
  OVRGBComponents c = convertHSVtoRGB(m_h, m_s, m_v);
  (component == 0 ? c.r : component == 1 ? c.g : c.b) = value;
  const OVHSVComponents hsv = convertRGBtoHSV(c.r, c.g, c.b);
  setH(hsv.h, hsv.s, hsv.v, m_a, true);
}

void ColorPickerColorChooserView::alphaSliderChanged() { setH(m_h, m_s, m_v, m_alpha->value(), true); }

void ColorPickerColorChooserView::pickColorFromScreen() {
  // The QPointer turns null when the picker is deleted, and a click then does nothing.
  if (m_colorPickerView) m_colorPickerView->startPickingColorFromColorChooserView(this);
}

void ColorPickerColorChooserView::pickColorFromApplePicker() {
  if (m_colorPickerView) m_colorPickerView->startPickingColorWithApplePicker();
}
