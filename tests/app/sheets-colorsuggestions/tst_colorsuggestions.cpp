// The colour suggestions sheet with its tiles and palette strips: settings, pages, refine and apply, a tile
// as a new document, the tiles' layout, render throttle and clicks, the strip's order, layout and clicks,
// and closing with floating widgets open.
#include "../sheets-support/SheetsTestSupport.h"
#include "Alert.h"
#include "BaseFloatingWidget.h"
#include "CanvasView.h"
#include "ColorPickerWidget.h"
#include "ColorSuggestionsSheet.h"
#include "DocumentCommandFactories.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECFillFilters.h"
#include "ECRectObject.h"
#include "ECUserDefaults.h"
#include "ExternalViewWidget.h"
#include "Localized.h"
#include "PlatformSettings.h"
#include "SheetsSettings.h"
#include "TestSupport.h"
#include "TouchBar.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QtTest>
#include <cmath>

using namespace SheetsTest;
using Sheet = ColorSuggestionsSheet;
using Grid = ColorSuggestionsSheetSuggestionsCollectionView;
using Tile = ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView;
using Palette = ColorSuggestionsSheetColorPaletteView;
using Swatch = ColorSuggestionsSheetColorPaletteViewAdjustableColorView;
using Generator = ECObjectsContainerColorDesignSuggestionGenerator;

namespace {
ECUserDefaults* defaults() { return ECUserDefaults::standardUserDefaults(); }

// The settings' names, read at use: the table's declarations live in another library.
QString countKey() { return SheetsSettings::colorSuggestionsCount.name(); }
QString thresholdKey() { return SheetsSettings::colorSuggestionsSimilarityThreshold.name(); }
QString hueModeKey() { return SheetsSettings::colorSuggestionsHueMode.name(); }
QString autoFillKey() { return SheetsSettings::colorSuggestionsAutoFillMode.name(); }
QString randomizeHueKey() { return SheetsSettings::colorSuggestionsRandomizeHue.name(); }
QString randomizeSaturationKey() { return SheetsSettings::colorSuggestionsRandomizeSaturation.name(); }
QString randomizeValueKey() { return SheetsSettings::colorSuggestionsRandomizeValue.name(); }
QString widthKey() { return SheetsSettings::colorSuggestionsViewWidth.name(); }

// Names come from the whole settings table rather than from the helpers above, so a setting added
// to the table is cleared between tests without a change here.
QStringList allKeys() {
  QStringList keys;
  for (const AppSetting* s : SheetsSettings::table().settings()) keys << s->name();
  return keys;
}

// Removes the stored values instead of writing defaults over them. Tests that check a key is
// absent from the store depend on this.
void clearSettings() {
  for (const QString& key : allKeys()) defaults()->removeObjectForKey(key);
}

// Gives the colour of the first fill filter in the object's filter order, or null when it has
// none. Callers that dereference the result must know that the object is filled.
ECRef<ECColor> fillColorOf(const ECBaseObjectRef& object) {
  for (const auto& filter : object->typedFilters()) {
    if (auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(filter)) return fill->colorHandle()->color();
  }
  return nullptr;
}

// Lists the fills in the container's own traversal order and skips objects without one. Two lists
// can therefore be compared object by object only between a design and its copies. Colours are cut
// to 8 bits a channel, so a smaller difference counts as equal.
QList<QRgb> colorsOf(const ECObjectsContainer& container) {
  QList<QRgb> out;
  for (const auto& o : container.allObjectsIncludingSubObjects()) {
    if (const auto c = fillColorOf(o)) out.append(c->platformColor().rgba());
  }
  return out;
}

// A design of three colours used 12, 5 and 1 times.
struct Design {
  DocumentWindow w{QSize(1100, 800)};
  Design() {
    // The order is deliberately not that of usage (5, 12, 1), so a palette that merely kept the
    // order of the objects would fail the order test. It also fixes the indexes: objects 0–4 are
    // blue, 5–16 red and 17 yellow. A later test relies on object 5 being the first red one.
    const QList<std::pair<QColor, int>> colours = {
        {QColor(40, 60, 200), 5}, {QColor(220, 60, 40), 12}, {QColor(240, 200, 40), 1}};
    int n = 0;
    for (const auto& [colour, uses] : colours) {
      // n runs on across the colours, so the 18 squares fill three rows of six without
      // overlapping. Object 7, for example, lies at x = 20 + 1 × 60 = 80 and y = 20 + 1 × 60 = 80.
      for (int i = 0; i < uses; ++i, ++n) {
        auto rect = std::make_shared<ECRectObject>(w.container());
        rect->setFrame(QRectF(20 + (n % 6) * 60, 20 + (n / 6) * 60, 50, 50));
        rect->addFilter(std::make_shared<ECFillWithColorFilter>(colour));
        w.container()->addObject(rect);
      }
    }
    // Adding the squares must not count as undo steps, because tests later expect exactly one step
    // after Apply.
    w.forgetUndo();
  }
  // Callers keep the result in a QPointer, since a closed sheet is deleted once events have run
  // and a plain pointer would dangle. Settings a test wants the sheet to start with have to be
  // stored before this call.
  Sheet* open(Sheet::NewDocumentOpener opener = {}) {
    auto* sheet = new Sheet(w.containerRef(), std::move(opener));
    sheet->openAsSheetModalForWindow(w.window.get());
    settle();
    return sheet;
  }
};

// Waits for the first set of tiles to be rendered.
bool waitForTiles(Sheet* sheet, int count) {
  // The tiles are fetched anew on each poll, because a regeneration can replace them while this
  // waits. The count is tested first as all_of is true for an empty list, so a grid without tiles
  // would otherwise pass at once. Returns false after 30 seconds.
  return QTest::qWaitFor(
      [&] {
        const auto tiles = sheet->collectionView()->suggestionViews();
        return tiles.size() == count &&
               std::all_of(tiles.begin(), tiles.end(), [](Tile* t) { return t->hasCachedImage(); });
      },
      30000);
}

// Presses and releases at one point, in the view's own coordinates. Tests where the two points
// differ call press and release themselves.
void clickAt(QWidget* view, const QPointF& at) {
  press(view, at);
  release(view, at);
}

// Keeps the calls in order as text, so comparing the list catches a wrong call, a doubled one and
// an unexpected extra one alike.
struct RecordingDelegate : ColorSuggestionsSheetSuggestionsCollectionViewDelegate {
  QStringList calls;
  void suggestionsCollectionViewDidClickOnSuggestionView(Grid*, Tile*) override { calls << QStringLiteral("click"); }
  void suggestionsCollectionViewWantsNewDocumentForSuggestionView(Grid*, Tile*) override {
    calls << QStringLiteral("document");
  }
};

// A grid in a scroll area whose viewport is exactly width wide.
struct GridFixture {
  QScrollArea area;
  // A plain pointer is enough: setWidget in the constructor hands the grid to the scroll area,
  // which deletes it.
  Grid* grid = new Grid;
  // Declared before the generator so that it is destroyed after it, as the generator works on this
  // design's container.
  std::unique_ptr<Design> design = std::make_unique<Design>();
  std::unique_ptr<Generator> generator;
  struct Waiter : ECObjectsContainerColorDesignSuggestionGeneratorDelegate {
    // Counts finished sets and is not reset, so the wait in suggestions() only holds for the first
    // set of a fixture.
    int sets = 0;
    void designSuggestionGeneratorDelegateDidRegenerateAllSuggestions(Generator*) override { ++sets; }
    void designSuggestionGeneratorDelegateDidUpdateSuggestions(Generator*) override {}
  } waiter;
  explicit GridFixture(int width) {
    // Without a frame and with both scroll bars off, the viewport is as wide as the area itself.
    // The expected tile positions are worked out from that exact width.
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidget(grid);
    area.resize(width, 600);
    area.show();
    generator = std::make_unique<Generator>(design->w.containerRef(), &waiter);
  }
  // Meant to be called once per fixture, because a second call would find sets already above 0 and
  // not wait. The count is set before the start so that the first set already has it. A timeout
  // gives an empty list.
  QList<ECColorDesignSuggestionRef> suggestions(int count) {
    generator->setSuggestionsCount(count);
    generator->start();
    if (!QTest::qWaitFor([&] { return waiter.sets > 0; }, 30000)) return {};
    return generator->suggestions();
  }
};
}  // namespace

// Qt Test runs init and cleanup around every data row as well as every test, so each row starts
// with no stored sheet settings and leaves no floating widget for the next one.
class TestColorSuggestionsSheet : public QObject {
  Q_OBJECT
 private slots:
  void init() { clearSettings(); }
  // A failing QVERIFY or QCOMPARE returns from the test at once and skips its own closing lines.
  // Closing the widgets here works in that case too.
  void cleanup() {
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    settle();
  }

  void aDesignWithoutColoursGetsTheAlert() {
    DocumentWindow w;
    const auto& factories = DocumentCommandFactories::shared();
    // Both entries are checked for being set before they are called, so an unregistered command
    // fails the test with a readable message.
    QVERIFY(factories.canSuggestColorsForObjectsContainer && factories.displayCantSuggestColorsAlertForSheetWindow);
    QVERIFY(!factories.canSuggestColorsForObjectsContainer(w.container()));
    QStringList shown;
    // Answers the alert in place of a user and records two texts per alert. A size of 2 below
    // therefore means that it was shown exactly once.
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      shown << alert.messageText() << alert.informativeText();
      return 1000;
    });
    factories.displayCantSuggestColorsAlertForSheetWindow(w.window.get());
    // Retries, as the alert may only appear once the event loop has run after the call.
    QTRY_COMPARE(shown.size(), 2);
    // The responder refers to the local list shown, so it is taken out before that list goes out
    // of scope.
    Alert::setTestResponder({});
    QCOMPARE(shown.first(), Localized("_ColorSuggestionsSheet_NoSuggestionsPossibleMessage"));
    QCOMPARE(shown.last(), Localized("_ColorSuggestionsSheet_NoSuggestionsPossibleInformative"));
    // The opposite case: a design with filled objects must be accepted, or a check that always
    // refuses would pass the lines above.
    Design d;
    QVERIFY(factories.canSuggestColorsForObjectsContainer(d.w.container()));
  }

  void sizeFollowsTheWindowWithinItsBounds_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("sheet");
    // The sheet is 2 narrower and 68 shorter than the window: 1100 − 2 = 1098 and 800 − 68 = 732.
    // In the next row the same sums give 598 × 232, below the minimum in both directions, so the
    // sheet becomes larger than its window.
    QTest::newRow("room to spare") << QSize(1100, 800) << QSize(1098, 732);
    QTest::newRow("a small window: the minimum") << QSize(600, 300) << QSize(850, 400);
  }
  void sizeFollowsTheWindowWithinItsBounds() {
    QFETCH(QSize, window);
    QFETCH(QSize, sheet);
    DocumentWindow w(window);
    auto rect = std::make_shared<ECRectObject>(w.container());
    rect->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(Qt::red)));
    w.container()->addObject(rect);
    QPointer<Sheet> opened = new Sheet(w.containerRef());
    opened->openAsSheetModalForWindow(w.window.get());
    settle();
    QCOMPARE(opened->sheet()->size(), sheet);
    QCOMPARE(opened->sheet()->minimumSize(), QSize(850, 400));
    QCOMPARE(opened->sheet()->windowTitle(), QStringLiteral("Color Suggestions"));
    // The page in front fills the room over the 52-point button row and keeps its palette in a 90-point band
    // along its foot.
    const QRect content = opened->contentView()->rect();
    QCOMPARE(opened->sheet()->findChild<QWidget*>("buttonRow")->geometry(),
             QRect(0, content.height() - 52, content.width(), 52));
    QCOMPARE(opened->currentFrontContainerView(), opened->suggestionsContainerView());
    QCOMPARE(opened->suggestionsContainerView()->geometry(), QRect(0, 0, content.width(), content.height() - 52));
    QWidget* band = opened->suggestionsColorPaletteView()->parentWidget();
    // The numbers stack up from the foot. If the content were 732 high, the button row would start
    // at 680 and the band at 590.
    QCOMPARE(band->geometry(), QRect(0, content.height() - 52 - 90, content.width(), 90));
    // A child's geometry is in its parent's coordinates, so being equal to the band's rect means
    // that the strip fills the band completely.
    QCOMPARE(opened->suggestionsColorPaletteView()->geometry(), band->rect());
    opened->close();
  }

  void missingSettingsReadAsZeroAndStayAbsent() {
    Design d;
    QPointer<Sheet> sheet = d.open();
    // init removed all stored sheet settings, so these values are the ones that apply when nothing
    // has been chosen.
    QCOMPARE(defaults()->integerForKey(countKey()), 7);
    QCOMPARE(defaults()->integerForKey(widthKey()), 400);
    QVERIFY(defaults()->boolForKey(randomizeHueKey()));
    QCOMPARE(defaults()->integerForKey(autoFillKey()), 1);
    // The tolerance lets a value pass that went through single precision, where 0.2 is off by
    // about 3e-9.
    QVERIFY(std::fabs(defaults()->doubleForKey(thresholdKey()) - 0.2) < 1e-6);
    // These three have no value of their own: they read as 0 or false, and opening the sheet must
    // not write that back. The check is repeated after closing, when a whole set has been
    // generated and drawn.
    for (const QString& key : {hueModeKey(), randomizeSaturationKey(), randomizeValueKey()})
      QVERIFY2(!defaults()->contains(key), qPrintable(key));
    Generator* g = sheet->suggestionGenerator();
    QCOMPARE(g->colorHueSuggestionMode(), 0);
    QVERIFY(!g->randomizeColorSaturation());
    QVERIFY(!g->randomizeColorValue());
    QVERIFY(waitForTiles(sheet, 7));
    sheet->close();
    settle();
    for (const QString& key : {hueModeKey(), randomizeSaturationKey(), randomizeValueKey()})
      QVERIFY(!defaults()->contains(key));
  }

  void storedSettingsAreBroughtIntoRange_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    // The accepted value is kept as text so that one column can serve whole numbers, fractions and
    // booleans.
    QTest::addColumn<QString>("accepted");
    // Two treatments are told apart in these rows. A number out of range goes to the nearest bound
    // (1e12 to 24, −40 to 200, 3.5 to 1), while a value that can't be used at all falls back to
    // the setting's default.
    QTest::newRow("huge count") << countKey() << QVariant(1e12) << "24";
    QTest::newRow("count as text") << countKey() << QVariant(QStringLiteral("many")) << "7";
    QTest::newRow("negative width") << widthKey() << QVariant(-40) << "200";
    QTest::newRow("huge width") << widthKey() << QVariant(99999) << "1000";
    // NaN compares false with both bounds, so limiting the range alone would let it through. It
    // has to be caught separately and become the default 0.2.
    QTest::newRow("NaN threshold") << thresholdKey() << QVariant(std::nan("")) << "0.2";
    QTest::newRow("threshold above 1") << thresholdKey() << QVariant(3.5) << "1";
    QTest::newRow("unknown hue tag") << hueModeKey() << QVariant(17) << "0";
    // Cutting off the fraction would give hue mode 2. The expected 0 shows that a fractional tag
    // is refused, not rounded.
    QTest::newRow("fractional hue tag") << hueModeKey() << QVariant(2.5) << "0";
    QTest::newRow("unknown fill tag") << autoFillKey() << QVariant(-3) << "1";
    QTest::newRow("saturation as text") << randomizeSaturationKey() << QVariant(QStringLiteral("perhaps")) << "false";
    QTest::newRow("value as number") << randomizeValueKey() << QVariant(1) << "true";
  }
  void storedSettingsAreBroughtIntoRange() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, accepted);
    // Stored before the sheet opens and with every other sheet setting absent, so the row's value
    // is the only unusual one.
    defaults()->setObject(stored, key);
    Design d;
    QPointer<Sheet> sheet = d.open();
    Generator* g = sheet->suggestionGenerator();
    // Maps each setting to the value actually in use, and the row then looks up its own key.
    // QString::number keeps six significant digits, which is why a threshold held in single
    // precision still prints as 0.2.
    const QHash<QString, QString> shown = {
        {countKey(), QString::number(g->suggestionsCount())},
        {widthKey(), QString::number(sheet->collectionView()->proposedSuggestionViewWidth())},
        {thresholdKey(), QString::number(g->colorSimilarityThreshold())},
        {hueModeKey(), QString::number(g->colorHueSuggestionMode())},
        {autoFillKey(), QString::number(g->autoFillMode())},
        {randomizeSaturationKey(), g->randomizeColorSaturation() ? "true" : "false"},
        {randomizeValueKey(), g->randomizeColorValue() ? "true" : "false"}};
    QCOMPARE(shown.value(key), accepted);
    // The controls show what was accepted.
    QCOMPARE(sheet->optionsSuggestionsCountSlider()->value(), g->suggestionsCount());
    QCOMPARE(sheet->optionsWidthSlider()->value(), sheet->collectionView()->proposedSuggestionViewWidth());
    sheet->close();
  }

  // Options take effect and are stored as the control changes, without any confirmation. Cancel
  // only gives up the colour change and does not bring the old options back.
  void anOptionIsStoredAtOnceAndKeptAfterCancel() {
    Design d;
    QPointer<Sheet> sheet = d.open();
    sheet->optionsSuggestionsCountSlider()->setValue(5);
    QCOMPARE(defaults()->integerForKey(countKey()), 5);
    QCOMPARE(sheet->suggestionGenerator()->suggestionsCount(), 5);
    sheet->optionsRandomizeColorValueButton()->setChecked(true);
    QVERIFY(defaults()->boolForKey(randomizeValueKey()));
    sheet->optionsColorHueSuggestionsModePopUpButton()->setCurrentIndex(3);
    QCOMPARE(defaults()->integerForKey(hueModeKey()), 3);
    // The sheet opened with 7, so seeing 5 rendered tiles proves that the new count reached the
    // grid and not just the setting.
    QVERIFY(waitForTiles(sheet, 5));
    sheet->sheet()->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    settle();
    QVERIFY(!sheet);
    // A second sheet on the same design has nothing but the stored settings to get these values
    // from.
    QPointer<Sheet> again = d.open();
    QCOMPARE(again->suggestionGenerator()->suggestionsCount(), 5);
    QVERIFY(again->suggestionGenerator()->randomizeColorValue());
    QCOMPARE(again->suggestionGenerator()->colorHueSuggestionMode(), 3);
    again->close();
  }

  void refineApplyAndOneUndo() {
    Design d;
    // Taken before the sheet opens, this is the state that looking at suggestions must not touch
    // and that a single undo has to bring back.
    const QList<QRgb> before = colorsOf(*d.w.container());
    QPointer<Sheet> sheet = d.open();
    QVERIFY(waitForTiles(sheet, 7));
    QVERIFY(!sheet->backButton()->isVisible());
    QVERIFY(!sheet->applyButton()->isEnabled());
    QVERIFY(sheet->optionsButton()->isVisible());
    // Apply on the suggestions page has nothing to apply.
    sheet->apply();
    QVERIFY(sheet->isOpen());
    QCOMPARE(colorsOf(*d.w.container()), before);

    const auto tiles = sheet->collectionView()->suggestionViews();
    clickAt(tiles[1], QPointF(5, 5));  // in the margin: still the tile
    QCOMPARE(sheet->currentFrontContainerView(), sheet->refineContainerView());
    const auto refined = sheet->currentRefineSuggestion();
    QVERIFY(refined);
    // Refining works on a copy: a different object from the tile's suggestion, but with the same
    // colours in the same order. Without the copy, edits on the refine page would show in the tile
    // behind it.
    QVERIFY(refined != tiles[1]->suggestion());
    QCOMPARE(colorsOf(*refined->objectsContainer()), colorsOf(*tiles[1]->suggestion()->objectsContainer()));
    QVERIFY(sheet->backButton()->isVisible());
    QVERIFY(sheet->backButton()->isEnabled());
    QVERIFY(sheet->applyButton()->isEnabled());
    QVERIFY(!sheet->optionsButton()->isVisible());
    QVERIFY(!sheet->regenerateButton()->isVisible());
    // The canvas holds the copy's own container, not another copy, so it is the refined suggestion
    // itself that is on view.
    QCOMPARE(sheet->refineCanvasView()->objectsContainer(), refined->objectsContainer().get());
    const auto refinedColours = refined->adjustableColors().value();
    // Every colour of the copy is fixed and carries no leftover random colour, so what is picked
    // on the refine page is kept exactly.
    for (const auto& c : refinedColours) {
      QVERIFY(!c->shouldRandomizeAdjustedColor());
      QVERIFY(!c->originalRandomizedColor());
    }
    // A tile click while refining changes nothing.
    sheet->suggestionsCollectionViewDidClickOnSuggestionView(sheet->collectionView(), tiles[3]);
    QCOMPARE(sheet->currentRefineSuggestion(), refined);

    sheet->back();
    QCOMPARE(sheet->currentFrontContainerView(), sheet->suggestionsContainerView());
    QVERIFY(!sheet->applyButton()->isEnabled());
    QCOMPARE(sheet->currentRefineSuggestion(), refined);  // kept until the next tile
    // Calls the sheet as the grid's delegate directly, so this step does not depend on where the
    // tile lies on screen.
    sheet->suggestionsCollectionViewDidClickOnSuggestionView(sheet->collectionView(), tiles[2]);
    const auto replaced = sheet->currentRefineSuggestion();
    QVERIFY(replaced && replaced != refined);
    QCOMPARE(colorsOf(*replaced->objectsContainer()), colorsOf(*tiles[2]->suggestion()->objectsContainer()));

    // Refining a colour changes only the refined copy.
    const auto first = replaced->adjustableColors().value().first();
    first->setAdjustedAndSimilarColor(0.1f, 0.8f, 0.3f, 1);
    QVERIFY(colorsOf(*replaced->objectsContainer()) != colorsOf(*tiles[2]->suggestion()->objectsContainer()));
    // Read after the edit and before Apply, since the refined copy goes away with the sheet.
    const QList<QRgb> expected = colorsOf(*replaced->objectsContainer());
    QVERIFY(expected != before);
    sheet->sheet()->findChild<QPushButton*>(QStringLiteral("ApplyButton"))->click();
    settle();
    QVERIFY(!sheet);
    QCOMPARE(colorsOf(*d.w.container()), expected);
    // Up to 18 objects are recoloured, yet the user must be able to take it all back in one step.
    QCOMPARE(d.w.undo.undoCount(), 1);
    QVERIFY(d.w.undo.undo());
    QCOMPARE(colorsOf(*d.w.container()), before);
  }

  void touchBarItemsFollowThePage_data() {
    QTest::addColumn<bool>("stripShown");
    QTest::newRow("strip hidden") << false;
    QTest::newRow("strip shown") << true;
  }
  void touchBarItemsFollowThePage() {
    QFETCH(bool, stripShown);
    // This key belongs to the platform settings, which clearSettings does not go through, so the
    // test removes it itself on its last line. It is set before the sheet opens because the
    // strip's visibility is checked straight afterwards.
    UserDefaults::standardUserDefaults()->setBool(stripShown, PlatformSettings::showTouchBarStrip.key());
    Design d;
    QPointer<Sheet> sheet = d.open();
    QVERIFY(waitForTiles(sheet, 7));
    TouchBar* bar = sheet->touchBar();
    QVERIFY(bar);
    QCOMPARE(bar->defaultItemIdentifiers(), (QStringList{"CancelButton", "BackButton", "ApplyButton"}));
    QCOMPARE(bar->principalItemIdentifier(), QStringLiteral("ApplyButton"));
    QVERIFY(!bar->itemForIdentifier(QStringLiteral("OKButton")));
    TouchBarStrip* strip = sheet->touchBarStrip();
    QCOMPARE(strip->isVisible(), stripShown);
    // The strip takes its room below the buttons only while shown.
    const int below =
        sheet->contentView()->height() - sheet->sheet()->findChild<QWidget*>("buttonRow")->geometry().bottom() - 1;
    // QRect::bottom() is top + height − 1, hence the extra 1 taken off above. With a content 700
    // high and a 52-high row at 648, bottom() is 699 and 700 − 699 − 1 leaves 0 below.
    QCOMPARE(below, stripShown ? TouchBarStrip::kHeight : 0);
    // Lists the enabled items and also checks that each bar item agrees with its button. A problem
    // comes back as a one-entry list with the identifier in it, so the failing QCOMPARE prints
    // which item is at fault.
    const auto state = [&] {
      QStringList on;
      for (const QString& id : bar->defaultItemIdentifiers()) {
        auto* button = qobject_cast<QPushButton*>(bar->itemForIdentifier(id)->view());
        if (!button) return QStringList{"no button: " + id};
        if (button->isEnabled() != bar->itemForIdentifier(id)->isEnabled()) return QStringList{"differ: " + id};
        if (button->isEnabled()) on << id;
      }
      return on;
    };
    QCOMPARE(state(), (QStringList{"CancelButton"}));
    QCOMPARE(qobject_cast<QPushButton*>(bar->itemForIdentifier("ApplyButton")->view())->text(),
             Localized("_Common_Apply"));
    // Apply on the suggestions page does nothing from the bar either.
    bar->trigger(QStringLiteral("ApplyButton"));
    QVERIFY(sheet->isOpen());

    // The list is fetched once and used again after Back, which is valid because changing pages
    // does not rebuild the tiles.
    const auto tiles = sheet->collectionView()->suggestionViews();
    clickAt(tiles[0], QPointF(5, 5));
    QCOMPARE(sheet->currentFrontContainerView(), sheet->refineContainerView());
    QCOMPARE(state(), (QStringList{"CancelButton", "BackButton", "ApplyButton"}));
    // The bar's Back, through the strip when it shows the items.
    if (stripShown)
      qobject_cast<QPushButton*>(strip->controlForIdentifier(QStringLiteral("BackButton")))->click();
    else
      bar->trigger(QStringLiteral("BackButton"));
    QCOMPARE(sheet->currentFrontContainerView(), sheet->suggestionsContainerView());
    QCOMPARE(state(), (QStringList{"CancelButton"}));

    clickAt(tiles[1], QPointF(5, 5));
    // Read before Apply is triggered, because the sheet and its refined suggestion are gone after
    // settle.
    const QList<QRgb> expected = colorsOf(*sheet->currentRefineSuggestion()->objectsContainer());
    bar->trigger(QStringLiteral("ApplyButton"));
    settle();
    QVERIFY(!sheet);
    QCOMPARE(colorsOf(*d.w.container()), expected);
    QCOMPARE(d.w.undo.undoCount(), 1);
    UserDefaults::standardUserDefaults()->removeObjectForKey(PlatformSettings::showTouchBarStrip.key());
  }

  void aTileBecomesAnUntouchedNewDocument() {
    Design d;
    QList<ECRef<ECDocument>> opened;
    // The opener receives the document in place of a real window being opened. The list keeps the
    // document alive after the sheet has closed.
    QPointer<Sheet> sheet = d.open([&](const ECRef<ECDocument>& document) { opened << document; });
    QVERIFY(waitForTiles(sheet, 7));
    Tile* tile = sheet->collectionView()->suggestionViews()[0];
    // Puts the tile in the hovered state that a real pointer over the button would cause.
    tile->setMouseIsInside(true);
    clickAt(tile, tile->rectForCreateDocumentButton().center());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(sheet->currentFrontContainerView(), sheet->suggestionsContainerView());  // no refine
    ECObjectsContainer* own = opened.first()->objectsContainer();
    // Different containers with equal colours: the document owns a copy of what the tile showed.
    QVERIFY(own != tile->suggestion()->objectsContainer().get());
    const QList<QRgb> shown = colorsOf(*own);
    QCOMPARE(shown, colorsOf(*tile->suggestion()->objectsContainer()));
    // Later palette edits change the suggestions, not the new document.
    const auto colour = sheet->suggestionGenerator()->adjustableColors().first();
    // The colour is fixed first and then given its value. The suggestions are compared on the next
    // lines without waiting, so the edit has to reach them within the call.
    colour->setShouldRandomizeAdjustedColor(false);
    colour->setAdjustedAndSimilarColor(0.9f, 0.9f, 0.1f, 1);
    QVERIFY(colorsOf(*tile->suggestion()->objectsContainer()) != shown);
    QCOMPARE(colorsOf(*own), shown);
    sheet->close();
    // The test is the documents' only keeper here, so it tears them down itself once the sheet has
    // been closed.
    for (const auto& document : opened) document->teardown();
  }

  void theZoomDefaultIsLeftAlone() {
    // Stored as false beforehand, so that a refine canvas writing its own setting to the shared
    // default would show. The canvas must fit its zoom on resizing while the default for other
    // canvases stays as the user left it.
    defaults()->setBool(false, QStringLiteral("AutoAdjustZoomLevelIsDefault"));
    Design d;
    QPointer<Sheet> sheet = d.open();
    QVERIFY(sheet->refineCanvasView()->autoAdjustZoomSizeToFitIfViewIsResized());
    QCOMPARE(defaults()->boolForKey(QStringLiteral("AutoAdjustZoomLevelIsDefault")), false);
    sheet->close();
  }

  void closingWithWidgetsOpenAndNoReportAfterwards_data() {
    QTest::addColumn<bool>("picker");
    QTest::newRow("options") << false;
    QTest::newRow("colour picker") << true;
  }
  void closingWithWidgetsOpenAndNoReportAfterwards() {
    QFETCH(bool, picker);
    Design d;
    QPointer<Sheet> sheet = d.open();
    QVERIFY(waitForTiles(sheet, 7));
    QPointer<Swatch> swatch = sheet->suggestionsColorPaletteView()->adjustableColorViews().first();
    ECRef<ECColorHandle> handle;
    if (picker) {
      swatch->showColorPicker();
      // Shares ownership of the handle so that it outlives the swatch. Only then can the last line
      // check that the destroyed swatch no longer stands as its delegate.
      handle = std::static_pointer_cast<ECColorHandle>(swatch->pickerHandle()->shared_from_this());
      QCOMPARE(handle->delegate(), static_cast<ECColorHandleDelegate*>(swatch.data()));
    } else {
      sheet->openOptionsWidget();
    }
    QVERIFY(BaseFloatingWidget::isAnyWidgetVisible());
    sheet->regenerateButton()->click();  // a new set on its way
    sheet->close();
    // Checked before events run, while the sheet still exists: close itself has to stop the
    // generator, or a set finishing later would report to a sheet being deleted.
    QVERIFY(!sheet->suggestionGenerator()->isRunning());
    settle();
    QVERIFY(!sheet);
    QTRY_VERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    if (handle) QVERIFY(!handle->delegate());  // the swatch went and cleared itself
  }

  // --- Tiles ---

  void tilesLayOutInRows_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("proposed");
    QTest::addColumn<int>("tileWidth");
    QTest::addColumn<QList<int>>("xs");
    // The rows column holds row indexes, not pixels. They are multiplied by the tile height when
    // compared.
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("1000 / 400: 3 columns, the third still in row 1")
        << 1000 << 400 << 333 << QList<int>{0, 333, 666, 0} << QList<int>{0, 0, 0, 1};
    QTest::newRow("wider than the view: one column")
        << 300 << 400 << 300 << QList<int>{0, 0, 0, 0} << QList<int>{0, 1, 2, 3};
    // Two tiles of 500 fill the width exactly, which must not start a third column.
    QTest::newRow("1000 / 500: 2 columns")
        << 1000 << 500 << 500 << QList<int>{0, 500, 0, 500} << QList<int>{0, 0, 1, 1};
  }
  void tilesLayOutInRows() {
    QFETCH(int, width);
    QFETCH(int, proposed);
    QFETCH(int, tileWidth);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, rows);
    GridFixture f(width);
    f.grid->setProposedSuggestionViewWidth(proposed);
    f.grid->setSuggestionsAndAnimate(f.suggestions(4));
    const auto tiles = f.grid->suggestionViews();
    QCOMPARE(tiles.size(), 4);
    QList<int> got;
    for (Tile* t : tiles) {
      QCOMPARE(t->width(), tileWidth);
      // The height follows from the width a tile was given, so tiles of the same canvas and width
      // share one height.
      QCOMPARE(t->height(), t->requiredHeightForWidth(tileWidth));
      got << t->x();
    }
    QCOMPARE(got, xs);
    // Tiles of one canvas are all one height: a row starts at its index times that height.
    for (int i = 0; i < tiles.size(); ++i) QCOMPARE(tiles[i]->y(), rows[i] * tiles[0]->height());
    // The grid's own width is 2 less than the viewport's, while the columns are worked out from
    // the full width. At 1000 the grid is 998 wide and the tiles are 1000 / 3 = 333.
    QCOMPARE(f.grid->width(), width - 2);
    QCOMPARE(f.grid->height(), tiles.last()->geometry().bottom() + 1);
    // Laying out again with nothing changed renders nothing.
    const int passes = f.grid->renderPasses();
    // Makes sure that something was rendered at all, or the equal counts below would prove
    // nothing.
    QVERIFY(passes > 0);
    f.grid->layoutViewsAndAddPopInAnimation(false);
    f.grid->setProposedSuggestionViewWidth(proposed);
    QCOMPARE(f.grid->renderPasses(), passes);
  }

  void tilesWithoutRoomOrSuggestions() {
    GridFixture f(0);
    f.area.resize(0, 100);
    f.grid->setSuggestions(f.suggestions(3));
    QCOMPARE(f.grid->renderPasses(), 0);
    // Now there is room but no tile width. Either one being 0 is enough to stop the rendering, and
    // only the later width of 400 gives the grid both.
    f.area.resize(800, 400);
    f.grid->setProposedSuggestionViewWidth(0);
    f.grid->layoutViewsAndAddPopInAnimation(false);
    QCOMPARE(f.grid->renderPasses(), 0);
    f.grid->setProposedSuggestionViewWidth(400);
    QVERIFY(f.grid->renderPasses() > 0);
    f.grid->setSuggestions({});
    QCOMPARE(f.grid->height(), 0);
  }

  // A tile laid out at the frame it was made with (100 × 100 for a square canvas) is new all the same.
  void aTileAtItsFirstFrameRenders() {
    GridFixture f(100);
    f.grid->setSuggestionsAndAnimate(f.suggestions(1));
    Tile* tile = f.grid->suggestionViews().first();
    // Confirms the case under test: the frame after layout equals the one the tile was made with.
    // A grid that rendered only on a change of frame would leave this tile empty.
    QCOMPARE(tile->geometry(), QRect(0, 0, 100, 100));
    QVERIFY(tile->hasCachedImage());
    QCOMPARE(f.grid->renderPasses(), 1);
  }

  void slowLiveRendersStopUntilTheDragEnds_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("dimmed");
    // The limit for staying live lies between these two durations.
    QTest::newRow("0.15 s stays live") << 0.15 << false;
    QTest::newRow("0.25 s dims") << 0.25 << true;
  }
  void slowLiveRendersStopUntilTheDragEnds() {
    QFETCH(double, seconds);
    QFETCH(bool, dimmed);
    GridFixture f(800);
    f.grid->setSuggestions(f.suggestions(3));
    f.grid->willBeginToChangeSuggestions();
    // Stands in for the measured time, so the result does not depend on the speed of the machine.
    f.grid->setRenderDurationForTesting(seconds);
    // The first live render always runs, since only its duration shows whether it was too slow.
    // From then on a dimmed grid skips live renders, so the count stays at passes, while a fast
    // one goes to passes + 1.
    f.grid->renderSuggestionViewsWithLiveChangesIfFastEnough(true);
    const int passes = f.grid->renderPasses();
    QCOMPARE(f.grid->suggestionViews().first()->liveUpdatesDisabled(), dimmed);
    f.grid->renderSuggestionViewsWithLiveChangesIfFastEnough(true);
    QCOMPARE(f.grid->renderPasses(), dimmed ? passes : passes + 1);
    // Ending the change renders once more in both cases, giving passes + 1 or passes + 2. A dimmed
    // grid needs it to catch up with the steps it skipped.
    f.grid->didEndToChangeSuggestions();
    QCOMPARE(f.grid->renderPasses(), dimmed ? passes + 1 : passes + 2);
    QVERIFY(!f.grid->suggestionViews().first()->liveUpdatesDisabled());
    QVERIFY(!f.grid->isCurrentlyChangingSuggestions());
  }

  // Each step of a palette drag renders every tile as a tile made afresh for its suggestion would: objects
  // whose colours moved are drawn again, the others as they were.
  void liveRendersShowEachStepOfADrag() {
    Design d;
    QPointer<Sheet> sheet = d.open();
    QVERIFY(waitForTiles(sheet, 7));
    Grid* grid = sheet->collectionView();
    const auto colours = sheet->suggestionGenerator()->adjustableColors();
    QCOMPARE(colours.size(), 3);
    // Tells the sheet that a drag has begun, as the strip would, so the steps below are rendered
    // as live changes.
    sheet->paletteViewWillBeginChangingColor(sheet->suggestionsColorPaletteView());
    // The steps build on each other: fix one colour, move it again, fix a second one beside it,
    // then let the first be random again. A tile that missed an earlier step would therefore
    // differ later on.
    const QList<std::function<void()>> steps = {
        [&] {
          colours[0]->setShouldRandomizeAdjustedColor(false);
          colours[0]->setAdjustedAndSimilarColor(0.1f, 0.8f, 0.3f, 1);
        },
        [&] { colours[0]->setAdjustedAndSimilarColor(0.6f, 0.2f, 0.9f, 1); },
        [&] {
          colours[2]->setShouldRandomizeAdjustedColor(false);
          colours[2]->setAdjustedAndSimilarColor(0.05f, 0.05f, 0.05f, 1);
        },
        [&] { colours[0]->setShouldRandomizeAdjustedColor(true); },
    };
    for (qsizetype step = 0; step < steps.size(); ++step) {
      // Taken before the step runs. QImage shares its pixels until one side writes, so these
      // images keep the old content when the tiles are drawn again.
      const QList<QImage> before = [&] {
        QList<QImage> images;
        for (Tile* t : grid->suggestionViews()) images << t->cachedImage();
        return images;
      }();
      const int passes = grid->renderPasses();
      steps[step]();
      QTRY_VERIFY_WITH_TIMEOUT(grid->renderPasses() > passes, 30000);
      // A grid that had stopped live updates for being slow would show old images, and the
      // comparison would then say nothing about drawing only what changed.
      QVERIFY(!grid->preventsLiveUpdatesDuringChanges());
      bool anyChanged = false;
      for (qsizetype i = 0; i < grid->suggestionViews().size(); ++i) {
        Tile* tile = grid->suggestionViews()[i];
        // The reference tile starts without any cached image, so everything in it is drawn. It
        // takes over the geometry and the scale factor, as images of different pixel sizes could
        // never be equal.
        Tile fresh(tile->geometry(), tile->suggestion(), nullptr);
        fresh.setBackingScaleFactor(tile->backingScaleFactor());
        fresh.renderAndCacheImageWithResolutionFactor(1.0, fresh.rectForPreviewImage());
        const QImage shown = tile->cachedImage();
        QVERIFY2(shown == fresh.cachedImage(), qPrintable(QStringLiteral("step %1, tile %2").arg(step).arg(i)));
        anyChanged = anyChanged || shown != before.value(i);
      }
      // Without this, a step that changed nothing would pass, since unchanged tiles equal fresh
      // ones too.
      QVERIFY2(anyChanged, qPrintable(QStringLiteral("step %1 changed no tile").arg(step)));
    }
    sheet->paletteViewDidEndChangingColor(sheet->suggestionsColorPaletteView());
    sheet->close();
  }

  void mouseUpTargets_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("button") << "button" << QStringList{"document"};
    QTest::newRow("margin") << "margin" << QStringList{"click"};
    QTest::newRow("picture") << "picture" << QStringList{"click"};
    QTest::newRow("outside") << "outside" << QStringList{};
  }
  void mouseUpTargets() {
    QFETCH(QString, where);
    QFETCH(QStringList, calls);
    GridFixture f(800);
    RecordingDelegate delegate;
    f.grid->setDelegate(&delegate);
    f.grid->setSuggestions(f.suggestions(1));
    Tile* tile = f.grid->suggestionViews().first();
    const QHash<QString, QPointF> at = {{"button", tile->rectForCreateDocumentButton().center()},
                                        {"margin", QPointF(4, tile->height() / 2.0)},
                                        {"picture", tile->rectForPreviewImage().center()},
                                        {"outside", QPointF(tile->width() + 30, 10)}};
    // The press is at the same point in every row, so the result depends on the release alone:
    // releasing outside the tile drops the click, and the button asks for a document without also
    // reporting a click.
    press(tile, QPointF(20, 20));
    release(tile, at.value(where));
    QCOMPARE(delegate.calls, calls);
  }

  void overlaySwatchesStayInTheirRow_data() {
    QTest::addColumn<QRectF>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<qreal>>("xs");
    // Positions are 32 apart. Three take 96, so centring them in the row gives 16 + (268 − 96) / 2
    // = 102. Twenty would take 640, more than the row has, so they start at its left edge instead
    // and stop where no more fit.
    QTest::newRow("three centred") << QRectF(16, 0, 268, 24) << 3 << QList<qreal>{102, 134, 166};
    // Eight end inside the row's right edge at 284 (its width, 268, would stop after seven).
    QTest::newRow("twenty from the left")
        << QRectF(16, 0, 268, 24) << 20 << QList<qreal>{16, 48, 80, 112, 144, 176, 208, 240};
    QTest::newRow("none") << QRectF(16, 0, 268, 24) << 0 << QList<qreal>{};
  }
  void overlaySwatchesStayInTheirRow() {
    QFETCH(QRectF, row);
    QFETCH(int, count);
    QFETCH(QList<qreal>, xs);
    const QList<qreal> got = Tile::swatchPositionsInRow(row, count);
    QCOMPARE(got, xs);
    // QRectF::right() is x + width, here 284, without the 1 that QRect takes off. The last of
    // eight ends at 240 + 2 + 28 = 270, while a ninth at 272 would end at 302.
    for (qreal x : got) QVERIFY(x + 2 + 28 <= row.right());
  }

  void longLabelsAndManyColoursPaint() {
    GridFixture f(260);
    f.grid->setSuggestions(f.suggestions(1));
    Tile* tile = f.grid->suggestionViews().first();
    // The overlay is painted for a hovered tile. The test asks only that painting completes with
    // 18 objects' colours in a narrow tile, and does not look at the pixels.
    tile->setMouseIsInside(true);
    QImage image(tile->size(), QImage::Format_ARGB32_Premultiplied);
    tile->render(&image);  // the overlay with its label and swatches
    QVERIFY(!image.isNull());
  }

  // --- Palette strip ---

  void paletteOrderAndLayout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("firstX");
    // Three swatches need 3 × 100 + 2 × 10 = 320. In 1000 they are centred at (1000 − 320) / 2 =
    // 340. In 200 they don't fit, so the content grows to 320 plus 8 on each side, 336, and the
    // first starts at 8.
    QTest::newRow("fits in 1000") << 1000 << 1000 << 340;
    QTest::newRow("scrolls in 200") << 200 << 336 << 8;
  }
  void paletteOrderAndLayout() {
    QFETCH(int, width);
    QFETCH(int, content);
    QFETCH(int, firstX);
    Design d;
    // The generator is never started: the adjustable colours come from the design itself, and no
    // delegate is needed to read them.
    Generator generator(d.w.containerRef(), nullptr);
    Palette palette;
    palette.resize(width, 90);
    palette.setAdjustableColors(generator.adjustableColors());
    QList<int> usage;
    for (Swatch* s : palette.adjustableColorViews()) usage << s->adjustableColor()->usageCount();
    // Most used first, although the design adds its colours in the order 5, 12, 1.
    QCOMPARE(usage, QList<int>({12, 5, 1}));
    QCOMPARE(palette.requiredWidthForAdjustableColorViews(), 320);
    QCOMPARE(palette.contentView()->width(), content);
    QCOMPARE(palette.adjustableColorViews().first()->x(), firstX);
    QCOMPARE(palette.adjustableColorViews()[1]->x(), firstX + 110);
    // The scroll bar always takes its room: the swatches are 14 shorter than the strip's inside.
    QCOMPARE(palette.adjustableColorViews().first()->height(), 90 - Palette::legacyScrollerHeight - 20);
  }

  void swatchClicksPickMenuAndReset() {
    Design d;
    QPointer<Sheet> sheet = d.open();
    QVERIFY(waitForTiles(sheet, 7));
    // Valid only until the suggestions are generated again further down, which rebuilds the strip
    // and its swatches.
    Swatch* swatch = sheet->suggestionsColorPaletteView()->adjustableColorViews().first();
    const auto colour = swatch->adjustableColor();
    QVERIFY(colour->shouldRandomizeAdjustedColor());
    QVERIFY(!colour->adjustedColor());
    // A random colour without an adjusted one opens on the original.
    clickAt(swatch, QPointF(10, 10));
    ECColorHandle* handle = swatch->pickerHandle();
    QVERIFY(handle);
    QCOMPARE(handle->color()->platformColor(), colour->originalColor()->platformColor());
    // Changes the handle's colour as the picker would. The swatch, as the handle's delegate,
    // passes it on: the palette colour becomes fixed and every suggestion takes it over, all
    // before the call returns.
    handle->color()->setRGBA(0.2f, 0.7f, 0.4f, 1);  // a pick
    QVERIFY(!colour->shouldRandomizeAdjustedColor());
    QCOMPARE(colour->adjustedColor()->g(), 0.7f);
    for (const auto& s : sheet->suggestionGenerator()->suggestions())
      QCOMPARE(s->adjustableColors().value().first()->adjustedColor()->g(), 0.7f);
    // A fixed colour that can go back: the menu, whose first item makes it random again.
    QMenu* menu = swatch->makeContextMenu();
    QCOMPARE(menu->actions().size(), 3);
    // Making the colour random again keeps the picked value, which is why the picker opens on
    // green 0.7 afterwards and not on the original.
    menu->actions().first()->trigger();
    // makeContextMenu leaves the menu to its caller, so the test deletes it.
    delete menu;
    QVERIFY(colour->shouldRandomizeAdjustedColor());
    // Random again but with an adjusted colour: the picker opens on that.
    BaseFloatingWidget::closeCurrentlyOpenWidgets();
    clickAt(swatch, QPointF(10, 10));
    QVERIFY(swatch->pickerHandle());
    QCOMPARE(swatch->pickerHandle()->color()->g(), 0.7f);
    // Regenerating with a picker open rebuilds the strip without trouble.
    BaseFloatingWidget::closeCurrentlyOpenWidgets();
    QPointer<Swatch> again = sheet->suggestionsColorPaletteView()->adjustableColorViews()[1];
    again->showColorPicker();
    // Keeps the handle alive after its swatch is gone, so the test can see that the delegate was
    // cleared and that a late pick from the picker does no harm.
    ECRef<ECColorHandle> open = std::static_pointer_cast<ECColorHandle>(again->pickerHandle()->shared_from_this());
    sheet->generateNewSuggestions();
    QTRY_VERIFY_WITH_TIMEOUT(!again, 30000);  // the strip was rebuilt
    QVERIFY(!open->delegate());
    open->color()->setRGBA(0.5f, 0.5f, 0.5f, 1);  // reaches nobody

    // On the refine page a right click resets to the original.
    BaseFloatingWidget::closeCurrentlyOpenWidgets();
    // The strip may be rebuilt before the new tiles have been drawn, so the tiles are waited for
    // again before one is used.
    QVERIFY(waitForTiles(sheet, 7));
    sheet->suggestionsCollectionViewDidClickOnSuggestionView(sheet->collectionView(),
                                                             sheet->collectionView()->suggestionViews()[0]);
    Swatch* refine = sheet->refinePaletteView()->adjustableColorViews().first();
    const auto refined = refine->adjustableColor();
    // A refined colour already has an adjusted value, unlike the random one at the start of this
    // test, so there is something to reset.
    QVERIFY(refined->adjustedColor());
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 10), refine->mapToGlobal(QPointF(10, 10)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(refine, &right);
    QCOMPARE(refined->adjustedColor()->platformColor(), refined->originalColor()->platformColor());
    // Object 5 is the first of the twelve red squares, after the five blue ones. Red is the most
    // used colour and so the first swatch, which means that the reset reached the objects and not
    // only the palette.
    QCOMPARE(fillColorOf(sheet->currentRefineSuggestion()->objectsContainer()->objects()[5])->platformColor(),
             refined->originalColor()->platformColor());
    // Drags on the refine page change the refined copy only: the tiles neither dim nor render.
    const int passes = sheet->collectionView()->renderPasses();
    sheet->paletteViewWillBeginChangingColor(sheet->refinePaletteView());
    refined->setAdjustedAndSimilarColor(0.3f, 0.3f, 0.9f, 1);
    sheet->paletteViewDidEndChangingColor(sheet->refinePaletteView());
    // Gives a render that was merely put off the chance to happen, or the unchanged count below
    // could be a matter of timing.
    settle();
    QVERIFY(!sheet->collectionView()->isCurrentlyChangingSuggestions());
    QCOMPARE(sheet->collectionView()->renderPasses(), passes);
    sheet->close();
  }
};

// Written out instead of using QTEST_MAIN so that the environment is set up before QApplication is
// created. qExec returns the number of failed tests, which becomes the exit code, 0 meaning that
// all passed.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestColorSuggestionsSheet test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_colorsuggestions.moc"
