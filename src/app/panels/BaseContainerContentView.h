#pragma once
// The base of every side panel (inspector, layers, styles, style presets, the edit-tool modes). A panel
// lives in a ContainerView, which makes it by class name, shows one panel at a time and relays every
// document, selection, object, tool-mode, window-state and appearance event to all of its panels. The
// hooks below do nothing by default; an override calls the base first.
//
// Geometry in points, y down. A panel presented as a rollover (sliding over its container) shows a 32-point
// top bar with its title and a Done button, a shadow and the controls' background.

#include "ButtonBar.h"
#include "ECTypes.h"
#include "PlaceholderView.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <optional>

class ContainerView;
class ECBaseObject;
class ECCanvasRootLayer;
class ECDocument;
class ECMeasurementUnitManager;
class PropertyEditorUnitConverter;
class PropertyEditorView;
class QScrollArea;
class VibrancyScrollView;

/// The area below a panel's top bar; subclasses put their subviews here.
class BaseContainerContentViewViewForSubviews : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
};

class BaseContainerContentView : public QWidget {
  Q_OBJECT
 public:
  explicit BaseContainerContentView(ContainerView* container);
  ~BaseContainerContentView() override;

  /// The name the panel was made under (set by the registry); "" for a panel made directly.
  QString contentViewClassName() const { return m_className; }
  void setContentViewClassName(const QString& name) { m_className = name; }

  // Reached through the container.
  ContainerView* containerView() const;
  QWidget* viewForSubviews() const { return m_viewForSubviews; }
  ECCanvasRootLayer* canvasRootLayer() const;
  ECRef<ECDocument> document() const;
  ECMeasurementUnitManager* measurementUnitManager() const;
  /// What this panel's property editors are given (setMeasurementUnitManager): the container's converter.
  PropertyEditorUnitConverter* propertyEditorUnitConverter() const;
  bool vibrancyEnabled() const;
  virtual QColor principalBackgroundColor() const;
  /// The canvas's selection, in selection order; empty without a canvas.
  QList<ECRef<ECBaseObject>> selectedObjects() const;
  void setSelectedObjects(const QList<ECRef<ECBaseObject>>& objects);
  /// The first selected object; null when nothing is selected.
  ECRef<ECBaseObject> representativeSelectedObject() const;

  bool isPresentedAsRolloverContentView() const { return m_presentedAsRollover; }
  /// What the panel fills itself with as a rollover (invalid when it is not one).
  QColor rolloverBackgroundColor() const;
  void setIsPresentedAsRolloverContentView(bool on);
  bool didCallCreateSubviews() const { return m_didCallCreateSubviews; }
  PlaceholderView* placeholderView() const { return m_placeholder; }
  ButtonBar* topButtonBar() const { return m_topButtonBar; }

  // Hooks, in the order the container calls them.
  virtual void createSubviews() {}
  virtual void selectedObjectsDidChange() {}
  virtual void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) {}
  virtual void documentInContainerDidChange() {}
  virtual void measurementUnitManagerInContainerDidChange() {}
  virtual void userDidBeginChangingObjects() {}
  virtual void userDidEndChangingObjects() {}
  virtual void canvasDidEnterSingleObjectToolsMode() {}
  virtual void canvasDidExitSingleObjectToolsMode() {}
  virtual void userDataChangedInContainerView() {}
  /// First call only: createSubviews.
  virtual void didAddToContainerView();
  /// Button bars, shadow and layout.
  virtual void willAddAsFrontView();
  virtual void didAddAsFrontView() {}
  virtual void willRemoveAsFrontView() {}
  virtual void didRemoveAsFrontView() {}
  /// Lays out placeholder, top bar and content area.
  virtual void frameDidChange();
  virtual void windowStateDidChange() {}
  /// Gives the placeholder the container's principal colour; redraws a rollover panel.
  virtual void principalBackgroundColorDidChange();
  /// The Done button of the rollover bar. Nothing here; edit-tool panels leave their tool mode.
  virtual void rolloverDoneButtonClicked(QObject* sender) {}

  /// A vertical scroll view without frame or background, as panels show their lists and editors in.
  static VibrancyScrollView* makeVerticalScrollView(QWidget* parent, const QString& objectName);
  /// Sizes a property editor to the scroll view it is in: as tall as it needs, and as wide as the view less a
  /// vertical scroll bar when that height needs one, so that the bar takes its room beside the editors
  /// rather than over their right edge.
  static void fitPropertyEditorToScrollView(PropertyEditorView* editor, QScrollArea* scroll);
  /// A property editor as panels show it: this panel's units and document's undo manager, delegate,
  /// animations on and the group views' margins; made as the document view of scroll.
  PropertyEditorView* makePropertyEditorView(VibrancyScrollView* scroll, const QRect& frame);

  /// Whether a panel of this class joins container. Subclasses hide it with their own static answer.
  static bool shouldBeAddedToContainerView(ContainerView*) { return true; }
  /// The title of tab, floating window and rollover bar. Default: the class name.
  virtual QString displayName() const;
  /// The rollover bar's items; empty unless presented as rollover.
  virtual QList<ButtonBarItemRef> topButtonBarItems() const;
  /// A text shows a centred message over the panel; empty shows none.
  virtual QString placeholderString() const { return QString(); }
  virtual QRect rectForPlaceholderString() const { return rect(); }
  virtual QSizeF minimumSize() const { return QSizeF(250, 300); }
  /// An unlimited height is the largest finite single-precision value.
  virtual QSizeF maximumSize() const;
  virtual QSizeF requiredSizeForCompleteContentForWidth(int width) const { return QSizeF(0, 0); }

  void updatePlaceholder();
  void updateFrameOfPlaceholder();
  void updateButtonBars();
  void updateShadow();

  /// Ends observations, releases the placeholder and content area, forgets the container. Safe twice.
  virtual void teardown();
  bool isTornDown() const { return m_tornDown; }

 signals:
  // Announcements a subclass makes when the value behind the key changes.
  void placeholderStringChanged();
  void requiredSizeForCompleteContentForWidthChanged();
  void topButtonBarItemsChanged();
  void minimumSizeChanged();
  void maximumSizeChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_className;
  QPointer<ContainerView> m_container;
  QPointer<BaseContainerContentViewViewForSubviews> m_viewForSubviews;
  QPointer<PlaceholderView> m_placeholder;
  QPointer<ButtonBar> m_topButtonBar;
  // The rollover bar's items are made once per presentation, so the bar keeps its views.
  mutable QList<ButtonBarItemRef> m_rolloverItems;
  bool m_didCallCreateSubviews = false;
  bool m_presentedAsRollover = false;
  bool m_observersAdded = false;
  bool m_tornDown = false;
};
