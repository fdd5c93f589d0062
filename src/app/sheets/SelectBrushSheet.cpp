/*
 * Drives the choice of one brush through m_currentBrush. Clicks in the browser, the remove button
 * and a brush editor that closes without cancel all go through setCurrentBrush, which redraws the
 * thumbnail, the button states and a preview on a copied object. Only save writes to the real
 * objects. Saving or deleting a preset does not touch the list directly: the engine's notification
 * triggers rebuildAvailableBrushes. The widgets are created in loadNib, get their delegate in
 * nibDidLoad and are filled in sheetWillAppear, so methods reachable outside that order check
 * their widgets for null.
 */
#include "SelectBrushSheet.h"

#include "ECBaseObject.h"
#include "ECNotificationCenter.h"
#include "EditPathStrokesBrushSheet.h"
#include "HostLayouts.h"
#include "Localized.h"
#include "ObjectPreviewView.h"
#include "EditingSheetSupport.h"
#include "VibrancyControls.h"
#include "WindowActivity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

// The observation starts here, before loadNib has made any widget, so a notification can reach
// rebuildAvailableBrushes while there is no browser yet.
SelectBrushSheet::SelectBrushSheet(const ECRef<ECBaseObject>& object, const QList<ECRef<ECBaseObject>>& furtherObjectsToApplyBrush, QObject* parent)
    : BaseSheet(parent), m_object(object), m_furtherObjects(furtherObjectsToApplyBrush) {
  m_presetsObservation = ECNotificationObservation(ECPathBrush_UserBrushPresetsChangedNotification, nullptr, this,
                                                   [this](const ECNotification&) { rebuildAvailableBrushes(); });
}

// The observation goes first, so that no notification starts a rebuild during destruction. The
// editor and the browser hold this sheet as their delegate and may outlive it, so both are
// detached; each is a QPointer and may already be null.
SelectBrushSheet::~SelectBrushSheet() {
  m_presetsObservation.reset();
  if (m_editor) m_editor->setDelegate(nullptr);
  if (m_browser) {
    m_browser->teardown();
    m_browser->setDelegate(nullptr);
  }
}

QString SelectBrushSheet::title() const { return Localized("_SelectBrushSheet_Title"); }

// The browser column takes all spare width through its stretch of 1, while the image and the
// preview on the right stay 240 wide. In the right column the preview takes the spare height.
bool SelectBrushSheet::loadNib(QWidget* contentView) {
  auto* layout = new QVBoxLayout(contentView);
  layout->setContentsMargins(16, 16, 16, 14);
  auto* columns = new QHBoxLayout();
  layout->addLayout(columns, 1);

  m_browserScroll = new VibrancyScrollView(contentView);
  m_browserScroll->setObjectName(QStringLiteral("browserScrollView"));
  m_browserScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_browserScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_browser = new ImageBrowserView;
  m_browser->setObjectName(QStringLiteral("browserView"));
  m_browserScroll->setWidget(m_browser);
  columns->addWidget(m_browserScroll, 1);

  auto* right = new QVBoxLayout();
  columns->addLayout(right);
  right->addWidget(new QLabel(Localized("_SelectBrushSheet_CurrentBrush"), contentView));
  m_currentBrushImage = new QLabel(contentView);
  m_currentBrushImage->setObjectName(QStringLiteral("currentBrushImageView"));
  m_currentBrushImage->setFixedSize(240, 50);
  m_currentBrushImage->setAlignment(Qt::AlignCenter);
  right->addWidget(m_currentBrushImage);
  // A child of the image label, so it lies over the thumbnail's place; setCurrentBrush shows it
  // only while there is no brush.
  m_noCurrentBrushLabel = new QLabel(Localized("_SelectBrushSheet_NoBrush"), m_currentBrushImage);
  m_noCurrentBrushLabel->setObjectName(QStringLiteral("noCurrentBrushLabel"));
  fillExactly(m_currentBrushImage, m_noCurrentBrushLabel);
  m_noCurrentBrushLabel->setAlignment(Qt::AlignCenter);
  QPalette grey = m_noCurrentBrushLabel->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  m_noCurrentBrushLabel->setPalette(grey);
  auto* buttons = new QHBoxLayout();
  // The action is moved into the connection and so outlives this method, while the captured
  // references are used only during the call. With auto default off, focus on one of these buttons
  // does not make it the one Return presses in a dialog.
  auto makeButton = [&](const QString& name, const QString& text, std::function<void()> action) {
    auto* b = new QPushButton(text, contentView);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    buttons->addWidget(b);
    return b;
  };
  m_editButton = makeButton(QStringLiteral("editButton"), Localized("_SelectBrushSheet_Edit"), [this] { edit(this); });
  m_saveAsPresetButton = makeButton(QStringLiteral("saveAsPresetButton"), Localized("_SelectBrushSheet_SaveAsPreset"), [this] { saveAsPreset(this); });
  m_removeButton = makeButton(QStringLiteral("removeButton"), Localized("_SelectBrushSheet_Remove"), [this] { remove(this); });
  right->addLayout(buttons);
  m_objectPreview = new ObjectPreviewView(contentView);
  m_objectPreview->setObjectName(QStringLiteral("objectPreviewView"));
  m_objectPreview->setFixedWidth(240);
  m_objectPreview->setMinimumHeight(200);
  right->addWidget(m_objectPreview, 1);

  auto* row = new QHBoxLayout();
  addSheetButtons(contentView, row,
                  {{QStringLiteral("CancelButton"), Localized("_Common_Cancel"), [this] { close(this); }, false},
                   {QStringLiteral("ApplyButton"), Localized("_Common_Apply"), [this] { save(this); }, true}});
  layout->addLayout(row);
  return true;
}

void SelectBrushSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  // Only now does the browser exist, as loadNib has made it; item clicks, thumbnail requests and
  // context menus come back to this sheet from here on.
  m_browser->setDelegate(this);
}

void SelectBrushSheet::sheetWillAppear() {
  BaseSheet::sheetWillAppear();
  // Set before the items arrive, since thumbnails are made for the cell size.
  m_browser->setCellSize(QSizeF(300, 50));
  rebuildAvailableBrushes();
  // Called for a null brush too: that is what disables the three buttons and shows the label for
  // no brush.
  setCurrentBrush(m_object ? m_object->brush() : nullptr);
}

void SelectBrushSheet::rebuildAvailableBrushes() {
  // Damaged user files are the engine's to leave out.
  m_availableBrushes = ECPathBrush::allPresetBrushes();
  // A notification can come before the browser is built or after it is gone. The list of brushes
  // is already refreshed by then, so availableBrushes stays current either way.
  if (!m_browser) return;
  QList<ImageBrowserBaseItemRef> items;
  for (const ECRef<ECPathBrush>& brush : m_availableBrushes) {
    auto item = std::make_shared<ImageBrowserItem>();
    // Each item carries its brush as represented object, which brushOfItem reads back for clicks,
    // thumbnails and menus, so no lookup by index into m_availableBrushes is needed.
    item->setIdentifier(brush->fileIdentifier());
    item->setRepresentedObject(ecVariantFromObject(brush));
    items.append(item);
  }
  m_browser->setItems(items);
}

ECRef<ECPathBrush> SelectBrushSheet::brushOfItem(const ImageBrowserBaseItemRef& item) {
  return item ? ecObjectFromVariant<ECPathBrush>(item->representedObject()) : nullptr;
}

// The one place that changes the current brush; null means no brush. It can run without widgets,
// as the image label and the object preview are each checked first.
void SelectBrushSheet::setCurrentBrush(const ECRef<ECPathBrush>& brush) {
  m_currentBrush = brush;
  if (m_currentBrushImage) {
    if (m_currentBrush) {
      // The thumbnail is made in device pixels and then marked with the ratio: at a ratio of 2 the
      // 240 by 50 label asks for at most 480 by 100 pixels, which show at 240 by 50 points.
      const qreal dpr = WindowActivity::backingScaleFactorIfAvailable(m_currentBrushImage);
      QImage thumbnail = m_currentBrush->createThumbnailWithMaximumSize((QSizeF(m_currentBrushImage->size()) * dpr).toSize());
      thumbnail.setDevicePixelRatio(dpr);
      m_currentBrushImage->setPixmap(QPixmap::fromImage(thumbnail));
    } else {
      m_currentBrushImage->setPixmap(QPixmap());
    }
    m_noCurrentBrushLabel->setVisible(!m_currentBrush);
    for (QPushButton* b : {m_editButton, m_saveAsPresetButton, m_removeButton}) b->setEnabled(bool(m_currentBrush));
  }
  if (m_objectPreview && m_object) {
    // The object itself changes only on apply.
    auto copy = m_object->copyAs<ECBaseObject>();
    // A null brush is set as well, so the preview shows the object without the brush it may still
    // have in the document.
    if (copy) copy->setBrush(m_currentBrush);
    m_objectPreview->setObjectToPreview(copy);
  }
}

// A single click only chooses; an item without a brush leaves the choice as it was.
void SelectBrushSheet::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  if (const ECRef<ECPathBrush> brush = brushOfItem(item)) setCurrentBrush(brush);
}

void SelectBrushSheet::imageBrowserViewDidDoubleClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  const ECRef<ECPathBrush> brush = brushOfItem(item);
  if (!brush) return;
  setCurrentBrush(brush);
  save(this);
}

// Reads only its arguments and no member of the sheet, the cell size coming from the snapshot. A
// cell of 300 by 50 at a factor of 2 gives a limit of 600 by 100 pixels. An item without a brush
// gets a null image.
QImage SelectBrushSheet::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                                              double withBackingScaleFactor) {
  const ECRef<ECPathBrush> brush = brushOfItem(item);
  if (!brush) return {};
  const QSize pixels = (browser.cellSize * withBackingScaleFactor).toSize();
  QImage image = brush->createThumbnailWithMaximumSize(pixels);
  image.setDevicePixelRatio(withBackingScaleFactor);
  return image;
}

// Null for built-in presets, since they cannot be deleted. The menu is made without a parent and
// the sheet keeps no pointer to it.
QMenu* SelectBrushSheet::contextualMenuForItem(const ImageBrowserItemRef& item, ImageBrowserView*) {
  const ECRef<ECPathBrush> brush = brushOfItem(item);
  if (!brush || !brush->isUserPreset()) return nullptr;
  auto* menu = new QMenu();
  QAction* remove = menu->addAction(Localized("_SelectBrushSheet_DeletePresetContextualMenuItem"));
  remove->setObjectName(QStringLiteral("contextualMenuRemovePreset"));
  // The connection belongs to the menu, which may outlast both the sheet and the brush. The lambda
  // therefore holds each weakly and does nothing when either is gone.
  QPointer<SelectBrushSheet> guard(this);
  ECWeak<ECPathBrush> weak = brush;
  connect(remove, &QAction::triggered, menu, [guard, weak] {
    if (const ECRef<ECPathBrush> b = weak.lock(); guard && b) guard->deletePreset(b);
  });
  return menu;
}

void SelectBrushSheet::saveAsPreset(QObject*) {
  if (!m_currentBrush) return;
  ECError error;
  // The list follows the engine's notice; a failure leaves it as it was.
  if (!ECPathBrush::saveBrushPresetToUserPresets(m_currentBrush, &error)) showErrorOnSheet(this, error);
}

void SelectBrushSheet::deletePreset(const ECRef<ECPathBrush>& brush) {
  // Repeats the check of the context menu because this method is public and can be called
  // directly.
  if (!brush || !brush->isUserPreset()) return;
  ECError error;
  // A deleted preset that is the current brush stays current.
  if (!ECPathBrush::deleteBrushUserPreset(brush, &error)) showErrorOnSheet(this, error);
}

void SelectBrushSheet::remove(QObject*) { setCurrentBrush(nullptr); }

void SelectBrushSheet::edit(QObject*) {
  // The cast gives null both for no brush and for a brush of another kind, so the editor opens for
  // strokes brushes only.
  const auto strokes = std::dynamic_pointer_cast<ECPathStrokesBrush>(m_currentBrush);
  if (!strokes || !sheet()) return;
  // The editor works on a copy, so cancelling it leaves the current brush unchanged.
  auto* editor = new EditPathStrokesBrushSheet(strokes->copyAs<ECPathStrokesBrush>());
  editor->setDelegate(this);
  m_editor = editor;
  // On this sheet's own window, so it stacks above it.
  editor->openAsSheetModalForWindow(sheet());
}

// Called by the editor as its delegate. It is detached and forgotten first, so neither close nor
// the destructor reaches for it again; its brush becomes the current one only when it was not
// cancelled.
void SelectBrushSheet::sheetWillClose(OVBaseSheet* closing) {
  auto* editor = qobject_cast<EditPathStrokesBrushSheet*>(closing);
  if (!editor) return;
  editor->setDelegate(nullptr);
  m_editor = nullptr;
  if (!editor->hasBeenCanceled() && editor->brush()) setCurrentBrush(editor->brush());
}

// Does nothing once the sheet is closed, so a repeated Apply or double click does not write twice.
// A null current brush is written too, which is how Remove followed by Apply takes the brush off
// the objects.
void SelectBrushSheet::save(QObject*) {
  if (!isOpen()) return;
  if (m_object) m_object->setBrush(m_currentBrush);
  for (const ECRef<ECBaseObject>& o : m_furtherObjects) {
    // The object is given its brush once, even when it is among the further objects.
    if (o && o != m_object) o->setBrush(m_currentBrush);
  }
  close(this);
}

// Cancel and save both end here, and a second call returns at once. The browser is torn down
// before the base class closes the sheet.
void SelectBrushSheet::close(QObject* sender) {
  if (!isOpen()) return;
  // An editor still open on top closes first, without being adopted.
  if (m_editor) m_editor->cancel(this);
  if (m_browser) m_browser->teardown();
  BaseSheet::close(sender);
}
