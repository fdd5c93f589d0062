#pragma once
// Frames given as exact numbers against a host's bounds: one rule per child, so the numbers stay in one place,
// and a resize, a new or a removed child still reach the host through Qt's layout machinery. Columns and fills
// that follow size hints are EdgeToEdgeLayout's.

#include <QLayout>

#include <functional>
#include <vector>

/// Places each item at the frame its rule computes from the layout's rectangle. Widgets are placed whether
/// shown or not, so a child shown later already stands where it belongs. The layout asks nothing of the host's
/// size: its size hint and minimum are empty.
class ExactFrameLayout : public QLayout {
 public:
  using FrameRule = std::function<QRect(const QRect& bounds)>;

  explicit ExactFrameLayout(QWidget* host = nullptr);
  ~ExactFrameLayout() override;

  void addWidget(QWidget* widget, FrameRule rule);
  void addLayout(QLayout* layout, FrameRule rule);

  /// An item without a rule fills the rectangle.
  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    FrameRule rule;
  };
  void add(QLayoutItem* item, FrameRule rule);
  std::vector<Entry> m_entries;
};

/// child fills host exactly, now and after every resize, shown or hidden (a child made before it is shown is
/// then already at its host's size); answers the layout.
ExactFrameLayout* fillExactly(QWidget* host, QWidget* child);
