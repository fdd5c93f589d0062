#pragma once
// The styles panel: the styles (filters) of the one selected object as a list of entries, the last style
// of the object's list on top, with the add-styles bar above it. Entries are matched to styles by identity
// and kept across rebuilds; changes of the object's "filters" are gathered into one rebuild per event turn;
// the user reorders styles by dragging an entry's title. The embedded form (inside the inspector) has no
// scroll view and a background of its own, and tells its container how tall it needs to be.
//
// Geometry in points, y down: the bar is {0, 0, width, 58}; the entries are stacked in a flipped container
// below it, 8 pt from its top and bottom.

#include "BaseContainerContentView.h"
#include "ECObservation.h"
#include "ECTypes.h"
#include "NotificationCenter.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <vector>

class ECClassInfo;
class QAbstractAnimation;
#include <QScrollArea>
class StylesContentView;
class StylesContentViewBaseSubView;

/// Holds the entries: the scroll view's document view, or a child of the panel in the embedded form.
class StylesContentViewSubViewsContainerView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
};

/// One category button of the add-styles bar: an icon above its title, firing on press in the bar.
class StylesContentViewAddFiltersViewButton : public QWidget {
  Q_OBJECT
 public:
  StylesContentViewAddFiltersViewButton(const QRect& frame, std::function<void(StylesContentViewAddFiltersViewButton*)> action,
                                        const QImage& icon, const QString& title, QWidget* parent = nullptr);
  QString title() const { return m_title; }
  QImage icon() const { return m_icon; }
  bool firesActionOnDown() const { return m_firesActionOnDown; }
  void setFiresActionOnDown(bool on) { m_firesActionOnDown = on; }
  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }
  bool mouseIsDown() const { return m_mouseIsDown; }
  /// Sends the action only when the event lies inside the button.
  void fireActionWithEvent(const QPointF& location);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(StylesContentViewAddFiltersViewButton*)> m_action;
  QImage m_icon;
  QString m_title;
  bool m_firesActionOnDown = false;
  int m_tag = 0;
  bool m_mouseIsDown = false;
};

/// The add-styles bar: one button per principal style category the selected object supports.
class StylesContentViewAddFiltersView : public QWidget {
  Q_OBJECT
 public:
  StylesContentViewAddFiltersView(const QRect& frame, StylesContentView* panel, QWidget* parent = nullptr);
  ~StylesContentViewAddFiltersView() override;

  void selectedObjectsDidChange() { updateButtons(); }
  void appearanceChanged();
  void updateButtons();
  void alignButtons();
  void addFilterButtonClicked(StylesContentViewAddFiltersViewButton* sender);
  void openFilterDistorterWidgetForFilterClasses(const QList<const ECClassInfo*>& classes, StylesContentViewAddFiltersViewButton* sender);
  /// Set colours are painted; an equal colour changes nothing.
  void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return m_backgroundColor; }
  const QList<StylesContentViewAddFiltersViewButton*>& buttons() const { return m_buttons; }
  /// The selected object holds as many styles as an object may: the buttons are off and say why.
  bool isFull() const { return m_isFull; }
  QMap<int, QList<const ECClassInfo*>> principalFilterCategoryToFilterClassesMap() const { return m_map; }
  /// The bar's height.
  static constexpr int barHeight = 58;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<StylesContentView> m_panel;
  QList<StylesContentViewAddFiltersViewButton*> m_buttons;
  QMap<int, QList<const ECClassInfo*>> m_map;
  QColor m_backgroundColor;
  bool m_isFull = false;
  NotificationObservation m_tintObservation;
};

class StylesContentView : public BaseContainerContentView {
  Q_OBJECT
 public:
  explicit StylesContentView(ContainerView* container);
  ~StylesContentView() override;

  // Panel contract.
  void teardown() override;
  void selectedObjectsDidChange() override;
  void didAddToContainerView() override;
  void documentInContainerDidChange() override;
  void measurementUnitManagerInContainerDidChange() override;
  void frameDidChange() override;
  void createSubviews() override;
  void windowStateDidChange() override;
  QSizeF requiredSizeForCompleteContentForWidth(int width) const override;
  QString placeholderString() const override;
  QRect rectForPlaceholderString() const override;
  void principalBackgroundColorDidChange() override;
  virtual bool embedFiltersAndDistortersInScrollView() const { return true; }

  void rebuild() { rebuildAnimated(true, true, true); }
  void rebuildAnimated(bool animated, bool specialAnimateInsertsAndRemoves, bool align);
  void observeObjects(const QList<ECRef<ECBaseObject>>& objects);
  void flushObservedObjects();
  void rebuildSubViews(bool animateRemoves = false);
  StylesContentViewBaseSubView* findSubViewForObjectToCompare(const ECObject* object) const;
  StylesContentViewBaseSubView* findOrCreateSubViewForObjectToCompare(const ECObjectRef& object);
  void removeSubView(StylesContentViewBaseSubView* view, bool animated = false);
  bool isFirstSubView(const StylesContentViewBaseSubView* view) const { return !m_subviews.isEmpty() && m_subviews.first() == view; }
  bool isLastSubView(const StylesContentViewBaseSubView* view) const { return !m_subviews.isEmpty() && m_subviews.last() == view; }
  void alignSubViewsAnimated(bool animated, bool specialAnimateInsertsAndRemoves);
  void orderStylesContentViewSubViewToFront(StylesContentViewBaseSubView* view);
  /// Moves the dragged entry's style when the pointer (y in the entries' container) is over the half of a
  /// neighbour's entry that lies beyond it; true when a move was made.
  bool adjustFilterAndDistorterOrderForCurrentlyMovingSubView(StylesContentViewBaseSubView* view, int yPosition);
  void updateBackgroundColorsInSubViews();
  /// An entry's warning came or went: the entries move to make room and the required size is announced.
  void noteRequiredSizeChanged();

  const QList<StylesContentViewBaseSubView*>& subviews() const { return m_subviews; }
  StylesContentViewAddFiltersView* addFilterView() const { return m_addFilterView; }
  QScrollArea* subViewsScrollView() const { return m_scrollView; }
  StylesContentViewSubViewsContainerView* subViewsContainerView() const { return m_containerView; }
  int topBottomMarginForSubviews() const { return m_margin; }
  int latestContentHeight() const { return m_latestContentHeight; }
  /// Rebuilds made so far (for the panel's own tests of coalescing).
  int rebuildCount() const { return m_rebuildCount; }
  /// The entry animations still running.
  bool hasRunningAnimations() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void animateSubView(StylesContentViewBaseSubView* view, const QRect& to, double fromAlpha, double toAlpha, bool removeAtEnd);
  void stopAnimationOfSubView(StylesContentViewBaseSubView* view);
  bool barIsVisible() const;

  QPointer<StylesContentViewAddFiltersView> m_addFilterView;
  QList<StylesContentViewBaseSubView*> m_subviews;
  int m_margin = 8;
  QPointer<QScrollArea> m_scrollView;
  QPointer<StylesContentViewSubViewsContainerView> m_containerView;
  QList<ECRef<ECBaseObject>> m_observedObjects;
  std::vector<ECObservation> m_observations;
  int m_latestContentHeight = -1;
  QHash<StylesContentViewBaseSubView*, QPointer<QAbstractAnimation>> m_animations;
  bool m_animationGroupOpen = false;
  mutable bool m_inSizeQuery = false;
  int m_rebuildCount = 0;
  bool m_tornDown = false;
};

/// The styles panel inside the inspector: no scroll view, the emphasized opaque background.
class EmbeddedNonScrollingStylesContentView : public StylesContentView {
  Q_OBJECT
 public:
  using StylesContentView::StylesContentView;
  bool embedFiltersAndDistortersInScrollView() const override { return false; }
  QColor principalBackgroundColor() const override;
};
