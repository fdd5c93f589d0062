#pragma once
// The application's thumbnail grid: a flat list of items, image items as equal cells in rows and group items
// as full-width headers, in the document view of a (vibrancy) scroll view. Its owner supplies the items and
// acts as its delegate: the delegate renders every thumbnail on request, decides what a click means and
// keeps the selection. Thumbnails are asked for on worker threads, in batches of the cells on screen.
//
// Calling order of an owner: create, set the delegate and the cell geometry, put the view into a scroll
// view, setItems(), setSelectedItems() when something is selected, optionally
// enlargeCellSizeForCurrentWidthToFillWidth() and scrollItemToVisible(); teardown() and setDelegate(nullptr)
// when the owner closes. Main thread only, except the delegate's image requests.

#include "ImageBrowserItem.h"
#include "Spinner.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class ImageBrowserView;
class ImageBrowserBaseItemView;
class ImageBrowserItemView;
class QAbstractScrollArea;
class QMenu;
class QThreadPool;
class WindowStateObserver;

/// What a thumbnail request may know of its browser: captured on the main thread when its batch starts, so
/// that workers never touch the widget. browser is for telling browsers apart only.
struct ImageBrowserViewSnapshot {
  const ImageBrowserView* browser = nullptr;
  QSizeF cellSize;
  int innerCellPadding = 0;
};

/// The owner's side of an image browser. Every message passes the item; all but the image request pass the
/// browser. Optional messages have default bodies that answer "not handled".
class ImageBrowserViewDelegateProtocol {
 public:
  virtual ~ImageBrowserViewDelegateProtocol() = default;

  /// A click (release of a single click) in an image cell. Main thread.
  virtual void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) = 0;
  /// The thumbnail for item, rendered at withBackingScaleFactor; null for none. Worker threads, several at
  /// once: touch no interface state. An exception is caught and logged, and counts as none.
  virtual QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                                      double withBackingScaleFactor) = 0;

  /// Hover frames, asked 0.1 s after the pointer entered a cell; none or empty shows the thumbnail.
  virtual std::optional<QList<QImage>> imageBrowserViewRequestsAnimationImagesForItem(ImageBrowserView* browser, const ImageBrowserItemRef& item,
                                                                                     ImageBrowserItemView* inView) {
    return std::nullopt;
  }
  /// The release of the second click; the first has already been reported as a click.
  virtual void imageBrowserViewDidDoubleClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) {}
  /// True when the delegate drew image itself (into the proposed rectangle or elsewhere in the bounds).
  virtual bool drawImage(QPainter& painter, const QImage& image, const ImageBrowserItemRef& ofItem, const QRectF& inViewBounds,
                         const QRectF& withProposedImageRect, bool isHovered, bool isSelected) {
    return false;
  }
  /// True when the delegate drew the cell's background (inside a saved painter state).
  virtual bool drawBackgroundOfItem(QPainter& painter, const ImageBrowserItemRef& item, const QRectF& inBounds, ImageBrowserView* forImageBrowserView,
                                    bool isHovered, bool isSelected) {
    return false;
  }
  /// A colour that replaces the default cell fill.
  virtual std::optional<QColor> backgroundColorOfItem(const ImageBrowserItemRef& item, ImageBrowserView* forImageBrowserView, bool isHovered,
                                                      bool isSelected) {
    return std::nullopt;
  }
  /// The menu to pop up on a right press in an image cell, or null. A menu without parent is deleted once
  /// it has closed; a parented one stays its parent's.
  virtual QMenu* contextualMenuForItem(const ImageBrowserItemRef& item, ImageBrowserView* forImageBrowserView) { return nullptr; }
};

/// The default background of a cell: the emphasized colours, their opaque form, or none.
enum class ImageBrowserItemBackground { None = -1, Emphasized = 0, EmphasizedOpaque = 1 };

class ImageBrowserView : public QWidget {
  Q_OBJECT
 public:
  explicit ImageBrowserView(QWidget* parent = nullptr);
  ~ImageBrowserView() override;

  /// Stops the thumbnail requests (waiting only for those already running), drops the items, the cells,
  /// the selection, the placeholder text and the spinner, and stops observing. Safe to call twice.
  void teardown();
  bool isTornDown() const;

  /// Not owned. A change waits for the old delegate's running requests and asks the new one.
  void setDelegate(ImageBrowserViewDelegateProtocol* delegate);
  ImageBrowserViewDelegateProtocol* delegate() const { return m_delegate; }

  // --- Configuration (before the first setItems) ----------------------------------------------------------
  /// Default 96 × 64; clamped to at least 1 × 1. Realigns.
  void setCellSize(const QSizeF& size);
  QSizeF cellSize() const { return m_cellSize; }
  /// Default 8; clamped to at least 0. Realigns.
  void setCellSpacing(int spacing);
  int cellSpacing() const { return m_cellSpacing; }
  /// The thumbnail's inset inside its cell (default 0). Rebuilds.
  void setInnerCellPadding(int padding);
  int innerCellPadding() const { return m_innerCellPadding; }
  /// Takes effect at the next cell redraw.
  void setItemBackgroundMode(ImageBrowserItemBackground mode) { m_itemBackgroundMode = mode; }
  ImageBrowserItemBackground itemBackgroundMode() const { return m_itemBackgroundMode; }
  /// Drawn centred when the list is empty; empty draws nothing.
  void setEmptyPlaceholderString(const QString& text);
  QString emptyPlaceholderString() const { return m_emptyPlaceholderString; }

  // --- Content --------------------------------------------------------------------------------------------
  /// Keeps a copy, starts a new request generation and rebuilds.
  void setItems(const QList<ImageBrowserBaseItemRef>& items);
  QList<ImageBrowserBaseItemRef> items() const { return m_items; }
  /// Redraws the cells of the previous and of the new selection. The view never selects by itself.
  void setSelectedItems(const QList<ImageBrowserBaseItemRef>& items);
  QList<ImageBrowserBaseItemRef> selectedItems() const { return m_selectedItems; }
  bool isItemSelected(const ImageBrowserBaseItem* item) const { return m_selectedSet.contains(item); }

  /// The first item whose identifier equals identifier.
  ImageBrowserBaseItemRef itemWithIdentifier(const QString& identifier) const;
  /// The first item whose represented object is that very object: engine objects and QObjects by pointer,
  /// other values by equality.
  ImageBrowserBaseItemRef itemWithRepresentedObject(const QVariant& object) const;
  /// As itemWithRepresentedObject, for the user info.
  ImageBrowserBaseItemRef itemWithUserInfo(const QVariant& info) const;
  /// The first item whose user info equals info.
  ImageBrowserBaseItemRef itemWithUserInfoEquals(const QVariant& info) const;

  ImageBrowserBaseItemView* itemViewForItem(const ImageBrowserBaseItem* item) const { return m_cellForItem.value(item); }
  ImageBrowserBaseItemView* itemViewForItem(const ImageBrowserBaseItemRef& item) const { return itemViewForItem(item.get()); }
  /// The first cell, in cell order, whose frame holds point (browser coordinates).
  ImageBrowserBaseItemView* findItemViewAtPoint(const QPointF& point) const;
  QList<ImageBrowserBaseItemView*> itemViews() const { return m_itemViews; }
  void forceRedrawItemViews();
  /// Scrolls the enclosing scroll view so that the item's cell grown by 16 on every side shows; an item
  /// without a cell scrolls to the top left; null does nothing.
  void scrollItemToVisible(const ImageBrowserBaseItemRef& item);

  // --- Sizing ---------------------------------------------------------------------------------------------
  /// Widens the cells (same aspect ratio) so that the columns that fit fill the current width.
  void enlargeCellSizeForCurrentWidthToFillWidth();
  /// The size that shows every current cell at width without scrolling; moves nothing.
  QSizeF requiredSizeForEverythingVisibleForWidth(int width) const;
  /// Makes the cells of the items (keeping those of items still listed), then aligns.
  void rebuild();
  /// Places the cells for the current width and sets the view's height.
  void align();

  // --- Waiting and loading --------------------------------------------------------------------------------
  /// The spinner, made when there is none (and started when animate), removed by the next rebuild.
  Spinner* showProgressIndicatorUntilRebuild(bool animate);
  Spinner* progressIndicator() const { return m_progressIndicator; }
  /// Collects the image items without thumbnail anew and starts requesting.
  void checkForMissingImages();
  /// Forgets the pending items: the running batch completes, no other starts until checkForMissingImages.
  void suspendCheckForMissingImages();
  /// Continues with the pending items (after a scroll or resize).
  void checkForMissingImagesBecauseFrameChanged();
  /// Starts the next batch: at most 5 pending items within 100 of the visible area, one batch at a time.
  void requestNextImages();
  /// Forgets every thumbnail and asks for all again; never waits (running requests finish, unused).
  void requeryAllImages();
  /// Requeries when the device pixel ratio differs from the last one seen (the first one does not).
  void viewDidChangeBackingProperties();

  bool isCurrentlyCheckingForMissingImages() const { return m_isCurrentlyCheckingForMissingImages; }
  QList<ImageBrowserItemRef> itemsWithMissingImage() const { return m_itemsWithMissingImage; }
  /// The part of the view its ancestors let show.
  QRect visibleRect() const;
  /// The one pool every browser's thumbnail requests run on.
  static QThreadPool* thumbnailThreadPool();

 protected:
  /// The window's device pixel ratio (1 without one).
  virtual double currentBackingScaleFactor() const;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct LoadingState;
  struct Batch;
  struct Queues;
  friend class ImageBrowserBaseItemView;
  friend class ImageBrowserItemView;
  friend class ImageBrowserItemViewNameBadge;

  void followEnclosingScrollView();
  void scrollViewFrameSizeChanged();
  void scrollViewDidScroll();
  void followWindowScreen();
  void updateProgressIndicatorFrame();
  /// Marks the cells under the pointer hovered and the others not, after cells moved under it.
  void updateHoverUnderPointer();
  void cellHoverChanged(ImageBrowserBaseItemView* cell, bool hovered);
  /// Hands the pointer to the cell under point (none: the cells it leaves).
  void pointerMovedTo(const QPoint& point);
  void paintCells(QPainter& painter, const QRect& dirty);
  void batchDidFinish(const std::shared_ptr<Batch>& batch);
  static void handBackFinishedBatches();
  /// A task of the thumbnail pool: asks the delegate for the next queued item.
  static void runNextRequest();
  void renewGeneration();
  QAbstractScrollArea* enclosingScrollView() const;

  ImageBrowserViewDelegateProtocol* m_delegate = nullptr;
  QList<ImageBrowserBaseItemRef> m_items;
  QList<ImageBrowserItemRef> m_itemsWithMissingImage;
  QSet<const ImageBrowserBaseItem*> m_missingSet;
  QList<ImageBrowserBaseItemView*> m_itemViews;
  QHash<const ImageBrowserBaseItem*, ImageBrowserBaseItemView*> m_cellForItem;
  QSet<ImageBrowserBaseItemView*> m_hoveredCells;
  QPointer<ImageBrowserBaseItemView> m_pressedCell;
  QSizeF m_cellSize{96, 64};
  int m_cellSpacing = 8;
  int m_innerCellPadding = 0;
  QString m_emptyPlaceholderString;
  ImageBrowserItemBackground m_itemBackgroundMode = ImageBrowserItemBackground::Emphasized;
  QPointer<Spinner> m_progressIndicator;
  bool m_isCurrentlyCheckingForMissingImages = false;
  double m_lastUsedBackingScaleFactor = 0;
  std::shared_ptr<LoadingState> m_loading;
  QList<ImageBrowserBaseItemRef> m_selectedItems;
  QSet<const ImageBrowserBaseItem*> m_selectedSet;
  QPointer<QAbstractScrollArea> m_scrollView;
  QList<QMetaObject::Connection> m_scrollConnections;
  QMetaObject::Connection m_screenConnection;
  WindowStateObserver* m_windowState = nullptr;
  bool m_aligning = false;
  bool m_tornDown = false;
};
