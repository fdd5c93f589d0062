/*
 * Shows a document's object tree as rows painted inside one scrolled widget, and keeps rows,
 * selection, animations and preview images in step with the document. A change passes through
 * objectsDidChange to rebuildRowsAnimated, which reuses rows by object, and on to alignRows, which
 * gives rows their places and starts animation tracks. Previews are queued by object, wait for a
 * pause, are rendered from copies on a background thread and are set on the main thread. The panel
 * owns its rows; teardown sets m_tornDown first, because delayed work may still arrive and must
 * then do nothing.
 */
#include "LayersContentView.h"

#include "Animator.h"
#include "ContainerView.h"
#include "DelayedPerform.h"
#include "ECAppearanceHelper.h"
#include "ECBackgroundObject.h"
#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "EdgeToEdgeLayout.h"
#include "LayersContentViewRowView.h"
#include "LayoutNow.h"
#include "Localized.h"
#include "NotificationCenter.h"
#include "VibrancyControls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QThreadPool>
#include <QWindow>
#include <algorithm>

namespace {
constexpr int kAnimationMs = 250;

// One provider serves all panels of the process; until one is set, menuForRow returns null.
LayersContentView::RowMenuProvider& rowMenuProvider() {
  static LayersContentView::RowMenuProvider provider;
  return provider;
}

// Previews render one at a time on a thread of their own at low priority, so they never compete with the
// canvas's renderers for the pool the rest of the application uses.
QThreadPool* previewPool() {
  // The application object owns the pool and deletes it at its end, which waits for a render still
  // running. The guarded pointer then reads null instead of pointing at a deleted pool.
  static QPointer<QThreadPool> pool;
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(1);
    pool->setThreadPriority(QThread::LowPriority);
    pool->setExpiryTimeout(5000);
  }
  return pool;
}

// Runs on the preview thread with a copy of its own, which is why it may change the object's
// state. An empty group, or an object without a valid mask rectangle that isn't a background,
// gives a null image.
QImage renderPreview(const ECRef<ECBaseObject>& copy, const QSize& size, double scale) {
  if (!copy) return QImage();
  auto* group = dynamic_cast<ECGroupObject*>(copy.get());
  const bool drawable = copy->hasValidMaskRect() || dynamic_cast<ECBackgroundObject*>(copy.get());
  if (!drawable || (group && group->subObjects().isEmpty())) return QImage();
  // A hidden or transparent object still gets a visible preview.
  copy->setEnabled(true);
  copy->setOpacity(1.0);
  const std::optional<ECImageDescriptor> image = ECCompositor::imageFromObject(copy, QSizeF(size), scale, 1.0, false, true);
  if (!image) return QImage();
  QImage result = image->createCGImageRef();
  // The ratio makes the image paint at its size in points: 80 pixels at scale 2 cover 40 points.
  result.setDevicePixelRatio(scale);
  return result;
}
}  // namespace

QThreadPool* LayersContentView::previewThreadPool() { return previewPool(); }

// --- Rows container ---------------------------------------------------------------------------------------------

LayersContentViewRowsContainerView::LayersContentViewRowsContainerView(const QRect& frame, LayersContentView* panel, QWidget* parent)
    : QWidget(parent), m_panel(panel) {
  setObjectName(QStringLiteral("rowsContainerView"));
  setGeometry(frame);
  // Rows are painted here rather than being child widgets, so hover is worked out from mouse
  // moves. Without tracking, Qt sends moves only while a button is down.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

// Walks the paint order from its end, so where rows overlap the one drawn on top gets the click:
// dragged rows first, fading ones last.
LayersContentViewBaseRowView* LayersContentViewRowsContainerView::rowAtPoint(const QPoint& point) const {
  if (!m_panel) return nullptr;
  const QList<LayersContentViewBaseRowView*> rows = m_panel->rowsInPaintOrder();
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
    LayersContentViewBaseRowView* row = *it;
    if (row->isInSuperview() && !row->isHidden() && row->frame().contains(point)) return row;
  }
  return nullptr;
}

// removeRow calls this before a row goes, so that no later mouse event is sent to it.
void LayersContentViewRowsContainerView::forgetRow(LayersContentViewBaseRowView* row) {
  if (m_hoveredRow == row) m_hoveredRow = nullptr;
  if (m_pressedRow == row) m_pressedRow = nullptr;
}

// The old row hears of the exit before the new one is entered, and the same row again changes
// nothing.
void LayersContentViewRowsContainerView::setHoveredRow(LayersContentViewBaseRowView* row) {
  if (row == m_hoveredRow) return;
  if (LayersContentViewBaseRowView* old = m_hoveredRow) old->mouseExited();
  m_hoveredRow = row;
  if (row) row->mouseEntered();
}

// Serves the cases where rows move under a pointer that stands still, as after scrolling or
// aligning, when no mouse event arrives. The pointer is tested against the viewport, because the
// container reaches beyond the part that can be seen.
void LayersContentViewRowsContainerView::updateHoveredRowFromCursor() {
  if (!isVisible()) return;
  const QPoint p = mapFromGlobal(QCursor::pos());
  QWidget* viewport = parentWidget();
  const bool inside = viewport ? viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos())) : rect().contains(p);
  setHoveredRow(inside && underMouse() ? rowAtPoint(p) : nullptr);
}

void LayersContentViewRowsContainerView::paintEvent(QPaintEvent* event) {
  if (!m_panel) return;
  QPainter p(this);
  m_panel->paintRowsContainer(p, event->rect());
}

void LayersContentViewRowsContainerView::mousePressEvent(QMouseEvent* event) {
  if (!m_panel) return;
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  LayersContentViewBaseRowView* row = rowAtPoint(event->position().toPoint());
  m_clickCount = 1;
  if (!row) {
    ECCanvasRootLayer* layer = m_panel->canvasRootLayer();
    // A click on the empty area clears the selection, but not on a canvas the user may not edit.
    if (layer && layer->isUserEditible()) m_panel->clearSelection();
    return;
  }
  m_pressedRow = row;
  row->mouseDown(event->position() - row->frame().topLeft(), 1, event->modifiers());
}

// Qt sends this event in place of the second press of a double click, so it has to set the pressed
// row and pass the count of 2 itself.
void LayersContentViewRowsContainerView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!m_panel || event->button() != Qt::LeftButton) return;
  LayersContentViewBaseRowView* row = rowAtPoint(event->position().toPoint());
  m_clickCount = 2;
  if (!row) return;
  m_pressedRow = row;
  row->mouseDown(event->position() - row->frame().topLeft(), 2, event->modifiers());
}

void LayersContentViewRowsContainerView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_panel) return;
  if ((event->buttons() & Qt::LeftButton) && m_pressedRow) {
    LayersContentViewBaseRowView* row = m_pressedRow;
    // The row gets the position twice: relative to its own corner, and in the container's
    // coordinates, which stay put while the row itself moves.
    row->mouseDragged(event->position() - row->frame().topLeft(), event->position(), event->modifiers());
    return;
  }
  if (!event->buttons()) setHoveredRow(rowAtPoint(event->position().toPoint()));
}

void LayersContentViewRowsContainerView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_panel || event->button() != Qt::LeftButton) return;
  // The member is cleared and a guarded copy used, because mouseUp can end a drag, and the rebuild
  // that follows may remove rows.
  QPointer<LayersContentViewBaseRowView> row = m_pressedRow;
  m_pressedRow = nullptr;
  if (row) row->mouseUp(event->position() - row->frame().topLeft(), m_clickCount, event->modifiers());
  if (m_panel) m_panel->autoscrollForPoint(QPoint(-1, -1));
  updateHoveredRowFromCursor();
}

void LayersContentViewRowsContainerView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // During a press the hover state stays as it is, so dragging beyond the edge doesn't end it.
  if (!m_pressedRow) setHoveredRow(nullptr);
}

void LayersContentViewRowsContainerView::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_panel) return;
  LayersContentViewBaseRowView* row = nullptr;
  if (event->reason() == QContextMenuEvent::Keyboard) {
    // The Menu key opens the menu of the first selected row.
    for (LayersContentViewBaseRowView* r : m_panel->currentRows()) {
      if (r->isSelected()) {
        row = r;
        break;
      }
    }
  } else {
    row = rowAtPoint(event->pos());
  }
  if (!row) return;
  if (QMenu* menu = m_panel->menuForRow(row, this)) {
    // popup returns at once, so no code here is left to delete the menu; it has to delete itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(row->frame().center()) : event->globalPos());
  }
}

void LayersContentViewRowsContainerView::keyPressEvent(QKeyEvent* event) {
  QWidget::keyPressEvent(event);
}

// --- Panel --------------------------------------------------------------------------------------------------------

LayersContentView::LayersContentView(ContainerView* container) : BaseContainerContentView(container) {
  setObjectName(QStringLiteral("LayersContentView"));
  // Animation tracks store their start as time on this clock, so it must run before the first
  // track is made.
  m_clock.start();
  NotificationCenter* center = NotificationCenter::defaultCenter();
  center->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this, [this](const Notification&) { appearanceChanged(); });
  m_revealObservation =
      NotificationObservation(LayersContentViewRevealObjectNotificationName, nullptr, this,
                              [this](const Notification& n) { revealObjectNotification(n.userInfo, n.object); });
}

LayersContentView::~LayersContentView() { LayersContentView::teardown(); }

void LayersContentView::setRowMenuProvider(RowMenuProvider provider) { rowMenuProvider() = std::move(provider); }
bool LayersContentView::hasRowMenuProvider() { return bool(rowMenuProvider()); }

QMenu* LayersContentView::menuForRow(LayersContentViewBaseRowView* row, QWidget* parent) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  if (!row || !layer || !layer->isUserEditible() || !rowMenuProvider()) return nullptr;
  // A row outside the selection is selected first, so the menu acts on what was clicked. A row
  // already selected leaves a selection of several objects whole.
  if (!row->isSelected()) layer->setSelectedObjects(ECBaseObjectList{row->representedObject()});
  return rowMenuProvider()(this, row, parent);
}

QString LayersContentView::placeholderString() const {
  const ECRef<ECDocument> doc = document();
  // The message of its own appears only for a document that has a container but no rows; without a
  // document the base class decides.
  if (m_rows.isEmpty() && doc && doc->objectsContainer()) return Localized("_LayersContentView_NoLayersPlaceholderMessage");
  return BaseContainerContentView::placeholderString();
}

void LayersContentView::createSubviews() {
  BaseContainerContentView::createSubviews();
  QWidget* area = viewForSubviews();
  auto* scroll = new VibrancyScrollView(area);
  scroll->setObjectName(QStringLiteral("rowsScrollView"));
  // The rows keep 5 points from the panel's top and bottom.
  QVBoxLayout* column = EdgeToEdgeLayout::column(area);
  column->setContentsMargins(0, 5, 0, 5);
  EdgeToEdgeLayout::addRest(column, scroll);
  LayoutNow::apply(area);
  scroll->setFrameShape(QFrame::NoFrame);
  // The container's size is set by alignRowsAnimated from the rows; a resizable scroll area would
  // override it.
  scroll->setWidgetResizable(false);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  m_scrollView = scroll;
  // A scroll bar that comes or goes changes the rows' width without changing the panel's frame.
  scroll->viewport()->installEventFilter(this);
  m_rowsContainer = new LayersContentViewRowsContainerView(QRect(0, 0, 200, 200), this);
  scroll->setWidget(m_rowsContainer);
  m_rowsContainer->setAutoFillBackground(false);
  scroll->show();
  QPointer<LayersContentView> guard(this);
  auto followScroll = [guard](int) {
    if (!guard || !guard->m_rowsContainer) return;
    // Hover follows each scroll step at once. The preview sweep goes through all rows, so it is
    // delayed and coalesced instead.
    guard->m_rowsContainer->updateHoveredRowFromCursor();
    DelayedPerform::performCoalesced(guard.data(), "updatePreviewsNearView", 100, [guard] { if (guard) guard->updatePreviewsNearView(); });
  };
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, followScroll);
  connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, followScroll);
}

QScrollArea* LayersContentView::rowsScrollView() const { return m_scrollView.data(); }

// The visible part in the rows container's own coordinates, the ones the row frames use. Without a
// scroll view, before createSubviews or after teardown, it is a null rectangle.
QRect LayersContentView::documentVisibleRect() const {
  if (!m_scrollView) return QRect();
  QWidget* viewport = m_scrollView->viewport();
  return QRect(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value(), viewport->width(), viewport->height());
}

void LayersContentView::didAddToContainerView() {
  BaseContainerContentView::didAddToContainerView();
  objectsDidChange(std::nullopt);
}

void LayersContentView::documentInContainerDidChange() {
  BaseContainerContentView::documentInContainerDidChange();
  objectsDidChange(std::nullopt);
}

// Without a list anything may have changed, so the rows are rebuilt and all their previews queued.
// With a list, the rebuild is left out when the tree is still the one the rows were built from,
// and only the listed objects get new previews.
void LayersContentView::objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& changed) {
  BaseContainerContentView::objectsDidChange(changed);
  if (m_tornDown || !didCallCreateSubviews()) return;
  // A move or a restyle (every step of a drag) changes no row: rebuilding them all walked the whole tree.
  const ECRef<ECDocument> current = document();
  const ECObjectsContainer* container = current ? current->objectsContainer() : nullptr;
  // The container is compared as well as the serial, because two documents can stand at the same
  // serial.
  const bool sameTree =
      changed && container && container == m_rowsBuiltFrom && container->treeSerial() == m_rowsBuiltAtTreeSerial;
  if (!sameTree) rebuildRowsAnimated(true);
  if (changed) {
    for (const ECRef<ECBaseObject>& o : *changed) addObjectToCalculatePreview(o);
  } else {
    for (LayersContentViewBaseRowView* row : std::as_const(m_rows)) addObjectToCalculatePreview(row->representedObject());
  }
  const ECRef<ECDocument> doc = document();
  // While this flag is set, alignRows places rows without animation, so the first fill doesn't
  // slide in. It stays set until there is a document with a container.
  if (doc && doc->objectsContainer()) m_firstRebuildAndAlign = false;
}

void LayersContentView::selectedObjectsDidChange() {
  BaseContainerContentView::selectedObjectsDidChange();
  updateSelectionStates();
}

void LayersContentView::frameDidChange() {
  BaseContainerContentView::frameDidChange();
  // The rows are aligned at the width the scroll view has now.
  LayoutNow::apply(viewForSubviews());
  if (m_rowsContainer) alignRowsAnimated(false);
}

bool LayersContentView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && m_scrollView && watched == m_scrollView->viewport()) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    if (resize->size().width() != resize->oldSize().width() && m_rowsContainer && !m_tornDown) alignRowsAnimated(false);
  }
  return BaseContainerContentView::eventFilter(watched, event);
}

void LayersContentView::principalBackgroundColorDidChange() {
  BaseContainerContentView::principalBackgroundColorDidChange();
  for (LayersContentViewBaseRowView* row : std::as_const(m_rows)) row->principalBackgroundColorDidChange();
}

void LayersContentView::appearanceChanged() {
  for (LayersContentViewBaseRowView* row : std::as_const(m_rows)) row->appearanceChanged();
  // Without a list of objects, this queues the previews of all rows again.
  objectsDidChange(std::nullopt);
}

void LayersContentView::showEvent(QShowEvent* event) {
  BaseContainerContentView::showEvent(event);
  watchWindowScreen();
}

void LayersContentView::watchWindowScreen() {
  QWidget* top = window();
  QWindow* handle = top ? top->windowHandle() : nullptr;
  // The native window doesn't exist before the first show and may be another one after the panel
  // has moved to a different window, so each show compares it. The connection to the old window is
  // dropped, or its screen changes would still set the scale here.
  if (handle == m_watchedWindow) return;
  if (m_watchedWindow) disconnect(m_watchedWindow, nullptr, this, nullptr);
  m_watchedWindow = handle;
  if (!handle) return;
  // Qt 6.4 reports no change of the ratio itself; a move to another screen is where it changes.
  connect(handle, &QWindow::screenChanged, this, [this](QScreen*) {
    if (m_watchedWindow) backingStoreScaleDidChangeToForObjectPreviews(m_watchedWindow->devicePixelRatio());
  });
  backingStoreScaleDidChangeToForObjectPreviews(handle->devicePixelRatio());
}

// --- Rebuild ------------------------------------------------------------------------------------------------------

void LayersContentView::rebuildRowsAnimated(bool animated) {
  // Collects the wanted rows in display order, reusing existing ones, then removes the rows that
  // were not used and aligns the rest.
  if (m_tornDown || !m_rowsContainer) return;
  m_rebuilding = true;
  // The string depends on whether m_rows is empty, so reading it before and after the rebuild
  // tells whether the placeholder must change.
  const QString placeholderBefore = placeholderString();
  QList<LayersContentViewBaseRowView*> used;
  used.reserve(m_rows.size());
  QSet<LayersContentViewBaseRowView*> usedSet;
  usedSet.reserve(m_rows.size());
  const ECRef<ECDocument> doc = document();
  ECObjectsContainer* objects = doc ? doc->objectsContainer() : nullptr;
  // Noted for objectsDidChange, which compares both values to see whether a rebuild is needed at
  // all.
  m_rowsBuiltFrom = objects;
  m_rowsBuiltAtTreeSerial = objects ? objects->treeSerial() : 0;
  if (objects) rebuildRowsForObjects(objects->objects(), nullptr, 0, false, used, usedSet);
  const QList<LayersContentViewBaseRowView*> previous = m_rows;
  // The new list is in place before old rows are removed, as removeRow doesn't take a row out of
  // m_rows itself.
  m_rows = used;
  for (LayersContentViewBaseRowView* row : previous) {
    if (usedSet.contains(row)) continue;
    if (m_hoveredRows.contains(row)) removeHoveredRowView(row);
    removeRow(row);
  }
  // indexOfRow looks here first, so a stale index would cost a search through the whole list.
  for (qsizetype i = 0; i < m_rows.size(); ++i) m_rows.at(i)->setRowIndex(i);
  alignRowsAnimated(animated);
  m_rebuilding = false;
  if (placeholderString() != placeholderBefore) emit placeholderStringChanged();
  else if (!placeholderBefore.isEmpty() && !placeholderView()) emit placeholderStringChanged();
}

// Walks the tree in pre-order, with each sibling list read from its end, since the last element is
// the front-most. Objects A, G with B and C inside, and D, listed from the back, give the rows D,
// G, C, B, A.
void LayersContentView::rebuildRowsForObjects(const QList<ECRef<ECBaseObject>>& objects, LayersContentViewBaseRowView* superRow,
                                              qint64 level, bool expanded, QList<LayersContentViewBaseRowView*>& used,
                                              QSet<LayersContentViewBaseRowView*>& usedSet) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  const ECBaseObjectList selection = layer ? layer->selectedObjects() : ECBaseObjectList();
  // A set makes the test at each row quick, however large the selection is.
  QSet<const ECBaseObject*> selected;
  for (const ECRef<ECBaseObject>& o : selection) selected.insert(o.get());
  // One explicit stack instead of recursion per member: the depth of the tree is bounded only by the file.
  struct Frame {
    QList<ECRef<ECBaseObject>> objects;
    qsizetype next;
    LayersContentViewBaseRowView* superRow;
    qint64 level;
    bool expanded;
  };
  std::vector<Frame> stack;
  stack.push_back({objects, objects.size() - 1, superRow, level, expanded});
  while (!stack.empty()) {
    Frame& top = stack.back();
    // This sibling list is used up; the walk goes on in the list of its parent, right after the
    // group it came from.
    if (top.next < 0) {
      stack.pop_back();
      continue;
    }
    const ECRef<ECBaseObject> object = top.objects.at(top.next--);
    // The fields are copied out before the push further down: push_back may move the stack's
    // storage and leave the reference top dangling.
    LayersContentViewBaseRowView* superOfRow = top.superRow;
    const qint64 rowLevel = top.level;
    const bool rowExpanded = top.expanded;
    // An object that already has a row in this walk is passed over, so one listed twice still gets
    // a single row.
    if (!object || usedSet.contains(m_rowForObject.value(object.get()))) continue;
    LayersContentViewBaseRowView* row = m_rowForObject.value(object.get());
    if (!row) row = createRowForObject(object);
    if (!row) continue;
    used.append(row);
    usedSet.insert(row);
    row->setRowLevel(rowLevel);
    row->setIsSelected(selected.contains(object.get()));
    row->setSuperRow(superOfRow);
    if (!row->isInSuperview()) {
      // The flag picks the entrance of a new row: rows shown by opening a group come down from
      // above, other new rows come in from the left.
      if (rowExpanded) row->setHasJustBeenMadeVisibleByGroupButNeverAligned(true);
      else row->setHasJustBeenAddedButNeverAligned(true);
    }
    if (row->previewImage().isNull()) addObjectToCalculatePreview(object);
    const QList<ECRef<ECBaseObject>> subs = row->subObjects();
    // The children of a collapsed group are not visited, so their rows stay unused and the rebuild
    // removes them.
    if (!subs.isEmpty() && !row->isCollapsed()) {
      auto* groupRow = row->isGroupRow() ? static_cast<LayersContentViewGroupRowView*>(row) : nullptr;
      // Handed down through all levels, so that rows deep inside a group just opened enter the
      // same way as its direct children.
      const bool childExpanded = rowExpanded || (groupRow && groupRow->hasJustBeenExpanded());
      stack.push_back({subs, subs.size() - 1, row, rowLevel + 1, childExpanded});
    }
  }
}

LayersContentViewBaseRowView* LayersContentView::createRowForObject(const ECRef<ECBaseObject>& object) {
  if (!object) return nullptr;
  LayersContentViewBaseRowView* row = nullptr;
  if (dynamic_cast<ECGroupObject*>(object.get())) row = new LayersContentViewGroupRowView(QRect(0, 0, 200, 50), object, this);
  else row = new LayersContentViewObjectRowView(QRect(0, 0, 200, 50), object, this);
  // A new row has no place yet. It stays hidden until alignRows gives it one and clears the flag
  // set here.
  row->setHidden(true);
  row->setUnhideAfterAlign(true);
  m_rowForObject.insert(object.get(), row);
  row->rowHasBeenAddedToSuperView();
  return row;
}

// Takes a row out of every lookup at once, but lets a visible one fade before it is deleted. An
// object that comes back during the fade therefore gets a new row.
void LayersContentView::removeRow(LayersContentViewBaseRowView* row) {
  if (!row) return;
  if (m_rowForObject.value(row->representedObject().get()) == row) m_rowForObject.remove(row->representedObject().get());
  // m_rows no longer holds it: the rebuild replaced the list.
  if (m_lastClickedRow == row) m_lastClickedRow = nullptr;
  if (m_draggingRow == row) m_draggingRow = nullptr;
  m_furtherDraggingRows.removeAll(row);
  m_hoveredRows.remove(row);
  if (m_rowsContainer) m_rowsContainer->forgetRow(row);
  row->rowWillBeRemovedFromSuperView();
  // Only rows that can be seen fade out; the others go at once (a deletion of thousands).
  if (!row->isInSuperview() || row->isHidden() || !Animator::animatesInterface() ||
      !row->frame().intersects(documentVisibleRect())) {
    // The completion still runs on a later turn, like an animation of no length.
    cancelAnimationOfRow(row);
    row->setHidden(true);
    row->teardown();
    // Deletion waits for the event loop, because the removal may have started in a call made by
    // this very row.
    row->deleteLater();
    return;
  }
  m_fadingRows.append(row);
  animateRow(row, row->frame(), 0.0, kAnimationMs);
  // The mark makes finishTrack delete the row at the end of the fade, and keeps
  // cancelAnimationOfRow from dropping the track that has to do so.
  for (Track& t : m_tracks) {
    if (t.row == row) t.fadeOut = true;
  }
}

// --- Alignment ----------------------------------------------------------------------------------------------------

void LayersContentView::alignRowsAnimated(bool animated) {
  if (!m_rowsContainer) return;
  const QRect v = documentVisibleRect();
  int minimumWidth = 0;
  const int total = alignRows(m_rows, 0, animated, &minimumWidth);
  // The container is at least as high as the viewport, so a click below the last row still reaches
  // it and clears the selection.
  const QSize size(minimumWidth, std::max(total, v.height()));
  if (m_rowsContainer->size() != size) m_rowsContainer->resize(size);
  m_rowsContainer->updateHoveredRowFromCursor();
  // Rows that moved into reach (or out of it) by this alignment.
  QPointer<LayersContentView> guard(this);
  DelayedPerform::performCoalesced(this, "updatePreviewsNearView", 100, [guard] { if (guard) guard->updatePreviewsNearView(); });
}

// Stacks the rows from startY, returns their total height and reports the common width. Rows
// either jump to their place or get an animation track towards it, while frameFromLastAlign holds
// the final place in both cases.
int LayersContentView::alignRows(const QList<LayersContentViewBaseRowView*>& rows, int startY, bool animated, int* minimumWidth) {
  const QRect v = documentVisibleRect();
  int needed = 0;
  // The deepest row sets the width, with 150 points left for its content. An inset of 80 needs 230
  // points, so in a viewport of 200 all rows become 230 wide and the list scrolls sideways.
  for (LayersContentViewBaseRowView* row : rows) needed = std::max(needed, row->rowLevelInset(row->rowLevel()) + 150);
  const int m = needed >= v.width() ? needed : v.width();
  const bool movingRows = animated && !m_firstRebuildAndAlign && Animator::animatesInterface();
  int y = 0;
  for (LayersContentViewBaseRowView* row : rows) {
    const int h = row->requiredHeightForWidth(v.width());
    if (row->unhideAfterAlign()) {
      row->setUnhideAfterAlign(false);
      row->setHidden(false);
    }
    const bool wasPlaced = row->isInSuperview();
    if (!wasPlaced) row->setInSuperview(true);
    if (!row->isCurrentlyDragging()) {
      const QRect f(0, startY + y, m, h);
      // Only rows that can be seen move; the others take their place at once (a paste of thousands).
      const bool seen = f.intersects(v) || (wasPlaced && row->frame().intersects(v));
      const bool moving = movingRows && seen;
      if (row->hasJustBeenAddedButNeverAligned() && moving) {
        // At a width of 200 the row starts 50 points left of its place, fully transparent.
        row->setFrame(QRect(int(-0.25 * m), startY + y, m, h));
        row->setAlphaValue(0);
        animateRow(row, f, 1.0, kAnimationMs);
      } else if (row->hasJustBeenMadeVisibleByGroupButNeverAligned() && moving) {
        // At a height of 50 the row starts 100 points above its place, so it seems to come out of
        // the group.
        row->setFrame(QRect(0, startY + y - 2 * h, m, h));
        row->setAlphaValue(0);
        animateRow(row, f, 1.0, kAnimationMs);
      } else if (moving && row->frame() != f) {
        animateRow(row, f, 1.0, kAnimationMs);
      } else if (!moving || row->frame() == f) {
        // Unchanged frames need no animation; a row still moving towards f keeps moving.
        bool movingThere = false;
        // A running track counts only when it ends at f. One with another goal is cancelled below,
        // even if the row happens to stand at f at this moment.
        if (moving) {
          for (const Track& t : std::as_const(m_tracks)) {
            if (t.row == row) movingThere = t.to == f;
          }
        }
        if (!movingThere) {
          // A track left over would pull the row away again at the next timer step.
          if (!m_tracks.isEmpty()) cancelAnimationOfRow(row);
          row->setAlphaValue(1.0);
          row->setFrame(f);
        }
      }
      if (!wasPlaced) row->layoutContentAnimated(false);
      // The final place is noted even while the row is still on its way. Drop targets, revealing,
      // preview reach and the search in painting all measure by it.
      row->setFrameFromLastAlign(f);
    }
    if (row->needsRedrawForChangedPropertiesDuringAlign()) {
      row->redrawForChangedPropertiesAnimated(animated);
      row->setNeedsRedrawForChangedPropertiesDuringAlign(false);
    }
    // The entrance flags hold for one alignment only; left set, they would replay the entrance at
    // the next one.
    row->setHasJustBeenAddedButNeverAligned(false);
    row->setHasJustBeenMadeVisibleByGroupButNeverAligned(false);
    if (row->isGroupRow()) static_cast<LayersContentViewGroupRowView*>(row)->setHasJustBeenExpanded(false);
    // A dragged row is counted too, so its gap stays open in the list while it is carried around.
    y += h;
  }
  if (minimumWidth) *minimumWidth = m;
  return y;
}

// --- Animation tracks ---------------------------------------------------------------------------------------------

void LayersContentView::animateRow(LayersContentViewBaseRowView* row, const QRect& to, double toAlpha, int durationMs) {
  // A row has at most one track. A new one starts from the frame and opacity the row has now, so
  // an interrupted movement goes on from where it is without a jump.
  if (!row) return;
  Track track;
  track.row = row;
  track.from = row->frame();
  track.to = to;
  track.fromAlpha = row->alphaValue();
  track.toAlpha = toAlpha;
  track.start = m_clock.elapsed();
  track.duration = durationMs;
  bool replaced = false;
  for (Track& t : m_tracks) {
    if (t.row == row) {
      // The mark is carried over; without it a fading row would never be deleted.
      track.fadeOut = t.fadeOut;
      t = track;
      replaced = true;
    }
  }
  if (!replaced) m_tracks.append(track);
  if (!m_animationTimer) {
    m_animationTimer = new QTimer(this);
    m_animationTimer->setInterval(16);
    m_animationTimer->setTimerType(Qt::PreciseTimer);
    connect(m_animationTimer, &QTimer::timeout, this, &LayersContentView::stepAnimations);
  }
  if (!m_animationTimer->isActive()) m_animationTimer->start();
}

void LayersContentView::cancelAnimationOfRow(LayersContentViewBaseRowView* row) {
  for (qsizetype i = m_tracks.size() - 1; i >= 0; --i) {
    // The loop runs from the end, so removing an entry doesn't shift those still to be looked at.
    // Fade-out tracks stay, as their end deletes the row.
    if (m_tracks.at(i).row == row && !m_tracks.at(i).fadeOut) m_tracks.removeAt(i);
  }
}

// Puts a row into its final state. For a fade-out that means taking it off the fading list and
// deleting it later; a row that has gone in the meantime is ignored.
void LayersContentView::finishTrack(const Track& track) {
  LayersContentViewBaseRowView* row = track.row;
  if (!row) return;
  if (track.fadeOut) {
    m_fadingRows.removeOne(row);
    row->setHidden(true);
    row->teardown();
    row->deleteLater();
    return;
  }
  row->setAlphaValue(track.toAlpha);
  // A later alignment or a drag owns the row's frame now.
  if (!row->isCurrentlyDragging() && row->frameFromLastAlign() == track.to) row->setFrame(track.to);
}

void LayersContentView::stepAnimations() {
  const qint64 now = m_clock.elapsed();
  // Finished tracks are handled after the loop, when no reference into m_tracks is in use any
  // more.
  QList<Track> finished;
  for (qsizetype i = 0; i < m_tracks.size();) {
    Track& t = m_tracks[i];
    LayersContentViewBaseRowView* row = t.row;
    if (!row) {
      m_tracks.removeAt(i);
      continue;
    }
    // A duration of zero or less counts as finished at once, which also avoids dividing by zero.
    const double progress = t.duration <= 0 ? 1.0 : std::clamp(double(now - t.start) / t.duration, 0.0, 1.0);
    if (progress >= 1.0) {
      finished.append(t);
      m_tracks.removeAt(i);
      continue;
    }
    // Ease in and out.
    const double e = progress < 0.5 ? 2 * progress * progress : 1 - std::pow(-2 * progress + 2, 2) / 2;
    // A quarter of the time gives e = 2 * 0.25 * 0.25 = 0.125, so a row on its way from y 0 to 200
    // stands at 25. Three quarters give 0.875, which is 175.
    auto mix = [e](int a, int b) { return int(std::lround(a + (b - a) * e)); };
    // The pointer decides where a dragged row stands, so the track changes only its opacity.
    if (!row->isCurrentlyDragging() || t.fadeOut) {
      row->setFrame(QRect(mix(t.from.x(), t.to.x()), mix(t.from.y(), t.to.y()), mix(t.from.width(), t.to.width()), mix(t.from.height(), t.to.height())));
    }
    row->setAlphaValue(t.fromAlpha + (t.toAlpha - t.fromAlpha) * e);
    ++i;
  }
  for (const Track& t : finished) finishTrack(t);
  if (m_tracks.isEmpty() && m_animationTimer) {
    m_animationTimer->stop();
    // Rows came to rest under a pointer that did not move: hover follows them.
    if (m_rowsContainer) m_rowsContainer->updateHoveredRowFromCursor();
  }
}

// Brings all tracks to their end at once. The list is emptied before the rows are finished, so no
// track can be handled a second time.
void LayersContentView::finishAnimations() {
  const QList<Track> tracks = m_tracks;
  m_tracks.clear();
  for (const Track& t : tracks) finishTrack(t);
  if (m_animationTimer) m_animationTimer->stop();
}

// --- Painting -----------------------------------------------------------------------------------------------------

QList<LayersContentViewBaseRowView*> LayersContentView::rowsInPaintOrder() const {
  QList<LayersContentViewBaseRowView*> rows;
  rows.reserve(m_rows.size() + m_fadingRows.size());
  rows.append(m_fadingRows);
  for (LayersContentViewBaseRowView* row : m_rows) {
    if (!row->isCurrentlyDragging()) rows.append(row);
  }
  for (LayersContentViewBaseRowView* row : m_rows) {
    if (row->isCurrentlyDragging()) rows.append(row);
  }
  return rows;
}

QList<LayersContentViewBaseRowView*> LayersContentView::paintedRows() const { return rowsInPaintOrder(); }

void LayersContentView::paintRowsContainer(QPainter& p, const QRect& exposed) {
  auto paintRow = [&](LayersContentViewBaseRowView* row) {
    if (!row->isInSuperview() || row->isHidden() || row->alphaValue() <= 0) return;
    const QRect f = row->frame();
    if (!f.intersects(exposed)) return;
    p.save();
    p.translate(f.topLeft());
    // Set after the translation, so the clip is in the row's own coordinates and keeps its drawing
    // inside its frame.
    p.setClipRect(QRect(QPoint(0, 0), f.size()));
    p.setOpacity(row->alphaValue());
    row->draw(p);
    p.restore();
  };
  // Fading rows come first, so the rows that close the gap are drawn over them.
  for (LayersContentViewBaseRowView* row : std::as_const(m_fadingRows)) paintRow(row);
  // Rows not moving lie in display order: a binary search finds the first one the exposed area reaches.
  auto first = std::lower_bound(m_rows.cbegin(), m_rows.cend(), exposed.top(),
                                [](const LayersContentViewBaseRowView* row, int y) { return row->frameFromLastAlign().bottom() < y; });
  // While tracks run, the frames no longer follow the aligned order that the search relies on, so
  // all rows are tried and paintRow sorts out those outside.
  const bool animating = !m_tracks.isEmpty();
  QList<LayersContentViewBaseRowView*> dragging;
  for (auto it = animating ? m_rows.cbegin() : first; it != m_rows.cend(); ++it) {
    LayersContentViewBaseRowView* row = *it;
    // The rows below can't reach the exposed area either. During a drag the loop goes on, because
    // a dragged row may be drawn far from its aligned place.
    if (!animating && !m_draggingRow && row->frameFromLastAlign().top() > exposed.bottom()) break;
    if (row->isCurrentlyDragging()) dragging.append(row);
    else paintRow(row);
  }
  // Dragged rows (and the marker) are drawn above the others; while a drag runs they may be anywhere.
  if (m_draggingRow && !animating) {
    // The search may have started past some dragged rows, so they are collected again from the
    // whole list.
    dragging.clear();
    for (LayersContentViewBaseRowView* row : std::as_const(m_rows)) {
      if (row->isCurrentlyDragging()) dragging.append(row);
    }
  }
  for (LayersContentViewBaseRowView* row : std::as_const(dragging)) paintRow(row);
  if (m_marker && m_marker->frame().intersects(exposed)) {
    p.save();
    p.translate(m_marker->frame().topLeft());
    m_marker->draw(p, QRect(QPoint(0, 0), m_marker->frame().size()));
    p.restore();
  }
}

// --- Selection ----------------------------------------------------------------------------------------------------

void LayersContentView::updateSelectionStates() {
  ECCanvasRootLayer* layer = canvasRootLayer();
  QSet<const ECBaseObject*> selected;
  if (layer) {
    for (const ECRef<ECBaseObject>& o : layer->selectedObjects()) selected.insert(o.get());
  }
  for (LayersContentViewBaseRowView* row : std::as_const(m_rows)) {
    row->setIsSelected(row->representedObject() && selected.contains(row->representedObject().get()));
  }
}

void LayersContentView::clearSelection() {
  // Without an anchor, the next Shift click looks for a new one.
  m_lastClickedRow = nullptr;
  if (ECCanvasRootLayer* layer = canvasRootLayer()) layer->setSelectedObjects(std::nullopt);
}

// --- Lookups ------------------------------------------------------------------------------------------------------

LayersContentViewBaseRowView* LayersContentView::findRowForObject(const ECBaseObject* object) const { return m_rowForObject.value(object); }

int LayersContentView::indexOfRow(const LayersContentViewBaseRowView* row) const {
  // Rows keep their index from the last rebuild; check it before searching.
  const qint64 i = row ? row->rowIndex() : -1;
  if (i >= 0 && i < m_rows.size() && m_rows.at(i) == row) return int(i);
  return int(m_rows.indexOf(const_cast<LayersContentViewBaseRowView*>(row)));
}

// A null row gives the top-level rows, since their superRow is null; drop targets at the top level
// rely on this.
QList<LayersContentViewBaseRowView*> LayersContentView::findAllDirectSubRowsOfRow(const LayersContentViewBaseRowView* row) const {
  QList<LayersContentViewBaseRowView*> result;
  for (LayersContentViewBaseRowView* r : m_rows) {
    if (r->superRow() == row) result.append(r);
  }
  return result;
}

QList<LayersContentViewBaseRowView*> LayersContentView::findAllSubRowsOfRow(const LayersContentViewBaseRowView* row) const {
  // Display order is pre-order: a row's shown descendants are the rows right after it, deeper than it.
  QList<LayersContentViewBaseRowView*> result;
  if (!row) return m_rows;
  const int start = indexOfRow(row);
  if (start < 0) return result;
  for (qsizetype i = start + 1; i < m_rows.size(); ++i) {
    LayersContentViewBaseRowView* r = m_rows.at(i);
    bool inside = false;
    // The chain of parents is followed upwards, because a descendant may lie several levels down.
    for (LayersContentViewBaseRowView* s = r->superRow(); s; s = s->superRow()) {
      if (s == row) {
        inside = true;
        break;
      }
    }
    // Pre-order keeps a subtree together, so the first row outside ends it: with rows G, C, B, A
    // and C and B inside G, the walk stops at A.
    if (!inside) break;
    result.append(r);
  }
  return result;
}

QList<ECRef<ECBaseObject>> LayersContentView::allRepresentedObjectsFromRows(const QList<LayersContentViewBaseRowView*>& rows) {
  QList<ECRef<ECBaseObject>> objects;
  for (LayersContentViewBaseRowView* row : rows) objects.append(row->representedObject());
  return objects;
}

// --- Reveal -------------------------------------------------------------------------------------------------------

void LayersContentView::revealObjectNotification(const QVariantMap& userInfo, const void* sender) {
  const ECRef<ECDocument> doc = document();
  // Only the panel of the document whose container posted it acts.
  if (!doc || !doc->objectsContainer() || sender != doc->objectsContainer()) return;
  const ECObjectRef object = userInfo.value(LayersContentViewRevealObjectKey).value<ECObjectRef>();
  auto base = std::dynamic_pointer_cast<ECBaseObject>(object);
  // A notification without the key gives a null object, which is ignored, as is an object that
  // belongs to another container.
  if (base && base->objectsContainer() == doc->objectsContainer()) revealObject(base);
}

void LayersContentView::revealObject(const ECRef<ECBaseObject>& object) {
  if (!object || m_tornDown) return;
  // Rows exist only below open groups, so each enclosing group has to be opened, not just the
  // nearest one.
  for (const ECRef<ECGroupObject>& group : object->allEnclosingGroupObjects()) {
    if (group->isCollapsed()) group->setIsCollapsed(false);
  }
  // Called directly, so that the row exists and has its aligned frame before it is looked up.
  rebuildRowsAnimated(true);
  LayersContentViewBaseRowView* row = findRowForObject(object.get());
  if (row && m_scrollView) {
    const QRect f = row->frameFromLastAlign();
    // Half the row's size as margin around its centre asks for the whole row to be visible, not
    // just a point of it.
    m_scrollView->ensureVisible(f.center().x(), f.center().y(), f.width() / 2, f.height() / 2);
  }
}

bool LayersContentView::isRowForObjectVisible(const ECBaseObject* object) const {
  LayersContentViewBaseRowView* row = findRowForObject(object);
  if (!row) return false;
  return row->frameFromLastAlign().intersects(documentVisibleRect());
}

// --- Previews -----------------------------------------------------------------------------------------------------

namespace {
// Points beyond the visible rows whose previews are drawn: about a thousand rows each way.
constexpr int kPreviewReach = 50000;
}  // namespace

bool LayersContentView::isRowWithinPreviewReach(const LayersContentViewBaseRowView* row, int reach) const {
  const QRect visible = documentVisibleRect();
  if (visible.isEmpty()) return true;  // not laid out in a view: nothing to measure by
  const QRect frame = row->frameFromLastAlign();
  if (frame.isEmpty()) return false;  // not aligned yet: measured once it is
  // With 1000 to 1499 visible and a reach of 50000, rows touching the range from -49000 to 51499
  // count as near.
  return frame.bottom() >= visible.top() - reach && frame.top() <= visible.bottom() + reach;
}

bool LayersContentView::rowGetsPreview(const LayersContentViewBaseRowView* row) const {
  return isRowWithinPreviewReach(row, kPreviewReach);
}

// Draws previews that have come into reach and drops distant ones to free their images. An image
// is dropped only beyond twice the reach, so scrolling to and fro at the border doesn't render the
// same previews again and again.
void LayersContentView::updatePreviewsNearView() {
  if (m_tornDown) return;
  for (LayersContentViewBaseRowView* row : std::as_const(m_rowForObject)) {
    if (!row || row->isTornDown() || !row->representedObject()) continue;
    const ECBaseObject* object = row->representedObject().get();
    if (isRowWithinPreviewReach(row, kPreviewReach)) {
      // remove returns true only if the object was waiting, so rows that already have their
      // preview are not queued again.
      if (m_previewsWantedNear.remove(object)) addObjectToCalculatePreview(row->representedObject());
    } else if (!isRowWithinPreviewReach(row, 2 * kPreviewReach) && !row->previewImage().isNull()) {
      row->setPreviewImage(QImage());
      m_previewsWantedNear.insert(object);
    }
  }
}

void LayersContentView::addObjectToCalculatePreview(const ECRef<ECBaseObject>& object) {
  if (!object || m_tornDown) return;
  // The set answers whether an object is queued without a search through the queue. Its bare
  // pointers stay valid because the queue holds a reference to each of these objects until both
  // entries are removed.
  if (!m_previewQueued.contains(object.get())) {
    m_previewQueued.insert(object.get());
    m_previewQueue.append(object);
  }
  // Called even for an object already in the queue, because another change has to prolong the
  // pause.
  beginRebuildPreviewsTimerIfNecessary();
}

void LayersContentView::beginRebuildPreviewsTimerIfNecessary() {
  if (m_tornDown) return;
  if (!m_previewTimer) {
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    connect(m_previewTimer, &QTimer::timeout, this, [this] {
      if (const qint64 left = m_previewsNotBefore.remainingTimeNSecs(); left > 0) {
        // Rounded up to whole milliseconds: 1,200,000 nanoseconds left give 2. Rounded down, the
        // timer would fire too early and have to start again.
        m_previewTimer->start(int((left + 999999) / 1000000));
        return;
      }
      rebuildNextPreview();
    });
  }
  // Previews wait for a pause in the changes. A rebuild of thousands of rows asks at each row: the timer runs
  // on and only the time it waits for moves, since restarting a timer searches all of the thread's timers.
  constexpr int pauseMs = 50;
  m_previewsNotBefore = QDeadlineTimer(pauseMs, Qt::PreciseTimer);
  if (!m_previewTimer->isActive()) m_previewTimer->start(pauseMs);
}

void LayersContentView::rebuildNextPreview() {
  // One render runs at a time; the callback of the running one asks for the next.
  if (m_tornDown || m_calculatingPreviews) return;
  LayersContentViewBaseRowView* row = nullptr;
  ECRef<ECBaseObject> object;
  // Objects without a row (inside a collapsed group, or gone) are passed over here, one after another.
  // Rows out of reach are passed over too: they are asked for again when they come near.
  while (!m_previewQueue.isEmpty() && !row) {
    object = m_previewQueue.takeFirst();
    m_previewQueued.remove(object.get());
    row = findRowForObject(object.get());
    if (row && !isRowWithinPreviewReach(row, kPreviewReach)) {
      m_previewsWantedNear.insert(object.get());
      row = nullptr;
    }
  }
  if (!row) return;
  m_calculatingPreviews = true;
  double scale = m_lastKnownScale;
  // Until a window has reported its scale, the widget's own ratio is used.
  if (scale <= 0) scale = devicePixelRatioF();
  scale = double(float(scale));
  const QSize size = row->previewImageSizeToRequest();
  // Copied here on the main thread, so the render never reads an object that is being edited. The
  // original is captured too: kept alive, its address can't pass to another object before the
  // result is matched to its row.
  ECRef<ECBaseObject> copy = object->copyAs<ECBaseObject>();
  QPointer<LayersContentView> panel(this);
  QPointer<LayersContentViewBaseRowView> rowGuard(row);
  const int level = int(row->rowLevel());
  previewPool()->start([panel, rowGuard, copy, size, scale, object, level]() mutable {
    QImage image = renderPreview(copy, size, scale);
    // The application object receives the call because the panel may be gone when the render ends.
    // The guarded pointers are read only in the inner function, on the main thread, where panels
    // and rows are deleted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [panel, rowGuard, copy = std::move(copy), image = std::move(image), object, level]() mutable {
          copy.reset();  // detached; released here on the main thread all the same
          LayersContentView* self = panel.data();
          // After teardown nothing is written.
          if (!self || self->m_tornDown) return;
          // Cleared before anything else can return, or no further preview would ever start.
          self->m_calculatingPreviews = false;
          ++self->m_renderedPreviews;
          LayersContentViewBaseRowView* row = rowGuard.data();
          // The row must still stand for this object; one removed during the render gets no image.
          if (row && !row->isTornDown() && self->findRowForObject(object.get()) == row) {
            row->setPreviewImage(image);
            // A level change since the request asks for another size: that request is already queued.
            Q_UNUSED(level);
            emit self->previewImageWasSet(row);
          }
          // A burst is rendered back to back; new additions restarted the timer and wait for it.
          if (self->m_previewTimer && self->m_previewTimer->isActive()) return;
          // Queued rather than called directly, so that other events get their turn between two
          // previews.
          if (!self->m_previewQueue.isEmpty()) QMetaObject::invokeMethod(self, &LayersContentView::rebuildNextPreview, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
  });
}

void LayersContentView::backingStoreScaleDidChangeToForObjectPreviews(double scale) {
  if (scale == m_lastKnownScale) return;
  const double previous = m_lastKnownScale;
  m_lastKnownScale = scale;
  // A previous value of 0 means that no scale was known yet, and the new one is just noted. A
  // later change, say from 1 to 2, queues all previews again.
  if (previous != 0) objectsDidChange(std::nullopt);
}

// --- Hover --------------------------------------------------------------------------------------------------------

void LayersContentView::addHoveredRowView(LayersContentViewBaseRowView* row) {
  if (!row) return;
  m_hoveredRows.insert(row);
  DelayedPerform::performCoalesced(this, "delayedUpdateHighlightedObjectInCanvas", 100, [this] { delayedUpdateHighlightedObjectInCanvas(); });
}

void LayersContentView::removeHoveredRowView(LayersContentViewBaseRowView* row) {
  m_hoveredRows.remove(row);
  // Nothing may be scheduled once teardown has cancelled the delayed requests.
  if (m_tornDown) return;
  DelayedPerform::performCoalesced(this, "delayedUpdateHighlightedObjectInCanvas", 100, [this] { delayedUpdateHighlightedObjectInCanvas(); });
}

void LayersContentView::delayedUpdateHighlightedObjectInCanvas() {
  ECCanvasRootLayer* layer = canvasRootLayer();
  if (!layer || m_tornDown) return;
  // The canvas highlights an object only while exactly one row is hovered. The flag records that
  // this panel set the highlight, so teardown removes only its own.
  m_highlightSet = m_hoveredRows.size() == 1;
  if (m_highlightSet) layer->setObjectsToHighlightIfNoneIsUnderMouse(ECBaseObjectList{(*m_hoveredRows.begin())->representedObject()});
  else layer->setObjectsToHighlightIfNoneIsUnderMouse(std::nullopt);
}

// --- Teardown -----------------------------------------------------------------------------------------------------

void LayersContentView::teardown() {
  if (m_tornDown) return;
  // The highlight this panel set on the canvas goes with it.
  if (ECCanvasRootLayer* layer = canvasRootLayer(); layer && m_highlightSet) layer->setObjectsToHighlightIfNoneIsUnderMouse(std::nullopt);
  m_highlightSet = false;
  // Set before the rest is undone, so that calls coming back from rows, timers or a finished
  // render find it and return.
  m_tornDown = true;
  NotificationCenter::defaultCenter()->removeObserver(this);
  m_revealObservation.reset();
  // The delayed hover updates capture the bare panel pointer, so they must not outlive the panel.
  DelayedPerform::cancelPreviousPerformRequests(this);
  m_lastClickedRow = nullptr;
  m_draggingRow = nullptr;
  m_furtherDraggingRows.clear();
  m_marker.reset();
  if (m_animationTimer) m_animationTimer->stop();
  m_tracks.clear();
  if (m_autoscrollTimer) m_autoscrollTimer->stop();
  if (m_previewTimer) m_previewTimer->stop();
  m_previewQueue.clear();
  m_previewQueued.clear();
  // Fading rows are no longer in m_rows and have to be added. The members are emptied before the
  // rows are deleted, so a call back into the panel meets no row that is half gone.
  const QList<LayersContentViewBaseRowView*> rows = m_rows + m_fadingRows;
  m_rows.clear();
  m_fadingRows.clear();
  m_rowForObject.clear();
  m_hoveredRows.clear();
  for (LayersContentViewBaseRowView* row : rows) {
    row->rowWillBeRemovedFromSuperView();
    row->teardown();
    // Deleted at once, as the destructor also comes through here and the rows must not outlive the
    // panel they point to.
    delete row;
  }
  if (m_watchedWindow) disconnect(m_watchedWindow, nullptr, this, nullptr);
  m_watchedWindow = nullptr;
  if (QScrollArea* scroll = m_scrollView) {
    // Both pointers are cleared first, so the methods that test them stop at once. The rows
    // container is the scroll view's widget and is deleted with it.
    m_scrollView = nullptr;
    m_rowsContainer = nullptr;
    scroll->hide();
    scroll->deleteLater();
  }
  BaseContainerContentView::teardown();
}
