#pragma once
// A horizontal strip of small buttons in three groups (left, centre, right). Each button is described by a
// ButtonBarItem and drawn by a ButtonBarItemView; when the items do not fit, every item switches to a
// condensed look that drops the titles of items that also have an icon or a custom view.
// Geometry in points; the bar is laid out y down.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class ButtonBarItemView;
class WindowStateObserver;

/// A button's action: receives the pressed item view (anchor for popovers and menus).
using ButtonBarAction = std::function<void(ButtonBarItemView* pressed)>;

class ButtonBarItem {
 public:
  explicit ButtonBarItem(const QString& identifier);
  ~ButtonBarItem();
  ButtonBarItem(const ButtonBarItem&) = delete;
  ButtonBarItem& operator=(const ButtonBarItem&) = delete;

  QString identifier() const { return m_identifier; }
  QImage icon() const { return m_icon; }
  void setIcon(const QImage& icon) { m_icon = icon; }
  bool tintImageAccordingToAppearance() const { return m_tint; }
  void setTintImageAccordingToAppearance(bool on) { m_tint = on; }
  QString title() const { return m_title; }
  void setTitle(const QString& title) { m_title = title; }
  /// The title's advance in font; measured once per title and font, as a bar aligns its items on every resize.
  double titleAdvance(const QFont& font) const;
  /// A control shown inside the button; not owned (its owner keeps it alive while the item shows it).
  QWidget* customView() const { return m_customView; }
  void setCustomView(QWidget* view) { m_customView = view; }
  /// 0 left, 1 centre, 2 right; other values leave the item unplaced.
  int alignment() const { return m_alignment; }
  void setAlignment(int alignment) { m_alignment = alignment; }
  /// 0 none, 1 a selection box behind the button (gives a padding of 8 when it had none).
  int border() const { return m_border; }
  void setBorder(int border);
  double minWidth() const { return m_minWidth; }
  void setMinWidth(double w) { m_minWidth = w; }
  double maxWidth() const { return m_maxWidth; }
  void setMaxWidth(double w) { m_maxWidth = w; }
  double innerLeftRightPadding() const { return m_padding; }
  void setInnerLeftRightPadding(double p) { m_padding = p; }
  /// The object the actions act on; not owned. Actions run only while it exists.
  QObject* target() const { return m_target; }
  void setTarget(QObject* target) { m_target = target; }
  ButtonBarAction mouseDownAction() const { return m_mouseDown; }
  void setMouseDownAction(ButtonBarAction action) { m_mouseDown = std::move(action); }
  ButtonBarAction mouseUpAction() const { return m_mouseUp; }
  void setMouseUpAction(ButtonBarAction action) { m_mouseUp = std::move(action); }
  bool hasAnyAction() const { return bool(m_mouseDown) || bool(m_mouseUp); }
  /// A disabled item is drawn greyed, takes no clicks and reads as unavailable to assistive tools.
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled);
  void teardown();

 private:
  friend class ButtonBarItemView;
  QString m_identifier;
  QImage m_icon;
  bool m_tint = true;
  QString m_title;
  mutable QString m_measuredTitle;
  mutable QFont m_measuredFont;
  mutable double m_measuredAdvance = -1;
  QPointer<QWidget> m_customView;
  int m_alignment = 0;
  int m_border = 0;
  double m_minWidth = 16;
  double m_maxWidth = 500;
  double m_padding = 0;
  QPointer<QObject> m_target;
  ButtonBarAction m_mouseDown;
  ButtonBarAction m_mouseUp;
  bool m_enabled = true;
  QList<QPointer<ButtonBarItemView>> m_views;  // the views showing this item, told of state changes
};

using ButtonBarItemRef = std::shared_ptr<ButtonBarItem>;

class ButtonBarItemView : public QWidget {
  Q_OBJECT
 public:
  explicit ButtonBarItemView(const ButtonBarItemRef& item, QWidget* parent = nullptr);
  ~ButtonBarItemView() override;
  ButtonBarItemRef item() const { return m_item; }
  /// The button width for the current look (the height is not used).
  double requiredWidthForHeight(double height) const;
  /// The width of item's button, condensed or not.
  static double requiredWidth(const ButtonBarItem& item, bool condensed);
  void setShouldShowCondensed(bool on);
  bool shouldShowCondensed() const { return m_condensed; }
  void setOrder(int order) { m_order = order; }
  int order() const { return m_order; }
  bool isPressed() const;
  /// A press and release, as assistive tools ask for it; nothing while the item is disabled.
  void performClick();
  /// Follows the item's enabled state (called by the item when it changes).
  void updateEnabledState();
  static QFont titleFont();
  void alignContent();
  void teardown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static bool titleCounts(const ButtonBarItem& item, bool condensed);
  bool titleCounts() const;
  ButtonBarItemRef m_item;
  QPointer<QWidget> m_currentCustomView;
  int m_order = 0;
  bool m_condensed = false;
  bool m_mouseIsDown = false;
};

/// What a bar paints behind its items: nothing, the opaque background, the controls' background or the
/// header gradient.
enum class ButtonBarBackground { None = 0, Opaque = 1, Controls = 2, HeaderGradient = 3 };

class ButtonBar : public QWidget {
  Q_OBJECT
 public:
  explicit ButtonBar(QWidget* parent = nullptr);
  ~ButtonBar() override;

  /// Appends an item not yet listed and schedules a rebuild.
  void addItem(const ButtonBarItemRef& item);
  void removeItem(const ButtonBarItemRef& item);
  /// Nothing when equal to the current list; else keeps it and schedules a rebuild.
  void setItems(const QList<ButtonBarItemRef>& items);
  const QList<ButtonBarItemRef>& items() const { return m_items; }

  void setBackgroundMode(ButtonBarBackground mode) { m_backgroundMode = mode; }
  ButtonBarBackground backgroundMode() const { return m_backgroundMode; }
  void setDrawsTopSeparator(bool on) { m_topSeparator = on; }
  bool drawsTopSeparator() const { return m_topSeparator; }
  void setDrawsBottomSeparator(bool on) { m_bottomSeparator = on; }
  bool drawsBottomSeparator() const { return m_bottomSeparator; }
  double leftSideSpacing() const { return m_left; }
  void setLeftSideSpacing(double v) { m_left = v; }
  double rightSideSpacing() const { return m_right; }
  void setRightSideSpacing(double v) { m_right = v; }
  double topSideSpacing() const { return m_top; }
  void setTopSideSpacing(double v) { m_top = v; }
  double bottomSideSpacing() const { return m_bottom; }
  void setBottomSideSpacing(double v) { m_bottom = v; }
  double interButtonSpacing() const { return m_spacing; }
  void setInterButtonSpacing(double v) { m_spacing = v; }

  /// delayed: one rebuild 10 ms later for a burst of changes; else at once.
  void rebuild(bool delayed);
  bool hasPendingRebuild() const;
  void alignViews();
  /// The narrowest width at which every item, condensed, keeps a place of its own inside the bar, with the
  /// bar's spacings around and between; the items need no views for it.
  double condensedWidth() const;
  ButtonBarItemView* findViewForItem(const ButtonBarItemRef& item) const;
  ButtonBarItemView* findOrCreateViewForItem(const ButtonBarItemRef& item);
  void removeView(ButtonBarItemView* view);
  void removeViewsForItemsNotContainedInItems(const QList<ButtonBarItemRef>& items);
  int rebuildCount() const { return m_rebuilds; }
  void teardown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void delayedRebuild();
  QList<ButtonBarItemRef> m_items;
  QHash<QString, ButtonBarItemView*> m_views;
  ButtonBarBackground m_backgroundMode = ButtonBarBackground::None;
  bool m_topSeparator = false;
  bool m_bottomSeparator = false;
  double m_left = 8, m_right = 8, m_top = 4, m_bottom = 4, m_spacing = 12;
  int m_rebuilds = 0;
  bool m_tornDown = false;
  WindowStateObserver* m_windowState = nullptr;
};
