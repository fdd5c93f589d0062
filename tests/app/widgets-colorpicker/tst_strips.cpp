// The colour picker's Touch Bar item: the strips' layout, positions and colours, the colour kept in step,
// and a drag on a strip as one change of the handle.
#include "ColorPickerView.h"
#include "ColorPickerViewTouchBarView.h"
#include "OVColorHelper.h"
#include "PickerFixture.h"
#include "TestSupport.h"
#include "TouchBar.h"

#include <QApplication>
#include <QtTest>

// Runs the strip view in two settings. The earlier tests build ColorPickerViewTouchBarView alone,
// set a colour or a strip position and read geometry, positions and RGB values back. The last one
// gets the view from a ColorPickerView's TouchBar and follows a colour both ways: a change of the
// handle shows in the view, and a mouse drag on a strip reaches the handle, the delegate and the
// undo stack. The custom main prepares the environment before the QApplication exists.
class TestStrips : public QObject {
  Q_OBJECT
 private slots:
  void stripsShareTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("frames");  // x and width of hue, saturation, brightness
    // The two narrow strips take a fifth of the width each, the gaps are 8, and hue gets the rest:
    // 100 - 2 * 20 - 2 * 8 = 44.
    QTest::newRow("100") << 100 << QList<int>{0, 44, 52, 20, 80, 20};
    // A fifth of 301 is 60.2, cut to 60; hue takes up the remainder, 301 - 120 - 16 = 165, so the
    // last strip still ends at 241 + 60 = 301.
    QTest::newRow("301 truncates d") << 301 << QList<int>{0, 165, 173, 60, 241, 60};
  }
  void stripsShareTheWidth() {
    QFETCH(int, width);
    QFETCH(QList<int>, frames);
    ColorPickerViewTouchBarView view;
    view.resize(width, 30);
    view.show();
    const QList<QWidget*> strips{view.hueSliderView(), view.saturationSliderView(), view.brightnessSliderView()};
    // frames holds pairs in the order of the strips list, x at 2 * i and width at 2 * i + 1.
    for (int i = 0; i < 3; ++i) QCOMPARE(strips[i]->geometry(), QRect(frames[2 * i], 0, frames[2 * i + 1], 30));
  }

  void positionsClampAndTheKnobSitsOnTheBar() {
    ColorPickerViewTouchBarView view;
    view.resize(300, 30);
    view.show();
    auto* brightness = view.brightnessSliderView();
    const QRectF bar = brightness->barRect();
    QCOMPARE(brightness->positionForPoint(QPointF(bar.left() - 30, 10)), 0.0);
    QCOMPARE(brightness->positionForPoint(QPointF(bar.right() + 30, 10)), 1.0);
    view.setColor(0.2, 0.4, 0.6, 1);
    brightness->setCurrentPosition(0);
    QCOMPARE(brightness->knobRect().center().x(), bar.left());
    brightness->setCurrentPosition(1);
    QCOMPARE(brightness->knobRect().center().x(), bar.right());
  }

  void greyIsUnchangedByTheHueStrip() {
    ColorPickerViewTouchBarView view;
    // Equal channels mean saturation 0, and then each hue converts back to the same grey.
    view.setColor(0.5, 0.5, 0.5, 0.8);
    view.hueSliderView()->setCurrentPosition(0.7);
    QCOMPARE(view.r(), 0.5);
    QCOMPARE(view.g(), 0.5);
    QCOMPARE(view.b(), 0.5);
    QCOMPARE(view.a(), 0.8);
  }

  void theColourUnderTheKnobIsTheColourATouchThereGives_data() {
    QTest::addColumn<int>("strip");
    QTest::addColumn<double>("position");
    QTest::newRow("hue") << 0 << 0.3;
    QTest::newRow("saturation") << 1 << 0.25;
    QTest::newRow("brightness") << 2 << 0.6;
  }
  void theColourUnderTheKnobIsTheColourATouchThereGives() {
    QFETCH(int, strip);
    QFETCH(double, position);
    ColorPickerViewTouchBarView view;
    view.setColor(0.9, 0.3, 0.1, 1);
    auto* s = QList<ColorPickerViewTouchBarViewBaseSlideView*>{view.hueSliderView(), view.saturationSliderView(), view.brightnessSliderView()}[strip];
    s->setCurrentPosition(position);
    QVERIFY(qAbs(s->currentPosition() - position) < 1e-5);
    double r = 0, g = 0, b = 0;
    s->returnColorValuesForPosition(s->currentPosition(), &r, &g, &b);
    // The hue and saturation strips draw their colour at full brightness (and saturation).
    const OVHSVComponents c = convertRGBtoHSV(float(view.r()), float(view.g()), float(view.b()));
    // For hue 15 degrees, saturation 0.25 and brightness 0.9, the saturation strip is expected to
    // draw (1, 0.8125, 0.75), not the darker colour the view holds.
    const OVRGBComponents drawn = convertHSVtoRGB(c.h, strip == 0 ? 1.0f : c.s, strip == 2 ? c.v : 1.0f);
    QVERIFY(qAbs(r - drawn.r) < 1e-5 && qAbs(g - drawn.g) < 1e-5 && qAbs(b - drawn.b) < 1e-5);
  }

  void theSameColourDrawsNothingNew() {
    ColorPickerViewTouchBarView view;
    int actions = 0;
    view.setAction([&](auto*) { ++actions; });
    view.setColor(0.1, 0.2, 0.3, 1);
    QCOMPARE(view.colorChanges(), 1);
    view.setColor(0.1, 0.2, 0.3, 1);
    view.setR(0.1);
    QCOMPARE(view.colorChanges(), 1);
    view.setColor(0.1, 0.2, 0.4, 1);
    QCOMPARE(view.colorChanges(), 2);
    QCOMPARE(actions, 0);  // setting a colour never reports
  }

  void thePickersItemFollowsTheHandleAndADragIsOneStep() {
    PickerDocument doc;
    const ECRef<ECColorHandle> handle = doc.handle(doc.color(0.2f, 0.4f, 0.9f));
    doc.settle();
    RecordingPickerDelegate delegate;
    ColorPickerView picker(QRect(0, 0, 240, 430), handle, &delegate);
    picker.setShouldCloseUndoGroupImmediatlyAfterColorDidEndToChange(true);
    TouchBar* bar = picker.touchBar();
    QVERIFY(bar);
    QCOMPARE(bar->defaultItemIdentifiers(), QStringList{"ColorPicker"});
    QVERIFY(!bar->itemForIdentifier("Something"));
    TouchBarItem* item = bar->itemForIdentifier("ColorPicker");
    QVERIFY(item && item->kind() == TouchBarItem::Kind::Custom);
    auto* view = qobject_cast<ColorPickerViewTouchBarView*>(item->view());
    QVERIFY(view);
    // QCOMPARE allows doubles only a tiny relative difference, so a plain 0.9 would fail against
    // the widened float.
    QCOMPARE(view->b(), double(0.9f));
    handle->color()->setRGBA(1, 0, 0, 1);  // a change elsewhere
    QCOMPARE(view->r(), 1.0);
    QCoreApplication::processEvents();
    // Emptied after pending events have run, so the counts below cover the drag alone.
    doc.undo->removeAllActions();
    delegate.events.clear();
    view->resize(300, 30);
    view->show();
    // At width 300 this strip is 60 wide, so the drag stays inside it. The colour is pure red, so
    // a lower brightness shows directly in r().
    drag(view->brightnessSliderView(), QPoint(10, 15), QPoint(40, 15));
    QCOMPARE(delegate.events.first(), QString("will"));
    QCOMPARE(delegate.events.last(), QString("end"));
    QVERIFY(delegate.events.count("did") >= 2);
    QVERIFY(handle->color()->r() < 1.0f);
    QCoreApplication::processEvents();
    QCOMPARE(doc.undo->undoCount(), 1);
    QVERIFY(doc.undo->undo());
    // Back to the value before the drag, not to one of the steps in between.
    QCOMPARE(handle->color()->r(), 1.0f);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestStrips test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_strips.moc"
