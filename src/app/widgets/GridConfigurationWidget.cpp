/*
 * Lets the user pick a document's grid type from tiles and edit that grid's properties underneath.
 * The container's current grid is the state both halves follow: the tiles' selection and the
 * editor's rows are derived from it on each rebuild. A click changes the container's grid first,
 * then refreshes the selection and the editor. Previews come from newly created grids, not from
 * the document's own.
 */
#include "GridConfigurationWidget.h"

#include "ECBaseSmartGrid.h"
#include "ECDocument.h"
#include "ECMeasurementUnitManager.h"
#include "ECObjectsContainer.h"
#include "Localized.h"
#include "MeasurementUnitManagerConverter.h"
#include "PropertyEditorView.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// Members are initialised in the order the class declares them, so m_units must stay declared
// before m_converter, which is built on its raw pointer.
GridConfigurationWidget::GridConfigurationWidget(const ECRef<ECDocument>& document, QObject* parent)
    : BaseFloatingWidget(parent),
      m_document(document),
      m_container(document ? document->objectsContainerRef() : nullptr),
      m_units(std::make_unique<ECMeasurementUnitManager>(document)),
      m_converter(std::make_unique<MeasurementUnitManagerConverter>(m_units.get())) {
  auto* content = new QWidget;
  content->resize(480, 420);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QStringLiteral("gridImageBrowserView"));
  browser->setDelegate(this);
  browser->setCellSize(QSizeF(105, 105));
  browser->setInnerCellPadding(12);
  browser->setCellSpacing(16);
  browser->setItemBackgroundMode(ImageBrowserItemBackground::Emphasized);
  browser->setMinimumHeight(150);
  layout->addWidget(browser, 1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("gridPropertyEditorScrollView"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(false);
  scroll->setMinimumHeight(180);
  auto* editor = new PropertyEditorView;
  editor->setObjectName(QStringLiteral("gridPropertyEditorView"));
  scroll->setWidget(editor);
  layout->addWidget(scroll, 1);
  auto* placeholder = new QLabel(Localized("_GridConfigurationWidget_NoProperties"));
  placeholder->setObjectName(QStringLiteral("noPropertiesPlaceholderTextField"));
  placeholder->setAlignment(Qt::AlignCenter);
  placeholder->setMinimumHeight(180);
  // The placeholder and the editor's scroll view share the lower half of the layout;
  // rebuildPropertyEditorView shows exactly one of them.
  layout->addWidget(placeholder, 1);
  m_browser = browser;
  m_editor = editor;
  m_editorScroll = scroll;
  m_placeholder = placeholder;
  setContentView(content);
  loadNibAndCreateViewsNow();
  rebuildImageBrowserViewItems();
}

GridConfigurationWidget::~GridConfigurationWidget() {
  if (m_browser) {
    m_browser->teardown();
    m_browser->setDelegate(nullptr);
  }
  // The order follows who points to whom: the editor lets go of the converter, the converter is
  // destroyed, and only then is the unit manager it was built on torn down.
  if (m_editor) m_editor->setMeasurementUnitManager(nullptr);
  m_converter.reset();
  if (m_units) m_units->teardown();
}

void GridConfigurationWidget::rebuildImageBrowserViewItems() {
  if (!m_browser) return;
  const ECRef<ECBaseSmartGrid> current = m_container ? m_container->grid() : nullptr;
  QList<ImageBrowserBaseItemRef> items;
  ImageBrowserBaseItemRef selected;
  auto none = std::make_shared<ImageBrowserItem>();
  none->setDisplayName(Localized("_GridConfigurationWidget_NoGrid"));
  // This tile gets no represented object. Clicks and image requests look the class up from that
  // value, find none and take their no-grid branch.
  none->setIdentifier(noGridIdentifier);
  items.append(none);
  if (!current) selected = none;
  for (const ECClassInfo* gridClass : ECBaseSmartGrid::availableSmartGridClasses()) {
    auto item = std::make_shared<ImageBrowserItem>();
    item->setRepresentedObject(gridClass->name());
    item->setDisplayName(ECBaseSmartGrid::title(*gridClass));
    item->setIdentifier(gridClass->name());
    items.append(item);
    // Classes are compared by address, so the match is exact and a grid of a derived class does
    // not select its base's tile. A current grid whose class is not listed leaves nothing
    // selected.
    if (current && &current->classInfo() == gridClass) selected = item;
  }
  m_browser->setItems(items);
  m_browser->setSelectedItems(selected ? QList<ImageBrowserBaseItemRef>{selected} : QList<ImageBrowserBaseItemRef>{});
  rebuildPropertyEditorView();
}

void GridConfigurationWidget::rebuildPropertyEditorView() {
  if (!m_editor || !m_editorScroll || !m_placeholder) return;
  const ECRef<ECBaseSmartGrid> grid = m_container ? m_container->grid() : nullptr;
  if (grid) {
    // Units and undo are set before the rows are built, so both are in place when the editor
    // receives the grid's properties.
    m_editor->setMeasurementUnitManager(m_converter.get());
    m_editor->setUndoManager(m_container->undoManager());
    m_editor->rebuildForValueDescriptionProperties(grid->propertyEditorDictionaries(), grid, false);
  } else {
    m_editor->rebuildForValueDescriptionProperties({}, nullptr, false);
  }
  // The editor is the scroll view's document: as wide as the view, as tall as its rows need.
  const int width = std::max(m_editorScroll->viewport()->width(), 200);
  // The width never falls below 200: a viewport 150 wide still gets an editor of 200. The height
  // is computed for that same width, so change the two together.
  m_editor->setGeometry(0, 0, width, int(m_editor->requiredHeightForWidth(width)));
  m_editorScroll->setVisible(bool(grid));
  m_placeholder->setVisible(!grid);
}

void GridConfigurationWidget::widgetDidOpen() {
  BaseFloatingWidget::widgetDidOpen();
  // Repeats the layout done in the constructor, because the viewport may have a different width
  // once the widget is open.
  rebuildPropertyEditorView();
  if (m_browser) {
    m_browser->suspendCheckForMissingImages();
    m_browser->checkForMissingImages();
  }
}

void GridConfigurationWidget::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  if (!item || !m_container) return;
  const ECClassInfo* gridClass = ECClassInfo::named(item->representedObject().toString());
  if (!gridClass) {
    m_container->setGrid(nullptr);
  } else {
    const ECRef<ECBaseSmartGrid> current = m_container->grid();
    // The container keeps the grid it last had of each type: no grid is shared between documents.
    ECRef<ECBaseSmartGrid> grid = m_container->gridForClass(*gridClass);
    if (!grid) grid = std::dynamic_pointer_cast<ECBaseSmartGrid>(gridClass->create());
    // A grid that cannot be created leaves the container's grid, the selection and the editor as
    // they were.
    if (!grid) return;
    // Whether the grid floats above the objects carries over from the old grid to the new one,
    // overriding what a remembered grid had. Coming from no grid, it is set to true.
    grid->setFloatsAboveObjects(current ? current->floatsAboveObjects() : true);
    m_container->setGrid(grid);
  }
  m_browser->setSelectedItems({item});
  rebuildPropertyEditorView();
}

QImage GridConfigurationWidget::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                                                    double scale) {
  if (!item) return {};
  const ECClassInfo* gridClass = ECClassInfo::named(item->representedObject().toString());
  if (!gridClass) return ECBaseSmartGrid::noGridImage(browser.cellSize, float(scale));
  // A new grid for each request means the tile shows the type with its initial settings, not the
  // values the user has edited.
  const auto grid = std::dynamic_pointer_cast<ECBaseSmartGrid>(gridClass->create());
  return grid ? grid->generatePreviewImageWithSize(browser.cellSize, float(scale)) : QImage();
}
