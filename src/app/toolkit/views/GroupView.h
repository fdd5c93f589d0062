#pragma once
// A titled, rounded group box: a 24-point header strip and a content view below it.

#include <QPointer>
#include <QWidget>

class GroupView;
class WindowStateObserver;

/// Optional callbacks of a group view; not owned.
class GroupViewDelegate {
 public:
  virtual ~GroupViewDelegate() = default;
  /// After every layout of the group.
  virtual void layoutContentForGroupView(GroupView* groupView) {}
  /// After a tint or window-state change.
  virtual void groupViewBackgroundColorDidChange(GroupView* groupView) {}
};

class GroupViewHeaderView : public QWidget {
  Q_OBJECT
 public:
  explicit GroupViewHeaderView(GroupView* groupView);
  void teardown() { m_groupView = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GroupView* m_groupView;
};

class GroupView : public QWidget {
  Q_OBJECT
 public:
  GroupView(const QRect& frame, GroupViewDelegate* delegate, QWidget* parent = nullptr);
  ~GroupView() override;
  void teardown();

  QWidget* viewForSubviews() const { return m_contentView; }
  GroupViewHeaderView* headerView() const { return m_headerView; }
  void setTitle(const QString& title);
  QString title() const { return m_title; }
  QColor backgroundColor() const;
  void setDelegate(GroupViewDelegate* delegate) { m_delegate = delegate; }

  static int headerViewHeight() { return 24; }
  /// Content width for a group width: width - 2 x the content margin (never negative).
  static int availableContentWidthForGroupViewWidth(int width);
  /// Group height for a content height: content + header + top and bottom spacing.
  static int groupViewHeightForContentHeight(int height);
  static int groupViewOptimalTopBottomMargin() { return 8; }
  static int groupViewOptimalLeftRightMargin() { return 8; }
  /// The shadow's alpha for the current tint and window state.
  double shadowAlpha() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void frameDidChange();
  void updateAppearance();
  static constexpr int kContentLeftRightMargin = 1;
  static constexpr int kContentTopSpacing = 1;
  static constexpr int kContentBottomSpacing = 1;
  GroupViewHeaderView* m_headerView = nullptr;
  QWidget* m_contentView = nullptr;
  GroupViewDelegate* m_delegate = nullptr;
  QString m_title;
  WindowStateObserver* m_windowState = nullptr;
  bool m_tornDown = false;
};
