/*
 * Runs the window in which a configurable preset is shown, adjusted and turned into a document.
 * open() builds the views, createPreset() makes the preset and puts its container on the canvas,
 * and the preset calls back through its delegate when a point is clicked or clip art is wanted.
 * Both callbacks can open a floating widget over the canvas whose result goes to the preset.
 * Discard, a successful Create and the window's own close all end in windowWillClose(), which
 * takes the controller off the open list and schedules its deletion.
 */
#include "ConfigurableObjectsContainerPresetWindowController.h"

#include "CanvasView.h"
#include "ContainerView.h"
#include "ContainerViewWidget.h"
#include "DocumentController.h"
#include "ECAppearanceHelper.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "Localized.h"
#include "NotificationCenter.h"
#include "PropertyEditorView.h"
#include "SelectClipartObjectToolsModeContentView.h"
#include "StartupWindowController.h"
#include "StartupWindowControllerSectionDocuments.h"
#include "WindowActivity.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Holds plain pointers and owns nothing: open() adds a controller, and both windowWillClose() and
// the destructor take it out, so no entry outlives its object.
QList<ConfigurableObjectsContainerPresetWindowController*>& openList() {
  static QList<ConfigurableObjectsContainerPresetWindowController*> list;
  return list;
}
}  // namespace

// The window: its close runs the controller's closing; a resize zooms the canvas once it has settled.
class ConfigurableObjectsContainerPresetWindow : public QWidget {
 public:
  explicit ConfigurableObjectsContainerPresetWindow(ConfigurableObjectsContainerPresetWindowController* controller)
      : m_controller(controller) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    // The QPointer turns null once the controller is gone, and windowWillClose() ignores a
    // repeated call, so a second close event does no harm.
    if (m_controller) m_controller->windowWillClose();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // A window system reports a live resize as a stream of sizes; its end is the first quiet 150 ms.
    if (m_controller && m_controller->m_resizeDebounce) m_controller->m_resizeDebounce->start();
  }

 private:
  QPointer<ConfigurableObjectsContainerPresetWindowController> m_controller;
};

void ConfigurableObjectsContainerPresetWindowControllerBottomBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool active = window()->isActiveWindow();
  auto* appearance = ECAppearanceHelper::sharedAppearanceHelper();
  p.fillRect(rect(), appearance->emphasizedBackgroundColor(active));
  p.fillRect(QRectF(0, 0, width(), 1), appearance->backgroundSeparatorColor(active));
}

ConfigurableObjectsContainerPresetWindowController::ConfigurableObjectsContainerPresetWindowController(
    const ECClassInfo* presetClass)
    : m_presetClass(presetClass) {}

// Cuts the links back to this object before it goes. The preset is reference counted and an open
// point editor may still hold it, so its delegate must be cleared or a later callback would reach
// a dead controller. The canvas view is a child of the window, so its document is detached before
// the window is deleted.
ConfigurableObjectsContainerPresetWindowController::~ConfigurableObjectsContainerPresetWindowController() {
  openList().removeOne(this);
  NotificationCenter::defaultCenter()->removeObserver(this);
  if (m_canvasView) m_canvasView->canvasRootLayer()->setDocument(nullptr);
  if (m_preset) m_preset->setDelegate(nullptr);
  delete m_window;
}

QList<ConfigurableObjectsContainerPresetWindowController*>
ConfigurableObjectsContainerPresetWindowController::openControllers() {
  return openList();
}

void ConfigurableObjectsContainerPresetWindowController::open() {
  // A second call while open would list the controller twice, and without a class there is no
  // preset to create.
  if (m_isOpen || !m_presetClass) return;
  if (!m_window) createViews();
  openList() << this;
  m_isOpen = true;
  if (QScreen* screen = m_window->screen()) {
    const QRect available = screen->availableGeometry();
    // Uses the width createViews() has just fitted. A 760 by 560 window in an available area of
    // 1920 by 1040 at the origin, whose centre is (959, 519), goes to (579, 239).
    m_window->move(available.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
  }
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  // createPreset() fitted the zoom before the window took its final width, so it has to be fitted
  // again.
  zoomToFit();
  // The start-up window steps aside; hiding it on purpose does not count as the user closing it.
  StartupWindowController::sharedStartupWindowController()->hide();
}

void ConfigurableObjectsContainerPresetWindowController::createViews() {
  auto* window = new ConfigurableObjectsContainerPresetWindow(this);
  window->setObjectName(QStringLiteral("ConfigurableObjectsContainerPresetWindow"));
  // Closing only hides the window. The destructor deletes it, so m_canvasView stays valid for the
  // calls made between the close and the deletion.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setMinimumSize(560, 420);
  window->resize(760, 560);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  StartupWindowController::addApplicationMenus(window, layout);
  m_canvasView = new CanvasView(window);
  layout->addWidget(m_canvasView, 1);
  m_canvasView->canvasRootLayer()->setContentViewSpacing(8.0f);
  m_canvasView->canvasRootLayer()->setProvidesAdditionalEdgeInsetsForContent(false);
  m_canvasView->canvasRootLayer()->setIsUserEditible(false);

  auto* bar = new ConfigurableObjectsContainerPresetWindowControllerBottomBar(window);
  bar->setFixedHeight(48);
  auto* buttons = new QHBoxLayout(bar);
  buttons->setContentsMargins(12, 8, 12, 8);
  auto* reset = new QPushButton(Localized("_PresetWindow_Reset"), bar);
  reset->setObjectName(QStringLiteral("Reset"));
  auto* discard = new QPushButton(Localized("_PresetWindow_Discard"), bar);
  discard->setObjectName(QStringLiteral("Discard"));
  auto* create = new QPushButton(Localized("_PresetWindow_Create"), bar);
  create->setObjectName(QStringLiteral("Create"));
  create->setDefault(true);
  buttons->addWidget(reset);
  buttons->addStretch(1);
  buttons->addWidget(discard);
  buttons->addWidget(create);
  connect(reset, &QPushButton::clicked, this, [this] { this->reset(); });
  connect(discard, &QPushButton::clicked, this, [this] { this->discard(); });
  connect(create, &QPushButton::clicked, this, [this] { createDocument(); });
  layout->addWidget(bar);
  WindowActivity::setRole(window, WindowActivity::Role::Main);
  // Must be set before createPreset(), which puts the preset's title on m_window and its document
  // into m_canvasView.
  m_window = window;

  m_resizeDebounce = new QTimer(this);
  m_resizeDebounce->setSingleShot(true);
  m_resizeDebounce->setInterval(150);
  connect(m_resizeDebounce, &QTimer::timeout, this, [this] { zoomToFit(); });

  createPreset();

  // The window takes the design's proportions, within its minimum width and the screen.
  const QScreen* screen = window->screen();
  window->resize(fittedWindowWidth(m_preset->objectsContainer()->size(), m_canvasView->size(), window->width(),
                                   window->minimumWidth(), screen ? screen->geometry().width() : 0),
                 window->height());

  auto applyAppearance = [window] {
    window->setPalette(ECAppearanceHelper::sharedAppearanceHelper()->appearanceForGeneralTint());
  };
  // Registered with the controller as observer, so the destructor's removeObserver(this) also
  // drops the captured window pointer.
  NotificationCenter::defaultCenter()->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr,
                                                   this, [applyAppearance](const Notification&) { applyAppearance(); });
  // The notification tells of changes only; the tint already in force is applied here.
  applyAppearance();
}

// Finds the canvas view width that matches the canvas's aspect at the present height, then adds
// what the window has beyond the view. A 600 by 300 canvas in a 760 by 400 view has aspect 2 and
// wants 800, so a 760 wide window becomes 800 + 760 - 760 = 800.
int ConfigurableObjectsContainerPresetWindowController::fittedWindowWidth(const QSizeF& canvasSize,
                                                                          const QSize& canvasViewSize, int windowWidth,
                                                                          int minimumWidth, int screenWidth) {
  const float aspect = canvasSize.height() > 0 ? float(canvasSize.width() / canvasSize.height()) : 1.0f;
  const float wanted = float(aspect * float(canvasViewSize.height()));
  int width = int(wanted) + windowWidth - canvasViewSize.width();
  width = std::max(width, minimumWidth);
  // Applied after the minimum, so the screen wins: a 500 wide screen returns 476 even with a
  // minimum of 560. A width of 0 means the screen is unknown and sets no limit.
  if (screenWidth > 0 && width > screenWidth - 24) width = screenWidth - 24;
  return width;
}

void ConfigurableObjectsContainerPresetWindowController::createPreset() {
  // Reset comes here too, with a preset already in place. The old one may live on in an open
  // editor, so it must stop reporting to this controller.
  if (m_preset) m_preset->setDelegate(nullptr);
  // The point belonged to the old preset; keeping it would place the clip-art chooser by a design
  // no longer shown.
  m_lastClicked.reset();
  BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
  m_preset = ECBaseConfigurableObjectsContainerPreset::createPreset(*m_presetClass);
  if (!m_preset) return;
  m_preset->setDelegate(this);
  const auto container = m_preset->objectsContainer();
  container->setShowRulers(false);
  container->setShowRulerGuides(false);
  container->setClipsToBounds(true);
  // The canvas layer takes a document, not a bare container, so the preset's container is wrapped
  // in a fresh one.
  auto document = std::make_shared<ECDocument>();
  document->setObjectsContainer(container);
  ECCanvasRootLayer* layer = m_canvasView->canvasRootLayer();
  layer->setDocument(document);
  // The layer is kept across resets, so the earlier preset's overlays have to go before the new
  // points are added, or both sets would remain.
  layer->removeAllCustomOverlayLayers();
  m_preset->addPointsOfInterestToCanvasRootLayer(layer);
  m_window->setWindowTitle(QStringLiteral("%1 - %2").arg(m_preset->categoryName(), m_preset->title()));
  zoomToFit();
}

void ConfigurableObjectsContainerPresetWindowController::zoomToFit() {
  if (!m_canvasView) return;
  m_canvasView->canvasZoomSizeToFit();
  emit canvasZoomFitted();
}

QPointF ConfigurableObjectsContainerPresetWindowController::clipartChooserPoint() const {
  if (!m_canvasView || !m_preset) return {};
  const QSizeF size = m_preset->objectsContainer()->size();
  // Without a click the middle of the canvas is used: a 600 by 400 canvas gives (300, 200) in
  // canvas coordinates, which is then converted for the view.
  const QPointF canvasPoint =
      m_lastClicked ? m_lastClicked->pointInCanvas() : QPointF(size.width() / 2, size.height() / 2);
  return m_canvasView->canvasRootLayer()->convertPointFromCanvasCoordinatesToRootLayer(canvasPoint);
}

void ConfigurableObjectsContainerPresetWindowController::
    configurableObjectsContainerPresetPointOfInterestHasBeenClicked(ECBaseConfigurableObjectsContainerPreset*,
                                                                    const ECPresetPointOfInterestRef& point) {
  // Stored before the early return below, because clipartChooserPoint() reads it when the clip-art
  // request arrives.
  m_lastClicked = point;
  BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
  if (point->requestsClipart()) return;  // its request for a symbol follows
  const QPointF at =
      m_canvasView->canvasRootLayer()->convertPointFromCanvasCoordinatesToRootLayer(point->pointInCanvas());
  auto* widget = new ConfigurableObjectsContainerPresetWindowPointOfInterestWidget(m_preset, point);
  // No pointer to the widget is kept here, so it has to delete itself once closed.
  widget->setDeletesItselfAfterClosing(true);
  widget->showAtPoint(at, m_canvasView);
}

void ConfigurableObjectsContainerPresetWindowController::configurableObjectsContainerPresetRequestsClipart(
    ECBaseConfigurableObjectsContainerPreset*) {
  BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
  // The callback holds a QPointer, so a path chosen after the controller is gone is dropped.
  const QVariantMap userData = SelectClipartObjectToolsModeContentView::userDataForClipartPathCallback(
      this, [self = QPointer<ConfigurableObjectsContainerPresetWindowController>(this)](const QPainterPath& path) {
        if (self) self->didSelectClipartPath(path);
      });
  auto* widget = new ContainerViewWidget(QStringLiteral("SelectClipartObjectToolsModeContentView"),
                                         m_canvasView->canvasRootLayer(), userData);
  widget->setDeletesItselfAfterClosing(true);
  widget->showAtPoint(clipartChooserPoint(), m_canvasView);
}

void ConfigurableObjectsContainerPresetWindowController::didSelectClipartPath(const QPainterPath& path) {
  if (m_preset) m_preset->delegateDidSelectClipart(path);
}

void ConfigurableObjectsContainerPresetWindowController::createDocument(QObject*) {
  if (!m_preset) return;
  // The document is opened before the window closes, because windowWillClose() brings the start-up
  // window back when it finds no documents. If opening fails, the window stays with the design as
  // it was.
  if (openUntitledDocumentWithCopyOfContainer(m_preset->objectsContainer(), m_preset->title())) m_window->close();
}

void ConfigurableObjectsContainerPresetWindowController::discard(QObject*) {
  if (m_window) m_window->close();
}

void ConfigurableObjectsContainerPresetWindowController::reset(QObject*) { createPreset(); }

void ConfigurableObjectsContainerPresetWindowController::windowWillClose() {
  // A close event can reach a window that is already hidden; the flag lets the steps below run
  // once.
  if (!m_isOpen) return;
  m_isOpen = false;
  openList().removeOne(this);
  BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
  // This runs inside the window's own closeEvent() and the destructor deletes that window, so the
  // deletion has to wait for the event loop.
  deleteLater();
  auto* controller = DocumentController::sharedDocumentController();
  if (controller && controller->documents().isEmpty()) StartupWindowController::sharedStartupWindowController()->show();
}

// ---- the point's editor ----

ConfigurableObjectsContainerPresetWindowPointOfInterestWidget::
    ConfigurableObjectsContainerPresetWindowPointOfInterestWidget(
        const ECRef<ECBaseConfigurableObjectsContainerPreset>& preset, const ECPresetPointOfInterestRef& point)
    : m_preset(preset), m_point(point) {
  setDoNotForceCloseWidgetIfOtherWidgetWillOpen(true);
  m_editor = new PropertyEditorView;
  m_editor->setObjectName(QStringLiteral("propertyEditorView"));
  m_editor->setVibrancyEnabled(true);
  m_editor->resize(375, 100);
  m_editor->rebuildForValueDescriptionProperties(m_preset->propertyEditDictionariesForPointOfInterest(m_point),
                                                 m_preset, false);
  setContentView(m_editor);
  // The height depends on the width and on the rows, so it is asked for at 375 after the rebuild.
  // A required height of 210.5 is cut to 210 and gives 250.
  resizeToSize(QSizeF(375, int(m_editor->requiredHeightForWidth(375)) + 40));
}

void ConfigurableObjectsContainerPresetWindowPointOfInterestWidget::widgetDidOpen() {
  BaseFloatingWidget::widgetDidOpen();
  m_editor->propertyEditorViewDidBecomeVisible();
}
