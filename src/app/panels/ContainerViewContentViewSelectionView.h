#pragma once
// The tab strip of a container holding two or more panels: a 32-point bar of equal segments, one per
// panel in tab order, the front panel highlighted; a click brings a panel to front.

#include <QPointer>
#include <QWidget>

class ContainerView;
class WindowStateObserver;

class ContainerViewContentViewSelectionView : public QWidget {
  Q_OBJECT
 public:
  ContainerViewContentViewSelectionView(const QRect& frame, ContainerView* container, QWidget* parent = nullptr);
  ~ContainerViewContentViewSelectionView() override;

  ContainerView* containerView() const { return m_container; }
  /// Whole-point width of one segment: bounds width / count, truncated; 0 without panels.
  int segmentWidth() const;
  /// The panel index whose segment holds point (strip coordinates); -1 beyond the last whole segment.
  int indexOfContentViewAtPoint(const QPointF& point) const;
  /// Stops following the container and forgets it. Safe twice.
  void teardown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<ContainerView> m_container;
  QList<QMetaObject::Connection> m_connections;
  WindowStateObserver* m_windowState = nullptr;
};
