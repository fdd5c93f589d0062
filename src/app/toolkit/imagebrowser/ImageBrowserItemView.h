#pragma once
// The cells of the image browser: one per item, made by the browser's rebuild and placed by its align. An
// image cell draws its background, its thumbnail fitted into it (or a dimmed waiting image while the
// thumbnail is missing), follows the pointer, plays optional hover frames, shows the item's name in a badge
// that widens on hover, and turns clicks, double clicks and right presses into delegate messages. A group
// cell draws a header strip with the title.
//
// Cells are light items of the browser, not widgets: the browser paints them and hands them its pointer
// events, so that a list of thousands is made, laid out and scrolled without thousands of windows' worth
// of widget bookkeeping. Frames are in the browser's coordinates.

#include "ImageBrowserItem.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <memory>

class ImageBrowserView;
class ImageBrowserItemView;
class QPainter;
class QTimer;

class ImageBrowserBaseItemView : public QObject {
  Q_OBJECT
 public:
  ImageBrowserBaseItemView(const ImageBrowserBaseItemRef& item, ImageBrowserView* view);
  ImageBrowserBaseItemRef item() const { return m_item; }
  /// The owning browser; cleared when the browser drops the cell or is torn down.
  ImageBrowserView* view() const { return m_view; }
  virtual void setView(ImageBrowserView* view);

  /// The cell's frame in the browser.
  QRect geometry() const { return m_frame; }
  QRect rect() const { return QRect(QPoint(), m_frame.size()); }
  virtual void setGeometry(const QRect& frame);
  /// Redraws the cell (in its browser).
  void update();

  bool isHovered() const { return m_isHovered; }
  /// A change redraws the cell.
  void setIsHovered(bool hovered);
  /// The pointer entered or left the cell.
  virtual void mouseEntered();
  virtual void mouseExited();

  /// Draws the cell with the painter's origin at the cell's top left.
  virtual void paint(QPainter& painter) = 0;

  // Pointer events the browser hands on; points in the cell's coordinates.
  virtual void mousePressed(Qt::MouseButton button, const QPoint& globalPosition) {}
  virtual void mouseDoubleClicked(Qt::MouseButton button, const QPoint& globalPosition) {}
  virtual void mouseReleased(Qt::MouseButton button, const QPoint& position) {}
  virtual void contextMenuRequestedByKeyboard() {}

 private:
  ImageBrowserBaseItemRef m_item;
  QPointer<ImageBrowserView> m_view;
  QRect m_frame;
  bool m_isHovered = false;
};

/// The name label of an image cell. It is drawn by the browser above every cell, not inside its cell, so
/// that it can grow past the cell's edges on hover; pointer events pass through it to the cells.
class ImageBrowserItemViewNameBadge {
 public:
  explicit ImageBrowserItemViewNameBadge(ImageBrowserItemView* itemView) : m_itemView(itemView) {}
  ImageBrowserItemView* itemView() const { return m_itemView; }
  bool hovered() const { return m_hovered; }
  /// A change redraws the badge.
  void setHovered(bool hovered);
  /// The badge's frame in the browser.
  QRect geometry() const { return m_frame; }
  void setGeometry(const QRect& frame);
  /// The name's width in the 10-pt system font, plus 10, truncated.
  int requiredWidth() const;
  /// Draws the badge with the painter's origin at its top left.
  void paint(QPainter& painter) const;
  static QFont badgeFont();

 private:
  void update() const;
  ImageBrowserItemView* m_itemView;
  QRect m_frame;
  bool m_hovered = false;
};

class ImageBrowserItemView : public ImageBrowserBaseItemView {
  Q_OBJECT
 public:
  ImageBrowserItemView(const ImageBrowserItemRef& item, ImageBrowserView* view);
  ~ImageBrowserItemView() override;
  ImageBrowserItemRef imageItem() const { return m_imageItem; }
  /// Present only when the item had a name when the cell was made.
  ImageBrowserItemViewNameBadge* nameBadge() const { return m_nameBadge.get(); }
  /// The badge's frames in the browser's coordinates; the expanded one stays inside the browser.
  QRect normalRectForNameBadge() const;
  QRect expandedRectForNameBadge() const;
  QList<QImage> animationImages() const { return m_animationImages; }
  int currentAnimationImageIndex() const { return m_currentAnimationImageIndex; }
  bool isAnimating() const;

  void setView(ImageBrowserView* view) override;
  void setGeometry(const QRect& frame) override;
  void mouseEntered() override;
  void mouseExited() override;
  void paint(QPainter& painter) override;
  void mousePressed(Qt::MouseButton button, const QPoint& globalPosition) override;
  void mouseDoubleClicked(Qt::MouseButton button, const QPoint& globalPosition) override;
  void mouseReleased(Qt::MouseButton button, const QPoint& position) override;
  void contextMenuRequestedByKeyboard() override;

  /// The waiting image, a template image from the toolkit's resources (32 × 32 points).
  static QImage progressIndicatorImage();

 private:
  void startAnimationTimerFired();
  void animationRedrawTimerFired();
  void stopAnimation();
  void placeNameBadge();
  void showContextMenu(const QPoint& globalPosition);
  QTimer* startTimer();
  QTimer* frameTimer();

  ImageBrowserItemRef m_imageItem;
  std::unique_ptr<ImageBrowserItemViewNameBadge> m_nameBadge;
  QList<QImage> m_animationImages;  // the cell's own copies
  int m_currentAnimationImageIndex = 0;
  // Made on the first hover: most cells are never hovered.
  QTimer* m_animationRedrawTimer = nullptr;
  QTimer* m_animationStartTimer = nullptr;
  bool m_mouseIsInside = false;
  bool m_pressed = false;
  bool m_doubleClickPending = false;
};

class ImageBrowserGroupItemView : public ImageBrowserBaseItemView {
  Q_OBJECT
 public:
  ImageBrowserGroupItemView(const ImageBrowserGroupItemRef& item, ImageBrowserView* view);
  ImageBrowserGroupItemRef groupItem() const { return m_groupItem; }
  void paint(QPainter& painter) override;

 private:
  ImageBrowserGroupItemRef m_groupItem;
};
