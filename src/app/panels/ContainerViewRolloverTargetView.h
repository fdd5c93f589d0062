#pragma once
// Presents one panel sliding in from the right over a container (or over the part of the document window
// that the window supplies when the container is too small). Mouse and wheel events that reach the target
// view are swallowed, so nothing beneath the presented panel reacts.

#include <QPointer>
#include <QWidget>
#include <functional>

class BaseContainerContentView;
class ContainerView;

class ContainerViewRolloverTargetView : public QWidget {
  Q_OBJECT
 public:
  ContainerViewRolloverTargetView(const QRect& frame, ContainerView* container, BaseContainerContentView* contentView, QWidget* parent);
  ~ContainerViewRolloverTargetView() override;

  BaseContainerContentView* contentView() const { return m_contentView; }
  ContainerView* containerView() const { return m_container; }
  /// Runs once, when the slide-out begins (or when the presentation is ended at once).
  void setTargetViewWillCloseBlock(std::function<void()> block) { m_willClose = std::move(block); }
  bool hasTargetViewWillCloseBlock() const { return bool(m_willClose); }

  /// Places the panel just right of the visible area and slides it in.
  void orderInContentView();
  /// On the next turn of the event loop: slides the panel out, then ends it and removes this view.
  void orderOutContentViewAndRemoveSelfFromSuperView();
  /// Ends the presentation now, without animation: the panel's hooks and teardown, the will-close block.
  void endPresentationImmediately();
  /// True from the start of the slide-out (or an immediate end) on.
  bool isClosing() const { return m_closing; }
  void teardown();

  /// The slide duration in milliseconds: 0 when the interface animation preference is off.
  static int slideDuration();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateOpaqueness();
  void runWillCloseBlock();
  void slide(const QRect& to, std::function<void()> completion);
  QRect outsideFrame() const;
  QPointer<ContainerView> m_container;
  QPointer<BaseContainerContentView> m_contentView;
  std::function<void()> m_willClose;
  bool m_shown = false;
  bool m_slidIn = false;
  bool m_closing = false;
  bool m_ended = false;
};
