#pragma once
// The cells of the image browser: one widget per item, made by the browser's rebuild and placed by its
// align. An image cell draws its background, its thumbnail fitted into it (or a dimmed waiting image while
// the thumbnail is missing), tracks the pointer, plays optional hover frames, shows the item's name in a
// badge that widens on hover, and turns clicks, double clicks and right presses into delegate messages.
// A group cell draws a header strip with the title.

#include "ImageBrowserItem.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class ImageBrowserView;
class ImageBrowserItemView;

class ImageBrowserBaseItemView : public QWidget {
  Q_OBJECT
 public:
  ImageBrowserBaseItemView(const ImageBrowserBaseItemRef& item, ImageBrowserView* view);
  ImageBrowserBaseItemRef item() const { return m_item; }
  /// The owning browser; cleared when the browser drops the cell or is torn down.
  ImageBrowserView* view() const { return m_view; }
  virtual void setView(ImageBrowserView* view) { m_view = view; }
  bool isHovered() const { return m_isHovered; }
  /// A change redraws the cell.
  void setIsHovered(bool hovered);
  /// The pointer entered or left the cell (also reported by the browser for a cell that moved under a
  /// resting pointer).
  virtual void mouseEntered();
  virtual void mouseExited();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ImageBrowserBaseItemRef m_item;
  QPointer<ImageBrowserView> m_view;
  bool m_isHovered = false;
};

/// The name label of an image cell. It lives in the browser, not in the cell, so that it can grow past the
/// cell's edges on hover; pointer events pass through it to the cells.
class ImageBrowserItemViewNameBadge : public QWidget {
  Q_OBJECT
 public:
  explicit ImageBrowserItemViewNameBadge(ImageBrowserItemView* itemView);
  ImageBrowserItemView* itemView() const { return m_itemView; }
  bool hovered() const { return m_hovered; }
  /// A change redraws the badge.
  void setHovered(bool hovered);
  /// The name's width in the 10-pt system font, plus 10, truncated.
  int requiredWidth() const;
  static QFont badgeFont();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImageBrowserItemView* m_itemView;
  bool m_hovered = false;
};

class ImageBrowserItemView : public ImageBrowserBaseItemView {
  Q_OBJECT
 public:
  ImageBrowserItemView(const ImageBrowserItemRef& item, ImageBrowserView* view);
  ~ImageBrowserItemView() override;
  ImageBrowserItemRef imageItem() const { return m_imageItem; }
  /// Present only when the item had a name when the cell was made.
  ImageBrowserItemViewNameBadge* nameBadge() const { return m_nameBadge; }
  /// The badge's frames in the browser's coordinates; the expanded one stays inside the browser.
  QRect normalRectForNameBadge() const;
  QRect expandedRectForNameBadge() const;
  QList<QImage> animationImages() const { return m_animationImages; }
  int currentAnimationImageIndex() const { return m_currentAnimationImageIndex; }
  bool isAnimating() const { return m_animationRedrawTimer.isActive(); }
  void setView(ImageBrowserView* view) override;
  void mouseEntered() override;
  void mouseExited() override;
  /// Drops the badge and the timers with the cell's place in its browser.
  void leaveBrowser();

  /// The waiting image, a template image from the toolkit's resources (32 × 32 points).
  static QImage progressIndicatorImage();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startAnimationTimerFired();
  void animationRedrawTimerFired();
  void stopAnimation();
  void placeNameBadge();
  void showContextMenu(const QPoint& globalPosition);

  ImageBrowserItemRef m_imageItem;
  QPointer<ImageBrowserItemViewNameBadge> m_nameBadge;
  QList<QImage> m_animationImages;  // the cell's own copies
  int m_currentAnimationImageIndex = 0;
  QTimer m_animationRedrawTimer;
  QTimer m_animationStartTimer;
  bool m_mouseIsInside = false;
  bool m_pressed = false;
  bool m_doubleClickPending = false;
};

class ImageBrowserGroupItemView : public ImageBrowserBaseItemView {
  Q_OBJECT
 public:
  ImageBrowserGroupItemView(const ImageBrowserGroupItemRef& item, ImageBrowserView* view);
  ImageBrowserGroupItemRef groupItem() const { return m_groupItem; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImageBrowserGroupItemRef m_groupItem;
};
