/*
 * Shows the preset patterns as a grid of thumbnails and keeps the grid's selection equal to the
 * adaptor's current pattern. A click writes the preset to the adaptor, and the selection is then
 * read back from there, as it is after an import or an undo. The presets are fetched at
 * construction, while the grid gets its items when the panel comes to the front. Teardown
 * withdraws the import hook and the browser's delegate before it lets go of the adaptor and the
 * presets those use.
 */
#include "EditPatternObjectToolsModeContentView.h"

#include "Alert.h"
#include "ECPatternSingleObjectToolsModeAdaptor.h"
#include "FilePanels.h"
#include "Localized.h"
#include "VibrancyControls.h"

#include <QFileInfo>
#include <QImageReader>
#include <QScrollArea>

namespace {
// Before widening to fill the width.
constexpr QSizeF kCellSize(96, 96);
}  // namespace

EditPatternObjectToolsModeContentView::EditPatternObjectToolsModeContentView(ContainerView* container)
    : BaseEditObjectToolsModeContainerContentView(container) {
  // Null when the edited object is of another kind: the import hook, the selection and clicks then
  // do nothing, though the grid is still filled.
  m_adaptor = std::dynamic_pointer_cast<ECPatternSingleObjectToolsModeAdaptor>(objectForSingleObjectToolsMode());
  m_presets = ECPattern::allPatternPresets();
  setupImportPattern();
}

// The call is qualified because virtual dispatch in a destructor stops at this class anyway. After
// an explicit teardown it returns at m_tornDown.
EditPatternObjectToolsModeContentView::~EditPatternObjectToolsModeContentView() { EditPatternObjectToolsModeContentView::teardown(); }

QStringList EditPatternObjectToolsModeContentView::importNameFilters() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  return {LocalizedFormat("_EditPatternObjectToolsModeContentView_ImageFiles", patterns.join(QLatin1Char(' ')))};
}

// The adaptor keeps the block and the open panel answers later, so both lambdas hold a QPointer to
// this panel instead of using it directly. The answer carries its own copy of completion, so a
// chosen file still reaches it when the panel has gone in the meantime.
void EditPatternObjectToolsModeContentView::setupImportPattern() {
  if (!m_adaptor) return;
  QPointer<EditPatternObjectToolsModeContentView> guard(this);
  m_adaptor->setImportImageAsPatternBlock([guard](std::function<void(ECRef<ECPattern>)> completion) {
    if (!guard) return;
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::Open;
    request.window = guard->window();
    request.nameFilters = importNameFilters();
    request.allowsMultipleSelection = false;
    FilePanels::beginOpen(request, [guard, completion](QList<QUrl> urls) {
      if (urls.isEmpty()) return;  // cancelled: nothing changes
      const QUrl url = urls.first();
      const ECRef<ECPattern> pattern = ECPattern::initWithPatternImageURL(url);
      if (!pattern) {
        const QString name = QFileInfo(url.toLocalFile()).fileName();
        Alert::presentError(ECError::make(ECErrorDomain::Image, ECImageErrorCode::unreadable,
                                          LocalizedFormat("_EditPatternObjectToolsModeContentView_ImportFailed", name),
                                          Localized("_EditPatternObjectToolsModeContentView_ImportFailedInformative")),
                            guard ? guard->window() : nullptr);
        return;
      }
      completion(pattern);
      // Must follow completion: the selection is looked up from the adaptor's current pattern.
      if (guard) guard->updateSelectionAndScrollToVisible(true);
    });
  });
}

void EditPatternObjectToolsModeContentView::createSubviews() {
  BaseEditObjectToolsModeContainerContentView::createSubviews();
  QWidget* area = viewForSubviews();
  auto* scroll = makeVerticalScrollView(area, QStringLiteral("patternPresetsImageBrowserScrollView"));
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QStringLiteral("patternPresetsImageBrowser"));
  browser->setCellSize(kCellSize);
  browser->setInnerCellPadding(4);
  browser->setDelegate(this);
  scroll->setWidget(browser);
  scroll->show();
  m_scrollView = scroll;
  m_browser = browser;
  // Places the new scroll view; until m_scrollView is set, frameDidChange returns before placing
  // anything.
  frameDidChange();
}

void EditPatternObjectToolsModeContentView::willAddAsFrontView() {
  BaseEditObjectToolsModeContainerContentView::willAddAsFrontView();
  if (m_browser) m_browser->showProgressIndicatorUntilRebuild(true);
}

void EditPatternObjectToolsModeContentView::didAddAsFrontView() {
  BaseEditObjectToolsModeContainerContentView::didAddAsFrontView();
  if (!m_browser) return;
  keepCellsFillingWidth(m_browser, kCellSize);
  // The items must be in the browser before the next call can find the current one and scroll to
  // it; reloadPatterns itself selects without scrolling.
  reloadPatterns();
  updateSelectionAndScrollToVisible(true);
}

void EditPatternObjectToolsModeContentView::frameDidChange() {
  BaseEditObjectToolsModeContainerContentView::frameDidChange();
  auto* scroll = qobject_cast<QScrollArea*>(m_scrollView.data());
  if (!scroll) return;
  placeInRectForContentViews(scroll);
  if (m_browser && m_browser->width() != scroll->viewport()->width()) m_browser->resize(scroll->viewport()->width(), m_browser->height());
}

void EditPatternObjectToolsModeContentView::objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) {
  BaseEditObjectToolsModeContainerContentView::objectsDidChange(objects);
  // An undo may have put another pattern back.
  updateSelectionAndScrollToVisible(false);
}

void EditPatternObjectToolsModeContentView::reloadPatterns() {
  if (!m_browser) return;
  QList<ImageBrowserBaseItemRef> items;
  for (const ECRef<ECPattern>& preset : m_presets) {
    auto item = std::make_shared<ImageBrowserItem>();
    // The preset's address serves as the item's identifier. It stays distinct because m_presets
    // keeps the presets alive.
    item->setIdentifier(QString::asprintf("%lld", static_cast<long long>(reinterpret_cast<quintptr>(preset.get()))));
    item->setRepresentedObject(ecVariantFromObject(preset));
    // The pattern's own identifier goes here, since the selection is found by it and the current
    // pattern may be another object than the preset.
    item->setUserInfo(preset->identifier());
    items << item;
  }
  m_browser->setItems(items);
  updateSelectionAndScrollToVisible(false);
}

void EditPatternObjectToolsModeContentView::updateSelectionAndScrollToVisible(bool scroll) {
  if (!m_browser || !m_adaptor) return;
  const ECRef<ECPattern> current = m_adaptor->currentPattern();
  // An imported pattern whose identifier matches no preset gives a null item, as does having no
  // current pattern.
  const ImageBrowserBaseItemRef item = current ? m_browser->itemWithUserInfoEquals(current->identifier()) : nullptr;
  selectOnlyItemInBrowser(m_browser, item, scroll);
}

// The selection is taken from the adaptor afterwards, not from the clicked item, so it shows the
// pattern really in use.
void EditPatternObjectToolsModeContentView::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  if (!item || !m_adaptor) return;
  if (const auto preset = ecObjectFromVariant<ECPattern>(item->representedObject())) m_adaptor->setCurrentPattern(preset);
  updateSelectionAndScrollToVisible(false);
}

QImage EditPatternObjectToolsModeContentView::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot&, const ImageBrowserItemRef& item,
                                                                                   double) {
  // Presets are immutable: their thumbnails may be read from the worker.
  const auto preset = item ? ecObjectFromVariant<ECPattern>(item->representedObject()) : nullptr;
  return preset ? preset->thumbnail() : QImage();
}

void EditPatternObjectToolsModeContentView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  // The adaptor can outlive this panel, so the hook is taken back while m_adaptor is still set.
  if (m_adaptor) m_adaptor->setImportImageAsPatternBlock(nullptr);
  if (ImageBrowserView* browser = m_browser) {
    // Cleared first, so that a call arriving during the teardown stops at its m_browser check.
    m_browser = nullptr;
    browser->setDelegate(nullptr);
    browser->teardown();
  }
  if (QWidget* scroll = m_scrollView) {
    m_scrollView = nullptr;
    scroll->hide();
    scroll->deleteLater();
  }
  m_adaptor.reset();
  m_presets.clear();
  BaseEditObjectToolsModeContainerContentView::teardown();
}
