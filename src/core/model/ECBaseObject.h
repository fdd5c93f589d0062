#pragma once
// The base of every object kind that can sit in an objects container: geometry, names, state, labels,
// styles and the common value descriptions of the inspector.
//
// Geometry is in canvas points, y down. An object has an unrotated frame (position = its top-left corner,
// size) and is rotated by rotation() degrees clockwise about the frame centre, after an optional flip about
// that centre. Object space is the frame's own space: QRectF(QPointF(0, 0), size()).
//
// Every value lives in the property registry, so archives, copies, undo and the inspector see it. A kind
// declares its own properties once in its staticClassInfo(), naming ECBaseObject (or its own base) as the
// superclass, and setters write by key so that undo and observation follow:
//
//   class ECStarObject : public ECBaseShapeObject {
//     EC_CLASS_INFO
//    public:
//     explicit ECStarObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}
//     int numberOfPoints() const { return m_numberOfPoints; }
//     void setNumberOfPoints(int n) { setValueForKey(QStringLiteral("numberOfPoints"), n); }
//    private:
//     int m_numberOfPoints = 5;
//   };
//
//   const ECClassInfo& ECStarObject::staticClassInfo() {
//     static const ECClassInfo* info =
//         ECClassBuilder<ECStarObject>("ECStarObject", &ECBaseShapeObject::staticClassInfo())
//             .factory([] { return std::make_shared<ECStarObject>(); })
//             .field("numberOfPoints", &ECStarObject::m_numberOfPoints, {.minValue = 3, .maxValue = 50})
//             .build();
//     return *info;
//   }
//
// and calls ECStarObject::staticClassInfo() from its folder's registration hook. Options default to
// ECPropertyStandard (archived, undoable, copied). Use accessor<T>() when the store must validate or
// invalidate a cache; override didChangeValueForKey() (calling the base) to react to any change.

#include "ECObject.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QVarLengthArray>
#include <QVariantList>
#include <atomic>
#include <optional>

class ECObjectsContainer;
class ECGroupObject;
class ECLabel;
class ECBaseFilter;
class ECPathBrush;
class QPainter;

/// How a member combines with the members below it in its group.
enum ECCombineMode : int { ECCombineAdd = 0, ECCombineSubtract = 1, ECCombineIntersect = 2, ECCombineExclude = 3 };

class ECBaseObject : public ECObject {
  EC_CLASS_INFO
 public:
  /// With a container the object registers undo there but is not in its tree until added. None: free-standing.
  explicit ECBaseObject(ECObjectsContainer* container = nullptr);
  ~ECBaseObject() override;

  // --- Container and tree --------------------------------------------------------------------------------
  /// The container (weak back reference); null for detached and free objects.
  ECObjectsContainer* objectsContainer() const;
  ECRef<ECObjectsContainer> objectsContainerRef() const { return m_container.lock(); }
  /// Sets the back reference of this object and of all its descendants (a group re-homes its members).
  virtual void setObjectsContainer(ECObjectsContainer* container);
  /// The group holding this object; null at the top level.
  ECGroupObject* enclosingGroupObject() const;
  ECRef<ECGroupObject> enclosingGroupObjectRef() const { return m_enclosingGroup.lock(); }
  /// Ancestors, innermost first.
  QList<ECRef<ECGroupObject>> allEnclosingGroupObjects() const;
  /// False for the group itself or one of its descendants; null group = "a new group" (kind rules only).
  virtual bool canBeIncludedAsSubObjectInGroup(const ECGroupObject* group) const;
  /// This object and all its descendants, depth first, back to front, a group before its members.
  virtual void collectSelfAndDescendants(QList<ECRef<ECBaseObject>>& out);

  // --- Identity and names ---------------------------------------------------------------------------------
  /// A UUID string, archived; copy() keeps it, duplication renews it.
  QString uniqueIdentifier() const { return m_uniqueIdentifier; }
  void setUniqueIdentifier(const QString& identifier) { setValueForKey(QStringLiteral("uniqueIdentifier"), identifier); }
  /// Gives this object and all its descendants new identifiers (no undo: used on fresh copies).
  virtual void renewUniqueIdentifiers();
  QString userName() const { return m_userName; }
  void setUserName(const QString& name) { setValueForKey(QStringLiteral("userName"), name); }
  /// The kind's localized name ("Star"); never empty.
  virtual QString displayName() const;
  /// Changes whenever anything that affects the rendering changes (own values, members').
  qint64 contentIsDirtyMagicNumber() const { return m_dirtyMagic; }
  /// What tells later whether the object has only moved since: taken when its drawing is made, kept with it.
  struct PlacementStamp {
    struct Part {
      qint64 lineage = 0;
      QPointF offset;
      bool moves = false;  // false for a group's own part: its members carry its moves
    };
    QVarLengthArray<Part, 1> parts;
  };
  /// The stamp now: this object's part, then its members' in order (a group's).
  PlacementStamp placementStamp() const;
  /// The canvas points by which the object is what it was at then, moved, when nothing but its position (a
  /// group's: all its members', by the same amount) changed since; none otherwise.
  std::optional<QPointF> movedSince(const PlacementStamp& then) const;

  // --- State ----------------------------------------------------------------------------------------------
  bool enabled() const { return m_enabled; }
  void setEnabled(bool on) { setValueForKey(QStringLiteral("enabled"), on); }
  /// enabled() of this object and all its ancestors.
  bool visible() const;
  bool locked() const { return m_locked; }
  void setLocked(bool on) { setValueForKey(QStringLiteral("locked"), on); }
  /// 0…1.
  double opacity() const { return m_opacity; }
  void setOpacity(double value) { setValueForKey(QStringLiteral("opacity"), value); }
  /// Multiplies effect sizes for small previews; copied, not archived.
  double effectsScaling() const { return m_effectsScaling; }
  void setEffectsScaling(double value) { setValueForKey(QStringLiteral("effectsScaling"), value); }
  int enclosingGroupObjectCombineMode() const { return m_combineMode; }
  void setEnclosingGroupObjectCombineMode(int mode) { setValueForKey(QStringLiteral("enclosingGroupObjectCombineMode"), mode); }
  bool canAssignEnclosingGroupObjectCombineMode() const;
  /// False while a canvas showing this object's container is in a single-object tool mode. Not archived.
  bool isNotInSingleObjectToolMode() const { return m_notInSingleObjectToolMode; }
  void setIsNotInSingleObjectToolMode(bool on) { setValueForKey(QStringLiteral("isNotInSingleObjectToolMode"), on); }
  /// False for an empty group, text or path.
  virtual bool hasAnyContentToPreview() const { return hasValidMaskRect(); }

  // --- Geometry (canvas points, y down) ---------------------------------------------------------------------
  /// Top-left corner of the unrotated frame.
  virtual QPointF position() const { return m_position; }
  void setPosition(const QPointF& p) { setValueForKey(QStringLiteral("position"), p); }
  virtual QSizeF size() const { return m_size; }
  void setSize(const QSizeF& s) { setValueForKey(QStringLiteral("size"), s); }
  /// Degrees clockwise about the frame centre, kept in [0, 360).
  double rotation() const { return m_rotation; }
  void setRotation(double degrees) { setValueForKey(QStringLiteral("rotation"), degrees); }
  /// Kinds that cannot rotate answer false; their rotation stays 0.
  virtual bool supportsRotation() const { return true; }
  /// Whether the inspector shows and edits a rotation (a group's is its members' turn).
  virtual bool editsRotation() const { return supportsRotation(); }
  bool flipHorizontal() const { return m_flipHorizontal; }
  void setFlipHorizontal(bool on) { setValueForKey(QStringLiteral("flipHorizontal"), on); }
  bool flipVertical() const { return m_flipVertical; }
  void setFlipVertical(bool on) { setValueForKey(QStringLiteral("flipVertical"), on); }
  /// QRectF(position(), size()); setting it moves and resizes in one undoable change.
  QRectF frame() const { return QRectF(position(), size()); }
  void setFrame(const QRectF& r) { setValueForKey(QStringLiteral("frame"), r); }

  /// The outline in object space, inside QRectF(QPointF(0, 0), size()), unrotated (the kind's
  /// computeLocalOutlinePath(), kept until a change of the object or of what it owns can alter it). Every
  /// call answers a path of its own, safe to use on any thread.
  QPainterPath localOutlinePath() const;
  /// Object space → canvas: flip and rotate about the frame centre, then place at position().
  QTransform objectToCanvasTransform() const;
  /// The outline in canvas coordinates (kept like the local outline, for the current transform). Kinds that
  /// compute it otherwise answer keepsOutline() false.
  virtual QPainterPath canvasOutlinePath() const;
  /// canvasOutlinePath().boundingRect(), without a copy of the path when it is kept.
  QRectF canvasOutlineBounds() const;
  /// The kind's standard size for default placement; none = the kind has none.
  virtual std::optional<QSizeF> standardSize() const { return std::nullopt; }
  /// Whether a new object is placed (centred) by its frame rather than by what it draws (its mask).
  virtual bool isPlacedByFrame() const { return false; }
  /// True when the outline is not empty.
  virtual bool hasValidMaskRect() const;
  /// The outline's bounds in canvas coordinates (then mapped by extra when given); effects excluded.
  /// Without a valid mask rectangle: an empty rectangle at position().
  virtual QRectF transformedMaskRectWithAdditionalTransformToApply(std::optional<QTransform> extra) const;
  QRectF maskRect() const { return transformedMaskRectWithAdditionalTransformToApply(std::nullopt); }
  /// Scales about the mask rectangle's top-left corner; zero, negative and non-finite factors are ignored.
  virtual void scaleByDelta(const QSizeF& factors);
  virtual void moveByDelta(const QPointF& delta);
  /// Turns by degrees about pivot (canvas coordinates): about the object's own frame centre (paths turn their
  /// nodes about the same point), then that centre goes where turning about the pivot takes it. Undoable.
  virtual void rotateAbout(const QPointF& pivot, double degrees);
  /// Mirror about the mask rectangle's centre; undoable.
  virtual void mirrorHorizontal();
  virtual void mirrorVertical();
  virtual bool canMirrorObject() const { return true; }
  virtual bool supportsDistorter() const { return false; }

  // --- Drawing ------------------------------------------------------------------------------------------------
  /// Draws the object's own content in canvas coordinates, without styles. Base: fills the canvas outline.
  virtual void drawContent(QPainter& painter) const;
  static QColor defaultContentColor();

  // --- Labels and styles --------------------------------------------------------------------------------------
  ECRef<ECLabel> assignedLabel() const;
  void setAssignedLabel(const ECRef<ECLabel>& label);
  ECRef<ECLabel> assignedLabelOrNearestLabelFromSuperObject() const;
  /// The style stack, back to front (owned; copied deeply).
  ECObjectList filters() const { return m_filters; }
  void setFilters(const ECObjectList& filters);

  // Style operations (ECBaseObject-Filters.cpp). Each is one undoable change when the object is in a
  // container, announced as "filters" (or "distorter"). A filter that already belongs to another object
  // is added as a copy.
  /// Appends front-most and sets the filter's object.
  void addFilter(const ECRef<ECBaseFilter>& filter);
  /// Inserts at the front of its category's run (fills at the back, then shading, strokes, effects,
  /// shadows and glows); a distorter replaces distorter() instead.
  void addNewlyCreatedFilterAndInsertWhereAppropriate(const ECRef<ECBaseFilter>& filter);
  void removeFilter(const ECRef<ECBaseFilter>& filter);
  /// Removes every filter and the distorter in one step.
  void flushFilters();
  /// False when the move would put a mask-replacing fill above a non-fill style.
  bool canMoveFilter(const ECRef<ECBaseFilter>& filter, int toIndex) const;
  /// Final-index semantics: afterwards the filter sits at toIndex (clamped).
  void moveFilter(const ECRef<ECBaseFilter>& filter, int toIndex);
  virtual bool supportsFilterClass(const ECClassInfo& filterClass) const;
  bool hasMaskReplaceFilters() const;
  bool hasFiltersDependingOnCompositorImages() const;
  QList<ECRef<ECBaseFilter>> typedFilters() const;
  /// At most one distorter (a filter of the distorter category), owned; none = undistorted.
  ECRef<ECBaseFilter> distorter() const;
  void setDistorter(const ECRef<ECBaseFilter>& distorter);
  /// A style of this object (or its gradient, pattern, material) changed: marks the rendering stale and
  /// reports the object to its container.
  void styleDidChange();

  // --- Brush ----------------------------------------------------------------------------------------------
  /// Kinds drawn along a stroke line (lines, arcs, paths, stroked shapes) answer true.
  virtual bool supportsBrush() const { return false; }
  /// Key "brush": the pattern laid along the stroke line instead of a plain stroke (owned; none = plain).
  /// A write stores a copy; undoable. Ignored for kinds that do not support brushes.
  ECRef<ECPathBrush> brush() const;
  void setBrush(const ECRef<ECPathBrush>& brush);
  /// Key "brushWidth": the height the brush's pattern is drawn at, points (0.5…100).
  double brushWidth() const { return m_brushWidth; }
  void setBrushWidth(double width) { setValueForKey(QStringLiteral("brushWidth"), width); }
  /// Key "isNotInBrushMode": no brush is drawn (enables the line-dash button).
  bool isNotInBrushMode() const;

  // --- Inspector ----------------------------------------------------------------------------------------------
  /// The inspector's value descriptions; kinds append theirs to the base list (common entries, orders 9000…8000).
  virtual QVariantList propertyEditDictionaries() const;

  void teardown() override;

  /// After reading from an archive: a readable reason when the values read do not make a usable object.
  virtual QString validationErrorAfterReading() const { return {}; }
  /// An archive reader brackets the values it sets with these: in between, the hooks that re-derive state
  /// from the whole object (styles' back references and their validity, which builds the outline) wait, and
  /// the finish runs them once on the complete object, as a copy does.
  void beginSettingStoredValues() { m_settingStoredValues = true; }
  void finishSettingStoredValues();
  bool isSettingStoredValues() const { return m_settingStoredValues; }
  /// After the archive writer read the values: a readable reason when what it wrote is not the whole
  /// object (a part that could not be archived); the writer then fails.
  virtual QString problemAfterWriting() const { return {}; }

  // --- For the container and groups -----------------------------------------------------------------------
  /// Sets the enclosing-group back reference and announces the keys that depend on it.
  void setEnclosingGroupObject(ECGroupObject* group);

 protected:
  ECUndoManager* undoManagerForRegistration() const override;
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  void didCopy() override;
  void stateDidChangeForKey(const QString& key) override;
  /// Marks the rendering stale here and in every ancestor (and the kept outline with it).
  void bumpContentIsDirtyMagicNumber();
  /// Runs in finishSettingStoredValues once the reader set every stored value, before the styles are linked.
  virtual void storedValuesDidFinish() {}

  // --- Outline computation and its cache (ECBaseObject-Geometry.cpp) ------------------------------------------
  /// The kind's outline in object space, computed afresh, in a path of its own (kinds whose outline lives in
  /// a cache of theirs answer keepsOutline() false). Base: the frame rectangle.
  virtual QPainterPath computeLocalOutlinePath() const;
  /// Whether the outline may be kept between queries: true when it follows only the object's own values and
  /// what it owns. Kinds whose outline follows other objects (groups, instances, backgrounds) answer false.
  virtual bool keepsOutline() const { return true; }
  /// Whether a change of its position alone moves what the object draws and changes nothing else of it: so
  /// where its outline is its own (keepsOutline), and for kinds whose own cache follows only their values.
  virtual bool drawsTheSameWhenMoved() const { return keepsOutline(); }
  /// Keys whose change moves the outline in the canvas without changing it in object space: those flagged
  /// ECPropertyPlacesOutline. Size and frame count as such because the kept outline is checked against size()
  /// on every query.
  virtual bool keyOnlyPlacesOutline(const QString& key) const;
  /// Rises when an owned object the outline reads (a brush, a dash) changed in place.
  virtual quint64 outlineInputsSerial() const;
  /// The highest stateSerial() of object and everything it owns; 0 for none.
  static quint64 ownedTreeSerial(const ECObjectRef& object);
  /// Forgets the kept outline; for kinds that change what it depends on outside the registry.
  void dropKeptOutline();
  /// Announces "propertyEditDictionaries" after a kind's set of editable values changed.
  void propertyEditDictionariesDidChange();
  /// Announces "visible" of this object and all descendants after an ancestor's "enabled" changed.
  virtual void announceVisibilityChange(bool wasVisible);

  /// centre (object space) laid out with the brush; empty when no brush is drawn.
  QPainterPath brushOutlineAlong(const QPainterPath& centre) const;

  virtual void storePosition(const QPointF& p);
  virtual void storeSize(const QSizeF& s);
  void storeRotation(double degrees);
  virtual void storeFrame(const QRectF& r);

  // Plain data members; kinds read them directly.
  QPointF m_position;
  QSizeF m_size;
  double m_rotation = 0;
  bool m_flipHorizontal = false;
  bool m_flipVertical = false;

 private:
  template <class C> friend class ECClassBuilder;
  friend class ECObjectsContainer;
  friend class ECGroupObject;

  ECWeak<ECObjectsContainer> m_container;
  ECWeak<ECGroupObject> m_enclosingGroup;
  QString m_uniqueIdentifier;
  QString m_userName;
  bool m_enabled = true;
  bool m_locked = false;
  double m_opacity = 1.0;
  double m_effectsScaling = 1.0;
  int m_combineMode = ECCombineAdd;
  bool m_notInSingleObjectToolMode = true;
  ECObjectRef m_assignedLabel;
  ECObjectList m_filters;
  ECObjectRef m_distorter;
  ECObjectRef m_brush;
  double m_brushWidth = 12;
  qint64 m_dirtyMagic = 1;
  // The dirty number at the last change that was not a move, and how far the object moved since.
  qint64 m_lineage = 1;
  QPointF m_lineageOffset;
  bool m_settingStoredValues = false;

  // The kept outline; read and written under the state lock only, and never handed out itself (QPainterPath
  // fills its bounds and drawing form lazily inside shared data, without a lock): callers get copies.
  struct KeptOutline {
    bool hasLocal = false;
    QSizeF size;
    quint64 inputsSerial = 0;
    QPainterPath local;
    bool validMask = false;
    bool hasCanvas = false;
    QTransform transform;
    QPainterPath canvas;
    QRectF canvasBounds;
  };
  mutable KeptOutline m_kept;
  mutable std::atomic<bool> m_hasKept{false};  // m_kept.hasLocal, readable without the lock
  /// New dirty numbers here and in every ancestor. movedBy: the change only moved the object by it (a group's
  /// placement, whatever its value: its members tell how they moved).
  void markRenderingStale(std::optional<QPointF> movedBy = std::nullopt);
  void appendPlacementParts(PlacementStamp& stamp) const;
  void dropKeptOutlineUnlessPlacing(const QString& key);
  /// Fills the local part when it is stale; the caller holds the state lock.
  const KeptOutline& keptLocalOutlineLocked() const;
  const KeptOutline& keptCanvasOutlineLocked() const;
};

using ECBaseObjectRef = ECRef<ECBaseObject>;
using ECBaseObjectList = QList<ECBaseObjectRef>;
