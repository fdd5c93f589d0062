/*
 * Shows the presets that fit the selection as thumbnails, rendered on a normalised copy of one
 * representative object, and applies a clicked preset to the whole selection. Changes of
 * selection, document or user presets lead to updatePresets, which picks the category, makes the
 * preview and ends in rebuild. That empties the browser, and delayedRebuild fills it a little
 * later; the browser then calls back for the images. A large group gets its preview from a worker,
 * matched to the panel by a request number. The category bar follows the panel through two signals
 * and hands choices back by index.
 */
#include "StylePresetsContentView.h"

#include "Alert.h"
#include "ContainerView.h"
#include "DelayedPerform.h"
#include "ECBackgroundObject.h"
#include "ECBaseObject.h"
#include "ECDocument.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECRectObject.h"
#include "ECTextBoxObject.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "VibrancyControls.h"
#include "WidgetImages.h"

#include <QCoreApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>

namespace {
constexpr int kBarHeight = 32;
// Keys of the category dictionaries that ECFilterPreset returns; a key that doesn't match reads as
// an empty value, not as an error.
const QString kName = QStringLiteral("name");
const QString kCategoryKey = QStringLiteral("categoryKey");
const QString kFilterPresets = QStringLiteral("filterPresets");

// The result can be null, so callers test it before use.
ECRef<ECFilterPreset> presetOf(const QVariant& v) { return ecObjectFromVariant<ECFilterPreset>(v); }

// Scaling the copy measures and moves every member: a group of this many is scaled on a worker (those of the
// 10,000-object drawing took over 0.1 s of the main thread at each selection of their group).
constexpr qsizetype kMembersNormalizedOnAWorker = 500;

// Members of nested groups count too: 499 in total stay on the main thread, 500 go to the worker.
// Anything that is not a group fails the cast and is normalised at once.
bool normalizesOnAWorker(const ECBaseObject& object) {
  const auto* group = dynamic_cast<const ECGroupObject*>(&object);
  return group && group->collectAllSubObjectsRecursively().size() >= kMembersNormalizedOnAWorker;
}

// The preview made of a copy of the selected object: any thread, as nothing else holds the copy.
ECRef<ECBaseObject> normalizedCopy(ECRef<ECBaseObject> preview, bool* shapeCounts) {
  // Set before the null test, so the caller's flag has a value even when no preview comes back.
  if (shapeCounts) *shapeCounts = true;
  if (!preview) return nullptr;
  // Real text could be of any length and would be unreadable in a cell, so a two-letter sample in
  // the same font stands for it. Its aspect says nothing about the user's text, hence shapeCounts
  // turns false and the cells become square.
  if (const auto text = std::dynamic_pointer_cast<ECBaseTextObject>(preview)) {
    auto sample = std::make_shared<ECTextObject>(nullptr);
    sample->textContainer()->setFont(text->font());
    sample->textContainer()->setText(QStringLiteral("Aa"));
    preview = sample;
    if (shapeCounts) *shapeCounts = false;
  } else if (std::dynamic_pointer_cast<ECBackgroundObject>(preview)) {
    // The background is replaced by a plain rectangle before measuring, so the scaling below works
    // on the rectangle's own outline.
    auto rect = std::make_shared<ECRectObject>(nullptr);
    rect->setEdgeMode(4);
    preview = rect;
  }
  // Measured after the replacements above. The larger side is brought to 100: an outline of 400 by
  // 200 gives s = 0.25 and ends at 100 by 50, so the aspect that the cells use is kept.
  const QRectF outline = preview->transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
  const float larger = std::max(float(outline.width()), float(outline.height()));
  // An outline without size keeps its scale: a division by it would make every size infinite.
  const float s = (larger > 0 && std::isfinite(larger)) ? 100.0f / larger : 1.0f;
  if (s != 1.0f) {
    // Changes the object in place, which is why callers must pass a copy and never the document's
    // object. The brush width is multiplied by the same factor, to keep the stroke in proportion
    // to the smaller shape.
    preview->scaleByDelta(QSizeF(s, s));
    if (preview->supportsBrush()) preview->setBrushWidth(preview->brushWidth() * s);
  }
  return preview;
}
}  // namespace

// --- Category bar -----------------------------------------------------------------------------------------------------

StylePresetsContentViewPresetCategoryView::StylePresetsContentViewPresetCategoryView(const QRect& frame, StylePresetsContentView* panel,
                                                                                   QWidget* parent)
    : ButtonBar(parent), m_panel(panel) {
  setObjectName(QStringLiteral("presetCategoryView"));
  setGeometry(frame);
  setDrawsTopSeparator(true);
  setBackgroundMode(ButtonBarBackground::Controls);
  auto* popup = new QComboBox(this);
  popup->setObjectName(QStringLiteral("categoriesPopupButton"));
  popup->setFont(QFont(popup->font().family(), 11));
  popup->resize(100, 24);
  popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_popup = popup;
  // Qt emits activated only for a choice made by the user, so the setCurrentIndex call that
  // follows the panel doesn't come back here as a new choice.
  connect(popup, qOverload<int>(&QComboBox::activated), this, &StylePresetsContentViewPresetCategoryView::categoriesPopupDidChange);
  if (panel) {
    // The connections are kept so that teardown can cut them while both objects still exist.
    m_connections << connect(panel, &StylePresetsContentView::filterPresetCategoriesChanged, this,
                             &StylePresetsContentViewPresetCategoryView::filterPresetCategoriesDidChange);
    m_connections << connect(panel, &StylePresetsContentView::currentFilterPresetCategoryChanged, this,
                             &StylePresetsContentViewPresetCategoryView::currentFilterPresetCategoryDidChange);
  }
  QList<ButtonBarItemRef> items;
  auto categories = std::make_shared<ButtonBarItem>(QStringLiteral("categoriesPopupButton"));
  categories->setAlignment(0);
  categories->setCustomView(popup);
  categories->setMinWidth(100);
  items << categories;
  // Tested once, while the bar is built: an opener set later adds no button to a bar that is
  // already there.
  if (StylePresetsContentView::presetsLabSheetOpener()) {
    auto lab = std::make_shared<ButtonBarItem>(QStringLiteral("presetsLabButton"));
    lab->setAlignment(2);
    lab->setTarget(this);
    lab->setIcon(WidgetImages::imageNamed(QStringLiteral("StylePresets"), QSize(16, 16), devicePixelRatioF()));
    lab->setTintImageAccordingToAppearance(true);
    lab->setTitle(Localized("_StylePresetsContentView_OpenPresetsLab"));
    // The button's action can outlive the bar, so it holds a guarded pointer and does nothing once
    // the bar is gone.
    QPointer<StylePresetsContentViewPresetCategoryView> guard(this);
    lab->setMouseUpAction([guard](ButtonBarItemView*) { if (guard) guard->openPresetsLab(); });
    items << lab;
  }
  setItems(items);
}

StylePresetsContentViewPresetCategoryView::~StylePresetsContentViewPresetCategoryView() { StylePresetsContentViewPresetCategoryView::teardown(); }

void StylePresetsContentViewPresetCategoryView::categoriesPopupDidChange(int index) {
  // The pop-up's rows are filled in the order of the panel's categories, so a row number is also a
  // category index. Sorting or adding rows in the pop-up would break this.
  if (m_panel) m_panel->setCurrentFilterPresetCategoryIndex(index);
}

void StylePresetsContentViewPresetCategoryView::openPresetsLab() {
  if (!m_panel || !StylePresetsContentView::presetsLabSheetOpener()) return;
  StylePresetsContentView::presetsLabSheetOpener()(window(), m_panel->selectedObjects());
}

void StylePresetsContentViewPresetCategoryView::setEnabled(bool on) {
  if (m_popup) m_popup->setEnabled(on);
}

void StylePresetsContentViewPresetCategoryView::filterPresetCategoriesDidChange() {
  if (!m_panel || !m_popup) return;
  const QList<QVariantMap> categories = m_panel->filterPresetCategories();
  // An empty list leaves the old menu in place; updatePresets hides the bar in that case.
  if (categories.isEmpty()) return;
  // Clearing and refilling moves the pop-up's current row, and nobody should hear of these passing
  // values. The blocker inside currentFilterPresetCategoryDidChange nests with this one, as each
  // restores the state it found.
  const QSignalBlocker quiet(m_popup);
  m_popup->clear();
  for (const QVariantMap& c : categories) m_popup->addItem(c.value(kName).toString());
  currentFilterPresetCategoryDidChange();
  // The pop-up adjusts its size to its contents, so new names can change its width and the bar's
  // items are placed again.
  alignViews();
}

void StylePresetsContentViewPresetCategoryView::currentFilterPresetCategoryDidChange() {
  if (!m_panel || !m_popup) return;
  const QSignalBlocker quiet(m_popup);
  // An index of -1, the panel's value for no category, leaves the pop-up without a current row.
  m_popup->setCurrentIndex(m_panel->currentFilterPresetCategoryIndex());
}

void StylePresetsContentViewPresetCategoryView::teardown() {
  // Runs from the panel's teardown and again from the destructor; the flag makes the second call
  // do nothing.
  if (m_tornDown) return;
  m_tornDown = true;
  for (const auto& c : std::as_const(m_connections)) disconnect(c);
  m_connections.clear();
  m_panel = nullptr;
  ButtonBar::teardown();
}

// --- Panel ------------------------------------------------------------------------------------------------------------

StylePresetsContentView::PresetsLabSheetOpener& StylePresetsContentView::presetsLabSheetOpener() {
  // A local static exists from the first call on, so the opener can be set before any panel is
  // made. The setter assigns through the returned reference.
  static PresetsLabSheetOpener opener;
  return opener;
}
void StylePresetsContentView::setPresetsLabSheetOpener(PresetsLabSheetOpener opener) { presetsLabSheetOpener() = std::move(opener); }

StylePresetsContentView::StylePresetsContentView(ContainerView* container) : BaseContainerContentView(container) {
  setObjectName(QStringLiteral("StylePresetsContentView"));
  // Saving or deleting a user preset changes the lists, so the panel takes the same path as for a
  // new selection. The handler captures a bare this, and teardown therefore resets the observation
  // before the panel goes.
  m_presetsObservation = NotificationObservation(ECFilterPreset_UserFilterPresetsChangedNotification, nullptr, this,
                                                 [this](const Notification&) { selectedObjectsDidChange(); });
}

StylePresetsContentView::~StylePresetsContentView() { StylePresetsContentView::teardown(); }

void StylePresetsContentView::createSubviews() {
  BaseContainerContentView::createSubviews();
  QWidget* host = viewForSubviews();
  if (!host) return;
  const QRect b = host->rect();
  auto* scroll = new VibrancyScrollView(host);
  scroll->setObjectName(QStringLiteral("presetsBrowserScrollView"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area doesn't size the browser, so its width is set by hand, at the end of this
  // method and in frameDidChange.
  scroll->setWidgetResizable(false);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A scroll bar that came and went with the content would change the viewport's width, from which
  // the cell size is computed.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QStringLiteral("presetsBrowserView"));
  browser->setItemBackgroundMode(ImageBrowserItemBackground::EmphasizedOpaque);
  browser->setDelegate(this);
  scroll->setWidget(browser);
  m_scrollView = scroll;
  m_browser = browser;
  m_categoryView = new StylePresetsContentViewPresetCategoryView(QRect(b.x(), b.y() + b.height() - kBarHeight, b.width(), kBarHeight), this, host);
  m_categoryView->setFixedHeight(kBarHeight);
  QSizePolicy keepsPlace = m_categoryView->sizePolicy();
  keepsPlace.setRetainSizeWhenHidden(true);  // hidden without a selection, and the browser keeps its height
  m_categoryView->setSizePolicy(keepsPlace);
  // The browser over the category bar, which keeps its height at any panel size.
  auto* column = new QVBoxLayout(host);
  // Keeps the layout from imposing a minimum size on the host, whose size the container decides.
  column->setSizeConstraint(QLayout::SetNoConstraint);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(scroll, 1);
  column->addWidget(m_categoryView);
  // The layout must run before the next line, or the viewport would still have its default width
  // and the browser would take that.
  column->activate();
  browser->resize(scroll->viewport()->width(), browser->height());
  scroll->show();
  m_categoryView->show();
}

void StylePresetsContentView::frameDidChange() {
  BaseContainerContentView::frameDidChange();
  QWidget* host = viewForSubviews();
  if (!host) return;
  // Placed now, so that the browser takes the viewport's new width below.
  if (QLayout* column = host->layout()) {
    column->invalidate();
    column->activate();
  }
  if (m_scrollView) {
    const int width = m_scrollView->viewport()->width();
    // Only a new width matters: the height of the panel has no part in the cell size, so a purely
    // vertical resize leaves the cells alone.
    if (m_browser && m_browser->width() != width) {
      m_browser->resize(width, m_browser->height());
      sizeCells();
    }
  }
}

// --- Hooks ------------------------------------------------------------------------------------------------------------

void StylePresetsContentView::selectedObjectsDidChange() {
  BaseContainerContentView::selectedObjectsDidChange();
  updatePresets();
}

void StylePresetsContentView::documentInContainerDidChange() {
  BaseContainerContentView::documentInContainerDidChange();
  updatePresets();
}

void StylePresetsContentView::willAddAsFrontView() {
  BaseContainerContentView::willAddAsFrontView();
  updatePresets();
}

void StylePresetsContentView::willRemoveAsFrontView() {
  BaseContainerContentView::willRemoveAsFrontView();
  // Cancelled before the browser is emptied, or a pending delayedRebuild would fill it again
  // behind the front view. willAddAsFrontView brings the items back through updatePresets.
  DelayedPerform::cancelPreviousPerformRequests(this, "delayedRebuild");
  setBrowserItems({});
}

void StylePresetsContentView::userDidBeginChangingObjects() {
  BaseContainerContentView::userDidBeginChangingObjects();
  // Paired with userDidEndChangingObjects, which runs the check again when the edit is over.
  if (m_browser) m_browser->suspendCheckForMissingImages();
}

void StylePresetsContentView::userDidEndChangingObjects() {
  BaseContainerContentView::userDidEndChangingObjects();
  if (m_browser) m_browser->checkForMissingImages();
}

// --- Categories -------------------------------------------------------------------------------------------------------

void StylePresetsContentView::setFilterPresetCategories(const QList<QVariantMap>& categories) {
  m_categories = categories;
  // Only an index past the end is dropped: with index 4 and three new categories it becomes -1. An
  // index still in range may now point at another category, so updatePresets chooses again by name
  // afterwards. No rebuild happens here.
  if (m_currentIndex >= m_categories.size()) m_currentIndex = -1;
  emit filterPresetCategoriesChanged();
  emit currentFilterPresetCategoryChanged();
}

void StylePresetsContentView::setCurrentFilterPresetCategoryIndex(int index) {
  // Any index out of range becomes -1, for which currentFilterPresetCategory returns an empty
  // dictionary, and the rebuild then finds no presets.
  m_currentIndex = (index >= 0 && index < m_categories.size()) ? index : -1;
  // In this order the bar first refills its menu and then selects the row; a selection made first
  // would be lost in the refill.
  emit filterPresetCategoriesChanged();
  emit currentFilterPresetCategoryChanged();
  rebuild();
}

QPainterPath StylePresetsContentView::outlineAtOrigin(const ECBaseObject& object) {
  const QPainterPath outline = object.canvasOutlinePath();
  // An object with its top left at (30, 40) is shifted by (-30, -40). Two positions of the same
  // shape thus give equal paths, and objectsDidChange can tell a move from a new shape.
  return outline.translated(-outline.boundingRect().topLeft());
}

// --- Preview object and cells -----------------------------------------------------------------------------------------

ECRef<ECBaseObject> StylePresetsContentView::normalizedPreviewObject(const ECRef<ECBaseObject>& object, bool* shapeCounts) {
  if (shapeCounts) *shapeCounts = true;
  if (!object) return nullptr;
  // Works on a copy, so the object in the document is neither replaced nor scaled.
  return normalizedCopy(std::dynamic_pointer_cast<ECBaseObject>(object->copy()), shapeCounts);
}

void StylePresetsContentView::normalizePreviewOnAWorker(const ECRef<ECBaseObject>& object) {
  // Copied here, where the original lives; the thumbnails wait for the preview.
  ECRef<ECBaseObject> copy = std::dynamic_pointer_cast<ECBaseObject>(object->copy());
  // Without a preview delayedRebuild shows no items, so no thumbnail of the former object stays.
  // m_previewPending keeps placeholderString from asking for a selection in the meantime.
  m_objectToPreview = nullptr;
  m_shapeCounts = true;
  m_previewPending = true;
  QPointer<StylePresetsContentView> guard(this);
  // updatePresets has raised the counter just before, so this number belongs to this preview
  // alone. A later update raises it again and makes this one stale.
  const quint64 request = m_previewRequest;
  // The preview comes back under a lock of its own: what the worker made of the copy is then the main
  // thread's to read, however the call that brings it is delivered.
  struct Arrival {
    std::mutex mutex;
    ECRef<ECBaseObject> preview;
    bool counts = true;
    QRectF outline;
  };
  // Shared by the worker and the queued call, so it lives until the later of the two is done with
  // it.
  auto arrival = std::make_shared<Arrival>();
  // The lambda is mutable because it moves the copy on, leaving the worker's closure without a
  // reference to it. The guard only travels through the worker; it is tested and used on the main
  // thread.
  ecRunElsewhere([guard, request, arrival, copy = std::move(copy)]() mutable {
    bool counts = true;
    ECRef<ECBaseObject> preview = normalizedCopy(std::move(copy), &counts);
    // Measured here as well, since walking a large group is the work that the main thread is to be
    // spared.
    const QRectF outline =
        preview ? preview->transformedMaskRectWithAdditionalTransformToApply(std::nullopt) : QRectF();
    {
      const std::lock_guard locker(arrival->mutex);
      arrival->preview = std::move(preview);
      arrival->counts = counts;
      arrival->outline = outline;
    }
    // Released on the main thread whatever happens: the panel may be gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, request, arrival] {
          // The values are moved out and the lock released before the panel is called, so that the
          // rebuild doesn't run under the mutex.
          std::unique_lock locker(arrival->mutex);
          const ECRef<ECBaseObject> preview = std::move(arrival->preview);
          const bool counts = arrival->counts;
          const QRectF outline = arrival->outline;
          locker.unlock();
          if (guard) guard->previewDidArrive(request, preview, counts, outline);
        },
        Qt::QueuedConnection);
  });
}

void StylePresetsContentView::previewDidArrive(quint64 request, const ECRef<ECBaseObject>& preview, bool shapeCounts,
                                               const QRectF& outline) {
  // Selecting group A and then group B gives requests 1 and 2; if the preview of A comes last, its
  // 1 no longer equals 2 and it is dropped.
  if (m_tornDown || request != m_previewRequest) return;
  m_previewPending = false;
  m_objectToPreview = preview;
  m_shapeCounts = shapeCounts;
  // The size comes before the rebuild, so the new items are laid out in cells of the right shape.
  // The placeholder is announced last, when the fields it reads are settled.
  takePreviewSize(outline);
  rebuild();
  emit placeholderStringChanged();
}

void StylePresetsContentView::takePreviewSize(const QRectF& outline) {
  // Kept even when nothing shows, because sizeCells reads both values again at the next change of
  // width. An empty outline stores zeros, which give square cells.
  m_previewWidth = outline.width();
  m_previewHeight = outline.height();
  const bool shows =
      m_currentIndex >= 0 && m_observedOriginalObject && m_observedOriginalObject->hasAnyContentToPreview();
  if (m_scrollView) m_scrollView->setVisible(shows);
  if (shows) sizeCells();
}

QSizeF StylePresetsContentView::cellSizeForVisibleWidth(double visibleWidth, double w, double h, bool shapeCounts, const QString& key) {
  // At V = 300, a 100 by 50 preview has a = 2: ceil(295 / 130) is 3 columns, the width trunc(295 /
  // 3 - 5) = 93 and the height 46.5, floored to 46. A category whose key starts with Image takes
  // three columns whatever the shape, here 93 by 93.
  const bool image = key.startsWith(QLatin1String("Image"));
  const bool positive = w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
  // The aspect comes only from a positive size; anything else counts as square.
  const float a = (shapeCounts && positive) ? float(w) / float(h) : 1.0f;
  const float V = float(std::max(0.0, visibleWidth));
  int columns = 3;
  if (!image) {
    const float c = std::ceil((V - 5.0f) / (65.0f * a));
    // An extreme aspect can make the quotient infinite, and converting that to int is undefined,
    // so it falls back to one column.
    columns = std::isfinite(c) ? int(std::clamp(c, 1.0f, 8.0f)) : 1;
    // The clamp lets 8 through and this line turns it into 7, so the grid has at most seven
    // columns.
    if (columns >= 8) columns = 7;
  }
  columns = std::max(1, columns);
  float cw = std::trunc(std::floor(V - 5.0f) / float(columns) - 5.0f);
  float ch = cw;
  // Image and Backgrounds categories and previews without a size keep the square cell and skip the
  // limits below.
  if (!(image || key == QLatin1String("Backgrounds") || !positive)) {
    ch = cw / a;
    const float limit = V / 2.0f - 10.0f;
    // A cell wider than half the view less 10 is shrunk with its aspect kept. The test for a
    // positive width leaves out very narrow views, where cw is negative and the minimum below
    // takes over.
    if (cw > limit && cw > 0) {
      const float scale = limit / cw;
      cw *= scale;
      ch *= scale;
    }
    cw = std::floor(std::max(cw, 30.0f));
    // The height is limited on its own, so tall shapes lose their aspect here: at V = 300 a 25 by
    // 100 preview gets seven columns of width 37, and its height of 148 is cut to 128.
    ch = std::floor(std::min(std::max(ch, 24.0f), 128.0f));
  }
  if (!std::isfinite(cw) || cw < 1) cw = 1;
  if (!std::isfinite(ch) || ch < 1) ch = 1;
  return QSizeF(cw, ch);
}

void StylePresetsContentView::sizeCells() {
  if (!m_browser || !m_scrollView || m_currentIndex < 0) return;
  const QSizeF cell = cellSizeForVisibleWidth(m_scrollView->viewport()->width(), m_previewWidth, m_previewHeight, m_shapeCounts,
                                              currentFilterPresetCategory().value(kCategoryKey).toString());
  // Each setter is called only for a value that differs, so an unchanged cell size gives the
  // browser no reason for a new layout.
  if (m_browser->cellSpacing() != 5) m_browser->setCellSpacing(5);
  if (m_browser->innerCellPadding() != 4) m_browser->setInnerCellPadding(4);
  if (m_browser->cellSize() != cell) m_browser->setCellSize(cell);
}

void StylePresetsContentView::updatePresets() {
  if (m_tornDown) return;
  // Read before the categories are replaced, as the index refers to the old list. With nothing
  // selected the index is -1 and the remembered category stays, so it comes back with the next
  // selection.
  if (m_currentIndex >= 0) m_previouslySelectedCategory = currentFilterPresetCategory();
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  setFilterPresetCategories(selection.isEmpty() ? QList<QVariantMap>() : ECFilterPreset::allFilterPresetsValidForObjects(selection, true));
  if (m_categoryView) m_categoryView->setHidden(m_categories.isEmpty());
  // The first category is the fallback; the loop replaces it when the remembered name is in the
  // new list. Names are compared because the position of a category can differ between selections.
  int chosen = m_categories.isEmpty() ? -1 : 0;
  if (!m_previouslySelectedCategory.isEmpty()) {
    for (int i = 0; i < m_categories.size(); ++i) {
      if (m_categories.at(i).value(kName) == m_previouslySelectedCategory.value(kName)) {
        chosen = i;
        break;
      }
    }
  }
  const ECRef<ECBaseObject> representative = representativeSelectedObject();
  // Raised for every update, also when no worker is used, so that a preview still being made for
  // the former selection is refused.
  ++m_previewRequest;
  m_previewPending = false;
  if (representative && normalizesOnAWorker(*representative))
    normalizePreviewOnAWorker(representative);
  else
    m_objectToPreview = normalizedPreviewObject(representative, &m_shapeCounts);
  // Taken from the original and not from the scaled copy, because objectsDidChange compares it
  // with the original's outline.
  m_previewedOutline = representative ? outlineAtOrigin(*representative) : QPainterPath();
  // The old observation ends before the observed object is replaced, so it can't report on an
  // object the panel has left.
  m_contentObservation.reset();
  m_observedOriginalObject = representative;
  if (representative) {
    QPointer<StylePresetsContentView> guard(this);
    m_contentObservation = ECObservation(representative, QStringLiteral("hasAnyContentToPreview"), [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      // Content appearing or going comes in the middle of an edit: the panel follows on the next turn.
      if (guard) DelayedPerform::performCoalesced(guard.data(), "updatePresets", 0, [guard] { if (guard) guard->updatePresets(); });
    });
  }
  // Set directly first, since takePreviewSize and sizeCells read the current category. The setter
  // below then validates the index, informs the bar and rebuilds.
  m_currentIndex = chosen;
  // While a worker has the copy there is no preview, and the empty rectangle gives square cells
  // until previewDidArrive measures again.
  takePreviewSize(m_objectToPreview ? m_objectToPreview->transformedMaskRectWithAdditionalTransformToApply(std::nullopt)
                                    : QRectF());
  setCurrentFilterPresetCategoryIndex(chosen);
  emit placeholderStringChanged();
}

void StylePresetsContentView::objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) {
  BaseContainerContentView::objectsDidChange(objects);
  if (m_tornDown || !m_observedOriginalObject) return;
  // Without a list the change may concern any object, so the outline is compared in that case too.
  if (objects && !objects->contains(m_observedOriginalObject)) return;
  // Moving the object or changing its styles leaves the thumbnails as they are.
  if (outlineAtOrigin(*m_observedOriginalObject) == m_previewedOutline) return;
  QPointer<StylePresetsContentView> guard(this);
  // Uses the same name as the request made by the content observation in updatePresets, so an edit
  // that sets off both needs only one update.
  DelayedPerform::performCoalesced(this, "updatePresets", 0, [guard] { if (guard) guard->updatePresets(); });
}

// --- Thumbnails -------------------------------------------------------------------------------------------------------

void StylePresetsContentView::setBrowserItems(const QList<ImageBrowserBaseItemRef>& items) {
  if (!m_browser) return;
  // Counts emptying calls as well as filling ones, so an ordinary rebuild adds two.
  ++m_itemsSetCount;
  m_browser->setItems(items);
}

void StylePresetsContentView::rebuild() {
  if (m_tornDown) return;
  // Several rebuilds in a row leave one pending delayedRebuild, as each drops the one before it.
  // The old items go at once, so thumbnails of the former object or category don't linger.
  DelayedPerform::cancelPreviousPerformRequests(this, "delayedRebuild");
  setBrowserItems({});
  QPointer<StylePresetsContentView> guard(this);
  DelayedPerform::perform(this, "delayedRebuild", 10, [guard] { if (guard) guard->delayedRebuild(); });
}

void StylePresetsContentView::delayedRebuild() {
  if (m_tornDown || !m_browser) return;
  const QVariantList presets = currentFilterPresetCategory().value(kFilterPresets).toList();
  const float backingScale = float(window() ? window()->devicePixelRatioF() : devicePixelRatioF());
  // A group without members has nothing to draw a preset on, so it counts as having no preview.
  if (const auto group = std::dynamic_pointer_cast<ECGroupObject>(m_objectToPreview); group && group->subObjects().isEmpty()) {
    setBrowserItems({});
    return;
  }
  if (!m_objectToPreview || !m_observedOriginalObject || !m_observedOriginalObject->hasAnyContentToPreview()) {
    setBrowserItems({});
    return;
  }
  // A first pass finds out whether the presets come from more than one category; only then do the
  // items get headers.
  QString firstCategory;
  bool mixed = false;
  for (const QVariant& v : presets) {
    const auto p = presetOf(v);
    if (!p) continue;
    if (firstCategory.isNull()) firstCategory = p->categoryName();
    else if (p->categoryName() != firstCategory) mixed = true;
  }
  // Identifiers name the object by its serial number, never by an address a later object could reuse.
  const QString objectPart = QStringLiteral(" %1 %2").arg(m_observedOriginalObject->objectIdentity()).arg(m_observedOriginalObject->contentIsDirtyMagicNumber());
  // The items share this preview object, so it must not be altered once they hold it; a new
  // preview replaces m_objectToPreview instead.
  const QVariantMap info{{QStringLiteral("objectToPreview"), ecVariantFromObject(m_objectToPreview)},
                         {QStringLiteral("backingScale"), QVariant::fromValue(backingScale)}};
  QList<ImageBrowserBaseItemRef> items;
  QString lastHeader;
  bool hasHeader = false;
  for (const QVariant& v : presets) {
    const auto p = presetOf(v);
    if (!p) continue;
    // A header marks each change of category along the list, without sorting: presets in the order
    // A, A, B, A get three headers, A, B and A.
    if (mixed && (!hasHeader || p->categoryName() != lastHeader)) {
      auto header = std::make_shared<ImageBrowserGroupItem>();
      header->setGroupTitle(p->localizedCategoryName());
      items << header;
      lastHeader = p->categoryName();
      hasHeader = true;
    }
    auto item = std::make_shared<ImageBrowserItem>();
    item->setRepresentedObject(v);
    item->setUserInfo(info);
    item->setIdentifier(p->fileIdentifier() + objectPart);
    items << item;
  }
  m_browser->setEmptyPlaceholderString(QString());
  setBrowserItems(items);
}

QImage StylePresetsContentView::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                                                     double scale) {
  // Works from its arguments alone and reads no field of the panel, so a change of selection in
  // the meantime doesn't mix two previews.
  if (!item) return QImage();
  const QVariantMap info = item->userInfo().toMap();
  const auto source = ecObjectFromVariant<ECBaseObject>(info.value(QStringLiteral("objectToPreview")));
  const auto preset = presetOf(item->representedObject());
  if (!source || !preset) return QImage();
  // Each request works on a copy of its own.
  const auto object = std::dynamic_pointer_cast<ECBaseObject>(source->copy());
  if (!object) return QImage();
  // A faded or disabled object would otherwise give faint or blank thumbnails; the change stays in
  // the local copy.
  object->setOpacity(1.0);
  object->setEnabled(true);
  const double pad = 2.0 * browser.innerCellPadding;
  // The padding counts on both sides: a 54 by 54 cell with padding 4 leaves 46 by 46. The minimum
  // of 1 keeps a tiny cell from giving a zero or negative size.
  const QSizeF maximum(std::max(1.0, browser.cellSize.width() - pad), std::max(1.0, browser.cellSize.height() - pad));
  const float contentsScale = float(scale);
  // Decided by the preset's own category and not by the one shown, as a shown category can mix
  // presets of several.
  if (preset->categoryName().startsWith(QLatin1String("Image"))) return preset->sampleImageThumbnailWithContentsScale(contentsScale, maximum);
  if (preset->categoryName() == QLatin1String("Backgrounds") || !object->hasValidMaskRect()) {
    return preset->rectThumbnailWithContentsScale(contentsScale, maximum);
  }
  return preset->thumbnailWithObject(object, contentsScale, maximum);
}

void StylePresetsContentView::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  if (selection.isEmpty()) {
    showAlert(Localized("_PresetView_SelectALayerMessage"), Localized("_PresetView_SelectALayerInformative"));
    return;
  }
  const auto preset = item ? presetOf(item->representedObject()) : nullptr;
  if (!preset) return;
  // Declared before the undo group: locals are destroyed in reverse order, so the document is
  // still held when the group closes.
  const ECRef<ECDocument> doc = document();
  // One step for the whole selection, also when the click comes inside an explicit group.
  ECUndoGroupGuard group(doc && doc->objectsContainer() ? doc->objectsContainer()->undoManager() : nullptr);
  for (const auto& o : selection) preset->applyToObject(o);
}

QMenu* StylePresetsContentView::contextualMenuForItem(const ImageBrowserItemRef& item, ImageBrowserView*) {
  const auto preset = item ? presetOf(item->representedObject()) : nullptr;
  if (!preset || !preset->isUserPreset()) return nullptr;
  // Created without a parent, so ownership passes to the caller.
  auto* menu = new QMenu;
  QAction* remove = menu->addAction(Localized("_StylePresetsContentView_DeleteUserStylePreset"));
  remove->setObjectName(QStringLiteral("deleteUserPreset"));
  QPointer<StylePresetsContentView> guard(this);
  // The lambda holds the preset itself, which keeps it valid even if the items are rebuilt while
  // the menu is open.
  connect(remove, &QAction::triggered, this, [guard, preset] { if (guard) guard->deleteUserPreset(preset); });
  return menu;
}

void StylePresetsContentView::deleteUserPreset(const ECRef<ECFilterPreset>& preset) {
  if (!preset) return;
  ECError error;
  if (ECFilterPreset::deleteUserPreset(preset, &error)) return;  // the notification refreshes the panel
  // A failure without a description gets a general text, so the alert never appears without one.
  if (error.localizedDescription.isEmpty())
    error.localizedDescription = Localized("_StylePresetsContentView_DeleteFailedMessage");
  ContainerView* container = containerView();
  Alert::presentError(error, container ? container->windowToDisplaySheets() : window());
}

void StylePresetsContentView::showAlert(const QString& message, const QString& informative) {
  auto* alert = new Alert;
  alert->setMessageText(message);
  alert->setInformativeText(informative);
  alert->setAlertStyle(Alert::Style::Warning);
  alert->addButtonWithTitle(Localized("_Common_OK"));
  ContainerView* container = containerView();
  // The sheet goes on the container's window, or on the panel's own when there is no container.
  // The only button needs no answer, hence the empty handler.
  alert->beginSheetModalForWindow(container ? container->windowToDisplaySheets() : window(), [](int) {});
}

QString StylePresetsContentView::placeholderString() const {
  const ECRef<ECDocument> doc = document();
  // Asks for a selection only when the document has objects to select and no worker is busy;
  // otherwise a large group, selected but not yet normalised, would bring up this text.
  if (!m_objectToPreview && !m_previewPending && doc && doc->objectsContainer() &&
      !doc->objectsContainer()->objects().isEmpty())
    return Localized("_StylePresetsContentView_SelectObjectPlaceholder");
  if (m_observedOriginalObject && !m_observedOriginalObject->hasAnyContentToPreview()) return Localized("_StylePresetsContentView_ObjectHasNoContentToPreview");
  return BaseContainerContentView::placeholderString();
}

// --- Teardown ---------------------------------------------------------------------------------------------------------

void StylePresetsContentView::teardown() {
  if (m_tornDown) return;
  // Set before anything is released, because updatePresets, rebuild and previewDidArrive test it
  // and return. A worker's preview that comes later is dropped the same way.
  m_tornDown = true;
  DelayedPerform::cancelPreviousPerformRequests(this);
  m_presetsObservation.reset();
  m_previouslySelectedCategory.clear();
  m_contentObservation.reset();
  m_observedOriginalObject = nullptr;
  m_objectToPreview = nullptr;
  if (StylePresetsContentViewPresetCategoryView* bar = m_categoryView) {
    // The field is cleared before the bar is torn down, so code reached during that call no longer
    // finds the bar. The browser below is treated likewise.
    m_categoryView = nullptr;
    bar->teardown();
  }
  m_categories.clear();
  m_currentIndex = -1;
  if (ImageBrowserView* browser = m_browser) {
    m_browser = nullptr;
    browser->teardown();
    browser->setDelegate(nullptr);
  }
  m_scrollView = nullptr;
  BaseContainerContentView::teardown();
}
