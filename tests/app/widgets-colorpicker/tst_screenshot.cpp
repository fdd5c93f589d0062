// What the colour picker widget looks like (offscreen, pixel ratio 1), against a reference image: the
// bubble with its arrow, the tab strip, the wheel with its knob, the sliders and both swatch rows.
// EMBLORA_WRITE_REFERENCES=1 writes the image in data/ anew.
#include "ColorPickerView.h"
#include "ColorPickerWidget.h"
#include "PickerFixture.h"
#include "ScreenshotTestMain.h"
#include "TestSupport.h"

#include <QtTest>

class TestScreenshot : public QObject {
  Q_OBJECT
 private slots:
  void pickerWidgetLooksAsBefore() {
    PickerDocument doc;
    doc.color(0.95f, 0.75f, 0.1f, true, "Sun");
    doc.color(0.2f, 0.4f, 0.8f, true);
    for (float hue : {0.0f, 0.1f, 0.35f, 0.55f, 0.8f}) {
      QColor c = QColor::fromHsvF(hue, 0.7f, 0.85f);
      doc.color(float(c.redF()), float(c.greenF()), float(c.blueF()));
    }
    const ECRef<ECColorHandle> handle = doc.handle(doc.color(0.2f, 0.6f, 0.35f));
    doc.settle();
    QWidget window;
    window.setGeometry(500, 100, 120, 60);
    window.show();
    auto* widget = new ColorPickerWidget(handle, nullptr);
    widget->showAttachedToView(&window, QSizeF(), BaseFloatingWidget::MinXEdge);
    QVERIFY(widget->isOpen());
    PopoverWindow* popover = widget->popover();
    QCOMPARE(popover->size(), PopoverWindow::windowSizeForContent(QSize(256, 446), PopoverEdge::Left));
    QImage shot = popover->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString difference =
        EmbloraTest::differenceFromReference(shot, QStringLiteral(EMBLORA_TEST_DATA_DIR "/colorpickerwidget.png"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    widget->close();
  }
};

int main(int argc, char** argv) { return EmbloraTest::screenshotTestMain<TestScreenshot>(argc, argv); }

#include "tst_screenshot.moc"
