/*
 * Shows the object templates as tiles and keeps the chosen one in m_selected, which the tiles, the
 * Add and Remove buttons and the actions go by. A change notice from the template manager rebuilds
 * the tiles and drops the choice. Container and canvas callbacks lead to updateTemplateToAdd,
 * which redraws the preview from copies of the selected objects. The constructor registers the
 * widget with layer and container; detach undoes this at closing or destruction, and opening again
 * does not restore it.
 */
#include "ObjectTemplatesWidget.h"

#include "Alert.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Without a layer the templates are still listed, and updateTemplateToAdd treats the canvas as
// having no selection.
ObjectTemplatesWidget::ObjectTemplatesWidget(ECCanvasRootLayer* layer, QObject* parent) : BaseFloatingWidget(parent), m_layer(layer) {
  if (layer) {
    layer->addDelegate(this);
    if (const auto container = layer->objectsContainerRef()) {
      // Kept apart from the layer so that detach can unregister from this same container even when
      // the layer is gone.
      m_container = container;
      container->addDelegate(this);
    }
  }
  // A notice arriving before the browser exists does nothing, as addImageBrowserItems returns
  // while m_browser is null.
  m_templatesObservation = ECNotificationObservation(ECObjectTemplatesManager_TemplatesDidChangeNotificationName, nullptr, this,
                                                     [this](const ECNotification&) { addImageBrowserItems(); });
  auto* content = new QWidget;
  content->resize(400, 460);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QStringLiteral("templatesImageBrowserView"));
  browser->setDelegate(this);
  browser->setInnerCellPadding(2);
  browser->setCellSize(QSizeF(105, 66));
  browser->setMinimumHeight(260);
  layout->addWidget(browser, 1);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton(Localized("_ObjectTemplatesWidget_AddToCanvas"));
  auto* remove = new QPushButton(Localized("_ObjectTemplatesWidget_Remove"));
  buttons->addWidget(remove);
  buttons->addStretch(1);
  buttons->addWidget(add);
  layout->addLayout(buttons);
  auto* createRow = new QHBoxLayout;
  auto* preview = new QLabel;
  preview->setObjectName(QStringLiteral("createTemplatePreviewImageView"));
  preview->setFixedSize(96, 64);
  preview->setAlignment(Qt::AlignCenter);
  auto* create = new QPushButton(Localized("_ObjectTemplatesWidget_CreateTemplate"));
  createRow->addWidget(preview);
  createRow->addWidget(create, 1);
  layout->addLayout(createRow);
  // Set before addImageBrowserItems runs below, which fills m_browser and, through
  // setSelectedTemplate, disables Add and Remove.
  m_browser = browser;
  m_add = add;
  m_remove = remove;
  m_create = create;
  m_preview = preview;
  connect(add, &QPushButton::clicked, this, [this] { addToCanvas(); });
  // Here the local button named remove hides the method, hence the explicit this.
  connect(remove, &QPushButton::clicked, this, [this] { this->remove(); });
  connect(create, &QPushButton::clicked, this, [this] { createTemplate(); });
  setContentView(content);
  addImageBrowserItems();
}

ObjectTemplatesWidget::~ObjectTemplatesWidget() {
  // A widget never shown never reached widgetWillClose.
  detach();
  // The callback holds a bare this, so the observation ends before the fields it uses are
  // destroyed.
  m_templatesObservation.reset();
  if (m_browser) m_browser->teardown();
}

// May run twice, at closing and in the destructor: on the second run m_container is empty and only
// the layer is asked again.
void ObjectTemplatesWidget::detach() {
  if (m_layer) m_layer->removeDelegate(this);
  if (const auto container = m_container.lock()) container->removeDelegate(this);
  m_container.reset();
  if (m_browser) m_browser->setDelegate(nullptr);
}

void ObjectTemplatesWidget::widgetDidOpen() {
  BaseFloatingWidget::widgetDidOpen();
  updateTemplateToAdd();
}

void ObjectTemplatesWidget::widgetWillClose() {
  BaseFloatingWidget::widgetWillClose();
  detach();
}

void ObjectTemplatesWidget::widgetDidClose() {
  BaseFloatingWidget::widgetDidClose();
  // Each tile holds a reference to its template; emptying the browser lets those go.
  if (m_browser) m_browser->setItems({});
}

void ObjectTemplatesWidget::addImageBrowserItems() {
  if (!m_browser) return;
  ECObjectTemplatesManager* manager = ECObjectTemplatesManager::sharedObjectsTemplatesManager();
  QList<ImageBrowserBaseItemRef> items;
  const auto section = [&items](const char* titleKey, const QList<ECObjectTemplateRef>& templates) {
    if (templates.isEmpty()) return;
    auto header = std::make_shared<ImageBrowserGroupItem>();
    header->setGroupTitle(Localized(titleKey));
    items.append(header);
    for (const auto& t : templates) {
      auto item = std::make_shared<ImageBrowserItem>();
      item->setRepresentedObject(QVariant::fromValue(t));
      item->setIdentifier(t->filePath());
      items.append(item);
    }
  };
  section("_ObjectTemplatesWidget_UserTemplates", manager->userObjectTemplates());
  section("_ObjectTemplatesWidget_PredefinedTemplates", manager->predefinedObjectTemplates());
  m_browser->setItems(items);
  // The rebuilt tiles start without a choice; createTemplate relies on this order and selects its
  // new template afterwards.
  setSelectedTemplate(nullptr);
}

void ObjectTemplatesWidget::setSelectedTemplate(const ECObjectTemplateRef& objectTemplate) {
  m_selected = objectTemplate;
  if (m_add) m_add->setEnabled(bool(objectTemplate));
  // Predefined templates can be added but not removed.
  if (m_remove) m_remove->setEnabled(objectTemplate && objectTemplate->isUserTemplate());
  if (!m_browser) return;
  ImageBrowserBaseItemRef item;
  // If the browser finds no tile for the template, it stays in m_selected while no tile is marked.
  if (objectTemplate) item = m_browser->itemWithRepresentedObject(QVariant::fromValue(objectTemplate));
  m_browser->setSelectedItems(item ? QList<ImageBrowserBaseItemRef>{item} : QList<ImageBrowserBaseItemRef>{});
}

void ObjectTemplatesWidget::updateTemplateToAdd() {
  const bool any = m_layer && !m_layer->selectedObjects().isEmpty();
  if (m_create) m_create->setEnabled(any);
  if (!any || !m_preview) return;
  // The same root objects that creating a template stores.
  auto container = std::make_shared<ECObjectsContainer>();
  for (const auto& object : m_layer->allSelectedRootObjects()) {
    // Copies go into a throwaway container, so the document's objects stay where they are; an
    // object that yields no copy is left out.
    if (const auto copy = object->copyAs<ECBaseObject>()) container->addObject(copy);
  }
  container->sizeToFit();
  const QWidget* window = m_preview->window();
  const double scale = window ? window->devicePixelRatioF() : 1.0;
  // Additional scaling 0 counts as 1.
  const auto image = ECCompositor::imageFromUnsharedObjectsContainer(container, QSizeF(m_preview->size()), scale, 0, true, false);
  container->teardown();
  QImage shown = image ? image->createCGImageRef() : QImage();
  // At scale 2, a picture of 192 x 128 pixels then fills the 96 x 64 label instead of appearing
  // twice as large; without a picture, the null pixmap clears it.
  shown.setDevicePixelRatio(scale);
  m_preview->setPixmap(QPixmap::fromImage(shown));
}

void ObjectTemplatesWidget::addToCanvas() {
  if (!m_selected) return;
  ECError error;
  const auto added = ECObjectTemplatesManager::sharedObjectsTemplatesManager()->addTemplate(m_selected, m_layer, &error);
  if (added && m_layer) m_layer->setSelectedObjects(ECBaseObjectList{added});
  close();
}

void ObjectTemplatesWidget::remove() {
  if (!m_selected) return;
  ECError error;
  if (!ECObjectTemplatesManager::sharedObjectsTemplatesManager()->removeTemplate(m_selected, &error)) {
    showError(error);
    return;
  }
  setSelectedTemplate(nullptr);
}

void ObjectTemplatesWidget::createTemplate() {
  // Repeats the Create button's condition, as this method can also be called directly.
  if (!m_layer || m_layer->selectedObjects().isEmpty()) return;
  ECError error;
  const auto created = ECObjectTemplatesManager::sharedObjectsTemplatesManager()->createUserTemplateForObjects(m_layer->allSelectedRootObjects(), &error);
  if (!created) {
    showError(error);
    return;
  }
  // The notice has rebuilt the tiles already: the new one is among them.
  for (const auto& item : m_browser ? m_browser->items() : QList<ImageBrowserBaseItemRef>{}) {
    const auto t = item->representedObject().value<ECObjectTemplateRef>();
    // Matched by file path, so the tile's template need not be the very object the manager
    // returned.
    if (t && t->filePath() == created->filePath()) {
      setSelectedTemplate(t);
      return;
    }
  }
}

void ObjectTemplatesWidget::showError(const ECError& error) {
  QWidget* anchor = attachedToView();
  Alert::presentError(error, anchor ? anchor->window() : nullptr);
}

void ObjectTemplatesWidget::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  // A click that brings no item clears the choice.
  setSelectedTemplate(item ? item->representedObject().value<ECObjectTemplateRef>() : nullptr);
}

void ObjectTemplatesWidget::imageBrowserViewDidDoubleClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) {
  // Choosing first makes addToCanvas take the double-clicked tile, whatever was selected before.
  imageBrowserViewDidClickOnItem(browser, item, view);
  addToCanvas();
}

QImage ObjectTemplatesWidget::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                                                  double scale) {
  const auto t = item ? item->representedObject().value<ECObjectTemplateRef>() : nullptr;
  if (!t) return {};
  // The padding lies on both sides: a 105 x 66 cell with padding 2 leaves 101 x 62.
  const QSizeF size(browser.cellSize.width() - 2 * browser.innerCellPadding, browser.cellSize.height() - 2 * browser.innerCellPadding);
  return t->createThumbnailWithMaximumSize(size, float(scale));
}

// Which objects changed is ignored: the preview is redrawn whole.
void ObjectTemplatesWidget::objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>&) { updateTemplateToAdd(); }

void ObjectTemplatesWidget::selectedObjectsDidChange() { updateTemplateToAdd(); }
