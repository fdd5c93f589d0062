// The styles panel with real documents in a container: entries matched to styles, order, coalesced
// rebuilds, reordering by drag, sizes, placeholders, the add-styles bar and the entries themselves.
#include "../panels-layers/PanelsFixture.h"

#include "Alert.h"
#include "ECAppearanceHelper.h"
#include "Localized.h"
#include "ECEllipseObject.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECLimits.h"
#include "ECGeneratedPattern.h"
#include "ECPathObject.h"
#include "ECShadedMaterial.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "FilterSelectWidget.h"
#include "PropertyEditorView.h"
#include "StylesContentView.h"
#include "StylesContentViewSubView.h"
#include "ValueDescription.h"
#include "ValueDescriptionRewriting.h"
#include "WidgetImages.h"

#include <QSignalSpy>
#include <QtTest>

using namespace PanelsTest;

namespace {
// A style of a category the engine gives no name: the bar makes no button for it.
class NamelessCategoryFilter : public ECBaseFilter {
  EC_CLASS_INFO
};
// The description is built once, on the first call, and kept in a function-local static.
// initTestCase makes that first call, so the class is known before a bar collects the styles it
// offers.
const ECClassInfo& NamelessCategoryFilter::staticClassInfo() {
  static const ECClassInfo* info = [] {
    ECClassBuilder<NamelessCategoryFilter> b("TestNamelessCategoryFilter", &ECBaseFilter::staticClassInfo());
    // Category 9 is the number barButtonsShareItsWidth looks for in the bar's map, and the reason
    // it expects one button fewer than there are categories.
    b.factory([] { return std::make_shared<NamelessCategoryFilter>(); })
        .attribute("displayNameKey", QStringLiteral("Nameless"))
        .attribute("principalCategory", 9)
        .attribute("filterType", 0)
        .attribute("catalogueOrder", 1);
    return b.build();
  }();
  return *info;
}

// A shape that takes only fills, strokes, and shadows and glows: three named categories.
class ThreeCategoryShape : public ECRectObject {
  EC_CLASS_INFO
 public:
  using ECRectObject::ECRectObject;
  // Both conditions must hold: a category number of 3 or less, and the consent of the plain
  // rectangle. Category 9 is therefore refused here, although an ordinary rectangle takes it.
  bool supportsFilterClass(const ECClassInfo& c) const override {
    return ECBaseFilter::principalCategory(c) <= 3 && ECRectObject::supportsFilterClass(c);
  }
};
// Like the filter above, built on first use and kept. The base class info is passed along, so the
// shape counts as a kind of ECRectObject.
const ECClassInfo& ThreeCategoryShape::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<ThreeCategoryShape>("TestThreeCategoryShape", &ECRectObject::staticClassInfo())
                                       .factory([] { return std::make_shared<ThreeCategoryShape>(); })
                                       .build();
  return *info;
}

// Only the length of the tag matters: it sets the width, so "a" gives 3 and "ccc" gives 5. Tags of
// different lengths make strokes that differ in a value, and not just in identity; the text itself
// is not stored.
ECRef<ECStrokeFilter> stroke(const QString& tag) {
  auto s = std::make_shared<ECStrokeFilter>(QColor(Qt::black));
  s->setWidth(2 + tag.size());
  return s;
}

// One panel with its document, made anew in each test. A test builds its shapes with styledRect,
// selects them with select, and then reads the entries through shownFilters or entry.
struct StylesFixture : Fixture {
  explicit StylesFixture(const QString& panelClass = QStringLiteral("StylesContentView"), QSize size = QSize(300, 700))
      : Fixture(panelClass, size) {}
  StylesContentView* styles() const { return panel<StylesContentView>(); }
  // Gives the rectangle exactly the listed styles, in list order, so the first is the lowest. The
  // panel shows them the other way round, with the last on top.
  ECRef<ECRectObject> styledRect(const QList<ECRef<ECBaseFilter>>& filters) {
    auto r = rect(QStringLiteral("r"));
    {
      // The inner block ends this guard before the return: the setup leaves no undo steps, while
      // later changes are recorded again. convertToPath counts on that when it takes back a single
      // step.
      ECUndoRegistrationDisabler off(&undo);
      // Styles a new rectangle may bring along are cleared first, so the expected counts and
      // indexes depend on the argument alone.
      r->setFilters({});
      for (const auto& f : filters) r->addFilter(f);
    }
    return r;
  }
  // The panel rebuilds later, not inside the selection change, so the entries can be read only
  // after settle.
  void select(const ECBaseObjectList& objects) {
    layer->setSelectedObjects(objects);
    settle();
  }
  // Goes from the top entry to the bottom one, which is the reverse of the order in the object's
  // filters().
  QList<ECObject*> shownFilters() const {
    QList<ECObject*> out;
    for (StylesContentViewBaseSubView* v : styles()->subviews()) out << v->objectForCompare();
    return out;
  }
  // An index out of range gives null, as does an entry of another kind, because value() returns a
  // null pointer that dynamic_cast passes on.
  StylesContentViewFilterSubView* entry(int index) const { return dynamic_cast<StylesContentViewFilterSubView*>(styles()->subviews().value(index)); }
};

// Presses at from (the widget's coordinates) and moves the pointer by each offset from there, as a real
// pointer would: the widget moves under it meanwhile.
void pressAndMove(QWidget* w, const QPoint& from, const QList<QPoint>& offsets) {
  // Taken once, before the press. Computed again after a move, it would include the distance the
  // widget has travelled by then.
  const QPoint start = w->mapToGlobal(from);
  QMouseEvent press(QEvent::MouseButtonPress, from, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  for (const QPoint& d : offsets) {
    const QPoint global = start + d;
    // The local position is worked out for each move. If the widget has followed the pointer up by
    // 20, the same global point lies 20 lower in its coordinates than before.
    QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
  }
}
// The point is in the widget's coordinates as it stands now, after any move, and is mapped to the
// screen from there.
void release(QWidget* w, const QPoint& at) {
  QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &up);
}
}  // namespace

class TestStyles : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the tests. The core classes come first, then the two test classes built on
  // them. Animations are off so that positions read after settle are final.
  void initTestCase() {
    ECRegisterCoreClasses();
    NamelessCategoryFilter::staticClassInfo();
    ThreeCategoryShape::staticClassInfo();
    setAnimations(false);
  }
  // Runs after each test and each data row, failed ones included. The responders capture locals of
  // their test by reference, so one left in place would refer to variables that are gone; the
  // animation test changes a shared preference.
  void cleanup() {
    setAnimations(false);
    Alert::setTestResponder({});
  }

  // --- The list ---------------------------------------------------------------------------------------------

  void entriesShowTheLastStyleOnTopAndAreKept() {
    StylesFixture f;
    const auto a = stroke("a"), b = stroke("bb"), c = stroke("ccc");
    const auto r = f.styledRect({a, b, c});
    f.select({r});
    QCOMPARE(f.shownFilters(), (QList<ECObject*>{c.get(), b.get(), a.get()}));
    StylesContentViewBaseSubView* entryOfA = f.styles()->subviews().at(2);
    StylesContentViewBaseSubView* entryOfC = f.styles()->subviews().at(0);
    QVERIFY(entryOfC->geometry().top() < entryOfA->geometry().top());
    // The list starts 8 below its top edge; other tests use the same 8 as the place of the first
    // entry.
    QCOMPARE(entryOfC->geometry().top(), 8);
    r->removeFilter(b);
    settle();
    QCOMPARE(f.shownFilters(), (QList<ECObject*>{c.get(), a.get()}));
    QCOMPARE(f.styles()->subviews().at(0), entryOfC);
    QCOMPARE(f.styles()->subviews().at(1), entryOfA);
    // An entry sits right below the one above it.
    QCOMPARE(entryOfA->geometry().top(), entryOfC->geometry().bottom() + 1);
  }

  // Two additions and a removal happen without returning to the event loop. The count must stand
  // still until settle and then rise by exactly one, however many changes came before.
  void changesInOneTurnGiveOneRebuild() {
    StylesFixture f;
    const auto r = f.styledRect({stroke("a")});
    f.select({r});
    const int before = f.styles()->rebuildCount();
    r->addFilter(stroke("b"));
    r->addFilter(stroke("c"));
    // The list holds a more general type than removeFilter takes, hence the cast. The first style
    // is the original one, so 1 + 2 - 1 = 2 entries remain.
    r->removeFilter(std::dynamic_pointer_cast<ECBaseFilter>(r->filters().first()));
    QCOMPARE(f.styles()->rebuildCount(), before);
    settle();
    QCOMPARE(f.styles()->rebuildCount(), before + 1);
    QCOMPARE(f.styles()->subviews().size(), 2);
  }

  // A move needs both the upper half of the entry above and an object that accepts the new order;
  // each of the other rows lacks one of the two.
  void reorderByDraggingOverTheEntryAbove_data() {
    QTest::addColumn<bool>("upperHalf");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("moved");
    QTest::newRow("upper half moves") << true << false << true;
    QTest::newRow("lower half keeps") << false << false << false;
    QTest::newRow("refusal keeps") << true << true << false;
  }
  // Calls the reordering step directly with a position instead of sending mouse events, so the
  // threshold is tested apart from the dragging.
  void reorderByDraggingOverTheEntryAbove() {
    QFETCH(bool, upperHalf);
    QFETCH(bool, refused);
    QFETCH(bool, moved);
    StylesFixture f;
    // A fill may not rise above a stroke: that move is refused.
    const ECRef<ECBaseFilter> lower = refused ? ECRef<ECBaseFilter>(std::make_shared<ECFillWithColorFilter>(QColor(Qt::red))) : stroke("low");
    const auto upper = stroke("up");
    const auto r = f.styledRect({lower, upper});
    f.select({r});
    StylesContentViewBaseSubView* dragged = f.styles()->subviews().at(1);
    const QRect above = f.styles()->subviews().at(0)->geometry();
    QCOMPARE(dragged->objectForCompare(), lower.get());
    // A quarter of the height in from either edge, well clear of the middle. An entry from 8 to
    // 107, 100 high, gives 33 for the upper half and 82 for the lower.
    const int y = upperHalf ? above.top() + above.height() / 4 : above.bottom() - above.height() / 4;
    const bool result = f.styles()->adjustFilterAndDistorterOrderForCurrentlyMovingSubView(dragged, y);
    QCOMPARE(result, moved);
    // Index 1 of two is the upper place, since later styles lie on top. A refused or unneeded move
    // must leave the object's order as it was, besides returning false.
    QCOMPARE(r->filters().indexOf(lower), moved ? 1 : 0);
  }

  // The whole drag with real events: the object is reordered during the move, the panel follows in
  // its deferred rebuild, and the release lets the entry drop into its slot.
  void dragMovesTheEntryAndReordersThroughTheRebuild() {
    StylesFixture f;
    const auto lower = stroke("low"), upper = stroke("up");
    const auto r = f.styledRect({lower, upper});
    f.select({r});
    StylesContentViewBaseSubView* dragged = f.styles()->subviews().at(1);
    const QRect above = f.styles()->subviews().at(0)->geometry();
    // A point in the title strip, which is 24 high, and left of the title buttons, so that the
    // press starts a drag.
    const QPoint grip(60, 10);
    // Negative, as the dragged entry starts below the other. The full offset brings its top to 5
    // below the top of the upper entry, well inside that entry's upper half.
    const int dy = above.top() + 5 - dragged->geometry().top();
    pressAndMove(dragged, grip, {QPoint(0, dy / 2), QPoint(0, dy)});
    QVERIFY(dragged->isCurrentlyMovingByUser());
    QVERIFY(dragged->graphicsEffect());
    // Checked before settle on purpose: the object already has the new order while the panel has
    // not yet been rebuilt.
    QCOMPARE(r->filters().indexOf(lower), 1);
    settle();
    // The rebuild reused the entry and left it under the pointer.
    QCOMPARE(f.styles()->subviews().at(0), dragged);
    const int heldAt = dragged->geometry().top();
    release(dragged, dragged->mapFromGlobal(QCursor::pos()));
    QVERIFY(!dragged->isCurrentlyMovingByUser());
    QVERIFY(!dragged->graphicsEffect());
    QCOMPARE(dragged->geometry().top(), 8);
    // While held, an entry that follows the pointer stands at 8 + 5 = 13; only the release puts it
    // at 8. This shows that the rebuild did not pull it into its slot early.
    QVERIFY(heldAt != 8 || dy == 0);
  }

  // Offsets far beyond both ends must stop at the edges of the list. The second pressAndMove
  // measures from where the first one left the entry, so its start is the upper edge.
  void dragIsClampedToTheList() {
    StylesFixture f;
    const auto r = f.styledRect({stroke("a"), stroke("b")});
    f.select({r});
    StylesContentViewBaseSubView* e = f.styles()->subviews().at(0);
    const QPoint grip(60, 10);
    pressAndMove(e, grip, {QPoint(0, -500)});
    QCOMPARE(e->geometry().top(), 0);
    pressAndMove(e, grip, {QPoint(0, 5000)});
    // At the lower end the 24 rows of the title stay inside the parent, so the entry can still be
    // seen and gripped.
    QCOMPARE(e->geometry().top(), e->parentWidget()->height() - 24);
    release(e, grip);
  }

  // --- Sizes and placeholders ---------------------------------------------------------------------------------

  void requiredSizesAndPlaceholders() {
    StylesFixture f(QStringLiteral("EmbeddedNonScrollingStylesContentView"));
    StylesContentView* s = f.styles();
    QVERIFY(!s->subViewsScrollView());
    QCOMPARE(s->principalBackgroundColor(), ECAppearanceHelper::sharedAppearanceHelper()->emphasizedOpaqueBackgroundColor(false));
    QCOMPARE(s->requiredSizeForCompleteContentForWidth(300).height(), 91.0);
    QCOMPARE(s->placeholderString(), Localized("_StylesContentView_NoObjectsSelectedPlaceholder"));
    QVERIFY(s->addFilterView()->isHidden());
    const auto bare = f.styledRect({});
    f.select({bare});
    // The 91 of the empty panel plus the 58 of the bar, which is visible now that one object is
    // selected.
    QCOMPARE(s->requiredSizeForCompleteContentForWidth(300).height(), 149.0);
    QCOMPARE(s->placeholderString(), Localized("_StylesContentView_NoStylesPresentPlaceholder"));
    QVERIFY(!s->addFilterView()->isHidden());
    // The placeholder begins right under the bar, whose height is 58.
    QCOMPARE(s->rectForPlaceholderString().top(), 58);
    const auto other = f.styledRect({});
    f.select({bare, other});
    QCOMPARE(s->placeholderString(), Localized("_StylesContentView_MultipleObjectsSelectedPlaceholder"));
    QVERIFY(s->addFilterView()->isHidden());
    const auto styled = f.styledRect({stroke("a")});
    f.select({styled});
    QVERIFY(s->placeholderString().isEmpty());
    QVERIFY(!s->placeholderView());
    // 58 + the entry at that width + 16.
    const int entry = int(s->subviews().first()->requiredHeightForWidth(300));
    QCOMPARE(s->requiredSizeForCompleteContentForWidth(300).height(), double(58 + entry + 16));
    // A layout that leaves the height as it was announces nothing.
    QSignalSpy spy(s, &BaseContainerContentView::requiredSizeForCompleteContentForWidthChanged);
    s->alignSubViewsAnimated(false, false);
    s->requiredSizeForCompleteContentForWidth(300);
    QCOMPARE(spy.count(), 0);
    styled->addFilter(stroke("b"));
    settle();
    // At least one and not exactly one: how many layout passes a new entry takes is not part of
    // the rule.
    QVERIFY(spy.count() >= 1);
  }

  // The text may wrap, so the height depends on the width it is measured at. The editor gets 28
  // less than the entry, 272 of 300, and must be measured at that width; measured at the full 300
  // it could come out too low.
  void entryHeightsAreMeasuredAtTheirLayoutWidth() {
    StylesFixture f;
    const auto r = f.styledRect({stroke("a")});
    f.select({r});
    StylesContentViewBaseSubView* e = f.styles()->subviews().first();
    const int w = e->width();
    QCOMPARE(e->propertyEditorView()->width(), w - 28);
    // 24 for the title, then the editor below it.
    QCOMPARE(e->height(), int(24 + e->propertyEditorView()->requiredHeightForWidth(w - 28)));
  }

  // Resizing changes the layout, which can change the required size, which asks for another
  // resize. The two must reach a height that no longer changes.
  void theInspectorsContainerSettles() {
    // The embedded panel in a container that is resized to what it asks for: no endless back and forth.
    StylesFixture f(QStringLiteral("EmbeddedNonScrollingStylesContentView"), QSize(280, 200));
    const auto r = f.styledRect({stroke("a"), stroke("b")});
    int resizes = 0;
    QObject::connect(f.container.get(), &ContainerView::combinedRequiredSizeForCompleteContentOfContentViewsChanged, f.container.get(), [&] {
      ++resizes;
      // A failed check returns from the lambda only. That skips the resize and so breaks an
      // endless loop; the same check after settle is what ends the test function.
      QVERIFY(resizes < 20);
      const QSizeF need = f.container->combinedRequiredSizeForCompleteContentOfContentViewsForWidth(280);
      f.container->resize(280, int(need.height()));
    });
    f.select({r});
    settle();
    QVERIFY(resizes < 20);
    // The final height equals what the container asks for at that width, so it has come to rest
    // and has not merely stopped early.
    QCOMPARE(f.container->height(), int(f.container->combinedRequiredSizeForCompleteContentOfContentViewsForWidth(280).height()));
  }

  // --- Animation ----------------------------------------------------------------------------------------------

  void newEntriesSlideInOnlyWithTheAnimationPreference_data() {
    QTest::addColumn<QVariant>("preference");
    QTest::addColumn<bool>("animates");
    QTest::newRow("on") << QVariant(true) << true;
    QTest::newRow("off") << QVariant(false) << false;
    QTest::newRow("no, as a settings file writes it") << QVariant(QStringLiteral("NO")) << false;
    QTest::newRow("not a truth value reads as the default") << QVariant(QStringLiteral("maybe")) << true;
  }
  void newEntriesSlideInOnlyWithTheAnimationPreference() {
    QFETCH(QVariant, preference);
    QFETCH(bool, animates);
    StylesFixture f;
    const auto r = f.styledRect({stroke("a")});
    f.select({r});
    // Set only now, after the first entry is in place, so the added style is the one entry that
    // can slide in. cleanup turns animations off again.
    ECPreferenceController::userDefaults()->setObject(preference, EmbloraCorePreference_AnimateGUI);
    const auto added = stroke("new");
    r->addFilter(added);
    // A short wait: long enough for the rebuild to make the entry, short enough to find its
    // animation still running.
    settle(1);
    StylesContentViewBaseSubView* e = f.styles()->findSubViewForObjectToCompare(added.get());
    QVERIFY(e);
    QCOMPARE(f.styles()->hasRunningAnimations(), animates);
    if (animates) {
      QVERIFY(e->geometry().left() > 0);
      QVERIFY(e->graphicsEffect());
      // Polls with a time limit until the slide is over. The checks after this block then hold for
      // both cases: the entry is at the left edge and its effect is gone.
      QTRY_VERIFY(!f.styles()->hasRunningAnimations());
    }
    QCOMPARE(e->geometry().left(), 0);
    QVERIFY(!e->graphicsEffect());
  }

  // --- The add-styles bar -------------------------------------------------------------------------------------

  void barButtonsShareItsWidth_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("250") << 250;
    QTest::newRow("301") << 301;
  }
  void barButtonsShareItsWidth() {
    QFETCH(int, width);
    StylesFixture f(QStringLiteral("StylesContentView"), QSize(width, 600));
    const auto r = f.styledRect({});
    f.select({r});
    StylesContentViewAddFiltersView* bar = f.styles()->addFilterView();
    QCOMPARE(bar->width(), width);
    QCOMPARE(bar->height(), 58);
    const QList<int> categories = bar->principalFilterCategoryToFilterClassesMap().keys();
    QVERIFY(categories.contains(9));
    const QList<StylesContentViewAddFiltersViewButton*> buttons = bar->buttons();
    // Every named category in ascending order, the nameless one left out.
    QCOMPARE(buttons.size(), categories.size() - 1);
    // Rounded down, so all buttons are equally wide and the leftover pixels stay free at the right
    // end of the bar.
    const int w = width / int(buttons.size());
    for (int i = 0; i < buttons.size(); ++i) {
      QCOMPARE(buttons.at(i)->tag(), categories.at(i));
      // 6 above, 46 for the button and 6 below make the bar's height of 58.
      QCOMPARE(buttons.at(i)->geometry(), QRect(i * w, 6, w, 46));
      // The later tests that only press a button, without a click, depend on this.
      QVERIFY(buttons.at(i)->firesActionOnDown());
      QCOMPARE(buttons.at(i)->toolTip(), ECBaseFilter::principalCategoryNameForPrincipalCategory(categories.at(i)));
    }
  }

  // Fixed numbers for the division: 250 / 3 is 83, the buttons start at 0, 83 and 166, and the
  // last pixel stays free.
  void threeCategoriesShareTheBar() {
    StylesFixture f(QStringLiteral("StylesContentView"), QSize(250, 600));
    // Made by hand, as the fixture's rect() gives a plain rectangle. It needs a frame and a place
    // among the document's objects before it can be selected.
    auto shape = std::make_shared<ThreeCategoryShape>(f.objects());
    shape->setFrame(QRectF(10, 10, 40, 40));
    f.objects()->addObject(shape);
    f.select({shape});
    const QList<StylesContentViewAddFiltersViewButton*> buttons = f.styles()->addFilterView()->buttons();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(0)->geometry(), QRect(0, 6, 83, 46));
    QCOMPARE(buttons.at(1)->geometry(), QRect(83, 6, 83, 46));
    QCOMPARE(buttons.at(2)->geometry(), QRect(166, 6, 83, 46));
  }

  void pressingACategoryOpensTheChooserBelowIt() {
    StylesFixture f;
    const auto r = f.styledRect({});
    f.select({r});
    // Null if there is no second button, which the next check catches before the press.
    StylesContentViewAddFiltersViewButton* button = f.styles()->addFilterView()->buttons().value(1);
    QVERIFY(button);
    // A press without its release is enough, since the buttons act on the way down.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QList<BaseFloatingWidget*> open = BaseFloatingWidget::currentlyOpenWidgets();
    QCOMPARE(open.size(), 1);
    auto* widget = qobject_cast<FilterSelectWidget*>(open.first());
    QVERIFY(widget);
    QCOMPARE(widget->attachedToView(), button);
    // Shown at the size it needs for 1.75 times the panel's width, as tall as the window allows.
    const QSizeF required = widget->requiredSizeForEverythingVisibleForWidth(int(1.75 * f.styles()->width()));
    const double height = FilterSelectWidget::shownHeight(required.height(), button->window()->frameGeometry().height());
    QCOMPARE(widget->currentSize(), QSizeF(required.width() + 2, height));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    // The list of open widgets is shared by all tests. A chooser left open here would spoil the
    // counts in the tests that follow.
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    settle();
  }

  // At the limit of styles per object the bar says why it adds none, and takes no press; below it again
  // it works as before.
  void aFullObjectTurnsTheBarOff() {
    StylesFixture f;
    QList<ECRef<ECBaseFilter>> filters;
    // One style short of the limit, so the next addition reaches it exactly. Each tag is one
    // letter longer than the last, which gives each stroke its own width.
    for (int i = 0; i < ECLimits::maxStylesPerObject - 1; ++i) filters << stroke(QString(i + 1, QLatin1Char('s')));
    const auto r = f.styledRect(filters);
    f.select({r});
    StylesContentViewAddFiltersView* bar = f.styles()->addFilterView();
    QVERIFY(!bar->isFull());
    QVERIFY(!bar->buttons().isEmpty());
    for (auto* b : bar->buttons()) QVERIFY(b->isEnabled());

    const auto last = stroke(QStringLiteral("last"));
    r->addFilter(last);
    settle();
    QCOMPARE(r->filters().size(), ECLimits::maxStylesPerObject);
    QVERIFY(bar->isFull());
    const QString reason = LocalizedFormat("_StylesContentView_StylesLimitReached", ECLimits::maxStylesPerObject);
    // The reason must name the limit. A leading underscore would mean that the key was shown
    // because no translation was found.
    QVERIFY(reason.contains(QString::number(ECLimits::maxStylesPerObject)));
    QVERIFY(!reason.startsWith(QLatin1Char('_')));
    QCOMPARE(bar->toolTip(), reason);
    QVERIFY(!bar->buttons().isEmpty());
    for (auto* b : bar->buttons()) {
      QVERIFY(!b->isEnabled());
      QCOMPARE(b->toolTip(), reason);
    }
    StylesContentViewAddFiltersViewButton* button = bar->buttons().value(1);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    // Calls the handler past the disabled button: the handler has to refuse by itself too, and not
    // rely on the button taking no press.
    bar->addFilterButtonClicked(button);
    QVERIFY(BaseFloatingWidget::currentlyOpenWidgets().isEmpty());

    r->removeFilter(last);
    settle();
    QVERIFY(!bar->isFull());
    QVERIFY(bar->toolTip().isEmpty());
    // Fetched again, because the bar may have made new buttons since; the earlier pointer is not
    // used any more.
    button = bar->buttons().value(1);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(), ECBaseFilter::principalCategoryNameForPrincipalCategory(button->tag()));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(BaseFloatingWidget::currentlyOpenWidgets().size(), 1);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    settle();
  }

  // The chooser gets the height it requires, up to the window's height less 200, and that limit
  // never drops below 100. A window of 700 allows 500; one of 250 would allow 50, so 100 applies.
  // A list that needs only 60 stays at 60.
  void chooserHeight_data() {
    QTest::addColumn<double>("required");
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("shown");
    QTest::newRow("fits") << 400.0 << 1000 << 400.0;
    QTest::newRow("window less 200") << 900.0 << 700 << 500.0;
    QTest::newRow("low window: 100") << 162.0 << 250 << 100.0;
    QTest::newRow("low window, small list") << 60.0 << 100 << 60.0;
  }
  void chooserHeight() {
    QFETCH(double, required);
    QFETCH(int, window);
    QFETCH(double, shown);
    QCOMPARE(FilterSelectWidget::shownHeight(required, window), shown);
  }

  // --- Entries ------------------------------------------------------------------------------------------------

  void timelineJoinsTheEntries_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("lineAboveDot");
    QTest::addColumn<bool>("fadesOut");
    QTest::newRow("only") << 1 << 0 << false << true;
    QTest::newRow("first") << 3 << 0 << false << false;
    QTest::newRow("middle") << 3 << 1 << true << false;
    QTest::newRow("last") << 3 << 2 << true << true;
  }
  // The timeline is painted and has no widgets to ask, so the entry is drawn into an image and
  // looked at in a few places.
  void timelineJoinsTheEntries() {
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(bool, lineAboveDot);
    QFETCH(bool, fadesOut);
    StylesFixture f;
    QList<ECRef<ECBaseFilter>> filters;
    for (int i = 0; i < count; ++i) filters << stroke(QString(i + 1, QLatin1Char('x')));
    f.select({f.styledRect(filters)});
    StylesContentViewBaseSubView* e = f.styles()->subviews().at(index);
    // On pure white an untouched pixel has a darkness of exactly 0, which the check left of the
    // bar needs.
    e->setBackgroundColor(Qt::white);
    const QImage image = e->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = image.devicePixelRatio();
    // Takes widget coordinates and scales them to image pixels, so the places hold at a ratio of 2
    // as well. 0 is white and 255 is black.
    auto darkness = [&](int x, int y) { return 255 - qGray(image.pixel(int(x * ratio), int(y * ratio))); };
    const int h = e->height();
    // The dot, and the bar at x 13…15 below it; left of the bar, nothing.
    QVERIFY(darkness(14, 12) > 40);
    QVERIFY(darkness(14, 20) > 20);
    QCOMPARE(darkness(5, 20), 0);
    // Two rows from the top, above the dot, there is paint only if a line comes down from an entry
    // above.
    QCOMPARE(darkness(14, 2) > 20, lineAboveDot);
    const int nearBottom = darkness(14, h - 2);
    // Compared with the same bar further up and not with a fixed value: if the darkness is 60 at
    // row 20, the lowest part must be below 20 to count as faded.
    QCOMPARE(nearBottom < darkness(14, 20) / 3, fadesOut);
  }

  // The enable button acts on the press and the delete button on a full click. The icon has to
  // follow the style itself, whether the button or other code changed it.
  void enableActsOnPressAndTheIconFollowsTheStyle() {
    StylesFixture f;
    const auto s = stroke("a");
    f.select({f.styledRect({s})});
    auto* e = f.entry(0);
    StylesContentViewBaseSubViewTitleButton* enable = e->enableTitleButton();
    QVERIFY(enable && e->deleteTitleButton());
    QCOMPARE(e->currentTitleButtons(), (QList<QWidget*>{e->deleteTitleButton(), enable}));
    // The delete button is rightmost.
    QVERIFY(e->deleteTitleButton()->geometry().left() > enable->geometry().left());
    const qreal ratio = e->devicePixelRatioF();
    QVERIFY(!enable->iconMask().isNull());  // the images are found under the names the entries ask for
    QCOMPARE(enable->iconMask(), WidgetImages::imageNamed(QStringLiteral("InspectorEnabledButton"), QSize(16, 16), ratio));
    QTest::mousePress(enable, Qt::LeftButton, {}, QPoint(8, 10));
    QVERIFY(!s->enabled());
    QCOMPARE(enable->iconMask(), WidgetImages::imageNamed(QStringLiteral("InspectorDisabledButton"), QSize(16, 16), ratio));
    QTest::mouseRelease(enable, Qt::LeftButton, {}, QPoint(8, 10));
    // Still off after the release: the press has toggled it, and the release must not toggle it
    // back.
    QVERIFY(!s->enabled());
    // Changed on the style, past the button. The icon is compared without a settle, so it must be
    // updated at once and not by the deferred rebuild.
    s->setEnabled(true);
    QCOMPARE(enable->iconMask(), WidgetImages::imageNamed(QStringLiteral("InspectorEnabledButton"), QSize(16, 16), ratio));
    // Hovering the title shows the buttons fully.
    QCOMPARE(enable->alphaValue(), 0.25);
    // A move with no button held, over the title but left of the buttons: the pointer need not be
    // on a button for them to show fully.
    QMouseEvent hover(QEvent::MouseMove, QPointF(60, 10), e->mapToGlobal(QPointF(60, 10)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e, &hover);
    QVERIFY(e->mouseIsInsideTitle());
    QCOMPARE(enable->alphaValue(), 1.0);
    // Delete on click.
    QTest::mouseClick(e->deleteTitleButton(), Qt::LeftButton, {}, QPoint(8, 10));
    // The style has lost its object but is still alive, as the test holds a reference to it.
    QVERIFY(!s->object());
  }

  void anInvalidStyleWarnsAndGrows() {
    StylesFixture f;
    const auto s = stroke("a");
    const auto r = f.styledRect({s});
    f.select({r});
    auto* e = f.entry(0);
    QVERIFY(e->invalidWarningLabel()->isHidden());
    // Taken while the style is valid, to show later that the warning makes the entry higher.
    const int before = e->height();
    QSignalSpy spy(f.styles(), &BaseContainerContentView::requiredSizeForCompleteContentForWidthChanged);
    // An empty frame leaves the stroke nothing to draw along, which makes it invalid while it
    // stays on the object.
    r->setFrame(QRectF(10, 10, 0, 0));
    settle();
    QVERIFY(!s->isValid());
    QVERIFY(!e->invalidWarningLabel()->isHidden());
    QVERIFY(!e->invalidWarningLabel()->text().isEmpty());
    QVERIFY(spy.count() >= 1);
    QVERIFY(e->height() > before);
    // From the top: 24 for the title, the warning, a gap of 8, then the editor.
    QCOMPARE(e->propertyEditorView()->geometry().top(), 24 + e->invalidWarningLabel()->height() + 8);
  }

  // An empty action stands for a filter that gets no button; "none" stands for no filter at all.
  // The shaded kinds get theirs only while an opener for the sheet is set.
  void filterSpecificButtons_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("sheetOpener");
    QTest::addColumn<QString>("action");
    QTest::newRow("shaded material") << "shaded" << true << "editShadedMaterial";
    QTest::newRow("shaded border") << "border" << true << "editShadedMaterial";
    QTest::newRow("shaded without its sheet") << "shaded" << false << "";
    QTest::newRow("motif pattern with a path") << "pattern" << false << "editGeneratedPatternClipart";
    QTest::newRow("motif pattern without one") << "pattern without" << false << "";
    QTest::newRow("convertible") << "stroke" << false << "convertFilterToPath";
    QTest::newRow("not convertible") << "shadow" << false << "";
    QTest::newRow("no filter") << "none" << false << "none";
  }
  void filterSpecificButtons() {
    QFETCH(QString, kind);
    QFETCH(bool, sheetOpener);
    QFETCH(QString, action);
    StylesFixture f;
    // The opener does nothing, as only its presence decides whether the button is offered.
    if (sheetOpener) StylesContentViewFilterSubView::setShadedMaterialSheetOpener([](QWidget*, const ECBaseFilterRef&, const ECBaseObjectRef&, int) {});
    ECRef<ECBaseFilter> filter;
    if (kind == "shaded") filter = std::make_shared<ECShadedMaterialFilter>();
    else if (kind == "border") filter = std::make_shared<ECShadedBorderFilter>();
    else if (kind.startsWith("pattern")) filter = std::make_shared<ECFillWithGeneratedPatternFilter>();
    else if (kind == "stroke") filter = stroke("a");
    else if (kind == "shadow") filter = std::make_shared<ECShadowFilter>();
    // A new pattern filter has a path of its own, so it is taken away by key for this row.
    if (kind == "pattern without") filter->setValueForKey(QStringLiteral("generatedPattern"), QVariant::fromValue<ECObjectRef>(nullptr));
    // The filter in question is never put on the object. The entry of another style answers, since
    // the method goes by the filter it is given.
    f.select({f.styledRect({stroke("carrier")})});
    auto* e = f.entry(0);
    const std::optional<QVariantList> buttons = e->filterSpecificPropertiesForFilter(filter);
    // The opener is static and outlives the fixture. It is cleared before the first check, because
    // a failing check returns at once and would leave it set for the next row.
    StylesContentViewFilterSubView::setShadedMaterialSheetOpener({});
    if (action == "none") {
      // No value at all is different from an empty list: the first means there was no filter, the
      // second a filter without buttons of its own.
      QVERIFY(!buttons);
      return;
    }
    QVERIFY(buttons);
    if (action.isEmpty()) {
      QVERIFY(buttons->isEmpty());
      return;
    }
    QCOMPARE(buttons->size(), 1);
    const QVariantMap d = buttons->first().toMap();
    QCOMPARE(d.value(ValueDescriptionKey::PropertyEditorClassName).toString(), QStringLiteral("ButtonValueEditor"));
    QCOMPARE(d.value(ValueDescriptionKey::Action).toString(), action);
    QCOMPARE(d.value(ValueDescriptionKey::Target).value<QObject*>(), e);
    QVERIFY(!d.value(ValueDescriptionKey::Title).toString().startsWith(QLatin1Char('_')));
  }

  // The list holds a group within a group with the button inside, and the same button again at the
  // top level. Both must get the entry as target, and the slider beside the inner one must stay as
  // it was.
  void toolsModeButtonsAreAimedAtTheEntryInGroupsToo() {
    StylesFixture f;
    f.select({f.styledRect({stroke("a")})});
    auto* e = f.entry(0);
    const QVariantMap button{{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("EnterSingleObjectsToolsModeValueEditor")}};
    const QVariantMap other{{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("SliderValueEditor")}};
    const QVariantMap inner{{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("GroupValueEditor")},
                            {ValueDescriptionKey::GroupValueDescriptionProperties, QVariantList{button, other}}};
    const QVariantMap outer{{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("GroupValueEditor")},
                            {ValueDescriptionKey::GroupValueDescriptionProperties, QVariantList{inner}}};
    const QVariantList input{outer, button};
    const QVariantList out = e->prepareSingleObjectToolsModeEditorsWithObjectSpecificValueEditorsInDictionaries(input, e->filter());
    auto aimed = [e](const QVariantMap& d) {
      return d.value(ValueDescriptionKey::Target).value<QObject*>() == e && d.value(ValueDescriptionKey::Action).toString() == "enterSingleObjectMode:";
    };
    QVERIFY(aimed(out.at(1).toMap()));
    // Down two levels: the outer group's first property is the inner group, and its list holds the
    // button and the slider.
    const QVariantList nested = out.at(0).toMap().value(ValueDescriptionKey::GroupValueDescriptionProperties).toList().at(0).toMap()
                                    .value(ValueDescriptionKey::GroupValueDescriptionProperties).toList();
    QVERIFY(aimed(nested.at(0).toMap()));
    QVERIFY(!nested.at(1).toMap().contains(ValueDescriptionKey::Target));
    // The input is left alone.
    QVERIFY(!input.at(1).toMap().contains(ValueDescriptionKey::Target));
    // An action the entry does not know is declined by returning false.
    QVERIFY(!e->performToolkitAction(QStringLiteral("notAnAction"), nullptr, {}));
  }

  void convertToPath_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("removed");
    QTest::newRow("remove") << int(Alert::FirstButtonReturn) << true;
    QTest::newRow("keep") << int(Alert::SecondButtonReturn) << false;
  }
  // Converting adds a path in either case; the answer decides only whether the style then goes.
  void convertToPath() {
    QFETCH(int, answer);
    QFETCH(bool, removed);
    StylesFixture f;
    const auto s = stroke("a");
    const auto r = f.styledRect({s});
    f.select({r});
    int asked = 0;
    // Takes the place of the user: the alert gets its answer at once, and the counter shows how
    // often it was asked.
    Alert::setTestResponder([&](const Alert&) -> std::optional<int> {
      ++asked;
      return answer;
    });
    f.entry(0)->convertFilterToPath();
    settle();
    QCOMPARE(asked, 1);
    QCOMPARE(f.objects()->objects().size(), 2);
    QVERIFY(std::dynamic_pointer_cast<ECPathObject>(f.objects()->objects().at(1)));
    QCOMPARE(s->object() == r, !removed);
    // The undo group opened for the conversion must be closed again, whichever answer was given.
    QCOMPARE(f.undo.groupingLevel(), 0);
    // One step takes back the path and, when it went, the style.
    QVERIFY(f.undo.undo());
    settle();
    QCOMPARE(f.objects()->objects().size(), 1);
    QCOMPARE(r->filters().size(), 1);
  }

  // Two ways for a conversion to end early: a shadow that gives no path, and a style that has left
  // its object by the time the answer arrives. Neither may leave an undo group open.
  void aFailedConversionAsksNothingAndADetachedStyleStays() {
    StylesFixture f;
    const auto shadow = std::make_shared<ECShadowFilter>();
    const auto s = stroke("a");
    const auto r = f.styledRect({shadow, s});
    f.select({r});
    int asked = 0;
    Alert::setTestResponder([&](const Alert&) -> std::optional<int> {
      ++asked;
      return int(Alert::FirstButtonReturn);
    });
    // The shadow was added first and so lies at the bottom, which makes it entry 1; the stroke on
    // top is entry 0.
    StylesContentViewFilterSubView* shadowEntry = f.entry(1);
    QCOMPARE(shadowEntry->filter(), shadow);
    shadowEntry->convertFilterToPath();
    settle();
    QCOMPARE(asked, 0);
    QCOMPARE(f.objects()->objects().size(), 1);
    QCOMPARE(f.undo.groupingLevel(), 0);
    // The style leaves its object while the alert is open: the answer does not reach it.
    Alert::setTestResponder([&](const Alert&) -> std::optional<int> {
      ++asked;
      r->removeFilter(s);
      return int(Alert::FirstButtonReturn);
    });
    f.entry(0)->convertFilterToPath();
    settle();
    // The count was still 0 after the shadow, so this one question belongs to the stroke.
    QCOMPARE(asked, 1);
    QCOMPARE(f.undo.groupingLevel(), 0);
  }

  // A repeated teardown must do no harm, whether on an entry or on the panel. The panel is torn
  // down while one of its entries already is, and the fixture is destroyed after that.
  void teardownTwice() {
    StylesFixture f;
    f.select({f.styledRect({stroke("a")})});
    StylesContentViewBaseSubView* e = f.styles()->subviews().first();
    e->teardown();
    e->teardown();
    QVERIFY(e->isTornDown());
    f.styles()->teardown();
    f.styles()->teardown();
  }
};

// Supplies main(), with the application object the widgets need. The include below it is required
// because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
