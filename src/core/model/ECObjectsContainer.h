#pragma once
// The objects of one canvas with the canvas's settings, labels and delegates.
//
// Object lists run back to front (index 0 = back-most). Structural changes (add, remove, reorder, move)
// all go through two primitives that register each other as their undo, so every operation is undoable
// exactly when the container has an undo manager. The container is held by ECRef; objects keep a weak
// back reference to it.

#include "ECBaseObject.h"
#include "ECError.h"
#include "ECLimits.h"
#include "ECUndoManager.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <atomic>
#include <mutex>
#include <optional>

class ECDocument;
class ECGroupObject;
class ECLabel;
class ECUndoManager;
class ECColorsContainer;
class ECCanvasRootLayer;
class ECObjectsContainerRulerGuide;
class ECBaseSmartGrid;
class ECTimelineManager;

/// What the placing add operations read of a canvas: the visible part of the canvas, the zoom, and the
/// selection's representative object. A canvas root layer supplies it; previews and tests may build one.
struct ECObjectPlacementContext {
  /// Canvas points; none or empty = the whole canvas.
  std::optional<QRectF> visibleRect;
  /// The canvas zoom; the standard size is divided by it so new objects show at one on-screen size.
  double zoomFactor = 1.0;
  /// The first selected object, or none.
  ECRef<ECBaseObject> representativeSelectedObject;
  /// A point in canvas points to centre on instead of the visible rectangle's centre (a drop).
  std::optional<QPointF> centre;
};

/// The steps of a placing add, each left out when false.
struct ECObjectPlacementFlags {
  /// Join the group holding the representative selected object (top level when none or not allowed).
  bool addToCurrentSelectionsSuperObject = false;
  /// Take the kind's standard size.
  bool setStandardSize = false;
  /// Divide the standard size by the zoom.
  bool scaleAccordingToCanvasZoom = true;
  /// Centre in the visible rectangle (or on the context's centre).
  bool centerInCanvasVisibleRect = false;
  /// Shrink proportionally to fit the visible rectangle when larger.
  bool shrinkToFitCanvasVisibleRect = false;
  /// Take the copyable properties of the most recently added object of the same class.
  bool copyPropertiesFromRecentlyCreatedSimilarObject = false;
};

inline const QString ECObjectsContainerDidRemoveEmbeddedDocumentObjectNotificationName =
    QStringLiteral("ECObjectsContainerDidRemoveEmbeddedDocumentObjectNotification");

/// Receives the container's change reports on the main thread. Delegates are weak: remove yourself before
/// you go (the destructor of this base does it for every container it was added to).
class ECObjectsContainerDelegate {
 public:
  virtual ~ECObjectsContainerDelegate();
  /// Once per event turn after changes; the list holds each changed object and its enclosing groups.
  /// none = "everything changed".
  virtual void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) = 0;
  /// Something saved but not undoable changed (collapse state, visible labels).
  virtual void objectDidChangeWithoutAnUndoRegistrationButRequiringObjectsContainerToBeSaved(ECObject* object) {}

 private:
  friend class ECObjectsContainer;
  QList<ECWeak<ECObjectsContainer>> m_containers;
};

class ECObjectsContainer : public ECObject {
  EC_CLASS_INFO
 public:
  /// A stand-alone container: canvas 500 × 500 pt, no document, no undo manager, no delegates.
  ECObjectsContainer();
  ~ECObjectsContainer() override;

  // --- Life cycle -----------------------------------------------------------------------------------------
  void addDelegate(ECObjectsContainerDelegate* delegate);
  void removeDelegate(ECObjectsContainerDelegate* delegate);
  /// The manager every undoable change of the container and its objects registers in; none: nothing is.
  void setUndoManager(ECUndoManager* manager);
  ECUndoManager* undoManager() const { return m_undoManager.data(); }
  void setLoggingEnabled(bool on);
  bool isLoggingEnabled() const { return m_logging; }
  /// The document holding this container (weak), set by ECDocument::setObjectsContainer.
  ECDocument* document() const { return m_document; }
  void setDocument(ECDocument* document) { m_document = document; }
  /// Releases objects and clears their back references (they may outlive the container); drops delegates.
  void teardown() override;
  /// Deep and detached: objects, labels, canvas settings; no document, undo manager or delegates.
  ECRef<ECObjectsContainer> copyContainer() const { return copyAs<ECObjectsContainer>(); }

  // --- Canvas settings (registered keys, undoable, announced; model/ECObjectsContainer.cpp) ------------------
  /// Points; each side clamped to 1…16384.
  QSizeF size() const { return m_size; }
  void setSize(const QSizeF& size) { setValueForKey(QStringLiteral("size"), size); }
  bool showRulers() const { return m_showRulers; }
  void setShowRulers(bool on) { setValueForKey(QStringLiteral("showRulers"), on); }
  bool showRulerGuides() const { return m_showRulerGuides; }
  void setShowRulerGuides(bool on) { setValueForKey(QStringLiteral("showRulerGuides"), on); }
  bool snappingEnabled() const { return m_snappingEnabled; }
  void setSnappingEnabled(bool on) { setValueForKey(QStringLiteral("snappingEnabled"), on); }
  bool clipsToBounds() const { return m_clipsToBounds; }
  void setClipsToBounds(bool on) { setValueForKey(QStringLiteral("clipsToBounds"), on); }
  QColor backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const QColor& c) { setValueForKey(QStringLiteral("backgroundColor"), c); }
  QColor rulerGuideColor() const { return m_rulerGuideColor; }
  void setRulerGuideColor(const QColor& c) { setValueForKey(QStringLiteral("rulerGuideColor"), c); }
  /// 0…1.
  double rulerOpacity() const { return m_rulerOpacity; }
  void setRulerOpacity(double v) { setValueForKey(QStringLiteral("rulerOpacity"), v); }
  bool tintSelectionAndHighlightColorsAccordingToAssignedLabels() const { return m_tintByLabels; }
  void setTintSelectionAndHighlightColorsAccordingToAssignedLabels(bool on);

  // --- Snapping, guides, grid (canvas/ECObjectsContainer-Canvas.cpp) -----------------------------------------
  /// Finer switches under snappingEnabled; snappingDistance is in view points.
  bool snapsToGrid() const { return m_snapsToGrid; }
  void setSnapsToGrid(bool on) { setValueForKey(QStringLiteral("snapsToGrid"), on); }
  bool snapsToRulerGuides() const { return m_snapsToRulerGuides; }
  void setSnapsToRulerGuides(bool on) { setValueForKey(QStringLiteral("snapsToRulerGuides"), on); }
  bool snapsToObjects() const { return m_snapsToObjects; }
  void setSnapsToObjects(bool on) { setValueForKey(QStringLiteral("snapsToObjects"), on); }
  bool snapsToCanvasBounds() const { return m_snapsToCanvasBounds; }
  void setSnapsToCanvasBounds(bool on) { setValueForKey(QStringLiteral("snapsToCanvasBounds"), on); }
  double snappingDistance() const { return m_snappingDistance; }
  void setSnappingDistance(double d) { setValueForKey(QStringLiteral("snappingDistance"), d); }
  /// Key "rulerGuides", in the order they were added.
  QList<ECRef<ECObjectsContainerRulerGuide>> rulerGuides() const;
  /// Adds a configured guide (its position clamped to the canvas); undoable.
  void addRulerGuide(const ECRef<ECObjectsContainerRulerGuide>& guide);
  void removeRulerGuide(const ECRef<ECObjectsContainerRulerGuide>& guide);
  /// Key "grid": the canvas grid or none. Setting a grid makes it the one gridForClass answers for its class.
  ECRef<ECBaseSmartGrid> grid() const;
  void setGrid(const ECRef<ECBaseSmartGrid>& grid);
  /// The grid of that class this container used last (with its settings), or none.
  ECRef<ECBaseSmartGrid> gridForClass(const ECClassInfo& gridClass) const;

  // --- Objects (model/ECObjectsContainer-Structure.cpp, -Placement.cpp, -CanvasPlacement.cpp) ----------------
  /// Top level, back to front.
  const ECBaseObjectList& objects() const { return m_objects; }
  /// Every object, depth first, back to front, a group before its members.
  ECBaseObjectList allObjectsIncludingSubObjects() const;
  /// The same without locked objects and without members of locked groups.
  ECBaseObjectList allUnlockedObjectsIncludingSubObjects() const;
  /// Top-level objects of that class or a subclass, back to front.
  ECBaseObjectList findObjectsOfClass(const ECClassInfo& info) const;
  /// True when object is in this container's tree.
  bool containsObject(const ECBaseObject* object) const;

  /// Appends at the front-most end as is; undoable when there is an undo manager.
  void addObject(const ECBaseObjectRef& object);
  void addNewlyCreatedObject(const ECBaseObjectRef& object);

  // Placing adds (ECObjectsContainer-Placement.cpp). Each is one undo step with the caller's other changes of
  // the event. A null layer places as if the whole canvas were visible at 100 % with nothing selected.
  /// Default placement: top level, centred in the visible canvas rectangle, shrunk proportionally when larger
  /// than it; no property copy (clip art, images and PDF pages from the image panel).
  void addNewlyCreatedObject(const ECBaseObjectRef& object, ECCanvasRootLayer* withCanvasRootLayer);
  /// Top level, not centred; with andSetStandardSize the kind's standard size (not divided by the zoom).
  void addNewlyCreatedObject(const ECBaseObjectRef& object, ECCanvasRootLayer* withCanvasRootLayer, bool andSetStandardSize);
  /// The four-flag form: group of the selection, standard size (divided by the zoom), centred, copied properties.
  void addNewlyCreatedObject(const ECBaseObjectRef& object, ECCanvasRootLayer* withCanvasRootLayer,
                             bool andAddToCurrentSelectionsSuperObject, bool andSetStandardSize, bool andCenterInCanvasVisibleRect,
                             bool andCopyPropertiesFromRecentlyCreatedSimilarObject);
  /// The same with the zoom compensation of the standard size switchable (instances pass false).
  void addNewlyCreatedObject(const ECBaseObjectRef& object, ECCanvasRootLayer* withCanvasRootLayer,
                             bool andAddToCurrentSelectionsSuperObject, bool andSetStandardSize, bool andScaleAccordingToCanvasZoom,
                             bool andCenterInCanvasVisibleRect, bool andCopyPropertiesFromRecentlyCreatedSimilarObject);
  /// What the placing adds read of a layer (ECObjectsContainer-CanvasPlacement.cpp); a null layer answers the
  /// whole canvas at zoom 1.
  static ECObjectPlacementContext placementContextOfCanvasRootLayer(ECCanvasRootLayer* layer);
  /// The placing add itself, for a given context. An object that would land exactly on an object of its class
  /// placed the same way is stepped 10 pt right and down per repeat, so repeated adds stay visible.
  void addNewlyCreatedObject(const ECBaseObjectRef& object, const ECObjectPlacementContext& context,
                             const ECObjectPlacementFlags& flags);
  /// The most recent object of that class added here through a flagged add in this run, still in the tree.
  ECBaseObjectRef recentlyCreatedObjectOfClass(const QString& className) const;
  /// Why objects (groups with their members) cannot join this tree inside parent (null = the top level)
  /// without breaking the document limits (object count, levels of groups); empty when they can. Whatever
  /// adds many objects at once asks first, so that nothing is made that could not be saved and opened again.
  QString limitProblemForAddingObjects(const ECBaseObjectList& objects, const ECGroupObject* parent = nullptr) const;
  /// The limits limitProblemForAddingObjects and pasted instances keep to: the document's unless set (smaller
  /// in tests).
  void setLimits(const ECArchiveLimits& limits) { m_limits = limits; }
  /// Removes the object wherever it is in the tree; undoable.
  void removeObject(const ECBaseObjectRef& object);
  void removeObjects(const ECBaseObjectList& objects);
  /// Gap index k among the top-level objects: 0 = back-most gap, count = front-most; negative = front-most.
  void reorderObject(const ECBaseObjectRef& object, int toIndex);
  /// Moves into group at index 0 (back-most); null group = the top level's front-most end. Refuses cycles,
  /// no-ops (the current parent) and moves that would nest groups deeper than the limit. Answers whether the
  /// object moved.
  bool moveObject(const ECBaseObjectRef& object, ECGroupObject* toGroup);
  /// Moves objects, in their order (back to front), to consecutive places in parent (null: the top level),
  /// starting at gap index of the parent's list as it is without them (0 back-most; negative or beyond the
  /// end: front-most), as one undo step. An object inside another of them travels with it. Refuses, moving
  /// nothing, an object not in this tree, the parent or one of its ancestors (a cycle), new members for a
  /// locked group, and moves past the nesting limit. Answers whether anything moved.
  bool moveObjects(const ECBaseObjectList& objects, ECGroupObject* parent, int index);
  void bringToFront(const ECBaseObjectRef& object);
  void sendToBack(const ECBaseObjectRef& object);
  /// New identifiers for copies and their descendants before they are added; instances among the copies
  /// whose root is also among them follow it to the root's copy.
  static void reassignUniqueIDForPasteOrDuplicateInObjects(const ECBaseObjectList& copies);
  /// True when deleting objects would orphan an instance outside them (its root is among them or inside).
  bool needsToWarnAboutOrphanedInstancesWhenDeletingObjects(const ECBaseObjectList& objects) const;

  // --- Fitting and time (model/ECObjectsContainer-Fit.cpp) ---------------------------------------------------
  /// Canvas = the visible objects' bounds with their styles' reach, rounded up to whole points (at least
  /// 1 × 1), with border points on every side; the objects move so the bounds start at (border, border).
  /// One undo step on a document container. Without visible objects nothing changes.
  void sizeToFit() { sizeToFitWithBorderSpacing(0); }
  void sizeToFitWithBorderSpacing(double border);
  /// The drawn bounds sizeToFit uses (canvas points); empty without visible objects.
  QRectF boundsOfObjectsIncludingEffects() const;
  /// Canvas sizes to offer, in menu order: {"name" (localized), "width", "height" (int, canvas points)};
  /// an entry named "----" stands for a separator (its sizes are 0). A fresh list on every call.
  static QList<QVariantMap> allSizeSuggestionDictionaries();
  /// The container's timeline (made on first use, main thread).
  ECTimelineManager* timelineManager() const;

  // --- Clipboard ("ECBaseObjects", application/x-emblora-objects; archive/ECObjectsContainer-Pasteboard.cpp) ---
  static inline const QString pasteboardObjectsMimeType = QStringLiteral("application/x-emblora-objects");
  /// The package of the objects (a copy of the selection) with their labels by identifier; empty when there is
  /// nothing to copy.
  static QByteArray dataToWriteToPasteboardForCopyingObjects(const ECBaseObjectList& objects);
  /// Validates data like an archive, duplicates it (new identifiers), resolves labels among this container's
  /// and adds the objects front-most in one undo step, offset by 10 pt per repeated paste of the same data.
  /// Answers the inserted objects; empty (and error 200) on bad data. The placement with a canvas root
  /// layer comes with the canvas.
  ECBaseObjectList insertObjectsFromPasteboardFromData(const QByteArray& data, ECError* error = nullptr);
  /// The objects of clipboard data without inserting them (labels resolved among this container's).
  ECBaseObjectList objectsFromPasteboardData(const QByteArray& data, ECError* error = nullptr) const;

  // --- Labels (model/ECObjectsContainer-Labels.cpp) ----------------------------------------------------------
  QList<ECRef<ECLabel>> availableLabels() const;
  void addLabel(const ECRef<ECLabel>& label);
  /// Also removes the label from every object that holds it (undo restores both).
  void removeLabel(const ECRef<ECLabel>& label);
  /// nullptr in the set = "objects without label"; none = all labels. View state.
  std::optional<QSet<ECLabel*>> visibleLabelsOfObjects() const;
  void setVisibleLabelsOfObjects(const std::optional<QSet<ECLabel*>>& labels);
  /// "ECNoLabel" stands for the no-label marker; unknown identifiers are skipped; none ↔ none.
  std::optional<QSet<ECLabel*>> labelsForUniqueIdentifiers(const std::optional<QStringList>& identifiers) const;
  std::optional<QStringList> uniqueIdentifiersForLabels(const std::optional<QSet<ECLabel*>>& labels) const;
  ECRef<ECLabel> labelWithUniqueIdentifier(const QString& identifier) const;
  static inline const QString noLabelIdentifier = QStringLiteral("ECNoLabel");

  // --- Arranging (one undo step, none if it cannot apply; model/combine/ECObjectsContainer-Arrange.cpp) ------
  /// Groups objects (a selected group's selected members count once) into a new group that takes the first
  /// object's place; members keep their stacking order. None when the objects cannot be grouped.
  ECRef<ECGroupObject> groupObjects(const ECBaseObjectList& objects);
  /// Dissolves every group among objects into its parent; the members take the group's place in order.
  void ungroupObjects(const ECBaseObjectList& objects);
  /// Aligns the mask rectangles to the combined bounds of the list; locked objects stay. A single object (or
  /// group) is aligned to the canvas.
  void alignObjectsToLeft(const ECBaseObjectList& objects);
  void alignObjectsToCenter(const ECBaseObjectList& objects);
  void alignObjectsToRight(const ECBaseObjectList& objects);
  void alignObjectsToTop(const ECBaseObjectList& objects);
  void alignObjectsToMiddle(const ECBaseObjectList& objects);
  void alignObjectsToBottom(const ECBaseObjectList& objects);
  /// Equal gaps between the mask rectangles; the outermost objects stay; evenly = both axes at once.
  void distributeObjectsHorizontal(const ECBaseObjectList& objects);
  void distributeObjectsVertical(const ECBaseObjectList& objects);
  void distributeObjectsEvenly(const ECBaseObjectList& objects);
  /// At least 1 (align) / 3 (distribute) objects with valid mask rectangles, not all locked.
  bool canAlignObjects(const ECBaseObjectList& objects) const;
  bool canDistributeObjects(const ECBaseObjectList& objects) const;
  /// Mirrors every object whose kind can be mirrored, each about its own centre.
  void mirrorObjectsHorizontal(const ECBaseObjectList& objects);
  void mirrorObjectsVertical(const ECBaseObjectList& objects);
  /// Locks or unlocks every object of the list.
  void lockObjects(const ECBaseObjectList& objects, bool locked);

  // --- Colours (model/colors/ECObjectsContainer-Colors.cpp) --------------------------------------------------
  /// The document's colours; the same object for the container's life (made on first use).
  ECColorsContainer* colorsContainer() const;
  ECRef<ECColorsContainer> colorsContainerRef() const;

  // --- Reports from objects (called by ECBaseObject and ECGroupObject) ------------------------------------
  /// Gathers the object (and its groups) for the next objectsDidChange of this event turn.
  void noteObjectChanged(ECBaseObject* object);
  void noteObjectChangedWithoutUndo(ECObject* object);
  /// Delivers the gathered changes now (normally run from the event loop).
  void flushPendingChanges();
  /// Logs that the drawing of a top-level object changed (any thread); caches of its bounds read the log.
  void noteTopLevelObjectRenderingChanged(const ECBaseObject* object);
  /// Changes with every insert into or removal from the top-level list (reorders included).
  qint64 topLevelListSerial() const { return m_renderLog.listSerial.load(std::memory_order_acquire); }
  /// Changes with every insert into or removal from the tree at any level (reorders included): a view of the
  /// tree's structure (the layers) keeps its rows through the changes that leave it the same.
  qint64 treeSerial() const { return m_treeSerial.load(std::memory_order_relaxed); }
  /// Called by groups of this container as their members change.
  void noteTreeChanged() { m_treeSerial.fetch_add(1, std::memory_order_relaxed); }
  /// The log position the next change gets; positions only grow.
  qint64 topLevelRenderingLogEnd() const;
  /// Appends the top-level objects logged from position from to the end (repeats possible) and answers the
  /// end; none when the log no longer reaches back that far (take every object as changed). The pointers are
  /// keys only: an object may have left the tree since.
  std::optional<qint64> topLevelObjectsRenderingChangedSince(qint64 from, QList<const ECBaseObject*>& out) const;
  /// The embedded-document removal hook: at the end of the event turn, posts the notice for each object of
  /// removed whose class has the attribute "postsEmbeddedDocumentRemovalNotice" and that is still out of the
  /// tree (a reorder takes an object out and puts it back: no notice). Document containers only.
  void objectsLeftTree(const ECBaseObjectList& removed);

  /// While one is alive, the groups of this tree whose members come and go tell the observers of their
  /// "subObjects" once, when the last one ends (with the list as it was before the first change), not once
  /// per member; undoing or redoing what was done meanwhile does the same. Batches nest.
  class StructureBatch {
   public:
    explicit StructureBatch(ECObjectsContainer* container) : StructureBatch(container, true) {}
    ~StructureBatch();
    StructureBatch(const StructureBatch&) = delete;
    StructureBatch& operator=(const StructureBatch&) = delete;

   private:
    friend class ECObjectsContainer;
    struct UndoEdge;
    StructureBatch(ECObjectsContainer* container, bool registersUndo);
    ECWeak<ECObject> m_container;
    bool m_outermost = false;
  };

  /// One of the two structural primitives: inserts object into parent (null = top level) at final index.
  void insertObjectPrimitive(const ECBaseObjectRef& object, ECGroupObject* parent, int index);
  /// The other: detaches object from its parent; answers false when it is not in this tree.
  bool detachObjectPrimitive(const ECBaseObjectRef& object);

 protected:
  ECUndoManager* undoManagerForRegistration() const override { return m_undoManager.data(); }
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  void didChangeViewState(const QString& key) override;
  void didCopy() override;

 private:
  /// The object with its members of every level; the levels it takes (1 plus its deepest member's); the
  /// level of a group (1 on the top level, 0 for none).
  static int countWithMembers(const ECBaseObject& object);
  static int levelsOfObject(const ECBaseObject& object);
  static int levelOfGroup(const ECGroupObject* group);
  void setObjectsList(const ECBaseObjectList& list);
  void setLabelsList(const ECObjectList& list);
  void storeSize(const QSizeF& size);
  void scheduleFlush();
  /// A group's members change inside a batch: its old list is kept (for an observer) at the first change.
  void noteUntoldMembersChange(ECGroupObject* group);
  void tellUntoldMembersChanges();
  static std::function<void()> reopenBatchOnUndo(ECWeak<ECObject> weakSelf,
                                                 std::shared_ptr<StructureBatch::UndoEdge> edge);
  static std::function<void()> closeBatchOnUndo(ECWeak<ECObject> weakSelf,
                                                std::shared_ptr<StructureBatch::UndoEdge> edge);
  void postEmbeddedDocumentRemovals();
  void adopt(const ECBaseObjectRef& object);
  void release(const ECBaseObjectRef& object);
  QVariant visibleLabelsIdentifiersValue() const;
  void storeVisibleLabelsIdentifiers(const QStringList& ids);

  void storeColorsContainer(const ECRef<ECColorsContainer>& colors);
  void storeRulerGuides(const ECObjectList& guides);
  void storeUsedGrids(const ECObjectList& grids);
  void adoptColorsOfObject(ECObject& object);

  ECBaseObjectList m_objects;
  ECArchiveLimits m_limits;
  // How often each object is in m_objects: membership in O(1), where a walk over the list made every
  // change of n objects cost n times the document.
  QHash<const ECBaseObject*, int> m_topLevelCount;
  void noteTopLevelInserted(const ECBaseObject* object) { ++m_topLevelCount[object]; }
  void noteTopLevelRemoved(const ECBaseObject* object);
  ECObjectList m_labels;
  mutable ECRef<ECColorsContainer> m_colorsContainer;
  mutable std::shared_ptr<ECTimelineManager> m_timelineManager;
  QSizeF m_size{500, 500};
  bool m_showRulers = false;
  bool m_showRulerGuides = false;
  bool m_snappingEnabled = true;
  bool m_clipsToBounds = false;
  QColor m_backgroundColor{Qt::white};
  QColor m_rulerGuideColor{0x1e, 0x90, 0xff};
  double m_rulerOpacity = 1.0;
  bool m_tintByLabels = false;
  bool m_snapsToGrid = true;
  bool m_snapsToRulerGuides = true;
  bool m_snapsToObjects = true;
  bool m_snapsToCanvasBounds = true;
  double m_snappingDistance = 6;
  ECObjectList m_rulerGuides;
  // The grids used so far, one per class; gridClassName names the shown one ("" = none).
  ECObjectList m_usedGrids;
  QString m_gridClassName;
  // Identifiers keep the set valid across copies and archives; stale ones are ignored when read.
  std::optional<QStringList> m_visibleLabelIdentifiers;

  QPointer<ECUndoManager> m_undoManager;
  ECDocument* m_document = nullptr;
  bool m_logging = false;
  QList<ECObjectsContainerDelegate*> m_delegates;
  QList<ECWeak<ECBaseObject>> m_pendingChanged;
  QSet<const ECBaseObject*> m_pendingSet;
  bool m_pendingEverything = false;
  ECBaseObjectList m_leftTreeCandidates;
  QHash<QString, ECWeak<ECBaseObject>> m_recentlyCreatedByClass;  // run state: never archived or copied
  QByteArray m_lastPasteHash;
  int m_repeatedPastes = 0;
  bool m_flushScheduled = false;
  int m_structureBatchDepth = 0;
  // The outermost batch's undo steps: the closing one goes in before the first member change.
  std::shared_ptr<StructureBatch::UndoEdge> m_batchEdge;
  bool m_batchEdgeRegistered = false;
  // Held to the batch's end, with the lists they had before it (for an observer).
  QList<QPair<ECRef<ECGroupObject>, QVariant>> m_untoldGroups;
  QSet<const ECGroupObject*> m_untoldGroupSet;
  std::unique_ptr<QObject> m_flushContext;
  // Run state read by spatial caches; a copy starts with its own.
  struct RenderLog {
    RenderLog() = default;
    RenderLog(const RenderLog&) {}
    RenderLog& operator=(const RenderLog&) { return *this; }
    mutable std::mutex mutex;
    QList<const ECBaseObject*> entries;
    qint64 start = 0;  // log position of entries[0]
    std::atomic<qint64> listSerial{1};
  } m_renderLog;
  void bumpTopLevelListSerial() {
    m_renderLog.listSerial.fetch_add(1, std::memory_order_acq_rel);
    noteTreeChanged();
  }
  std::atomic<qint64> m_treeSerial{1};
};

using ECObjectsContainerRef = ECRef<ECObjectsContainer>;
