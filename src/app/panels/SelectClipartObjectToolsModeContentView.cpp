/*
 * Lets the user pick a clip-art symbol and puts its outline into the object being edited. The
 * categories are read once in the constructor; the pop-up and the search text then decide which of
 * their symbols rebuildClipartImageBrowserItems() hands to the browser. The browser calls back for
 * thumbnails and clicks, and a click changes the mode's object, a callback found in the
 * container's user data, or both. A symbol's tempFilePath serves throughout as its identifier: for
 * browser items, search hits and the current selection.
 */
#include "SelectClipartObjectToolsModeContentView.h"

#include "ContainerView.h"
#include "ECClipartManager.h"
#include "ECCompositor.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "ECPathClipartObject.h"
#include "ECUserDefaults.h"
#include "Localized.h"
#include "SeparatorView.h"
#include "ToolkitSettings.h"
#include "VibrancyControls.h"

#include <QComboBox>
#include <QSet>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

const QString SelectClipartObjectToolsModeContentView::kSelectorToSetClipartPathKey =
    QStringLiteral("SelectClipartObjectToolsModeContentView_SelectorToSetClipartPath");
const QString SelectClipartObjectToolsModeContentView::kObjectToSetClipartPathKey =
    QStringLiteral("SelectClipartObjectToolsModeContentView_ObjectToSetClipartPath");

Q_LOGGING_CATEGORY(lcEditToolPanels, "emblora.panels.edittools")

namespace {
// Cannot clash with a category's tag, which is its index in m_categories and so starts at 0.
constexpr int kAllCategoriesTag = -1;
// Before widening to fill the width.
// Small enough for three columns at the panel's narrowest: a library of thousands is browsed, not read.
constexpr QSizeF kCellSize(78, 65);

QIcon categoryIcon(const QImage& thumbnail) {
  if (thumbnail.isNull() || thumbnail.width() <= 0 || thumbnail.height() <= 0) return QIcon();
  // The longer side becomes 18 points, the shorter in proportion, rounded down.
  const bool wide = thumbnail.width() >= thumbnail.height();
  const int longer = wide ? thumbnail.width() : thumbnail.height();
  const int shorter = wide ? thumbnail.height() : thumbnail.width();
  // A 200 × 100 thumbnail gives floor(18 × 100 / 200) = 9, so the icon is 18 × 9 points; 100 × 30
  // gives 5.4, rounded down to 5.
  const int small = int(std::floor(18.0 * shorter / longer));
  const QSize size = wide ? QSize(18, small) : QSize(small, 18);
  // Twice the point size in pixels, 36 × 18 for the 18 × 9 icon, keeps it sharp on high-density
  // screens.
  return QIcon(QPixmap::fromImage(thumbnail.scaled(size * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
}  // namespace

// The click handler reads both entries back with value<>() under exactly these types. Another type
// stored under either key would come back as an empty callback or a null pointer, and the click
// would then skip the call.
QVariantMap SelectClipartObjectToolsModeContentView::userDataForClipartPathCallback(QObject* receiver, SelectClipartPathCallback callback) {
  return {{kSelectorToSetClipartPathKey, QVariant::fromValue(std::move(callback))},
          {kObjectToSetClipartPathKey, QVariant::fromValue(QPointer<QObject>(receiver))}};
}

SelectClipartObjectToolsModeContentView::SelectClipartObjectToolsModeContentView(ContainerView* container)
    : BaseEditObjectToolsModeContainerContentView(container) {
  // The pop-up's tags are indexes into this list, so its order must not change while the menu is
  // filled.
  m_categories = ECClipartManager::allAvailableClipartsAsECObjects();
}

// The qualified call names this class's own version, since virtual dispatch no longer reaches
// subclasses in a destructor. If teardown() ran earlier, its flag makes this call return at once.
SelectClipartObjectToolsModeContentView::~SelectClipartObjectToolsModeContentView() { SelectClipartObjectToolsModeContentView::teardown(); }

namespace {
// The margins of the category pop-up's row at the top of the column, in points.
constexpr QMargins kPopUpMargins(14, 5, 14, 4);
}  // namespace

void SelectClipartObjectToolsModeContentView::createSubviews() {
  BaseEditObjectToolsModeContainerContentView::createSubviews();
  // One column below the tools: pop-up, line, browser, line, search field.
  auto* area = new QWidget(viewForSubviews());
  area->setObjectName(QStringLiteral("clipartSelectionColumnView"));
  m_column = area;
  auto* popup = new VibrancyPopUpButton(area);
  popup->setObjectName(QStringLiteral("clipartCategoryPopupButton"));
  popup->setIconSize(QSize(18, 18));
  m_popup = popup;
  fillCategoryMenu();
  // QComboBox sends activated only for a choice by the user, so restoring the stored category in
  // fillCategoryMenu() does not come back here and write the setting again.
  connect(popup, qOverload<int>(&QComboBox::activated), this, [this](int) { categoryPopupChanged(); });
  popup->show();
  m_separator = new SeparatorView(area);
  m_separator->show();
  auto* scroll = makeVerticalScrollView(area, QStringLiteral("clipartSelectionImageBrowserViewScrollView"));
  // Made without a parent because QScrollArea::setWidget() below takes ownership of it.
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QStringLiteral("clipartSelectionImageBrowserView"));
  browser->setCellSize(kCellSize);
  browser->setInnerCellPadding(14);
  browser->setDelegate(this);
  // The error replaces the empty text only when no category was loaded; otherwise the symbols that
  // are there are shown without it.
  if (const auto error = ECClipartManager::libraryError(); error && m_categories.isEmpty()) {
    browser->setEmptyPlaceholderString(error->localizedDescription);
  }
  scroll->setWidget(browser);
  scroll->show();
  m_scrollView = scroll;
  m_browser = browser;
  m_searchFieldSeparator = new SeparatorView(area);
  m_searchFieldSeparator->show();
  auto* search = new VibrancySearchField(area);
  search->setObjectName(QStringLiteral("clipartSelectionImageBrowserViewSearchField"));
  search->setPlaceholderText(Localized("_SelectClipartObjectToolsModeContentView_SearchPlaceholder"));
  search->setClearButtonEnabled(true);
  // Runs on each change of the text, so clearing the field brings the whole choice back.
  connect(search, &QLineEdit::textChanged, this, [this] { rebuildClipartImageBrowserItems(); });
  search->show();
  m_searchField = search;
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(browserControlRow(popup, kPopUpMargins));
  m_separator->setFixedHeight(1);
  column->addWidget(m_separator);
  // Only the scroll view has a stretch factor, so spare height goes to it and the rows above and
  // below keep theirs.
  column->addWidget(scroll, 1);
  m_searchFieldSeparator->setFixedHeight(1);
  column->addWidget(m_searchFieldSeparator);
  column->addLayout(browserControlRow(search, browserSearchRowMargins));
  area->show();
  // frameDidChange() does nothing to the column until both it and the scroll view are set, so it
  // is called again now that they are.
  frameDidChange();
}

void SelectClipartObjectToolsModeContentView::fillCategoryMenu() {
  QComboBox* popup = m_popup;
  if (!popup) return;
  popup->clear();
  popup->addItem(Localized("_SelectClipartObjectToolsModeContentView_AllCategory"), kAllCategoriesTag);
  popup->insertSeparator(1);
  QList<int> order;
  for (int i = 0; i < int(m_categories.size()); ++i) order << i;
  // Only the indexes are sorted, and m_categories stays as it is. With "Stars" at 0 and "Arrows"
  // at 1 the order is 1, 0: "Arrows" comes first in the menu and still carries tag 1. The
  // all-categories view follows m_categories, not this order.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return m_categories.at(a).value(QStringLiteral("name")).toString() < m_categories.at(b).value(QStringLiteral("name")).toString();
  });
  for (int index : order) {
    const QVariantMap& category = m_categories.at(index);
    popup->addItem(categoryIcon(category.value(QStringLiteral("thumbnail")).value<QImage>()), category.value(QStringLiteral("name")).toString(), index);
    // The name key is stored beside the index because the setting has to find the category again
    // in a later list, where its index may differ.
    popup->setItemData(popup->count() - 1, category.value(QStringLiteral("nameKey")), Qt::UserRole + 1);
  }
  popup->setCurrentIndex(0);
  // A stored key that no longer names a category leaves all categories chosen.
  const QString stored = ToolkitSettings::lastClipartCategory.stringValue();
  if (!stored.isEmpty()) {
    const int found = popup->findData(stored, Qt::UserRole + 1);
    if (found >= 0) popup->setCurrentIndex(found);
  }
}

void SelectClipartObjectToolsModeContentView::categoryPopupChanged() {
  rebuildClipartImageBrowserItems();
  if (!m_popup) return;
  // The all-categories entry has no name key, so choosing it removes the setting.
  const QVariant key = m_popup->currentData(Qt::UserRole + 1);
  if (key.isValid() && !key.toString().isEmpty()) {
    ToolkitSettings::lastClipartCategory.set(key);
  } else {
    ToolkitSettings::lastClipartCategory.remove();
  }
}

void SelectClipartObjectToolsModeContentView::willAddAsFrontView() {
  BaseEditObjectToolsModeContainerContentView::willAddAsFrontView();
  // The items are built only in didAddAsFrontView(), so the browser shows progress until then.
  if (m_browser) m_browser->showProgressIndicatorUntilRebuild(true);
}

void SelectClipartObjectToolsModeContentView::didAddAsFrontView() {
  BaseEditObjectToolsModeContainerContentView::didAddAsFrontView();
  if (!m_browser) return;
  keepCellsFillingWidth(m_browser, kCellSize);
  rebuildClipartImageBrowserItems();
}

void SelectClipartObjectToolsModeContentView::frameDidChange() {
  BaseEditObjectToolsModeContainerContentView::frameDidChange();
  auto* scroll = qobject_cast<QScrollArea*>(m_scrollView.data());
  if (!m_column || !scroll) return;
  // The search line along the bottom, as in the font panel.
  placeInRectForContentViews(m_column);
  // Only the width follows the viewport; the height is passed back unchanged. The test avoids a
  // resize when the width already fits.
  if (m_browser && m_browser->width() != scroll->viewport()->width()) m_browser->resize(scroll->viewport()->width(), m_browser->height());
}

// Builds the list anew from the pop-up and the search text, and returns early before
// createSubviews() and after teardown(), when the browser or the pop-up is missing.
void SelectClipartObjectToolsModeContentView::rebuildClipartImageBrowserItems() {
  if (!m_browser || !m_popup) return;
  const int tag = m_popup->currentData().toInt();
  QList<int> shown;
  if (tag == kAllCategoriesTag) {
    for (int i = 0; i < int(m_categories.size()); ++i) shown << i;
  } else if (tag >= 0 && tag < int(m_categories.size())) {
    // A tag outside the list leaves nothing shown instead of reading past its end.
    shown << tag;
  }
  // A search keeps the symbols it finds by name or keyword, and whole categories found by their name.
  const QString search = m_searchField ? m_searchField->text().trimmed() : QString();
  QSet<QString> found;
  if (!search.isEmpty()) {
    // The hits come from the whole library; the loop below narrows them to the chosen categories.
    for (const ECClipartSymbol& symbol : ECClipartManager::searchSymbols(search)) found.insert(symbol.identifier);
  }
  const QStringList words = search.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Items are reused by identifier, so their thumbnails survive a change of category.
  QList<ImageBrowserBaseItemRef> items;
  for (int index : shown) {
    const QVariantMap& category = m_categories.at(index);
    const QString categoryName = category.value(QStringLiteral("name")).toString().toLower();
    // Each word must occur somewhere in the lower-case category name, in any order. "arrow left"
    // matches "Left Arrows", and then all its symbols are kept whether or not the search found
    // them.
    const bool wholeCategory = search.isEmpty() || std::all_of(words.begin(), words.end(), [&](const QString& w) { return categoryName.contains(w); });
    QList<ECRef<ECPathClipartObject>> symbols;
    for (const auto& object : ecObjectListFromVariant<ECPathClipartObject>(category.value(QStringLiteral("clipartPresets")))) {
      if (object && (wholeCategory || found.contains(object->tempFilePath()))) symbols.append(object);
    }
    // Drops the header along with the symbols when a search finds nothing here. Without a search
    // an empty category keeps its header in the view of several categories.
    if (symbols.isEmpty() && !search.isEmpty()) continue;
    // Counts the categories chosen, not those left by the search, so a search through all of them
    // keeps the header even when one category remains.
    if (shown.size() > 1) {
      const QString name = category.value(QStringLiteral("name")).toString();
      auto header = std::dynamic_pointer_cast<ImageBrowserGroupItem>(m_browser->itemWithIdentifier(name));
      if (!header) {
        header = std::make_shared<ImageBrowserGroupItem>();
        header->setIdentifier(name);
        header->setGroupTitle(name);
      }
      items << header;
    }
    for (const auto& object : symbols) {
      // Looked up among the items the browser still holds, which is why setItems() comes after the
      // loop. The cast yields null for a missing item or one of another kind, and a new one is
      // made.
      auto item = std::dynamic_pointer_cast<ImageBrowserItem>(m_browser->itemWithIdentifier(object->tempFilePath()));
      if (!item) {
        item = std::make_shared<ImageBrowserItem>();
        item->setIdentifier(object->tempFilePath());
        item->setRepresentedObject(ecVariantFromObject(object));
      }
      items << item;
    }
  }
  m_browser->setItems(items);
  updateSelectionInClipartImageBrowserAndScrollToVisible(true);
}

void SelectClipartObjectToolsModeContentView::updateSelectionInClipartImageBrowserAndScrollToVisible(bool scroll) {
  if (!m_browser) return;
  // The cast gives null both when there is no object and when the object is not clip art.
  const auto clipart = std::dynamic_pointer_cast<ECPathClipartObject>(objectForSingleObjectToolsMode());
  if (!clipart) return;  // the preset window: the selection is the host's business
  const ImageBrowserBaseItemRef item = m_browser->itemWithIdentifier(clipart->tempFilePath());
  selectOnlyItemInBrowser(m_browser, item, scroll);
}

// Applies the clicked symbol in up to two ways: to the object of the tool mode, and through the
// callback in the container's user data. A clip-art object also takes over the identifier and
// perhaps the name; another object is written only through the keys it has.
void SelectClipartObjectToolsModeContentView::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  const auto symbol = item ? ecObjectFromVariant<ECPathClipartObject>(item->representedObject()) : nullptr;
  if (!symbol) return;
  const QPainterPath path = symbol->pathRef();
  const ECObjectRef mode = objectForSingleObjectToolsMode();
  if (auto clipart = std::dynamic_pointer_cast<ECPathClipartObject>(mode)) {
    const auto container = clipart->objectsContainerRef();
    // Lives to the end of this block, so the changes of path, identifier and name all happen
    // inside the one group.
    ECUndoGroupGuard group(container ? container->undoManager() : nullptr);
    // The name follows the symbol unless the user gave the object one of their own.
    const auto previous = ECClipartManager::symbolWithIdentifier(clipart->tempFilePath());
    // An object still called "Star" after its symbol "Star" becomes "Heart" with the new symbol,
    // while one the user called "Logo" stays "Logo".
    const bool namedBySymbol = clipart->userName().isEmpty() || (previous && clipart->userName() == previous->name);
    clipart->setPathRef(path);
    clipart->setTempFilePath(symbol->tempFilePath());
    if (namedBySymbol) clipart->setUserName(symbol->userName());
  } else if (mode && mode->hasKey(QStringLiteral("pathRef"))) {
    mode->setValueForKey(QStringLiteral("pathRef"), QVariant::fromValue(path));
    // Optional, since an object may have a path without recording which symbol it came from.
    if (mode->hasKey(QStringLiteral("tempFilePath"))) mode->setValueForKey(QStringLiteral("tempFilePath"), symbol->tempFilePath());
  }
  if (ContainerView* container = containerView()) {
    const QVariantMap data = container->userDataForContentViews().toMap();
    const auto callback = data.value(kSelectorToSetClipartPathKey).value<SelectClipartPathCallback>();
    const auto receiver = data.value(kObjectToSetClipartPathKey).value<QPointer<QObject>>();
    // The receiver is not passed on; it only shows whether the object behind the callback still
    // exists. Its QPointer turns null on destruction, and the callback is then not called.
    if (callback && receiver) callback(path);
  }
  // Without scrolling, as the clicked item is already in view.
  updateSelectionInClipartImageBrowserAndScrollToVisible(false);
}

QImage SelectClipartObjectToolsModeContentView::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot&, const ImageBrowserItemRef& item,
                                                                                     double scale) {
  const auto shared = item ? ecObjectFromVariant<ECPathClipartObject>(item->representedObject()) : nullptr;
  if (!shared) return QImage();
  // The scale is set on a copy, because the item's own object is the one a click reads its path
  // from.
  const auto object = std::dynamic_pointer_cast<ECPathClipartObject>(shared->copy());
  if (!object) return QImage();
  object->setScale(object->startSize());
  const auto image = ECCompositor::imageFromObject(object, QSizeF(128, 128), scale, 1.0, false, true);
  // A failed rendering is logged with the symbol's identifier and answered with a null image.
  if (!image || image->isNull()) {
    qCWarning(lcEditToolPanels) << "no clip-art thumbnail for" << shared->tempFilePath();
    return QImage();
  }
  return image->createCGImageRef();
}

// Safe to repeat: the first call sets the flag, and later ones, such as the destructor's, return
// at once.
void SelectClipartObjectToolsModeContentView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  if (ImageBrowserView* browser = m_browser) {
    // Cleared before the browser is taken down, so that methods of this class called meanwhile
    // find no browser and return.
    m_browser = nullptr;
    browser->setDelegate(nullptr);
    browser->teardown();
  }
  // The browser is not in this list because it is the scroll view's child and is deleted with it.
  for (QWidget* w : {static_cast<QWidget*>(m_scrollView.data()), static_cast<QWidget*>(m_popup.data()), static_cast<QWidget*>(m_separator.data())}) {
    if (!w) continue;
    w->hide();
    w->deleteLater();
  }
  // deleteLater() only schedules the deletion, so the separator still exists here and can be torn
  // down.
  if (m_separator) m_separator->teardown();
  m_scrollView = nullptr;
  m_popup = nullptr;
  m_separator = nullptr;
  // The pop-up is already null, so a late rebuild returns before using a tag as an index into the
  // emptied list.
  m_categories.clear();
  BaseEditObjectToolsModeContainerContentView::teardown();
}
