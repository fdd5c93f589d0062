#include "MainWindow.h"

#include "LayersContentView.h"

#include "BackgroundView.h"
#include "BaseContainerContentView.h"
#include "BaseFloatingWidget.h"
#include "ButtonBar.h"
#include "ContainerView.h"
#include "ECAppearanceHelper.h"
#include "ECDocument.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "EditLabelsSheet.h"
#include "FloatingWindowContainerView.h"
#include "CommandValidator.h"
#include "MenuBuilder.h"
#include "MyDocument.h"
#include "NotificationCenter.h"
#include "PlatformSettings.h"
#include "StructuralValueEditors.h"
#include "TouchBar.h"
#include "UserDefaults.h"
#include "WindowActivity.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

MainWindow::MainWindow(MyDocument* document) : m_document(document) {
  setObjectName(QStringLiteral("MainWindow"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  WindowActivity::setRole(this, WindowActivity::Role::Main);

  // The minimum size follows from the columns and the canvas area made below (updateMinimumSize); the window
  // grows to it then where the screen's share is smaller.
  QScreen* screen = QGuiApplication::primaryScreen();
  resize(initialWindowSizeForScreenSize(screen ? screen->geometry().size() : QSize(1440, 900), minimumSize()));
  if (screen) move(screen->availableGeometry().center() - rect().center());

  new CommandValidator(this);
  buildMenus();
  buildToolbar();
  initSubViewPlacementObserving();
  createContentViews();
  initializeCanvasButtonBar();
  placeTouchBarStrip();
  updateMinimumSize();
  // The View menu turns the strips on and off while windows are open.
  UserDefaults::standardUserDefaults()->observe(PlatformSettings::showTouchBarStrip.key(), this, [this] {
    placeTouchBarStrip();
    layoutCanvasArea();
  });
  initCommandValidation();
  initContextMenus();

  NotificationCenter* center = NotificationCenter::defaultCenter();
  center->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                      [this](const Notification&) { appearanceChanged(true); });
  appearanceChanged(false);
  center->addObserver(ECLabelsEditRequestInObjectsContainerNotificationName, nullptr, this,
                      [this](const Notification& n) { editLabelsRequest(n.object); });

  auto* fullScreen = new QAction(this);
  fullScreen->setObjectName(QStringLiteral("toggleFullScreenAction"));
  fullScreen->setShortcut(QKeySequence::FullScreen);
  fullScreen->setShortcutContext(Qt::WindowShortcut);
  connect(fullScreen, &QAction::triggered, this, [this] { toggleFullScreen(this); });
  addAction(fullScreen);
}

MainWindow::~MainWindow() { teardown(); }

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  m_shownOnce = true;
  // Moved to a screen of another size, the window's minimum size keeps within it.
  if (QWindow* handle = windowHandle())
    connect(handle, &QWindow::screenChanged, this, &MainWindow::updateMinimumSize, Qt::UniqueConnection);
}

QSize MainWindow::initialWindowSizeForScreenSize(const QSize& screen, const QSize& minimum) {
  // Single-precision factors, as the sizes have always been computed.
  int width = int(float(screen.width()) * 0.95f);
  int height = int(float(screen.height()) * 0.85f);
  width = std::max(width, minimum.width());
  height = std::max(height, minimum.height());
  // The caps win over the minimum size.
  return QSize(std::min(width, 1500), std::min(height, 800));
}

MyDocument* MainWindow::myDocument() const { return qobject_cast<MyDocument*>(m_document.data()); }

void MainWindow::buildMenus() { MenuBuilder::buildDocumentWindowMenus(this, myDocument()); }

void MainWindow::setDocument(const ECRef<ECDocument>& document) {
  if (m_tornDown) return;
  // The same document may come again with a new objects container (a revert): the containers then move
  // their registration, so they are told in either case; each ignores what did not change.
  m_coreDocument = document;
  if (m_canvasView) m_canvasView->setDocument(document);
  for (PanelPlacement code : kPanelColumns) {
    if (ContainerView* c = containerViewForPlacement(code)) c->setDocument(document);
  }
  for (FloatingWindowContainerView* f : floatingContainerViews()) f->setDocument(document);
}

ECCanvasRootLayer* MainWindow::canvasRootLayer() const { return m_canvasView ? m_canvasView->canvasRootLayer() : nullptr; }

ContainerView* MainWindow::containerViewForPlacement(PanelPlacement placement) const {
  switch (placement) {
    case PanelPlacement::LeftTop:
      return m_leftTopContainerView;
    case PanelPlacement::LeftBottom:
      return m_leftBottomContainerView;
    case PanelPlacement::RightTop:
      return m_rightTopContainerView;
    case PanelPlacement::RightBottom:
      return m_rightBottomContainerView;
    case PanelPlacement::FloatingWindow:
    case PanelPlacement::NotPlaced:
      return nullptr;
  }
  return nullptr;
}

QList<FloatingWindowContainerView*> MainWindow::floatingContainerViews() const {
  QList<FloatingWindowContainerView*> views;
  for (const auto& f : m_floatingContainerViews) {
    if (f) views.append(f.data());
  }
  return views;
}

BaseContainerContentView* MainWindow::contentViewOfClassName(const QString& className) const {
  QList<ContainerView*> containers;
  for (PanelPlacement code : kPanelColumns) containers.append(containerViewForPlacement(code));
  for (FloatingWindowContainerView* f : floatingContainerViews()) containers.append(f);
  for (ContainerView* c : containers) {
    if (!c) continue;
    for (BaseContainerContentView* v : c->allContentViews()) {
      if (v->contentViewClassName() == className) return v;
    }
  }
  return nullptr;
}

LayersContentView* MainWindow::layersContentView() const {
  return qobject_cast<LayersContentView*>(contentViewOfClassName(QStringLiteral("LayersContentView")));
}

void MainWindow::documentIsDoneLoadingMainWindow() { m_fullyLoaded = true; }

// --- Pasted and dropped content -------------------------------------------------------------------------------

MyDocument* MainWindowCanvasContentTarget::document() const { return m_window ? m_window->myDocument() : nullptr; }

bool MainWindowCanvasContentTarget::addObjectFromFileURL(const QUrl& url, ECError* error) {
  MyDocument* doc = document();
  return doc && doc->addObjectFromFileURL(url, std::nullopt, error);
}

bool MainWindowCanvasContentTarget::addImageWithPlatformImage(const QImage& image, ECError* error) {
  MyDocument* doc = document();
  return doc && doc->addImageWithPlatformImage(image, std::nullopt, error);
}

bool MainWindowCanvasContentTarget::addPDFWithData(const QByteArray& data, ECError* error) {
  MyDocument* doc = document();
  return doc && doc->addPDFWithData(data, std::nullopt, error);
}

bool MainWindowCanvasContentTarget::addTextWithString(const QString& text) {
  MyDocument* doc = document();
  return doc && doc->addTextWithString(text, std::nullopt);
}

// --- Appearance ----------------------------------------------------------------------------------------------

void MainWindow::appearanceChanged(bool fromNotification) {
  if (m_tornDown) return;
  setPalette(ECAppearanceHelper::sharedAppearanceHelper()->appearanceForGeneralTint());
  // The platform's shadow refresh has no counterpart here: the window manager draws the shadow.
  Q_UNUSED(fromNotification);
  updateContentViewForChangedAppearance();
  refreshToolbarImages();
}

void MainWindow::updateContentViewForChangedAppearance() {
  const int tint = ECAppearanceHelper::sharedAppearanceHelper()->generalTint();
  if (tint != 0 && tint != 1) return;
  using M = BackgroundMode;
  const M background = tint == 1 ? M::MaterialAppearanceBased : M::Opaque;
  const M canvasBackground = tint == 1 ? M::OpaqueThreeQuarters : M::Opaque;
  const M containers = tint == 1 ? M::None : M::Controls;
  if (m_backgroundView) m_backgroundView->setBackgroundMode(background);
  if (m_canvasScrollViewBackgroundView) m_canvasScrollViewBackgroundView->setBackgroundMode(canvasBackground);
  for (PanelPlacement code : kPanelColumns) {
    if (ContainerView* c = containerViewForPlacement(code)) c->setBackgroundMode(containers);
  }
  for (FloatingWindowContainerView* f : floatingContainerViews()) f->setBackgroundMode(containers);
}

// --- Validation and requests ------------------------------------------------------------------------------------

std::optional<bool> MainWindow::validateUserInterfaceItem(const QByteArray& action, QAction* item) {
  // The document answers these (the render mode entries take their tick from it).
  if (action == "undo" || action == "redo" || action == "setRenderMode") {
    MyDocument* doc = myDocument();
    return doc ? doc->validateUserInterfaceItem(action, item) : std::optional<bool>(false);
  }
  return validateWindowCommand(action);
}

void MainWindow::editLabelsRequest(const void* container) {
  if (m_tornDown || !m_coreDocument || !container) return;
  ECRef<ECObjectsContainer> own = m_coreDocument->objectsContainerRef();
  if (!own || own.get() != container) return;
  auto* sheet = new EditLabelsSheet(own, m_coreDocument);
  sheet->openAsSheetModalForWindow(this);
}

// --- Full screen ----------------------------------------------------------------------------------------------

void MainWindow::toggleFullScreen(QObject*) {
  if (m_tornDown) return;
  // The window manager sends no "will" notice: this command is where the hooks run.
  if (isFullScreen()) {
    windowWillExitFullScreen();
    showNormal();
  } else {
    windowWillEnterFullScreen();
    showFullScreen();
  }
}

void MainWindow::windowWillEnterFullScreen() { BaseFloatingWidget::closeCurrentlyOpenWidgets(); }

void MainWindow::windowWillExitFullScreen() { BaseFloatingWidget::closeCurrentlyOpenWidgets(); }

// --- Teardown -------------------------------------------------------------------------------------------------

void MainWindow::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  m_modifyingObservation.reset();
  m_document = nullptr;
  m_coreDocument.reset();
  teardownsSubViewPlacementObserving();
  NotificationCenter::defaultCenter()->removeObserver(this);
  // Application-wide senders go on while the widget bases destroy the window (closing it changes the main
  // window); Qt drops connections to this only once those bases are gone.
  ECNotificationCenter::defaultCenter()->removeObserver(this);
  disconnect(WindowActivity::instance(), nullptr, this, nullptr);
  disconnect(QApplication::clipboard(), nullptr, this, nullptr);
  for (PanelPlacement code : kPanelColumns) {
    if (ContainerView* c = containerViewForPlacement(code)) c->teardown();
  }
  for (FloatingWindowContainerView* f : floatingContainerViews()) f->teardown();
  m_floatingContainerViews.clear();
  if (m_canvasView) {
    m_canvasView->setContentTarget(nullptr);
    m_canvasView->teardown();
  }
  if (m_canvasButtonBar) m_canvasButtonBar->teardown();
  // The bar's teardown takes the pop-ups out of its item views without deleting them: the window made them, so
  // it deletes them, or every closed window would leave its two pop-ups behind.
  delete m_zoomPopupButton.data();
  delete m_renderModePopupButton.data();
  if (m_touchBarStrip) m_touchBarStrip->setTouchBar(nullptr);
  for (const auto& service : m_sharingServices) {
    if (service) service->setDelegate(nullptr);
  }
  teardownCanvasButtonBar();
}
