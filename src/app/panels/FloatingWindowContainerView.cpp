/*
 * Hosts a panel container in a tool window of its own and ties that window's visibility, size
 * limits, title and stored frame to the container and its document window. The container creates
 * the window, puts itself into its layout and filters its events, so moves and resizes reach the
 * settings once setInitialWindowPositionForName has chosen a key. Window and container point at
 * each other, and either may go first: the window's destructor clears the container's pointer,
 * while the container's teardown clears its own and defers the window's deletion. m_window
 * therefore has to be tested before use.
 */
#include "FloatingWindowContainerView.h"

#include "BaseContainerContentView.h"
#include "ECAppearanceHelper.h"
#include "MainWindow.h"
#include "NotificationCenter.h"
#include "PlatformInfo.h"
#include "PanelsSettings.h"
#include "WindowActivity.h"
#include "WindowFrameStrings.h"

#include <QCloseEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QScreen>
#include <QVBoxLayout>
#include <cfloat>

namespace {
// CustomizeWindowHint drops the default title bar buttons and WindowTitleHint asks for the title
// alone. The same flags are passed again when the window gets a parent, because a plain setParent
// would turn it into an embedded child widget.
constexpr Qt::WindowFlags kPanelFlags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Turns a maximum in doubles into one that Qt accepts. The negated test also catches NaN, so NaN,
// zero, negative values and anything from QWIDGETSIZE_MAX up mean no limit; other values lose
// their fraction, 420.9 giving 420. The test comes before the cast because casting an out-of-range
// double to int is undefined.
int widgetExtent(double value) {
  if (!(value > 0) || value >= double(QWIDGETSIZE_MAX)) return QWIDGETSIZE_MAX;
  return int(value);
}
}  // namespace

// --- The panel window ---------------------------------------------------------------------------------------

FloatingWindowContainerViewWindow::FloatingWindowContainerViewWindow(FloatingWindowContainerView* container)
    : QWidget(nullptr, kPanelFlags), m_container(container) {
  setObjectName(QStringLiteral("FloatingWindowContainerViewWindow"));
  // The container becomes a child of this window, so deleting the window on close would delete the
  // panel as well.
  setAttribute(Qt::WA_DeleteOnClose, false);
  WindowActivity::setRole(this, WindowActivity::Role::Panel);
  resize(container ? container->size() : QSize(300, 500));
  NotificationCenter::defaultCenter()->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                                   [this](const Notification&) { appearanceChanged(); });
  appearanceChanged();
}

// Runs before QWidget's destructor deletes the child container, so the container's own teardown
// then finds m_window null and leaves this window alone.
FloatingWindowContainerViewWindow::~FloatingWindowContainerViewWindow() {
  // The container inside is deleted with this window; it must not reach back to a window going away.
  if (m_container) m_container->panelWindowIsGoing();
  // teardown() clears m_container, so it has to come after the container has been told.
  teardown();
}

void FloatingWindowContainerViewWindow::appearanceChanged() {
  setPalette(ECAppearanceHelper::sharedAppearanceHelper()->appearanceForGeneralTint());
}

void FloatingWindowContainerViewWindow::teardown() {
  NotificationCenter::defaultCenter()->removeObserver(this);
  m_container = nullptr;
}

void FloatingWindowContainerViewWindow::closeEvent(QCloseEvent* event) {
  // The window has no close button; a close asked by the window manager only hides it until the
  // document window becomes active again.
  event->ignore();
  hide();
}

// --- The container -----------------------------------------------------------------------------------------

FloatingWindowContainerView::FloatingWindowContainerView() : ContainerView(QRect(0, 0, 300, 500)) {
  setObjectName(QStringLiteral("FloatingWindowContainerView"));
  m_window = new FloatingWindowContainerViewWindow(this);
  // Adding the container to this layout makes it a child of the window, which from then on deletes
  // it.
  auto* layout = new QVBoxLayout(m_window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(this);
  m_window->installEventFilter(this);
  // A screen that goes away takes no panel window with it.
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { QTimer::singleShot(0, this, [this] { bringWindowBackOnScreen(); }); });
}

void FloatingWindowContainerView::bringWindowBackOnScreen() {
  if (!m_window || isTornDown() || PlatformInfo::isWayland()) return;
  MainWindow* documentWindow = containerWindowToObserveForWindowState();
  const QRect frame = WindowFrameStrings::frameClampedToCurrentScreens(m_window->geometry(), documentWindow ? documentWindow->screen() : nullptr);
  // A new frame raises move or resize events, so the corrected place is also stored through
  // eventFilter.
  if (frame != m_window->geometry()) m_window->setGeometry(frame);
}

FloatingWindowContainerView::~FloatingWindowContainerView() { teardown(); }

namespace {
// These two parts identify a stored frame: the document name, then the class names joined by
// commas. Classes X and Y of document D give {"D", "X,Y"}, so the same panels in another order
// have a frame of their own.
QStringList frameSettingParts(const QString& documentName, const QStringList& classNames) {
  return {documentName, classNames.join(QLatin1Char(','))};
}
}  // namespace

QString FloatingWindowContainerView::autosaveNameForName(const QString& documentName, const QStringList& classNames) {
  return PanelsSettings::floatingWindowFrame.key(frameSettingParts(documentName, classNames));
}

void FloatingWindowContainerView::setContainerWindowToObserveForWindowState(MainWindow* window) {
  ContainerView::setContainerWindowToObserveForWindowState(window);
  // The panel window belongs to its document window: it stays above it, goes with it and is
  // deleted with it.
  if (m_window && window && m_window->parentWidget() != window) {
    // setParent hides the window and may lose its place, so the frame is carried across.
    // updateWindowVisibility shows the window again while the document window is active.
    const QRect frame = m_window->geometry();
    m_window->setParent(window, kPanelFlags);
    m_window->setGeometry(frame);
  }
}

// The content views and the observed document window must be set before this call: the first
// supply the key and the default corner, the second the screen.
void FloatingWindowContainerView::setInitialWindowPositionForName(const QString& name) {
  if (!m_window) return;
  m_autosaveParts = frameSettingParts(name, contentViewClassNames());
  m_autosaveName = PanelsSettings::floatingWindowFrame.key(m_autosaveParts);
  MainWindow* documentWindow = containerWindowToObserveForWindowState();
  QScreen* screen = documentWindow ? documentWindow->screen() : QGuiApplication::primaryScreen();
  const std::optional<QRect> stored =
      WindowFrameStrings::rectFromString(PanelsSettings::floatingWindowFrame.stringValue(m_autosaveParts));
  // Moves and resizes raised while the frame is being put in place must not be written back as the
  // user's choice.
  m_restoringFrame = true;
  if (stored) {
    if (PlatformInfo::isWayland()) {
      // Wayland places windows itself: only the size is ours to keep.
      m_window->resize(stored->size());
    } else {
      m_window->setGeometry(WindowFrameStrings::frameClampedToCurrentScreens(*stored, screen));
    }
  } else {
    // The corner takes the whole window, title bar included, so the title stays on the screen. Its frame
    // is not known before the first show: the document window's frame is the best guess.
    const QString first = contentViewClassNames().value(0);
    const QRect v = screen ? screen->availableGeometry() : QRect();
    QSize f = m_window->frameGeometry().size();
    if (!m_window->isVisible() && documentWindow && documentWindow->isVisible())
      f += documentWindow->frameGeometry().size() - documentWindow->geometry().size();
    QPoint origin;
    switch (MainWindow::defaultSubViewPlacementForSubViewClassName(first)) {
      case PanelPlacement::LeftTop:
        origin = QPoint(v.x() + 12, v.y() + 12);
        break;
      case PanelPlacement::LeftBottom:
        origin = QPoint(v.x() + 12, v.y() + v.height() - 12 - f.height());
        break;
      case PanelPlacement::RightTop:
        origin = QPoint(v.x() + v.width() - 12 - f.width(), v.y() + 12);
        break;
      case PanelPlacement::RightBottom:
        // With an available area of 1920 x 1040 at 0,0 and a frame of 300 x 530, this gives x =
        // 1920 - 12 - 300 = 1608 and y = 1040 - 12 - 530 = 498.
        origin = QPoint(v.x() + v.width() - 12 - f.width(), v.y() + v.height() - 12 - f.height());
        break;
      default: origin = m_window->pos(); break;
    }
    m_window->move(origin);  // a window's position is its frame's
  }
  m_restoringFrame = false;
}

void FloatingWindowContainerView::savePositionIfPossible() {
  if (!m_window || m_autosaveName.isEmpty() || m_restoringFrame || isTornDown()) return;
  // geometry() leaves out the title bar, which matches the setGeometry and resize calls that
  // restore the value; storing the frame geometry would shift the window at each restore.
  PanelsSettings::floatingWindowFrame.set(WindowFrameStrings::stringFromRect(m_window->geometry()), m_autosaveParts);
}

bool FloatingWindowContainerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) savePositionIfPossible();
  return ContainerView::eventFilter(watched, event);
}

void FloatingWindowContainerView::updateMinMaxSizeOfWindow() {
  if (!m_window) return;
  const QSizeF minimum = combinedMinimumSizeOfContentViews();
  const QSizeF maximum = combinedMaximumSizeOfContentViews();
  m_window->setMinimumSize(int(minimum.width()), int(minimum.height()));
  m_window->setMaximumSize(widgetExtent(maximum.width()), widgetExtent(maximum.height()));
}

void FloatingWindowContainerView::updateWindowVisibility() {
  if (!m_window || isTornDown()) return;
  MainWindow* documentWindow = containerWindowToObserveForWindowState();
  const bool visible = documentWindow && documentWindow->isVisible() && WindowActivity::windowIsInActiveState(documentWindow);
  if (visible == m_window->isVisible()) return;
  m_window->setVisible(visible);
}

void FloatingWindowContainerView::windowStateDidChange() {
  ContainerView::windowStateDidChange();
  updateWindowVisibility();
}

void FloatingWindowContainerView::setCurrentFrontContentView(BaseContainerContentView* view) {
  ContainerView::setCurrentFrontContentView(view);
  if (m_window) m_window->setWindowTitle(view ? view->displayName() : QString());
}

void FloatingWindowContainerView::setCurrentRolloverContentView(BaseContainerContentView* view) {
  ContainerView::setCurrentRolloverContentView(view);
  updateMinMaxSizeOfWindow();
}

void FloatingWindowContainerView::rebuildAllContentViews() {
  ContainerView::rebuildAllContentViews();
  updateMinMaxSizeOfWindow();
}

QWidget* FloatingWindowContainerView::windowToDisplaySheets() const { return containerWindowToObserveForWindowState(); }

// The autosave name goes first, so that nothing can be stored while the window is taken down.
// m_window is cleared before the window is hidden and told to drop its pointer, so neither side
// reaches back to the other.
void FloatingWindowContainerView::teardown() {
  if (isTornDown()) return;
  if (m_window) m_window->removeEventFilter(this);
  NotificationCenter::defaultCenter()->removeObserver(this);
  m_autosaveName.clear();
  m_autosaveParts.clear();
  ContainerView::teardown();
  // m_window is already null when the window itself is being destroyed; there is nothing left to
  // hide or delete then.
  if (FloatingWindowContainerViewWindow* window = m_window) {
    m_window = nullptr;
    window->teardown();
    window->hide();
    // The window holds this container: both go on the next turn, never from inside a call on them.
    window->deleteLater();
  }
}
