// What the typography wizard's name step and suggestions step look like (offscreen, pixel ratio 1, the light
// tint, a fixed seed), against reference images: the letter boxes with their underlines and shadow band, the
// placeholder, the next button; the suggestions' group titles and thumbnails in their cells.
// EMBLORA_WRITE_REFERENCES=1 writes the images in data/ anew.
#include "ECFontCatalogue.h"
#include "ImageBrowserItemView.h"
#include "ImageBrowserView.h"
#include "ScreenshotTestMain.h"
#include "TestSupport.h"
#include "TypographySuggestionsNameContentViews.h"
#include "TypographySuggestionsResultContentViews.h"
#include "TypographySuggestionsInputComponentControlLayers.h"

#include <QApplication>
#include <QtTest>

namespace {
bool layersSettled(const TypographySuggestionsInputComponentControl* control) {
  for (const auto* layer : control->letterLayers())
    if (!layer->animationKeys().isEmpty()) return false;
  return !control->insertPointLayer();
}

// Every cell in sight has its thumbnail (the browser asks only for those).
bool thumbnailsShown(const ImageBrowserView* browser) {
  if (browser->items().isEmpty() || browser->progressIndicator()) return false;
  const QRect visible = browser->visibleRect();
  for (const auto& item : browser->items()) {
    const auto image = std::dynamic_pointer_cast<ImageBrowserItem>(item);
    const ImageBrowserBaseItemView* cell = browser->itemViewForItem(item);
    if (image && cell && cell->geometry().intersects(visible) && image->imageRef().isNull()) return false;
  }
  return true;
}

QString compared(QWidget* view, const char* file) {
  const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  return EmbloraTest::differenceFromReference(shot, QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + QLatin1String(file));
}
}  // namespace

class TestTypographyScreenshot : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    ECRegisterCoreClasses();
    QVERIFY(ECFontCatalogue::sharedCatalogue()->waitUntilLoaded());
  }

  void theNameAndSuggestionsStepsLookAsBefore() {
    QWidget window;
    window.resize(900, 520);
    auto* main = new TypographySuggestionsMainView(&window);
    main->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto input = std::make_shared<ECObjectsContainerNameTypographySuggestionsGeneratorInput>();
    input->nameComponent()->setText(QStringLiteral("Northwind Coffee"));
    main->setInput(input);
    auto* name = qobject_cast<TypographySuggestionsNameContentView*>(main->frontView());
    QVERIFY(name);
    QTRY_COMPARE(name->nextButton()->alphaValue(), 1.0);
    // Without the focus, so that no caret blinks in the picture and the initials show their placeholder.
    name->nameComponentControl()->clearFocus();
    QTRY_VERIFY(layersSettled(name->nameComponentControl()));
    QVERIFY(name->initialsComponentControl()->showsPlaceholder());
    QString difference = compared(main, "namestep.png");
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    QVERIFY(name->goNext());
    QTRY_VERIFY(qobject_cast<TypographySuggestionsTaglineContentView*>(main->frontView()) && !main->isSliding());
    QVERIFY(main->frontView()->goNext());
    auto* suggestions = qobject_cast<TypographySuggestionsSuggestionsContentView*>(main->frontView());
    QVERIFY(suggestions);
    suggestions->generator()->setSeed(20261225);  // before its slide ends and it generates
    QTRY_VERIFY_WITH_TIMEOUT(!main->isSliding() && thumbnailsShown(suggestions->suggestionsImageBrowserView()), 60000);
    QTRY_COMPARE(suggestions->backButton()->alphaValue(), 1.0);
    difference = compared(main, "suggestionsstep.png");
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    main->teardown();
  }
};

int main(int argc, char** argv) { return EmbloraTest::screenshotTestMain<TestTypographyScreenshot>(argc, argv); }

#include "tst_typography_screenshot.moc"
