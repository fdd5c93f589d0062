/*
 * Lists the installed font faces under family headers, filters them by the search text and applies
 * a clicked face to the edited text and the other selected texts. The catalogue's faces go to the
 * builder, which sorts them once per catalogue generation and then answers each search from that
 * order. Its items are reused between searches, so the panel can compare the new list with the
 * shown one and skip a needless reload. Selection runs the other way: the text's font name is
 * looked up among the item identifiers. Previews are drawn in separate requests that share only
 * the item and the preview preset with the panel.
 */
#include "EditTextContainerObjectToolsModeContentView.h"

#include "ContainerView.h"
#include "ECBaseTextObject.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECFilterPreset.h"
#include "ECObjectsContainer.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "SeparatorView.h"
#include "VibrancyControls.h"

#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

// A face that cannot be drawn is only logged here; its cell gets an empty image.
Q_LOGGING_CATEGORY(lcFontBrowser, "emblora.panels.fonts")

namespace {
// The base size: the browser starts with it, and keepCellsFillingWidth receives it again when the
// panel comes to the front.
constexpr QSizeF kCellSize(96, 80);
}

// --- Items ------------------------------------------------------------------------------------------------------

QStringList FontBrowserItemBuilder::searchWords(const QString& searchString) {
  // Upper case here pairs with the upper-case names in the entries, which makes the search ignore
  // case. Repeated spaces give no empty words: "  ari  bold" becomes ARI and BOLD, and a blank
  // search gives an empty list.
  return searchString.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Each word must occur in one of the two names, in any order and not necessarily in the same one.
// Both names must already be upper case. With no words the result is true.
bool FontBrowserItemBuilder::matches(const QString& upperDisplayName, const QString& upperFamilyName, const QStringList& words) {
  for (const QString& word : words) {
    if (!upperDisplayName.contains(word) && !upperFamilyName.contains(word)) return false;
  }
  return true;
}

// Drops the family from the front of the name, as the header above already shows it: "Arial Bold"
// in family "Arial" becomes "Bold". Plain "Arial" would leave nothing and gets the localized word
// for a normal face. A name that does not start with its family is kept whole.
QString FontBrowserItemBuilder::cellName(const ECFontFace& face) {
  QString name = face.displayName;
  if (!face.familyName.isEmpty() && name.startsWith(face.familyName)) {
    name = name.mid(face.familyName.size()).trimmed();
    if (name.isEmpty()) name = Localized("_EditTextContainerObjectToolsModeContentView_NormalFont");
  }
  return EditTextContainerObjectToolsModeContentView::cleanupFontNameOrFamilyName(name).trimmed();
}

// Sort rank within a family: 0 for an upright regular face, 1 for other upright faces, 2 for
// slanted ones. Style is tested first, so an italic face ranks 2 whatever its style name. An
// unnamed style counts as regular only at normal weight.
int FontBrowserItemBuilder::regularRank(const ECFontFace& face) {
  static const QStringList regularNames{QStringLiteral("Regular"), QStringLiteral("Normal"), QStringLiteral("Book"), QStringLiteral("Roman")};
  if (face.style != QFont::StyleNormal) return 2;
  return regularNames.contains(face.styleName, Qt::CaseInsensitive) || (face.styleName.isEmpty() && face.weight == QFont::Normal) ? 0 : 1;
}

// Rebuilds the entries and families in display order. The sort works on indexes with the cleaned
// names computed beforehand, so the comparator does not clean strings again and again.
void FontBrowserItemBuilder::setFaces(const QList<ECFontFace>& faces) {
  struct Sorted {
    qsizetype index;
    QString family;
    QString name;
  };
  QList<Sorted> order;
  order.reserve(faces.size());
  for (qsizetype i = 0; i < faces.size(); ++i) {
    const ECFontFace& f = faces.at(i);
    order.append({i, EditTextContainerObjectToolsModeContentView::cleanupFontNameOrFamilyName(f.familyName),
                  EditTextContainerObjectToolsModeContentView::cleanupFontNameOrFamilyName(f.fontName)});
  }
  // Family first, so that a family's faces stay together under one header whatever their names; in a family
  // its regular face first.
  std::sort(order.begin(), order.end(), [&](const Sorted& a, const Sorted& b) {
    if (a.family != b.family) return a.family < b.family;
    const QString& fa = faces.at(a.index).familyName;
    const QString& fb = faces.at(b.index).familyName;
    // Two raw family names can clean to the same text, such as "My-Font" and "My Font". Comparing
    // the raw names next keeps their faces from mixing, which the grouping below depends on.
    if (fa != fb) return fa < fb;
    const int ra = regularRank(faces.at(a.index)), rb = regularRank(faces.at(b.index));
    if (ra != rb) return ra < rb;
    return a.name < b.name;
  });
  m_entries.clear();
  m_families.clear();
  m_entries.reserve(order.size());
  for (const Sorted& s : order) {
    const ECFontFace& f = faces.at(s.index);
    // A new family starts wherever the raw name differs from the last one, which is enough because
    // the sort made each family contiguous. The entry then stores the index of the family just
    // appended or continued.
    if (m_families.isEmpty() || m_families.last().name != f.familyName) m_families.append({f.familyName, s.family});
    m_entries.append({f, f.displayName.toUpper(), f.familyName.toUpper(), int(m_families.size() - 1)});
    // A face that kept its name keeps its item (and thumbnail); its fields follow the new face.
    if (const ImageBrowserItemRef item = m_items.value(f.fontName)) {
      item->setRepresentedObject(QVariant::fromValue(f.font(30)));
      item->setDisplayName(cellName(f));
    }
  }
}

// Returns the one item kept for this font name and creates it on first request. The reference
// points into the map, so assigning it also stores the new item. The font name is the identifier
// by which the selection is looked up.
ImageBrowserItemRef FontBrowserItemBuilder::itemFor(const Entry& entry) {
  ImageBrowserItemRef& item = m_items[entry.face.fontName];
  if (!item) {
    item = std::make_shared<ImageBrowserItem>();
    item->setIdentifier(entry.face.fontName);
    item->setRepresentedObject(QVariant::fromValue(entry.face.font(30)));
    item->setDisplayName(cellName(entry.face));
  }
  return item;
}

// Headers are kept per raw family name, like the items, so that repeated searches return the same
// objects. The title is set on each call because a kept header may be used after the faces were
// replaced.
ImageBrowserGroupItemRef FontBrowserItemBuilder::headerFor(const Family& family) {
  ImageBrowserGroupItemRef& header = m_headers[family.name];
  if (!header) {
    header = std::make_shared<ImageBrowserGroupItem>();
    header->setIdentifier(QStringLiteral("FamilyName_") + family.name);
  }
  header->setGroupTitle(family.cleanedName);
  return header;
}

// Walks the sorted entries once. A header is added just before the first matching face of its
// family, so a family without matches gets none. If only the second of three families matches, the
// result is its header followed by its matching faces.
QList<ImageBrowserBaseItemRef> FontBrowserItemBuilder::itemsForSearch(const QString& searchString) {
  const QStringList words = searchWords(searchString);
  QList<ImageBrowserBaseItemRef> items;
  items.reserve(m_entries.size() + m_families.size());
  // Family indexes start at 0, so -1 makes the first match add its header.
  int shownFamily = -1;
  for (const Entry& entry : std::as_const(m_entries)) {
    if (!words.isEmpty() && !matches(entry.upperDisplayName, entry.upperFamilyName, words)) continue;
    if (entry.family != shownFamily) {
      items.append(headerFor(m_families.at(entry.family)));
      shownFamily = entry.family;
    }
    items.append(itemFor(entry));
  }
  return items;
}

// --- Panel ------------------------------------------------------------------------------------------------------

EditTextContainerObjectToolsModeContentView::EditTextContainerObjectToolsModeContentView(ContainerView* container)
    : BaseEditObjectToolsModeContainerContentView(container) {
  // Null when the edited object is not a text container. The list can still be browsed then, but
  // nothing is selected from a font and clicks are ignored.
  m_textContainer = std::dynamic_pointer_cast<ECTextContainer>(objectForSingleObjectToolsMode());
  if (m_textContainer) {
    // Follows font changes made outside this panel too, such as an undo, and scrolls to the face
    // now in use.
    m_fontObservation = ECObservation(m_textContainer, QStringLiteral("font"), [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
      updateSelectionInFontImageBrowserAndScrollToVisible(true);
    });
    if (ECTextContainerDelegate* delegate = m_textContainer->delegate()) {
      // The delegate may give no answer, or an object that is not a filter preset. In both cases
      // the preview preset stays null and the samples are drawn without one.
      if (const auto preset = delegate->presetToUseWhenSelectingFontsForTextContainer(m_textContainer.get())) {
        m_filterPresetForPreview = std::dynamic_pointer_cast<ECFilterPreset>(*preset);
      }
    }
  }
  // The connection is kept so that teardown can cut it before the members the slot uses are
  // released.
  m_catalogueConnection = connect(ECFontCatalogue::sharedCatalogue(), &ECFontCatalogue::facesDidChange, this,
                                  &EditTextContainerObjectToolsModeContentView::catalogueDidChange);
}

EditTextContainerObjectToolsModeContentView::~EditTextContainerObjectToolsModeContentView() {
  EditTextContainerObjectToolsModeContentView::teardown();
}

// Makes a name readable and sortable: dots are removed and hyphens become spaces, so ".Some-Font"
// gives "Some Font".
QString EditTextContainerObjectToolsModeContentView::cleanupFontNameOrFamilyName(const QString& name) {
  QString cleaned = name;
  cleaned.remove(QLatin1Char('.'));
  cleaned.replace(QLatin1Char('-'), QLatin1Char(' '));
  return cleaned;
}

// The same test as the list's search, for a single face; it converts the names to upper case
// itself instead of using prepared entries.
bool EditTextContainerObjectToolsModeContentView::shouldIncludeFont(const ECFontFace& font, const QString& searchString) {
  const QStringList words = FontBrowserItemBuilder::searchWords(searchString);
  return words.isEmpty() || FontBrowserItemBuilder::matches(font.displayName.toUpper(), font.familyName.toUpper(), words);
}

void EditTextContainerObjectToolsModeContentView::createSubviews() {
  BaseEditObjectToolsModeContainerContentView::createSubviews();
  // One column below the editor: a line (with an editor only), the browser, a line, the search field.
  auto* area = new QWidget(viewForSubviews());
  area->setObjectName(QStringLiteral("fontSelectionColumnView"));
  m_column = area;
  m_imageBrowserTopSeparator = new SeparatorView(area);
  m_imageBrowserTopSeparator->show();
  auto* scroll = makeVerticalScrollView(area, QStringLiteral("fontSelectionImageBrowserViewScrollView"));
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QStringLiteral("fontSelectionImageBrowserView"));
  browser->setCellSize(kCellSize);
  browser->setInnerCellPadding(14);
  browser->setDelegate(this);
  scroll->setWidget(browser);
  scroll->show();
  m_scrollView = scroll;
  m_browser = browser;
  m_searchFieldSeparator = new SeparatorView(area);
  m_searchFieldSeparator->show();
  auto* search = new VibrancySearchField(area);
  search->setObjectName(QStringLiteral("fontSelectionImageBrowserViewSearchField"));
  search->setPlaceholderText(Localized("_EditTextContainerObjectToolsModeContentView_SearchPlaceholder"));
  connect(search, &QLineEdit::textChanged, this, [this] { searchFieldChanged(); });
  search->show();
  m_searchField = search;
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_imageBrowserTopSeparator->setFixedHeight(1);
  column->addWidget(m_imageBrowserTopSeparator);
  column->addWidget(scroll, 1);
  m_searchFieldSeparator->setFixedHeight(1);
  column->addWidget(m_searchFieldSeparator);
  column->addLayout(browserControlRow(search, browserSearchRowMargins, true));
  area->show();
  // These two calls come last because both need the scroll view and return or skip their work
  // until it exists.
  principalBackgroundColorDidChange();
  frameDidChange();
}

void EditTextContainerObjectToolsModeContentView::willAddAsFrontView() {
  BaseEditObjectToolsModeContainerContentView::willAddAsFrontView();
  if (m_browser) m_browser->showProgressIndicatorUntilRebuild(true);
}

void EditTextContainerObjectToolsModeContentView::didAddAsFrontView() {
  BaseEditObjectToolsModeContainerContentView::didAddAsFrontView();
  if (!m_browser) return;
  // From here on catalogue changes rebuild the list. Before the panel has been shown they are
  // ignored, since this method builds from the current catalogue anyway.
  m_showsItems = true;
  rebuildFontImageBrowserItems();
  keepCellsFillingWidth(m_browser, kCellSize);
  updateSelectionInFontImageBrowserAndScrollToVisible(true);
}

void EditTextContainerObjectToolsModeContentView::frameDidChange() {
  BaseEditObjectToolsModeContainerContentView::frameDidChange();
  auto* scroll = qobject_cast<QScrollArea*>(m_scrollView.data());
  if (!m_column || !scroll) return;
  // The line under the editor only when there is one.
  if (m_imageBrowserTopSeparator) m_imageBrowserTopSeparator->setVisible(propertyEditorView() != nullptr);
  placeInRectForContentViews(m_column);
  // The browser takes the viewport's width and keeps its own height. Comparing first avoids a
  // resize that changes nothing.
  if (m_browser && m_browser->width() != scroll->viewport()->width()) m_browser->resize(scroll->viewport()->width(), m_browser->height());
}

void EditTextContainerObjectToolsModeContentView::principalBackgroundColorDidChange() {
  BaseEditObjectToolsModeContainerContentView::principalBackgroundColorDidChange();
  if (QWidget* scroll = m_scrollView) {
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, principalBackgroundColor());
    scroll->setPalette(palette);
  }
}

void EditTextContainerObjectToolsModeContentView::searchFieldChanged() { rebuildFontImageBrowserItems(); }

void EditTextContainerObjectToolsModeContentView::catalogueDidChange() {
  if (m_showsItems) rebuildFontImageBrowserItems();
}

// Brings the browser in line with the catalogue and the search text. It runs on showing the panel,
// on each edit of the search field and on catalogue changes.
void EditTextContainerObjectToolsModeContentView::rebuildFontImageBrowserItems() {
  if (!m_browser) return;
  ECFontCatalogue* catalogue = ECFontCatalogue::sharedCatalogue();
  if (!catalogue->isLoaded()) return;  // the spinner stays until the list comes
  // Sorting is repeated only for a new generation; a keystroke goes straight to the filtering.
  if (catalogue->generation() != m_builtGeneration) {
    m_builder.setFaces(catalogue->faces());
    m_builtGeneration = catalogue->generation();
  }
  m_browser->setEmptyPlaceholderString(m_builder.numberOfFaces() ? QString() : Localized("_EditTextContainerObjectToolsModeContentView_NoFonts"));
  const QList<ImageBrowserBaseItemRef> items = m_builder.itemsForSearch(m_searchField ? m_searchField->text() : QString());
  // A keystroke that keeps the same faces (most of them, early in a word) leaves the cells as they are.
  const bool changed = items != m_browser->items() || m_browser->progressIndicator();
  if (changed) m_browser->setItems(items);
  updateSelectionInFontImageBrowserAndScrollToVisible(true);
  // A new list without the text's font starts at its top, not wherever the longer list was scrolled.
  auto* scroll = qobject_cast<QScrollArea*>(m_scrollView.data());
  if (changed && scroll && m_browser->selectedItems().isEmpty()) scroll->verticalScrollBar()->setValue(0);
}

void EditTextContainerObjectToolsModeContentView::updateSelectionInFontImageBrowserAndScrollToVisible(bool scroll) {
  if (!m_browser) return;
  // The item is null when the text's face is filtered out by the search or missing from the
  // catalogue.
  const ImageBrowserBaseItemRef item =
      m_textContainer ? m_browser->itemWithIdentifier(ECTextContainer::fontNameForFont(m_textContainer->font())) : nullptr;
  selectOnlyItemInBrowser(m_browser, item, scroll);
}

// Headers and items without a font are turned away by the canConvert test.
void EditTextContainerObjectToolsModeContentView::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  if (!item || !m_textContainer || !item->representedObject().canConvert<QFont>()) return;
  QFont font = item->representedObject().value<QFont>();
  // The item's font was made at size 30 for the list; the edited text's size replaces it, so a
  // text at 48 stays at 48.
  font.setPointSizeF(m_textContainer->fontSize());
  const ECRef<ECDocument> doc = document();
  // The edited text and every other selected text change together: one undo step.
  ECUndoGroupGuard group(doc && doc->objectsContainer() ? doc->objectsContainer()->undoManager() : nullptr);
  m_textContainer->setFont(font);
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  // With a single selected object the edited text was all there was to change.
  if (selection.size() < 2) return;
  for (const ECRef<ECBaseObject>& object : selection) {
    const auto text = std::dynamic_pointer_cast<ECBaseTextObject>(object);
    // The edited text may itself be in the selection and already has the font.
    if (text && text->textContainer() != m_textContainer) text->textContainer()->setFont(font);
  }
}

// Draws "Aa" in the item's face, with the preview preset if there is one, on a 128 by 128 canvas
// at the requested scale. It can run while the panel is in use, so it works on a text object it
// creates itself and holds its own reference to the preset.
QImage EditTextContainerObjectToolsModeContentView::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot&, const ImageBrowserItemRef& item,
                                                                                         double scale) {
  if (!item) return QImage();
  const QFont font = item->representedObject().value<QFont>();
  const ECRef<ECFilterPreset> preset = m_filterPresetForPreview;
  try {
    // A free-standing object of this request's own: nothing shared is touched.
    auto text = std::make_shared<ECTextObject>();
    ECTextContainer* container = text->textContainer().get();
    container->setText(QStringLiteral("Aa"));
    container->setFont(font);
    container->setFontSize(100);
    if (preset) preset->applyToObject(text);
    const auto image = ECCompositor::imageFromObject(text, QSizeF(128, 128), scale, 1.0, false, true);
    text->teardown();
    if (image && !image->isNull()) return image->createCGImageRef();
    qCWarning(lcFontBrowser) << "no font preview for" << item->identifier();
  } catch (const std::exception& e) {
    qCWarning(lcFontBrowser) << e.what();
  }
  return QImage();
}

void EditTextContainerObjectToolsModeContentView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  // The catalogue and font callbacks are cut first, so neither can start a rebuild or a selection
  // update on a half-released panel.
  disconnect(m_catalogueConnection);
  m_fontObservation.reset();
  if (ImageBrowserView* browser = m_browser) {
    // The member is cleared before the browser is taken down: methods called meanwhile find it
    // null and return.
    m_browser = nullptr;
    browser->setDelegate(nullptr);  // waits for running requests, which read the preview preset
    browser->teardown();
  }
  for (QWidget* w : {static_cast<QWidget*>(m_scrollView.data()), static_cast<QWidget*>(m_searchField.data()),
                     static_cast<QWidget*>(m_imageBrowserTopSeparator.data()), static_cast<QWidget*>(m_searchFieldSeparator.data())}) {
    if (!w) continue;
    w->hide();
    w->deleteLater();
  }
  // The separators still exist here, because deleteLater waits for the event loop. The pointers
  // must therefore be cleared after these calls, not before.
  if (m_imageBrowserTopSeparator) m_imageBrowserTopSeparator->teardown();
  if (m_searchFieldSeparator) m_searchFieldSeparator->teardown();
  m_scrollView = nullptr;
  m_searchField = nullptr;
  m_imageBrowserTopSeparator = nullptr;
  m_searchFieldSeparator = nullptr;
  // Released only after the delegate was withdrawn above, as a running preview may still have been
  // reading it.
  m_filterPresetForPreview.reset();
  m_textContainer.reset();
  // A fresh builder drops the cached items and headers along with the sorted faces.
  m_builder = FontBrowserItemBuilder();
  BaseEditObjectToolsModeContainerContentView::teardown();
}
