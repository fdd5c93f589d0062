// The document window's view tree and its structure update: which panel goes into which container or
// floating window, the columns' widths and the layouts of the canvas area.

#include "BackgroundView.h"
#include "ButtonBar.h"
#include "CanvasView.h"
#include "ContainerView.h"
#include "EdgeToEdgeLayout.h"
#include "FloatingWindowContainerView.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "ShellSettings.h"

#include <QComboBox>
#include <QEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kButtonBarHeight = 32;
}

void MainWindow::createContentViews() {
  if (!m_backgroundView) {
    m_backgroundView = new BackgroundView(this);
    m_backgroundView->setObjectName(QStringLiteral("backgroundView"));
    setCentralWidget(m_backgroundView);
    m_backgroundView->viewForSubViews()->installEventFilter(this);
  }
  if (!m_outerSplitView) {
    m_outerSplitView = new MainWindowSplitView(true, m_backgroundView->viewForSubViews());
    m_outerSplitView->setObjectName(QStringLiteral("outerSplitView"));
    m_outerSplitView->setDelegate(this);
    EdgeToEdgeLayout::fill(m_backgroundView->viewForSubViews(), m_outerSplitView);
  }
  if (!m_canvasOuterContainerView) {
    m_canvasOuterContainerView = new QWidget(m_outerSplitView);
    m_canvasOuterContainerView->setObjectName(QStringLiteral("canvasOuterContainerView"));
    // The scroll background takes what the button bar (and the Touch Bar strip when it shows) leave above.
    EdgeToEdgeLayout::column(m_canvasOuterContainerView);
    m_canvasOuterContainerView->installEventFilter(this);
  }
  if (!m_canvasScrollViewBackgroundView) {
    m_canvasScrollViewBackgroundView = new BackgroundView(m_canvasOuterContainerView);
    m_canvasScrollViewBackgroundView->setObjectName(QStringLiteral("canvasScrollViewBackgroundView"));
    EdgeToEdgeLayout::addRest(static_cast<QBoxLayout*>(m_canvasOuterContainerView->layout()),
                              m_canvasScrollViewBackgroundView);
  }
  if (!m_canvasView) {
    m_canvasView = new CanvasView(m_canvasScrollViewBackgroundView->viewForSubViews());
    m_canvasView->setObjectName(QStringLiteral("canvasView"));
    m_canvasView->setMainWindow(this);
    EdgeToEdgeLayout::fill(m_canvasScrollViewBackgroundView->viewForSubViews(), m_canvasView);
    m_canvasContentTarget = std::make_unique<MainWindowCanvasContentTarget>(this);
    m_canvasView->setContentTarget(m_canvasContentTarget.get());
  }
  if (!m_canvasButtonBar) {
    m_canvasButtonBar = new ButtonBar(m_canvasOuterContainerView);
    m_canvasButtonBar->setObjectName(QStringLiteral("canvasButtonBar"));
    m_canvasButtonBar->setDrawsTopSeparator(true);
    m_canvasButtonBar->setBackgroundMode(ButtonBarBackground::Opaque);
    m_canvasButtonBar->setFixedHeight(kButtonBarHeight);
    m_canvasOuterContainerView->layout()->addWidget(m_canvasButtonBar);
  }
  if (!m_leftSideSplitView) {
    m_leftSideSplitView = new MainWindowSplitView(false, m_outerSplitView);
    m_leftSideSplitView->setObjectName(QStringLiteral("leftSideSplitView"));
    m_leftSideSplitView->setDelegate(this);
    m_leftSideSplitView->hide();
  }
  if (!m_rightSideSplitView) {
    m_rightSideSplitView = new MainWindowSplitView(false, m_outerSplitView);
    m_rightSideSplitView->setObjectName(QStringLiteral("rightSideSplitView"));
    m_rightSideSplitView->setDelegate(this);
    m_rightSideSplitView->hide();
  }
  const struct {
    QPointer<ContainerView>* field;
    MainWindowSplitView* split;
    const char* name;
  } places[] = {{&m_leftTopContainerView, m_leftSideSplitView, "leftTopContainerView"},
               {&m_leftBottomContainerView, m_leftSideSplitView, "leftBottomContainerView"},
               {&m_rightTopContainerView, m_rightSideSplitView, "rightTopContainerView"},
               {&m_rightBottomContainerView, m_rightSideSplitView, "rightBottomContainerView"}};
  for (const auto& slot : places) {
    if (*slot.field) continue;
    auto* container = new ContainerView(QRect(), slot.split);
    container->setObjectName(QString::fromLatin1(slot.name));
    container->setCanvasRootLayer(canvasRootLayer());
    container->setContainerWindowToObserveForWindowState(this);
    container->hide();
    *slot.field = container;
  }
  // The central widget gets its size from the window's layout; settle it so the first structure update
  // works with the real content bounds.
  if (layout()) layout()->activate();
  updateContentViewStructure();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Before the first show the content area had a placeholder size: the columns take their widths from the
  // settings again at the real size, rather than keeping what a tiny area squeezed them to.
  if (event->type() == QEvent::Resize && !m_shownOnce && m_backgroundView &&
      watched == m_backgroundView->viewForSubViews() && m_outerSplitView)
    updateContentViewStructure();
  // The pop-ups of the button bar take their own size when first shown, the Touch Bar strip with its
  // items: the canvas area's minimum follows.
  const bool popUpResized = event->type() == QEvent::Resize && watched &&
                            (watched == m_zoomPopupButton || watched == m_renderModePopupButton);
  if (popUpResized || (event->type() == QEvent::LayoutRequest && watched == m_canvasOuterContainerView))
    updateMinimumSize();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::layoutCanvasArea() {
  if (!m_canvasOuterContainerView) return;
  // The strip follows the setting by itself too, but a strip made after this observer hears of it later:
  // the canvas area takes its new size now, not on a later turn.
  if (m_touchBarStrip) m_touchBarStrip->setVisible(TouchBarStrip::isShownBySetting());
  m_canvasOuterContainerView->layout()->activate();
  updateMinimumSize();
}

bool MainWindow::isPlaced(const ContainerView* container, const MainWindowSplitView* split) const {
  return container && split && split->hasArrangedSubview(container);
}

// --- Minimum size ---------------------------------------------------------------------------------------------

int MainWindow::paneMinimumHeight(const ContainerView* container) {
  return int(std::ceil(container->combinedMinimumSizeOfOwnContentViews().height()));
}

QSize MainWindow::columnMinimumSize(const ContainerView* top, const ContainerView* bottom) const {
  QSize size(0, 0);
  int panes = 0;
  for (const ContainerView* c : {top, bottom}) {
    if (!c || c->allContentViews().isEmpty()) continue;
    size.setWidth(std::max(size.width(), int(std::ceil(c->combinedMinimumSizeOfOwnContentViews().width()))));
    size.rheight() += paneMinimumHeight(c);
    ++panes;
  }
  if (panes == 2) size.rheight() += m_leftSideSplitView->dividerThickness();
  return size;
}

QSize MainWindow::canvasAreaMinimumSize() const {
  if (!m_canvasOuterContainerView) return QSize(0, 0);
  // The button bar's fixed height and the strip's size when it shows.
  const QSize strips = m_canvasOuterContainerView->layout()->minimumSize();
  const int bar = m_canvasButtonBar ? int(std::ceil(m_canvasButtonBar->condensedWidth())) : 0;
  return QSize(std::max({canvasViewMinimumSize.width(), bar, strips.width()}),
               canvasViewMinimumSize.height() + strips.height());
}

QSize MainWindow::minimumContentSize() const {
  if (!m_outerSplitView) return QSize(0, 0);
  const QSize canvas = canvasAreaMinimumSize();
  QSize size = canvas;
  for (const QSize column : {columnMinimumSize(m_leftTopContainerView, m_leftBottomContainerView),
                             columnMinimumSize(m_rightTopContainerView, m_rightBottomContainerView)}) {
    if (column.isEmpty()) continue;
    size.rwidth() += m_outerSplitView->dividerThickness() + column.width();
    size.setHeight(std::max(size.height(), column.height()));
  }
  return size;
}

void MainWindow::updateMinimumSize() {
  if (m_tornDown || !m_backgroundView) return;
  const QSize minimum = minimumContentSize();
  const QSize room = screen() ? screen()->availableGeometry().size() : QSize();
  if (minimum == m_contentMinimum && room == m_screenRoom) return;
  m_contentMinimum = minimum;
  m_screenRoom = room;
  // A screen smaller than the whole window still holds it: the panes and the canvas area then squeeze. What
  // the window lays out besides the content area (menu bar, toolbar) comes off the screen's room first.
  QSize content = minimum;
  if (room.isValid()) {
    const QSize besides = (size() - m_backgroundView->size()).expandedTo(QSize(0, 0));
    content = content.boundedTo((room - besides).expandedTo(QSize(0, 0)));
  }
  m_backgroundView->setMinimumSize(content);
  // The window's own layout adds the menu bar and the toolbar and sets the sum as the window's minimum,
  // now rather than at the next event turn, so a frame restored or a size read right after is bound by it.
  if (layout()) {
    layout()->invalidate();
    layout()->activate();
  }
}

int MainWindow::columnWidth(ContainerView* top, ContainerView* bottom, int width) const {
  int w = width;
  // Each clamp only for a container with panels; the bottom container's limits win a conflict.
  for (ContainerView* c : {top, bottom}) {
    if (c->allContentViews().isEmpty()) continue;
    w = std::min(w, int(std::min(c->combinedMaximumSizeOfContentViews().width(), 1.0e6)));
    w = std::max(w, int(c->combinedMinimumSizeOfContentViews().width()));
  }
  return w;
}

void MainWindow::fillColumn(MainWindowSplitView* split, ContainerView* top, ContainerView* bottom,
                            const AppSetting& topShare, int height) {
  const bool hasTop = !top->allContentViews().isEmpty();
  const bool hasBottom = !bottom->allContentViews().isEmpty();
  top->hide();
  bottom->hide();
  if (hasTop && hasBottom) {
    // A share from the settings file is outside data: only a real fraction is taken.
    const double share = topShare.doubleValue();
    int t = int(float(share) * float(height));
    const int topMinimum = int(top->combinedMinimumSizeOfContentViews().height());
    const int bottomMinimum = int(bottom->combinedMinimumSizeOfContentViews().height());
    if (topMinimum > t) t = topMinimum;
    else if (height - t < bottomMinimum) t = height - bottomMinimum;
    split->addSubview(top, t);
    split->addSubview(bottom, height - t);
  } else if (hasTop) {
    split->addSubview(top, height);
  } else if (hasBottom) {
    split->addSubview(bottom, height);
  }
}

void MainWindow::updateContentViewStructure() {
  if (m_tornDown || !m_outerSplitView) return;
  ++m_structureUpdates;
  m_outerSplitView->removeAllSubviews();

  QStringList lists[6];
  for (const QString& name : subViewPlacementPossibleClassNames()) {
    const PanelPlacement code = subViewPlacementForSubViewClassName(name);
    lists[int(code)].append(name);
    m_lastUsedPlacements.insert(subViewPlacementKeyForPreferencesForSubViewClassName(name), code);
  }

  for (FloatingWindowContainerView* f : floatingContainerViews()) f->teardown();
  m_floatingContainerViews.clear();
  MyDocument* doc = myDocument();
  for (const QString& name : lists[int(PanelPlacement::FloatingWindow)]) {
    auto* floating = new FloatingWindowContainerView();
    floating->setDocument(m_coreDocument);
    floating->setCanvasRootLayer(canvasRootLayer());
    floating->setContainerWindowToObserveForWindowState(this);
    floating->setContentViewClassNames({name});
    floating->setInitialWindowPositionForName(doc ? doc->displayName() : QString());
    floating->setBackgroundMode(m_leftTopContainerView->backgroundMode());
    floating->updateWindowVisibility();
    m_floatingContainerViews.append(floating);
  }

  for (PanelPlacement code : kPanelColumns) containerViewForPlacement(code)->setContentViewClassNames(lists[int(code)]);
  // Columns that come or go change the least room the window needs: it grows first when it has less.
  updateMinimumSize();

  const bool hasLeft = !m_leftTopContainerView->allContentViews().isEmpty() || !m_leftBottomContainerView->allContentViews().isEmpty();
  const bool hasRight = !m_rightTopContainerView->allContentViews().isEmpty() || !m_rightBottomContainerView->allContentViews().isEmpty();

  const int left = hasLeft ? columnWidth(m_leftTopContainerView, m_leftBottomContainerView,
                                         int(ShellSettings::leftColumnWidth.integerValue()))
                           : 0;
  // The canvas gives way to the right column as it is finally wide, after its panels' limits.
  const int right = hasRight ? columnWidth(m_rightTopContainerView, m_rightBottomContainerView,
                                           int(ShellSettings::rightColumnWidth.integerValue()))
                             : 0;

  const QRect b = m_backgroundView->viewForSubViews()->rect();
  // The outer split fills the content area by its layout: settled first, so the lengths below fit it.
  m_backgroundView->viewForSubViews()->layout()->activate();
  const int w = b.width();
  const int h = b.height();

  m_leftSideSplitView->removeAllSubviews();
  m_rightSideSplitView->removeAllSubviews();
  m_leftSideSplitView->hide();
  m_rightSideSplitView->hide();
  // Each column gets its panes while it is hidden; its first resize on showing fits them to its height.
  if (hasLeft) {
    fillColumn(m_leftSideSplitView, m_leftTopContainerView, m_leftBottomContainerView,
               ShellSettings::leftColumnTopShare, h);
    m_outerSplitView->addSubview(m_leftSideSplitView, left);
  }
  if (hasRight) {
    fillColumn(m_rightSideSplitView, m_rightTopContainerView, m_rightBottomContainerView,
               ShellSettings::rightColumnTopShare, h);
  }
  // A canvas area that would be narrower than its minimum takes the room from the columns, down to theirs.
  m_outerSplitView->addSubview(m_canvasOuterContainerView, std::max(canvasAreaMinimumSize().width(), w - left - right));
  if (hasRight) m_outerSplitView->addSubview(m_rightSideSplitView, right);
  m_outerSplitView->adjustSubviews();
  m_leftSideSplitView->adjustSubviews();
  m_rightSideSplitView->adjustSubviews();
}
