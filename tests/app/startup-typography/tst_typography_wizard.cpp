// The typography wizard: its steps in order and their slides, the name step's check, the suggestions made once,
// the substitution step skipped or used, markers and the widget, the style cells; and its hosts: the sheet that
// inserts the logo (scale, centre, backgrounds replaced or kept) and the start-up window's section.
#include "../sheets-support/SheetsTestSupport.h"
#include "Alert.h"
#include "BaseFloatingWidget.h"
#include "CanvasSettings.h"
#include "CanvasView.h"
#include "Document.h"
#include "DocumentController.h"
#include "ECBackgroundObject.h"
#include "ECCanvasRootLayer.h"
#include "ECEllipseObject.h"
#include "ImageBrowserItemView.h"
#include "ECFontCatalogue.h"
#include "MyDocumentController.h"
#include "StartupWindowControllerSectionDocuments.h"
#include "StartupWindowControllerTypographySuggestionsSectionContainerView.h"
#include "TestSupport.h"
#include "TypographySuggestionsNameContentViews.h"
#include "TypographySuggestionsResultContentViews.h"
#include "TypographySuggestionsSheet.h"

#include <QApplication>
#include <QtTest>

using Main = TypographySuggestionsMainView;
using Step = TypographySuggestionsBaseContentView;
using Input = ECObjectsContainerNameTypographySuggestionsGeneratorInput;
using Manager = ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager;

namespace {
// A wizard in a shown, active window.
struct Wizard {
  // The window is the main view's Qt parent, so it deletes that view when it is destroyed itself.
  // The destructor body runs before any member goes, which gives the view its teardown while
  // window and input still exist.
  QWidget window;
  Main* main;
  // The fixture keeps its own reference to the input it hands to the main view. Tests type into it
  // directly instead of through the controls and can still read it later.
  ECTypographyInputRef input = std::make_shared<Input>();
  explicit Wizard(const QSize& size = QSize(1000, 560)) {
    window.resize(size);
    main = new Main(&window);
    // No layout ties the main view to the window. A test that resizes the window has to set this
    // geometry again itself.
    main->setGeometry(window.rect());
    WindowActivity::setRole(&window, WindowActivity::Role::Main);
    window.show();
    QApplication::setActiveWindow(&window);
    // The input is set last, once the view has its size and the window is shown. Tests read the
    // first step straight after construction without waiting.
    main->setInput(input);
  }
  ~Wizard() { main->teardown(); }
  template <typename T>
  T* front() const {
    // Null means either no front step or a front step of another type, so a null check doubles as
    // a check of which step is showing.
    return qobject_cast<T*>(main->frontView());
  }
  /// Waits for the slide to the next front step.
  template <typename T>
  T* waitFor() const {
    // Both conditions count, because the new step can be in front while it is still sliding in.
    // With the base type Step any front step matches, so the call just waits for the slide to end.
    // After 20 seconds the answer is null.
    if (!QTest::qWaitFor([this] { return front<T>() && !main->isSliding(); }, 20000)) return nullptr;
    return front<T>();
  }
};

// Results of the generator for an input, waiting for its completion.
QList<ECTypographyResultRef> generated(const QString& name, const QString& initials) {
  auto input = std::make_shared<Input>();
  input->nameComponent()->setText(name);
  input->initialsComponent()->setText(initials);
  // The generator is a local and its handler writes to this frame by reference. The function
  // therefore stays here, processing events, until the handler has set the flag.
  ECObjectsContainerNameTypographySuggestionsGenerator generator(input);
  // A fixed seed, so that the tests which pick a result by its properties do not depend on a seed
  // that varies from run to run.
  generator.setSeed(7);
  QList<ECTypographyResultRef> out;
  bool done = false;
  generator.generateWithCompletionHandler([&](QList<ECTypographyResultRef> results) {
    out = std::move(results);
    done = true;
  });
  // A timeout is only warned about here. The list then stays empty, and initTestCase fails on
  // that.
  if (!QTest::qWaitFor([&] { return done; }, 60000)) qWarning("the generator did not complete");
  return out;
}

// Returns the first match in the generator's order, or null when nothing matches. Tests verify the
// result before using it, so a missing kind shows as a failure there.
ECTypographyResultRef firstResult(const QList<ECTypographyResultRef>& results,
                                  const std::function<bool(const ECTypographyResultRef&)>& wanted) {
  for (const auto& r : results)
    if (wanted(r)) return r;
  return nullptr;
}

// A result without a container counts as having no background.
bool hasBackground(const ECTypographyResultRef& r) {
  return r->resultObjectsContainer() &&
         !r->resultObjectsContainer()->findObjectsOfClass(ECBackgroundObject::staticClassInfo()).isEmpty();
}

// Wraps a result the way the click handlers read it, as the item's represented object. A test can
// thus "click" a result that the wizard's own browser does not show, such as one from m_results.
ImageBrowserItemRef itemFor(const ECTypographyResultRef& result) {
  auto item = std::make_shared<ImageBrowserItem>();
  item->setRepresentedObject(QVariant::fromValue(result));
  return item;
}

// Goes from the name step to the suggestions step with the name given.
TypographySuggestionsSuggestionsContentView* toSuggestions(Wizard& w, const QString& name) {
  // The text has to be in the input before goNext, since the name step refuses to go on without a
  // name or initials. The return values of goNext are not looked at: a refusal shows up as a null
  // from the next wait.
  w.input->nameComponent()->setText(name);
  if (!w.waitFor<TypographySuggestionsNameContentView>()) return nullptr;
  w.main->frontView()->goNext();
  if (!w.waitFor<TypographySuggestionsTaglineContentView>()) return nullptr;
  w.main->frontView()->goNext();
  return w.waitFor<TypographySuggestionsSuggestionsContentView>();
}
// Goes on to the letter substitutions of the result chosen among the suggestions.
TypographySuggestionsTextSubstitutionsContentView* toSubstitutions(Wizard& w, const ECTypographyResultRef& chosen) {
  auto* suggestions = toSuggestions(w, QStringLiteral("Northwind Coffee"));
  if (!suggestions) return nullptr;
  // The handler is called directly, with no browser view. For a result that refuses letter
  // substitution the wizard skips this step, so the wait would run out and give null; callers pick
  // a result that Manager accepts.
  suggestions->imageBrowserViewDidClickOnItem(nullptr, itemFor(chosen), nullptr);
  return w.waitFor<TypographySuggestionsTextSubstitutionsContentView>();
}
}  // namespace

// The expensive part, generating results, happens once in initTestCase and is shared through
// m_results. Alerts are answered by a responder that records their text in m_alerts and replies
// with m_answer; both are reset before each test function and each of its data rows.
class TestTypographyWizard : public QObject {
  Q_OBJECT
  QStringList m_alerts;
  // Unset means that the responder gives no button. The background test stores a button code here
  // before it triggers the alert.
  std::optional<int> m_answer;
  QList<ECTypographyResultRef> m_results;

 private slots:
  void initTestCase() {
    ECRegisterCoreClasses();
    // No pointer is kept. The controller stays for the whole run, and the section test finds it
    // again through the shared document controller.
    new MyDocumentController;
    // The fonts have to be there before the generator runs a few lines below, so the test waits
    // for the catalogue first.
    QVERIFY(ECFontCatalogue::sharedCatalogue()->waitUntilLoaded());
    // The responder captures the test object, which main keeps alive until all tests have run.
    // Each alert adds one entry, so the size of m_alerts is the number of questions asked.
    Alert::setTestResponder([this](const Alert& alert) -> std::optional<int> {
      m_alerts << alert.messageText();
      return m_answer;
    });
    // Generating can take many seconds, hence once for all tests. The entries are shared, so a
    // test that needs a changed result works on a copy.
    m_results = generated(QStringLiteral("Northwind Coffee"), QStringLiteral("NC"));
    QVERIFY(!m_results.isEmpty());
  }

  // Qt Test calls this before each data row too, so alert counts start at zero for every row.
  void init() {
    m_alerts.clear();
    m_answer.reset();
  }

  // Runs after a failed check as well, where the test function has returned early and may have
  // left a widget open that would disturb the next test.
  void cleanup() {
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    SheetsTest::settle();
  }

  // --- The main view -----------------------------------------------------------------------------------------

  void theFirstStepShowsWithoutASlide() {
    // The constructor has already set the input, so the first step must be in front now, with no
    // slide and nothing on the stack of previous steps.
    Wizard w;
    auto* name = w.front<TypographySuggestionsNameContentView>();
    QVERIFY(name);
    QVERIFY(!w.main->isSliding());
    QVERIFY(w.main->previousFrontViews().isEmpty());
    QCOMPARE(name->geometry(), w.main->rect());
    QVERIFY(name->nextButton());
    QVERIFY(!name->backButton());
    // Polled, because the button may still be fading in when the window appears.
    QTRY_COMPARE(name->nextButton()->alphaValue(), 1.0);
    // Both margins stay although there is no back button; the button stands 24 from the edge, centred.
    QCOMPARE(name->contentView()->geometry(), QRect(80, 0, 1000 - 160, 560));
    // Here that is x 944 and y 232. The content ends at x 920, so the button lies wholly in the
    // right margin of 80.
    QCOMPARE(name->nextButton()->geometry(), QRect(1000 - 24 - 32, (560 - 96) / 2, 32, 96));
    // The controls work on the input's own components, not on copies. That is why text set on the
    // input in other tests counts as typed.
    QVERIFY(name->nameComponentControl()->inputComponent() == w.input->nameComponent());
    QVERIFY(name->initialsComponentControl()->inputComponent() == w.input->initialsComponent());
    // Resizing the host places them again.
    w.window.resize(1200, 700);
    w.main->setGeometry(w.window.rect());
    // For 1200 by 700 the expected place is x 1144, y 302. It is polled since the step may be laid
    // out later than the resize.
    QTRY_COMPARE(name->nextButton()->geometry(), QRect(1200 - 24 - 32, (700 - 96) / 2, 32, 96));
  }

  void theNameStepNeedsANameOrInitials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("both empty") << ""
                                << "" << false;
    QTest::newRow("spaces only") << "   "
                                 << " " << false;
    QTest::newRow("a tab is a space too") << "\t"
                                          << "" << false;
    // The surrounding spaces do not stand in the way of going on, and they are not trimmed from
    // the input either, as the last check of the test shows.
    QTest::newRow("a name alone") << "  Acme "
                                  << "" << true;
    QTest::newRow("initials alone") << ""
                                    << "AC" << true;
  }
  void theNameStepNeedsANameOrInitials() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QFETCH(bool, goesOn);
    Wizard w;
    w.input->nameComponent()->setText(name);
    w.input->initialsComponent()->setText(initials);
    auto* step = w.front<TypographySuggestionsNameContentView>();
    // The return value tells at once whether the step let go. The alert is polled for separately,
    // as it may come a little later.
    QCOMPARE(step->goNext(), goesOn);
    QTRY_COMPARE(m_alerts.size(), goesOn ? 0 : 1);
    // After a refusal nothing slides and this returns straight away; otherwise it waits until the
    // tagline step has settled.
    QVERIFY(w.waitFor<Step>());
    QCOMPARE(w.front<TypographySuggestionsNameContentView>() == nullptr, goesOn);
    // The input keeps what was typed.
    QCOMPARE(w.input->nameComponent()->text(), QString(name).replace('\t', ' '));
  }

  void returnInTheInitialsActsAsNext() {
    Wizard w;
    auto* step = w.front<TypographySuggestionsNameContentView>();
    // Initials alone are enough to pass the name step's check. Without them Return would be
    // refused and the tagline step would not come.
    w.input->initialsComponent()->setText(QStringLiteral("AC"));
    step->initialsComponentControl()->setFocus();
    QTest::keyClick(step->initialsComponentControl(), Qt::Key_Return);
    QVERIFY(w.waitFor<TypographySuggestionsTaglineContentView>());
  }

  void backReturnsToTheVeryStepLeft() {
    Wizard w;
    auto* name = w.front<TypographySuggestionsNameContentView>();
    w.input->nameComponent()->setText(QStringLiteral("Acme"));
    QVERIFY(name->goNext());
    // The slide starts within goNext itself, not on a later event. waitFor relies on this, or it
    // could find the old step at rest and return too early.
    QVERIFY(w.main->isSliding());
    auto* tagline = w.waitFor<TypographySuggestionsTaglineContentView>();
    QVERIFY(tagline);
    // Going on puts the step just left on the stack, and it is kept alive there with its state.
    QCOMPARE(w.main->previousFrontViews(), QList<Step*>{name});
    QVERIFY(name->hadBeenVisibleInThePast());
    // The wizard deletes a step that is left by going back. The guarded pointer turns null at that
    // moment, which the test can watch for.
    QPointer<Step> leaving = tagline;
    QVERIFY(tagline->goBack());
    // The leaving step lives and shows until its slide has ended, then goes.
    QVERIFY(w.main->isSliding());
    QVERIFY(leaving);
    QVERIFY(leaving->isVisible());
    // The same object has to return, not a new name step showing the same text.
    QCOMPARE(w.waitFor<TypographySuggestionsNameContentView>(), name);
    QTRY_VERIFY(!leaving);
    // One layer for each letter of "Acme", still there after the step has been out of view.
    QCOMPARE(name->nameComponentControl()->letterLayers().size(), 4);
    // With the first step in front there is nothing to return to, and both calls say so by
    // returning false.
    QVERIFY(!w.main->popFrontView());
    QVERIFY(!w.main->popToFirstFrontView());
  }

  void teardownTwice() {
    Wizard w;
    w.input->nameComponent()->setText(QStringLiteral("Acme"));
    w.main->frontView()->goNext();
    // The first call comes in the middle of a slide. The second, and a third from the fixture's
    // destructor, must find nothing left to do.
    w.main->teardown();
    w.main->teardown();
    QVERIFY(!w.main->frontView());
    QVERIFY(w.main->previousFrontViews().isEmpty());
    QVERIFY(!w.main->input());
    QTest::qWait(500);  // the slide's completion runs on a wizard that is gone
  }

  // --- Suggestions, substitutions, styles ------------------------------------------------------------------

  void theSubstitutionStepIsSkippedWhenTheResultRefuses_data() {
    QTest::addColumn<bool>("substitutable");
    QTest::newRow("letters set one by one") << true;
    QTest::newRow("a result that refuses") << false;
  }
  void theSubstitutionStepIsSkippedWhenTheResultRefuses() {
    QFETCH(bool, substitutable);
    // Rows differ in the kind of result they look for. The shared results have to contain both
    // kinds, or the check below fails.
    const ECTypographyResultRef chosen = firstResult(m_results, [&](const ECTypographyResultRef& r) {
      return Manager::canUseTextSubstitutionInResult(r) == substitutable;
    });
    QVERIFY(chosen);
    Wizard w;
    auto* suggestions = toSuggestions(w, QStringLiteral("Northwind Coffee"));
    QVERIFY(suggestions);
    // The step generates its own suggestions in the background. They must have arrived before the
    // test moves on, or the later check that they were kept would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!suggestions->generatorResults().isEmpty(), 60000);
    QCOMPARE(suggestions->generationCount(), 1);
    QVERIFY(!suggestions->suggestionsImageBrowserView()->items().isEmpty());
    suggestions->imageBrowserViewDidClickOnItem(nullptr, itemFor(chosen), nullptr);
    // Any step type is accepted, since which one comes is the question. The checks below establish
    // that the front changed and whether the substitution step was skipped.
    Step* next = w.waitFor<Step>();
    QVERIFY(next != suggestions);
    QCOMPARE(qobject_cast<TypographySuggestionsTextSubstitutionsContentView*>(next) != nullptr, substitutable);
    if (substitutable) {
      QVERIFY(next->goNext());
      next = w.waitFor<TypographySuggestionsFilterSuggestionsContentView>();
      QVERIFY(next);
    }
    QVERIFY(qobject_cast<TypographySuggestionsFilterSuggestionsContentView*>(next));
    QVERIFY(!next->goNext());  // the last step
    QVERIFY(next->goBack());
    // The way back mirrors the way there: two steps back when the substitution step was shown, one
    // when it was skipped.
    if (substitutable) QVERIFY(w.waitFor<TypographySuggestionsTextSubstitutionsContentView>()->goBack());
    QCOMPARE(w.waitFor<TypographySuggestionsSuggestionsContentView>(), suggestions);
    // Back at the suggestions: the same ones, not made again.
    QCOMPARE(suggestions->generationCount(), 1);
    QVERIFY(!suggestions->suggestionsImageBrowserView()->progressIndicator());
  }

  void markersAndASubstitution() {
    const ECTypographyResultRef chosen = firstResult(
        m_results, [](const ECTypographyResultRef& r) { return Manager::canUseTextSubstitutionInResult(r); });
    QVERIFY(chosen);
    const QVariant zoomDefault = CanvasSettings::autoAdjustZoomLevelIsDefault.value();
    // Whether a value is stored is remembered as well as the value. Writing the default explicitly
    // would leave the value equal and go unnoticed otherwise.
    const bool zoomDefaultStored = CanvasSettings::autoAdjustZoomLevelIsDefault.isStored();
    Wizard w;
    auto* step = toSubstitutions(w, chosen);
    QVERIFY(step);
    ECCanvasRootLayer* layer = step->canvasView()->canvasRootLayer();
    // The list is held by value, so the markers from before the substitution can be compared with
    // those made after it.
    const auto markers = layer->customOverlayLayers();
    QVERIFY(!markers.isEmpty());
    QCOMPARE(markers.size(), step->markedLetters().size());
    for (int i = 0; i < markers.size(); ++i) {
      // Markers and marked letters run in the same order, so index i names the same letter in both
      // lists.
      const QRectF letter = step->markedLetters()[i].rectInCanvas;
      // A marker's position is its centre, so half its size is taken off to get the top left
      // corner.
      const QRectF marker(markers[i]->position() - QPointF(markers[i]->size().width(), markers[i]->size().height()) / 2,
                          markers[i]->size());
      QVERIFY(markers[i]->size().width() <= 24);
      QVERIFY(markers[i]->scalesWithCanvas());
      // The marker must lie inside its letter, with a tiny allowance for rounding. Together with
      // the limit of 24 this means that a letter narrower than 24 gets a smaller marker.
      QVERIFY2(letter.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(marker), qPrintable(QString::number(i)));
    }
    // A marker opens the widget with the letter's substitutes; one of them makes a new result.
    markers.first()->performClick();
    auto* widget = step->openWidget();
    QVERIFY(widget);
    QTRY_VERIFY(widget->isOpen());
    ImageBrowserItemRef substitute;
    // The browser's list may hold items of other types. The loop keeps the first one that is an
    // ImageBrowserItem and passes over the rest.
    for (const auto& item : widget->substitutionImageBrowserView()->items())
      if (!substitute) substitute = std::dynamic_pointer_cast<ImageBrowserItem>(item);
    QVERIFY(substitute);
    const ECTypographyResultRef before = step->textSubstitutionManager()->result();
    widget->imageBrowserViewDidClickOnItem(nullptr, substitute, nullptr);
    // A substitution replaces the manager's result by another object. The comparison is therefore
    // about identity, and the next step must be handed the new one.
    QVERIFY(step->textSubstitutionManager()->result() != before);
    QCOMPARE(step->informationForNextFrontView(), step->textSubstitutionManager()->result());
    QVERIFY(widget->isOpen());
    // The markers are rebuilt for the new result while the widget stays open, so a marker fetched
    // before a substitution is no longer the current one.
    QCOMPARE(layer->customOverlayLayers().size(), step->markedLetters().size());
    QVERIFY(layer->customOverlayLayers().first() != markers.first());
    // Leaving the step closes its widget.
    QPointer<TypographySuggestionsTextSubstitutionsWidget> open = widget;
    QVERIFY(step->goBack());
    QVERIFY(w.waitFor<TypographySuggestionsSuggestionsContentView>());
    QTRY_VERIFY(!open || !open->isOpen());
    // The preview canvas outside a document window leaves the zoom default alone.
    QCOMPARE(CanvasSettings::autoAdjustZoomLevelIsDefault.isStored(), zoomDefaultStored);
    QCOMPARE(CanvasSettings::autoAdjustZoomLevelIsDefault.value(), zoomDefault);
  }

  // A monogram's white letters show their substitutes on the shape's colour; a wordmark's, on the default cell.
  void substitutesStandOnWhatIsBehindTheirLetter_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("onAColour");
    QTest::newRow("monogram") << "monogram" << true;
    QTest::newRow("wordmark") << "wordmark" << false;
  }
  void substitutesStandOnWhatIsBehindTheirLetter() {
    QFETCH(QString, category);
    QFETCH(bool, onAColour);
    const ECTypographyResultRef chosen = firstResult(m_results, [&](const ECTypographyResultRef& r) {
      // Both conditions are needed: a result of the right category that refuses substitution would
      // never reach the substitution step.
      return r->categoryKey() == category && Manager::canUseTextSubstitutionInResult(r);
    });
    QVERIFY(chosen);
    Wizard w;
    auto* step = toSubstitutions(w, chosen);
    QVERIFY(step);
    QVERIFY(!step->markedLetters().isEmpty());
    step->pointOfInterestClickedWithUserInfo(0);
    QVERIFY(step->openWidget());
    // An empty optional means that the browser's default cell background is used, as expected for
    // the wordmark.
    const std::optional<QColor> cell = step->openWidget()->backgroundColorOfItem(nullptr, nullptr, false, false);
    QCOMPARE(cell.has_value(), onAColour);
    if (onAColour) QVERIFY(cell->lightnessF() < 0.9);  // not the white of the letters
  }

  void theStylesComeAndAClickHandsOne() {
    // Declared ahead of the wizard, so that the host is destroyed after it. The main view has a
    // pointer to this delegate for as long as it lives.
    struct Host : TypographySuggestionsMainViewDelegate {
      QList<ECTypographyResultRef> chosen;
      void resultHasBeenSelectedForFurtherUse(const ECTypographyResultRef& r, Main*) override { chosen << r; }
    } host;
    Wizard w;
    w.main->setDelegate(&host);
    auto* suggestions = toSuggestions(w, QStringLiteral("Northwind Coffee"));
    QVERIFY(suggestions);
    // A result that refuses substitution leads from the suggestions directly to the styles, which
    // saves the step in between.
    const ECTypographyResultRef chosen = firstResult(
        m_results, [](const ECTypographyResultRef& r) { return !Manager::canUseTextSubstitutionInResult(r); });
    QVERIFY(chosen);
    suggestions->imageBrowserViewDidClickOnItem(nullptr, itemFor(chosen), nullptr);
    auto* styles = w.waitFor<TypographySuggestionsFilterSuggestionsContentView>();
    QVERIFY(styles);
    QTRY_VERIFY_WITH_TIMEOUT(!styles->generatedResults().isEmpty(), 60000);
    QCOMPARE(styles->suggestionsImageBrowserView()->items().size(), styles->generatedResults().size());
    QCOMPARE(styles->suggestionsImageBrowserView()->cellSpacing(), 14);
    // The cells fill the width the browser shows, and stand inside it.
    ImageBrowserView* browser = styles->suggestionsImageBrowserView();
    // The width is that of the parent, the part in which the browser is seen, while the height is
    // the browser's own. Cells further down count as inside, but none may stick out at the side.
    const QRect shown(0, 0, browser->parentWidget()->width(), browser->height());
    QVERIFY(!browser->itemViews().isEmpty());
    for (auto* cell : browser->itemViews()) QVERIFY(shown.contains(cell->geometry()));
    // Cells wider than half the width cannot stand two in a row, so here the styles run in a
    // single column.
    QVERIFY(browser->itemViews().first()->geometry().width() > shown.width() / 2);
    const auto styled = styles->generatedResults();
    // Two clicks in a row both reach the delegate, in order, and the styles step stays in front.
    // Ending the wizard after a choice is left to its host.
    styles->imageBrowserViewDidClickOnItem(nullptr, itemFor(styled[1]), nullptr);
    styles->imageBrowserViewDidClickOnItem(nullptr, itemFor(styled[2]), nullptr);
    QCOMPARE(host.chosen, (QList<ECTypographyResultRef>{styled[1], styled[2]}));
    QCOMPARE(w.main->frontView(), styles);
  }

  void styleCells_data() {
    QTest::addColumn<QList<ECTypographyResultRef>>("results");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("no result counts as square") << QList<ECTypographyResultRef>{} << QSizeF(310, 310);
    // A null entry in the list is a valid input and is treated like a square canvas.
    QTest::newRow("a result without container") << QList<ECTypographyResultRef>{nullptr} << QSizeF(310, 310);
  }
  void styleCells() {
    QFETCH(QList<ECTypographyResultRef>, results);
    QFETCH(QSizeF, expected);
    QCOMPARE(TypographySuggestionsFilterSuggestionsContentView::cellSizeForResults(results, 0), expected);
  }

  void styleCellsFollowTheCanvas_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<int>("padding");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("square") << QSizeF(400, 400) << 0 << QSizeF(310, 310);
    // At 310 wide this canvas would be just 93 high. The cell is widened to one and a half times
    // 310, which is 465, and the proportion of 1000 to 300 then gives 139.5.
    QTest::newRow("wide") << QSizeF(1000, 300) << 0 << QSizeF(465, 139.5);
    // At 310 wide this would be 620 high, so the height of 350 decides and the width follows as
    // 175.
    QTest::newRow("tall: scaled to 350 high") << QSizeF(200, 400) << 0 << QSizeF(175, 350);
    // The boundary case: 310 wide gives exactly 150 high, and the cell is not widened.
    QTest::newRow("just 150 high at 310") << QSizeF(620, 300) << 0 << QSizeF(310, 150);
    // The padding is added on both sides of each dimension: 310 + 2 * 5 = 320.
    QTest::newRow("with padding") << QSizeF(400, 400) << 5 << QSizeF(320, 320);
  }
  void styleCellsFollowTheCanvas() {
    QFETCH(QSizeF, canvas);
    QFETCH(int, padding);
    QFETCH(QSizeF, expected);
    // A result of that canvas: a copy of a generated one with its canvas resized.
    const ECTypographyResultRef result = m_results.first()->copyResult();
    result->resultObjectsContainer()->setSize(canvas);
    const QSizeF cell = TypographySuggestionsFilterSuggestionsContentView::cellSizeForResults({result}, padding);
    QCOMPARE(cell.width(), expected.width());
    QCOMPARE(cell.height(), expected.height());
  }

  // --- The sheet ---------------------------------------------------------------------------------------------

  void theLogoIsScaledAndCentred_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<QRectF>("logo");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("placed");
    // The logo fills 70 percent of the side that limits it. Here that is the width: 350 / 200 =
    // 1.75. Centring gives x (500 - 350) / 2 = 75 and y (500 - 175) / 2 = 162.5; the logo's old
    // origin has no influence.
    QTest::newRow("square canvas") << QSizeF(500, 500) << QRectF(10, 10, 200, 100) << 1.75
                                   << QRectF(75, 162.5, 350, 175);
    // The width would allow 700 / 200 = 3.5, but the height allows 280 / 100 = 2.8, and the
    // smaller value wins. That leaves 60 above and below.
    QTest::newRow("wide canvas: the height's own margin")
        << QSizeF(1000, 400) << QRectF(0, 0, 200, 100) << 2.8 << QRectF(220, 60, 560, 280);
    // Again the height limits: 70 percent of 250 is 175, so the scale is 1.75 with 37.5 above and
    // below.
    QTest::newRow("flat canvas stays positive")
        << QSizeF(1000, 250) << QRectF(0, 0, 200, 100) << 1.75 << QRectF(325, 37.5, 350, 175);
  }
  void theLogoIsScaledAndCentred() {
    QFETCH(QSizeF, canvas);
    QFETCH(QRectF, logo);
    QFETCH(double, scale);
    QFETCH(QRectF, placed);
    QCOMPARE(TypographySuggestionsSheet::scaleForLogo(canvas, logo), scale);
    auto shape = std::make_shared<ECEllipseObject>();
    shape->setFrame(logo);
    TypographySuggestionsSheet::placeLogoOnCanvas(*shape, canvas);
    // The rectangle is measured with the object's own transform applied and no further one, so it
    // shows where the logo really ends up, whether it was moved by frame or by transform.
    const QRectF r = shape->transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
    QVERIFY2(qAbs(r.x() - placed.x()) < 1e-6 && qAbs(r.y() - placed.y()) < 1e-6 &&
                 qAbs(r.width() - placed.width()) < 1e-6 && qAbs(r.height() - placed.height()) < 1e-6,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
  }

  void degenerateScales_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<QRectF>("logo");
    QTest::newRow("empty logo") << QSizeF(500, 500) << QRectF(20, 20, 0, 0);
    QTest::newRow("no width") << QSizeF(500, 500) << QRectF(20, 20, 0, 50);
    QTest::newRow("infinite canvas") << QSizeF(qInf(), 500) << QRectF(0, 0, 10, 10);
    QTest::newRow("not a number") << QSizeF(qQNaN(), qQNaN()) << QRectF(0, 0, 10, 10);
  }
  void degenerateScales() {
    QFETCH(QSizeF, canvas);
    QFETCH(QRectF, logo);
    const double s = TypographySuggestionsSheet::scaleForLogo(canvas, logo);
    // The exact fallback is left open. What matters is that a zero logo size, an infinite canvas
    // or a NaN never yields a scale that would make the placed logo vanish or its coordinates
    // unusable.
    QVERIFY(std::isfinite(s) && s > 0);
  }

  void backgroundsAreAddedReplacedOrKept_data() {
    QTest::addColumn<int>("documentBackgrounds");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("alerts");
    QTest::addColumn<int>("backgroundsAfter");
    QTest::addColumn<bool>("resultsBackground");
    // The answer of 0 is a filler, as a document without backgrounds must not raise the question
    // at all.
    QTest::newRow("none: the result's is added") << 0 << 0 << 0 << 1 << true;
    QTest::newRow("two, Replace") << 2 << int(Alert::FirstButtonReturn) << 1 << 1 << true;
    // Keep leaves both of the document's backgrounds in place and drops the result's own, but the
    // logo is still inserted.
    QTest::newRow("two, Keep") << 2 << int(Alert::SecondButtonReturn) << 1 << 2 << false;
  }
  void backgroundsAreAddedReplacedOrKept() {
    QFETCH(int, documentBackgrounds);
    QFETCH(int, answer);
    QFETCH(int, alerts);
    QFETCH(int, backgroundsAfter);
    QFETCH(bool, resultsBackground);
    const ECTypographyResultRef badge = firstResult(m_results, hasBackground);
    QVERIFY(badge);
    SheetsTest::DocumentWindow w(QSize(1100, 700));
    ECObjectsContainer* c = w.container();
    QList<ECBaseObjectRef> mine;
    for (int i = 0; i < documentBackgrounds; ++i) {
      auto b = std::make_shared<ECBackgroundObject>(c);
      c->addObject(b);
      mine << b;
    }
    const ECBaseObjectList before = c->objects();
    const int objectsBefore = int(before.size());
    // Adding the backgrounds above was undoable too. Clearing that leaves the insertion as the
    // sole step, which the last check of the test depends on.
    w.forgetUndo();
    m_answer = answer;
    auto* sheet = new TypographySuggestionsSheet(w.containerRef());
    // The sheet may delete itself once closed, so after the selection it is reached through this
    // pointer alone.
    QPointer<TypographySuggestionsSheet> alive = sheet;
    sheet->openAsSheetModalForWindow(w.window.get());
    QVERIFY(sheet->isOpen());
    // The sheet takes the window's size less 2 in width and 68 in height, here 1098 by 632.
    QCOMPARE(sheet->sheet()->size(), QSize(1100 - 2, 700 - 68));
    QVERIFY(sheet->mainView()->input());
    QVERIFY(!sheet->mainView()->input()->nameComponent()->hasAnyLetters());
    // The sheet is the wizard's delegate. Calling it directly stands for a click in the last step
    // without walking through the steps.
    sheet->resultHasBeenSelectedForFurtherUse(badge, sheet->mainView());
    QTRY_VERIFY(!alive || !alive->isOpen());
    QCOMPARE(m_alerts.size(), alerts);
    const ECBaseObjectList backgrounds = c->findObjectsOfClass(ECBackgroundObject::staticClassInfo());
    QCOMPARE(backgrounds.size(), backgroundsAfter);
    for (const auto& b : mine) QCOMPARE(backgrounds.contains(b), !resultsBackground);
    if (resultsBackground) QCOMPARE(c->objects().first(), backgrounds.first());  // behind everything
    // The logo is in either case, once.
    QCOMPARE(int(c->objects().size()),
             objectsBefore + 1 + (resultsBackground ? 1 : 0) - (resultsBackground ? documentBackgrounds : 0));
    // The logo is last in the list, in front of everything else, while a background taken from the
    // result goes first.
    const QRectF logo = c->objects().last()->transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
    const QSizeF canvas = c->size();
    QVERIFY(qAbs(logo.center().x() - canvas.width() / 2) < 0.01);
    QVERIFY(qAbs(logo.center().y() - canvas.height() / 2) < 0.01);
    // One undo takes the insertion back, backgrounds replaced included.
    SheetsTest::settle();
    w.undo.undo();
    // The list is compared in order, so replaced backgrounds must return to their old places and
    // not merely be present again.
    QCOMPARE(c->objects(), before);
    QVERIFY(!w.undo.canUndo());
  }

  void eachOpeningStartsEmpty() {
    SheetsTest::DocumentWindow w(QSize(1100, 700));
    auto* first = new TypographySuggestionsSheet(w.containerRef());
    first->openAsSheetModalForWindow(w.window.get());
    // Holding this reference keeps the first input alive after its sheet has closed. The
    // comparison with the second sheet's input can then not be misled by a reused address.
    const ECTypographyInputRef input = first->mainView()->input();
    input->nameComponent()->setText(QStringLiteral("Acme"));
    first->close();
    SheetsTest::settle();
    auto* second = new TypographySuggestionsSheet(w.containerRef());
    second->openAsSheetModalForWindow(w.window.get());
    QVERIFY(second->mainView()->input() != input);
    QVERIFY(!second->mainView()->input()->nameComponent()->hasAnyLetters());
    second->close();
  }

  // --- The start-up window's section -------------------------------------------------------------------------

  void theSectionKeepsItsInputAndOpensEditedDocuments() {
    // The section owns the input and is declared before the window. Views that are still children
    // of the window when the test ends are destroyed while the section exists.
    StartupWindowControllerTypographySuggestionsSection section(QStringLiteral("Typography"));
    QWidget window;
    window.resize(1000, 600);
    window.show();
    auto* view = new StartupWindowControllerTypographySuggestionsSectionContainerView(QRect(0, 0, 1000, 600), &section);
    view->setParent(&window);
    // The main view is read right after this call, so the views have to be built explicitly first.
    view->buildViews();
    QVERIFY(view->typographySuggestionsMainView()->input() == section.input());
    section.input()->nameComponent()->setText(QStringLiteral("Acme"));
    view->typographySuggestionsMainView()->frontView()->goNext();
    // The same double condition as in Wizard::waitFor, written out because this test runs without
    // that fixture.
    QVERIFY(QTest::qWaitFor([&] {
      return qobject_cast<TypographySuggestionsTaglineContentView*>(
                 view->typographySuggestionsMainView()->frontView()) &&
             !view->typographySuggestionsMainView()->isSliding();
    }));
    // The tab clicked again: back to the name step.
    view->sectionShouldCollapseToDefault();
    QVERIFY(QTest::qWaitFor([&] {
      return qobject_cast<TypographySuggestionsNameContentView*>(view->typographySuggestionsMainView()->frontView()) &&
             !view->typographySuggestionsMainView()->isSliding();
    }));
    // The view goes, the section stays, and with it the input and the typed name. The next view is
    // built on the same section.
    delete view;
    // Another section was in front meanwhile; the new view shows what was typed.
    auto* again =
        new StartupWindowControllerTypographySuggestionsSectionContainerView(QRect(0, 0, 1000, 600), &section);
    again->setParent(&window);
    again->buildViews();
    auto* name =
        qobject_cast<TypographySuggestionsNameContentView*>(again->typographySuggestionsMainView()->frontView());
    QVERIFY(name);
    QCOMPARE(name->nameComponentControl()->inputComponent()->text(), QStringLiteral("Acme"));
    QCOMPARE(name->nameComponentControl()->letterLayers().size(), 4);
    // A chosen result becomes a new document that asks to be saved.
    auto* controller = DocumentController::sharedDocumentController();
    // Counted relative to the current number, since earlier tests may have left documents with the
    // shared controller.
    const int before = int(controller->documents().size());
    again->resultHasBeenSelectedForFurtherUse(m_results.first(), again->typographySuggestionsMainView());
    QCOMPARE(int(controller->documents().size()), before + 1);
    Document* opened = controller->documents().last();
    // The document counts as edited although nobody has changed it since it opened, because its
    // content exists nowhere on disk yet.
    QVERIFY(opened->isDocumentEdited());
    delete again;
    opened->close();
    SheetsTest::settle();
  }
};

int main(int argc, char** argv) {
  // Comes before QApplication is constructed, so that whatever the application reads at start
  // already comes from the isolated environment.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestTypographyWizard t;
  // The return value is the number of failed tests, so the process ends with 0 just when all have
  // passed.
  return QTest::qExec(&t, argc, argv);
}
#include "tst_typography_wizard.moc"
