// The document window's view tree and its structure update: which panel goes into which container or
// floating window, and the frames of the columns and the canvas area.

#include "BackgroundView.h"
#include "ButtonBar.h"
#include "CanvasView.h"
#include "ContainerView.h"
#include "FloatingWindowContainerView.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "ShellSettings.h"

#include <QEvent>
#include <QLayout>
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
    m_outerSplitView->setGeometry(m_backgroundView->viewForSubViews()->rect());
  }
  if (!m_canvasOuterContainerView) {
    m_canvasOuterContainerView = new QWidget(m_outerSplitView);
    m_canvasOuterContainerView->setObjectName(QStringLiteral("canvasOuterContainerView"));
    m_canvasOuterContainerView->installEventFilter(this);
  }
  if (!m_canvasScrollViewBackgroundView) {
    m_canvasScrollViewBackgroundView = new BackgroundView(m_canvasOuterContainerView);
    m_canvasScrollViewBackgroundView->setObjectName(QStringLiteral("canvasScrollViewBackgroundView"));
    m_canvasScrollViewBackgroundView->viewForSubViews()->installEventFilter(this);
  }
  if (!m_canvasView) {
    m_canvasView = new CanvasView(m_canvasScrollViewBackgroundView->viewForSubViews());
    m_canvasView->setObjectName(QStringLiteral("canvasView"));
    m_canvasView->setMainWindow(this);
    m_canvasView->setGeometry(m_canvasScrollViewBackgroundView->viewForSubViews()->rect());
    m_canvasContentTarget = std::make_unique<MainWindowCanvasContentTarget>(this);
    m_canvasView->setContentTarget(m_canvasContentTarget.get());
  }
  if (!m_canvasButtonBar) {
    m_canvasButtonBar = new ButtonBar(m_canvasOuterContainerView);
    m_canvasButtonBar->setObjectName(QStringLiteral("canvasButtonBar"));
    m_canvasButtonBar->setDrawsTopSeparator(true);
    m_canvasButtonBar->setBackgroundMode(ButtonBarBackground::Opaque);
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
  if (event->type() == QEvent::Resize) {
    if (m_backgroundView && watched == m_backgroundView->viewForSubViews() && m_outerSplitView) {
      // Before the first show the content area had a placeholder size: the columns take their widths
      // from the settings again at the real size, rather than keeping what a tiny area squeezed them to.
      if (!m_shownOnce) updateContentViewStructure();
      else m_outerSplitView->setGeometry(m_backgroundView->viewForSubViews()->rect());
    } else if (watched == m_canvasOuterContainerView) {
      layoutCanvasArea();
    } else if (m_canvasScrollViewBackgroundView && watched == m_canvasScrollViewBackgroundView->viewForSubViews() && m_canvasView) {
      m_canvasView->setGeometry(m_canvasScrollViewBackgroundView->viewForSubViews()->rect());
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::layoutCanvasArea() {
  if (!m_canvasOuterContainerView) return;
  const int w = m_canvasOuterContainerView->width();
  const int h = m_canvasOuterContainerView->height();
  // The button bar stays at the bottom of the canvas area (above the Touch Bar strip when it shows); the
  // scroll background fills the rest above it.
  const int strip = m_touchBarStrip && TouchBarStrip::isShownBySetting() ? TouchBarStrip::kHeight : 0;
  const int bar = std::max(0, h - kButtonBarHeight - strip);
  if (m_canvasScrollViewBackgroundView) m_canvasScrollViewBackgroundView->setGeometry(0, 0, w, bar);
  if (m_canvasButtonBar) m_canvasButtonBar->setGeometry(0, bar, w, kButtonBarHeight);
  if (m_touchBarStrip) m_touchBarStrip->setGeometry(0, bar + kButtonBarHeight, w, strip);
}

bool MainWindow::isPlaced(const ContainerView* container, const MainWindowSplitView* split) const {
  return container && split && split->hasArrangedSubview(container);
}

int MainWindow::layoutColumn(MainWindowSplitView* split, ContainerView* top, ContainerView* bottom, int width,
                             const AppSetting& topShare, int height) {
  const bool hasTop = !top->allContentViews().isEmpty();
  const bool hasBottom = !bottom->allContentViews().isEmpty();
  int w = width;
  // Each clamp only for a container with panels; the bottom container's limits win a conflict.
  if (hasTop) {
    w = std::min(w, int(std::min(top->combinedMaximumSizeOfContentViews().width(), 1.0e6)));
    w = std::max(w, int(top->combinedMinimumSizeOfContentViews().width()));
  }
  if (hasBottom) {
    w = std::min(w, int(std::min(bottom->combinedMaximumSizeOfContentViews().width(), 1.0e6)));
    w = std::max(w, int(bottom->combinedMinimumSizeOfContentViews().width()));
  }
  split->setGeometry(0, 0, w, height);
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
    top->setGeometry(0, 0, w, t);
    bottom->setGeometry(0, t, w, height - t);
    split->addSubview(top);
    split->addSubview(bottom);
  } else if (hasTop) {
    top->setGeometry(0, 0, w, height);
    split->addSubview(top);
  } else if (hasBottom) {
    bottom->setGeometry(0, 0, w, height);
    split->addSubview(bottom);
  }
  return w;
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

  const bool hasLeft = !m_leftTopContainerView->allContentViews().isEmpty() || !m_leftBottomContainerView->allContentViews().isEmpty();
  const bool hasRight = !m_rightTopContainerView->allContentViews().isEmpty() || !m_rightBottomContainerView->allContentViews().isEmpty();

  int left = int(ShellSettings::leftColumnWidth.integerValue());
  int right = int(ShellSettings::rightColumnWidth.integerValue());

  const QRect b = m_backgroundView->viewForSubViews()->rect();
  m_outerSplitView->setGeometry(b);
  const int w = b.width();
  const int h = b.height();

  m_leftSideSplitView->removeAllSubviews();
  m_rightSideSplitView->removeAllSubviews();
  m_leftSideSplitView->hide();
  m_rightSideSplitView->hide();
  if (hasLeft) {
    left = layoutColumn(m_leftSideSplitView, m_leftTopContainerView, m_leftBottomContainerView, left,
                        ShellSettings::leftColumnTopShare, h);
    m_outerSplitView->addSubview(m_leftSideSplitView);
  } else {
    left = 0;
  }
  if (hasRight) {
    // The canvas gives way to the right column as it is finally wide, after its panels' limits.
    right = layoutColumn(m_rightSideSplitView, m_rightTopContainerView, m_rightBottomContainerView, right,
                         ShellSettings::rightColumnTopShare, h);
  } else {
    right = 0;
  }
  const int canvasWidth = std::max(0, w - left - right);
  m_canvasOuterContainerView->setGeometry(left, 0, canvasWidth, h);
  layoutCanvasArea();
  m_outerSplitView->addSubview(m_canvasOuterContainerView);
  if (hasRight) {
    m_rightSideSplitView->setGeometry(w - right, 0, right, h);
    m_outerSplitView->addSubview(m_rightSideSplitView);
  }
  m_outerSplitView->adjustSubviews();
  m_leftSideSplitView->adjustSubviews();
  m_rightSideSplitView->adjustSubviews();
}
