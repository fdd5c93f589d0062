// The document window as delegate of its three split views: divider limits from the panels' sizes, which
// pane absorbs a resize, the 6-point grab zone, and saving column widths and pane heights.

#include "ContainerView.h"
#include "MainWindow.h"
#include "ShellSettings.h"

#include <cfloat>
#include <cmath>

namespace {
// An unlimited panel height is the largest finite single-precision value.
bool isUnlimited(double value) { return value >= double(FLT_MAX) || !std::isfinite(value); }
int truncated(double value) { return int(std::clamp(value, -1.0e9, 1.0e9)); }
}  // namespace

std::pair<double, double> MainWindow::dividerLimits(MainWindowSplitView* splitView, int index) const {
  if (splitView == m_outerSplitView) {
    // Index 0 always means the divider after the left column, 1 the one before the right column.
    const bool leftPlaced = isPlaced(m_leftTopContainerView, m_leftSideSplitView) || isPlaced(m_leftBottomContainerView, m_leftSideSplitView);
    if (!leftPlaced) index += 1;
    const double w = splitView->width();
    const auto widest = [](ContainerView* a, ContainerView* b, bool maximum) {
      const auto width = [maximum](ContainerView* c) {
        return truncated((maximum ? c->combinedMaximumSizeOfContentViews() : c->combinedMinimumSizeOfContentViews()).width());
      };
      return std::max(width(a), width(b));
    };
    if (index == 0) return {widest(m_leftTopContainerView, m_leftBottomContainerView, false), widest(m_leftTopContainerView, m_leftBottomContainerView, true)};
    if (index == 1) {
      // The divider's own point lies left of the column, so the column keeps its whole limit.
      const double edge = w - splitView->dividerThickness();
      return {edge - widest(m_rightTopContainerView, m_rightBottomContainerView, true), edge - widest(m_rightTopContainerView, m_rightBottomContainerView, false)};
    }
    return {0, w};
  }
  const bool left = splitView == m_leftSideSplitView;
  ContainerView* top = left ? m_leftTopContainerView : m_rightTopContainerView;
  ContainerView* bottom = left ? m_leftBottomContainerView : m_rightBottomContainerView;
  const int s = splitView->height();
  if (!isPlaced(top, splitView) || !isPlaced(bottom, splitView)) return {0, double(s)};
  const int edge = s - splitView->dividerThickness();
  int minimum = truncated(top->combinedMinimumSizeOfContentViews().height());
  const double bottomMaximum = bottom->combinedMaximumSizeOfContentViews().height();
  if (!isUnlimited(bottomMaximum)) minimum = std::max(minimum, edge - truncated(bottomMaximum));
  int maximum = s;
  const double topMaximum = top->combinedMaximumSizeOfContentViews().height();
  if (!isUnlimited(topMaximum)) maximum = truncated(topMaximum);
  const int bottomMinimum = truncated(bottom->combinedMinimumSizeOfContentViews().height());
  if (bottomMinimum > 0) maximum = std::min(maximum, edge - bottomMinimum);
  return {double(minimum), double(maximum)};
}

double MainWindow::splitViewConstrainMinCoordinate(MainWindowSplitView* splitView, double proposed, int index) {
  if (splitView != m_outerSplitView && splitView != m_leftSideSplitView && splitView != m_rightSideSplitView) return proposed;
  return dividerLimits(splitView, index).first;
}

double MainWindow::splitViewConstrainMaxCoordinate(MainWindowSplitView* splitView, double proposed, int index) {
  if (splitView != m_outerSplitView && splitView != m_leftSideSplitView && splitView != m_rightSideSplitView) return proposed;
  return dividerLimits(splitView, index).second;
}

bool MainWindow::splitViewShouldAdjustSizeOfSubview(MainWindowSplitView* splitView, QWidget* subview) {
  if (splitView == m_outerSplitView) return subview == m_canvasOuterContainerView;
  if (splitView == m_leftSideSplitView || splitView == m_rightSideSplitView) {
    ContainerView* top = splitView == m_leftSideSplitView ? m_leftTopContainerView : m_rightTopContainerView;
    ContainerView* bottom = splitView == m_leftSideSplitView ? m_leftBottomContainerView : m_rightBottomContainerView;
    if (!isPlaced(top, splitView) || !isPlaced(bottom, splitView)) return true;
    if (subview != top && subview != bottom) return true;
    auto* container = static_cast<ContainerView*>(subview);
    // A container already at (or under) its minimum height keeps it while the other one gives way.
    return std::lround(double(container->height())) > std::lround(container->combinedMinimumSizeOfContentViews().height());
  }
  return true;
}

int MainWindow::splitViewMinimumLengthOfSubview(MainWindowSplitView* splitView, QWidget* subview) {
  // However small the window, a column never gets narrower than its panels need, a pane lower, nor the
  // canvas area narrower than its own minimum.
  if (splitView == m_outerSplitView) {
    if (subview == m_canvasOuterContainerView) return canvasAreaMinimumSize().width();
    if (subview == m_leftSideSplitView)
      return columnMinimumSize(m_leftTopContainerView, m_leftBottomContainerView).width();
    if (subview == m_rightSideSplitView)
      return columnMinimumSize(m_rightTopContainerView, m_rightBottomContainerView).width();
    return 0;
  }
  if (splitView != m_leftSideSplitView && splitView != m_rightSideSplitView) return 0;
  for (ContainerView* c :
       {m_leftTopContainerView, m_leftBottomContainerView, m_rightTopContainerView, m_rightBottomContainerView}) {
    if (c == subview) return paneMinimumHeight(c);
  }
  return 0;
}

QRect MainWindow::splitViewAdditionalEffectiveRectOfDividerAtIndex(MainWindowSplitView* splitView, int index) {
  const QList<QWidget*> views = splitView->arrangedSubviews();
  if (index < 0 || index >= views.size()) return QRect();
  const QRect g = views[index]->geometry();
  if (splitView == m_outerSplitView) return QRect(g.x() + g.width() - 3, 0, 6, splitView->height());
  if (splitView == m_leftSideSplitView || splitView == m_rightSideSplitView) return QRect(0, g.y() + g.height() - 3, splitView->width(), 6);
  return QRect();
}

void MainWindow::splitViewDidResizeSubviews(MainWindowSplitView* splitView) {
  // The window's own layout while it is built or hidden never overwrites the sizes the user chose.
  if (!m_fullyLoaded || !isVisible() || m_tornDown) return;
  if (splitView == m_outerSplitView) {
    if (isPlaced(m_leftTopContainerView, m_leftSideSplitView))
      ShellSettings::leftColumnWidth.set(m_leftTopContainerView->width());
    else if (isPlaced(m_leftBottomContainerView, m_leftSideSplitView))
      ShellSettings::leftColumnWidth.set(m_leftBottomContainerView->width());
    if (isPlaced(m_rightTopContainerView, m_rightSideSplitView))
      ShellSettings::rightColumnWidth.set(m_rightTopContainerView->width());
    else if (isPlaced(m_rightBottomContainerView, m_rightSideSplitView))
      ShellSettings::rightColumnWidth.set(m_rightBottomContainerView->width());
    return;
  }
  const bool left = splitView == m_leftSideSplitView;
  if (!left && splitView != m_rightSideSplitView) return;
  ContainerView* top = left ? m_leftTopContainerView : m_rightTopContainerView;
  ContainerView* bottom = left ? m_leftBottomContainerView : m_rightBottomContainerView;
  if (!isPlaced(top, splitView) || !isPlaced(bottom, splitView)) return;
  // A column without height (a collapsed or not yet laid out window) has no share to keep.
  if (splitView->height() <= 0) return;
  const float share = float(top->height()) / float(splitView->height());
  (left ? ShellSettings::leftColumnTopShare : ShellSettings::rightColumnTopShare).set(share);
}
