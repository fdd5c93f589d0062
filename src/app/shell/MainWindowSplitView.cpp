/*
 * Lays child widgets out in a row or a column with a thin divider between neighbours, and lets the
 * user drag those dividers. The subviews' current widths or heights are the layout state: a resize
 * reads them back, spreads the difference and places everything again, while a drag changes just
 * the two neighbours of one divider. Both paths end in placeSubviews, which also repositions the
 * handles, and then tell the delegate. The delegate supplies minimum lengths, drag limits and the
 * choice of which subviews resize first. Transparent handle widgets over the dividers turn mouse
 * movement into divider positions.
 */
#include "MainWindowSplitView.h"

#include "ECAppearanceHelper.h"
#include "NotificationCenter.h"
#include "WindowAdditions.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

MainWindowSplitView::MainWindowSplitView(bool vertical, QWidget* parent) : QWidget(parent), m_vertical(vertical) {
  setObjectName(QStringLiteral("MainWindowSplitView"));
  // The separator colour read in paintEvent depends on the tint and on the window's active state,
  // so a change of either has to trigger a repaint.
  NotificationCenter::defaultCenter()->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                                   [this](const Notification&) { update(); });
  m_windowState = new WindowStateObserver(this, [this] { update(); });
}

MainWindowSplitView::~MainWindowSplitView() { NotificationCenter::defaultCenter()->removeObserver(this); }

// Adding does not lay anything out: the view keeps its present size until adjustSubviews runs,
// from a resize or a direct call. Null and already arranged views are ignored. The show call is
// needed because setParent hides a widget, and removeAllSubviews hides the views it lets go.
void MainWindowSplitView::addSubview(QWidget* view) {
  if (!view || hasArrangedSubview(view)) return;
  if (view->parentWidget() != this) view->setParent(this);
  m_subviews.append(view);
  view->show();
  updateHandles();
}

void MainWindowSplitView::addSubview(QWidget* view, int length) {
  if (!view || hasArrangedSubview(view)) return;
  const int l = std::max(0, length);
  // The length is stored as the widget's own size, since adjustSubviews takes its starting lengths
  // from there.
  view->resize(m_vertical ? QSize(l, height()) : QSize(width(), l));
  addSubview(view);
}

// The views are hidden but neither deleted nor reparented, so they stay children of the split view
// and can be added again.
void MainWindowSplitView::removeAllSubviews() {
  for (const QPointer<QWidget>& v : m_subviews) {
    if (v) v->hide();
  }
  m_subviews.clear();
  updateHandles();
}

// Skips views deleted elsewhere, whose QPointer has become null. Divider indices count positions
// in this filtered list, not in m_subviews.
QList<QWidget*> MainWindowSplitView::arrangedSubviews() const {
  QList<QWidget*> views;
  for (const QPointer<QWidget>& v : m_subviews) {
    if (v) views.append(v.data());
  }
  return views;
}

bool MainWindowSplitView::hasArrangedSubview(const QWidget* view) const {
  for (const QPointer<QWidget>& v : m_subviews) {
    if (v == view) return true;
  }
  return false;
}

int MainWindowSplitView::lengthOf(const QWidget* view) const { return m_vertical ? view->width() : view->height(); }

// Fits the current lengths to the room left after the dividers. For example, lengths 200, 600, 200
// in a room of 900 give delta -100. If just the middle one is adjustable and its minimum is 550,
// it gives 50; the next pass takes 25 from each outer view, provided their minimums allow it,
// ending at 175, 550, 175.
void MainWindowSplitView::adjustSubviews() {
  const QList<QWidget*> views = arrangedSubviews();
  if (views.isEmpty()) return;
  const int total = (m_vertical ? width() : height()) - dividerThickness() * int(views.size() - 1);
  QList<int> lengths;
  QList<int> minimums;
  int sum = 0;
  for (QWidget* v : views) {
    lengths.append(std::max(0, lengthOf(v)));
    minimums.append(std::max(0, m_delegate ? m_delegate->splitViewMinimumLengthOfSubview(this, v) : 0));
    sum += lengths.last();
  }
  int delta = total - sum;
  // Shares delta among indices in proportion to their lengths; a share larger than a subview's length (or
  // than it has above its minimum) passes on to the next ones. delta becomes what is left.
  const auto share = [&](const QList<int>& indices, bool keepMinimums) {
    int base = 0;
    for (int i : indices) base += lengths[i];
    int remaining = delta;
    for (int k = 0; k < indices.size(); ++k) {
      const int i = indices[k];
      // The last index takes all that remains, so rounding loses no point: 10 over three lengths
      // of 100 becomes 3, 3 and 4. When every length is zero there is no proportion to use and
      // delta is split evenly.
      int part = (k == indices.size() - 1) ? remaining
                 : base > 0                ? int(std::lround(double(delta) * lengths[i] / base))
                                           : delta / int(indices.size());
      // A view already below its minimum keeps its length as the floor; otherwise a shrinking pass
      // would make it grow.
      const int floor = keepMinimums ? std::min(minimums[i], lengths[i]) : 0;
      if (lengths[i] + part < floor) part = floor - lengths[i];
      // Rounded shares can add up to more than delta: 3 over five equal lengths rounds to 1 each,
      // so the fourth is cut to 0.
      if ((delta > 0 && part > remaining) || (delta < 0 && part < remaining)) part = remaining;
      lengths[i] += part;
      remaining -= part;
    }
    delta = remaining;
  };
  if (delta != 0) {
    QList<int> first;
    for (int i = 0; i < views.size(); ++i) {
      if (!m_delegate || m_delegate->splitViewShouldAdjustSizeOfSubview(this, views[i])) first.append(i);
    }
    // When the delegate holds every subview back, all of them adjust, as the row must still fill
    // the split view.
    if (first.isEmpty()) {
      for (int i = 0; i < views.size(); ++i) first.append(i);
    }
    // The adjustable ones first; when they are used up the rest shrink too, pass after pass while one of
    // them is still above its minimum (each pass takes at least a point from the last of them).
    QList<int> adjustable = first;
    for (int pass = 0; delta != 0 && pass <= int(views.size()); ++pass) {
      share(adjustable, true);
      if (delta == 0) break;
      adjustable.clear();
      for (int i = 0; i < views.size(); ++i) {
        if (lengths[i] > minimums[i] || delta > 0) adjustable.append(i);
      }
      if (adjustable.isEmpty()) break;
    }
    // Shorter than the minimums together (a window held to a small screen): the subviews that take a resize
    // first give up their minimum rather than the split running past its end.
    if (delta < 0) share(first, false);
  }
  placeSubviews(lengths);
  if (m_delegate) m_delegate->splitViewDidResizeSubviews(this);
}

void MainWindowSplitView::placeSubviews(const QList<int>& lengths) {
  const QList<QWidget*> views = arrangedSubviews();
  int offset = 0;
  m_adjusting = true;
  // The split view is its subviews' layout: the lengths come from the delegate's limits and the dragged dividers.
  for (int i = 0; i < views.size(); ++i) {
    const int length = std::max(0, lengths.value(i));
    views[i]->setGeometry(m_vertical ? QRect(offset, 0, length, height()) : QRect(0, offset, width(), length));
    offset += length + dividerThickness();
  }
  m_adjusting = false;
  updateHandles();
  update();
}

// Returns the far edge of the view before the divider, or -1 when no view follows it. The sum is
// used because QRect::right() is one less than x plus width.
int MainWindowSplitView::positionOfDividerAtIndex(int index) const {
  const QList<QWidget*> views = arrangedSubviews();
  if (index < 0 || index + 1 >= views.size()) return -1;
  const QRect g = views[index]->geometry();
  return m_vertical ? g.x() + g.width() : g.y() + g.height();
}

QRect MainWindowSplitView::effectiveRectOfDividerAtIndex(int index) const {
  const int p = positionOfDividerAtIndex(index);
  if (p < 0) return QRect();
  QRect divider = m_vertical ? QRect(p, 0, dividerThickness(), height()) : QRect(0, p, width(), dividerThickness());
  if (m_delegate) {
    const QRect extra = m_delegate->splitViewAdditionalEffectiveRectOfDividerAtIndex(const_cast<MainWindowSplitView*>(this), index);
    if (!extra.isEmpty()) divider = divider.united(extra);
  }
  return divider;
}

void MainWindowSplitView::setPositionOfDividerAtIndex(double position, int index) { dragDivider(index, position); }

// Moves one divider within the delegate's limits; the other subviews keep their lengths. With a
// start of 0, a proposed 250 and limits of 180 to 240, the view before becomes 240 long and the
// one after takes the rest up to its old end. The disabled state is checked by the handles, not
// here.
void MainWindowSplitView::dragDivider(int index, double position) {
  const QList<QWidget*> views = arrangedSubviews();
  if (index < 0 || index + 1 >= views.size()) return;
  double p = position;
  if (m_delegate) {
    const double minimum = m_delegate->splitViewConstrainMinCoordinate(this, p, index);
    const double maximum = m_delegate->splitViewConstrainMaxCoordinate(this, p, index);
    // Contradicting limits: the minimum wins, as the platform's split view does.
    p = std::max(std::min(p, maximum), minimum);
  }
  QWidget* before = views[index];
  QWidget* after = views[index + 1];
  const int start = m_vertical ? before->x() : before->y();
  const int end = m_vertical ? after->x() + after->width() : after->y() + after->height();
  // The inner max keeps the upper bound from falling below start when the two views have less room
  // than a divider, since std::clamp requires ordered bounds.
  const int q = std::clamp(int(std::floor(p)), start, std::max(start, end - dividerThickness()));
  QList<int> lengths;
  for (QWidget* v : views) lengths.append(lengthOf(v));
  lengths[index] = q - start;
  lengths[index + 1] = std::max(0, end - (q + dividerThickness()));
  placeSubviews(lengths);
  if (m_delegate) m_delegate->splitViewDidResizeSubviews(this);
}

void MainWindowSplitView::setDisabled(bool disabled) {
  if (disabled == m_disabled) return;
  m_disabled = disabled;
  for (MainWindowSplitViewHandle* h : m_handles) h->updateCursor();
}

void MainWindowSplitView::updateHandles() {
  // Handles are added and removed at the end of the list, so each one's fixed index keeps matching
  // its divider.
  const int dividers = std::max(0, int(arrangedSubviews().size()) - 1);
  while (m_handles.size() > dividers) delete m_handles.takeLast();
  while (m_handles.size() < dividers) m_handles.append(new MainWindowSplitViewHandle(this, int(m_handles.size())));
  // Each grab zone lies over the subviews on both sides of its divider, outside any row of a layout.
  for (MainWindowSplitViewHandle* h : m_handles) {
    h->setGeometry(effectiveRectOfDividerAtIndex(h->index()));
    h->show();
    h->raise();
  }
}

void MainWindowSplitView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  adjustSubviews();
}

void MainWindowSplitView::paintEvent(QPaintEvent*) {
  const int dividers = int(arrangedSubviews().size()) - 1;
  if (dividers <= 0) return;
  QPainter p(this);
  const QColor color = ECAppearanceHelper::sharedAppearanceHelper()->backgroundSeparatorColor(WindowAdditions::windowIsInActiveState(this));
  for (int i = 0; i < dividers; ++i) {
    const int pos = positionOfDividerAtIndex(i);
    p.fillRect(m_vertical ? QRect(pos, 0, dividerThickness(), height()) : QRect(0, pos, width(), dividerThickness()), color);
  }
}

// --- Handles ------------------------------------------------------------------------------------------------

MainWindowSplitViewHandle::MainWindowSplitViewHandle(MainWindowSplitView* splitView, int index)
    : QWidget(splitView), m_splitView(splitView), m_index(index) {
  setObjectName(QStringLiteral("MainWindowSplitViewHandle"));
  setAttribute(Qt::WA_NoSystemBackground);
  updateCursor();
}

void MainWindowSplitViewHandle::updateCursor() {
  if (m_splitView->disabled()) unsetCursor();
  else setCursor(m_splitView->isVertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void MainWindowSplitViewHandle::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (m_splitView->disabled() || event->button() != Qt::LeftButton) return;
  const QPointF inSplit = mapTo(m_splitView, event->position().toPoint());
  const double along = m_splitView->isVertical() ? inSplit.x() : inSplit.y();
  // Remembers where in the grab zone the press landed, so the divider does not jump to the
  // pointer: pressed at 203 with the divider at 200, a move to 253 asks for 250.
  m_grabOffset = along - m_splitView->positionOfDividerAtIndex(m_index);
  m_dragging = true;
}

void MainWindowSplitViewHandle::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!m_dragging || m_splitView->disabled()) return;
  // The handle itself moves along with the divider, so the pointer is measured in the split view's
  // coordinates, which stay put during the drag.
  const QPointF inSplit = mapTo(m_splitView, event->position().toPoint());
  const double along = m_splitView->isVertical() ? inSplit.x() : inSplit.y();
  m_splitView->dragDivider(m_index, along - m_grabOffset);
}

void MainWindowSplitViewHandle::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  m_dragging = false;
}
