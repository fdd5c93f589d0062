// The window's toolbar: its identifiers, items, pop-up menus and sharing entries, and the toolbar class
// with the dark tint's gradient.
#include "MainWindow.h"

#include "Alert.h"
#include "CommandValidator.h"
#include "ECAppearanceHelper.h"
#include "ECBaseObject.h"
#include "ECClassInfo.h"
#include "ECDocument.h"
#include "ResponderChain.h"
#include "ImagePopUpButton.h"
#include "Localized.h"
#include "MainWindowToolbar.h"
#include "MyDocument.h"
#include "OVImageHelper.h"
#include "NotificationCenter.h"
#include "WindowActivity.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>

// --- The item and the toolbar ------------------------------------------------------------------------------------

MainWindowCustomViewValidationToolbarItem::MainWindowCustomViewValidationToolbarItem(const QString& identifier, MyDocument* target, QObject* parent)
    : QWidgetAction(parent), m_identifier(identifier), m_target(target) {
  // The object name is built from the identifier, so "AddPath" gives "AddPathToolbarItem";
  // renaming an identifier renames the object as well.
  setObjectName(identifier + QStringLiteral("ToolbarItem"));
}

// Null when there is no target or when the target is not a MyDocument, so callers have to test the
// result.
MyDocument* MainWindowCustomViewValidationToolbarItem::target() const { return qobject_cast<MyDocument*>(m_target.data()); }

// The document decides, by identifier, whether the command is possible now; without a document the
// item is simply off. The identifier is therefore part of the agreement with validateToolbarItem
// and cannot be changed on this side alone.
void MainWindowCustomViewValidationToolbarItem::validate() {
  MyDocument* document = target();
  setEnabled(document && document->validateToolbarItem(m_identifier));
}

MainWindowToolbar::MainWindowToolbar(QWidget* parent) : QToolBar(parent) {
  setObjectName(QStringLiteral("MainWindowToolbar"));
  setMovable(false);
  setFloatable(false);
  // Stops a right click here from reaching the main window, whose standard context menu would let
  // the user hide the toolbar.
  setContextMenuPolicy(Qt::PreventContextMenu);
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setIconSize(QSize(24, 24));
}

// Asked again at each paint, so a changed tint shows as soon as the toolbar is repainted; nothing
// is cached.
bool MainWindowToolbar::drawsGradientBackground() const { return ECAppearanceHelper::sharedAppearanceHelper()->generalTint() == 1; }

// With the gradient on, the base class is not called, so the style's own toolbar background is
// never drawn over it. The buttons are child widgets and paint themselves afterwards. The gradient
// runs from the top edge to the current height, and both of its colours depend on whether the
// window is active.
void MainWindowToolbar::paintEvent(QPaintEvent* event) {
  if (drawsGradientBackground()) {
    const bool active = WindowActivity::windowIsInActiveState(window());
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, ECAppearanceHelper::sharedAppearanceHelper()->opaqueHeaderGradientStartColor(active));
    gradient.setColorAt(1, ECAppearanceHelper::sharedAppearanceHelper()->opaqueHeaderGradientEndColor(active));
    QPainter(this).fillRect(rect(), gradient);
    return;
  }
  QToolBar::paintEvent(event);
}

void MainWindowToolbar::changeEvent(QEvent* event) {
  // The gradient's colours differ between an active and an inactive window, so a change of
  // activation has to ask for a repaint; otherwise the old colours could stay on screen.
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange) update();
  QToolBar::changeEvent(event);
}

// --- Images -------------------------------------------------------------------------------------------------------

namespace {
// The image only supplies the shape; the visible colour is the one passed in, which lets one
// drawing serve several palettes and the disabled state.
QPixmap tinted(const QImage& image, const QColor& colour) { return QPixmap::fromImage(OVImageHelper::colorizeMask(image, colour)); }
}  // namespace

// Draws the named SVG resource at 24 pixels, the toolbar's icon size, and at 48 for screens with
// double density. Each size is stored twice, in the palette's active and disabled button text
// colours. A missing or unreadable resource gives an empty icon, not an error. Because the colours
// are baked into the pixmaps, a palette change needs new icons, which refreshToolbarImages makes.
QIcon MainWindow::interfaceIcon(const QString& name, const QPalette& palette) {
  QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
  if (!renderer.isValid()) return {};
  QIcon icon;
  for (const int side : {24, 48}) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    renderer.render(&p);
    // Painting is finished before the image is read for tinting.
    p.end();
    icon.addPixmap(tinted(image, palette.color(QPalette::Active, QPalette::ButtonText)), QIcon::Normal);
    icon.addPixmap(tinted(image, palette.color(QPalette::Disabled, QPalette::ButtonText)), QIcon::Disabled);
  }
  return icon;
}

// Makes a temporary object of the class, gives it a 100 by 100 frame and draws the outline it
// reports, so the menu picture follows the shape's real geometry. An unknown class, one that is
// not an ECBaseObject, or an empty outline gives an empty icon.
QIcon MainWindow::shapeIcon(const QString& className, const QPalette& palette) {
  const ECClassInfo* info = ECClassInfo::named(className);
  const auto object = info ? std::dynamic_pointer_cast<ECBaseObject>(info->create()) : nullptr;
  if (!object) return {};
  object->setFrame(QRectF(0, 0, 100, 100));
  const QPainterPath outline = object->canvasOutlinePath();
  if (outline.isEmpty()) return {};
  QIcon icon;
  for (const int side : {24, 48}) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = outline.boundingRect();
    // The longer side is fitted to the image less one pixel at each edge. For an outline of 100 by
    // 50 and a side of 24 the scale is 22 / 100 = 0.22, giving a drawing of 22 by 11 pixels. The
    // margin leaves room for the outer half, 0.75 pixel, of the 1.5 pixel outline drawn below.
    const double scale = (side - 2) / std::max(bounds.width(), bounds.height());
    // The transformations act on the outline in reverse order of these calls: its centre is moved
    // to the origin, then it is scaled, then it is moved to the middle of the image. Swapping them
    // would put the shape off centre.
    p.translate(side / 2.0, side / 2.0);
    p.scale(scale, scale);
    p.translate(-bounds.center());
    p.fillPath(outline, Qt::black);
    // Lines and other outlines without area still show.
    p.setPen(QPen(Qt::black, 1.5 / scale));
    // The pen width was divided by the scale because the painter multiplies it again: at 0.22 it
    // is about 6.8 units, which comes out as 1.5 pixels at either icon size.
    p.drawPath(outline);
    p.end();
    // Only the normal state is supplied here; Qt derives the disabled look from it when an entry
    // is off.
    icon.addPixmap(tinted(image, palette.color(QPalette::Active, QPalette::ButtonText)), QIcon::Normal);
  }
  return icon;
}

// --- Identifiers and items -----------------------------------------------------------------------------------------

QStringList MainWindow::toolbarDefaultItemIdentifiers() {
  // The list below is the order on the toolbar from first to last. The space identifier may appear
  // repeatedly, since buildToolbar makes a new spacer for each one. The others must be known to
  // toolbarItemForItemIdentifier, or buildToolbar leaves them out silently.
  const QString space = toolbarFlexibleSpaceItemIdentifier;
  return {QStringLiteral("AddTextPopUp"), space,  QStringLiteral("AddShapePopUp"), QStringLiteral("AddPath"), space,
          QStringLiteral("AddClipart"),   QStringLiteral("AddImage"), space, QStringLiteral("AddBackground"), space,
          QStringLiteral("ObjectTemplates"), space, QStringLiteral("AddGroup"), QStringLiteral("Combine"), space,
          QStringLiteral("AddInstance"),  QStringLiteral("Embed"), space, QStringLiteral("Align"), QStringLiteral("Distribute"), space,
          QStringLiteral("Undo"),         QStringLiteral("Delete"), space, QStringLiteral("ColorSuggestions"), space,
          QStringLiteral("Export")};
}

namespace {
// One plain button. The identifier does three jobs: it is matched against the toolbar's list, it
// names the SVG icon, and it is what the document is asked about during validation. The action is
// turned into a slot name only when the button is pressed.
struct ButtonItem {
  const char* identifier;
  const char* labelKey;
  const char* action;
};
// A row here only makes a button available; its identifier must also be in
// toolbarDefaultItemIdentifiers for buildToolbar to put it on the toolbar.
const ButtonItem kButtonItems[] = {
    {"AddPath", "_Toolbar_Path", "addPath"},
    {"AddClipart", "_Toolbar_Clipart", "addClipart"},
    {"AddImage", "_Toolbar_Image", "addImage"},
    {"AddBackground", "_Toolbar_Background", "addBackground"},
    {"ObjectTemplates", "_Toolbar_ObjectTemplates", "objectTemplates"},
    {"AddGroup", "_Toolbar_Group", "addGroup"},
    {"Combine", "_Toolbar_Combine", "combine"},
    {"AddInstance", "_Toolbar_Instance", "addInstance"},
    {"Undo", "_Toolbar_Undo", "undo"},
    {"Delete", "_Toolbar_Delete", "delete"},
    {"ColorSuggestions", "_Toolbar_ColorSuggestions", "colorSuggestions"},
};

// An empty row, written {}, has a null image and so becomes a separator. When shapeClass is set
// the picture is drawn from that class, but image must still be given, because it marks the row as
// a real entry and forms the action's object name.
struct MenuEntry {
  const char* image;  // nullptr = separator
  const char* action;
  const char* titleKey;
  const char* shapeClass = nullptr;
};

// Entries that send a document command directly (the menus' target is the document).
void addDocumentEntries(QMenu* menu, MyDocument* document, const QString& titleImage, const QList<MenuEntry>& entries, const QPalette& palette) {
  // The first action carries only the pop-up's picture and is hidden, so the entries the user sees
  // start at the second one. Code that goes through the menu's actions by index has to count it.
  QAction* title = menu->addAction(MainWindow::interfaceIcon(titleImage, palette), QString());
  title->setVisible(false);
  // The menu can outlive the document; the guarded pointer then reads null and a click does
  // nothing.
  QPointer<MyDocument> doc(document);
  for (const MenuEntry& e : entries) {
    if (!e.image) {
      menu->addSeparator();
      continue;
    }
    const QIcon icon = e.shapeClass ? MainWindow::shapeIcon(QString::fromLatin1(e.shapeClass), palette)
                                    : MainWindow::interfaceIcon(QString::fromLatin1(e.image), palette);
    QAction* a = menu->addAction(icon, Localized(e.titleKey));
    a->setObjectName(QString::fromLatin1(e.image) + QStringLiteral("MenuItem"));
    // The lambda needs its own copy, because the entry it comes from belongs to a list that is
    // gone by the time the user clicks.
    const QByteArray action = e.action;
    // The action is used directly as the method name, without the ResponderChain mapping that the
    // toolbar buttons use. It must therefore match an invokable method of the document that takes
    // one QObject*; the compiler does not check this, and the result of the call is ignored. The
    // clicked entry is passed as the sender.
    QObject::connect(a, &QAction::triggered, menu, [doc, action, a] {
      if (doc) QMetaObject::invokeMethod(doc, action.constData(), Qt::DirectConnection, Q_ARG(QObject*, a));
    });
  }
}
}  // namespace

// Makes a new item on every call, unlike the pop-ups, which are kept in members. No default widget
// is set, so QToolBar creates the button itself and takes text, icon and enabled state from the
// action.
MainWindowCustomViewValidationToolbarItem* MainWindow::toolbarButtonItem(const QString& identifier, const char* labelKey, const QByteArray& action) {
  auto* item = new MainWindowCustomViewValidationToolbarItem(identifier, myDocument(), this);
  item->setText(Localized(labelKey));
  item->setToolTip(Localized(labelKey));
  item->setIcon(interfaceIcon(identifier, palette()));
  // Remembered so that refreshToolbarImages can draw the same picture again in new colours.
  item->setProperty("emblora_imageName", identifier);
  QPointer<MyDocument> doc(myDocument());
  connect(item, &QAction::triggered, this, [doc, item, action] {
    // Actions go through slotNameForAction because an action name need not be a possible method
    // name: "delete", for one, is a C++ keyword.
    if (doc) QMetaObject::invokeMethod(doc, ResponderChain::slotNameForAction(action).constData(), Qt::DirectConnection, Q_ARG(QObject*, item));
  });
  return item;
}

// Here the toolbar shows a button of its own, set as the item's default widget, so text, tooltip
// and icon go on the button. The item owns the button and the button owns the menu, so deleting
// the item releases all three.
MainWindowCustomViewValidationToolbarItem* MainWindow::toolbarPopupItem(const QString& identifier, const char* labelKey, QMenu* menu,
                                                                        const QString& imageName) {
  auto* item = new MainWindowCustomViewValidationToolbarItem(identifier, myDocument(), this);
  item->setText(Localized(labelKey));
  auto* button = new ToolbarPopupButton;
  button->setObjectName(identifier + QStringLiteral("PopupButton"));
  button->setText(Localized(labelKey));
  button->setToolTip(Localized(labelKey));
  button->setIcon(interfaceIcon(imageName, palette()));
  item->setProperty("emblora_imageName", imageName);
  button->setIconSize(QSize(24, 24));
  button->setMinimumSize(42, 27);
  // Setting only the parent would reset the window flags and turn the menu into an ordinary child
  // widget, so its pop-up flags are passed along. The new parent is also what ties the menu's
  // lifetime to the button, as setMenu does not take ownership.
  menu->setParent(button, menu->windowFlags());
  button->setMenu(menu);
  item->setDefaultWidget(button);
  return item;
}

// Looks among the pop-ups first, then among the plain buttons. A pop-up is built on first request
// and stored through its field pointer, so later requests return the same item; a plain button is
// made anew each time. An identifier found in neither table gives null.
MainWindowCustomViewValidationToolbarItem* MainWindow::toolbarItemForItemIdentifier(const QString& identifier) {
  struct PopUp {
    const char* identifier;
    QPointer<MainWindowCustomViewValidationToolbarItem>* field;
    const char* labelKey;
    const char* image;
  };
  const PopUp popUps[] = {{"AddTextPopUp", &m_addTextToolbarItem, "_Toolbar_Text", "AddText"},
                          {"AddShapePopUp", &m_addShapeToolbarItem, "_Toolbar_Shape", "AddRect"},
                          {"Embed", &m_embedToolbarItem, "_Toolbar_Embed", "AddEmbedded"},
                          {"Align", &m_alignToolbarItem, "_Toolbar_Align", "AlignPopUp"},
                          {"Distribute", &m_distributeToolbarItem, "_Toolbar_Distribute", "DistributePopUp"},
                          {"Export", &m_exportToolbarItem, "_Toolbar_Export", "Export"}};
  for (const PopUp& p : popUps) {
    if (identifier != QLatin1String(p.identifier)) continue;
    // The field is a guarded pointer: if the item has been deleted it reads null, and the pop-up
    // is built again.
    if (*p.field) return *p.field;
    const QString id = identifier;
    // Export is the last branch and takes whatever the tests before it did not match, so a new row
    // in the table above also needs its own test here or it would get the export menu.
    QMenu* menu = id == QLatin1String("AddTextPopUp") ? menuForAddTextPopUpButton()
                  : id == QLatin1String("AddShapePopUp") ? menuForAddShapePopUpButton()
                  : id == QLatin1String("Embed")         ? menuForEmbedPopUpButton()
                  : id == QLatin1String("Align")         ? menuForAlignPopUpButton()
                  : id == QLatin1String("Distribute")    ? menuForDistributePopUpButton()
                                                         : menuForExportPopUpButtonWithTopLevelItem(true);
    *p.field = toolbarPopupItem(identifier, p.labelKey, menu, QString::fromLatin1(p.image));
    if (id == QLatin1String("Export")) {
      // Rebuilt every time it opens, so the services listed are current.
      QPointer<QMenu> exportMenu(menu);
      // The same menu object is filled again at each opening, on top of the first filling when it
      // was created, so fillExportMenu has to work on a menu that already has entries.
      connect(menu, &QMenu::aboutToShow, this, [this, exportMenu] {
        if (exportMenu) fillExportMenu(exportMenu, true);
      });
    }
    return *p.field;
  }
  for (const ButtonItem& b : kButtonItems) {
    if (identifier == QLatin1String(b.identifier)) return toolbarButtonItem(identifier, b.labelKey, b.action);
  }
  return nullptr;
}

QMenu* MainWindow::menuForAddTextPopUpButton() {
  auto* menu = new QMenu(this);
  addDocumentEntries(menu, myDocument(), QStringLiteral("AddText"),
                     {{"AddTextMenu", "addText", "_Toolbar_AddText"}, {"AddTextBoxMenu", "addTextBox", "_Toolbar_AddTextBox"}}, palette());
  return menu;
}

// Each shape's picture is the outline of the class in the last column. The first column then
// serves only for the object name, so "AddLineMenu" gives "AddLineMenuMenuItem".
QMenu* MainWindow::menuForAddShapePopUpButton() {
  auto* menu = new QMenu(this);
  addDocumentEntries(menu, myDocument(), QStringLiteral("AddRect"),
                     {{"AddLineMenu", "addLine", "_Toolbar_Line", "ECLineObject"},
                      {},
                      {"AddRectMenu", "addRect", "_Toolbar_AddRect", "ECRectObject"},
                      {"AddStrokedRectMenu", "addStrokedRect", "_Toolbar_AddStrokedRect", "ECStrokedRectObject"},
                      {"AddLoopedRectMenu", "addLoopedRect", "_Toolbar_AddLoopedRect", "ECLoopedRectObject"},
                      {},
                      {"AddTriangleMenu", "addTriangle", "_Toolbar_AddTriangle", "ECTriangleObject"},
                      {"AddStrokedTriangleMenu", "addStrokedTriangle", "_Toolbar_AddStrokedTriangle", "ECStrokedTriangleObject"},
                      {},
                      {"AddEllipseMenu", "addEllipse", "_Toolbar_AddEllipse", "ECEllipseObject"},
                      {"AddStrokedEllipseMenu", "addStrokedEllipse", "_Toolbar_AddStrokedEllipse", "ECStrokedEllipseObject"},
                      {"AddArcMenu", "addArc", "_Toolbar_AddArc", "ECArcObject"},
                      {},
                      {"AddArrowMenu", "addArrow", "_Toolbar_AddArrow", "ECArrowObject"},
                      {},
                      {"AddStarMenu", "addStar", "_Toolbar_AddStar", "ECStarObject"},
                      {"AddAtomMenu", "addAtom", "_Toolbar_AddAtom", "ECAtomObject"},
                      {"AddRadioactiveMenu", "addRadioactive", "_Toolbar_AddRadioactive", "ECRadioactiveObject"},
                      {"AddShineMenu", "addShine", "_Toolbar_AddShine", "ECShineObject"},
                      {"AddFlowerMenu", "addFlower", "_Toolbar_AddFlower", "ECFlowerObject"},
                      {"AddSnowFlakeMenu", "addSnowFlake", "_Toolbar_AddSnowFlake", "ECSnowFlakeObject"},
                      {"AddSpiderWebMenu", "addSpiderWeb", "_Toolbar_AddSpiderWeb", "ECSpiderWebObject"},
                      {"AddWhirlMenu", "addWhirl", "_Toolbar_AddWhirl", "ECWhirlObject"},
                      {"AddDottedCircleMenu", "addDotCircle", "_Toolbar_AddDotCircle", "ECDotCircleObject"},
                      {"AddCogwheelMenu", "addCogwheel", "_Toolbar_AddCogwheel", "ECCogwheelObject"},
                      {"AddRegularConvexMenu", "addRegularConvex", "_Toolbar_AddRegularConvex", "ECRegularConvexObject"},
                      {},
                      {"AddCloudMenu", "addCloud", "_Toolbar_AddCloud", "ECCloudObject"},
                      {"AddCrownMenu", "addCrown", "_Toolbar_AddCrown", "ECCrownObject"},
                      {"AddWaveMenu", "addWave", "_Toolbar_AddWave", "ECWaveObject"}},
                     palette());
  return menu;
}

// Without a class in the row, the first column is also the name of the SVG resource to draw, as in
// the align and distribute menus.
QMenu* MainWindow::menuForEmbedPopUpButton() {
  auto* menu = new QMenu(this);
  addDocumentEntries(menu, myDocument(), QStringLiteral("AddEmbedded"),
                     {{"EmbedAsCopy", "embedAsCopy", "_Toolbar_Embed_EmbedAsCopy"},
                      {"EmbedAsFileLink", "embedAsFileLink", "_Toolbar_Embed_EmbedAsFileLink"},
                      {"EmbedNewEmpty", "embedNewEmpty", "_Toolbar_Embed_EmbedNewEmpty"}},
                     palette());
  return menu;
}

QMenu* MainWindow::menuForAlignPopUpButton() {
  auto* menu = new QMenu(this);
  addDocumentEntries(menu, myDocument(), QStringLiteral("AlignPopUp"),
                     {{"AlignLeft", "alignLeft", "_Toolbar_Align_Left"},
                      {"AlignCenter", "alignCenter", "_Toolbar_Align_Center"},
                      {"AlignRight", "alignRight", "_Toolbar_Align_Right"},
                      {},
                      {"AlignTop", "alignTop", "_Toolbar_Align_Top"},
                      {"AlignMiddle", "alignMiddle", "_Toolbar_Align_Middle"},
                      {"AlignBottom", "alignBottom", "_Toolbar_Align_Bottom"}},
                     palette());
  return menu;
}

QMenu* MainWindow::menuForDistributePopUpButton() {
  auto* menu = new QMenu(this);
  addDocumentEntries(menu, myDocument(), QStringLiteral("DistributePopUp"),
                     {{"DistributeHorizontal", "distributeHorizontal", "_Toolbar_Distribute_Horizontal"},
                      {"DistributeVertical", "distributeVertical", "_Toolbar_Distribute_Vertical"},
                      {"DistributeEvenly", "distributeEvenly", "_Toolbar_Distribute_Evenly"}},
                     palette());
  return menu;
}

// The menu is filled once here. Only the toolbar's pop-up adds refilling on opening, in
// toolbarItemForItemIdentifier; any other caller gets the entries as they were at the time of the
// call.
QMenu* MainWindow::menuForExportPopUpButtonWithTopLevelItem(bool withTopLevelItem) {
  auto* menu = new QMenu(this);
  fillExportMenu(menu, withTopLevelItem);
  return menu;
}

// Runs its body once per window: a second call returns at once, which also keeps the validator
// from being connected twice. Items are added in list order and then validated, so they start in
// the right state.
void MainWindow::buildToolbar() {
  if (m_toolbar) return;
  m_toolbar = new MainWindowToolbar(this);
  addToolBar(Qt::TopToolBarArea, m_toolbar);
  for (const QString& identifier : toolbarDefaultItemIdentifiers()) {
    if (identifier == toolbarFlexibleSpaceItemIdentifier) {
      // QToolBar has no flexible space of its own; an empty widget with an expanding width shares
      // the free room with the other spacers.
      auto* space = new QWidget(m_toolbar);
      space->setObjectName(QStringLiteral("toolbarFlexibleSpace"));
      space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      m_toolbar->addWidget(space);
      continue;
    }
    if (auto* item = toolbarItemForItemIdentifier(identifier)) m_toolbar->addAction(item);
  }
  // From here on each validation pass of the commands also refreshes the toolbar. Without a
  // validator only the first validation below takes place.
  if (CommandValidator* validator = commandValidator()) connect(validator, &CommandValidator::validated, this, &MainWindow::validateToolbarItems);
  validateToolbarItems();
}

// Searches what is really on the toolbar and creates nothing, unlike toolbarItemForItemIdentifier.
// The spacers are plain widget actions, so the cast gives null for them and they are passed over.
// Null also means that the toolbar has not been built yet.
MainWindowCustomViewValidationToolbarItem* MainWindow::toolbarItemOnToolbar(const QString& identifier) const {
  if (!m_toolbar) return nullptr;
  for (QAction* a : m_toolbar->actions()) {
    auto* item = qobject_cast<MainWindowCustomViewValidationToolbarItem*>(a);
    if (item && item->itemIdentifier() == identifier) return item;
  }
  return nullptr;
}

// Null until both the toolbar and its export item exist, so callers need to check before using the
// button as an anchor.
QWidget* MainWindow::exportToolbarButton() const {
  return m_exportToolbarItem && m_toolbar ? m_toolbar->widgetForAction(m_exportToolbarItem) : nullptr;
}

void MainWindow::refreshToolbarImages() {
  if (!m_toolbar) return;
  // The images are drawn in the palette's text colour: a new tint draws them again.
  for (QAction* a : m_toolbar->actions()) {
    auto* item = qobject_cast<MainWindowCustomViewValidationToolbarItem*>(a);
    if (!item) continue;
    const QIcon icon = interfaceIcon(item->property("emblora_imageName").toString(), palette());
    // A pop-up shows the icon of its own button, while a plain item has no default widget and
    // carries the icon itself; setting it in the wrong place would leave the old colours visible.
    if (auto* button = qobject_cast<QToolButton*>(item->defaultWidget())) button->setIcon(icon);
    else item->setIcon(icon);
  }
  m_toolbar->update();
}

void MainWindow::validateToolbarItems() {
  // A validation signal can still arrive while the window is being taken down, when the document
  // should no longer be asked.
  if (!m_toolbar || m_tornDown) return;
  for (QAction* a : m_toolbar->actions()) {
    if (auto* item = qobject_cast<MainWindowCustomViewValidationToolbarItem*>(a)) item->validate();
  }
}

// --- Sharing -----------------------------------------------------------------------------------------------------------

QList<QAction*> MainWindow::menuItemsForPictureSharing(QObject* parent) {
  // The services of the previous call are deleted first. Entries made by that call still refer to
  // them, so they must not be used once this has run again.
  for (const auto& s : m_sharingServices) delete s.data();
  m_sharingServices.clear();
  // The application's export image serves as the sample picture the services are asked about.
  const QImage sample = interfaceIcon(QStringLiteral("Export"), palette()).pixmap(32, 32).toImage();
  // Asking with a small sample lets the menu be filled without rendering the document, which
  // happens only when a service is chosen.
  const QList<SharingService*> services = SharingService::sharingServicesForItems({QVariant::fromValue(sample)}, this);
  // With no service there is no heading either, so the caller can add the result to a menu as it
  // is.
  if (services.isEmpty()) return {};
  QList<QAction*> entries;
  auto* header = new QAction(Localized("_MainWindow_ShareImageMenuItem"), parent);
  header->setEnabled(false);
  entries << header;
  for (SharingService* service : services) {
    m_sharingServices << service;
    auto* a = new QAction(service->image(), service->title(), parent);
    a->setObjectName(QStringLiteral("pictureSharingMenuItem"));
    // Stored as a QObject pointer because performPictureSharingService reads back exactly that
    // type from the entry's data; a pointer stored under another type might not be found.
    a->setData(QVariant::fromValue(static_cast<QObject*>(service)));
    connect(a, &QAction::triggered, this, [this, a] { performPictureSharingService(a); });
    entries << a;
  }
  return entries;
}

// Takes the service from the chosen entry, renders the document, writes the picture as a PNG and
// hands the service the file's address. A missing service or document ends it quietly; a failed
// rendering or a failed write is shown to the user and nothing is shared.
void MainWindow::performPictureSharingService(QObject* sender) {
  auto* entry = qobject_cast<QAction*>(sender);
  auto* service = entry ? qobject_cast<SharingService*>(entry->data().value<QObject*>()) : nullptr;
  MyDocument* doc = myDocument();
  if (!service || !doc) return;
  ECError error;
  const std::optional<QImage> image = doc->renderedImageForOutput(&error);
  if (!image) {
    Alert::presentError(error, this);
    return;
  }
  // Named after the document, in the process's private temporary folder.
  QString name = doc->displayName();
  // A slash would be read as a folder in the path: "Plan 3/4" becomes "Plan 3-4.png". A name of
  // nothing but spaces is replaced by a fixed one.
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  if (name.trimmed().isEmpty()) name = QStringLiteral("Emblora");
  const QString path = ECDocument::urlToTemporaryDirectory().toLocalFile() + QLatin1Char('/') + name + QStringLiteral(".png");
  if (!image->save(path, "PNG")) {
    Alert::presentError(
        ECError::make(MyDocumentErrorDomain, MyDocumentErrorCode::ShareNotWritten, Localized("_MainWindow_ShareFailed"),
                      Localized("_MainWindow_ShareCouldNotWrite")),
        this);
    return;
  }
  // The delegate is set before the service starts, so that the outcome reaches didShareItems or
  // didFailToShareItems. The file is not removed here, because the service is given only its
  // address and may read it later.
  service->setDelegate(this);
  service->performWithItems({QVariant::fromValue(QUrl::fromLocalFile(path))});
}

void MainWindow::performMovieSharingService(QObject*) {}

QWidget* MainWindow::sourceWindowForShareItems(SharingService*, const QVariantList&) { return this; }

void MainWindow::didShareItems(SharingService* service, const QVariantList&) {
  if (service) service->setDelegate(nullptr);
}

// The delegate is released even when the window is being taken down; only the alert, which needs
// this window as its parent, is left out then.
void MainWindow::didFailToShareItems(SharingService* service, const QVariantList&, const QString& reason) {
  if (service) service->setDelegate(nullptr);
  if (m_tornDown) return;
  Alert::presentError(ECError::make(MyDocumentErrorDomain, MyDocumentErrorCode::ShareFailed,
                                    Localized("_MainWindow_ShareFailed"), reason),
                      this);
}
