#pragma once
// The split view of the document window: its arranged subviews side by side (vertical dividers) or one
// above the other (horizontal dividers), separated by 1-point dividers drawn in the separator colour.
// A delegate decides how far each divider may move, which subviews absorb a resize of the split view and
// how wide the grab zone around a divider is, and hears of every change of the subviews' sizes.
// Geometry in whole points, y down; the divider at index i lies after arranged subview i.

#include <QList>
#include <QPointer>
#include <QWidget>

class MainWindowSplitView;
class MainWindowSplitViewHandle;
class WindowStateObserver;

class MainWindowSplitViewDelegate {
 public:
  virtual ~MainWindowSplitViewDelegate() = default;
  /// The smallest and largest position of divider index (its leading edge, in split-view coordinates).
  virtual double splitViewConstrainMinCoordinate(MainWindowSplitView* splitView, double proposed, int index) { return proposed; }
  virtual double splitViewConstrainMaxCoordinate(MainWindowSplitView* splitView, double proposed, int index) { return proposed; }
  /// Whether subview takes part when the split view's size changes.
  virtual bool splitViewShouldAdjustSizeOfSubview(MainWindowSplitView* splitView, QWidget* subview) { return true; }
  /// The length below which a resize of the split view shrinks subview only when nothing else can give way;
  /// one the delegate does not let adjust then overflows instead.
  virtual int splitViewMinimumLengthOfSubview(MainWindowSplitView* splitView, QWidget* subview) { return 0; }
  /// An additional grab zone of divider index, in split-view coordinates; empty for none.
  virtual QRect splitViewAdditionalEffectiveRectOfDividerAtIndex(MainWindowSplitView* splitView, int index) { return QRect(); }
  virtual void splitViewDidResizeSubviews(MainWindowSplitView* splitView) {}
};

class MainWindowSplitView : public QWidget {
  Q_OBJECT
 public:
  /// vertical: dividers are vertical lines and the subviews stand side by side.
  explicit MainWindowSplitView(bool vertical, QWidget* parent = nullptr);
  ~MainWindowSplitView() override;

  bool isVertical() const { return m_vertical; }
  void setDelegate(MainWindowSplitViewDelegate* delegate) { m_delegate = delegate; }
  MainWindowSplitViewDelegate* delegate() const { return m_delegate; }

  /// Appends view as the last arranged subview (reparenting it).
  void addSubview(QWidget* view);
  /// Appends view at length along the split (its full breadth across); adjustSubviews then fits the lengths
  /// of all subviews to the split's own.
  void addSubview(QWidget* view, int length);
  /// Takes every arranged subview out (hidden, parent unchanged).
  void removeAllSubviews();
  QList<QWidget*> arrangedSubviews() const;
  bool hasArrangedSubview(const QWidget* view) const;
  int dividerThickness() const { return 1; }

  /// Fits the subviews to the split view: the difference goes to the subviews the delegate lets adjust
  /// (in proportion to their sizes; when they are used up the others shrink too, but none below the
  /// delegate's minimum length, unless the split is shorter than those together: then the ones it lets
  /// adjust give way below theirs), then they are placed one after another with dividers between.
  void adjustSubviews();
  /// Moves divider index as a drag to position would, within the delegate's limits.
  void setPositionOfDividerAtIndex(double position, int index);
  /// The leading edge of divider index; -1 when there is none.
  int positionOfDividerAtIndex(int index) const;
  /// The 1-point divider plus the delegate's additional zone.
  QRect effectiveRectOfDividerAtIndex(int index) const;

  /// While set the dividers ignore the mouse and show no resize cursor. Hides QWidget::setDisabled on
  /// purpose: only the dividers freeze, the subviews stay usable.
  void setDisabled(bool disabled);
  bool disabled() const { return m_disabled; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class MainWindowSplitViewHandle;
  int lengthOf(const QWidget* view) const;
  void placeSubviews(const QList<int>& lengths);
  void updateHandles();
  void dragDivider(int index, double position);

  bool m_vertical;
  MainWindowSplitViewDelegate* m_delegate = nullptr;
  QList<QPointer<QWidget>> m_subviews;
  QList<MainWindowSplitViewHandle*> m_handles;
  bool m_disabled = false;
  bool m_adjusting = false;
  WindowStateObserver* m_windowState = nullptr;
};

/// The grab zone of one divider, laid over the subviews next to it.
class MainWindowSplitViewHandle : public QWidget {
  Q_OBJECT
 public:
  MainWindowSplitViewHandle(MainWindowSplitView* splitView, int index);
  int index() const { return m_index; }
  void updateCursor();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  MainWindowSplitView* m_splitView;
  int m_index;
  double m_grabOffset = 0;
  bool m_dragging = false;
};
