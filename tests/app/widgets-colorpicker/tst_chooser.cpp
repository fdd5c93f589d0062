// The colour chooser: the wheel's point-to-colour function (y down), its bitmap and cache, the grey snap,
// the sliders' geometry and typed numbers, and the chooser keeping hue and saturation where a colour does
// not define them.
#include "ColorPickerColorChooserColorSliderView.h"
#include "ColorPickerColorChooserColorWheelView.h"
#include "ColorPickerColorChooserView.h"
#include "OVColorHelper.h"
#include "ScreenColorSampler.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

// The checks work from the inside out: first the pure function that turns a point into hue and
// saturation, then the wheel view and its bitmap, then a single slider, and last the whole chooser
// with its layout. Qt Test runs a slot once per row of the slot with the same name and _data, and
// the row's columns come back through QFETCH. The tests build their own views and mostly call the
// view's methods directly instead of sending events, so positions are exact. What outlives a test
// is the screen sampler's capability override, which the last test takes back.
class TestChooser : public QObject {
  Q_OBJECT
 private slots:
  // With side 200 the centre is (100, 100) and the radius 100. Hue is counted in turns from the
  // right, and saturation is the distance over the radius.
  void wheelValueFromAPoint_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<float>("hue");
    QTest::addColumn<float>("saturation");
    QTest::addColumn<bool>("hueDefined");
    // Side 200, y down: up is a quarter turn, counter-clockwise on screen.
    QTest::newRow("right") << QPoint(200, 100) << 0.0f << 1.0f << true;
    QTest::newRow("top") << QPoint(100, 0) << 0.25f << 1.0f << true;
    QTest::newRow("left") << QPoint(0, 100) << 0.5f << 1.0f << true;
    QTest::newRow("bottom") << QPoint(100, 200) << 0.75f << 1.0f << true;
    // The point is 200 right and 200 up, an eighth of a turn. Its distance of about 2.83 radii is
    // limited to saturation 1.
    QTest::newRow("beyond the rim, top right") << QPoint(300, -100) << 0.125f << 1.0f << true;
    QTest::newRow("half way right") << QPoint(150, 100) << 0.0f << 0.5f << true;
    // No direction exists at distance 0, so the function returns 0 for both numbers and tells the
    // caller through hueDefined that this hue means nothing.
    QTest::newRow("exact centre") << QPoint(100, 100) << 0.0f << 0.0f << false;
  }
  void wheelValueFromAPoint() {
    QFETCH(QPoint, point);
    QFETCH(float, hue);
    QFETCH(float, saturation);
    QFETCH(bool, hueDefined);
    const ColorWheelValue v = getColorWheelValue(200, point.x(), point.y());
    QCOMPARE(v.hueDefined, hueDefined);
    QVERIFY(qAbs(v.hue - hue) < 1e-5f);
    QVERIFY(qAbs(v.saturation - saturation) < 1e-5f);
    // A division by the zero distance at the centre would show up here as NaN.
    QVERIFY(!std::isnan(v.hue) && !std::isnan(v.saturation));
  }

  // The rows start from hue 0.4, saturation 0.6 and value 0.8, set in the test, so an expected hue
  // of 0.4 means kept and 0 means taken from the point.
  void pointsOnTheWheelView_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<float>("hue");
    QTest::addColumn<float>("saturation");
    QTest::newRow("centre keeps the previous hue at grey") << QPointF(100, 100) << 0 << 0.4f << 0.0f;
    // The point is 3 of 100 from the centre, so its saturation of 0.03 becomes 0. It does have a
    // direction, to the right, so the hue becomes 0 and is not kept at 0.4 as for the exact
    // centre.
    QTest::newRow("3 % from the centre snaps to grey") << QPointF(103, 100) << 0 << 0.0f << 0.0f;
    // The modifiers travel as an int column and are turned back into Qt::KeyboardModifiers in the
    // test.
    QTest::newRow("3 % with Ctrl stays") << QPointF(103, 100) << int(Qt::ControlModifier) << 0.0f << 0.03f;
    // The point is 150 above the centre, straight up: a quarter turn, with the saturation limited
    // from 1.5 to 1.
    QTest::newRow("outside: the rim at the pointer's angle") << QPointF(100, -50) << 0 << 0.25f << 1.0f;
  }
  void pointsOnTheWheelView() {
    QFETCH(QPointF, point);
    QFETCH(int, modifiers);
    QFETCH(float, hue);
    QFETCH(float, saturation);
    ColorPickerColorChooserView chooser;
    chooser.setH(0.4f, 0.6f, 0.8f, 1.0f);
    auto* wheel = chooser.colorWheelView();
    // The rows count on this geometry: a 200 square puts the centre at (100, 100) with a radius of
    // 100, whatever size the chooser's layout had given the wheel.
    wheel->setGeometry(0, 0, 200, 200);
    wheel->setColorFromEventPoint(point, Qt::KeyboardModifiers(modifiers));
    QVERIFY(qAbs(chooser.h() - hue) < 1e-5f);
    QVERIFY(qAbs(chooser.s() - saturation) < 1e-5f);
    // The wheel picks hue and saturation alone; the value belongs to the lightness slider and must
    // survive the click.
    QCOMPARE(chooser.v(), 0.8f);
    // The knob sits where the colour is (at the centre for grey).
    if (saturation == 0) QCOMPARE(wheel->knobCenter(), QPointF(100, 100));
  }

  void wheelBitmapIsTransparentAtTheRim() {
    // A size of 100 points at ratio 2 makes 200 by 200 device pixels. The loops below count device
    // pixels, so the radius is 100 there too.
    const QImage image = ColorPickerColorChooserColorWheelView::colorWheelImageForSize(QSizeF(100, 100), 2, 1.0f);
    QCOMPARE(image.size(), QSize(200, 200));
    QCOMPARE(image.devicePixelRatio(), 2.0);
    int fading = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        // The distance is measured from the middle of the pixel, hence the 0.5, in units of the
        // radius: 1 is the rim.
        const double d = std::hypot(x + 0.5 - 100, y + 0.5 - 100) / 100;
        const int alpha = qAlpha(image.pixel(x, y));
        // Three bands: nothing from the rim outwards, full cover up to 0.98 of the radius, and
        // between them two device pixels, one point at this ratio, where the alpha may take
        // intermediate values.
        if (d >= 1) QCOMPARE(alpha, 0);
        else if (d <= 1 - 2.0 / 100) QCOMPARE(alpha, 255);
        else if (alpha < 255) ++fading;
      }
    }
    QVERIFY(fading > 0);  // the last point inside the rim fades out
    // The centre is white at brightness 1; red lies to the right of it, green a third of a turn up-left.
    const QRgb centre = image.pixel(100, 100);
    // This pixel's middle is half a pixel off the true centre both ways, so its saturation is
    // about 0.007 and the weakest channel about 253, not 255.
    QVERIFY(qRed(centre) >= 253 && qGreen(centre) >= 253 && qBlue(centre) >= 253);
    // The pixel's middle is 90.5 right and 0.5 up, a saturation of about 0.905, which leaves green
    // and blue near 24.
    const QRgb right = image.pixel(190, 99);
    QVERIFY(qRed(right) == 255 && qGreen(right) < 30 && qBlue(right) < 30);
    // The pixel's middle is 47.5 left and 82.5 up, an angle of about 120 degrees at 0.95 of the
    // radius, so red and blue stay near 12.
    const QRgb green = image.pixel(100 - 48, 100 - 83);
    QVERIFY(qGreen(green) > 200 && qRed(green) < 40 && qBlue(green) < 40);
    // Symmetric: the left and right rims fade alike.
    QCOMPARE(qAlpha(image.pixel(0, 100)), qAlpha(image.pixel(199, 100)));
    QCOMPARE(qAlpha(image.pixel(100, 0)), qAlpha(image.pixel(100, 199)));
  }

  // The value is baked into the bitmap, so the colours are checked at full, low and zero
  // brightness; at zero the whole disc is black.
  void wheelBitmapHasTheColoursOfTheWheel_data() {
    QTest::addColumn<float>("value");
    QTest::newRow("bright") << 1.0f;
    QTest::newRow("dark") << 0.35f;
    QTest::newRow("black") << 0.0f;
  }
  void wheelBitmapHasTheColoursOfTheWheel() {
    // Every opaque pixel is the colour a click at its centre would give, converted by the helper.
    QFETCH(float, value);
    // An even side keeps the centre between pixels, so the distance d below is not 0 and can be
    // divided by.
    const int n = 150;
    const QImage image = ColorPickerColorChooserColorWheelView::colorWheelImageForSize(QSizeF(n, n), 1, value);
    int compared = 0;
    // Uneven steps sample 22 rows of 30 pixels, 660 in all, without walking the whole image.
    for (int y = 0; y < n; y += 7) {
      for (int x = 0; x < n; x += 5) {
        const QRgb p = image.pixel(x, y);
        // Pixels outside the disc and in the fading rim are left out, as their colour is mixed
        // with transparency.
        if (qAlpha(p) != 255) continue;
        // The pixel's middle is scaled to -1 to 1 on both axes, with y turned to point up.
        const double dx = (x + 0.5 - n / 2.0) / (n / 2.0), dy = (n / 2.0 - y - 0.5) / (n / 2.0);
        const double d = std::hypot(dx, dy);
        double hue = std::acos(dx / d) / (2 * M_PI);
        // The arc cosine covers the upper half only, 0 to 0.5 of a turn, so the lower half is
        // mirrored: straight down gives 0.25 and becomes 0.75.
        if (dy < 0) hue = 1 - hue;
        const OVRGBComponents c = convertHSVtoRGB(float(hue), float(d), value);
        // One step of difference per channel is allowed, since the two sides may round
        // differently.
        QVERIFY2(qAbs(qRed(p) - int(c.r * 255)) <= 1 && qAbs(qGreen(p) - int(c.g * 255)) <= 1 && qAbs(qBlue(p) - int(c.b * 255)) <= 1,
                 qPrintable(QString("%1,%2").arg(x).arg(y)));
        ++compared;
      }
    }
    // About pi/4 of the 660 samples lie in the disc, some 500, so this fails if the loop skipped
    // nearly everything and compared too little.
    QVERIFY(compared > 400);
  }

  void wheelBitmapIsMadeAgainOnlyForValueOrSize() {
    ColorPickerColorChooserView chooser;
    chooser.resize(240, 300);
    chooser.show();
    auto* wheel = chooser.colorWheelView();
    chooser.setH(0.1f, 0.5f, 0.7f, 1.0f);
    // The update is asked for directly, so the count does not wait for a paint event.
    wheel->updateColorWheelImageIfNeeded();
    QCOMPARE(wheel->colorWheelImageBuilds(), 1);
    chooser.setH(0.6f, 0.9f, 0.7f, 0.5f);  // hue, saturation and alpha move only the knob
    wheel->updateColorWheelImageIfNeeded();
    QCOMPARE(wheel->colorWheelImageBuilds(), 1);
    chooser.setH(0.6f, 0.9f, 0.3f, 0.5f);
    wheel->updateColorWheelImageIfNeeded();
    QCOMPARE(wheel->colorWheelImageBuilds(), 2);
    // A narrower chooser leaves the wheel less width, so the cached bitmap no longer fits.
    chooser.resize(200, 300);
    wheel->updateColorWheelImageIfNeeded();
    QCOMPARE(wheel->colorWheelImageBuilds(), 3);
    // With the same value and size a further call must find the cache valid.
    wheel->updateColorWheelImageIfNeeded();
    QCOMPARE(wheel->colorWheelImageBuilds(), 3);
  }

  // On a slider 300 wide with 60 for the label the track runs from 66 to 262, 196 long. The middle
  // follows as (164 - 66) / 196 = 0.5.
  void sliderGeometry_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<float>("value");
    QTest::newRow("left end") << 66.0 << 0.0f;
    QTest::newRow("right end") << 262.0 << 1.0f;
    QTest::newRow("middle") << 164.0 << 0.5f;
    QTest::newRow("left of the track clamps") << 10.0 << 0.0f;
    QTest::newRow("right of the track clamps") << 275.0 << 1.0f;
  }
  void sliderGeometry() {
    QFETCH(double, x);
    QFETCH(float, value);
    int changes = 0;
    // The three callbacks are change, begin and end; begin and end may be null.
    ColorPickerColorChooserColorSliderView slider(true, [&](auto*) { ++changes; }, nullptr, nullptr);
    slider.resize(300, 16);
    slider.setLabelSpacing(60);
    slider.setNewValueWithPointFromEvent(QPointF(x, 8), true);
    QVERIFY(qAbs(slider.value() - value) < 1e-6f);
    QCOMPARE(changes, 1);
    QVERIFY(!slider.numericValueTextField());
    // The way back must agree: the knob's centre, put through valueForPoint, gives the same value,
    // also for points that were clamped.
    QVERIFY(qAbs(slider.valueForPoint(slider.knobCenter()) - value) < 1e-6f);
  }

  // With a height of 112 the track keeps 6 free at both ends, from y 106 for 0 up to y 6 for 1. A
  // value of 0.25 is thus 25 above the lower end.
  void verticalSliderGrowsUpward() {
    ColorPickerColorChooserColorSliderView slider(false, nullptr, nullptr, nullptr);
    slider.resize(16, 112);
    QCOMPARE(slider.valueForPoint(QPointF(8, 106)), 0.0f);
    QCOMPARE(slider.valueForPoint(QPointF(8, 6)), 1.0f);
    slider.setValue(0.25f);
    QCOMPARE(slider.knobCenter(), QPointF(8, 106 - 25));
  }

  // The numbers are in 0 to 255 and the value in 0 to 1. The start value 0.2 stands for 51 and is
  // what remains when no number was typed.
  void typedNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("changes");  // one per keystroke that leaves a number
    // The field reads 1, then 12, then 128, and each reading is reported.
    QTest::newRow("128") << "128" << 128 / 255.0f << 3;
    QTest::newRow("above 255 is limited") << "300" << 1.0f << 3;
    QTest::newRow("999") << "999" << 1.0f << 3;
    // The minus sign alone is no number, so the single change comes with the 5, which is limited
    // to 0.
    QTest::newRow("negative is limited") << "-5" << 0.0f << 1;
    QTest::newRow("letters change nothing") << "abc" << 0.2f << 0;
    QTest::newRow("empty changes nothing") << "" << 0.2f << 0;
  }
  void typedNumbers() {
    QFETCH(QString, typed);
    QFETCH(float, value);
    QFETCH(int, changes);
    int reported = 0, begun = 0, ended = 0;
    ColorPickerColorChooserColorSliderView slider(
        true, [&](auto*) { ++reported; }, [&](auto*) { ++begun; }, [&](auto*) { ++ended; });
    slider.resize(300, 16);
    slider.setLabelSpacing(60);
    slider.show();
    slider.setValue(0.2f);
    // At x 290 the press is to the right of the track, which ends at 262, so it lands on the
    // number instead of the knob.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(290, 8));
    QLineEdit* field = slider.numericValueTextField();
    QVERIFY(field);
    QCOMPARE(slider.value(), 0.2f);  // the press opened the field and moved nothing
    QCOMPARE(field->text(), QString("51"));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(290, 8));
    // The click reports one begin and one end although it changed no value.
    QCOMPARE(begun, 1);
    QCOMPARE(ended, 1);
    // The empty field is no number, so the value stays 0.2 until the first digit. The empty row
    // types nothing and checks just this.
    field->clear();
    QTest::keyClicks(field, typed);
    QVERIFY(qAbs(slider.value() - value) < 1e-6f);
    QCOMPARE(reported, changes);
    // The signal is emitted by hand in place of Return or a loss of focus, and it closes the
    // field.
    emit field->editingFinished();
    QVERIFY(!slider.numericValueTextField());
    QCOMPARE(begun, 1);  // typing has no begin or end of its own
  }

  void settingTheSameValueRewritesNothing() {
    ColorPickerColorChooserColorSliderView slider(true, nullptr, nullptr, nullptr);
    slider.resize(300, 16);
    slider.setValue(0.5f);
    slider.addNumericTextField();
    QLineEdit* field = slider.numericValueTextField();
    // The text serves as a marker: it is no number, so the value stays 0.5, and it would vanish if
    // the slider wrote its number again.
    field->setText("edited");
    slider.setValue(0.5f);
    QCOMPARE(field->text(), QString("edited"));
    // NaN is unequal to every number, itself included, so a plain test for the same value would
    // let it through; it must be ignored.
    slider.setValue(std::nanf(""));
    QCOMPARE(slider.value(), 0.5f);
    slider.setValue(1.0f);
    QCOMPARE(field->text(), QString("255"));
  }

  void chooserKeepsHueAndSaturationForANegativeValue() {
    ColorPickerColorChooserView chooser;
    chooser.resize(240, 300);
    // A hue of -1 marks a chooser that has not been given a colour yet.
    QCOMPARE(chooser.h(), -1.0f);
    int told = 0;
    chooser.setAction([&](auto*) { ++told; });
    chooser.setH(0.3f, 0.7f, 0.5f, 1.0f);
    QCOMPARE(told, 0);
    // A negative value means the colour has no hue or saturation worth taking, so the 0.9 and 0.1
    // are dropped. The last argument asks for the action to be called, which the call above left
    // at its default of silence.
    chooser.setH(0.9f, 0.1f, -1.0f, 1.0f, true);
    QCOMPARE(chooser.h(), 0.3f);
    QCOMPARE(chooser.s(), 0.7f);
    QCOMPARE(told, 1);
  }

  void slidersFollowTheColour() {
    ColorPickerColorChooserView chooser;
    chooser.resize(300, 300);
    chooser.show();
    chooser.setH(0.0f, 1.0f, 1.0f, 0.5f);  // red at half alpha
    QCOMPARE(chooser.redSlider()->value(), 1.0f);
    QCOMPARE(chooser.greenSlider()->value(), 0.0f);
    QCOMPARE(chooser.alphaSlider()->value(), 0.5f);
    // The ends of a slider's gradient are the present colour with that component at its least and
    // most: red with full green is yellow, red with no alpha is transparent red.
    QCOMPARE(chooser.greenSlider()->maxColor(), QColor::fromRgbF(1, 1, 0));
    QCOMPARE(chooser.alphaSlider()->minColor(), QColor::fromRgbF(1, 0, 0, 0));
    QCOMPARE(chooser.lightnessSlider()->minColor(), QColor(Qt::black));
    // Green up to the full: the colour turns yellow.
    chooser.greenSlider()->setNewValueWithPointFromEvent(QPointF(300 - 32, 8), false);
    // The result is compared as RGB, because the chooser itself keeps the colour as hue,
    // saturation and value.
    const OVRGBComponents c = convertHSVtoRGB(chooser.h(), chooser.s(), chooser.v());
    QVERIFY(qAbs(c.r - 1) < 1e-5f && qAbs(c.g - 1) < 1e-5f && qAbs(c.b) < 1e-5f);
    QCOMPARE(chooser.a(), 0.5f);
  }

  // The heights add up to 300: 232 for the wheel, a gap of 4, and four sliders of 16, the first at
  // 236 and the last at 284. Across, the wheel ends at 212, and 8 further the lightness slider
  // takes 220 to 236.
  void layoutIsYDown() {
    ColorPickerColorChooserView chooser;
    chooser.resize(240, 300);
    chooser.show();
    QCOMPARE(chooser.colorWheelView()->geometry(), QRect(4, 0, 208, 232));
    QCOMPARE(chooser.lightnessSlider()->geometry(), QRect(220, 0, 16, 232));
    QCOMPARE(chooser.redSlider()->geometry(), QRect(0, 236, 240, 16));
    QCOMPARE(chooser.alphaSlider()->geometry(), QRect(0, 284, 240, 16));
    // Larger y is lower: this button ends 8 above the wheel's lower edge, while the next one sits
    // near the top.
    QCOMPARE(chooser.pickColorFromScreenButton()->geometry(), QRect(12, 200, 24, 24));
    QCOMPARE(chooser.pickColorFromApplePickerButton()->geometry(), QRect(12, 4, 24, 24));
    QCOMPARE(chooser.redSlider()->label(), QString("Red"));
    QVERIFY(!chooser.pickColorFromApplePickerButton()->icon().isNull());
  }

  void noPipetteWhereTheScreenCannotBeRead_data() {
    QTest::addColumn<int>("capability");
    QTest::addColumn<bool>("pipette");
    QTest::newRow("none") << int(ScreenColorSampler::Capability::None) << false;
    QTest::newRow("live") << int(ScreenColorSampler::Capability::Live) << true;
    QTest::newRow("one shot") << int(ScreenColorSampler::Capability::OneShot) << true;
  }
  void noPipetteWhereTheScreenCannotBeRead() {
    QFETCH(int, capability);
    QFETCH(bool, pipette);
    // The override must be in place before the chooser is built.
    ScreenColorSampler::setCapabilityForTesting(ScreenColorSampler::Capability(capability));
    ColorPickerColorChooserView chooser;
    // The chooser is not shown here, so isVisible() would be false for its children; isVisibleTo()
    // asks whether the button would show along with it.
    QCOMPARE(chooser.pickColorFromScreenButton()->isVisibleTo(&chooser), pipette);
    ScreenColorSampler::setCapabilityForTesting(std::nullopt);
  }
};

// The environment is isolated before QApplication starts up in it. The exit code is the number of
// failed tests, 0 for success.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestChooser test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_chooser.moc"
