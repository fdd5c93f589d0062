/*
 * Runs a widget hosted in a popover from building to closing. A show call settles the anchor,
 * builds content and container if they are absent, and asks the popover to show. The popover's
 * willShow, willClose and didClose signals then drive the open flag, the shared list of open
 * widgets, the subclass hooks and the delegate calls. Sizes flow from the content, plus margins
 * and button row, to the container and the popover.
 */
#include "BaseFloatingWidget.h"

#include "BaseSheet.h"
#include "KeyValueObserving.h"
#include "Localized.h"
#include "NotificationCenter.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QPropertyAnimation>

Q_LOGGING_CATEGORY(lcFloatingWidgets, "emblora.widgets")

namespace {
constexpr int kAnchorInset = 8;
constexpr int kCursorSquare = 32;
const char* const kNaturalSizeProperty = "_BaseFloatingWidget_naturalSize";

// Open widgets in the order they started to show.
QList<QPointer<BaseFloatingWidget>>& openList() {
  static QList<QPointer<BaseFloatingWidget>> list;
  return list;
}

QHash<QString, BaseFloatingWidget::InterfaceBuilder>& interfaceFiles() {
  static QHash<QString, BaseFloatingWidget::InterfaceBuilder> files;
  return files;
}

// Closing a sheet closes the open widgets; the sheet base (in the toolkit) only announces it.
void observeSheetsOnce() {
  // The static initialiser runs once, so showing many widgets adds a single observer. Its context
  // object is a child of qApp, which has to exist by then.
  static QObject* context = [] {
    auto* c = new QObject(qApp);
    NotificationCenter::defaultCenter()->addObserver(BaseSheetDidCloseNotificationName, nullptr, c,
                                                     [](const Notification&) { BaseFloatingWidget::closeCurrentlyOpenWidgets(); });
    return c;
  }();
  Q_UNUSED(context);
}

// A button keeps its natural size across layouts: widgets without a size hint would grow by 8 points at
// every layout otherwise.
void sizeToFit(QWidget* button) {
  const QSize hint = button->sizeHint();
  if (hint.isValid()) button->resize(hint);
  else if (const QVariant natural = button->property(kNaturalSizeProperty); natural.isValid()) button->resize(natural.toSize());
}

// Tries the known main window, then the active window, then a visible top-level widget with the
// main role. A null result makes the show call give up.
QWidget* mainWindowForAnchoring() {
  if (QWidget* main = WindowActivity::instance()->mainWindow()) return main;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && WindowActivity::role(w) == WindowActivity::Role::Main) return w;
  }
  return nullptr;
}
}  // namespace

BaseFloatingWidget::BaseFloatingWidget(QObject* parent)
    : QObject(parent),
      m_popover(new PopoverWindow),
      m_willOpenAction([](BaseFloatingWidgetDelegate* d, BaseFloatingWidget* w) { d->widgetWillOpen(w); }),
      m_willCloseAction([](BaseFloatingWidgetDelegate* d, BaseFloatingWidget* w) { d->widgetWillClose(w); }),
      m_didCloseAction([](BaseFloatingWidgetDelegate* d, BaseFloatingWidget* w) { d->widgetDidClose(w); }) {
  m_popover->setBehaviour(PopoverBehaviour::Transient);
  m_popover->setAnimates(true);
  // Connected before any show is possible, because popoverWillShow() is what sets m_open.
  connect(m_popover, &PopoverWindow::willShow, this, &BaseFloatingWidget::popoverWillShow);
  connect(m_popover, &PopoverWindow::willClose, this, &BaseFloatingWidget::popoverWillClose);
  connect(m_popover, &PopoverWindow::didClose, this, &BaseFloatingWidget::popoverDidClose);
}

BaseFloatingWidget::~BaseFloatingWidget() {
  // A widget can be destroyed while open, and close() isn't called here, so its list entry is
  // taken out by hand.
  openList().removeAll(QPointer<BaseFloatingWidget>(this));
  openList().removeAll(QPointer<BaseFloatingWidget>());
  disconnect(m_alphaObservation);
  // Deleting the popover or the content must not call back into a half-destroyed widget, for
  // example close() through the content view's destroyed signal.
  m_popover->disconnect(this);
  if (m_contentView) m_contentView->disconnect(this);
  // A view the widget does not own (ExternalViewWidget's) leaves before the popover takes its children along.
  if (m_contentView && !m_contentViewOwned) {
    m_contentView->hide();
    m_contentView->setParent(nullptr);
  }
  delete m_popover;
  // delegate() gives null for a QObject delegate that is already gone, so that one isn't deleted a
  // second time.
  if (m_delegateRetained) delete delegate();
}

// --- The list ---------------------------------------------------------------------------------------------

void BaseFloatingWidget::closeCurrentlyOpenWidgets() { closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(false); }

void BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(bool force) {
  // A close hook may open or close other widgets: work on the list as it stood.
  for (const auto& w : QList(openList())) {
    // The pointer is tested because an earlier close hook may have destroyed this widget. Without
    // force, widgets that ask to stay open are passed over.
    if (w && (force || !w->doNotForceCloseWidgetIfOtherWidgetWillOpen())) w->close();
  }
}

bool BaseFloatingWidget::isAnyWidgetVisible() {
  // Null entries go first, so a destroyed widget can't count as visible.
  openList().removeAll(QPointer<BaseFloatingWidget>());
  return !openList().isEmpty();
}

bool BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(const QObject* information) {
  if (!information) return false;
  for (const auto& w : openList()) {
    if (w && w->m_openerInformation == information) return true;
  }
  return false;
}

QList<BaseFloatingWidget*> BaseFloatingWidget::currentlyOpenWidgets() {
  QList<BaseFloatingWidget*> out;
  for (const auto& w : openList()) {
    if (w) out.append(w);
  }
  return out;
}

void BaseFloatingWidget::registerInterfaceFile(const QString& name, InterfaceBuilder builder) {
  if (builder) interfaceFiles().insert(name, std::move(builder));
  else interfaceFiles().remove(name);
}

// --- Configuration ----------------------------------------------------------------------------------------

void BaseFloatingWidget::setDelegate(BaseFloatingWidgetDelegate* delegate) {
  if (delegate == m_delegate) return;
  // A retained delegate is owned, so it is deleted before it is replaced. The equality test above
  // keeps the current one alive when it is set again.
  if (m_delegateRetained) delete this->delegate();
  m_delegate = delegate;
  m_delegateObject = dynamic_cast<QObject*>(delegate);
  // Remembers that there was a QObject, so delegate() can tell one that has gone from a delegate
  // that never was one.
  m_delegateIsObject = m_delegateObject != nullptr;
}

BaseFloatingWidgetDelegate* BaseFloatingWidget::delegate() const {
  // A QObject delegate that went away is no delegate.
  if (m_delegateIsObject && !m_delegateObject) return nullptr;
  return m_delegate;
}

void BaseFloatingWidget::setRetainsDelegate(bool retains) { m_delegateRetained = retains; }

void BaseFloatingWidget::setPopOverClosingBehaviour(int behaviour) {
  // Numbers outside 0 to 2 are clamped before the cast: 7 becomes 2 and -1 becomes 0.
  m_popover->setBehaviour(PopoverBehaviour(qBound(0, behaviour, 2)));
}

int BaseFloatingWidget::popOverClosingBehaviour() const { return int(m_popover->behaviour()); }

void BaseFloatingWidget::addBottomButton(QWidget* button) {
  if (!button || m_bottomButtons.contains(button)) return;
  // Recorded before any layout widens the button by 8, so that sizeToFit() has a size to return
  // to.
  if (!button->sizeHint().isValid()) button->setProperty(kNaturalSizeProperty, button->size());
  m_bottomButtons.append(button);
}

void BaseFloatingWidget::removeBottomButton(QWidget* button) { m_bottomButtons.removeAll(button); }

QList<QWidget*> BaseFloatingWidget::bottomButtons() const {
  QList<QWidget*> out;
  for (const auto& b : m_bottomButtons) {
    if (b) out.append(b);
  }
  return out;
}

int BaseFloatingWidget::contentViewSpacing() const {
  // Taken once: a virtual call in the constructor would reach only this class's answer.
  if (m_contentViewSpacing < 0) m_contentViewSpacing = qMax(0, defaultContentViewSpacing());
  return m_contentViewSpacing;
}

// metaObject() is virtual, so a subclass that declares Q_OBJECT gets its own class name as the key
// of its builder.
QString BaseFloatingWidget::nibName() const { return QString::fromLatin1(metaObject()->className()); }

QString BaseFloatingWidget::title() const { return Localized("_BaseFloatingWidget_DefaultTitleForWidget"); }

void BaseFloatingWidget::setContentView(QWidget* view) {
  // Without this, the later destruction of the old view would close a widget that shows another
  // one.
  if (m_contentView) m_contentView->disconnect(this);
  m_contentView = view;
  // A content view that goes away leaves nothing to show.
  if (view) connect(view, &QObject::destroyed, this, [this] { close(); });
}

// --- Building ---------------------------------------------------------------------------------------------

void BaseFloatingWidget::loadNibAndCreateViewsNow() { createNibAndWindow(); }

// Content and container are each built only when absent, so later shows reuse them and a content
// view set beforehand skips the builder.
void BaseFloatingWidget::createNibAndWindow() {
  bool loadedNow = false;
  if (!m_contentView) {
    const QString name = nibName();
    const auto builder = interfaceFiles().value(name);
    QWidget* view = builder ? builder(this) : nullptr;
    if (view) {
      setContentView(view);
      // Marks the built view as the widget's own, so the destructor leaves it inside the container
      // instead of detaching it.
      m_contentViewOwned = true;
      if (m_requestedContentSize.isValid()) view->resize(m_requestedContentSize.toSize());
      addBottomButtons();
      customizeWindowContentViewAfterCreation(view);
      loadedNow = true;
    } else {
      // The container below is still built, around a content size of 0 x 0.
      qCWarning(lcFloatingWidgets).noquote() << QStringLiteral("Widget NIB %1 not found").arg(name);
    }
  }
  if (!m_containerView) {
    const int m = contentViewSpacing();
    const QSizeF row = requiredSizeForBottomButtons();
    const QSize content = m_contentView ? m_contentView->size() : QSize(0, 0);
    auto* container = new QWidget;
    // With a margin of 10, a content of 200 x 100 and a button row 32 high, the container is 220 x
    // 152.
    container->resize(content.width() + 2 * m, content.height() + 2 * m + int(row.height()));
    m_containerView = container;
    if (m_contentView) {
      m_contentView->setParent(container);
      m_contentView->setGeometry(QRect(QPoint(m, m), content));
      m_contentView->show();
    }
    realignBottomButtonsInContainerRect();
    m_popover->setContentSize(container->size());
    m_popover->setContentView(container);
    m_popover->setWindowTitle(title());
  }
  // Called last, so the hook finds the container, the popover's size and its title in place.
  if (loadedNow) nibDidLoad();
}

// Each button needs its width plus 16: a gap of 8 before it and the 8 it is widened by. Buttons 60
// and 80 wide and 24 high need 172 x 32. This also resets the buttons to their natural sizes.
QSizeF BaseFloatingWidget::requiredSizeForBottomButtons() {
  qreal width = 0;
  qreal height = 0;
  for (QWidget* button : bottomButtons()) {
    sizeToFit(button);
    width += button->width() + 16;
    height = qMax<qreal>(height, button->height());
  }
  return height > 0 ? QSizeF(width, height + 8) : QSizeF(0, 0);
}

void BaseFloatingWidget::realignBottomButtonsInContainerRect() {
  if (!m_containerView) return;
  const int m = contentViewSpacing();
  const QSizeF required = requiredSizeForBottomButtons();
  // The row runs along the container's bottom edge. The container's size is the pop-over's content size, taken
  // from the content view and this row, so the frames follow from it here rather than from a layout.
  const QRectF row(m, m_containerView->height() - required.height(), m_containerView->width() - 2 * m, required.height());
  // Centres the buttons as a group. In a container 220 wide with a margin of 10, a required width
  // of 172 starts at x 24; buttons of 60 and 80 then land at 32 and 108, with widths of 68 and 88.
  qreal x = row.x() + (row.width() - required.width()) / 2;
  for (QWidget* button : bottomButtons()) {
    sizeToFit(button);
    x = int(x) + 8;
    const int w = button->width() + 8;
    const int h = button->height();
    if (button->parentWidget() != m_containerView) button->setParent(m_containerView);
    button->setGeometry(int(x), int(row.y() + (row.height() - h) / 2), w, h);
    // setParent() hides a widget, so a button that has just moved in needs this.
    button->show();
    x += w;
  }
}

// The size is that of the content alone. Margins and button row are added for the container and
// the popover, and currentSize() takes them off again.
void BaseFloatingWidget::resizeToSize(const QSizeF& size) {
  const int m = contentViewSpacing();
  const QSizeF row = requiredSizeForBottomButtons();
  const QSize content = size.toSize();
  const QSize popoverSize(content.width() + 2 * m, content.height() + int(row.height()) + 2 * m);
  if (!m_containerView) {
    // Applied when the views are built, so that a size asked for at the first show is kept.
    m_requestedContentSize = size;
    m_popover->setContentSize(popoverSize);
    return;
  }
  m_containerView->resize(popoverSize);
  if (m_contentView) m_contentView->setGeometry(QRect(QPoint(m, m), content));
  realignBottomButtonsInContainerRect();
  m_popover->setContentSize(popoverSize);
}

QSizeF BaseFloatingWidget::currentSize() const {
  const int m = contentViewSpacing();
  qreal rowHeight = 0;
  for (const auto& b : m_bottomButtons) {
    // Reads the present heights, because requiredSizeForBottomButtons() would resize the buttons.
    if (b) rowHeight = qMax<qreal>(rowHeight, b->height() + 8);
  }
  const QSize s = m_popover->contentSize();
  return QSizeF(s.width() - 2 * m, s.height() - 2 * m - rowHeight);
}

// --- Showing ----------------------------------------------------------------------------------------------

void BaseFloatingWidget::showAttachedToView(QWidget* view, const QSizeF& withSize, RectEdge andPreferredEdge) {
  // A second show while open changes nothing, its size included.
  if (m_open) return;
  if (withSize.width() > 0 && withSize.height() > 0) resizeToSize(withSize);
  // A view of 100 x 30 gives an anchor of 84 x 14 at 8, 8. Without a view the empty rectangle is
  // replaced in showWithRect().
  const QRect bounds = view ? view->rect().adjusted(kAnchorInset, kAnchorInset, -kAnchorInset, -kAnchorInset) : QRect();
  showWithRect(bounds, view, andPreferredEdge);
}

void BaseFloatingWidget::showWithRect(const QRect& rect, QWidget* ofView, RectEdge andPreferredEdge) {
  showWithRect(rect, ofView, popoverEdgeFromRectEdge(andPreferredEdge, PopoverWindow::isAnchorFlipped(ofView)));
}

void BaseFloatingWidget::showWithRect(const QRect& rect, QWidget* ofView, PopoverEdge edge) {
  if (m_open) return;
  QRect anchorRect = rect;
  if (!ofView) {
    // A command sent from a menu passes no view: the widget opens at the main window's centre.
    ofView = mainWindowForAnchoring();
    if (ofView) {
      const QPoint centre(ofView->width() / 2, ofView->height() / 2);
      // In a window of 800 x 600 the square's corner is at 384, 284, which puts its middle at the
      // window's centre.
      anchorRect = QRect(centre - QPoint(kCursorSquare / 2, kCursorSquare / 2), QSize(kCursorSquare, kCursorSquare));
    }
  }
  if (!ofView || !ofView->window()) {
    // The popover was never asked to show, so no didClose will come to delete the widget.
    if (m_deletesItself) deleteLater();
    return;
  }
  observeSheetsOnce();
  createNibAndWindow();
  // popoverWillShow() has to run within this call: the test of m_open that follows relies on it to
  // tell whether the widget opened.
  m_popover->showRelativeToRect(anchorRect, ofView, edge);
  if (!m_open) {
    // The popover could not show (or closed again at once): nothing keeps the widget.
    if (m_deletesItself && !m_inList) deleteLater();
    return;
  }
  widgetDidOpen();
  emit widgetDidOpenSignal();
  // The hook or a slot may have closed the widget already. Holding the anchor view after that
  // would leave an observation that this close no longer ends.
  if (!m_open) return;
  m_attachedToView = ofView;
  holdAttachedViewVisible();
}

void BaseFloatingWidget::showAtPoint(const QPointF& point, QWidget* ofView) {
  const QPoint origin = (point - QPointF(kCursorSquare / 2.0, kCursorSquare / 2.0)).toPoint();
  showWithRect(QRect(origin, QSize(kCursorSquare, kCursorSquare)), ofView, MinYEdge);
}

void BaseFloatingWidget::showAtCursorPositionInView(QWidget* view) {
  if (!view) {
    showWithRect(QRect(), nullptr, MinYEdge);
    return;
  }
  const QPoint p = view->mapFromGlobal(QCursor::pos());
  // A pointer outside the view is moved to its nearest border, so an x of -20 becomes 0.
  showAtPoint(QPointF(qBound(0, p.x(), view->width()), qBound(0, p.y(), view->height())), view);
}

void BaseFloatingWidget::moveToPoint(const QPointF& point) {
  if (!m_popover->isShown()) return;
  const QPoint origin = (point - QPointF(kCursorSquare / 2.0, kCursorSquare / 2.0)).toPoint();
  m_popover->setPositioningRect(QRect(origin, QSize(kCursorSquare, kCursorSquare)));
}

void BaseFloatingWidget::popoverWillShow() {
  openList().append(this);
  m_inList = true;
  m_open = true;
  // Sent once the list and flags are set, so the delegate's hook already sees the widget as open.
  sendToDelegate(m_willOpenAction);
}

void BaseFloatingWidget::holdAttachedViewVisible() {
  QWidget* view = m_attachedToView;
  if (!view) return;
  const QMetaObject* meta = view->metaObject();
  const int index = meta->indexOfProperty("alphaValue");
  // Only views that announce their opacity can be held (a control that fades out while its widget is open).
  if (index < 0 || !meta->property(index).hasNotifySignal()) return;
  QPointer<QWidget> guard(view);
  // A drop below 1 while the widget is open is put back to 1, and the flag records that closing
  // owes the view a fade-out. Setting the property may notify again, but the test against 1.0 ends
  // that round.
  m_alphaObservation = observeKey(view, "alphaValue", this, [this, guard] {
    if (!guard || !m_open || guard->property("alphaValue").toDouble() >= 1.0) return;
    guard->setProperty("alphaValue", 1.0);
    m_alphaDidFadeInAttachedToView = true;
  });
}

// --- Closing ----------------------------------------------------------------------------------------------

void BaseFloatingWidget::close() {
  if (!m_open) return;
  if (m_popover->isShown()) m_popover->performClose();
  // Without a shown popover no signal would clear the flag, so it is cleared here too.
  m_open = false;
}

void BaseFloatingWidget::commit(QObject*) {
  // Runs before the close, so the action can still use the open widget; if it closes the widget
  // itself, the call below does nothing.
  if (m_commitAction) m_commitAction(this);
  close();
}

void BaseFloatingWidget::popoverWillClose() {
  widgetWillClose();
  sendToDelegate(m_willCloseAction);
  // m_open is still true here, so a live observation would push the opacity back to 1 during the
  // fade below.
  disconnect(m_alphaObservation);
  if (m_alphaDidFadeInAttachedToView && m_attachedToView) {
    // With no start value, the fade runs from the view's present opacity. The view is the
    // animation's parent, so destroying the view ends both.
    auto* fade = new QPropertyAnimation(m_attachedToView, "alphaValue", m_attachedToView);
    fade->setDuration(250);
    fade->setEndValue(0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  m_alphaDidFadeInAttachedToView = false;
  m_attachedToView = nullptr;
}

void BaseFloatingWidget::popoverDidClose() {
  // The list and flags are cleared before the hooks, so a hook that asks for open widgets or shows
  // this one again meets the closed state.
  openList().removeAll(QPointer<BaseFloatingWidget>(this));
  m_inList = false;
  m_open = false;
  widgetDidClose();
  sendToDelegate(m_didCloseAction);
  emit widgetDidCloseSignal();
  // Deletion waits for the event loop, because the popover that sent this signal is deleted along
  // with the widget.
  if (m_deletesItself) deleteLater();
}

void BaseFloatingWidget::sendToDelegate(const DelegateAction& action) {
  // Asking delegate() at each call skips a QObject delegate that has gone since the last one.
  if (BaseFloatingWidgetDelegate* d = delegate(); d && action) action(d, this);
}
