// View animations and layers: when values land and completions run, geometry of nested layers, hit
// testing, contents placement, implicit and explicit layer animations, transactions, and what is repainted.
#include "Animator.h"
#include "ECUserDefaults.h"
#include "PaintLayer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

// Checks property animation on widgets through Animator, and a tree of PaintLayers shown by a
// LayerHostWidget. A layer keeps two values for a property: the setter changes the model at once,
// while presentationValue tells what is shown during an animation. Animator and LayerTransaction
// are scope objects whose closing brace commits them, and the static LayerTransaction setters act
// on the one that is open. Completions arrive from the event loop, so tests first look at the
// state right after the commit and then wait with the QTRY macros. The animation preference is
// shared by all tests and set again before each.
Q_DECLARE_METATYPE(TimingFunction)
Q_DECLARE_METATYPE(LayerContentsGravity)

namespace {
// Takes a QVariant so that rows can store text as well as a bool, as a preference may hold either.
void setAnimates(const QVariant& value) {
  ECPreferenceController::userDefaults()->setObject(value, EmbloraCorePreference_AnimateGUI);
}

// A widget with an animatable property, as our custom-painted views have.
class Faded : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal alphaValue READ alphaValue WRITE setAlphaValue)
 public:
  qreal alphaValue() const { return m_alpha; }
  // Animator reaches this through the property name "alphaValue". It only stores the number, so a
  // test reads exactly what was last written.
  void setAlphaValue(qreal a) { m_alpha = a; }

 private:
  qreal m_alpha = 1.0;
};

// Paints a layer without any host, one pixel to the point. The image starts fully transparent, so
// alpha 0 afterwards means that nothing was drawn there.
QImage painted(const PaintLayer& layer, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  layer.paint(p);
  return image;
}
}  // namespace

class TestLayers : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before every test function and every data row, so a test that turns
  // animations off does not affect the next.
  void init() { setAnimates(true); }

  void timingFunctionsAreTheDesignCurves_data() {
    QTest::addColumn<TimingFunction>("timing");
    QTest::addColumn<double>("atHalf");
    QTest::newRow("linear") << TimingFunction::Linear << 0.5;
    QTest::newRow("ease-in") << TimingFunction::EaseIn << 0.3153;
    // Ease-out is ease-in turned about the middle: 0.3153 + 0.6847 = 1.
    QTest::newRow("ease-out") << TimingFunction::EaseOut << 0.6847;
    QTest::newRow("ease-in-out") << TimingFunction::EaseInEaseOut << 0.5;
    QTest::newRow("default") << TimingFunction::Default << 0.8024;
  }
  void timingFunctionsAreTheDesignCurves() {
    QFETCH(TimingFunction, timing);
    QFETCH(double, atHalf);
    const QEasingCurve curve = Animator::easingCurve(timing);
    QVERIFY2(qAbs(curve.valueForProgress(0.5) - atHalf) < 0.01,
             qPrintable(QString::number(curve.valueForProgress(0.5))));
    // The end has to be 1 almost exactly, or an animated value would stop short of its target.
    QVERIFY(qAbs(curve.valueForProgress(1.0) - 1.0) < 1e-6);
  }

  void theDurationFollowsTheSetting_data() {
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<double>("expected");
    QTest::newRow("on") << QVariant(true) << 0.25;
    QTest::newRow("off") << QVariant(false) << 0.0;
    QTest::newRow("off as text") << QVariant(QStringLiteral("no")) << 0.0;
    // Text that is no truth value does not count as "off": the default, animations on, leaves the
    // 0.25 s as they are.
    QTest::newRow("not a truth value reads as the default") << QVariant(QStringLiteral("maybe")) << 0.25;
  }
  void theDurationFollowsTheSetting() {
    QFETCH(QVariant, setting);
    QFETCH(double, expected);
    setAnimates(setting);
    QCOMPARE(Animator::effectiveDuration(0.25), expected);
  }

  // With the setting off the value is written by the commit itself, but the completion still waits
  // for the event loop, so callers see the same order of events in both settings.
  void withoutAnimationsValuesLandAtCommitAndTheCompletionIsQueued() {
    setAnimates(false);
    QWidget w;
    int completed = 0;
    {
      // The inner scope is what commits: the animator's destructor runs at its closing brace.
      Animator a(0.25, TimingFunction::Default, [&] { ++completed; });
      a.animate(&w, "geometry", QRect(10, 20, 30, 40));
    }
    QCOMPARE(w.geometry(), QRect(10, 20, 30, 40));
    QCOMPARE(completed, 0);
    QTRY_COMPARE(completed, 1);
  }

  void anAnimationEndsAtItsValueAndCompletesOnce() {
    Faded w;
    int completed = 0;
    {
      Animator a(0.05, TimingFunction::EaseOut, [&] { ++completed; });
      a.animate(&w, "alphaValue", 0.0);
    }
    // The count is static and covers every animator, so it also shows whether an earlier test left
    // one running.
    QCOMPARE(Animator::runningCount(), 1);
    QTRY_COMPARE(completed, 1);
    QCOMPARE(w.alphaValue(), 0.0);
    // One more turn of the event loop gives a wrong second completion the chance to show.
    QCoreApplication::processEvents();
    QCOMPARE(completed, 1);
    QTRY_COMPARE(Animator::runningCount(), 0);
  }

  // Two animators on one property: the newer one sends the older to its end value, 0, and goes on
  // from there to 0.5.
  void aNewerAnimationMakesTheRunningOneJumpAndComplete() {
    Faded w;
    bool firstDone = false, secondDone = false;
    qreal atFirstCompletion = -1;
    // 10 s is longer than the 5 s a QTRY macro waits by default, so the first can only complete in
    // time by being cut short.
    Animator first(10.0, TimingFunction::Linear, [&] { firstDone = true; });
    first.animate(&w, "alphaValue", 0.0);
    // Committed by hand because both animators stay in scope for the whole test.
    first.commit();
    Animator second(0.05, TimingFunction::Linear, [&] { secondDone = true; });
    second.animate(&w, "alphaValue", 0.5);
    second.commit();
    // The second started from the first's end value.
    QTRY_VERIFY(firstDone);
    atFirstCompletion = w.alphaValue();
    // Rising from 0 to 0.5 the value never passes 0.5. Had the second started from the barely
    // changed 1.0, it would be near 1 here.
    QVERIFY(atFirstCompletion <= 0.5);
    QTRY_VERIFY(secondDone);
    QCOMPARE(w.alphaValue(), 0.5);
  }

  void aDestroyedTargetStillCompletesItsGroup() {
    auto* w = new Faded;
    bool done = false;
    {
      Animator a(10.0, TimingFunction::Linear, [&] { done = true; });
      a.animate(w, "alphaValue", 0.0);
    }
    // Deleted with most of the 10 s left, so the completion seen next is due to the loss of the
    // target and not to the time.
    delete w;
    QTRY_VERIFY(done);
  }

  // Without a transform the frame's origin is position - anchor × size: for the centre anchor 100
  // - 0.5 × 40 = 80 and 50 - 0.5 × 20 = 40.
  void frameFollowsPositionAnchorAndTransform_data() {
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QRectF>("frame");
    QTest::newRow("centre anchor") << QRectF(0, 0, 40, 20) << QPointF(0.5, 0.5) << QPointF(100, 50) << QTransform()
                                   << QRectF(80, 40, 40, 20);
    QTest::newRow("top-left anchor") << QRectF(0, 0, 40, 20) << QPointF(0, 0) << QPointF(100, 50) << QTransform()
                                     << QRectF(100, 50, 40, 20);
    // Anchor y = 1 is the lower edge, as y grows downwards: 50 - 1 × 20 = 30.
    QTest::newRow("bottom anchor, y down")
        << QRectF(0, 0, 40, 20) << QPointF(0.5, 1) << QPointF(100, 50) << QTransform() << QRectF(80, 30, 40, 20);
    // The anchor point (100, 50) stays where it is while 40 × 20 grows to 80 × 40 around it, which
    // moves the origin to (60, 30).
    QTest::newRow("scaled about the anchor") << QRectF(0, 0, 40, 20) << QPointF(0.5, 0.5) << QPointF(100, 50)
                                             << QTransform::fromScale(2, 2) << QRectF(60, 30, 80, 40);
    // The turn swaps width and height, and the 20 × 40 result is again centred on (100, 50).
    QTest::newRow("quarter turn about the centre") << QRectF(0, 0, 40, 20) << QPointF(0.5, 0.5) << QPointF(100, 50)
                                                   << QTransform().rotate(90) << QRectF(90, 30, 20, 40);
  }
  void frameFollowsPositionAnchorAndTransform() {
    QFETCH(QRectF, bounds);
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, position);
    QFETCH(QTransform, transform);
    QFETCH(QRectF, frame);
    PaintLayer layer;
    layer.setBounds(bounds);
    layer.setAnchorPoint(anchor);
    layer.setPosition(position);
    layer.setTransform(transform);
    const QRectF f = layer.frame();
    QVERIFY2(qAbs(f.x() - frame.x()) < 1e-6 && qAbs(f.y() - frame.y()) < 1e-6 &&
                 qAbs(f.width() - frame.width()) < 1e-6 && qAbs(f.height() - frame.height()) < 1e-6,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())));
    // The way back, from a frame to position and bounds. It is tried only without a transform,
    // since a scaled or turned frame no longer has the size of the bounds.
    if (transform.isIdentity()) {
      PaintLayer other;
      // The anchor comes before the frame, because the frame is turned into a position with the
      // anchor that is set.
      other.setAnchorPoint(anchor);
      other.setFrame(frame);
      QCOMPARE(other.position(), position);
      QCOMPARE(other.bounds().size(), bounds.size());
    }
  }

  void nestedLayersMapAndHitTheDeepestVisible() {
    LayerHostWidget host;
    host.resize(300, 200);
    LayerTransaction t;
    // Stays in force to the end of the test, so every change below counts at once and no fade or
    // move is under way when points are tested.
    LayerTransaction::setDisableActions(true);
    auto* tile = new PaintLayer;
    tile->setAnchorPoint({0, 0});
    tile->setFrame(QRectF(50, 40, 100, 80));
    auto* badge = new PaintLayer;
    badge->setAnchorPoint({0, 0});
    badge->setFrame(QRectF(90, -10, 20, 20));  // sticks out above the tile
    tile->addSublayer(badge);
    host.rootLayer()->addSublayer(tile);
    // The badge's origin is relative to the tile: 50 + 90 = 140 and 40 - 10 = 30.
    QCOMPARE(badge->transformToHost().map(QPointF(0, 0)), QPointF(140, 30));
    QCOMPARE(host.layerAt(QPointF(60, 50)), tile);
    // y = 35 is above the tile's top edge at 40, so a sublayer is found even where it leaves its
    // unmasked superlayer.
    QCOMPARE(host.layerAt(QPointF(145, 35)), badge);
    // Where only the root layer lies, the answer is null and not the root.
    QCOMPARE(host.layerAt(QPointF(10, 10)), nullptr);
    badge->setHidden(true);
    // This point is inside both the badge (y 30 to 50) and the tile; a hidden badge lets the tile
    // have it.
    QCOMPARE(host.layerAt(QPointF(145, 45)), tile);
    badge->setHidden(false);
    tile->setMasksToBounds(true);
    QCOMPARE(host.layerAt(QPointF(145, 35)), nullptr);  // the clipped part of the badge is not there
  }

  // Each row names a pixel the picture must cover and one it must leave alone. For the bottom edge
  // the picture spans x 15 to 25 and y 30 to 40, so (20, 35) is red and (20, 25) is not.
  void contentsArePlacedByGravity_data() {
    QTest::addColumn<LayerContentsGravity>("gravity");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<QPoint>("outside");
    // A 10 × 10 pt picture at scale 2 in a 40 × 40 layer.
    QTest::newRow("bottom edge") << LayerContentsGravity::Bottom << QPoint(20, 35) << QPoint(20, 25);
    QTest::newRow("top edge") << LayerContentsGravity::Top << QPoint(20, 5) << QPoint(20, 15);
    QTest::newRow("centre") << LayerContentsGravity::Center << QPoint(20, 20) << QPoint(5, 5);
    QTest::newRow("top left") << LayerContentsGravity::TopLeft << QPoint(5, 5) << QPoint(15, 5);
    // Stretched contents fill all 40 points, so the empty pixel has to lie outside the layer.
    QTest::newRow("stretched") << LayerContentsGravity::Resize << QPoint(2, 38) << QPoint(41, 41);
  }
  void contentsArePlacedByGravity() {
    QFETCH(LayerContentsGravity, gravity);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);
    QImage picture(20, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    PaintLayer layer;
    layer.setAnchorPoint({0, 0});
    layer.setFrame(QRectF(0, 0, 40, 40));
    layer.setContents(picture);
    // 20 pixels at scale 2 make 10 points; without this the picture would be twice as large and
    // cover some of the outside points.
    layer.setContentsScale(2);
    layer.setContentsGravity(gravity);
    // Two pixels larger than the layer, so that (41, 41) exists.
    const QImage image = painted(layer, QSize(42, 42));
    QCOMPARE(QColor(image.pixel(inside)), QColor(Qt::red));
    QCOMPARE(qAlpha(image.pixel(outside)), 0);
  }

  // Stripes 2 of every 8 pixels white, shrunk to an eighth or less: with the trilinear filter every pixel
  // is the stripes' mean (a quarter white), between whole levels of the chain too and on a screen of scale
  // 2; sampling without the chain sees only the black between the stripes.
  void trilinearContentsShrinkToTheirMean_data() {
    QTest::addColumn<int>("side");  // points
    QTest::addColumn<qreal>("pixelRatio");
    QTest::newRow("an eighth") << 8 << 1.0;
    // 64 / 6 is a reduction by about 10.7, between the chain's levels for 8 and 16; the next row's
    // 64 / 5 = 12.8 is closer to 16.
    QTest::newRow("between two levels") << 6 << 1.0;
    QTest::newRow("near the next level") << 5 << 1.0;
    QTest::newRow("a sixteenth") << 4 << 1.0;
    // 4 points at ratio 2 are 8 device pixels: the same reduction as in the first row, provided
    // the filter reckons in device pixels.
    QTest::newRow("an eighth at scale 2") << 4 << 2.0;
  }
  void trilinearContentsShrinkToTheirMean() {
    QFETCH(int, side);
    QFETCH(qreal, pixelRatio);
    QImage stripes(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) stripes.setPixel(x, y, x % 8 < 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    PaintLayer layer;
    layer.setAnchorPoint({0, 0});
    layer.setFrame(QRectF(0, 0, side, side));
    layer.setContents(stripes);
    layer.setContentsFilter(LayerContentsFilter::Trilinear);
    const int pixels = int(side * pixelRatio);
    QImage image(pixels + 2, pixels + 2, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so the layer is painted in points while the checks below
    // read device pixels.
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      layer.paint(p);
    }
    // The outermost pixels are left out, as they may blend with the transparent surroundings. The
    // mean looked for is 255 × 2 / 8, about 64.
    for (int y = 1; y < pixels - 1; ++y)
      for (int x = 1; x < pixels - 1; ++x)
        QVERIFY2(qAbs(qGray(image.pixel(x, y)) - 64) <= 3,
                 qPrintable(QString("%1 at %2, %3").arg(qGray(image.pixel(x, y))).arg(x).arg(y)));
    // Other contents are drawn from their own chain.
    QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // The same layer has just been painted with stripes; reduced images kept from them would show
    // grey here and not red.
    layer.setContents(red);
    QCOMPARE(QColor(painted(layer, QSize(side, side)).pixel(side / 2, side / 2)), QColor(Qt::red));
  }

  // The filter is for shrinking only: a 4 × 4 picture drawn at 16 × 16 must come out the same,
  // pixel for pixel, with either filter.
  void trilinearContentsDrawnLargerAreSampledAsThey() {
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) picture.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(200, 0, 0));
    PaintLayer linear, trilinear;
    for (PaintLayer* layer : {&linear, &trilinear}) {
      layer->setAnchorPoint({0, 0});
      layer->setFrame(QRectF(0, 0, 16, 16));
      layer->setContents(picture);
    }
    trilinear.setContentsFilter(LayerContentsFilter::Trilinear);
    QCOMPARE(painted(trilinear, QSize(16, 16)), painted(linear, QSize(16, 16)));
    // Asked for more than the picture has, the function hands the picture back unchanged.
    QCOMPARE(PaintLayer::trilinearImage(picture, QSize(8, 8)), picture);
  }

  void opacityAndBackgroundPaint() {
    PaintLayer layer;
    layer.setAnchorPoint({0, 0});
    layer.setFrame(QRectF(0, 0, 20, 20));
    layer.setBackgroundColor(Qt::blue);
    layer.setOpacity(0.5);
    auto* sub = new PaintLayer;
    sub->setAnchorPoint({0, 0});
    sub->setFrame(QRectF(10, 0, 10, 10));
    sub->setBackgroundColor(Qt::green);
    sub->setOpacity(0.5);
    layer.addSublayer(sub);
    const QImage image = painted(layer, QSize(20, 20));
    // (2, 15) is covered by the superlayer alone: 0.5 × 255 is about 128.
    QVERIFY(qAbs(qAlpha(image.pixel(2, 15)) - 128) <= 2);
    // The sublayer's opacity multiplies with its superlayer's: a quarter of green over the half-blue.
    const QRgb mixed = image.pixel(15, 5);
    // pixel() gives this format's premultiplied channels, so green reads 0.5 × 0.5 × 255, about
    // 64. Without the superlayer's share it would be about 128.
    QVERIFY(qGreen(mixed) > 50 && qGreen(mixed) < 80);
  }

  void implicitAnimationsShowTheOldValueThenTheModel() {
    LayerHostWidget host;
    host.resize(200, 200);
    auto* layer = new PaintLayer;
    {
      // Adding a layer starts a fade of its own, so it is added with actions disabled; otherwise
      // that animation would be among the keys checked below.
      LayerTransaction t;
      LayerTransaction::setDisableActions(true);
      host.rootLayer()->addSublayer(layer);
    }
    QVERIFY(layer->animationKeys().isEmpty());
    bool done = false;
    {
      LayerTransaction t;
      LayerTransaction::setAnimationDuration(0.05);
      LayerTransaction::setCompletion([&] { done = true; });
      layer->setOpacity(0.25);
    }
    // Right after the commit the two values differ: the model already has 0.25 while the layer
    // still shows 1.0.
    QCOMPARE(layer->opacity(), 0.25);
    // An implicit animation is filed under the name of its property.
    QCOMPARE(layer->animationKeys(), QStringList{QStringLiteral("opacity")});
    QCOMPARE(layer->presentationValue("opacity").toReal(), 1.0);
    QTRY_VERIFY(done);
    // The key must be gone by the time the completion has run, so code in a completion sees a
    // settled layer.
    QVERIFY(layer->animationKeys().isEmpty());
    QCOMPARE(layer->presentationValue("opacity").toReal(), 0.25);
  }

  // Each row sets one condition, and each of them alone must be enough to make a change land at
  // once.
  void whenNothingAnimates_data() {
    QTest::addColumn<bool>("rootLayer");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("settingOff");
    QTest::newRow("the root layer") << true << false << false;
    QTest::newRow("actions disabled") << false << true << false;
    QTest::newRow("animations turned off") << false << false << true;
  }
  void whenNothingAnimates() {
    QFETCH(bool, rootLayer);
    QFETCH(bool, disabled);
    QFETCH(bool, settingOff);
    setAnimates(!settingOff);
    LayerHostWidget host;
    auto* layer = new PaintLayer;
    if (!rootLayer) {
      // A transaction of its own, closed before the measured change, so that its disabled actions
      // do not decide the result.
      LayerTransaction t;
      LayerTransaction::setDisableActions(true);
      host.rootLayer()->addSublayer(layer);
    }
    PaintLayer* subject = rootLayer ? host.rootLayer() : layer;
    LayerTransaction t;
    LayerTransaction::setDisableActions(disabled);
    subject->setPosition(QPointF(30, 30));
    QVERIFY(subject->animationKeys().isEmpty());
    QCOMPARE(subject->presentationValue("position").toPointF(), QPointF(30, 30));
    // In this row the layer was never added to a tree, so nothing else would delete it.
    if (rootLayer) delete layer;
  }

  void explicitKeyFramesKeepOrDropTheirFinalValue_data() {
    QTest::addColumn<bool>("keeps");
    QTest::addColumn<qreal>("expected");
    QTest::newRow("fill forwards") << true << 0.4;
    QTest::newRow("removed on completion") << false << 1.0;
  }
  void explicitKeyFramesKeepOrDropTheirFinalValue() {
    QFETCH(bool, keeps);
    QFETCH(qreal, expected);
    PaintLayer layer;
    LayerAnimation pulse;
    pulse.property = "opacity";
    // Pairs of time, as a fraction of the duration, and value. The last value, 0.4, differs from
    // the model's 1.0, so the end shows which of the two was kept.
    pulse.keyFrames = {{0.0, 1.0}, {0.5, 0.0}, {1.0, 0.4}};
    pulse.duration = 0.05;
    pulse.keepsFinalValue = keeps;
    bool done = false;
    pulse.completion = [&] { done = true; };
    layer.addAnimation(QStringLiteral("pulse"), pulse);
    // An explicit animation leaves the model alone while it runs; only keepsFinalValue writes the
    // last value into it on completion.
    QCOMPARE(layer.opacity(), 1.0);
    QTRY_VERIFY(done);
    QCOMPARE(layer.opacity(), expected);
    QCOMPARE(layer.presentationValue("opacity").toReal(), expected);
  }

  void aLaterBeginShowsTheFirstValueUntilThen() {
    PaintLayer layer;
    LayerAnimation late;
    late.property = "opacity";
    late.from = 0.0;
    late.to = 1.0;
    // Nothing moves for the first 0.05 s, then the change takes another 0.05 s. During the delay
    // the layer already shows the value of from.
    late.beginTime = 0.05;
    late.duration = 0.05;
    late.keepsFinalValue = true;
    bool done = false;
    late.completion = [&] { done = true; };
    layer.addAnimation(QStringLiteral("late"), late);
    QCOMPARE(layer.presentationValue("opacity").toReal(), 0.0);  // hidden before it begins
    QTRY_VERIFY(done);
    QCOMPARE(layer.opacity(), 1.0);
  }

  // Every animation added owes one completion, whether it ends, is replaced under the same key or
  // is removed. With 10 s each, neither can end by itself here.
  void aReplacedOrRemovedAnimationStillCompletes() {
    PaintLayer layer;
    int completions = 0;
    LayerAnimation slow;
    slow.property = "cornerRadius";
    slow.to = 10.0;
    slow.duration = 10.0;
    slow.completion = [&] { ++completions; };
    layer.addAnimation(QStringLiteral("r"), slow);
    layer.addAnimation(QStringLiteral("r"), slow);  // replaces the first
    layer.removeAnimation(QStringLiteral("r"));
    QTRY_COMPARE(completions, 2);
    // Neither animation wrote to the model, so the radius shown is 0 again.
    QCOMPARE(layer.presentationValue("cornerRadius").toReal(), 0.0);
  }

  void transformsAnimate() {
    PaintLayer layer;
    LayerAnimation spin;
    spin.property = "transform";
    spin.from = QVariant::fromValue(QTransform());
    spin.to = QVariant::fromValue(QTransform::fromScale(3, 3));
    spin.duration = 10.0;
    spin.timing = TimingFunction::Linear;
    layer.addAnimation(QStringLiteral("grow"), spin);
    // Waits for a scale strictly between 1 and 3: this proves that the matrix is interpolated and
    // does not jump to its end.
    QTRY_VERIFY(layer.presentationValue("transform").value<QTransform>().m11() > 1.0);
    QVERIFY(layer.presentationValue("transform").value<QTransform>().m11() < 3.0);
    QVERIFY(layer.transform().isIdentity());
  }

  void nestedTransactionsWaitForTheirAnimations() {
    LayerHostWidget host;
    auto* layer = new PaintLayer;
    {
      LayerTransaction t;
      LayerTransaction::setDisableActions(true);
      host.rootLayer()->addSublayer(layer);
    }
    bool outerDone = false, emptyDone = false;
    {
      LayerTransaction outer;
      LayerTransaction::setCompletion([&] { outerDone = true; });
      {
        // The animation belongs to the inner transaction, yet the outer completion has to wait for
        // it too.
        LayerTransaction inner;
        LayerTransaction::setAnimationDuration(0.05);
        layer->setCornerRadius(4);
      }
    }
    {
      // With nothing to wait for, the completion still does not run at the closing brace: it is
      // queued, as the check below shows.
      LayerTransaction empty;
      LayerTransaction::setCompletion([&] { emptyDone = true; });
    }
    QVERIFY(!outerDone && !emptyDone);
    QTRY_VERIFY(emptyDone);
    QTRY_VERIFY(outerDone);
    QVERIFY(layer->animationKeys().isEmpty());
  }

  // Here the layer is added without a transaction that disables actions. The fade has a key of its
  // own and only affects what is shown, starting from 0.
  void anAddedSublayerFadesIn() {
    LayerHostWidget host;
    auto* layer = new PaintLayer;
    host.rootLayer()->addSublayer(layer);
    QCOMPARE(layer->animationKeys(), QStringList{QStringLiteral("onOrderIn")});
    QCOMPARE(layer->presentationValue("opacity").toReal(), 0.0);
    QTRY_COMPARE(layer->presentationValue("opacity").toReal(), 1.0);
  }

  void onlyTheChangedRectangleIsRepainted() {
    LayerHostWidget host;
    host.resize(400, 300);
    host.show();
    // Before the window is exposed no painting can be relied on, and the waits below need the
    // pending region to be painted away.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto* layer = new PaintLayer;
    LayerTransaction t;
    LayerTransaction::setDisableActions(true);
    layer->setAnchorPoint({0, 0});
    layer->setFrame(QRectF(10, 10, 20, 20));
    host.rootLayer()->addSublayer(layer);
    // The first painting has to be over, or its region would mix with that of the move.
    QTRY_VERIFY(host.pendingRepaint().isEmpty());
    // The region must cover the old place, x 10 to 30, and the new one, x 50 to 70: together 60 ×
    // 20 from (10, 10).
    layer->setPosition(QPointF(50, 10));
    const QRect dirty = host.pendingRepaint().boundingRect();
    QVERIFY(dirty.contains(QRect(10, 10, 60, 20)));
    // Leaves room for a small margin round the rectangle but rules out repainting the whole 400 ×
    // 300 host.
    QVERIFY(dirty.width() < 80 && dirty.height() < 30);
    QTRY_VERIFY(host.pendingRepaint().isEmpty());
  }

  void aLayerDestroyedWhileAnimatingLeavesTheTree() {
    LayerHostWidget host;
    auto* layer = new PaintLayer;
    host.rootLayer()->addSublayer(layer);
    {
      LayerTransaction t;
      LayerTransaction::setAnimationDuration(10.0);
      layer->setOpacity(0.0);
    }
    QVERIFY(!layer->animationKeys().isEmpty());
    // Both the fade from being added and the 10 s opacity change may still be running. The
    // destructor must take the layer out of its superlayer, and later animation steps must not
    // reach it.
    delete layer;
    QVERIFY(host.rootLayer()->sublayers().isEmpty());
    QCoreApplication::processEvents();
    host.repaint();
  }
};

// One application and one test object serve every test, so static state such as the running
// animator count carries over between them.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestLayers test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_layers.moc"
