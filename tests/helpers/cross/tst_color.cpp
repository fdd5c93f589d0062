/*
 * Checks the conversions between RGB and HSV, with all components as fractions from 0 to 1, and
 * the making of QColor values from such components. The tables cover ordinary colours along with
 * out-of-range and NaN input, which must still give a usable colour. Two further tests convert
 * there and back, once over a grid of colours and once a thousand times in a row, to bound the
 * rounding error.
 */
#include "OVColorHelper.h"
#include "TestSupport.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {
constexpr float nanf_ = std::numeric_limits<float>::quiet_NaN();
// A NaN on either side makes the comparison false, so a conversion that lets NaN through fails its
// row.
bool near(float a, float b, float eps = 1e-5f) { return std::abs(a - b) <= eps; }
}  // namespace

class TestColor : public QObject {
  Q_OBJECT
 private slots:
  // Hue is a fraction of a full turn, so the six pure colours lie 1/6 apart. Hue outside the range
  // wraps round, while saturation and value are clamped.
  void hsvToRgb_data() {
    QTest::addColumn<float>("h");
    QTest::addColumn<float>("s");
    QTest::addColumn<float>("v");
    QTest::addColumn<float>("r");
    QTest::addColumn<float>("g");
    QTest::addColumn<float>("b");
    QTest::newRow("red") << 0.f << 1.f << 1.f << 1.f << 0.f << 0.f;
    QTest::newRow("hue 1 is red") << 1.f << 1.f << 1.f << 1.f << 0.f << 0.f;
    QTest::newRow("yellow") << 1.f / 6 << 1.f << 1.f << 1.f << 1.f << 0.f;
    QTest::newRow("green") << 1.f / 3 << 1.f << 1.f << 0.f << 1.f << 0.f;
    QTest::newRow("cyan") << 0.5f << 1.f << 1.f << 0.f << 1.f << 1.f;
    QTest::newRow("blue") << 2.f / 3 << 1.f << 1.f << 0.f << 0.f << 1.f;
    QTest::newRow("magenta") << 5.f / 6 << 1.f << 1.f << 1.f << 0.f << 1.f;
    QTest::newRow("grey ignores hue") << 0.4f << 0.f << 0.5f << 0.5f << 0.5f << 0.5f;
    QTest::newRow("black") << 0.7f << 1.f << 0.f << 0.f << 0.f << 0.f;
    // A hue of 1/12 is halfway from red to yellow. With half saturation the lowest component is 1
    // - 0.5 = 0.5, and green lies midway between that and 1, at 0.75.
    QTest::newRow("half saturated orange") << 1.f / 12 << 0.5f << 1.f << 1.f << 0.75f << 0.5f;
    QTest::newRow("hue above 1 wraps") << 1.5f << 1.f << 1.f << 0.f << 1.f << 1.f;
    QTest::newRow("negative hue wraps") << -1.f / 3 << 1.f << 1.f << 0.f << 0.f << 1.f;
    // Adding 1 to so small a negative number rounds to exactly 1 in float, so wrapping alone does
    // not keep the hue below 1.
    QTest::newRow("tiny negative hue is red") << -1e-9f << 1.f << 1.f << 1.f << 0.f << 0.f;
    QTest::newRow("saturation above 1 clamps") << 0.f << 3.f << 1.f << 1.f << 0.f << 0.f;
    QTest::newRow("value above 1 clamps") << 0.f << 0.f << 2.f << 1.f << 1.f << 1.f;
    QTest::newRow("NaN hue is red") << nanf_ << 1.f << 1.f << 1.f << 0.f << 0.f;
    QTest::newRow("NaN value is black") << 0.f << 1.f << nanf_ << 0.f << 0.f << 0.f;
  }
  void hsvToRgb() {
    QFETCH(float, h);
    QFETCH(float, s);
    QFETCH(float, v);
    QFETCH(float, r);
    QFETCH(float, g);
    QFETCH(float, b);
    const auto c = convertHSVtoRGB(h, s, v);
    QVERIFY2(near(c.r, r) && near(c.g, g) && near(c.b, b), qPrintable(QString("%1 %2 %3").arg(c.r).arg(c.g).arg(c.b)));
  }

  void rgbToHsv_data() {
    QTest::addColumn<float>("r");
    QTest::addColumn<float>("g");
    QTest::addColumn<float>("b");
    QTest::addColumn<float>("h");
    QTest::addColumn<float>("s");
    QTest::addColumn<float>("v");
    QTest::newRow("red") << 1.f << 0.f << 0.f << 0.f << 1.f << 1.f;
    // The hue is slightly negative before it wraps: -0.0001 / 6 is about -0.0000167, and adding 1
    // gives 0.99998333.
    QTest::newRow("magenta-red stays below 1") << 1.f << 0.f << 0.0001f << 0.99998333f << 1.f << 1.f;
    QTest::newRow("blue") << 0.f << 0.f << 1.f << 2.f / 3 << 1.f << 1.f;
    QTest::newRow("grey has hue 0") << 0.3f << 0.3f << 0.3f << 0.f << 0.f << 0.3f;
    QTest::newRow("black") << 0.f << 0.f << 0.f << 0.f << 0.f << 0.f;
    QTest::newRow("out of range clamps") << 2.f << -1.f << 0.f << 0.f << 1.f << 1.f;
    // With red taken as 0 the colour is pure green, hence the hue of 1/3.
    QTest::newRow("NaN counts as 0") << nanf_ << 1.f << 0.f << 1.f / 3 << 1.f << 1.f;
  }
  void rgbToHsv() {
    QFETCH(float, r);
    QFETCH(float, g);
    QFETCH(float, b);
    QFETCH(float, h);
    QFETCH(float, s);
    QFETCH(float, v);
    const auto c = convertRGBtoHSV(r, g, b);
    QVERIFY2(near(c.h, h) && near(c.s, s) && near(c.v, v), qPrintable(QString("%1 %2 %3").arg(c.h).arg(c.s).arg(c.v)));
    // The range is half open: red is reported as 0, never as 1.
    QVERIFY(c.h >= 0 && c.h < 1);
  }

  // Colour editors convert back and forth on every drag step; drift would walk the colour away.
  void roundTripsOverTheCube() {
    // Seventeen steps per channel make 4913 colours. Sixteenths are exact in float, so the error
    // measured comes from the conversions alone.
    float worst = 0;
    for (int ri = 0; ri <= 16; ++ri)
      for (int gi = 0; gi <= 16; ++gi)
        for (int bi = 0; bi <= 16; ++bi) {
          const float r = ri / 16.f, g = gi / 16.f, b = bi / 16.f;
          const auto hsv = convertRGBtoHSV(r, g, b);
          const auto back = convertHSVtoRGB(hsv.h, hsv.s, hsv.v);
          worst = std::max({worst, std::abs(back.r - r), std::abs(back.g - g), std::abs(back.b - b)});
        }
    QVERIFY2(worst < 1e-5f, qPrintable(QString::number(worst)));
  }

  void repeatedRoundTripsDoNotDrift() {
    float r = 0.123f, g = 0.456f, b = 0.789f;
    // Each result is the next input, so the errors can add up; the tolerance of 1e-4 is for all
    // thousand rounds together.
    for (int i = 0; i < 1000; ++i) {
      const auto hsv = convertRGBtoHSV(r, g, b);
      const auto back = convertHSVtoRGB(hsv.h, hsv.s, hsv.v);
      r = back.r, g = back.g, b = back.b;
    }
    QVERIFY(near(r, 0.123f, 1e-4f) && near(g, 0.456f, 1e-4f) && near(b, 0.789f, 1e-4f));
  }

  void platformColors_data() {
    QTest::addColumn<qreal>("component");
    QTest::addColumn<int>("expected8bit");
    // 0.5 * 255 is 127.5, which rounds up to 128.
    QTest::newRow("inside") << 0.5 << 128;
    QTest::newRow("above") << 1.5 << 255;
    QTest::newRow("below") << -0.5 << 0;
    QTest::newRow("NaN") << qreal(std::nan("")) << 0;
  }
  void platformColors() {
    QFETCH(qreal, component);
    QFETCH(int, expected8bit);
    // One value serves as all four components, so red and alpha must come out alike.
    const QColor c = OVColorHelper::platformColorWithRed(component, component, component, component);
    QVERIFY(c.isValid());
    QCOMPARE(c.red(), expected8bit);
    QCOMPARE(c.alpha(), expected8bit);
    // The second argument replaces the alpha of the given colour and follows the same clamping and
    // NaN rules.
    QCOMPARE(OVColorHelper::platformColor(QColor(Qt::red), component).alpha(), expected8bit);
  }

  // Setting an alpha must not turn "no colour" into a real one.
  void platformColorKeepsInvalid() { QVERIFY(!OVColorHelper::platformColor(QColor(), 0.5).isValid()); }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestColor t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_color.moc"
