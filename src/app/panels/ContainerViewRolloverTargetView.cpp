/*
 * Hosts one panel for a temporary presentation: the panel slides in from the right edge, rests
 * over the whole view and slides out again. orderInContentView() starts it;
 * orderOutContentViewAndRemoveSelfFromSuperView() or endPresentationImmediately() finishes it,
 * after which the view deletes itself and the panel. The flags m_shown, m_slidIn, m_closing and
 * m_ended move from false to true and are not reset, so a view serves a single presentation. The
 * steps of a slide run on later turns of the event loop and therefore check these flags again.
 */
#include "ContainerViewRolloverTargetView.h"

#include "Animator.h"
#include "BaseContainerContentView.h"
#include "ContainerView.h"
#include "ToolkitSettings.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWheelEvent>

// The event filter lets this view follow the panel's moves, resizes and visibility, which decide
// whether it counts as opaque.
ContainerViewRolloverTargetView::ContainerViewRolloverTargetView(const QRect& frame, ContainerView* container,
                                                                 BaseContainerContentView* contentView, QWidget* parent)
    : QWidget(parent), m_container(container), m_contentView(contentView) {
  setObjectName(QStringLiteral("ContainerViewRolloverTargetView"));
  setGeometry(frame);
  if (contentView) {
    contentView->setIsPresentedAsRolloverContentView(true);
    contentView->installEventFilter(this);
  }
}

ContainerViewRolloverTargetView::~ContainerViewRolloverTargetView() {
  // A target view that goes without ending its presentation still hands back what it took.
  runWillCloseBlock();
  // Has to follow the will-close block, because teardown() drops a pending block without running
  // it.
  teardown();
}

int ContainerViewRolloverTargetView::slideDuration() { return Animator::animatesInterface() ? 250 : 0; }

// The view's own rectangle moved right by its full width: a 300 by 600 view gives x = 300, so the
// panel is just out of sight.
QRect ContainerViewRolloverTargetView::outsideFrame() const {
  const QRect r = rect();
  return QRect(r.x() + r.width(), r.y(), r.width(), r.height());
}

// Moves the panel from where it stands to the target rectangle. No start value is set, so the
// animation takes the current geometry, and a slide-out may begin from a half-finished slide-in.
void ContainerViewRolloverTargetView::slide(const QRect& to, std::function<void()> completion) {
  BaseContainerContentView* panel = m_contentView;
  const int duration = slideDuration();
  if (!panel || duration == 0) {
    if (panel) panel->setGeometry(to);
    // Completion always comes on a later turn, with or without a visible slide.
    QTimer::singleShot(0, this, std::move(completion));
    return;
  }
  auto* animation = new QPropertyAnimation(panel, "geometry", this);
  animation->setDuration(duration);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation->setEndValue(to);
  // The extra timer turn lets the animation finish its own signal handling before the completion,
  // which may end the presentation. With this view as context, the call is dropped if the view is
  // destroyed first.
  connect(animation, &QAbstractAnimation::finished, this, [this, completion = std::move(completion)] {
    QTimer::singleShot(0, this, completion);
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ContainerViewRolloverTargetView::orderInContentView() {
  BaseContainerContentView* panel = m_contentView;
  if (!panel || m_shown) return;
  m_shown = true;
  // Changing the parent hides a widget, hence the show() below. The outside geometry is set before
  // that, so the panel does not flash at its resting place.
  panel->setParent(this);
  panel->setGeometry(outsideFrame());
  panel->didAddToContainerView();
  panel->willAddAsFrontView();
  panel->show();
  show();
  raise();
  // The panel may be deleted during the slide, so the completion holds a guarded pointer. It also
  // skips the hook if closing has begun meanwhile.
  QPointer<BaseContainerContentView> guard(panel);
  slide(rect(), [this, guard] {
    m_slidIn = true;
    if (guard && !m_closing) guard->didAddAsFrontView();
  });
}

void ContainerViewRolloverTargetView::orderOutContentViewAndRemoveSelfFromSuperView() {
  if (m_closing) return;
  m_closing = true;
  // The caller (often replacing the panel) returns before the old panel's hooks run.
  QTimer::singleShot(0, this, [this] {
    // An immediate end may have come between the request and this turn; the panel is already gone
    // then.
    if (m_ended) return;
    if (m_contentView) m_contentView->willRemoveAsFrontView();
    runWillCloseBlock();
    slide(outsideFrame(), [this] { endPresentationImmediately(); });
  });
}

// Does the whole ending in one call, and is also the last step of the animated slide-out. m_ended
// makes a repeated call harmless.
void ContainerViewRolloverTargetView::endPresentationImmediately() {
  if (m_ended) return;
  const bool removalHookRan = m_closing;
  m_closing = true;
  m_ended = true;
  if (BaseContainerContentView* panel = m_contentView) {
    // Cleared before the hooks run, so contentView() is already null for them and the Hide event
    // below is not treated as coming from the presented panel.
    m_contentView = nullptr;
    if (!removalHookRan) panel->willRemoveAsFrontView();
    panel->hide();
    panel->didRemoveAsFrontView();
    panel->teardown();
    panel->deleteLater();
  }
  runWillCloseBlock();
  hide();
  teardown();
  deleteLater();
}

// The block is moved out and the member cleared before the call, so a block that leads back here
// is not run twice.
void ContainerViewRolloverTargetView::runWillCloseBlock() {
  if (!m_willClose) return;
  std::function<void()> block = std::move(m_willClose);
  m_willClose = nullptr;
  block();
}

void ContainerViewRolloverTargetView::teardown() {
  m_container = nullptr;
  m_willClose = nullptr;
}

void ContainerViewRolloverTargetView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a panel at rest follows; a slide in progress ends where it was aimed.
  if (m_contentView && m_slidIn && !m_closing) m_contentView->setGeometry(rect());
  updateOpaqueness();
}

// The events are observed, not consumed: the base result is returned, so the panel still handles
// them itself.
bool ContainerViewRolloverTargetView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_contentView) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        updateOpaqueness();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ContainerViewRolloverTargetView::updateOpaqueness() {
  // While the panel covers this view with an opaque fill, what lies beneath cannot show: saying so spares
  // repainting the covered panels (and their shadows) whenever anything in the presented panel changes.
  const BaseContainerContentView* panel = m_contentView;
  // Holds for a panel at rest. One still sliding at x = 1 leaves a column uncovered, and a fill
  // with an alpha below 255 lets the views beneath show through.
  const bool covered = panel && panel->isVisible() && panel->geometry().contains(rect()) && panel->rolloverBackgroundColor().alpha() == 255;
  if (testAttribute(Qt::WA_OpaquePaintEvent) != covered) setAttribute(Qt::WA_OpaquePaintEvent, covered);
}

// Accepting stops Qt from passing the event on to the parent widget, which the default handlers
// would allow.
void ContainerViewRolloverTargetView::wheelEvent(QWheelEvent* event) { event->accept(); }
void ContainerViewRolloverTargetView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ContainerViewRolloverTargetView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void ContainerViewRolloverTargetView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
