// The image masking sheet with its view and tools, offscreen: settings read strictly and stored, the tool
// views per tool, save and cancel, zoom steps and the custom zoom item, the view's fit, clamp and mapping
// (y down), the tool outline, and what each button and modifier makes of a click, a drag and a wheel notch.
#include "../panels-layers/PanelsFixture.h"
#include "../sheets-support/SheetsTestSupport.h"

#include "Alert.h"
#include "BaseFloatingWidget.h"
#include "ECImageObject.h"
#include "ECUserDefaults.h"
#include "EditingSheetOpeners.h"
#include "ImageMaskingSheet.h"
#include "SheetsSettings.h"
#include "ImageMaskingSheetImageView.h"
#include "ImageMaskingSheetWidgets.h"
#include "ObjectPropertiesContentView.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QtTest>

using namespace SheetsTest;

namespace {
// Covers pixels 60 to 139 across and 40 to 119 down. The tests pick points by it: (20, 20) and
// (30, 80) lie in the white around the square, (100, 50) in its dark part and (100, 80) in the
// hole.
const QRect kShape(60, 40, 80, 80);

// Paints a dark square on white with a 20 x 20 white hole at (90, 70). 30 dark pixels separate the
// hole from the background on each side, so a fill through touching white pixels cannot reach it.
// A size of 50 x 50 ends before the square begins and gives a plain white picture.
QImage fixture(const QSize& size = QSize(200, 160)) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(kShape, QColor(30, 30, 60));
  p.fillRect(90, 70, 20, 20, Qt::white);
  return image;
}

// Serves both clearSettings() and the check that opening the sheet stores its settings. A key
// missing here would keep its value from one test to the next.
QStringList settingKeys() {
  return {SheetsSettings::maskingTool.key(),
          SheetsSettings::maskingMagicWandRadius.key(),
          SheetsSettings::maskingMagicWandShouldMakeTransparent.key(),
          SheetsSettings::maskingMagicWandDetailLevel.key(),
          SheetsSettings::maskingBrushRadius.key(),
          SheetsSettings::maskingBrushShouldMakeTransparent.key()};
}

void clearSettings() {
  for (const QString& key : settingKeys()) ECUserDefaults::standardUserDefaults()->removeObjectForKey(key);
}

// Owns the window, the image and the sheet of one test. Members are destroyed in reverse order
// after the destructor's body has run, so the sheet is closed while the image and the window still
// exist.
struct MaskingDocument {
  DocumentWindow w{QSize(1402, 868)};
  ECRef<ECImageObject> image;
  // QPointer turns null when the sheet is destroyed, so the destructor can tell whether there is
  // still a sheet to close after a test has saved or cancelled.
  QPointer<ImageMaskingSheet> sheet;

  // A null mask means that the image starts without one, which is not the same as starting with an
  // opaque mask: the save tests tell the two apart.
  explicit MaskingDocument(const QImage& picture = fixture(), const QImage& mask = QImage()) {
    image = std::make_shared<ECImageObject>(w.container());
    image->setImageRefFromPlatformImage(picture);
    if (!mask.isNull()) image->setMaskImageRef(mask);
    w.container()->addObject(image);
    // Later checks read canUndo() as the trace of a save, so nothing recorded during this setup
    // may remain.
    w.forgetUndo();
  }
  ~MaskingDocument() {
    if (sheet) sheet->close();
    settle();
  }
  // With false the sheet is returned as soon as pending events are handled, perhaps before its
  // generator is ready. That is enough for reading settings, but a test that edits or reads the
  // mask needs the wait.
  ImageMaskingSheet* open(bool waitForPreparation = true) {
    sheet = new ImageMaskingSheet(image);
    sheet->openAsSheetModalForWindow(w.window.get());
    settle();
    // Waits up to two minutes for the generator. The function returns a pointer, so QVERIFY with
    // its bare return cannot be used here, and qFatal ends the whole test program instead.
    if (waitForPreparation &&
        !QTest::qWaitFor([this] { return sheet->imageSegmentationGenerator()->isPrepared(); }, 120000)) {
      qFatal("the generator never prepared");
    }
    settle();
    return sheet;
  }
  ImageMaskingSheetImageView* view() const { return sheet->imageView(); }
  ECImageSegmentationMaskGenerator* generator() const { return sheet->imageSegmentationGenerator(); }
  /// The view point of an image point.
  QPointF viewPoint(const QPointF& imagePoint) const {
    // Reverses pointInViewToPointInImage(): at zoom 2 the image point (50, 50) lies 100 view
    // points right of and below the image's top left corner. The result holds for the current zoom
    // and scroll position, so set the zoom before calling it.
    const QRectF r = view()->rectForImage();
    return QPointF(r.x() + imagePoint.x() * view()->scalingOfImage(),
                   r.y() + imagePoint.y() * view()->scalingOfImage());
  }
  // Reads one byte per pixel: 0 is transparent, 255 opaque. A null mask means that nothing is
  // masked and so counts as 255. x and y must lie inside the image.
  int maskAt(int x, int y) const {
    const QImage& m = generator()->maskImage();
    return m.isNull() ? 255 : m.constScanLine(y)[x];
  }
};

// Builds one mouse event and delivers it with sendEvent, which returns after the view has handled
// it, so a check can follow at once. The position goes to the view as given, even if it lies
// outside the view.
void mouse(QWidget* view, QEvent::Type type, const QPointF& at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers) {
  // Follows Qt's convention: buttons() no longer contains the button that a release lets go, and
  // button() is NoButton during a move while buttons() still holds the pressed one.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
  QApplication::sendEvent(view, &e);
}

/// A gesture from a to b (with steps moves in between) with one button and modifiers held throughout.
void gesture(QWidget* view, const QPointF& a, const QPointF& b, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, int steps = 4) {
  mouse(view, QEvent::MouseButtonPress, a, button, modifiers);
  // The point is multiplied before it is divided, so no integer division takes place: a drag of 60
  // in four steps moves to 15, 30, 45 and 60. With steps at 0 there is a press and a release and
  // nothing between.
  for (int i = 1; i <= steps; ++i) mouse(view, QEvent::MouseMove, a + (b - a) * i / steps, button, modifiers);
  mouse(view, QEvent::MouseButtonRelease, b, button, modifiers);
}

// Asks the global list of open widgets, because a finished shape without a modifier opens this
// widget by itself and hands the test no pointer to it.
bool shapeWidgetOpen() {
  for (BaseFloatingWidget* w : BaseFloatingWidget::currentlyOpenWidgets()) {
    if (qobject_cast<ImageMaskingSheetShapeModeWidget*>(w)) return true;
  }
  return false;
}
}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// and _data. The tests share the stored user defaults and the global list of floating widgets.
// init() resets the first and cleanup() the second, so no test depends on what an earlier one
// left. Most tests build a MaskingDocument, open the sheet, drive the view or the generator, and
// then read the mask, the settings or the image.
class TestImageMasking : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }
  // Runs before each test and each data row, so a row that stores a broken value does not spoil
  // the next one.
  void init() { clearSettings(); }
  // Runs after the test function has returned, also when a failed check ended it early. The local
  // MaskingDocument has closed its sheet by then, and this removes floating widgets that are still
  // open.
  void cleanup() {
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    settle();
  }

  void opensWithProgressThenDefaultsAndStoresSettings() {
    MaskingDocument d;
    // Does not wait for the generator, because the state during preparation is part of what is
    // checked.
    auto* sheet = d.open(false);
    QCOMPARE(sheet->title(), QStringLiteral("Edit Image Mask"));
    QCOMPARE(sheet->sheet()->size(), QSize(1400, 800));
    // A fast machine may finish preparing while open() handles events, so both states are
    // accepted. What must not happen is visible content with an unprepared generator.
    QVERIFY(!sheet->contentContainerView()->isVisible() || sheet->imageSegmentationGenerator()->isPrepared());
    QVERIFY(QTest::qWaitFor([&] { return sheet->contentContainerView()->isVisible(); }, 120000));
    QVERIFY(!sheet->progressContainerView()->isVisible());
    QCOMPARE(sheet->progressIndicator()->value(), 100);
    QCOMPARE(sheet->currentTool(), 0);
    QCOMPARE(sheet->magicWandRadius(), 20.0);
    QCOMPARE(sheet->magicWandDetailLevel(), 1);
    QVERIFY(sheet->magicWandShouldMakeTransparent());
    QVERIFY(sheet->brushShouldMakeTransparent());
    QCOMPARE(sheet->brushRadius(), 20.0);
    // init() removed these keys, so they have to come from opening the sheet, with no setting
    // touched by the test.
    for (const QString& key : settingKeys())
      QVERIFY2(ECUserDefaults::standardUserDefaults()->contains(key), qPrintable(key));
    // Nothing to undo or reset yet: the buttons say so.
    QVERIFY(!sheet->undoButton()->isEnabled() && !sheet->resetButton()->isEnabled() &&
            !sheet->similarColorsButton()->isEnabled());
  }

  // The expected value is a double for each setting, so one column can hold a tool number, a
  // radius, a detail level or a flag as 0 or 1. The rows follow two rules: a readable number out
  // of range goes to the nearest limit, an unreadable value gives the default.
  void storedSettingsAreReadStrictlyAndClamped_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("expected");
    const QString tool = SheetsSettings::maskingTool.key(), wand = SheetsSettings::maskingMagicWandRadius.key(),
                  detail = SheetsSettings::maskingMagicWandDetailLevel.key(),
                  brush = SheetsSettings::maskingBrushRadius.key(),
                  flag = SheetsSettings::maskingBrushShouldMakeTransparent.key();
    // Tools are numbered 0 to 4, so 9 becomes 4.
    QTest::addRow("tool past the last") << tool << QVariant(9) << 4.0;
    QTest::addRow("tool negative") << tool << QVariant(-3) << 0.0;
    QTest::addRow("tool as text") << tool << QVariant(QStringLiteral("3")) << 3.0;
    QTest::addRow("tool garbage") << tool << QVariant(QStringLiteral("wand")) << 0.0;
    // The list holds a usable "2", but a list is not taken apart: the default 0 applies.
    QTest::addRow("tool of another type") << tool << QVariant(QStringList{QStringLiteral("2")}) << 0.0;
    QTest::addRow("wand radius huge") << wand << QVariant(1e12) << ImageMaskingSheet::maximumMagicWandRadius;
    // A negative radius is still a number, so it becomes the minimum 1 and not the default 20.
    QTest::addRow("wand radius negative") << wand << QVariant(-5.0) << 1.0;
    // Qt can parse this text as a double, so a successful conversion alone proves nothing.
    // Comparisons with NaN are false, which is why it needs a check apart from the limits.
    QTest::addRow("wand radius not a number") << wand << QVariant(QStringLiteral("nan")) << 20.0;
    QTest::addRow("wand radius kept") << wand << QVariant(35.5) << 35.5;
    QTest::addRow("detail past the coarsest") << detail << QVariant(7) << 2.0;
    QTest::addRow("detail garbage") << detail << QVariant(QStringLiteral("fine")) << 1.0;
    QTest::addRow("brush radius huge") << brush << QVariant(QStringLiteral("1e300"))
                                       << ImageMaskingSheet::maximumBrushRadius;
    QTest::addRow("brush radius of another type") << brush << QVariant(QVariantMap{{QStringLiteral("a"), 1}}) << 20.0;
    QTest::addRow("flag garbage") << flag << QVariant(QStringLiteral("maybe")) << 1.0;
    QTest::addRow("flag off") << flag << QVariant(false) << 0.0;
    QTest::addRow("flag off as text") << flag << QVariant(QStringLiteral("false")) << 0.0;
  }

  void storedSettingsAreReadStrictlyAndClamped() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(double, expected);
    // The value has to be stored before open(), since the sheet is expected to pick it up when it
    // is created.
    ECUserDefaults::standardUserDefaults()->setObject(stored, key);
    MaskingDocument d;
    auto* sheet = d.open(false);
    double read = 0;
    // Picks the getter that belongs to the row's key. The last branch covers the brush flag, whose
    // bool becomes 0 or 1.
    if (key == SheetsSettings::maskingTool.key())
      read = sheet->currentTool();
    else if (key == SheetsSettings::maskingMagicWandRadius.key())
      read = sheet->magicWandRadius();
    else if (key == SheetsSettings::maskingMagicWandDetailLevel.key())
      read = sheet->magicWandDetailLevel();
    else if (key == SheetsSettings::maskingBrushRadius.key())
      read = sheet->brushRadius();
    else
      read = sheet->brushShouldMakeTransparent();
    QCOMPARE(read, expected);
  }

  void onlyTheWandAndBrushShowConfiguration() {
    MaskingDocument d;
    auto* sheet = d.open(false);
    for (int tool = 0; tool < 5; ++tool) {
      sheet->setCurrentTool(tool);
      QWidget* content = sheet->contentContainerView();
      // isVisibleTo() asks whether the view would show if the content container did. Plain
      // isVisible() would be false for each of them while the container is still hidden during
      // preparation.
      QCOMPARE(sheet->magicWandToolLeftConfigurationView()->isVisibleTo(content), tool == 0);
      QCOMPARE(sheet->magicWandToolRightConfigurationView()->isVisibleTo(content), tool == 0);
      QCOMPARE(sheet->brushToolLeftConfigurationView()->isVisibleTo(content), tool == 1);
      QCOMPARE(sheet->brushToolRightConfigurationView()->isVisibleTo(content), tool == 1);
      // Choosing a tool stores it at once, without waiting for a save.
      QCOMPARE(ECUserDefaults::standardUserDefaults()->integerForKey(SheetsSettings::maskingTool.key()), tool);
    }
  }

  void saveWritesOnlyWhatChanged_data() {
    QTest::addColumn<bool>("hadMask");
    QTest::addColumn<int>("edit");  // 0 none, 1 reset to opaque, 2 a rectangle made transparent
    QTest::addColumn<bool>("maskAfter");
    QTest::addColumn<bool>("undoEntry");
    QTest::addRow("no mask, unchanged") << false << 0 << false << false;
    QTest::addRow("mask, unchanged") << true << 0 << true << false;
    // A fully opaque mask has no effect, so saving stores no mask at all instead of an image full
    // of 255.
    QTest::addRow("mask reset to opaque is removed") << true << 1 << false << true;
    QTest::addRow("new mask") << false << 2 << true << true;
  }

  void saveWritesOnlyWhatChanged() {
    QFETCH(bool, hadMask);
    QFETCH(int, edit);
    QFETCH(bool, maskAfter);
    QFETCH(bool, undoEntry);
    QImage mask;
    // The top 20 rows are transparent, so the mask really hides something and resetting it counts
    // as a change. memset writes 200 bytes per row because the format has one byte per pixel.
    if (hadMask) {
      mask = QImage(200, 160, QImage::Format_Grayscale8);
      mask.fill(255);
      for (int y = 0; y < 20; ++y) std::memset(mask.scanLine(y), 0, 200);
    }
    MaskingDocument d(fixture(), mask);
    auto* sheet = d.open();
    if (edit == 1) sheet->reset();
    // The two points are opposite corners of a rectangle at the lower left, reaching the bottom
    // edge of the 160 pixel high image.
    if (edit == 2) d.generator()->createShapeWithPoints({QPointF(0, 100), QPointF(40, 160)}, 0, 0);
    // Copied before save(), which ends the sheet's work, so the expected pixels no longer depend
    // on the generator.
    const QImage committed = d.generator()->maskImage().copy();
    sheet->save();
    settle();
    QCOMPARE(!d.image->maskImageRef().isNull(), maskAfter);
    // An unchanged mask is compared with the one the test supplied, an edited one with what the
    // generator held just before saving.
    if (maskAfter) QCOMPARE(d.image->maskImageRef(), edit == 0 ? mask : committed);
    QCOMPARE(d.w.undo.canUndo(), undoEntry);
  }

  void saveDuringAPreviewWritesTheCommittedMask() {
    MaskingDocument d;
    auto* sheet = d.open();
    d.generator()->createShapeWithPoints({QPointF(0, 0), QPointF(30, 30)}, 0, 0);
    const QImage committed = d.generator()->maskImage().copy();
    // Opens a floating widget and puts the generator into preview mode. From here on maskImage()
    // returns the preview, while the rectangle made above is still the last committed state.
    sheet->selectSimilarColors(sheet->similarColorsButton());
    settle();
    QVERIFY(d.generator()->isInPreviewMode());
    QVERIFY(d.generator()->maskImage() != committed);  // the preview took in the white background
    sheet->save();
    settle();
    QCOMPARE(d.image->maskImageRef(), committed);
  }

  void cancelClosesWidgetsFirstAndWritesNothing() {
    MaskingDocument d;
    auto* sheet = d.open();
    d.generator()->createShapeWithPoints({QPointF(0, 0), QPointF(30, 30)}, 0, 0);
    sheet->expandContract(sheet->expandContractButton());
    settle();
    QVERIFY(BaseFloatingWidget::isAnyWidgetVisible());
    // Kept in a local variable because it is read once more right after close(). It is not used
    // after settle(), when the sheet's objects may be gone.
    auto* generator = d.generator();
    QVERIFY(generator->isInPreviewMode());
    sheet->close();
    QVERIFY(!generator->isInPreviewMode());  // the widget closed first and discarded its preview
    settle();
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    // The rectangle was committed in the generator, but the generator's mask reaches the image
    // through save() alone, so cancelling leaves the image without a mask.
    QVERIFY(d.image->maskImageRef().isNull());
    QVERIFY(!d.w.undo.canUndo());
  }

  void zoomStepsAndTheCustomItem() {
    MaskingDocument d;
    auto* sheet = d.open();
    auto* view = d.view();
    // Fitting has to be off, or the view would choose its own zoom factor.
    view->setAlwaysZoomToFit(false);
    view->setZoomFactor(3.0);  // as the wheel reaches it
    // 3.0 is not one of the fixed steps, so zooming out goes to the next lower step, 2.0.
    sheet->zoomOut();
    QCOMPARE(view->zoomFactor(), 2.0);
    view->setZoomFactor(0.25);
    quint64 beeps = beepCount();
    sheet->zoomOut();
    QCOMPARE(beepCount(), beeps + 1);
    QCOMPARE(view->zoomFactor(), 0.25);
    // 8.0 is the highest step of the buttons, although the view itself accepts factors up to 20.
    // At either end of the steps a further click beeps and leaves the zoom alone.
    view->setZoomFactor(8.0);
    sheet->zoomIn();
    QCOMPARE(beepCount(), beeps + 2);
    QCOMPARE(view->zoomFactor(), 8.0);

    QComboBox* zoom = sheet->zoomPopupButton();
    // A factor outside the fixed list adds two items at the end, a separator and then the custom
    // item, which becomes the current one and shows the rounded percentage.
    view->setZoomFactor(1.33);
    const int custom = zoom->findData(ImageMaskingSheet::zoomCustomTag);
    QVERIFY(custom == zoom->count() - 1);
    QCOMPARE(zoom->itemData(custom - 1).toInt(), ImageMaskingSheet::zoomSeparatorTag);
    QCOMPARE(zoom->itemText(custom), QStringLiteral("133 %"));
    QCOMPARE(zoom->currentIndex(), custom);
    sheet->zoomPopupButtonDidChange(zoom);  // choosing it changes nothing
    QCOMPARE(view->zoomFactor(), 1.33);
    // 100 % is in the fixed list, so the custom item and its separator both disappear again. The
    // data of a fixed item is its percentage.
    view->setZoomFactor(1.0);
    QCOMPARE(zoom->findData(ImageMaskingSheet::zoomCustomTag), -1);
    QCOMPARE(zoom->findData(ImageMaskingSheet::zoomSeparatorTag), -1);
    QCOMPARE(zoom->currentData().toInt(), 100);
    zoom->setCurrentIndex(zoom->findData(ImageMaskingSheet::zoomFitTag));
    sheet->zoomPopupButtonDidChange(zoom);
    QVERIFY(view->alwaysZoomToFit());
  }

  void fitClampAndMapping_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("visible");
    QTest::addColumn<double>("zoom");
    // The expected zoom leaves 32 points free in each direction: (832 - 32) / 1000 is 0.8, and the
    // height of 500 x 0.8 = 400 fits into the remaining 600.
    QTest::addRow("width-bound") << QSize(1000, 500) << QSize(832, 632) << 0.8;
    // Here the height decides: (632 - 32) / 1000 is 0.6, and the width then needs just 300 of 800.
    QTest::addRow("height-bound") << QSize(500, 1000) << QSize(832, 632) << 0.6;
    // 30 is less than the 32 points left free, so there is no room to fit into. The -1 tells the
    // test to expect the earlier zoom.
    QTest::addRow("visible area too small keeps the zoom") << QSize(1000, 500) << QSize(30, 30) << -1.0;
  }

  void fitClampAndMapping() {
    QFETCH(QSize, image);
    QFETCH(QSize, visible);
    QFETCH(double, zoom);
    MaskingDocument d(fixture(image));
    d.open();
    QScrollArea* scroll = d.sheet->imageScrollView();
    // Read before the scroll area is resized, for the row in which the zoom must survive the
    // resize.
    const double before = d.view()->zoomFactor();
    // Without scroll bars the viewport has exactly the size set below, on which the expected zoom
    // factors are based.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedSize(visible);
    settle();
    QCOMPARE(scroll->viewport()->size(), visible);
    auto* view = d.view();
    if (zoom < 0) {
      QCOMPARE(view->zoomFactor(), before);
      QVERIFY(view->zoomFactor() > 0);
      return;
    }
    QCOMPARE(view->zoomFactor(), zoom);
    QCOMPARE(view->size(), visible);
    const QRectF r = view->rectForImage();
    // For the first row the image is 800 x 400 in a view of 832 x 632, so it starts at (16, 116)
    // and its centre is at (416, 316).
    QCOMPARE(r.size(), QSizeF(image) * zoom);
    QCOMPARE(r.center(), QPointF(visible.width() / 2.0, visible.height() / 2.0));
    QCOMPARE(view->pointInViewToPointInImage(r.topLeft()), QPointF(0, 0));
    QCOMPARE(view->pointInViewToPointInImage(r.bottomRight()), QPointF(image.width(), image.height()));
    // y grows downwards in both: a point below the centre maps below the image's middle.
    QVERIFY(view->pointInViewToPointInImage(r.center() + QPointF(0, 10)).y() > image.height() / 2.0);

    // Remembers which image point is in the middle of the visible area. Zooming must keep it
    // there.
    const QPointF centreInImage = view->pointInViewToPointInImage(view->visibleRect().center());
    view->setAlwaysZoomToFit(false);
    // 30 is above the limit and becomes 20.
    view->setZoomFactor(30);
    QCOMPARE(view->zoomFactor(), 20.0);
    const QPointF after = view->pointInViewToPointInImage(view->visibleRect().center());
    // One image pixel of tolerance leaves room for rounding; at zoom 20 that is 20 view points.
    QVERIFY2(std::abs(after.x() - centreInImage.x()) < 1 && std::abs(after.y() - centreInImage.y()) < 1,
             qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));
    view->setZoomFactor(0.1);
    QCOMPARE(view->zoomFactor(), 0.25);
    // NaN passes by limits that are checked with comparisons, so it has to be ignored as a whole,
    // leaving the previous factor.
    view->setZoomFactor(qQNaN());
    QCOMPARE(view->zoomFactor(), 0.25);
  }

  void toolCircle() {
    MaskingDocument d;
    auto* sheet = d.open();
    auto* view = d.view();
    view->setAlwaysZoomToFit(false);
    view->setZoomFactor(2);
    sheet->setCurrentTool(0);
    view->pointerLeft();
    QVERIFY(!view->isToolLayerShown());
    sheet->setMagicWandRadius(10);
    view->pointerMoved(d.viewPoint(QPointF(50, 50)));
    QVERIFY(view->isToolLayerShown());
    // A circle with radius 10 in image pixels is 40 view points across at zoom 2. The layer is
    // expected to be 60, which is 10 more on each side, with the pointer still at its centre.
    QCOMPARE(view->toolLayerFrame().size(), QSizeF(60, 60));
    QCOMPARE(view->toolLayerFrame().center(), d.viewPoint(QPointF(50, 50)));
    // Released outside the scroll area: the circle goes.
    const QPointF outside = view->mapFrom(d.sheet->sheet(), QPoint(2, 2));
    // The drag starts inside the view and ends near the corner of the sheet, where no further move
    // would come to hide the circle.
    gesture(view, d.viewPoint(QPointF(20, 20)), outside);
    QVERIFY(!view->isToolLayerShown());
    // A freehand outline of points on one line shows nothing.
    sheet->setCurrentTool(4);
    mouse(view, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::NoModifier);
    for (int x : {110, 120, 130}) mouse(view, QEvent::MouseMove, QPointF(x, 100), Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!view->isToolLayerShown());
    // The first point off the line gives the outline an area, and with that something to draw.
    mouse(view, QEvent::MouseMove, QPointF(130, 120), Qt::LeftButton, Qt::NoModifier);
    QVERIFY(view->isToolLayerShown());
    // Ctrl at the release settles what happens to the shape, as in the rectangle rows of
    // buttonsAndModifiers_data(), so no widget has to ask.
    mouse(view, QEvent::MouseButtonRelease, QPointF(130, 120), Qt::LeftButton, Qt::ControlModifier);
  }

  // Each row describes one gesture and the mask values expected in the middle of the drag and far
  // away from it. Checking both tells apart masking the area, inverting around it and making it
  // visible again.
  void buttonsAndModifiers_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("button");  // 1 left, 2 right
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QSize>("dragPoints");  // the drag's size in view points
    QTest::addColumn<int>("expectInside");  // the mask at the shape's middle afterwards; -1 unchanged
    QTest::addColumn<int>("expectOutside");
    QTest::addColumn<bool>("widget");
    const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, meta = Qt::MetaModifier;
    // The area starts transparent for the wand and the remove modes, so each change shows.
    QTest::addRow("wand left makes transparent") << 0 << 1 << 0 << QSize(0, 0) << 0 << 255 << false;
    QTest::addRow("wand right makes visible") << 0 << 2 << 0 << QSize(0, 0) << 255 << 0 << false;
    QTest::addRow("wand with Meta makes visible") << 0 << 1 << meta << QSize(0, 0) << 255 << 0 << false;
    QTest::addRow("rectangle with Ctrl masks") << 2 << 1 << ctrl << QSize(60, 60) << 0 << 255 << false;
    // Starting from an opaque mask, Alt keeps the area and makes the rest transparent, hence 255
    // inside and 0 outside.
    QTest::addRow("rectangle with Alt inverts") << 2 << 1 << alt << QSize(60, 60) << 255 << 0 << false;
    // With both modifiers held, Ctrl wins: the result is the same as for Ctrl alone.
    QTest::addRow("rectangle with Ctrl and Alt masks") << 2 << 1 << (ctrl | alt) << QSize(60, 60) << 0 << 255 << false;
    QTest::addRow("rectangle with the right button removes") << 2 << 2 << 0 << QSize(60, 60) << 255 << 0 << false;
    QTest::addRow("rectangle with Meta removes") << 2 << 1 << meta << QSize(60, 60) << 255 << 0 << false;
    // The smallest drag that still counts. At zoom 2 it covers one image pixel.
    QTest::addRow("rectangle 2 x 2 goes on") << 2 << 1 << alt << QSize(2, 2) << 255 << 0 << false;
    // One side shorter than 2 is enough to drop the shape, however long the other side is.
    QTest::addRow("rectangle 1 x 50 is dropped") << 2 << 1 << alt << QSize(1, 50) << -1 << -1 << false;
    QTest::addRow("rectangle without a modifier asks") << 2 << 1 << 0 << QSize(60, 60) << -1 << -1 << true;
    QTest::addRow("ellipse with Alt inverts") << 3 << 1 << alt << QSize(60, 60) << 255 << 0 << false;
  }

  void buttonsAndModifiers() {
    QFETCH(int, tool);
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(QSize, dragPoints);
    QFETCH(int, expectInside);
    QFETCH(int, expectOutside);
    QFETCH(bool, widget);
    MaskingDocument d;
    auto* sheet = d.open();
    auto* view = d.view();
    view->setAlwaysZoomToFit(false);
    view->setZoomFactor(2);
    sheet->setCurrentTool(tool);
    const bool removing = button == 2 || (modifiers & Qt::MetaModifier);
    // The corners lie one pixel beyond the 200 x 160 image, so the border pixels are covered too
    // and the whole mask starts at 0.
    if (removing) d.generator()->createShapeWithPoints({QPointF(-1, -1), QPointF(201, 161)}, 0, 0);
    // The generator may have no mask yet. Keeping a null image for that case lets the rows marked
    // -1 compare like with like.
    const QImage before = d.generator()->maskImage().isNull() ? QImage() : d.generator()->maskImage().copy();
    const QPointF start = d.viewPoint(QPointF(20, 20));
    // The drag is measured in view points: 60 x 60 at zoom 2 covers 30 x 30 image pixels, from
    // (20, 20) to (50, 50).
    const QPointF end = start + QPointF(dragPoints.width(), dragPoints.height());
    gesture(view, start, end, button == 1 ? Qt::LeftButton : Qt::RightButton, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(shapeWidgetOpen(), widget);
    const QPointF middle = view->pointInViewToPointInImage((start + end) / 2);
    const int inside = d.maskAt(int(middle.x()), int(middle.y()));
    // Far from the drag, which ends at (50, 50) at the latest, and beyond the wand's default
    // radius of 20 around (20, 20).
    const int outside = d.maskAt(190, 150);
    if (expectInside < 0) {
      const QImage after = d.generator()->maskImage().isNull() ? QImage() : d.generator()->maskImage().copy();
      QCOMPARE(after, before);
    } else {
      QCOMPARE(inside, expectInside);
      QCOMPARE(outside, expectOutside);
    }
    if (widget) {
      // The widget's first button masks the waiting outline.
      for (BaseFloatingWidget* w : BaseFloatingWidget::currentlyOpenWidgets()) {
        if (auto* shape = qobject_cast<ImageMaskingSheetShapeModeWidget*>(w))
          shape->makeInvisibleImageButton()->click();
      }
      settle();
      QCOMPARE(d.maskAt(int(middle.x()), int(middle.y())), 0);
      QVERIFY(!shapeWidgetOpen());
    }
  }

  void radiusDragAndFreehand() {
    MaskingDocument d;
    auto* sheet = d.open();
    auto* view = d.view();
    view->setAlwaysZoomToFit(false);
    view->setZoomFactor(2);
    sheet->setCurrentTool(1);
    const QPointF a = d.viewPoint(QPointF(100, 80));
    // With Ctrl the brush takes its radius from the length of the drag: 30 view points at zoom 2
    // are 15 image pixels. The previous radius of 20 is not added.
    gesture(view, a, a + QPointF(30, 0), Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(sheet->brushRadius(), 15.0);
    QCOMPARE(ECUserDefaults::standardUserDefaults()->doubleForKey(SheetsSettings::maskingBrushRadius.key()), 15.0);
    QVERIFY(d.generator()->maskIsCompletelyOpaque());  // a radius drag paints nothing
    // Half a view point is too short to count as a drag, so the radius stays at 15 and does not
    // shrink to a fraction of a pixel.
    gesture(view, a, a + QPointF(0.5, 0), Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(sheet->brushRadius(), 15.0);
    // A huge drag ends at the slider's end.
    gesture(view, a, a + QPointF(5000, 0), Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(sheet->brushRadius(), ImageMaskingSheet::maximumBrushRadius);

    sheet->setCurrentTool(4);
    // Ctrl would mask a valid outline at once without asking. An opaque mask and no widget
    // therefore show that two points were dropped as a shape.
    gesture(view, a, a + QPointF(40, 40), Qt::LeftButton, Qt::ControlModifier, 0);  // two points
    QVERIFY(d.generator()->maskIsCompletelyOpaque());
    QVERIFY(!shapeWidgetOpen());
    QVERIFY(view->freehandPointValues().isEmpty());
  }

  void theInspectorsButtonOpensTheSheetOnItsImage() {
    // Has to come before the inspector's button is used: the inspector finds the sheet through an
    // opener registered for the action.
    EditingSheetOpeners::registerPanelSheetOpeners();
    QVERIFY(InspectorContentView::openerExistsForAction(QStringLiteral("editImageMask")));
    PanelsTest::Fixture f(QStringLiteral("InspectorContentView"));
    auto* inspector = f.panel<InspectorContentView>();
    auto image = std::make_shared<ECImageObject>(f.objects());
    image->setImageRefFromPlatformImage(fixture());
    f.objects()->addObject(image);
    auto other = std::make_shared<ECImageObject>(f.objects());
    other->setImageRefFromPlatformImage(fixture(QSize(50, 50)));
    f.objects()->addObject(other);
    // Two images are selected, so the check below also settles which one the sheet takes: the
    // first.
    f.layer->setSelectedObjects(ECBaseObjectList{image, other});
    inspector->editImageMask();
    settle();
    ImageMaskingSheetImageView* view = nullptr;
    // The opener returns no sheet to the test, so the view is looked up among the widgets of the
    // application.
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* v = qobject_cast<ImageMaskingSheetImageView*>(w)) view = v;
    }
    QVERIFY(view && view->imageMaskingSheet());
    QCOMPARE(view->imageMaskingSheet()->imageObject(), image);
    // No MaskingDocument is involved here, so the test has to close the sheet itself.
    view->imageMaskingSheet()->close();
    settle();
  }

  // From outside: the fixture masked through the sheet (wand beside the shape, similar colours applied),
  // saved, read back as a document, drawn by emblora-render and read by ImageMagick.
  void maskedSavedReopenedAndExported() {
    const QString render = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-render");
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) QSKIP("ImageMagick's convert is not installed");
    if (!QFileInfo::exists(render)) QSKIP("emblora-render is not built");
    MaskingDocument d;
    // With an opaque background each pixel of the exported PNG would have full alpha, and the mask
    // could not be read from it.
    d.w.container()->setBackgroundColor(Qt::transparent);
    // Canvas and image frame both get the picture's 200 x 160 pixels, so no scaling blurs the
    // edges of the mask.
    d.w.container()->setSize(QSizeF(200, 160));
    d.image->setFrame(QRectF(0, 0, 200, 160));
    auto* sheet = d.open();
    d.view()->setAlwaysZoomToFit(false);
    d.view()->setZoomFactor(1);
    sheet->setCurrentTool(0);
    sheet->setMagicWandRadius(4);  // reaching the background only
    // Start and end are the same, which makes it a click. The wand's small transparent patch is
    // what similar colours then grows from.
    gesture(d.view(), d.viewPoint(QPointF(30, 80)), d.viewPoint(QPointF(30, 80)));
    sheet->selectSimilarColors(sheet->similarColorsButton());
    settle();
    // value(0) gives null for an empty list, so a widget that did not open fails the check below
    // without a crash.
    auto* widget =
        qobject_cast<ImageMaskingSheetSimilarColorsWidget*>(BaseFloatingWidget::currentlyOpenWidgets().value(0));
    QVERIFY(widget);
    // Turns the preview into the committed mask. Without it save() would write the wand's small
    // patch alone.
    widget->applyButton()->click();
    settle();
    sheet->save();
    settle();
    const QImage mask = d.image->maskImageRef();
    QVERIFY(!mask.isNull());

    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("masking-outside"));
    const QString path = dir + QStringLiteral("/masked.emblora");
    ECError error;
    const QByteArray data = ECDocument::archiveDocument(d.w.document.get(), &error);
    QVERIFY2(!data.isEmpty(), qPrintable(error.localizedDescription));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    // Closing flushes buffered bytes to disk before the document is read back from the path.
    file.close();
    const ECRef<ECDocument> reopened = ECDocument::unarchiveDocumentFromPath(path, &error);
    QVERIFY2(reopened, qPrintable(error.localizedDescription));
    ECRef<ECImageObject> image;
    for (const auto& o : reopened->objectsContainer()->objects()) {
      if (auto i = std::dynamic_pointer_cast<ECImageObject>(o)) image = i;
    }
    QVERIFY(image);
    QCOMPARE(image->maskImageRef(), mask);

    const QString png = dir + QStringLiteral("/masked.png");
    QCOMPARE(EmbloraTest::runProgram(render, {path, png}), QString());
    QCOMPARE(QImage(png).size(), QSize(200, 160));
    // Returns the alpha of one pixel as 0 to 255. ImageMagick gives it as 0 to 1, and adding 0.5
    // before int() rounds to the nearest step. Missing output reads as 0, so the checks for 255
    // also show that convert answered.
    const auto alphaAt = [&](int x, int y) {
      QProcess p;
      p.start(convert, {png, QStringLiteral("-format"), QStringLiteral("%[fx:int(255*p{%1,%2}.a+0.5)]").arg(x).arg(y),
                        QStringLiteral("info:")});
      p.waitForFinished(60000);
      return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt();
    };
    // The canvas is the image's size, so pixels are image pixels.
    QCOMPARE(alphaAt(5, 5), 0);       // the background, taken by similar colours
    QCOMPARE(alphaAt(30, 80), 0);     // where the wand clicked
    QCOMPARE(alphaAt(100, 50), 255);  // the shape
    QCOMPARE(alphaAt(100, 80), 255);  // the hole: white, but it touches no transparent pixel
  }

  // The view as the user sees it: the left half masked out by a rectangle at zoom 1, against the picture
  // kept in data/ (the canvas pattern, the faint image where it is masked, the image elsewhere).
  void viewLooksAsItsReference() {
    MaskingDocument d;
    auto* sheet = d.open();
    QScrollArea* scroll = sheet->imageScrollView();
    // A fixed viewport of 300 x 240 without scroll bars gives the shot the same size as the
    // reference on each run.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedSize(300, 240);
    settle();
    d.view()->setAlwaysZoomToFit(false);
    d.view()->setZoomFactor(1);
    sheet->setCurrentTool(2);
    // The rectangle starts and ends 10 pixels beyond the image and stops at x = 100, half of its
    // width of 200.
    d.generator()->createShapeWithPoints({QPointF(-10, -10), QPointF(100, 170)}, 0, 0);
    // Removes the tool's outline, which would otherwise be part of the shot.
    d.view()->pointerLeft();
    settle();
    const QImage shot = d.view()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString reference = QStringLiteral(EMBLORA_TEST_DATA_DIR "/view-left-half-masked.png");
    // When the variable is set, the shot replaces the reference and is then compared with itself,
    // so such a run says nothing about a change in the drawing.
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) shot.save(reference);
    const QImage expected(reference);
    QVERIFY2(!expected.isNull(), qPrintable(reference));
    QCOMPARE(shot.size(), expected.size());
    // Tolerates small drawing differences: of the 300 x 240 = 72000 pixels fewer than 72 may
    // differ.
    QVERIFY2(EmbloraTest::differingPixelShare(shot, expected.convertToFormat(QImage::Format_ARGB32), 8) < 0.001,
             qPrintable(QString::number(
                 EmbloraTest::differingPixelShare(shot, expected.convertToFormat(QImage::Format_ARGB32), 8))));
  }

  void wheelZoom() {
    MaskingDocument d;
    d.open();
    auto* view = d.view();
    view->setAlwaysZoomToFit(false);
    view->setZoomFactor(1);
    const QPointF pointer = d.viewPoint(QPointF(60, 40));
    // One notch multiplies the zoom by 1.1.
    view->zoomWithScrollWheel(pointer, ImageMaskingSheetImageView::scrollingDeltaPerNotch, false);
    QCOMPARE(view->zoomFactor(), 1.1);
    view->zoomWithScrollWheel(pointer, 6, true);  // momentum: ignored
    QCOMPARE(view->zoomFactor(), 1.1);
    // An absurdly large delta has to end at the view's limit of 20, and the opposite one at 0.25,
    // without an infinite or zero factor on the way.
    view->zoomWithScrollWheel(pointer, 1e12, false);
    QCOMPARE(view->zoomFactor(), 20.0);
    view->zoomWithScrollWheel(pointer, -1e12, false);
    QCOMPARE(view->zoomFactor(), 0.25);
  }
};

// The class uses Q_OBJECT inside a .cpp file, so moc's output has to be included below, after the
// class is defined.
QTEST_MAIN(TestImageMasking)
#include "tst_imagemasking.moc"
