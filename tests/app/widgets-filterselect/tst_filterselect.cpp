// The style chooser: tiles grouped under the engine's sub-group names, previews, and adding a style with
// the three answers to replacing a fill.
#include "../panels-layers/PanelsFixture.h"

#include "Alert.h"
#include "ECBaseFilter.h"
#include "ECFillFilters.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "FilterSelectWidget.h"

#include <QScrollArea>
#include <QStyle>
#include <QtTest>

using namespace PanelsTest;

namespace {
// A shape that takes no fill: the selection can hold objects that a chosen style does not suit.
class FillRefusingRect : public ECRectObject {
 public:
  using ECRectObject::ECRectObject;
  // Only classes of the mask-replacing fill type are turned away; any other class gets
  // ECRectObject's own answer. The test using this shape still gives it a fill through setFilters
  // and relies on it being there.
  bool supportsFilterClass(const ECClassInfo& filterClass) const override {
    return ECBaseFilter::filterType(filterClass) != ECFilterTypeMaskReplacingFill && ECRectObject::supportsFilterClass(filterClass);
  }
};

// Each matching filter adds 1, the bool counting as 0 or 1. Colour and gradient fills both match,
// so a red fill with a gradient added beside it gives 2.
int maskReplacingFills(const ECBaseObjectRef& object) {
  int count = 0;
  for (const auto& filter : object->typedFilters()) count += ECBaseFilter::filterType(filter->classInfo()) == ECFilterTypeMaskReplacingFill;
  return count;
}

// Captions and headers in order: "[title]" for a header.
QStringList tokens(const FilterSelectWidget& widget) {
  QStringList out;
  for (const auto& item : widget.imageBrowserView()->items()) {
    // An item that is neither header nor tile leaves no token.
    if (auto header = std::dynamic_pointer_cast<ImageBrowserGroupItem>(item)) out << QStringLiteral("[%1]").arg(header->groupTitle());
    else if (auto tile = std::dynamic_pointer_cast<ImageBrowserItem>(item)) out << tile->displayName();
  }
  return out;
}

// Collects the filter classes offered for the objects and joins those of the wanted categories, in
// the order the categories are passed. A category without classes adds nothing.
QList<const ECClassInfo*> classesOfCategories(const ECBaseObjectList& objects, const QList<int>& categories) {
  QList<const ECClassInfo*> out;
  const auto grouped = ECBaseFilter::groupedFilterClassesByPrincipalCategory(ECBaseFilter::filterClassesForObjects(objects));
  for (int c : categories) out += grouped.value(c);
  return out;
}
}  // namespace

// Each test builds its own fixture and widget, and settle() lets queued work finish before the
// checks. What the tests share is static: the alert responder and the suggestions provider, which
// cleanup() clears.
class TestFilterSelect : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }
  // QtTest runs this after every test row, failed ones too. Some of the lambdas set as responder
  // or provider capture locals by reference, so they must not outlive their row.
  void cleanup() {
    Alert::setTestResponder({});
    FilterSelectWidget::setFilterSuggestionsProvider({});
  }

  void ungroupedTilesWithSuggestions_data() {
    QTest::addColumn<QList<int>>("suggestionCounts");
    // In the first row A has no suggestions and stands before the first group, so it stays a plain
    // tile. B opens a group with a Default tile and shows 8 of its 10 suggestions. C has none
    // either, but it follows a group and needs a header of its own, or its tile would read as part
    // of B.
    QTest::addColumn<QStringList>("expected");
    // Three classes; "A", "B", "C" stand for their display names below.
    QTest::newRow("A 0, B 10, C 0") << QList<int>{0, 10, 0}
                                    << QStringList{"A", "[B]", "Default", "Suggestion 1", "Suggestion 2", "Suggestion 3", "Suggestion 4",
                                                   "Suggestion 5", "Suggestion 6", "Suggestion 7", "Suggestion 8", "[C]", "Default"};
    // A group at the front forces headers on B and C as well, each with a lone Default tile.
    QTest::newRow("one suggestion") << QList<int>{1, 0, 0} << QStringList{"[A]", "Default", "Suggestion 1", "[B]", "Default", "[C]", "Default"};
    QTest::newRow("none at all") << QList<int>{0, 0, 0} << QStringList{"A", "B", "C"};
  }
  void ungroupedTilesWithSuggestions() {
    QFETCH(QList<int>, suggestionCounts);
    QFETCH(QStringList, expected);
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    // The position in this list ties the counts, the names and the letters together: 0 is A, 1 is
    // B, 2 is C.
    const QList<const ECClassInfo*> classes{&ECFillWithColorFilter::staticClassInfo(), &ECStrokeFilter::staticClassInfo(),
                                            &ECFillWithGradientFilter::staticClassInfo()};
    FilterSelectWidget::setFilterSuggestionsProvider([&](const ECClassInfo& c, const ECObjectsContainer* container) {
      QList<ECRef<ECBaseFilter>> list;
      // A widget that passed another container would get no suggestions, and the rows that expect
      // them would fail.
      if (container != f.objects()) return list;
      // A class outside the list has index -1, for which value() returns 0, so it gets no
      // suggestions.
      for (int i = 0; i < suggestionCounts.value(int(classes.indexOf(&c))); ++i) list << ECBaseFilter::filterWithClass(c, nullptr);
      return list;
    });
    const QStringList names{ECBaseFilter::displayName(*classes[0]), ECBaseFilter::displayName(*classes[1]), ECBaseFilter::displayName(*classes[2])};
    // Swaps the letters for display names in place. For "[B]", mid(1, 1) cuts the brackets, B is
    // found at index 1 and the token becomes the bracketed name of the stroke class. "Default" and
    // "Suggestion 3" are not found and stay as they are.
    for (QString& token : expected) {
      const bool header = token.startsWith(QLatin1Char('['));
      const QString bare = header ? token.mid(1, token.size() - 2) : token;
      const int index = QStringList{"A", "B", "C"}.indexOf(bare);
      if (index >= 0) token = header ? QStringLiteral("[%1]").arg(names[index]) : names[index];
    }
    FilterSelectWidget widget(classes, r, ECBaseObjectList{r}, f.objects(), false);
    QCOMPARE(tokens(widget), expected);
    // Every tile carries its own filter of its class.
    for (const auto& item : widget.imageBrowserView()->items()) {
      // A missing filter and an object of another kind both end as null here and fail the check.
      if (auto tile = std::dynamic_pointer_cast<ImageBrowserItem>(item)) QVERIFY(std::dynamic_pointer_cast<ECBaseFilter>(tile->userInfo().value<ECObjectRef>()));
    }
  }

  void aChoiceSkipsObjectsThatCannotWearIt_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("fillsOfTaker");
    QTest::addColumn<int>("fillsOfRefuser");
    QTest::addColumn<bool>("widgetOpen");
    // Replacing takes the fills of every object asked about; only those that can wear the style get it.
    QTest::newRow("replace") << int(Alert::FirstButtonReturn) << 1 << 0 << false;
    // The taker keeps its fill and gains the new one, which makes 2; the refuser keeps its one.
    QTest::newRow("add") << int(Alert::SecondButtonReturn) << 2 << 1 << false;
    QTest::newRow("cancel") << int(Alert::ThirdButtonReturn) << 1 << 1 << true;
  }
  void aChoiceSkipsObjectsThatCannotWearIt() {
    QFETCH(int, answer);
    QFETCH(int, fillsOfTaker);
    QFETCH(int, fillsOfRefuser);
    QFETCH(bool, widgetOpen);
    Fixture f(QStringLiteral("StylesContentView"));
    const auto taker = f.rect("taker");
    auto refuser = std::make_shared<FillRefusingRect>(f.objects());
    {
      // Keeps the fills set here off the undo stack, so that the single undo further down leads
      // back to them and not past them.
      ECUndoRegistrationDisabler off(&f.undo);
      refuser->setFrame(QRectF(60, 10, 40, 40));
      f.objects()->addNewlyCreatedObject(refuser);
      taker->setFilters({std::make_shared<ECFillWithColorFilter>(QColor(Qt::red))});
      refuser->setFilters({std::make_shared<ECFillWithColorFilter>(QColor(Qt::blue))});
    }
    settle();
    const ECObjectList takerBefore = taker->filters(), refuserBefore = refuser->filters();
    Alert::setTestResponder([&](const Alert&) -> std::optional<int> { return answer; });
    // The classes come from the taker alone, so fills are on offer although the refuser is among
    // the objects to apply to. The widget may be deleted once it closes, which the QPointer shows
    // as null.
    QPointer<FilterSelectWidget> widget =
        new FilterSelectWidget(classesOfCategories({taker}, {1}), taker, ECBaseObjectList{taker, refuser}, f.objects(), false);
    widget->showAttachedToView(f.container.get(), QSizeF(300, 300), BaseFloatingWidget::MaxYEdge);
    settle();
    QVERIFY(widget->isOpen());
    widget->doneAndApplyFilterToObjectsToApplyTo(std::make_shared<ECFillWithGradientFilter>());
    settle();
    QCOMPARE(maskReplacingFills(taker), fillsOfTaker);
    // The object the style does not suit never gets a copy.
    QCOMPARE(maskReplacingFills(refuser), fillsOfRefuser);
    // Where the fill stays, the whole list must be unchanged, not just the count. In the replace
    // row the blue fill is gone.
    if (fillsOfRefuser) QCOMPARE(refuser->filters(), refuserBefore);
    for (const auto& filter : refuser->typedFilters()) QVERIFY(!std::dynamic_pointer_cast<ECFillWithGradientFilter>(filter));
    // A widget already deleted counts as closed; testing the pointer first keeps isOpen() from
    // being called on null.
    QCOMPARE(bool(widget) && widget->isOpen(), widgetOpen);
    if (answer != int(Alert::ThirdButtonReturn)) {
      // One choice is one undo step.
      QVERIFY(f.undo.canUndo());
      // In the replace row both objects have changed, so this one undo must cover the two of them.
      f.undo.undo();
      settle();
      QCOMPARE(taker->filters(), takerBefore);
      QCOMPARE(refuser->filters(), refuserBefore);
    }
    // In the cancel row the widget is still open. It is closed here while the fixture it is
    // attached to still exists.
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    settle();
  }

  void eachObjectGetsItsOwnStyleInOneUndoStep() {
    Fixture f(QStringLiteral("StylesContentView"));
    const auto a = f.rect("a");
    const auto b = f.rect("b");
    // The checks are relative to these lists, so they hold whatever filters a fixture rectangle
    // starts with.
    const ECObjectList aBefore = a->filters(), bBefore = b->filters();
    auto* widget = new FilterSelectWidget(classesOfCategories({a}, {2}), a, ECBaseObjectList{a, b}, f.objects(), false);
    widget->doneAndApplyFilterToObjectsToApplyTo(std::make_shared<ECStrokeFilter>());
    settle();
    QCOMPARE(a->filters().size(), aBefore.size() + 1);
    QCOMPARE(b->filters().size(), bBefore.size() + 1);
    const auto strokeOf = [](const ECBaseObjectRef& o) {
      for (const auto& filter : o->typedFilters()) {
        if (std::dynamic_pointer_cast<ECStrokeFilter>(filter)) return filter;
      }
      return ECRef<ECBaseFilter>();
    };
    // One filter is handed in, yet each object must end with an instance of its own: with a shared
    // one, an edit to the stroke of a would show on b too.
    QVERIFY(strokeOf(a) && strokeOf(b) && strokeOf(a) != strokeOf(b));
    f.undo.undo();
    settle();
    QCOMPARE(a->filters(), aBefore);
    QCOMPARE(b->filters(), bBefore);
    delete widget;
  }

  void anAnswerAfterTheWidgetIsGoneDoesNothing() {
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    {
      ECUndoRegistrationDisabler off(&f.undo);
      r->setFilters({std::make_shared<ECFillWithColorFilter>(QColor(Qt::red))});
    }
    const ECObjectList before = r->filters();
    // The answer is replace, so if it were still acted on, the red fill would be exchanged and the
    // comparison at the end would fail.
    Alert::setTestResponder([](const Alert&) -> std::optional<int> { return int(Alert::FirstButtonReturn); });
    auto* widget = new FilterSelectWidget(classesOfCategories({r}, {1}), r, ECBaseObjectList{r}, f.objects(), false);
    widget->doneAndApplyFilterToObjectsToApplyTo(std::make_shared<ECFillWithGradientFilter>());
    // The answer arrives on a later event cycle; the widget is gone by then.
    delete widget;
    settle();
    QCOMPARE(r->filters(), before);
  }

  // Scroll bars here always take room beside the tiles: the widget asks for the browser's size plus one.
  void requiredSizeMakesRoomForTheScrollBar() {
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    FilterSelectWidget widget({&ECFillWithColorFilter::staticClassInfo(), &ECStrokeFilter::staticClassInfo()}, r, ECBaseObjectList{r}, f.objects(),
                              false);
    // A scroll area's content sits in its viewport, so the area is two parents up. The condition
    // keeps the second step off a null parent.
    auto* scrollArea = widget.imageBrowserView()->parentWidget() ? qobject_cast<QScrollArea*>(widget.imageBrowserView()->parentWidget()->parentWidget())
                                                                   : nullptr;
    QVERIFY(scrollArea);
    const int extent = scrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea);
    // With an extent of 0 the comparison below could not tell whether the room was added.
    QVERIFY(extent > 0);
    const QSizeF browser = widget.imageBrowserView()->requiredSizeForEverythingVisibleForWidth(500);
    // Only the width grows: for a browser of 480 by 300 and a bar of 16, the widget has to ask for
    // 496 by 300.
    QCOMPARE(widget.requiredSizeForEverythingVisibleForWidth(500), QSizeF(browser.width() + extent, browser.height()));
  }

  void translucentObjectsPreviewOpaque() {
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    {
      ECUndoRegistrationDisabler off(&f.undo);
      r->setFilters({});
      r->setOpacity(0.3);
    }
    FilterSelectWidget widget({&ECFillWithColorFilter::staticClassInfo()}, r, ECBaseObjectList{r}, f.objects(), false);
    ImageBrowserItemRef item;
    for (const auto& candidate : widget.imageBrowserView()->items()) {
      if (!item) item = std::dynamic_pointer_cast<ImageBrowserItem>(candidate);
    }
    QVERIFY(item);
    const QImage image = widget.imageBrowserViewRequestsImageForItem({widget.imageBrowserView(), QSizeF(150, 150), 6}, item, 1.0);
    QVERIFY(!image.isNull());
    // Had the opacity of 0.3 been carried into the preview, alpha would be near 77 here.
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    QCOMPARE(r->opacity(), 0.3);
  }

  void tilesGroupedUnderSubGroupNames() {
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    const QList<const ECClassInfo*> classes = classesOfCategories({r}, {2, 3});
    // The list must span more than one category, or the headers below would not show a real
    // grouping.
    QVERIFY(!ECBaseFilter::areAllFilterClassesOfSameCategory(classes));
    auto widget = std::make_unique<FilterSelectWidget>(classes, r, ECBaseObjectList{r}, f.objects(), true);
    QStringList headers, captions;
    for (const auto& item : widget->imageBrowserView()->items()) {
      if (auto header = std::dynamic_pointer_cast<ImageBrowserGroupItem>(item)) headers << header->groupTitle();
      else if (auto tile = std::dynamic_pointer_cast<ImageBrowserItem>(item)) captions << tile->displayName();
    }
    // The expected lists come from the engine's own grouping, so a filter class added there needs
    // no change here.
    QStringList expectedHeaders, expectedCaptions;
    for (const ECFilterClassGroup& g : ECBaseFilter::groupedFilterClassDictionariesWithCategoryNamesAndOrder(classes)) {
      expectedHeaders << g.nameKey;
      for (const ECClassInfo* c : g.classes) expectedCaptions << ECBaseFilter::displayName(*c);
    }
    QCOMPARE(headers, expectedHeaders);
    QCOMPARE(captions, expectedCaptions);
    QCOMPARE(widget->imageBrowserView()->cellSize(), QSizeF(150, 150));
    // A preview of the first tile: the object with that style, from copies.
    const auto first = std::dynamic_pointer_cast<ImageBrowserItem>(widget->imageBrowserView()->items().at(1));
    // Item 0 is the header of the first group, which is why the tile is taken from index 1.
    const ImageBrowserViewSnapshot snapshot{widget->imageBrowserView(), QSizeF(150, 150), 6};
    const ECObjectList before = r->filters();
    QVERIFY(!widget->imageBrowserViewRequestsImageForItem(snapshot, first, 1.0).isNull());
    QCOMPARE(r->filters(), before);
  }

  void replacingAFill_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("fills");
    QTest::addColumn<bool>("oldFillStays");
    // Replace and cancel both end with one fill; whether the old one is still there tells them
    // apart.
    QTest::newRow("replace") << int(Alert::FirstButtonReturn) << 1 << false;
    QTest::newRow("add") << int(Alert::SecondButtonReturn) << 2 << true;
    QTest::newRow("cancel") << int(Alert::ThirdButtonReturn) << 1 << true;
  }
  void replacingAFill() {
    QFETCH(int, answer);
    QFETCH(int, fills);
    QFETCH(bool, oldFillStays);
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    auto old = std::make_shared<ECFillWithColorFilter>(QColor(Qt::red));
    r->setFilters({});
    r->addFilter(old);
    const auto shadowOnly = f.rect("shadow only");
    shadowOnly->setFilters({});
    QStringList buttons;
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      // Stays empty if no alert appears, so the check for 3 titles also proves that the question
      // was asked.
      buttons = alert.buttonTitles();
      return answer;
    });
    QPointer<FilterSelectWidget> widget = new FilterSelectWidget(classesOfCategories({r}, {1}), r, ECBaseObjectList{r, shadowOnly}, f.objects(), false);
    widget->doneAndApplyFilterToObjectsToApplyTo(std::make_shared<ECFillWithGradientFilter>());
    settle();
    QCOMPARE(buttons.size(), 3);
    int count = 0;
    for (const auto& filter : r->typedFilters()) count += ECBaseFilter::filterType(filter->classInfo()) == ECFilterTypeMaskReplacingFill;
    QCOMPARE(count, fills);
    QCOMPARE(r->filters().contains(old), oldFillStays);
    // The other object gets its own new fill unless the answer was cancel.
    QCOMPARE(shadowOnly->typedFilters().size(), answer == int(Alert::ThirdButtonReturn) ? 0 : 1);
    // Cancel leaves the list empty, and first() must not be called on an empty list. In the other
    // rows the two objects must not share one filter instance.
    if (answer != int(Alert::ThirdButtonReturn)) QVERIFY(shadowOnly->typedFilters().first() != r->typedFilters().last());
    // data() is null if the widget is already gone, and deleting null does nothing.
    delete widget.data();
  }

  void aStyleWithoutFillsIsAddedAtOnce() {
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    r->setFilters({});
    // The object has no fill and a stroke replaces none, so the responder must not be reached.
    int asked = 0;
    Alert::setTestResponder([&](const Alert&) -> std::optional<int> {
      ++asked;
      return int(Alert::FirstButtonReturn);
    });
    QPointer<FilterSelectWidget> widget = new FilterSelectWidget(classesOfCategories({r}, {2}), r, ECBaseObjectList{r}, f.objects(), false);
    widget->doneAndApplyFilterToObjectsToApplyTo(std::make_shared<ECStrokeFilter>());
    settle();
    QCOMPARE(asked, 0);
    QCOMPARE(r->typedFilters().size(), 1);
    delete widget.data();
  }
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFilterSelect)
#include "tst_filterselect.moc"
