/*
 * Runs a scrolling grid of thumbnails: it turns a list of items into cells, places and paints
 * them, and hands them the pointer. A new list goes from setItems to rebuild, which reuses or
 * makes a cell per item, then to align, which takes the frames from ImageBrowserLayout and sets
 * the view's own height, and last to the search for missing thumbnails. Scrolling, resizing,
 * showing and reparenting lead back into these steps. Thumbnail workers check m_loading before
 * they ask the delegate, so its lock, delegate and generation must change together with the view's
 * own state. teardown ends all of this for good and also runs from the destructor.
 */
#include "ImageBrowserView.h"

#include "ECTypes.h"
#include "ImageBrowserItemView.h"
#include "ImageBrowserLayout.h"
#include "ImageBrowserViewLoading.h"
#include "OVGeometryHelper.h"
#include "OVPainterStateGuard.h"
#include "OVTextDrawingHelper.h"
#include "Spinner.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {
/// Engine objects and QObjects by pointer; other values, which have no identity of their own, by equality.
bool isSameObject(const QVariant& a, const QVariant& b) {
  // QVariant's == converts between number types, so an int 1 would equal a double 1.0; values of
  // different types never match here.
  if (a.metaType() != b.metaType()) return false;
  if (a.metaType() == QMetaType::fromType<ECObjectRef>()) return a.value<ECObjectRef>() == b.value<ECObjectRef>();
  if (a.metaType().flags() & QMetaType::PointerToQObject) return a.value<QObject*>() == b.value<QObject*>();
  return a == b;
}

// Gives one entry per cell in the same order, so that frame i of the resulting grid belongs to
// cell i. A header height of 0 is what marks an image cell for the layout.
QList<ImageBrowserLayout::Cell> layoutCells(const QList<ImageBrowserBaseItemView*>& cells) {
  QList<ImageBrowserLayout::Cell> out;
  out.reserve(cells.size());
  for (auto* cell : cells) {
    const auto* group = dynamic_cast<const ImageBrowserGroupItem*>(cell->item().get());
    out.append(ImageBrowserLayout::Cell{group ? group->headerHeight() : 0});
  }
  return out;
}
}  // namespace

// Batches in flight hold m_loading as well, so a worker can still read the lock and the stopped
// flag after the view is gone.
ImageBrowserView::ImageBrowserView(QWidget* parent) : QWidget(parent), m_loading(std::make_shared<LoadingState>()) {
  m_loading->view = this;
  renewGeneration();
  m_windowState = new WindowStateObserver(this, [this] { forceRedrawItemViews(); });
  setMouseTracking(true);  // the cells follow the pointer
  // A parent passed to the QWidget constructor cannot reach this class's event(), since virtual
  // calls made during base construction stop at the base. The scroll view is therefore looked up
  // here as well as on ParentChange.
  if (parent) followEnclosingScrollView();
}

ImageBrowserView::~ImageBrowserView() { teardown(); }

bool ImageBrowserView::isTornDown() const { return m_tornDown; }

void ImageBrowserView::teardown() {
  // Makes a second call do nothing, such as the destructor's after an explicit teardown. The flag
  // is set before anything is released, so calls arriving meanwhile find the browser already torn
  // down.
  if (m_tornDown) return;
  m_tornDown = true;
  {
    // A worker tests stopped and counts itself as running under this same lock. So each request
    // either was counted before and is waited for here, or sees stopped and never calls the
    // delegate.
    std::unique_lock held(m_loading->lock);
    m_loading->stopped = true;
    m_loading->delegate = nullptr;
    m_loading->waitForRunningRequests(held);
  }
  for (auto* cell : std::as_const(m_itemViews)) {
    cell->setView(nullptr);
    cell->deleteLater();  // a cell may be handling the event that tore the browser down
  }
  m_itemViews.clear();
  m_cellForItem.clear();
  m_hoveredCells.clear();
  m_items.clear();
  m_itemsWithMissingImage.clear();
  m_missingSet.clear();
  m_selectedItems.clear();
  m_selectedSet.clear();
  m_emptyPlaceholderString.clear();
  delete m_progressIndicator;
  for (const auto& c : std::as_const(m_scrollConnections)) disconnect(c);
  m_scrollConnections.clear();
  if (m_scrollView && m_scrollView->viewport()) m_scrollView->viewport()->removeEventFilter(this);
  m_scrollView = nullptr;
  disconnect(m_screenConnection);
  delete m_windowState;
  m_windowState = nullptr;
  m_delegate = nullptr;
  // With no cells and no placeholder text left, this repaint leaves the view blank.
  update();
}

void ImageBrowserView::setDelegate(ImageBrowserViewDelegateProtocol* delegate) {
  if (delegate == m_delegate) return;
  ImageBrowserViewDelegateProtocol* old = m_delegate;
  // After teardown the delegate stays null, whatever is passed.
  m_delegate = m_tornDown ? nullptr : delegate;
  {
    std::unique_lock held(m_loading->lock);
    if (!m_loading->stopped) m_loading->delegate = m_delegate;
    // Owners often drop the old delegate right after this: none of its requests may still be running.
    if (old) m_loading->waitForRunningRequests(held);
  }
  // Results carrying the old generation are dropped in batchDidFinish, which then asks for the
  // next batch. Until then requestNextImages returns early, so the collection below only fills the
  // list of missing items.
  if (m_isCurrentlyCheckingForMissingImages) renewGeneration();  // the batch in flight is the old delegate's
  if (m_delegate) checkForMissingImages();
}

// --- Configuration ---------------------------------------------------------------------------------------

void ImageBrowserView::setCellSize(const QSizeF& size) {
  // Only the frames change: cells and loaded thumbnails are kept, and later requests carry the new
  // size in their snapshot.
  m_cellSize = ImageBrowserLayout::clampedCellSize(size);
  align();
}

void ImageBrowserView::setCellSpacing(int spacing) {
  m_cellSpacing = ImageBrowserLayout::clampedSpacing(spacing);
  align();
}

void ImageBrowserView::setInnerCellPadding(int padding) {
  m_innerCellPadding = padding;
  // rebuild keeps the cells of unchanged items, but it also removes a spinner that is showing.
  rebuild();
}

void ImageBrowserView::setEmptyPlaceholderString(const QString& text) {
  m_emptyPlaceholderString = text;
  update();
}

// --- Content ---------------------------------------------------------------------------------------------

void ImageBrowserView::setItems(const QList<ImageBrowserBaseItemRef>& items) {
  m_items = items;
  // Must come before rebuild, which may send a batch stamped with the current generation; renewed
  // afterwards, that batch's results would be dropped.
  renewGeneration();
  rebuild();
}

void ImageBrowserView::setSelectedItems(const QList<ImageBrowserBaseItemRef>& items) {
  // Copied before the set is cleared, so that cells losing the selection are redrawn as well as
  // those gaining it.
  const QSet<const ImageBrowserBaseItem*> previous = m_selectedSet;
  m_selectedItems = items;
  m_selectedSet.clear();
  for (const auto& i : items) m_selectedSet.insert(i.get());
  for (const auto* i : previous)
    if (auto* cell = itemViewForItem(i)) cell->update();
  for (const auto* i : std::as_const(m_selectedSet))
    if (auto* cell = itemViewForItem(i)) cell->update();
}

ImageBrowserBaseItemRef ImageBrowserView::itemWithIdentifier(const QString& identifier) const {
  for (const auto& i : m_items)
    if (i->identifier() == identifier) return i;
  return nullptr;
}

// Walks the list and returns the first match, so of several items for one object the earliest
// wins; null when there is none.
ImageBrowserBaseItemRef ImageBrowserView::itemWithRepresentedObject(const QVariant& object) const {
  for (const auto& i : m_items)
    if (isSameObject(i->representedObject(), object)) return i;
  return nullptr;
}

ImageBrowserBaseItemRef ImageBrowserView::itemWithUserInfo(const QVariant& info) const {
  for (const auto& i : m_items)
    if (isSameObject(i->userInfo(), info)) return i;
  return nullptr;
}

// Compares by value where itemWithUserInfo compares objects by identity, so two distinct but equal
// values match here.
ImageBrowserBaseItemRef ImageBrowserView::itemWithUserInfoEquals(const QVariant& info) const {
  for (const auto& i : m_items)
    if (i->userInfo() == info) return i;
  return nullptr;
}

// QRectF counts its edges as inside. With spacing 0 and cells at x 0–100 and 100–200, the point x
// = 100 belongs to the first; a point in the spacing between cells gives null.
ImageBrowserBaseItemView* ImageBrowserView::findItemViewAtPoint(const QPointF& point) const {
  for (auto* cell : m_itemViews)
    if (QRectF(cell->geometry()).contains(point)) return cell;
  return nullptr;
}

void ImageBrowserView::forceRedrawItemViews() { update(); }

void ImageBrowserView::scrollItemToVisible(const ImageBrowserBaseItemRef& item) {
  if (!item) return;
  QAbstractScrollArea* area = enclosingScrollView();
  if (!area) return;
  auto* cell = itemViewForItem(item);
  // An item without a cell, for instance one not in the list, scrolls to the top left.
  if (!cell) {
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    return;
  }
  const QRect target = cell->geometry().adjusted(-16, -16, 16, 16);
  // The view is a child of the viewport and moves to negative positions as it scrolls, so its
  // negated position is the first visible point.
  const QRect visible(-pos(), area->viewport()->size());
  // The least scrolling that shows the target; a target larger than the view shows its top left.
  auto reveal = [](QScrollBar* bar, int low, int high, int visibleLow, int visibleSize) {
    // A cell at y 500, 100 high, becomes the target 484–616. In a 400-point viewport at the top,
    // 616 lies past 400, so the bar goes to min(484, 616 − 400) = 216. In a 100-point viewport it
    // goes to min(484, 516) = 484, the target's top.
    if (low < visibleLow) bar->setValue(low);
    else if (high > visibleLow + visibleSize) bar->setValue(std::min(low, high - visibleSize));
  };
  reveal(area->horizontalScrollBar(), target.left(), target.left() + target.width(), visible.left(), visible.width());
  reveal(area->verticalScrollBar(), target.top(), target.top() + target.height(), visible.top(), visible.height());
}

// --- Layout ----------------------------------------------------------------------------------------------

void ImageBrowserView::rebuild() {
  if (m_progressIndicator) {
    m_progressIndicator->stopAnimation();
    delete m_progressIndicator;
  }
  QList<ImageBrowserBaseItemView*> cells;
  QHash<const ImageBrowserBaseItem*, ImageBrowserBaseItemView*> cellForItem;
  cells.reserve(m_items.size());
  cellForItem.reserve(m_items.size());
  for (const auto& item : std::as_const(m_items)) {
    if (!item || cellForItem.contains(item.get())) continue;  // an item listed twice shows once
    // An item that stays in the list keeps its cell, and with it the cell's hover and press state.
    // The map is keyed by address, which works because each cell holds a reference to its item: no
    // new item can take that address while the cell is listed.
    ImageBrowserBaseItemView* cell = m_cellForItem.value(item.get());
    if (!cell) {
      if (auto image = std::dynamic_pointer_cast<ImageBrowserItem>(item)) cell = new ImageBrowserItemView(image, this);
      else if (auto group = std::dynamic_pointer_cast<ImageBrowserGroupItem>(item)) cell = new ImageBrowserGroupItemView(group, this);
      else continue;
    }
    cells.append(cell);
    cellForItem.insert(item.get(), cell);
  }
  for (auto* cell : std::as_const(m_itemViews)) {
    if (cellForItem.contains(cell->item().get())) continue;
    // Done before the cell goes away, or pointerMovedTo would later call mouseExited on a deleted
    // cell.
    m_hoveredCells.remove(cell);
    cell->setView(nullptr);
    cell->deleteLater();  // a dropped cell may be handling the click that changed the list
  }
  // align reads m_itemViews and the loading code looks cells up by item, so both members are
  // replaced before either runs.
  m_itemViews = std::move(cells);
  m_cellForItem = std::move(cellForItem);
  align();
  update();
  // Comes after align because requests go only to cells near the visible area, and a new cell has
  // a null frame, which intersects nothing, until it is placed.
  checkForMissingImages();
}

void ImageBrowserView::align() {
  // The resize below can deliver a resizeEvent at once; the flag keeps that from starting align
  // again.
  m_aligning = true;
  const ImageBrowserLayout::Result grid =
      ImageBrowserLayout::layOut(layoutCells(m_itemViews), width(), 0, m_cellSpacing, m_cellSize);
  // Cells moved while aligning redraw with the whole view, once.
  for (qsizetype i = 0; i < m_itemViews.size(); ++i) m_itemViews[i]->setGeometry(grid.frames[i].toRect());
  // Ten 100 × 100 images at spacing 10 in a width of 500 make rows of four at y 10, 120 and 230,
  // so the grid is 230 + 100 + 10 = 340 high. In a 600-point viewport the view still becomes 600
  // high, so that it fills the viewport.
  double height = grid.height;
  if (QAbstractScrollArea* area = enclosingScrollView()) height = std::max<double>(height, area->viewport()->height());
  resize(width(), int(std::ceil(height)));
  m_aligning = false;
  update();
  updateHoverUnderPointer();
  checkForMissingImagesBecauseFrameChanged();  // cells that moved into view
}

// Moves nothing and may be called for a width the view does not have. Its walk starts at the
// spacing even before a leading header, unlike align's: a 19-point header and one 100-point row at
// spacing 10 give 149 here and 139 there.
QSizeF ImageBrowserView::requiredSizeForEverythingVisibleForWidth(int width) const {
  return ImageBrowserLayout::requiredSize(layoutCells(m_itemViews), width, m_cellSpacing, m_cellSize);
}

void ImageBrowserView::enlargeCellSizeForCurrentWidthToFillWidth() {
  // At width 500, spacing 10 and cells of 100, four columns leave 490 − 440 = 50 points, so each
  // cell grows by floor(50 / 4) = 12 to 112. A second call finds only 2 points to spare and
  // changes nothing.
  const QSizeF wider = ImageBrowserLayout::widenedCellSize(width(), m_cellSpacing, m_cellSize);
  if (wider != m_cellSize) setCellSize(wider);
}

void ImageBrowserView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a new width changes how many cells fit in a row; a change of height alone needs no new
  // layout.
  if (!m_aligning && event->oldSize().width() != width()) align();
  updateProgressIndicatorFrame();
}

// --- The enclosing scroll view, the window and the pointer -----------------------------------------------

QAbstractScrollArea* ImageBrowserView::enclosingScrollView() const {
  // The view counts as scrolled only when its parent is the area's viewport itself, not some other
  // child of the area.
  QWidget* viewport = parentWidget();
  auto* area = viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
  return area && area->viewport() == viewport ? area : nullptr;
}

void ImageBrowserView::followEnclosingScrollView() {
  QAbstractScrollArea* area = enclosingScrollView();
  // Returning for an unchanged area avoids connecting the scroll bars a second time.
  if (area == m_scrollView) return;
  for (const auto& c : std::as_const(m_scrollConnections)) disconnect(c);
  m_scrollConnections.clear();
  if (m_scrollView && m_scrollView->viewport()) m_scrollView->viewport()->removeEventFilter(this);
  m_scrollView = area;
  if (!area || m_tornDown) return;
  area->viewport()->installEventFilter(this);
  for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
    m_scrollConnections << connect(bar, &QScrollBar::valueChanged, this, &ImageBrowserView::scrollViewDidScroll);
  scrollViewFrameSizeChanged();
}

void ImageBrowserView::scrollViewFrameSizeChanged() {
  if (!m_scrollView) return;
  // Resizing to a new width would run align through resizeEvent. It is held back and run once
  // below, which also covers a viewport whose height alone changed, since align uses that height
  // as the view's minimum.
  m_aligning = true;
  resize(m_scrollView->viewport()->width(), height());
  m_aligning = false;
  align();
  checkForMissingImagesBecauseFrameChanged();
  updateProgressIndicatorFrame();
}

void ImageBrowserView::scrollViewDidScroll() {
  checkForMissingImagesBecauseFrameChanged();
  updateHoverUnderPointer();
}

void ImageBrowserView::followWindowScreen() {
  // Runs on every show, so the old connection goes first; otherwise they would add up, or stay
  // with a window the view has left. Without a native window yet there is nothing to connect to
  // until a later show.
  disconnect(m_screenConnection);
  if (QWindow* handle = window()->windowHandle())
    m_screenConnection = connect(handle, &QWindow::screenChanged, this, [this] { viewDidChangeBackingProperties(); });
}

bool ImageBrowserView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      followEnclosingScrollView();
      break;
    case QEvent::Show:
      // Moving into a shown window and being unhidden both arrive here.
      followWindowScreen();
      viewDidChangeBackingProperties();
      // requestNextImages sends nothing while the view is hidden, so loading starts or resumes
      // here.
      checkForMissingImages();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool ImageBrowserView::eventFilter(QObject* watched, QEvent* event) {
  if (m_scrollView && watched == m_scrollView->viewport() && event->type() == QEvent::Resize) scrollViewFrameSizeChanged();
  return QWidget::eventFilter(watched, event);
}

// Clips the view's rectangle by each ancestor up to the window, with offset turning the ancestor's
// area into this view's coordinates. A 500 × 2000 view at y −300 in a 500 × 400 viewport gives y
// 300 and height 400. An empty result means nothing shows, and no thumbnails are requested.
QRect ImageBrowserView::visibleRect() const {
  QRect visible = rect();
  QPoint offset;
  for (const QWidget* w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
    offset += w->pos();
    visible &= QRect(-offset, w->parentWidget()->size());
  }
  return visible;
}

double ImageBrowserView::currentBackingScaleFactor() const { return WindowAdditions::backingScaleFactorIfAvailable(this); }

// Needed after layout and scrolling, when cells move under a resting pointer and no mouse event
// comes. The widget lookup rules out a pointer that is over another window covering this one.
void ImageBrowserView::updateHoverUnderPointer() {
  if (!isVisible() || m_itemViews.isEmpty()) return;
  const QPoint global = QCursor::pos();
  const QPoint local = mapFromGlobal(global);
  bool overUs = visibleRect().contains(local);
  if (overUs) {
    const QWidget* top = QApplication::widgetAt(global);
    overUs = top && (top == this || isAncestorOf(top));
  }
  pointerMovedTo(overUs ? local : QPoint(-1, -1));
}

void ImageBrowserView::pointerMovedTo(const QPoint& point) {
  ImageBrowserBaseItemView* under = rect().contains(point) ? findItemViewAtPoint(point) : nullptr;
  // Walks a copy, because a cell leaving hover is taken out of m_hoveredCells through
  // cellHoverChanged. Exits come before the entry, so two cells are not hovered at once.
  for (auto* cell : QList<ImageBrowserBaseItemView*>(m_hoveredCells.begin(), m_hoveredCells.end()))
    if (cell != under) cell->mouseExited();
  if (under && !under->isHovered()) under->mouseEntered();
}

// --- The pointer, handed to the cells --------------------------------------------------------------------

void ImageBrowserView::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // Hover stands still while a cell is held down; mouseReleaseEvent catches up with the pointer.
  if (!m_pressedCell) pointerMovedTo(event->position().toPoint());
}

void ImageBrowserView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // The point lies outside rect(), so no cell is found and every hovered cell is left.
  pointerMovedTo(QPoint(-1, -1));
}

void ImageBrowserView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  ImageBrowserBaseItemView* cell = findItemViewAtPoint(event->position());
  if (event->button() == Qt::LeftButton) m_pressedCell = cell;
  if (cell) cell->mousePressed(event->button(), event->globalPosition().toPoint());
}

void ImageBrowserView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  ImageBrowserBaseItemView* cell = findItemViewAtPoint(event->position());
  // Qt sends a double click in place of the second press, so the cell must be remembered here for
  // the release that follows.
  if (event->button() == Qt::LeftButton) m_pressedCell = cell;
  if (cell) cell->mouseDoubleClicked(event->button(), event->globalPosition().toPoint());
}

void ImageBrowserView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  // The release goes to the cell that was pressed, wherever it happens.
  QPointer<ImageBrowserBaseItemView> cell = m_pressedCell;
  // Cleared before the cell handles the release, so hover updates are no longer held back by the
  // old press.
  m_pressedCell = nullptr;
  // The point may lie outside the cell: with the cell at (110, 10), a release at (90, 30) arrives
  // as (−20, 20).
  if (cell) cell->mouseReleased(event->button(), event->position().toPoint() - cell->geometry().topLeft());
  // The cell's handler can run delegate code that tears the browser down, hence the test.
  if (!m_tornDown) pointerMovedTo(event->position().toPoint());
}

void ImageBrowserView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // A right press has shown the menu already; the keyboard's menu key comes here alone.
  if (event->reason() == QContextMenuEvent::Mouse) return;
  ImageBrowserBaseItemView* cell = m_hoveredCells.isEmpty() ? nullptr : *m_hoveredCells.begin();
  if (cell) cell->contextMenuRequestedByKeyboard();
}

void ImageBrowserView::cellHoverChanged(ImageBrowserBaseItemView* cell, bool hovered) {
  if (hovered) m_hoveredCells.insert(cell);
  else m_hoveredCells.remove(cell);
}

// --- Drawing and the spinner -----------------------------------------------------------------------------

void ImageBrowserView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (!m_itemViews.isEmpty()) paintCells(p, event->rect());
  // While the spinner shows, the list is on its way: "empty" would be wrong, and drawn under the spinner.
  if (m_emptyPlaceholderString.isEmpty() || !m_items.isEmpty() || m_progressIndicator) return;
  const QFont font = ToolkitAppearance::systemFont(12);
  const QRectF bounds(rect());
  // The text wraps at 70 % of the width: at 350 points in a 500-point view.
  const QSizeF size = OVTextDrawingHelper::sizeOfString(m_emptyPlaceholderString, font, QSizeF(bounds.width() * 0.7, bounds.height()));
  // Centred at its own size: scaling the box up would wrap the text wider than the 70 % it was measured in.
  const QRectF place = OVGeometryHelper::scaledRectInBounds(bounds, size);
  OVTextDrawingHelper::drawString(p, m_emptyPlaceholderString, place, font, QColor(170, 170, 170), OVTextDrawingHelper::AlignmentCenter,
                                  OVTextDrawingHelper::LineBreakByWordWrapping);
}

void ImageBrowserView::paintCells(QPainter& p, const QRect& dirty) {
  // Frames only grow downwards in cell order: start at the first cell that reaches the dirty band.
  const auto first = std::partition_point(m_itemViews.cbegin(), m_itemViews.cend(),
                                          [&](const ImageBrowserBaseItemView* c) { return c->geometry().bottom() < dirty.top(); });
  QList<const ImageBrowserItemViewNameBadge*> badges, hoveredBadges;
  for (auto it = first; it != m_itemViews.cend() && (*it)->geometry().top() <= dirty.bottom(); ++it) {
    ImageBrowserBaseItemView* cell = *it;
    // Badges are gathered before the cell's own test against the dirty area, because a badge can
    // reach past its cell and need drawing when the cell does not.
    if (auto* image = qobject_cast<ImageBrowserItemView*>(cell); image && image->nameBadge())
      (image->nameBadge()->hovered() ? hoveredBadges : badges).append(image->nameBadge());
    if (!cell->geometry().intersects(dirty)) continue;
    OVPainterStateGuard state(p);
    p.translate(cell->geometry().topLeft());
    p.setClipRect(cell->rect());
    cell->paint(p);
  }
  // Badges lie above every cell; a widened one hides those of the neighbours it covers, whose names would
  // show around its plate.
  auto covered = [&](const ImageBrowserItemViewNameBadge* badge) {
    return !badge->hovered() && std::any_of(hoveredBadges.cbegin(), hoveredBadges.cend(),
                                            [&](const auto* wide) { return wide->geometry().intersects(badge->geometry()); });
  };
  // Hovered badges come last in the joined list and so are drawn on top.
  for (const auto* badge : badges + hoveredBadges) {
    if (!badge->geometry().intersects(dirty) || covered(badge)) continue;
    OVPainterStateGuard state(p);
    p.translate(badge->geometry().topLeft());
    p.setClipRect(QRect(QPoint(), badge->geometry().size()));
    badge->paint(p);
  }
}

Spinner* ImageBrowserView::showProgressIndicatorUntilRebuild(bool animate) {
  // A second call returns the spinner already showing and ignores animate.
  if (m_progressIndicator) return m_progressIndicator;
  auto* spinner = new Spinner(this);
  spinner->setControlSize(Spinner::ControlSize::Small);
  spinner->resize(48, 48);
  // Set before the next call, which does nothing while the member is null.
  m_progressIndicator = spinner;
  updateProgressIndicatorFrame();
  spinner->show();
  spinner->raise();
  update();
  if (animate) spinner->startAnimation();
  return spinner;
}

void ImageBrowserView::updateProgressIndicatorFrame() {
  if (!m_progressIndicator) return;
  // A 48 × 48 spinner in a 501 × 300 view goes to x floor(226.5) = 226 and y 126.
  const QSize s = m_progressIndicator->size();
  // Centred, on whole points, keeping its size.
  m_progressIndicator->setGeometry(int(std::floor((width() - s.width()) / 2.0)), int(std::floor(height() / 2.0 - s.height() / 2.0)), s.width(), s.height());
}
