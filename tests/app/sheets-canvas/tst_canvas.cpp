// The canvas sheet: typed sizes in the document's unit with their limits, suggestions, fitting, the unit,
// colours and ruler settings written straight into the container, and one undo group for the whole sheet.
#include "../sheets-support/SheetsTestSupport.h"

#include "Alert.h"
#include "ColorWell.h"
#include "ECRectObject.h"
#include "EditCanvasSheet.h"
#include "SharedColorPanel.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

using namespace SheetsTest;

namespace {
// Opening the sheet also opens its undo group, which stays open until the sheet ends. Tests that
// count steps therefore clear or settle the history before they call this.
EditCanvasSheet* openSheet(DocumentWindow& w) {
  auto* sheet = new EditCanvasSheet(w.containerRef(), w.document, w.canvasView);
  sheet->openAsSheetModalForWindow(w.window.get());
  QApplication::processEvents();
  return sheet;
}

// Looks for the plain name in the action's data, since the visible text has the size added, as in
// "Banner (1200 × 300)". Separators carry no name and don't match; without a match the result is
// null.
QAction* suggestionNamed(EditCanvasSheet* sheet, const QString& name) {
  for (QAction* a : sheet->sizeSuggestionsPopUpButton()->menu()->actions()) {
    if (a->data().toMap().value("name").toString() == name) return a;
  }
  return nullptr;
}
}  // namespace

// A new DocumentWindow starts with a 500 × 500 canvas measured in points, unit number 0; the
// expected sizes and the restored values below rest on that. beepCount() is a running total, so
// tests compare it before and after an action.
class TestCanvasSheet : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void typedSize_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<bool>("beeps");
    QTest::addColumn<QSizeF>("expected");
    const QSizeF unchanged(500, 500);
    // An accepted value is rounded up to whole points, but the limits apply before rounding. So
    // 4.2 passes and becomes 5, 4 is refused, and 8191.5 is refused as above 8191.
    QTest::newRow("4.2 pt rounds up to 5") << 0 << "4.2" << "300" << false << QSizeF(5, 300);
    QTest::newRow("8191 pt is the largest") << 0 << "8191" << "8191" << false << QSizeF(8191, 8191);
    QTest::newRow("8191.5 pt beeps") << 0 << "8191.5" << "300" << true << unchanged;
    QTest::newRow("4 pt beeps") << 0 << "4" << "300" << true << unchanged;
    QTest::newRow("zero beeps") << 0 << "0" << "300" << true << unchanged;
    QTest::newRow("negative beeps") << 0 << "-3" << "300" << true << unchanged;
    QTest::newRow("text beeps") << 0 << "abc" << "300" << true << unchanged;
    // QString's number parsing accepts "nan" and "inf", so a check for failed parsing alone
    // wouldn't catch these two rows.
    QTest::newRow("not a number beeps") << 0 << "nan" << "300" << true << unchanged;
    QTest::newRow("infinity beeps") << 0 << "inf" << "300" << true << unchanged;
    // One bad field refuses the pair: the valid width of 300 is not applied either.
    QTest::newRow("an empty height beeps") << 0 << "300" << "" << true << unchanged;
    // With 72 points to 25.4 mm, 100 mm is 283.46 points and 50 mm is 141.73; rounding up gives
    // 284 and 142.
    QTest::newRow("100 mm is 284 pt") << 2 << "100" << "50" << false << QSizeF(284, 142);
    QTest::newRow("2 in is 144 pt") << 4 << "2" << "0.5" << false << QSizeF(144, 36);
    // The limits are on canvas points, after conversion.
    QTest::newRow("3000 mm is over the limit") << 2 << "3000" << "50" << true << unchanged;
    QTest::newRow("1.4 mm is under it") << 2 << "1.4" << "50" << true << unchanged;
    QTest::newRow("1.5 mm is 5 pt") << 2 << "1.5" << "50" << false << QSizeF(5, 142);
  }
  void typedSize() {
    QFETCH(int, unit);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(bool, beeps);
    QFETCH(QSizeF, expected);
    DocumentWindow w;
    w.document->setMeasurementUnit(unit, nullptr);
    w.forgetUndo();
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    sheet->sizeXTextField()->setText(width);
    sheet->sizeYTextField()->setText(height);
    const quint64 before = beepCount();
    sheet->sizeTextDidChange();
    QCOMPARE(beepCount() - before, quint64(beeps ? 1 : 0));
    QCOMPARE(w.container()->size(), expected);
    // The fields keep what was typed either way.
    QCOMPARE(sheet->sizeXTextField()->text(), width);
    sheet->close();
  }

  // Real keystrokes: each one is checked at once, so "100" beeps after its first digit only.
  void everyKeystrokeIsChecked() {
    DocumentWindow w;
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    QLineEdit* field = sheet->sizeXTextField();
    field->setFocus();
    field->selectAll();
    const quint64 before = beepCount();
    QTest::keyClicks(field, "100");
    // "1" is below the limit and beeps; "10" and "100" are accepted, so the width passes through
    // 10 on its way to 100 while the height stays 500.
    QCOMPARE(beepCount() - before, quint64(1));
    QCOMPARE(w.container()->size(), QSizeF(100, 500));
    sheet->close();
  }

  void fieldsShowTheUnit_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("name");
    QTest::newRow("points") << 0 << "500" << "Points";
    // 500 points are 500 / 72 × 25.4 = 176.389 mm, shown with two decimals. In the next row 500 /
    // 72 = 6.9444 inches is shown with three.
    QTest::newRow("millimetres") << 2 << "176.39" << "Millimeters";
    QTest::newRow("inches") << 4 << "6.944" << "Inches";
  }
  // Choosing a unit in the pop-up changes the document's unit (undoably), ends typing and refreshes both
  // fields and both labels.
  void fieldsShowTheUnit() {
    QFETCH(int, unit);
    QFETCH(QString, shown);
    QFETCH(QString, name);
    DocumentWindow w;
    w.document->setMeasurementUnit(3, nullptr);  // every row changes the unit
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    QCOMPARE(sheet->sizeXLabel()->text(), QStringLiteral("Centimeters"));
    sheet->sizeXTextField()->setFocus();
    QVERIFY(sheet->sizeXTextField()->hasFocus());
    QComboBox* units = sheet->measurementUnitsPopupButton();
    QCOMPARE(units->count(), 5);
    // findData looks for the unit number stored with the item, so the test doesn't depend on the
    // order in the pop-up. The handler is called explicitly after the selection.
    units->setCurrentIndex(units->findData(unit));
    sheet->measurementUnitsChanged();
    QCOMPARE(w.document->measurementUnit(), unit);
    QCOMPARE(sheet->sizeXTextField()->text(), shown);
    QCOMPARE(sheet->sizeYTextField()->text(), shown);
    QCOMPARE(sheet->sizeXLabel()->text(), name);
    QCOMPARE(sheet->sizeYLabel()->text(), name);
    QVERIFY(!sheet->sizeXTextField()->hasFocus());
    sheet->close();
  }

  void suggestionSetsExactSizeAndZoomsToFit() {
    DocumentWindow w;
    // Starts far above 100 %, so the limit checked after the banner can only be met if choosing a
    // suggestion changes the zoom.
    w.canvasView->setZoomFactor(4);
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    const QList<QAction*> items = sheet->sizeSuggestionsPopUpButton()->menu()->actions();
    QVERIFY(std::any_of(items.begin(), items.end(), [](QAction* a) { return a->isSeparator(); }));
    for (QAction* a : items) QVERIFY(a->isSeparator() || a->data().toMap().contains("width"));
    QAction* banner = suggestionNamed(sheet, "Banner");
    QVERIFY(banner);
    QCOMPARE(banner->text(), QStringLiteral("Banner (1200 × 300)"));
    banner->trigger();
    QCOMPARE(w.container()->size(), QSizeF(1200, 300));
    QCOMPARE(sheet->sizeXTextField()->text(), QStringLiteral("1200"));
    QCOMPARE(sheet->sizeYTextField()->text(), QStringLiteral("300"));
    QVERIFY(w.canvasView->zoomFactor() <= 1.0);
    // A small canvas is not blown up past 100 %.
    suggestionNamed(sheet, "Favicon")->trigger();
    QCOMPARE(w.container()->size(), QSizeF(64, 64));
    QCOMPARE(w.canvasView->zoomFactor(), 1.0);
    sheet->close();
  }

  // The expected size is (view size − 100) / zoom, kept between 5 and 8191. At 50 % a 700 × 500
  // view gives 600 / 0.5 = 1200 by 400 / 0.5 = 800. A width of 80 gives −20, raised to 5; 1100 /
  // 0.125 = 8800 is lowered to 8191, while 400 / 0.125 = 3200 stays. Unlike a typed size out of
  // range, a clamped one beeps but is still applied.
  void fitToWindow_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("beeps");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("100 % in 700 × 500") << QSize(700, 500) << 1.0 << false << QSizeF(600, 400);
    QTest::newRow("50 %") << QSize(700, 500) << 0.5 << false << QSizeF(1200, 800);
    QTest::newRow("a view under 100 pt is clamped to 5") << QSize(80, 400) << 1.0 << true << QSizeF(5, 300);
    QTest::newRow("a tiny zoom is clamped to 8191") << QSize(1200, 500) << 0.125 << true << QSizeF(8191, 3200);
  }
  void fitToWindow() {
    QFETCH(QSize, windowSize);
    QFETCH(double, zoom);
    QFETCH(bool, beeps);
    QFETCH(QSizeF, expected);
    DocumentWindow w(windowSize);
    // Lowers the minimum size so that the window can shrink to 80 points wide; the size is then
    // set again, since the minimum may have held the first one back.
    w.window->setMinimumSize(10, 10);
    w.window->resize(windowSize);
    settle();
    w.canvasView->setZoomFactor(zoom);
    QCOMPARE(w.canvasView->size(), windowSize);
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    const quint64 before = beepCount();
    sheet->sizeCanvasToFitWindowSize();
    QCOMPARE(beepCount() - before, quint64(beeps ? 1 : 0));
    QCOMPARE(w.container()->size(), expected);
    QCOMPARE(sheet->sizeXTextField()->text(), QString::number(expected.width()));
    sheet->close();
  }

  void fitToObjects() {
    DocumentWindow w;
    auto rect = std::make_shared<ECRectObject>(w.container());
    // The canvas takes the size of the frame, 120 × 80, and not its far corner at (160, 140): the
    // offset of (40, 60) doesn't count.
    rect->setFrame(QRectF(40, 60, 120, 80));
    w.container()->addObject(rect);
    w.forgetUndo();
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    sheet->contentView()->findChild<QPushButton*>("sizeCanvasToFitButton")->click();
    QCOMPARE(w.container()->size(), QSizeF(120, 80));
    QCOMPARE(sheet->sizeXTextField()->text(), QStringLiteral("120"));
    sheet->close();
  }

  // The controls start from the container and write into it.
  void settingsGoStraightIntoTheContainer() {
    DocumentWindow w;
    w.container()->setBackgroundColor(QColor(10, 20, 30));
    w.container()->setRulerGuideColor(QColor(200, 0, 0));
    w.container()->setShowRulers(true);
    // The slider works in whole percent while the container holds a fraction: 0.4 shows as 40, and
    // moving the slider to 75 writes 0.75.
    w.container()->setRulerOpacity(0.4);
    w.forgetUndo();
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    QCOMPARE(sheet->backgroundColorWell()->color(), QColor(10, 20, 30));
    QCOMPARE(sheet->rulerGuideColorWell()->color(), QColor(200, 0, 0));
    QVERIFY(sheet->showRulersCheckbox()->isChecked());
    QVERIFY(!sheet->clipToBoundsCheckbox()->isChecked());
    QCOMPARE(sheet->rulerOpacitySlider()->value(), 40);
    // The wells edit through the shared panel, with its opacity shown.
    sheet->backgroundColorWell()->click();
    QVERIFY(sheet->backgroundColorWell()->isActive());
    QVERIFY(SharedColorPanel::sharedColorPanel()->showsAlpha());
    // The alpha of 100 has to arrive in the container along with the colour.
    sheet->backgroundColorWell()->takeColorFromPanel(QColor(0, 128, 0, 100));
    QCOMPARE(w.container()->backgroundColor(), QColor(0, 128, 0, 100));
    sheet->rulerGuideColorWell()->click();
    QVERIFY(!sheet->backgroundColorWell()->isActive());
    sheet->rulerGuideColorWell()->takeColorFromPanel(QColor(0, 0, 255));
    QCOMPARE(w.container()->rulerGuideColor(), QColor(0, 0, 255));
    sheet->showRulersCheckbox()->click();
    QVERIFY(!w.container()->showRulers());
    sheet->clipToBoundsCheckbox()->click();
    QVERIFY(w.container()->clipsToBounds());
    sheet->rulerOpacitySlider()->setValue(75);
    QCOMPARE(w.container()->rulerOpacity(), 0.75);
    sheet->close();
    // The closed sheet's wells let the panel go.
    QVERIFY(!SharedColorPanel::sharedColorPanel()->activeReceiver());
    // The panel is shared by the whole process, so it is closed here and not left open for the
    // tests that follow.
    SharedColorPanel::sharedColorPanel()->close();
  }

  // Cancel after size, colours, rulers and unit brings all of them back in one step and leaves the earlier
  // entry of the document alone.
  void cancelRestoresEverything() {
    DocumentWindow w;
    auto rect = std::make_shared<ECRectObject>(w.container());
    w.container()->addObject(rect);
    settle();
    // Adding the rectangle is the earlier step. At the end the count must be 1 again and the
    // rectangle still there, which shows that Cancel undid its own group and went no further.
    QCOMPARE(w.undo.undoCount(), 1);
    const QColor background = w.container()->backgroundColor();
    const QColor guides = w.container()->rulerGuideColor();
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    QVERIFY(sheet->hasOpenUndoGroup());
    sheet->sizeXTextField()->setText("321");
    sheet->sizeTextDidChange();
    settle();  // edits across several events stay in the sheet's group
    sheet->backgroundColorWell()->takeColorFromPanel(QColor(1, 2, 3));
    sheet->rulerGuideColorWell()->takeColorFromPanel(QColor(4, 5, 6));
    settle();
    sheet->showRulersCheckbox()->click();
    sheet->clipToBoundsCheckbox()->click();
    sheet->rulerOpacitySlider()->setValue(20);
    QComboBox* units = sheet->measurementUnitsPopupButton();
    units->setCurrentIndex(units->findData(3));
    sheet->measurementUnitsChanged();
    settle();
    QCOMPARE(w.container()->size(), QSizeF(321, 500));
    QCOMPARE(w.document->measurementUnit(), 3);
    sheet->contentView()->findChild<QPushButton*>("CancelButton")->click();
    settle();
    QVERIFY(!sheet);
    QCOMPARE(w.container()->size(), QSizeF(500, 500));
    QCOMPARE(w.container()->backgroundColor(), background);
    QCOMPARE(w.container()->rulerGuideColor(), guides);
    QVERIFY(!w.container()->showRulers());
    QVERIFY(!w.container()->clipsToBounds());
    QCOMPARE(w.container()->rulerOpacity(), 1.0);
    // The unit belongs to the document and not to the container, yet it was changed inside the
    // sheet's group and so returns to points with the rest.
    QCOMPARE(w.document->measurementUnit(), 0);
    QCOMPARE(w.undo.groupingLevel(), 0);
    QCOMPARE(w.undo.undoCount(), 1);
    QCOMPARE(w.container()->allObjectsIncludingSubObjects().size(), 1);
  }

  void cancelWithoutEditsUndoesNothingEarlier_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("escape key") << true;
  }
  void cancelWithoutEditsUndoesNothingEarlier() {
    QFETCH(bool, escape);
    DocumentWindow w;
    // A real step made before the sheet opens. The sheet's group stays empty here, and a Cancel
    // that simply undid the last step would take back this colour instead.
    w.container()->setBackgroundColor(QColor(90, 0, 0));
    settle();
    QCOMPARE(w.undo.undoCount(), 1);
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    if (escape) QTest::keyClick(sheet->sheet(), Qt::Key_Escape);
    else sheet->cancel();
    settle();
    QVERIFY(!sheet);
    QCOMPARE(w.container()->backgroundColor(), QColor(90, 0, 0));
    QCOMPARE(w.undo.undoCount(), 1);
    QCOMPARE(w.undo.groupingLevel(), 0);
  }

  void closeLeavesOneStep_data() {
    QTest::addColumn<bool>("returnKey");
    QTest::newRow("OK button") << false;
    QTest::newRow("return key") << true;
  }
  void closeLeavesOneStep() {
    QFETCH(bool, returnKey);
    DocumentWindow w;
    w.forgetUndo();
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    sheet->sizeXTextField()->setText("250");
    sheet->sizeTextDidChange();
    settle();
    sheet->showRulersCheckbox()->click();
    settle();
    sheet->rulerGuideColorWell()->takeColorFromPanel(QColor(9, 9, 9));
    // The key goes to the size field and not to the sheet, so Return has to close the sheet from
    // within text entry.
    if (returnKey) QTest::keyClick(sheet->sizeXTextField(), Qt::Key_Return);
    else sheet->contentView()->findChild<QPushButton*>("OKButton")->click();
    settle();
    QVERIFY(!sheet);
    QCOMPARE(w.undo.undoCount(), 1);
    QCOMPARE(w.container()->size(), QSizeF(250, 500));
    QVERIFY(w.undo.undo());
    QCOMPARE(w.container()->size(), QSizeF(500, 500));
    QVERIFY(!w.container()->showRulers());
    // No guide colour was set before the sheet opened, so this is the value a new container starts
    // with: red 30, green 144, blue 255.
    QCOMPARE(w.container()->rulerGuideColor(), QColor(0x1e, 0x90, 0xff));
  }

  // A sheet that goes away without being closed (its window went first) leaves no group open.
  void destroyedSheetClosesItsGroup() {
    DocumentWindow w;
    QPointer<EditCanvasSheet> sheet = openSheet(w);
    QCOMPARE(w.undo.groupingLevel(), 1);
    // Deleting skips the normal closing steps, so the destructor has to end the group. A group
    // left open would take in later edits of the document.
    delete sheet.data();
    QCOMPARE(w.undo.groupingLevel(), 0);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestCanvasSheet test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_canvas.moc"
