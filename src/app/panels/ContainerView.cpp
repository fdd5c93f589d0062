/*
 * Builds a container's panels from their class names, brings one at a time to the front, and
 * passes on what happens in the document, the canvas layer and the window. Setters leave the old
 * source before joining the new one, and events then reach the panels through forEachContentView,
 * which walks guarded pointers. New class names run the rebuild, which drops the old panels, makes
 * new ones, settles the tab strip and picks the first panel as front view. The m_tornDown flag
 * closes the setters once teardown has begun, so nothing is joined again.
 */
#include "ContainerView.h"

#include "BaseContainerContentView.h"
#include "ContainerViewContentRegistry.h"
#include "ContainerViewContentViewSelectionView.h"
#include "ContainerViewRolloverTargetView.h"
#include "ECDocument.h"
#include "ECLogging.h"
#include "ECMeasurementUnitManager.h"
#include "MainWindow.h"
#include "MeasurementUnitManagerConverter.h"
#include "NotificationCenter.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <cfloat>

namespace {
// The tab strip over the front panel when the container holds two panels or more.
constexpr int kSelectionStripHeight = 32;
}  // namespace

// The layout has to exist before setGeometry, because a resize ends in frameDidChange, which uses
// m_layout without a check. Row 1 alone has stretch, so height beyond the strip goes to the front
// panel.
ContainerView::ContainerView(const QRect& frame, QWidget* parent) : BackgroundView(parent) {
  // The tab strip in the top row, the front panel below it; a rollover target over both.
  m_layout = new QGridLayout(viewForSubViews());
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_layout->setRowStretch(1, 1);
  setGeometry(frame);
}

// In a destructor the virtual call reaches ContainerView::teardown, not a subclass's override; a
// subclass with its own teardown work has to run it from its own destructor.
ContainerView::~ContainerView() { teardown(); }

// --- Set-up -----------------------------------------------------------------------------------------------

MainWindow* ContainerView::containerWindowToObserveForWindowState() const { return m_observedWindow.data(); }

ECCanvasRootLayer* ContainerView::canvasRootLayer() const { return m_canvasRootLayer.data(); }

// A null layer just leaves the current one, and so does any different layer passed after teardown.
void ContainerView::setCanvasRootLayer(ECCanvasRootLayer* layer) {
  if (layer == m_canvasRootLayer) return;
  leaveCanvasRootLayer();
  if (!layer || m_tornDown) return;
  m_canvasRootLayer = layer;
  // Yields null if no shared pointer owns the layer; then nothing is retained and the QPointer
  // alone tells whether the layer still exists.
  m_canvasRootLayerRetain = layer->weak_from_this().lock();
  layer->addDelegate(this);
  // The callback ignores the values it is given and asks the layer for its present state, so the
  // panels hear what holds at the time of the call.
  m_modifyingObservation = ECObservation(layer, QStringLiteral("userIsCurrentlyModifyingObjects"),
                                         [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
                                           if (m_canvasRootLayer) userIsCurrentlyModifyingObjectsDidChange(m_canvasRootLayer->userIsCurrentlyModifyingObjects());
                                         });
}

// The retain is released last: it may be the final reference, and the observation and the delegate
// entry must be gone before the layer can be destroyed.
void ContainerView::leaveCanvasRootLayer() {
  m_modifyingObservation.reset();
  if (ECCanvasRootLayer* layer = m_canvasRootLayer) layer->removeDelegate(this);
  m_canvasRootLayer = nullptr;
  m_canvasRootLayerRetain.reset();
}

void ContainerView::setContainerWindowToObserveForWindowState(MainWindow* window) {
  // After teardown nothing is joined again: the container would be called (and, once freed, called dead).
  if (window == m_observedWindow || m_tornDown) return;
  // Both old registrations end before the window is replaced, so a null window leaves the
  // container observing none.
  for (NotificationObservation& observation : m_windowStateObservations) observation.reset();
  m_observedWindow = window;
  if (!window) return;
  const QWidget* sender = window;
  m_windowStateObservations[0] = NotificationObservation(WindowDidBecomeMainNotification, sender, this, [this](const Notification&) { windowStateDidChange(); });
  m_windowStateObservations[1] = NotificationObservation(WindowDidResignMainNotification, sender, this, [this](const Notification&) { windowStateDidChange(); });
}

// The raw pointer serves only as an identity to compare and is not dereferenced here. The weak
// reference decides whether the container is still alive to be called; if it has gone, there is no
// registration left to remove.
void ContainerView::leaveDocumentContainer() {
  if (m_joinedContainer) {
    if (ECRef<ECObjectsContainer> alive = m_joinedContainerRef.lock()) alive->removeDelegate(this);
  }
  m_joinedContainer = nullptr;
  m_joinedContainerRef.reset();
}

void ContainerView::setDocument(const ECRef<ECDocument>& document) {
  ECRef<ECObjectsContainer> container = document ? document->objectsContainerRef() : nullptr;
  // The same document with the same objects container changes nothing; a document whose container was
  // replaced moves the delegate registration to the new one.
  if (m_tornDown || (document == m_document && container.get() == m_joinedContainer)) return;
  // The converter was built on the manager's raw pointer, so it goes before the manager does.
  m_unitConverter.reset();
  if (m_measurementUnitManager) m_measurementUnitManager->teardown();
  m_measurementUnitManager.reset();
  leaveDocumentContainer();
  m_document = document;
  if (container) {
    container->addDelegate(this);
    m_joinedContainer = container.get();
    m_joinedContainerRef = container;
  }
  if (m_document) {
    m_measurementUnitManager = std::make_unique<ECMeasurementUnitManager>(std::static_pointer_cast<ECObject>(m_document));
    m_unitConverter = std::make_unique<MeasurementUnitManagerConverter>(m_measurementUnitManager.get());
  }
  // The panels are told only once the document, unit manager and converter are all in place, so
  // their hooks can read any of them. Two passes let each panel hear of the document before any
  // hears of the units. Both also run for a null document, when the converter is null.
  forEachContentView([](BaseContainerContentView* v) { v->documentInContainerDidChange(); });
  forEachContentView([](BaseContainerContentView* v) { v->measurementUnitManagerInContainerDidChange(); });
}

void ContainerView::setContentViewClassNames(const QStringList& names) {
  if (m_tornDown) return;
  removeRolloverContentView();
  // The names are not compared with the old ones, so setting the same list again still makes new
  // panels.
  m_classNames = names;
  rebuildAllContentViews();
}

void ContainerView::setUserDataForContentViews(const QVariant& data) {
  if (m_tornDown) return;
  // Stored before the relay, so a panel that asks the container from its hook gets the new data.
  m_userData = data;
  forEachContentView([](BaseContainerContentView* v) { v->userDataChangedInContainerView(); });
}

QList<BaseContainerContentView*> ContainerView::allContentViewsIncludingRolloverContentView() const {
  QList<BaseContainerContentView*> views = m_contentViews;
  if (m_rolloverView) views.append(m_rolloverView.data());
  return views;
}

QList<QPointer<BaseContainerContentView>> ContainerView::guardedContentViewsIncludingRollover() const {
  QList<QPointer<BaseContainerContentView>> views;
  for (BaseContainerContentView* v : m_contentViews) views.append(v);
  if (m_rolloverView) views.append(m_rolloverView);
  return views;
}

PropertyEditorUnitConverter* ContainerView::propertyEditorUnitConverter() const { return m_unitConverter.get(); }

// --- Rebuild and front view ---------------------------------------------------------------------------------

void ContainerView::dropAllContentViews() {
  // The member list is emptied before the teardowns run, so a panel that reaches back into the
  // container finds none of the panels that are going.
  const QList<BaseContainerContentView*> views = m_contentViews;
  m_contentViews.clear();
  // Deleted on a later turn: a hook of one of them may be what is running now.
  for (BaseContainerContentView* v : views) {
    v->teardown();
    v->hide();
    v->deleteLater();
  }
}

void ContainerView::rebuildAllContentViews() {
  m_rebuilding = true;
  // The old front panel leaves through its removal hooks while it is still intact; only then are
  // the panels torn down.
  setCurrentFrontContentView(nullptr);
  dropAllContentViews();
  for (const QString& name : m_classNames) {
    if (!ContainerViewContentRegistry::isRegistered(name)) {
      ECLogging::logFromClassName(QStringLiteral("ContainerView"), ECLogging::Error,
                                  QStringLiteral("Could not find container view content view for class name %1").arg(name));
      continue;
    }
    // A class may decline this container, and is then left out without a log entry. If one of
    // three names is unregistered or declines, two panels remain and the strip still shows.
    if (!ContainerViewContentRegistry::classShouldBeAddedToContainerView(name, this)) continue;
    BaseContainerContentView* view = ContainerViewContentRegistry::createContentView(name, this);
    if (!view) continue;
    view->hide();
    m_contentViews.append(view);
  }
  // Runs after the whole list is built, so a hook can find its sibling panels. The guarded copy
  // covers a hook that removes panels, and a rollover panel is skipped because it was not made by
  // this rebuild.
  for (const QPointer<BaseContainerContentView>& v : guardedContentViewsIncludingRollover()) {
    if (v && v != m_rolloverView) v->didAddToContainerView();
  }
  // The strip first: the front panel comes to front at the height the strip leaves it.
  if (m_contentViews.size() >= 2 && !m_selectionView) {
    m_selectionView = new ContainerViewContentViewSelectionView(QRect(), this, viewForSubViews());
    m_selectionView->setFixedHeight(kSelectionStripHeight);
    m_layout->addWidget(m_selectionView, 0, 0);
    m_selectionView->show();
  } else if (m_contentViews.size() < 2 && m_selectionView) {
    ContainerViewContentViewSelectionView* strip = m_selectionView;
    m_selectionView = nullptr;
    strip->teardown();
    strip->hide();
    m_layout->removeWidget(strip);
    strip->deleteLater();
  }
  setCurrentFrontContentView(m_contentViews.isEmpty() ? nullptr : m_contentViews.first());
  frameDidChange();
  // Cleared before the signal, so a listener that asks for the combined sizes to be announced is
  // not silenced by the flag.
  m_rebuilding = false;
  emit allContentViewsChanged();
}

// Swaps the front panel in a fixed order: the old one gets its will hook, is hidden, leaves the
// layout and gets its did hook, then the new one is placed, shown and told likewise. During the
// old panel's hooks m_frontView still names it; during the new one's it names the new. Passing the
// current front view does nothing and emits nothing.
void ContainerView::setCurrentFrontContentView(BaseContainerContentView* view) {
  if (view == m_frontView) return;
  if (BaseContainerContentView* old = m_frontView) {
    old->willRemoveAsFrontView();
    old->hide();
    m_layout->removeWidget(old);
    old->didRemoveAsFrontView();
  }
  m_frontView = view;
  if (view) {
    if (view->parentWidget() != viewForSubViews()) view->setParent(viewForSubViews());
    // Placed while still hidden: the panel lays out its own subviews as it comes to front (in a container
    // without a size yet, at the size it has).
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // A layout normally passes over hidden widgets. Without this flag frameDidChange would give
    // the still hidden panel no geometry, and willAddAsFrontView would run at a stale size.
    policy.setRetainSizeWhenHidden(true);
    view->setSizePolicy(policy);
    m_layout->addWidget(view, 1, 0);
    if (width() > 0 && height() > 0) frameDidChange();
    view->willAddAsFrontView();
    view->show();
    if (m_selectionView) m_selectionView->raise();
    view->didAddAsFrontView();
  }
  emit currentFrontContentViewChanged();
}

// --- Layout -----------------------------------------------------------------------------------------------

void ContainerView::resizeEvent(QResizeEvent* event) {
  BackgroundView::resizeEvent(event);
  frameDidChange();
}

void ContainerView::frameDidChange() {
  // In the container's own bounds and at once: a hidden container's subviews area hears of no resize.
  m_layout->setGeometry(rect());
}

// --- Sizes ------------------------------------------------------------------------------------------------

namespace {
// Width and height are taken separately, so the result may match no single panel: minimums of 200
// x 300 and 260 x 120 give 260 x 300.
QSizeF largestMinimumSize(const QList<BaseContainerContentView*>& views) {
  QSizeF size(0, 0);
  for (BaseContainerContentView* v : views) {
    const QSizeF m = v->minimumSize();
    size = QSizeF(std::max(size.width(), m.width()), std::max(size.height(), m.height()));
  }
  return size;
}
}  // namespace

QSizeF ContainerView::combinedMinimumSizeOfContentViews() const {
  return largestMinimumSize(allContentViewsIncludingRolloverContentView());
}

QSizeF ContainerView::combinedMinimumSizeOfOwnContentViews() const { return largestMinimumSize(m_contentViews); }

QSizeF ContainerView::combinedMaximumSizeOfContentViews() const {
  QSizeF size(0, 0);
  for (BaseContainerContentView* v : allContentViewsIncludingRolloverContentView()) {
    const QSizeF m = v->maximumSize();
    // A zero component counts as not yet set, so the first panel's value is taken instead of being
    // compared with 0. Maximums of 400 x 600 and 300 x 800 give 300 x 600.
    size.setWidth(size.width() == 0 ? m.width() : std::min(size.width(), m.width()));
    size.setHeight(size.height() == 0 ? m.height() : std::min(size.height(), m.height()));
  }
  return size;
}

QSizeF ContainerView::combinedRequiredHeightForCompleteContentOfContentViewsForWidth(int width) const {
  QSizeF size(0, 0);
  for (BaseContainerContentView* v : allContentViewsIncludingRolloverContentView()) {
    const QSizeF m = v->requiredSizeForCompleteContentForWidth(width);
    size = QSizeF(std::max(size.width(), m.width()), std::max(size.height(), m.height()));
  }
  return size;
}

void ContainerView::updateForChangedMinimumMaximumCompleteContentSizes() {
  // Outside a rebuild the three signals go out without checking whether a size really differs, so
  // listeners have to read the sizes again themselves.
  if (m_rebuilding) return;
  emit combinedMinimumSizeOfContentViewsChanged();
  emit combinedMaximumSizeOfContentViewsChanged();
  emit combinedRequiredSizeForCompleteContentOfContentViewsChanged();
}

QWidget* ContainerView::defaultViewToMakeFirstResponderInWindow() const {
  return m_observedWindow ? m_observedWindow->canvasView() : nullptr;
}

QWidget* ContainerView::windowToDisplaySheets() const { return window(); }

// --- Relayed events ---------------------------------------------------------------------------------------

void ContainerView::objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) {
  forEachContentView([&objects](BaseContainerContentView* v) { v->objectsDidChange(objects); });
}

void ContainerView::selectedObjectsDidChange() {
  forEachContentView([](BaseContainerContentView* v) { v->selectedObjectsDidChange(); });
}

void ContainerView::canvasRootLayerDidEnterSingleObjectToolMode(ECCanvasRootLayer*) {
  forEachContentView([](BaseContainerContentView* v) { v->canvasDidEnterSingleObjectToolsMode(); });
}

void ContainerView::canvasRootLayerDidExitSingleObjectToolMode(ECCanvasRootLayer*) {
  forEachContentView([](BaseContainerContentView* v) { v->canvasDidExitSingleObjectToolsMode(); });
}

void ContainerView::userIsCurrentlyModifyingObjectsDidChange(bool modifying) {
  // One flag becomes two hooks: true tells the panels that a change begins, false that it has
  // ended.
  if (modifying) forEachContentView([](BaseContainerContentView* v) { v->userDidBeginChangingObjects(); });
  else forEachContentView([](BaseContainerContentView* v) { v->userDidEndChangingObjects(); });
}

void ContainerView::windowStateDidChange() {
  forEachContentView([](BaseContainerContentView* v) { v->windowStateDidChange(); });
}

void ContainerView::principalBackgroundColorDidChange() {
  BackgroundView::principalBackgroundColorDidChange();
  forEachContentView([](BaseContainerContentView* v) { v->principalBackgroundColorDidChange(); });
}

// --- Teardown ---------------------------------------------------------------------------------------------

void ContainerView::teardown() {
  if (m_tornDown) return;
  // Set before anything is undone, so a hook that calls a setter from within the teardown joins
  // nothing new, and a second call returns at once.
  m_tornDown = true;
  teardownRolloverContentView();
  NotificationCenter::defaultCenter()->removeObserver(this);
  for (NotificationObservation& observation : m_windowStateObservations) observation.reset();
  m_observedWindow = nullptr;
  m_userData = QVariant();
  if (ContainerViewContentViewSelectionView* strip = m_selectionView) {
    m_selectionView = nullptr;
    strip->teardown();
    strip->hide();
    strip->deleteLater();
  }
  leaveDocumentContainer();
  m_document.reset();
  leaveCanvasRootLayer();
  m_classNames.clear();
  // Done here rather than through setCurrentFrontContentView, so no change signal is emitted.
  // Unlike in an ordinary switch, the panel's hooks already find no front view, and the
  // container's document, layer and window are gone too.
  if (BaseContainerContentView* front = m_frontView) {
    m_frontView = nullptr;
    front->willRemoveAsFrontView();
    front->hide();
    front->didRemoveAsFrontView();
  }
  dropAllContentViews();
  // The units outlast the panels' teardown, since panels may have handed the converter's raw
  // pointer to their property editors. The converter again goes before its manager.
  m_unitConverter.reset();
  if (m_measurementUnitManager) m_measurementUnitManager->teardown();
  m_measurementUnitManager.reset();
}
