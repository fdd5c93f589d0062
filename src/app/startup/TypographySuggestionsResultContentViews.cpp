/*
 * Carries a typography result through the later wizard steps. The suggestions step generates
 * layouts from the main view's input, and a click stores one and moves on. The letter step wraps
 * the result it receives in a manager, and each change of that manager's result redraws the canvas
 * and its markers. The style step generates variants of its result and passes the clicked one to
 * the main view. Browser items carry their result or substitute as represented object, which
 * thumbnail requests and clicks read back. Views are built in loadNib(), configured in
 * nibDidLoad() and filled when shown; teardown() stops the browsers before their data goes.
 */
#include "TypographySuggestionsResultContentViews.h"

#include "CanvasView.h"
#include "ECAppearanceHelper.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECImageDescriptor.h"
#include "ECObjectsContainer.h"
#include "Localized.h"
#include "VibrancyControls.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using TextSubstitutionManager = ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager;
using FilterSuggestionsManager = ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager;

namespace {
// Null for a null item and for one whose represented object is unset or of another type, so
// callers check just the result.
ECTypographyResultRef resultOf(const ImageBrowserItemRef& item) {
  return item ? item->representedObject().value<ECTypographyResultRef>() : nullptr;
}

// Takes over the rendered descriptor: the image has to be created before teardown() releases it.
// The pixel ratio makes the image count in logical points, so at scale 2 an image of 440 x 260
// pixels is drawn as 220 x 130. An empty optional gives a null image.
QImage imageOf(std::optional<ECImageDescriptor> rendered, double scale) {
  if (!rendered) return {};
  QImage image = rendered->createPlatformImage();
  rendered->teardown();
  image.setDevicePixelRatio(scale);
  return image;
}

// A browser filling its content view below topInset, in a scroll view of its own.
ImageBrowserView* addBrowser(QWidget* contentView, QPointer<VibrancyScrollView>* scroll, const char* name,
                             int topInset = 0) {
  auto* layout = new QVBoxLayout(contentView);
  layout->setContentsMargins(0, topInset, 0, 0);
  *scroll = new VibrancyScrollView(contentView);
  (*scroll)->setFrameShape(QFrame::NoFrame);
  (*scroll)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The cells are widened to the width once: a scroll bar that came later would take it from them.
  (*scroll)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  (*scroll)->setWidgetResizable(false);
  // Made without a parent, because setWidget() takes ownership. As the scroll view does not resize
  // its widget, the browser's width has to be set by hand, which enlargeCellsToFill() does.
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QString::fromLatin1(name));
  (*scroll)->setWidget(browser);
  layout->addWidget(*scroll);
  return browser;
}

// A result's layout fitted into the cell less its padding, supersampled twice.
QImage thumbnailOfResult(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale,
                         bool useAppearanceBasedFallbackColor) {
  // Works from the snapshot and the item alone and never touches the browser widget, since it is
  // called from worker threads. The local references keep the result and its container alive while
  // the image renders.
  const ECTypographyResultRef result = resultOf(item);
  const ECRef<ECObjectsContainer> container = result ? result->resultObjectsContainer() : nullptr;
  if (!container) return {};
  // The padding goes off on both sides: a 220 x 130 cell with a padding of 4 would leave 212 x 122
  // for the layout.
  const int p = browser.innerCellPadding;
  const QSizeF size(browser.cellSize.width() - 2 * p, browser.cellSize.height() - 2 * p);
  return imageOf(
      ECCompositor::imageFromObjectsContainer(container, size, scale, 2.0, false, useAppearanceBasedFallbackColor),
      scale);
}

// Widens the cells to fill the width the scroll view shows (the browser may not have followed it yet).
void enlargeCellsToFill(ImageBrowserView* browser, VibrancyScrollView* scroll) {
  if (!browser) return;
  // The enlargement goes by the browser's current width, so that is first set to the viewport's,
  // which already excludes the scroll bar. The height stays as it is.
  if (scroll) browser->resize(scroll->viewport()->width(), browser->height());
  browser->enlargeCellSizeForCurrentWidthToFillWidth();
}

// Leaves the pointer set, so a second call reaches the same browser while it exists. The
// substitution widget can do this, once when it closes and once when it is destroyed.
void stopBrowser(QPointer<ImageBrowserView>& browser) {
  if (!browser) return;
  browser->teardown();
  browser->setDelegate(nullptr);
}
}  // namespace

// --- Suggestions ---------------------------------------------------------------------------------------------

TypographySuggestionsSuggestionsContentView::TypographySuggestionsSuggestionsContentView(
    TypographySuggestionsMainView* mainView, const ECTypographyResultRef& information)
    : TypographySuggestionsBaseContentView(mainView, information) {
  // Without a main view or an input the generator gets a fresh, empty input, so it is never built
  // on null.
  const ECTypographyInputRef input = mainView ? mainView->input() : nullptr;
  m_generator = std::make_unique<ECObjectsContainerNameTypographySuggestionsGenerator>(
      input ? input : std::make_shared<ECObjectsContainerNameTypographySuggestionsGeneratorInput>());
  // The cell backgrounds and the thumbnails' fallback colour depend on the appearance, so a change
  // of tint builds new items from the results already there; nothing is generated again. The
  // handler holds a bare this, which is why teardown() drops the observation first.
  m_tintObservation = ECNotificationObservation(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                                [this](const ECNotification&) { rebuildImageBrowserItems(); });
}

bool TypographySuggestionsSuggestionsContentView::loadNib(QWidget* contentView) {
  m_browser = addBrowser(contentView, &m_scroll, "suggestionsImageBrowserView", 24);
  return true;
}

// Uses m_browser unchecked, so loadNib() must have run. The cell size set here is a starting
// value, which willBecomeVisible() widens to the available width.
void TypographySuggestionsSuggestionsContentView::nibDidLoad() {
  TypographySuggestionsBaseContentView::nibDidLoad();
  m_browser->setDelegate(this);
  m_browser->setCellSize(cellSize);
  m_browser->setCellSpacing(8);
  m_browser->setInnerCellPadding(0);
}

void TypographySuggestionsSuggestionsContentView::willBecomeVisible() {
  TypographySuggestionsBaseContentView::willBecomeVisible();
  // On a later showing the cells are already widened and the items still in place, so neither the
  // size nor the progress indicator is touched.
  if (hadBeenVisibleInThePast() || !m_browser) return;
  enlargeCellsToFill(m_browser, m_scroll);
  m_browser->showProgressIndicatorUntilRebuild(false);
}

void TypographySuggestionsSuggestionsContentView::didBecomeVisible() {
  TypographySuggestionsBaseContentView::didBecomeVisible();
  // Coming back from a later step shows the same suggestions.
  if (hadBeenVisibleInThePast() || m_generations > 0 || !m_generator) return;
  // Counted at the start and not on completion, so being shown again while the first generation
  // still runs does not begin a second one.
  ++m_generations;
  // The completion may arrive after the step was deleted, which the guarded pointer detects, or
  // while it still exists but was torn down, which isTornDown() detects. In both cases the results
  // are dropped.
  QPointer<TypographySuggestionsSuggestionsContentView> self = this;
  m_generator->generateWithCompletionHandler([self](QList<ECTypographyResultRef> results) {
    if (!self || self->isTornDown()) return;
    self->m_results = std::move(results);
    self->rebuildImageBrowserItems();
  });
}

// Flattens the categories into one list in which each group item is followed by its results: two
// categories with 3 and 2 results give 7 items. It runs when the results arrive and again on a
// change of tint, both times from m_results.
void TypographySuggestionsSuggestionsContentView::rebuildImageBrowserItems() {
  if (!m_browser) return;
  QList<ImageBrowserBaseItemRef> items;
  for (const ECTypographyCategoryResults& category :
       ECObjectsContainerNameTypographySuggestionsGenerator::orderedResultDictionaryByCategoryName(m_results)) {
    auto group = std::make_shared<ImageBrowserGroupItem>();
    group->setGroupTitle(category.categoryName);
    group->setIdentifier(category.categoryKey);
    group->setDrawsBackground(false);
    group->setUseBoldFont(true);
    group->setUseLargeFont(true);
    group->setTextAlignment(2);
    items.append(group);
    for (const ECTypographyResultRef& result : category.results) {
      auto item = std::make_shared<ImageBrowserItem>();
      // The item holds a shared reference to its result, so a thumbnail still being rendered does
      // not depend on m_results staying unchanged.
      item->setRepresentedObject(QVariant::fromValue(result));
      items.append(item);
    }
  }
  m_browser->setItems(items);
}

QImage TypographySuggestionsSuggestionsContentView::imageBrowserViewRequestsImageForItem(
    const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale) {
  // Passes true for the appearance-based fallback colour, as these layouts stand on a cell fill
  // that follows the tint; the styles step passes false.
  return thumbnailOfResult(browser, item, scale, true);
}

// The fill is the opaque background colour made translucent, and hovering makes it denser: alpha
// goes from 0.7 to 1.0 when the tint is 1, otherwise from 0.4 to 0.8. Selection has no influence.
std::optional<QColor> TypographySuggestionsSuggestionsContentView::backgroundColorOfItem(const ImageBrowserItemRef&,
                                                                                         ImageBrowserView*,
                                                                                         bool isHovered, bool) {
  QColor color = ECAppearanceHelper::sharedAppearanceHelper()->opaqueBackgroundColor();
  const bool dark = ECAppearanceHelper::sharedAppearanceHelper()->generalTint() == 1;
  color.setAlphaF(float(dark ? (isHovered ? 1.0 : 0.7) : (isHovered ? 0.8 : 0.4)));
  return color;
}

void TypographySuggestionsSuggestionsContentView::imageBrowserViewDidClickOnItem(ImageBrowserView*,
                                                                                 const ImageBrowserItemRef& item,
                                                                                 ImageBrowserItemView*) {
  const ECTypographyResultRef result = resultOf(item);
  if (!result) return;
  // Has to be stored before goNext(), because informationForNextFrontView() hands this member to
  // the following step.
  m_selectedResult = result;
  goNext();
}

// The order matters: without the observation no tint change can refill the browser, and the
// browser is stopped before the generator and the results go. The base class comes last.
void TypographySuggestionsSuggestionsContentView::teardown() {
  m_tintObservation.reset();
  stopBrowser(m_browser);
  if (m_generator) m_generator->teardown();
  m_generator.reset();
  m_results.clear();
  m_selectedResult.reset();
  TypographySuggestionsBaseContentView::teardown();
}

// --- Letter substitutions ------------------------------------------------------------------------------------

bool TypographySuggestionsTextSubstitutionsContentView::canShowForMainView(TypographySuggestionsMainView*,
                                                                           const ECTypographyResultRef& information) {
  // Asks the manager class without creating a manager. Without a chosen layout there is nothing to
  // substitute, so the answer is false.
  return information && TextSubstitutionManager::canUseTextSubstitutionInResult(information);
}

TypographySuggestionsTextSubstitutionsContentView::TypographySuggestionsTextSubstitutionsContentView(
    TypographySuggestionsMainView* mainView, const ECTypographyResultRef& information)
    : TypographySuggestionsBaseContentView(mainView, information) {
  // Without a layout the step has no manager, so the other methods check m_manager before they use
  // it.
  if (!information) return;
  m_manager = std::make_shared<TextSubstitutionManager>(information);
  // This closes the loop of the step: a letter chosen in the widget makes the manager replace its
  // result, and the change lands in rebuild().
  m_resultObservation =
      ECObservation(m_manager, QStringLiteral("result"),
                    [this](ECObject*, const QString&, const QVariant&, const QVariant&) { rebuild(); });
}

bool TypographySuggestionsTextSubstitutionsContentView::loadNib(QWidget* contentView) {
  auto* layout = new QVBoxLayout(contentView);
  layout->setContentsMargins(0, 24, 0, 24);
  m_canvasView = new CanvasView(contentView);
  m_canvasView->setObjectName(QStringLiteral("canvasView"));
  m_canvasView->setFrameShape(QFrame::NoFrame);
  m_canvasView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_canvasView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(m_canvasView);
  return true;
}

void TypographySuggestionsTextSubstitutionsContentView::nibDidLoad() {
  TypographySuggestionsBaseContentView::nibDidLoad();
  // Outside a document window the canvas leaves the application's zoom default alone.
  m_canvasView->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
  // The canvas serves as a preview, so editing is switched off and the markers added in rebuild()
  // are what reacts to clicks.
  if (ECCanvasRootLayer* layer = m_canvasView->canvasRootLayer()) {
    layer->setContentViewSpacing(8.0f);
    layer->setProvidesAdditionalEdgeInsetsForContent(false);
    layer->setIsUserEditible(false);
  }
}

void TypographySuggestionsTextSubstitutionsContentView::willBecomeVisible() {
  TypographySuggestionsBaseContentView::willBecomeVisible();
  // The observation reports changes only, so the first drawing has to be started here, once the
  // canvas exists. Coming back to the step redraws it as well.
  rebuild();
}

ECTypographyResultRef TypographySuggestionsTextSubstitutionsContentView::informationForNextFrontView() const {
  // With a manager this is the layout including all substitutions made so far. Without one, also
  // after teardown(), it is the layout the step was created with.
  return m_manager ? m_manager->result() : information();
}

// Brings the canvas in line with the manager's current result. It is called on each showing and on
// each new result, and does nothing until canvas, manager, result and root layer are all there.
void TypographySuggestionsTextSubstitutionsContentView::rebuild() {
  if (!m_canvasView || !m_manager || !m_manager->result()) return;
  ECCanvasRootLayer* layer = m_canvasView->canvasRootLayer();
  if (!layer) return;
  m_canvasView->setDocument(m_manager->result()->documentToUseForPreview());
  // Follows setDocument(), so that the zoom is fitted to the new document and not to the previous
  // one.
  m_canvasView->canvasZoomSizeToFit(this);
  layer->removeAllCustomOverlayLayers();
  // The old markers are removed before this list is replaced, because each marker carries an index
  // into it and would otherwise point at another letter.
  m_informations = m_manager->generateAllInputVisualizationInformations();
  QPointer<TypographySuggestionsTextSubstitutionsContentView> self = this;
  for (int i = 0; i < m_informations.size(); ++i) {
    const QRectF r = m_informations[i].rectInCanvas;
    // The marker takes the smallest of width, height and the maximum of 24: a letter of 40 x 18
    // gets 18, one of 60 x 50 gets 24.
    const double d = std::min({r.width(), r.height(), maximumMarkerSize});
    // Letters without an extent get no marker, but their place in the list stays. If the second of
    // three is skipped, the markers carry 0 and 2, so an index always refers to m_informations and
    // not to the count of markers.
    if (!(d > 0)) continue;
    auto marker = std::make_shared<ECCanvasPointOfInterestCustomOverlayLayer>(r.center(), QVariant(i), QSizeF(d, d));
    marker->setScalesWithCanvas(true);
    // The handler belongs to the marker, which the canvas layer shares, so it holds the step
    // through a guarded pointer and does nothing once the step is gone.
    marker->setClickHandler([self](const QVariant& index) {
      if (self) self->pointOfInterestClickedWithUserInfo(index.toInt());
    });
    layer->addCustomOverlayLayer(marker);
  }
}

void TypographySuggestionsTextSubstitutionsContentView::pointOfInterestClickedWithUserInfo(int index) {
  // The index comes from a marker's user info and is checked against the current list, which may
  // have been replaced since.
  if (index < 0 || index >= m_informations.size() || !m_canvasView || isTornDown()) return;
  // Closing the previous widget first keeps one open at a time; m_widget remembers just the
  // latest.
  if (m_widget) m_widget->close();
  const auto& information = m_informations[index];
  // The widget keeps its own copy of the information, so it goes on working when a substitution
  // makes rebuild() replace m_informations.
  auto* widget = new TypographySuggestionsTextSubstitutionsWidget(this, information);
  m_widget = widget;
  // The letter's rectangle is in canvas coordinates, while the widget is placed in the viewport's,
  // so zoom and scrolling have to be worked in through the root layer.
  const QPointF at =
      m_canvasView->canvasRootLayer()->convertPointFromCanvasCoordinatesToRootLayer(information.rectInCanvas.center());
  widget->showAtPoint(at, m_canvasView->viewport());
}

// Does not rebuild the widget, which therefore keeps the letter information and cell colour it
// took from the result when it opened. A null letter, or a step without a manager, changes
// nothing.
void TypographySuggestionsTextSubstitutionsContentView::
    typographySuggestionsTextSubstitutionsWidgetDidSelectLetterForReplacement(
        TypographySuggestionsTextSubstitutionsWidget*, const ECTypographySubstituteRef& letter) {
  // The manager's new result rebuilds the canvas and its markers; the widget stays open.
  if (letter && m_manager) m_manager->substituteLetterWithSameIdentifierInInputWithLetter(letter);
}

void TypographySuggestionsTextSubstitutionsContentView::teardown() {
  // An open widget would otherwise keep asking a manager that is gone.
  if (m_widget) m_widget->close();
  m_widget = nullptr;
  // Dropped before the manager is torn down, so that a change of its result on the way cannot
  // start another rebuild().
  m_resultObservation = ECObservation();
  if (m_manager) m_manager->teardown();
  m_manager.reset();
  m_informations.clear();
  // The markers go while the canvas still has its root layer; tearing down the canvas comes after
  // that.
  if (m_canvasView) {
    if (ECCanvasRootLayer* layer = m_canvasView->canvasRootLayer()) layer->removeAllCustomOverlayLayers();
    m_canvasView->teardown();
  }
  TypographySuggestionsBaseContentView::teardown();
}

// --- The substitution widget ---------------------------------------------------------------------------------

TypographySuggestionsTextSubstitutionsWidget::TypographySuggestionsTextSubstitutionsWidget(
    TypographySuggestionsTextSubstitutionsContentView* step,
    const ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation& information)
    : m_step(step), m_information(information) {
  // nibName() is virtual, but within this constructor the call resolves to this class's own
  // override.
  auto* content = new QWidget;
  content->setObjectName(nibName());
  // addBrowser() hands the scroll view back through this pointer. It is not needed afterwards, as
  // the scroll view is a child of the content widget.
  QPointer<VibrancyScrollView> scroll;
  m_browser = addBrowser(content, &scroll, "substitutionImageBrowserView");
  m_browser->setDelegate(this);
  m_browser->setInnerCellPadding(4);
  setContentView(content);
  resizeToSize(QSizeF(360, 280));
  // Comes last, since it needs the browser and fills in the letter information that thumbnail
  // requests read.
  rebuild();
}

// Stops the browser while the members its requests read, such as m_letterInformation, still exist;
// they are destroyed as soon as this body ends.
TypographySuggestionsTextSubstitutionsWidget::~TypographySuggestionsTextSubstitutionsWidget() {
  stopBrowser(m_browser);
}

QString TypographySuggestionsTextSubstitutionsWidget::title() const {
  return Localized("_TypographySuggestionsTextSubstitutionsWidget_Title");
}

// Lists the substitutes for the widget's letter, grouped by category. If the step, its manager or
// the result is gone, the browser is given an empty list.
void TypographySuggestionsTextSubstitutionsWidget::rebuild() {
  if (!m_browser) return;
  TextSubstitutionManager* manager = m_step ? m_step->textSubstitutionManager() : nullptr;
  QList<ImageBrowserBaseItemRef> items;
  if (manager && manager->result()) {
    m_letterInformation = manager->result()->additionalLetterInformationForInputComponentLetter(m_information.letter);
    // Looks up the colour in the layout behind the letter's own object. Without letter information
    // or an object it is empty, and the cells then keep their default fill.
    m_cellBackground = m_letterInformation && m_letterInformation->letterObject
                           ? manager->result()->colourBehindObject(*m_letterInformation->letterObject)
                           : std::nullopt;
    // The call also fills in the keys, and the loop follows them, so their order decides that of
    // the groups; byCategory serves just for the lookup.
    QStringList keys;
    const auto byCategory = manager->allSubstitutionLettersByCategoryForLetter(m_information.letter, &keys);
    for (const QString& key : keys) {
      auto group = std::make_shared<ImageBrowserGroupItem>();
      // The category key completes the localization key: a key "Case" would give
      // "_TypographySuggestions_SubstitutionCategory_Case". The named byte array keeps the
      // characters alive while Localized() reads them.
      const QByteArray textKey = "_TypographySuggestions_SubstitutionCategory_" + key.toLatin1();
      group->setGroupTitle(Localized(textKey.constData()));
      group->setIdentifier(key);
      items.append(group);
      for (const ECTypographySubstituteRef& substitute : byCategory.value(key)) {
        auto item = std::make_shared<ImageBrowserItem>();
        item->setRepresentedObject(QVariant::fromValue(substitute));
        items.append(item);
      }
    }
  }
  m_browser->setItems(items);
}

QImage TypographySuggestionsTextSubstitutionsWidget::imageBrowserViewRequestsImageForItem(
    const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale) {
  const auto substitute = item ? item->representedObject().value<ECTypographySubstituteRef>() : nullptr;
  // A substitute becomes a drawable object only together with the information about the letter it
  // replaces, so without that there is no image.
  if (!substitute || !m_letterInformation) return {};
  const ECRef<ECBaseObject> object =
      substitute->objectToUseAsSubstitutionWithAdditionalLetterInformation(*m_letterInformation);
  if (!object) return {};
  // Unlike the layout thumbnails this renders at the full cell size, with the padding not taken
  // off, and with a supersampling factor of 1.
  return imageOf(ECCompositor::imageFromObject(object, browser.cellSize, scale, 1.0, false, true), scale);
}

void TypographySuggestionsTextSubstitutionsWidget::imageBrowserViewDidClickOnItem(ImageBrowserView*,
                                                                                  const ImageBrowserItemRef& item,
                                                                                  ImageBrowserItemView*) {
  const auto substitute = item ? item->representedObject().value<ECTypographySubstituteRef>() : nullptr;
  // The step is held by a guarded pointer because the widget floats on its own; with the step
  // gone, a click has no effect.
  if (m_step && substitute)
    m_step->typographySuggestionsTextSubstitutionsWidgetDidSelectLetterForReplacement(this, substitute);
}

void TypographySuggestionsTextSubstitutionsWidget::widgetDidClose() {
  // Ends the thumbnail requests on closing and does not wait for the destructor, which may run
  // later.
  stopBrowser(m_browser);
  BaseFloatingWidget::widgetDidClose();
}

// --- Styles --------------------------------------------------------------------------------------------------

QSizeF TypographySuggestionsFilterSuggestionsContentView::cellSizeForResults(
    const QList<ECTypographyResultRef>& results, int padding) {
  // Traced with no padding: a square layout gives 310 x 310. An aspect of 0.4 would be 124 high,
  // below 150, so it becomes 465 x 186. An aspect of 2 gives 310 x 620, which is scaled by 350 /
  // 620 to 175 x 350. The starting value of 1 stands when there is no usable first result.
  double a = 1;
  if (!results.isEmpty() && results.first()) {
    if (const ECRef<ECObjectsContainer> container = results.first()->resultObjectsContainer()) {
      const QSizeF size = container->size();
      if (size.width() > 0 && std::isfinite(size.width()) && std::isfinite(size.height()))
        a = size.height() / size.width();
    }
  }
  double h = 310 * a;
  double base = 310;
  if (h < 150) {
    h = 465 * a;
    base = 465;
  }
  // The padding is added before the height is capped, so the cap shrinks it too: an aspect of 2
  // with a padding of 10 gives 330 x 640 and ends at about 180 x 350.
  QSizeF cell(base + 2 * padding, h + 2 * padding);
  if (cell.height() > 350) cell *= 350 / cell.height();
  return cell;
}

TypographySuggestionsFilterSuggestionsContentView::TypographySuggestionsFilterSuggestionsContentView(
    TypographySuggestionsMainView* mainView, const ECTypographyResultRef& information)
    : TypographySuggestionsBaseContentView(mainView, information) {
  if (information) m_manager = std::make_unique<FilterSuggestionsManager>(information);
}

bool TypographySuggestionsFilterSuggestionsContentView::loadNib(QWidget* contentView) {
  m_browser = addBrowser(contentView, &m_scroll, "suggestionsImageBrowserView", 24);
  return true;
}

// Sets no cell size, because that depends on the aspect of the results and is decided in
// rebuildImageBrowserItems().
void TypographySuggestionsFilterSuggestionsContentView::nibDidLoad() {
  TypographySuggestionsBaseContentView::nibDidLoad();
  m_browser->setDelegate(this);
  m_browser->setInnerCellPadding(0);
  m_browser->setCellSpacing(14);
}

void TypographySuggestionsFilterSuggestionsContentView::willBecomeVisible() {
  TypographySuggestionsBaseContentView::willBecomeVisible();
  if (!m_browser) return;
  // Clears what an earlier showing left, as didBecomeVisible() generates the variants anew each
  // time. m_results keeps the old list until the new one arrives.
  m_browser->setItems({});
  m_browser->showProgressIndicatorUntilRebuild(false);
}

void TypographySuggestionsFilterSuggestionsContentView::didBecomeVisible() {
  TypographySuggestionsBaseContentView::didBecomeVisible();
  // Without a layout nothing can be generated. The rebuild then runs on the empty m_results and
  // gives the browser an empty list at once.
  if (!m_manager) return rebuildImageBrowserItems();
  QPointer<TypographySuggestionsFilterSuggestionsContentView> self = this;
  m_manager->generateWithCompletionHandler([self](QList<ECTypographyResultRef> results) {
    // As in the suggestions step, results that arrive for a deleted or torn down step are dropped.
    if (!self || self->isTornDown()) return;
    self->m_results = std::move(results);
    self->rebuildImageBrowserItems();
  });
}

void TypographySuggestionsFilterSuggestionsContentView::rebuildImageBrowserItems() {
  if (!m_browser) return;
  if (!m_results.isEmpty()) {
    // The cells get the shape of the first result and are then widened, both before setItems(), so
    // that the new items start out with the final size. With no results the previous size stays.
    m_browser->setCellSize(cellSizeForResults(m_results, m_browser->innerCellPadding()));
    enlargeCellsToFill(m_browser, m_scroll);
  }
  QList<ImageBrowserBaseItemRef> items;
  // std::as_const keeps the loop from detaching the list, which would copy it if it were shared.
  for (const ECTypographyResultRef& result : std::as_const(m_results)) {
    auto item = std::make_shared<ImageBrowserItem>();
    item->setRepresentedObject(QVariant::fromValue(result));
    items.append(item);
  }
  m_browser->setItems(items);
}

QImage TypographySuggestionsFilterSuggestionsContentView::imageBrowserViewRequestsImageForItem(
    const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale) {
  return thumbnailOfResult(browser, item, scale, false);
}

bool TypographySuggestionsFilterSuggestionsContentView::drawImage(QPainter& painter, const QImage& image,
                                                                  const ImageBrowserItemRef&, const QRectF&,
                                                                  const QRectF& proposed, bool, bool) {
  // Saving and restoring confines the clip and the render hints to this image, so they do not
  // carry over to whatever the painter draws next.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath rounded;
  rounded.addRoundedRect(proposed, 6, 6);
  // Intersecting keeps a clip the painter already has; replacing it could let the image paint
  // outside that area.
  painter.setClipPath(rounded, Qt::IntersectClip);
  painter.drawImage(proposed, image);
  painter.restore();
  return true;
}

void TypographySuggestionsFilterSuggestionsContentView::imageBrowserViewDidClickOnItem(ImageBrowserView*,
                                                                                       const ImageBrowserItemRef& item,
                                                                                       ImageBrowserItemView*) {
  const ECTypographyResultRef result = resultOf(item);
  if (!result || !mainView()) return;
  // Stored before the hand-over, so selectedResult() already gives the clicked variant while the
  // main view handles it. There is no goNext() here, unlike in the suggestions step.
  m_selectedResult = result;
  mainView()->handleSelectedResultForFurtherUse(result);
}

void TypographySuggestionsFilterSuggestionsContentView::teardown() {
  // The browser is stopped first, so that it no longer calls back into the step while the manager
  // and the results are released.
  stopBrowser(m_browser);
  if (m_manager) m_manager->teardown();
  m_manager.reset();
  m_results.clear();
  m_selectedResult.reset();
  TypographySuggestionsBaseContentView::teardown();
}
