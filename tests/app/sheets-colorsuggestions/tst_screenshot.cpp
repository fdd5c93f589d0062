// What the colour suggestions page looks like (offscreen, pixel ratio 1, a fixed seed), against a
// reference image: the tiles in their rows, the palette strip with its magic wands, the buttons.
// EMBLORA_WRITE_REFERENCES=1 writes the image in data/ anew.
#include "../sheets-support/SheetsTestSupport.h"
#include "ColorSuggestionsSheet.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECRectObject.h"
#include "ScreenshotTestMain.h"
#include "TestSupport.h"

#include <QtTest>

using Tile = ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView;
using Swatch = ColorSuggestionsSheetColorPaletteViewAdjustableColorView;

class TestScreenshot : public QObject {
  Q_OBJECT
 private slots:
  void suggestionsPageLooksAsBefore() {
    SheetsTest::DocumentWindow w(QSize(1000, 760));
    w.container()->setSize(QSizeF(400, 300));
    const QList<std::pair<QRectF, QColor>> shapes = {
        {QRectF(0, 0, 400, 300), QColor(244, 241, 234)},   {QRectF(30, 60, 180, 180), QColor(217, 72, 43)},
        {QRectF(80, 110, 80, 80), QColor(242, 177, 52)},   {QRectF(230, 60, 140, 40), QColor(31, 58, 95)},
        {QRectF(230, 130, 110, 40), QColor(47, 127, 111)}, {QRectF(20, 260, 360, 12), QColor(34, 34, 34)}};
    for (int i = 0; i < shapes.size(); ++i) {
      ECBaseObjectRef o = (i == 1 || i == 2) ? ECBaseObjectRef(std::make_shared<ECEllipseObject>(w.container()))
                                             : ECBaseObjectRef(std::make_shared<ECRectObject>(w.container()));
      o->setFrame(shapes[i].first);
      o->addFilter(std::make_shared<ECFillWithColorFilter>(shapes[i].second));
      w.container()->addObject(o);
    }
    w.forgetUndo();
    auto* sheet = new ColorSuggestionsSheet(w.containerRef());
    sheet->suggestionGenerator()->setRandomSeed(20261224);
    sheet->openAsSheetModalForWindow(w.window.get());
    // Every tile rendered and popped in, every swatch faded in.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const auto tiles = sheet->collectionView()->suggestionViews();
          const auto swatches = sheet->suggestionsColorPaletteView()->adjustableColorViews();
          return tiles.size() == 7 && swatches.size() == 6 &&
                 std::all_of(tiles.begin(), tiles.end(),
                             [](Tile* t) {
                               return t->hasCachedImage() && t->popInScale() == 1.0 && t->popInOpacity() == 1.0;
                             }) &&
                 std::all_of(swatches.begin(), swatches.end(), [](Swatch* s) { return s->alphaValue() == 1.0; });
        }(),
        30000);
    // The first tile as the pointer over it shows it, whatever the platform says of the pointer.
    const auto tiles = sheet->collectionView()->suggestionViews();
    for (int i = 0; i < tiles.size(); ++i) tiles[i]->setMouseIsInside(i == 0);
    QImage shot = sheet->contentView()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString difference =
        EmbloraTest::differenceFromReference(shot, QStringLiteral(EMBLORA_TEST_DATA_DIR "/suggestionspage.png"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    sheet->close();
    SheetsTest::settle();
  }
};

int main(int argc, char** argv) { return EmbloraTest::screenshotTestMain<TestScreenshot>(argc, argv); }

#include "tst_screenshot.moc"
