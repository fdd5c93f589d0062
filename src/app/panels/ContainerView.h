#pragma once
// A panel slot: makes its panels (BaseContainerContentView subclasses) from a list of class names through
// the closed registry, shows one at a time (the front view) with a tab strip while it holds two or more,
// relays every document, selection, object, tool-mode, window-state and appearance event to all of its
// panels (a rollover panel included, last), and reports the panels' combined sizes to whoever lays it out.
// It may present one more panel as a rollover that slides in over it (ContainerView-Rollover.cpp).
//
// Geometry in points, y down: with two or more panels the strip is {0, 0, width, 32} and the front view
// {0, 32, width, height - 32}; otherwise the front view fills the container.

#include "BackgroundView.h"
#include "BaseContainerContentView.h"
#include "ECCanvasRootLayer.h"
#include "ECCanvasRootLayerProtocol.h"
#include "ContainerViewContentViewSelectionView.h"
#include "ContainerViewRolloverTargetView.h"
#include "ECObjectsContainer.h"
#include "ECObservation.h"
#include "ECTypes.h"
#include "NotificationCenter.h"
#include "StructuralValueEditors.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QVariant>
#include <memory>

class ECCanvasRootLayer;
class QGridLayout;
class ECDocument;
class ECMeasurementUnitManager;
class PropertyEditorUnitConverter;
class MainWindow;

class ContainerView : public BackgroundView,
                      public ECObjectsContainerDelegate,
                      public ECCanvasRootLayerProtocol,
                      public EmbeddedViewContentSizing {
  Q_OBJECT
  Q_PROPERTY(QList<BaseContainerContentView*> allContentViews READ allContentViews NOTIFY allContentViewsChanged)
  Q_PROPERTY(BaseContainerContentView* currentFrontContentView READ currentFrontContentView NOTIFY currentFrontContentViewChanged)
 public:
  explicit ContainerView(const QRect& frame = QRect(), QWidget* parent = nullptr);
  ~ContainerView() override;

  // Set-up by the owner, in this order.
  /// Joins the layer's delegates and follows its "userIsCurrentlyModifyingObjects"; the layer is kept.
  void setCanvasRootLayer(ECCanvasRootLayer* layer);
  ECCanvasRootLayer* canvasRootLayer() const;
  /// The document window whose main state reaches the panels; not retained.
  virtual void setContainerWindowToObserveForWindowState(MainWindow* window);
  MainWindow* containerWindowToObserveForWindowState() const;
  void setDocument(const ECRef<ECDocument>& document);
  ECRef<ECDocument> document() const { return m_document; }
  /// Drops the rollover panel, keeps the names and rebuilds every panel.
  void setContentViewClassNames(const QStringList& names);
  QStringList contentViewClassNames() const { return m_classNames; }

  /// Opaque data the owner hands to its panels (kept alive while set).
  void setUserDataForContentViews(const QVariant& data);
  QVariant userDataForContentViews() const { return m_userData; }
  void setVibrancyEnabled(bool on) { m_vibrancyEnabled = on; }
  bool vibrancyEnabled() const { return m_vibrancyEnabled; }
  ECMeasurementUnitManager* measurementUnitManager() const { return m_measurementUnitManager.get(); }
  /// The unit manager as the property editors of the panels take it (none without a document): every
  /// property editor of the document is handed this, so its values show in the document's unit.
  PropertyEditorUnitConverter* propertyEditorUnitConverter() const;

  QList<BaseContainerContentView*> allContentViews() const { return m_contentViews; }
  QList<BaseContainerContentView*> allContentViewsIncludingRolloverContentView() const;
  BaseContainerContentView* currentFrontContentView() const { return m_frontView; }
  virtual void setCurrentFrontContentView(BaseContainerContentView* view);
  ContainerViewContentViewSelectionView* selectionView() const { return m_selectionView; }
  bool isRebuildingContentViews() const { return m_rebuilding; }

  /// Per component: the largest minimum, the smallest maximum (0 = not yet set), the largest required
  /// size; over the panels and the rollover panel. {0, 0} without panels.
  QSizeF combinedMinimumSizeOfContentViews() const;
  /// The same without the rollover panel, which shows elsewhere: the least room the container itself needs.
  QSizeF combinedMinimumSizeOfOwnContentViews() const;
  QSizeF combinedMaximumSizeOfContentViews() const;
  QSizeF combinedRequiredHeightForCompleteContentOfContentViewsForWidth(int width) const;
  /// Embedded in a property editor (the inspector's styles group), the container is as tall as this.
  QSizeF combinedRequiredSizeForCompleteContentOfContentViewsForWidth(double width) const override {
    return combinedRequiredHeightForCompleteContentOfContentViewsForWidth(int(width));
  }
  /// Announces the three combined sizes; nothing while a rebuild runs.
  void updateForChangedMinimumMaximumCompleteContentSizes();

  /// The observed window's canvas view (panels give focus back to it); null without a window.
  QWidget* defaultViewToMakeFirstResponderInWindow() const;
  /// Where panels open their sheets: the container's own window.
  virtual QWidget* windowToDisplaySheets() const;

  // Rollover presentation.
  virtual void setCurrentRolloverContentView(BaseContainerContentView* view);
  BaseContainerContentView* currentRolloverContentView() const { return m_rolloverView; }
  ContainerViewRolloverTargetView* currentRolloverTargetView() const { return m_rolloverTargetView; }
  void removeRolloverContentView();
  /// Ends a shown rollover panel at once, without animation.
  void teardownRolloverContentView();

  // Events relayed to every panel (the canvas root layer and the objects container call these).
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override;
  void selectedObjectsDidChange() override;
  void canvasRootLayerDidEnterSingleObjectToolMode(ECCanvasRootLayer* layer) override;
  void canvasRootLayerDidExitSingleObjectToolMode(ECCanvasRootLayer* layer) override;
  void canvasRootLayerMinimumSizeChanged() override {}
  void canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer*, double, double) override {}
  /// The layer's "userIsCurrentlyModifyingObjects" changed.
  void userIsCurrentlyModifyingObjectsDidChange(bool modifying);
  virtual void windowStateDidChange();

  /// Ends every observation and tears down panels, strip and rollover. Safe twice; the destructor runs it.
  virtual void teardown();
  bool isTornDown() const { return m_tornDown; }

 signals:
  void allContentViewsChanged();
  void currentFrontContentViewChanged();
  void combinedMinimumSizeOfContentViewsChanged();
  void combinedMaximumSizeOfContentViewsChanged();
  void combinedRequiredSizeForCompleteContentOfContentViewsChanged();

 protected:
  virtual void rebuildAllContentViews();
  void addRolloverContentView(BaseContainerContentView* view);
  void principalBackgroundColorDidChange() override;
  void resizeEvent(QResizeEvent* event) override;
  void frameDidChange();
  template <typename Fn> void forEachContentView(Fn fn) {
    // A hook may rebuild the container; walk a copy and skip panels that went meanwhile.
    const QList<QPointer<BaseContainerContentView>> views = guardedContentViewsIncludingRollover();
    for (const auto& v : views) {
      if (v) fn(v.data());
    }
  }

 private:
  QList<QPointer<BaseContainerContentView>> guardedContentViewsIncludingRollover() const;
  void leaveDocumentContainer();
  void dropAllContentViews();
  void leaveCanvasRootLayer();

  ECRef<ECDocument> m_document;
  ECObjectsContainer* m_joinedContainer = nullptr;  // the objects container this view is a delegate of
  ECWeak<ECObjectsContainer> m_joinedContainerRef;
  QPointer<ECCanvasRootLayer> m_canvasRootLayer;
  ECRef<ECObject> m_canvasRootLayerRetain;  // keeps a shared layer alive while it is ours
  ECObservation m_modifyingObservation;
  std::unique_ptr<ECMeasurementUnitManager> m_measurementUnitManager;
  std::unique_ptr<PropertyEditorUnitConverter> m_unitConverter;
  QPointer<MainWindow> m_observedWindow;
  NotificationObservation m_windowStateObservations[2];
  QStringList m_classNames;
  QList<BaseContainerContentView*> m_contentViews;
  QPointer<BaseContainerContentView> m_frontView;
  QVariant m_userData;
  QPointer<BaseContainerContentView> m_rolloverView;
  QPointer<ContainerViewRolloverTargetView> m_rolloverTargetView;
  QPointer<ContainerViewContentViewSelectionView> m_selectionView;
  /// On the subviews' area: the tab strip, the front panel and a rollover target over both.
  QGridLayout* m_layout = nullptr;
  bool m_vibrancyEnabled = false;
  bool m_rebuilding = false;
  bool m_tornDown = false;
};
