#pragma once
// Every document colour of one objects container as a grid of swatches under a title, with a small pop-up
// that chooses the order. Hovering one swatch outlines on the canvas the objects that use its colour;
// clicking a swatch opens the colour picker below it, and every change made there is written straight into
// the document colour, so all objects that use it change at once. The inspector shows it while its property
// editor is hidden; a sheet may restrict it to the colours of some objects.
//
// Owner's order: canShowObjectsContainerColorsAdjustViewInObjectsContainer(), create, set the delegate,
// title and separators, willBecomeVisible(), add it, size it with requiredHeightForWidth(); when it goes:
// delegate none, willBeRemoved(), remove, delete. Main thread only. Points, y down.

#include "ECObjectsContainer.h"
#include "ECObservation.h"
#include "ECTypes.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class ECBaseObject;
class ECCanvasRootLayer;
class ECColor;
class ECColorHandle;
class ECColorsContainer;
class ECObjectsContainer;
class ObjectsContainerColorsAdjustView;
class VibrancyPopUpButton;
class WindowStateObserver;

class ObjectsContainerColorsAdjustViewDelegate {
 public:
  virtual ~ObjectsContainerColorsAdjustViewDelegate() = default;
  /// After every rebuild of the swatches (the required height may have changed).
  virtual void objectsContainerColorsAdjustViewDidRebuild(ObjectsContainerColorsAdjustView* view) = 0;
};

/// One swatch: a document colour, its description as tool tip; a click edits it in the colour picker.
class ObjectsContainerColorsAdjustViewColorView : public QWidget {
  Q_OBJECT
 public:
  ObjectsContainerColorsAdjustViewColorView(const QRect& frame, const ECRef<ECColor>& color, ObjectsContainerColorsAdjustView* owner);
  ~ObjectsContainerColorsAdjustViewColorView() override;
  ECRef<ECColor> color() const { return m_color; }
  void setColor(const ECRef<ECColor>& color);
  /// Reports entering or leaving to the owner.
  void mouseEntered();
  void mouseExited();
  bool isHovered() const { return m_hovered; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void observeColor();
  void stopObservingColor();
  void pickerDidClose();
  ECRef<ECColor> m_color;
  QPointer<ObjectsContainerColorsAdjustView> m_owner;
  ECObservation m_hashObservation;
  ECObservation m_descriptionObservation;
  bool m_hovered = false;
  bool m_pickerClosedDuringThisEvent = false;
};

class ObjectsContainerColorsAdjustView : public QWidget, public ECObjectsContainerDelegate {
  Q_OBJECT
 public:
  /// The order the colours are listed in; the codes are the pop-up's tags and the stored setting's values.
  enum class Sorting { ByUsage = 0, ByHue = 1, ByLightness = 2, BySaturation = 3 };

  ObjectsContainerColorsAdjustView(const QRect& frame, ECObjectsContainer* objectsContainer, ECCanvasRootLayer* canvasRootLayer,
                                   QWidget* parent = nullptr);
  ~ObjectsContainerColorsAdjustView() override;
  /// Stops observing, clears a highlight it set and drops the swatches; safe to call twice.
  void teardown();

  /// True when the container has at least one colour; owners make the view only then.
  static bool canShowObjectsContainerColorsAdjustViewInObjectsContainer(ECObjectsContainer* container);
  /// Rows of 40 plus 28 for the current swatches, fewer rows while above the maximum; at least one column
  /// and never below 28.
  int requiredHeightForWidth(int width, int withMaximumHeight) const;
  static int requiredHeightForWidth(int width, int withMaximumHeight, int swatchCount);

  /// Only colours used by at least one of these objects; none shows every colour. An equal set changes
  /// nothing.
  void setOnlyShowColorsReferencingObjects(const std::optional<QList<ECRef<ECBaseObject>>>& objects);
  std::optional<QList<ECRef<ECBaseObject>>> onlyShowColorsReferencingObjects() const { return m_onlyShowColorsReferencingObjects; }
  /// The pop-up's selected tag. setSorting selects the entry with that tag (an unknown tag the first) and
  /// rebuilds; the user's choice is also stored in ToolkitSettings::colorsAdjustSorting.
  Sorting sorting() const;
  void setSorting(Sorting sorting);

  void setDelegate(ObjectsContainerColorsAdjustViewDelegate* delegate) { m_delegate = delegate; }
  ObjectsContainerColorsAdjustViewDelegate* delegate() const { return m_delegate; }
  void setTitle(const QString& title);
  QString title() const { return m_title; }
  void setDrawsTopSeparator(bool on);
  bool drawsTopSeparator() const { return m_drawsTopSeparator; }
  void setDrawsBottomSeparator(bool on);
  bool drawsBottomSeparator() const { return m_drawsBottomSeparator; }

  /// Before the owner adds the view: nothing to do.
  void willBecomeVisible() {}
  /// Before the owner removes the view for good: clears its highlight and cleans the colours up.
  void willBeRemoved();

  ECObjectsContainer* objectsContainer() const { return m_objectsContainer; }
  ECColorsContainer* colorsContainer() const { return m_colorsContainer.get(); }
  ECCanvasRootLayer* canvasRootLayer() const;
  /// The swatches made so far, in the order of colors(): those of the rows shown, and of rows shown before.
  QList<ObjectsContainerColorsAdjustViewColorView*> colorViews() const { return m_colorViews; }
  /// Every colour listed, in order, shown or not.
  QList<ECRef<ECColor>> colors() const { return m_colors; }
  VibrancyPopUpButton* sortingPopupButton() const { return m_sortingPopupButton; }

  void rebuild();
  void align();
  /// Changed objects may have stopped or started using colours (an undo keeps the colours of what it took
  /// back alive in its redo step): the list is rebuilt when the colours in use differ from those shown.
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override;
  void sortingPopupDidChange();
  void addCurrentlyHoveredColorView(ObjectsContainerColorsAdjustViewColorView* view);
  void removeCurrentlyHoveredColorView(ObjectsContainerColorsAdjustViewColorView* view);
  void updateHighlightedObjects();
  QList<ObjectsContainerColorsAdjustViewColorView*> currentlyHoveredColorViews() const { return m_currentlyHoveredColorViews; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<ECRef<ECColor>> sortedColors() const;
  /// The colours to list: those the canvas's objects use, and the user's own swatches.
  QList<ECRef<ECColor>> shownColors();
  /// The colours the tree's objects use, each object's own read again only when needed (see the cache).
  QSet<const ECColor*> colorsInUse();
  /// Rebuilds (once for a burst) after the colours changed, or after the objects changed when the colours
  /// in use differ from those listed.
  void scheduleRefresh(bool colorsChanged);
  void refresh();
  void rebuildShowing(const QList<ECRef<ECColor>>& shown);
  void clearHighlight();
  void updateHoverUnderPointer();

  ECObjectsContainer* m_objectsContainer = nullptr;
  ECRef<ECObjectsContainer> m_objectsContainerHeld;  // kept alive when it is shared
  ECRef<ECColorsContainer> m_colorsContainer;
  QPointer<QObject> m_canvasRootLayer;  // the ECCanvasRootLayer, watched for its end
  std::optional<QList<ECRef<ECBaseObject>>> m_onlyShowColorsReferencingObjects;
  QList<ECRef<ECColor>> m_colors;
  QList<ObjectsContainerColorsAdjustViewColorView*> m_colorViews;
  QList<ObjectsContainerColorsAdjustViewColorView*> m_currentlyHoveredColorViews;
  VibrancyPopUpButton* m_sortingPopupButton = nullptr;
  ObjectsContainerColorsAdjustViewDelegate* m_delegate = nullptr;
  WindowStateObserver* m_windowState = nullptr;
  QString m_title;
  ECObservation m_colorsObservation;
  bool m_drawsTopSeparator = false;
  bool m_drawsBottomSeparator = false;
  bool m_highlightIsOurs = false;  // a highlight this view set, to clear when it goes or rebuilds
  bool m_colorsChanged = false;    // since the last refresh
  // What each object of the tree was found to use through its own styles (not its members'), with the
  // handles it was read from: a handle that shows another colour since has its object read again.
  struct UsedColors {
    ECWeak<ECBaseObject> object;
    QList<QPair<ECWeak<ECColorHandle>, const ECColor*>> handles;
    bool stillShows(const ECRef<ECBaseObject>& o) const;
  };
  QHash<const ECBaseObject*, UsedColors> m_usedColors;
  QSet<const ECBaseObject*> m_changedObjects;  // reported since the cache was brought up to date
  bool m_everythingChanged = false;
  bool m_tornDown = false;
};
