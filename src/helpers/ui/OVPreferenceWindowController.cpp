/*
 * Manages one preference window whose toolbar buttons switch between registered panes. Panes may
 * be added before or after the window exists; the window is built on the first selection or show,
 * and a pane's content on its first selection. selectEntry() is the common path for toolbar
 * clicks, calls by name and the restored last pane. The show and remove hooks are tied to the
 * window's visibility, so selecting a pane in a hidden window runs neither until the window is
 * shown.
 */
#include "OVPreferenceWindowController.h"

#include "ECUserDefaults.h"
#include "HelpersSettings.h"
#include "OVBasePreferencePane.h"
#include "OVLogging.h"
#include "PlatformInfo.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// A stack as large as its visible page, so the window takes each pane's own size.
class PaneStack : public QStackedWidget {
 public:
  using QStackedWidget::QStackedWidget;
  // The fixed size applies only while the stack has no page.
  QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(360, 120); }
  QSize minimumSizeHint() const override { return currentWidget() ? currentWidget()->minimumSizeHint() : QSize(); }
};

// Reports closing before the base class handles the event, while the window is still on screen and
// its geometry can be saved.
class PreferenceWindow : public QWidget {
 public:
  explicit PreferenceWindow(std::function<void()> willClose) : QWidget(nullptr, Qt::Window), m_willClose(std::move(willClose)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (m_willClose) m_willClose();
    QWidget::closeEvent(event);
  }

 private:
  std::function<void()> m_willClose;
};
}  // namespace

// Owns the pane, while the action belongs to the toolbar. Entries are allocated one by one, so an
// Entry pointer stays valid when the list grows. inStack records that the content view has been
// handed to the stack.
struct OVPreferenceWindowController::Entry {
  std::unique_ptr<OVBasePreferencePane> pane;
  QAction* action = nullptr;
  bool inStack = false;
};

OVPreferenceWindowController* OVPreferenceWindowController::sharedPreferenceWindowController() {
  // Never destroyed: its window must go before the application object, so it is torn down on quit.
  static OVPreferenceWindowController* shared = [] {
    auto* c = new OVPreferenceWindowController();
    if (qApp) QObject::connect(qApp, &QCoreApplication::aboutToQuit, c, [c] { c->teardown(); });
    return c;
  }();
  return shared;
}

OVPreferenceWindowController::OVPreferenceWindowController(QObject* parent) : QObject(parent) {}

OVPreferenceWindowController::~OVPreferenceWindowController() { teardown(); }

// The order matters. Closing first lets windowWillClose() reach the selected pane and save the
// frame while both still exist. Deleting the window then destroys the content views in its stack,
// and only afterwards are the panes released; their guarded pointers are null by then, so no view
// is deleted twice.
void OVPreferenceWindowController::teardown() {
  if (m_window) {
    if (m_window->isVisible()) m_window->close();
    delete m_window.data();
  }
  m_stack = nullptr;
  m_toolbar = nullptr;
  m_actions = nullptr;
  m_selected = nullptr;
  m_entries.clear();
}

QList<OVBasePreferencePane*> OVPreferenceWindowController::panes() const {
  QList<OVBasePreferencePane*> out;
  for (const auto& e : m_entries) out.append(e->pane.get());
  return out;
}

OVPreferenceWindowController::Entry* OVPreferenceWindowController::entryForClass(const QString& className) {
  for (auto& e : m_entries)
    if (e->pane->paneClassName() == className) return e.get();
  return nullptr;
}

bool OVPreferenceWindowController::addPreferencePaneWithClass(const QString& className) {
  if (entryForClass(className)) {
    qCWarning(lcOVHelpers).noquote() << QStringLiteral("Preference pane %1 is already added").arg(className);
    return false;
  }
  std::unique_ptr<OVBasePreferencePane> pane = OVBasePreferencePane::createPaneWithClassName(className);
  if (!pane) {
    qCWarning(lcOVHelpers).noquote() << QStringLiteral("No preference pane class named %1").arg(className);
    return false;
  }
  // Runs before the pane is listed, so its defaults are in place before its content can be built.
  pane->setDefaultPreferences();
  auto entry = std::make_unique<Entry>();
  entry->pane = std::move(pane);
  m_entries.push_back(std::move(entry));
  // Without a window the button has to wait; buildWindow() adds one for each entry.
  if (m_window) addToolbarButton(*m_entries.back());
  return true;
}

void OVPreferenceWindowController::buildWindow() {
  auto* window = new PreferenceWindow([this] { windowWillClose(); });
  window->setObjectName(QStringLiteral("OVPreferenceWindow"));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Ties the window to the layout's size hint: it follows the visible pane's size and the user
  // cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_toolbar = new QToolBar(window);
  m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  m_toolbar->setIconSize(QSize(32, 32));
  m_toolbar->setMovable(false);
  m_actions = new QActionGroup(window);
  m_actions->setExclusive(true);
  m_stack = new PaneStack(window);
  layout->addWidget(m_toolbar);
  layout->addWidget(m_stack);
  auto* closeShortcut = new QShortcut(QKeySequence::Close, window);
  connect(closeShortcut, &QShortcut::activated, window, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  connect(escape, &QShortcut::activated, window, &QWidget::close);
  m_window = window;
  for (auto& e : m_entries) addToolbarButton(*e);
  const QByteArray frame = HelpersSettings::preferenceWindowFrame.dataValue();
  // An empty or rejected frame leaves this false, and the first show then works out a position.
  m_hasPosition = !frame.isEmpty() && window->restoreGeometry(frame);
}

// For example, a 400 x 300 window without an anchor on a free area of 1200 x 900 at the origin
// lands at (400, 200): half of the spare width and a third of the spare height. An invalid
// screenArea skips the clamping.
QPoint OVPreferenceWindowController::initialWindowPosition(const QSize& size, const QWidget* anchor, const QRect& screenArea) {
  // Over the window the command came from, below its menu bar, a third of the way down what is left;
  // without one, the same in the screen's free area.
  QRect area = screenArea;
  int anchorTop = 0;
  if (anchor) {
    area = anchor->frameGeometry();
    anchorTop = area.top();
    if (const auto* bar = anchor->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly); bar && bar->isVisible())
      area.setTop(bar->mapToGlobal(QPoint(0, bar->height())).y());
  }
  // A window taller than the area starts at the area's top instead of above it.
  QPoint p(area.x() + (area.width() - size.width()) / 2, area.y() + std::max(0, (area.height() - size.height()) / 3));
  if (!screenArea.isValid()) return p;
  // right() is the last pixel inside, hence the + 1: on a screen 1000 wide starting at 0, a window
  // of 300 may start at 700 at most. The inner max keeps the upper bound from falling below the
  // lower one, which std::clamp requires, so an oversized window sits at the left edge.
  p.setX(std::clamp(p.x(), screenArea.left(), std::max(screenArea.left(), screenArea.right() + 1 - size.width())));
  p.setY(std::clamp(p.y(), screenArea.top(), std::max(screenArea.top(), screenArea.bottom() + 1 - size.height())));
  // Pushed up over the menu bar by the screen's bottom: above the window instead, where there is room.
  if (anchor && p.y() < area.top() && p.y() + size.height() > anchorTop && anchorTop - size.height() >= screenArea.top())
    p.setY(anchorTop - size.height());
  return p;
}

void OVPreferenceWindowController::addToolbarButton(Entry& entry) {
  OVBasePreferencePane* pane = entry.pane.get();
  entry.action = m_toolbar->addAction(pane->icon(), pane->name());
  entry.action->setCheckable(true);
  entry.action->setObjectName(pane->paneClassName());
  m_actions->addAction(entry.action);
  // Uses triggered, not toggled: setChecked() in selectEntry() emits only the latter, so selecting
  // from code does not come back here. The captured pane outlives the action, because teardown()
  // deletes the window first.
  connect(entry.action, &QAction::triggered, this, [this, pane] { selectPaneWithClass(pane->paneClassName()); });
}

bool OVPreferenceWindowController::selectPaneWithClass(const QString& className) {
  Entry* entry = entryForClass(className);
  // An unknown name is refused before a window is built for it.
  if (!entry) return false;
  if (!m_window) buildWindow();
  selectEntry(*entry);
  return true;
}

void OVPreferenceWindowController::selectEntry(Entry& entry) {
  OVBasePreferencePane* pane = entry.pane.get();
  // Comes before the early return so that the button also matches when the selection is made from
  // code.
  if (entry.action) entry.action->setChecked(true);
  if (m_selected == pane) return;
  // While the window is hidden, the hooks are left to showPreferenceWindowWithTitle() and
  // windowWillClose(), which keeps shown and removed calls paired.
  if (m_selected && m_window->isVisible()) m_selected->paneWillBeRemoved();
  if (!entry.inStack) {
    // Builds the content on first use. The stack becomes its parent, so the pane's destructor no
    // longer deletes it.
    m_stack->addWidget(pane->contentView());
    entry.inStack = true;
  }
  m_selected = pane;
  if (m_window->isVisible()) pane->paneWillBeShown();
  m_stack->setCurrentWidget(pane->contentView());
  // The stack's size hint depends on the current page; this makes the layout ask again and resize
  // the window.
  m_stack->updateGeometry();
  HelpersSettings::preferenceWindowLastSelectedPane.set(pane->paneClassName());
}

void OVPreferenceWindowController::showPreferenceWindowWithTitle(const QString& title) {
  // Read before show() changes it; the hook at the end must run only when the window was hidden.
  const bool wasVisible = m_window && m_window->isVisible();
  if (!m_window) buildWindow();
  m_window->setWindowTitle(title);
  if (!m_selected && !m_entries.empty()) {
    Entry* last = entryForClass(HelpersSettings::preferenceWindowLastSelectedPane.stringValue());
    // Falls back to the first pane when the stored name matches none of those added. With no panes
    // at all the window opens empty.
    selectEntry(last ? *last : *m_entries.front());
  }
  // Wayland does not let an application place its own top-level windows, so the position is left
  // to the compositor there.
  if (!m_hasPosition && !PlatformInfo::isWayland()) {
    QWidget* anchor = QApplication::activeWindow();
    if (anchor == m_window) anchor = nullptr;
    const QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    // Gives the window its content's size before the first show, since the centering depends on
    // it.
    m_window->adjustSize();
    // The frame is not known before the first show: the anchor's frame is the best guess of its size.
    QSize frameSize = m_window->size();
    // If the anchor measures 800 x 630 with its frame and 800 x 600 without, a 400 x 300 window is
    // placed as 400 x 330.
    if (anchor) frameSize += anchor->frameGeometry().size() - anchor->geometry().size();
    m_window->move(initialWindowPosition(frameSize, anchor, screen ? screen->availableGeometry() : QRect()));
    // Placed only once; later shows leave the window where the user put it.
    m_hasPosition = true;
  }
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  if (!wasVisible && m_selected) m_selected->paneWillBeShown();
}

// Called for each close, including the one in teardown(). The selection is kept, so the next show
// runs paneWillBeShown() for the same pane.
void OVPreferenceWindowController::windowWillClose() {
  if (m_selected) m_selected->paneWillBeRemoved();
  if (m_window) HelpersSettings::preferenceWindowFrame.set(m_window->saveGeometry());
}
