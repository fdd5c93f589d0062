// The rollover presentation of a container: one more panel sliding in over the container, or over the
// part of the document window that the window supplies when the container is too small for it.

#include "BaseContainerContentView.h"
#include "ContainerView.h"
#include "ContainerViewRolloverTargetView.h"
#include "MainWindow.h"

#include <QGridLayout>

void ContainerView::setCurrentRolloverContentView(BaseContainerContentView* view) {
  if (view == m_rolloverView) return;
  removeRolloverContentView();
  if (view && !m_tornDown) addRolloverContentView(view);
}

void ContainerView::addRolloverContentView(BaseContainerContentView* view) {
  m_rolloverView = view;
  const QSizeF minimum = view->minimumSize();
  ContainerViewRolloverTargetView* target = nullptr;
  const bool fits = width() >= minimum.width() && height() >= minimum.height();
  if (!fits && m_observedWindow) target = m_observedWindow->rolloverTargetViewForContainerView(this, view);
  if (!target) {
    // Also the place for a container without a document window: it presents over itself even when small.
    target = new ContainerViewRolloverTargetView(rect(), this, view, viewForSubViews());
    // Over the tab strip and the front panel alike, following the container's size while it shows.
    target->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_layout->addWidget(target, 0, 0, 2, 1);
  }
  m_rolloverTargetView = target;
  target->orderInContentView();
  updateForChangedMinimumMaximumCompleteContentSizes();
}

void ContainerView::removeRolloverContentView() {
  ContainerViewRolloverTargetView* target = m_rolloverTargetView;
  if (!target) {
    m_rolloverView = nullptr;
    return;
  }
  m_rolloverView = nullptr;
  m_rolloverTargetView = nullptr;
  // Leaving, it keeps the frame it has, as it slides out.
  m_layout->removeWidget(target);
  target->orderOutContentViewAndRemoveSelfFromSuperView();
  updateForChangedMinimumMaximumCompleteContentSizes();
}

void ContainerView::teardownRolloverContentView() {
  ContainerViewRolloverTargetView* target = m_rolloverTargetView;
  m_rolloverView = nullptr;
  m_rolloverTargetView = nullptr;
  if (target) m_layout->removeWidget(target);
  // Ending the presentation also runs its will-close block: a window-supplied target view locked the
  // document window's columns, and they must become resizable again even when the container goes first.
  if (target) target->endPresentationImmediately();
}
