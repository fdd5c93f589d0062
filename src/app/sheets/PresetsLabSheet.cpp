/*
 * Runs the sheet in which a filter preset is picked from a browser, tried on a copy of the first
 * object, and applied to all the objects. Selection drives everything: setCurrentlySelectedPreset
 * updates the browser, rebuilds the preview canvas with its colours view, and then sets the
 * buttons' states. Apply derives a new preset from the preview object's filters, so colour changes
 * made there carry over, and the document's objects stay untouched until then. A change in the
 * user's presets rebuilds the list and clears the selection. The preview container outlives the
 * views that show it and is torn down after them.
 */
#include "PresetsLabSheet.h"

#include "CanvasView.h"
#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "EditingSheetSupport.h"
#include "HostLayouts.h"
#include "Localized.h"
#include "ObjectsContainerColorsAdjustView.h"
#include "PlaceholderView.h"
#include "SeparatorView.h"
#include "VibrancyControls.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {
const QString objectToPreviewKey = QStringLiteral("objectToPreview");
// The strip of buttons: Delete Preset this far right of the separator, Apply this far from the right edge,
// Cancel this far left of Apply.
constexpr int kStripLeftInset = 16;
constexpr int kStripRightMargin = 20;
constexpr int kStripButtonSpacing = 12;
}  // namespace

// Null entries are dropped here, so the other methods need only test m_objects for emptiness
// before using its first element.
PresetsLabSheet::PresetsLabSheet(const QList<ECRef<ECBaseObject>>& objects, QObject* parent) : BaseSheet(parent) {
  for (const ECRef<ECBaseObject>& o : objects) {
    if (o) m_objects.append(o);
  }
  m_presetsObservation = ECNotificationObservation(ECFilterPreset_UserFilterPresetsChangedNotification, nullptr, this,
                                                   [this](const ECNotification&) { userFilterPresetsChanged(); });
}

// The order matters: the observation goes first, so that no presets notice can start a rebuild
// during destruction, and the views go before the container, since the colours view was given a
// plain pointer to it.
PresetsLabSheet::~PresetsLabSheet() {
  m_presetsObservation.reset();
  if (m_browser) {
    m_browser->teardown();
    m_browser->setDelegate(nullptr);
  }
  removeColorsView();
  if (m_previewCanvas) m_previewCanvas->teardown();
  if (m_previewContainer) m_previewContainer->teardown();
}

QString PresetsLabSheet::title() const { return Localized("_PresetsLabSheet_Title"); }

// Nearly fills the parent window: a parent of 1200 by 800 gives a sheet of 1198 by 732. Without a
// parent the minimum size is used.
QSizeF PresetsLabSheet::initialSize() const {
  const QWidget* parent = windowForSheet() ? windowForSheet()->window() : nullptr;
  if (!parent) return minSheetSize();
  return QSizeF(parent->width() - 2, parent->height() - 68);
}

bool PresetsLabSheet::loadNib(QWidget* contentView) {
  m_browserScroll = new VibrancyScrollView(contentView);
  m_browserScroll->setObjectName(QStringLiteral("presetsBrowserViewScrollView"));
  m_browserScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_browserScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_browserScroll->setFrameShape(QFrame::NoFrame);
  m_browser = new ImageBrowserView;
  m_browser->setObjectName(QStringLiteral("presetsBrowserView"));
  m_browserScroll->setWidget(m_browser);
  m_separator = new SeparatorView(contentView);
  m_separator->setObjectName(QStringLiteral("presetsBrowserSeparatorView"));
  m_rightHalf = new QWidget(contentView);
  m_rightHalf->setObjectName(QStringLiteral("presetPreviewCanvasViewScrollViewContainerView"));
  m_deleteButton = new QPushButton(Localized("_PresetsLabSheet_DeletePreset"), contentView);
  m_deleteButton->setObjectName(QStringLiteral("deleteUserPresetButton"));
  m_deleteButton->setAutoDefault(false);
  connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteSelectedPreset(this); });
  m_cancelButton = new QPushButton(Localized("_Common_Cancel"), contentView);
  m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
  m_cancelButton->setAutoDefault(false);
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { close(this); });
  m_applyButton = new QPushButton(Localized("_Common_Apply"), contentView);
  m_applyButton->setObjectName(QStringLiteral("ApplyButton"));
  m_applyButton->setAutoDefault(false);
  m_applyButton->setDefault(true);
  connect(m_applyButton, &QPushButton::clicked, this, [this] { applyPreset(this); });
  m_buttonStrip = new QHBoxLayout;
  m_buttonStrip->setContentsMargins(0, 0, 0, 0);
  m_buttonStrip->setSpacing(kStripButtonSpacing);
  // Delete Preset keeps its place while hidden, so that it shows where it belongs.
  QSizePolicy keepsPlace = m_deleteButton->sizePolicy();
  keepsPlace.setRetainSizeWhenHidden(true);
  m_deleteButton->setSizePolicy(keepsPlace);
  m_buttonStrip->addWidget(m_deleteButton);
  m_buttonStrip->addStretch(1);
  m_buttonStrip->addWidget(m_cancelButton);
  m_buttonStrip->addWidget(m_applyButton);
  // y down, half = floor(width / 2): the browser on the left, the separator right of it, the right half
  // above the strip of buttons, whose buttons are centred in its height; a longer title widens its button
  // and moves Cancel aside instead of being cut.
  auto half = [](const QRect& b) { return int(std::floor(float(b.width()) / 2.0f)); };
  // With a content width of 1000, half is 500: the browser covers columns 0 to 498, the separator
  // column 499, and the right half 500 to 999. With 1001, half is still 500, and the right half
  // starts at 501 so that it ends exactly at the edge.
  auto* frames = new ExactFrameLayout(contentView);
  frames->addWidget(m_browserScroll, [half](const QRect& b) { return QRect(b.x(), b.y(), half(b) - 1, b.height()); });
  frames->addWidget(m_separator, [half](const QRect& b) { return QRect(b.x() + half(b) - 1, b.y(), 1, b.height()); });
  // half wide, so that an odd width does not run the right half one point past the edge.
  frames->addWidget(m_rightHalf, [half](const QRect& b) {
    return QRect(b.x() + b.width() - half(b), b.y(), half(b), b.height() - buttonStripHeight);
  });
  frames->addLayout(m_buttonStrip, [half](const QRect& b) {
    // QRect's right() and bottom() name the last column and row inside the rectangle, hence the
    // added 1. At a width of 1000 the strip runs from 500 - 1 + 16 = 515 to 1000 - 20 = 980, so it
    // is 465 wide.
    const int left = b.x() + half(b) - 1 + kStripLeftInset;
    return QRect(left, b.bottom() + 1 - buttonStripHeight, b.right() + 1 - kStripRightMargin - left, buttonStripHeight);
  });
  // The colours along the top of the right half, as high as their width needs; the canvas below them.
  new ExactFrameLayout(m_rightHalf);
  return true;
}

void PresetsLabSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  m_browser->setDelegate(this);
  m_browser->setCellSize(QSizeF(150, 100));
  m_browser->setInnerCellPadding(4);
  m_previewCanvas = new CanvasView(m_rightHalf);
  m_previewCanvas->setObjectName(QStringLiteral("presetPreviewCanvasView"));
  m_previewCanvas->setGeometry(0, 0, 100, 100);
  // The height is asked for at each layout pass, so the canvas follows the colours view as it
  // comes, goes or wraps. In an area 600 high with 120 taken by colours, the canvas starts at 120
  // and is 480 high; with no colours view it fills the area.
  static_cast<ExactFrameLayout*>(m_rightHalf->layout())->addWidget(m_previewCanvas, [this](const QRect& c) {
    const int h = colorsViewHeight(c.width());
    return QRect(c.x(), c.y() + h, c.width(), c.height() - h);
  });
  m_previewCanvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_previewCanvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_previewCanvas->setFrameShape(QFrame::NoFrame);
  if (m_objects.isEmpty()) m_browser->setEmptyPlaceholderString(Localized("_PresetsLabSheet_NoObjects"));
}

// The frames are set first because enlarging the cells depends on the browser's current width.
void PresetsLabSheet::sheetWillAppear() {
  BaseSheet::sheetWillAppear();
  contentView()->installEventFilter(this);
  frameDidChange();
  // The flag lets the cells be enlarged once only, so a later appearance does not enlarge them
  // again.
  if (!m_enlargedCells) {
    m_enlargedCells = true;
    m_browser->enlargeCellSizeForCurrentWidthToFillWidth();
  }
  rebuildPresets();
  // Forced, because the selection is already null on first appearance and an unforced call would
  // return early, leaving the placeholder and the button states unset.
  setCurrentlySelectedPreset(nullptr, true);
}

// Only listens: the event still goes on to the base class, and the content handles its resize
// afterwards.
bool PresetsLabSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == contentView() && event->type() == QEvent::Resize) frameDidChange();
  return BaseSheet::eventFilter(watched, event);
}

// Turns the preset categories into one flat item list in which each group title is followed by its
// presets. With no objects there is neither a snapshot nor a category, and the browser gets an
// empty list.
void PresetsLabSheet::rebuildPresets() {
  // The thumbnails copy a snapshot, so workers never read the document's object.
  m_snapshot = m_objects.isEmpty() ? nullptr : m_objects.first()->copyAs<ECBaseObject>();
  m_categories = m_objects.isEmpty() ? QList<QVariantMap>() : ECFilterPreset::allFilterPresetsValidForObjects(m_objects, false);
  // The sort is stable, so categories of equal order keep the sequence they arrived in: orders 2,
  // 0, 2 become 0, then the first 2, then the second. A category without the key counts as 0.
  std::stable_sort(m_categories.begin(), m_categories.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return a.value(QStringLiteral("sortingOrder")).toInt() < b.value(QStringLiteral("sortingOrder")).toInt();
  });
  QList<ImageBrowserBaseItemRef> items;
  QVariantMap userInfo;
  // The snapshot travels inside each item, so the thumbnail request can work from the item alone
  // without reading the sheet's members.
  if (m_snapshot) userInfo.insert(objectToPreviewKey, ecVariantFromObject(m_snapshot));
  for (const QVariantMap& category : m_categories) {
    QList<ECRef<ECFilterPreset>> presets;
    for (const QVariant& v : category.value(QStringLiteral("filterPresets")).toList()) {
      if (auto preset = ecObjectFromVariant<ECFilterPreset>(v)) presets.append(preset);
    }
    // A category with no usable presets is skipped before its group is made, so no title stands
    // over nothing.
    if (presets.isEmpty()) continue;
    auto group = std::make_shared<ImageBrowserGroupItem>();
    group->setGroupTitle(category.value(QStringLiteral("localizedCategoryName")).toString());
    group->setIdentifier(category.value(QStringLiteral("categoryKey")).toString());
    items.append(group);
    for (const ECRef<ECFilterPreset>& preset : presets) {
      auto item = std::make_shared<ImageBrowserItem>();
      item->setRepresentedObject(ecVariantFromObject(preset));
      item->setIdentifier(preset->fileIdentifier());
      item->setUserInfo(userInfo);
      items.append(item);
    }
  }
  if (m_browser) m_browser->setItems(items);
}

// The old selection may be the very preset that was deleted, so it is cleared; forcing the call
// also rebuilds the preview when nothing was selected.
void PresetsLabSheet::userFilterPresetsChanged() {
  rebuildPresets();
  setCurrentlySelectedPreset(nullptr, true);
}

// The category decides the picture. Names starting with Image use the preset's own sample image;
// Backgrounds, and objects without a valid mask rectangle, use a plain rectangle; the rest show
// the preset on the copied object. A missing object or a failed copy gives a null image.
QImage PresetsLabSheet::thumbnailOfPreset(const ECFilterPreset& preset, const ECBaseObject* object, const QSizeF& maximumSize, double scale) {
  if (!object) return {};
  // A fresh copy, fully opaque and enabled, so that faded or disabled objects still show the preset.
  const ECRef<ECBaseObject> copy = object->copyAs<ECBaseObject>();
  if (!copy) return {};
  copy->setOpacity(1.0);
  copy->setEnabled(true);
  const float contentsScale = float(scale);
  const QString category = preset.categoryName();
  if (category.startsWith(QLatin1String("Image"))) return preset.sampleImageThumbnailWithContentsScale(contentsScale, maximumSize);
  if (category != QLatin1String("Backgrounds") && copy->hasValidMaskRect())
    return preset.thumbnailWithObject(copy, contentsScale, maximumSize);
  return preset.rectThumbnailWithContentsScale(contentsScale, maximumSize);
}

QImage PresetsLabSheet::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                                             double withBackingScaleFactor) {
  const ECRef<ECFilterPreset> preset = item ? ecObjectFromVariant<ECFilterPreset>(item->representedObject()) : nullptr;
  const ECRef<ECBaseObject> object = item ? ecObjectFromVariant<ECBaseObject>(item->userInfo().toMap().value(objectToPreviewKey)) : nullptr;
  if (!preset || !object) return {};
  // The padding is taken off both sides: a cell of 150 by 100 with padding 4 leaves 142 by 92 for
  // the picture.
  const QSizeF size(browser.cellSize.width() - 2 * browser.innerCellPadding, browser.cellSize.height() - 2 * browser.innerCellPadding);
  QImage image = thumbnailOfPreset(*preset, object.get(), size, withBackingScaleFactor);
  // Marks the image's pixels as belonging to this scale: at 2, an image 284 pixels wide is drawn
  // 142 points wide, not at twice the size.
  if (!image.isNull()) image.setDevicePixelRatio(withBackingScaleFactor);
  return image;
}

void PresetsLabSheet::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  if (const ECRef<ECFilterPreset> preset = item ? ecObjectFromVariant<ECFilterPreset>(item->representedObject()) : nullptr)
    setCurrentlySelectedPreset(preset);
}

void PresetsLabSheet::setCurrentlySelectedPreset(const ECRef<ECFilterPreset>& preset, bool force) {
  // Clicking the preset that is already selected stops here, so colour changes made in its preview
  // are not lost to a rebuild.
  if (!force && preset == m_selectedPreset) return;
  m_selectedPreset = preset;
  updatePresetSelection();
  updateCanvasViewForPreview();
  // Must follow updateCanvasViewForPreview, which creates or clears the container tested here.
  if (m_applyButton) m_applyButton->setEnabled(m_selectedPreset && m_previewContainer && !m_objects.isEmpty());
  if (m_deleteButton) m_deleteButton->setVisible(m_selectedPreset && m_selectedPreset->isUserPreset());
}

void PresetsLabSheet::updatePresetSelection() {
  if (!m_browser) return;
  // A preset that has no item in the browser gives a null item, and the browser's selection is
  // then emptied.
  const ImageBrowserBaseItemRef item = m_selectedPreset ? m_browser->itemWithRepresentedObject(ecVariantFromObject(m_selectedPreset)) : nullptr;
  m_browser->setSelectedItems(item ? QList<ImageBrowserBaseItemRef>{item} : QList<ImageBrowserBaseItemRef>());
}

// The delegate is cut first, so the closing calls cannot report back to it. The view is deleted at
// once, not later, because the container it works on may be torn down soon after.
void PresetsLabSheet::removeColorsView() {
  if (!m_colorsView) return;
  m_colorsView->setDelegate(nullptr);
  m_colorsView->willBeRemoved();
  m_colorsView->teardown();
  delete m_colorsView.data();
}

// Rebuilds the preview from nothing for the current selection, or shows the placeholder in its
// place. The colours view goes first; the old container and document are held in locals so that
// they stay alive until the canvas has moved off them.
void PresetsLabSheet::updateCanvasViewForPreview() {
  if (!m_previewCanvas || !m_rightHalf) return;
  removeColorsView();
  const ECRef<ECObjectsContainer> oldContainer = std::exchange(m_previewContainer, nullptr);
  const ECRef<ECDocument> oldDocument = std::exchange(m_previewDocument, nullptr);
  if (m_selectedPreset && !m_objects.isEmpty()) {
    if (m_placeholder) {
      m_placeholder->removePlaceholderFromSuperview();
      m_placeholder = nullptr;
    }
    // A fresh copy each time: changes made to the previous preview's colours are gone.
    const ECRef<ECBaseObject> copy = m_objects.first()->copyAs<ECBaseObject>();
    // The preset is applied before the container is sized, so the size is worked out for the
    // object as the preview shows it.
    m_selectedPreset->applyToObject(copy);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setShowRulers(false);
    container->setShowRulerGuides(false);
    container->addObject(copy);
    container->sizeToFitWithBorderSpacing(24.0);
    auto document = std::make_shared<ECDocument>();
    document->setObjectsContainer(container);
    m_previewContainer = container;
    m_previewDocument = document;
    ECCanvasRootLayer* layer = m_previewCanvas->canvasRootLayer();
    auto* colors = new ObjectsContainerColorsAdjustView(QRect(), container.get(), layer, m_rightHalf);
    colors->setObjectName(QStringLiteral("objectsContainerForPreviewColorAdjustView"));
    colors->setDrawsBottomSeparator(true);
    colors->setTitle(Localized("_PresetsLabSheet_ColorAdjustViewTitle"));
    // The list names only the previewed copy, which limits the colours offered to those this
    // object uses.
    colors->setOnlyShowColorsReferencingObjects(QList<ECRef<ECBaseObject>>{copy});
    colors->willBecomeVisible();
    colors->show();
    m_colorsView = colors;
    static_cast<ExactFrameLayout*>(m_rightHalf->layout())->addWidget(colors, [this](const QRect& c) {
      return QRect(c.x(), c.y(), c.width(), colorsViewHeight(c.width()));
    });
    if (layer) layer->setIsUserEditible(false);
    // The canvas lets go of the old document, sets its zoom for the new container, and only then
    // receives the new document.
    m_previewCanvas->setDocument(nullptr);
    m_previewCanvas->canvasZoomSizeToFitForObjectsContainer(container.get());
    m_previewCanvas->setDocument(document);
    m_previewCanvas->show();
  } else {
    m_previewCanvas->setDocument(nullptr);
    m_previewCanvas->hide();
    // An existing placeholder is kept when there is still nothing to preview; its text says
    // whether objects or a selection are missing.
    if (!m_placeholder) {
      const QString message = m_objects.isEmpty() ? Localized("_PresetsLabSheet_NoObjects") : Localized("_PresetsLabSheet_NoPresetSelectedPlaceholder");
      m_placeholder = PlaceholderView::displayPlaceholderInViewSuperview(m_rightHalf, message);
      m_placeholder->setObjectName(QStringLiteral("presetPreviewCanvasViewPlaceholder"));
      m_placeholder->centerInCurrentSuperview();
    }
  }
  // Only now has the canvas dropped the old document in both branches, so its container can be
  // torn down without a view still showing it.
  if (oldContainer) oldContainer->teardown();
  // Needed although the window kept its size: the colours view may have appeared or gone, which
  // changes the canvas's frame and so its zoom.
  layoutCanvasView();
}

void PresetsLabSheet::frameDidChange() {
  QWidget* content = contentView();
  // Nothing can be placed until loadNib has created the browser's scroll view.
  if (!content || !m_browserScroll) return;
  // Placed now: the content's layout hears of the resize only after this.
  content->layout()->setGeometry(content->rect());
  layoutCanvasView();
}

// Both layout functions of the right half use this height, so the canvas starts exactly where the
// colours end. Without a colours view it is 0.
int PresetsLabSheet::colorsViewHeight(int width) const {
  return m_colorsView ? m_colorsView->requiredHeightForWidth(width, maximumColorsViewHeight) : 0;
}

void PresetsLabSheet::layoutCanvasView() {
  if (!m_rightHalf || !m_previewCanvas) return;
  if (m_placeholder) m_placeholder->centerInCurrentSuperview();
  // Placed now, so that the zoom fits the canvas's new frame.
  m_rightHalf->layout()->setGeometry(m_rightHalf->rect());
  // The zoom is fitted only while there is a preview; with the placeholder up the canvas is hidden
  // and has no document.
  if (m_previewContainer) m_previewCanvas->canvasZoomSizeToFit();
}

// Does nothing once the sheet is closed or while no preview exists. The preview container holds a
// single copy, so its first object carries the whole result.
void PresetsLabSheet::applyPreset(QObject*) {
  if (!isOpen() || !m_previewContainer || m_objects.isEmpty()) return;
  const ECBaseObjectList objects = m_previewContainer->objects();
  if (objects.isEmpty()) return;
  // The preview as it is now, the colours changed in the colours view included; the stored preset stays.
  const ECRef<ECFilterPreset> derived = ECFilterPreset::presetFromObjectFilters(objects.first().get());
  if (!derived) return;
  {
    // One step for all of them: each application is a group of its own otherwise.
    ECObjectsContainer* container = m_objects.first()->objectsContainer();
    // The guard lives in a block of its own, so the undo group is finished before the sheet
    // closes. An object outside a container passes a null undo manager.
    ECUndoGroupGuard group(container ? container->undoManager() : nullptr);
    for (const ECRef<ECBaseObject>& object : m_objects) derived->applyToObject(object);
  }
  close(this);
}

// Built-in presets are refused here as well, in line with the button being hidden for them. A
// failed deletion shows its error on the sheet and leaves list and selection as they were.
void PresetsLabSheet::deleteSelectedPreset(QObject*) {
  if (!m_selectedPreset || !m_selectedPreset->isUserPreset()) return;
  ECError error;
  // Success posts the presets notice, which rebuilds the list and clears the selection.
  if (!ECFilterPreset::deleteUserPreset(m_selectedPreset, &error)) showErrorOnSheet(this, error);
}

// Cancel and Apply both end here. The browser is shut down before the base class closes the sheet,
// and the isOpen test makes a second call do nothing.
void PresetsLabSheet::close(QObject* sender) {
  if (!isOpen()) return;
  if (m_browser) m_browser->teardown();
  BaseSheet::close(sender);
}
