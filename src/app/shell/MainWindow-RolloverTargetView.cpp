// The part of the document window that presents a rollover panel too large for its own container: the
// right column, or a strip along the right edge, with the columns locked until the panel slides out.

#include "BaseContainerContentView.h"
#include "ContainerView.h"
#include "ContainerViewRolloverTargetView.h"
#include "MainWindow.h"

ContainerViewRolloverTargetView* MainWindow::rolloverTargetViewForContainerView(ContainerView* container, BaseContainerContentView* contentView) {
  QWidget* content = centralWidget();
  if (m_tornDown || !content || !contentView) return nullptr;
  const QRect c = content->rect();
  const QSizeF m = contentView->minimumSize();
  QRect frame;
  if (m_rightSideSplitView && m_outerSplitView && m_outerSplitView->hasArrangedSubview(m_rightSideSplitView)) {
    frame = QRect(m_rightSideSplitView->mapTo(content, QPoint(0, 0)), m_rightSideSplitView->size());
    if (m.width() > frame.width()) frame = QRect(c.width() - int(m.width()), frame.y(), int(m.width()), frame.height());
  } else {
    frame = QRect(c.x() + c.width() - 300, c.y(), 300, c.height());
    if (m.width() > 300) frame = QRect(c.width() - int(m.width()), c.y(), int(m.width()), c.height());
  }
  auto* target = new ContainerViewRolloverTargetView(frame, container, contentView, content);
  QPointer<MainWindowSplitView> outer = m_outerSplitView;
  target->setTargetViewWillCloseBlock([outer] {
    if (outer) outer->setDisabled(false);
  });
  target->show();
  target->raise();
  if (m_outerSplitView) m_outerSplitView->setDisabled(true);
  return target;
}
