#pragma once
// Renders objects and containers into bitmaps (ECImageDescriptor) or into any QPainter, vector devices
// included. Coordinates are canvas points, y down; "contents scale" is device pixels per point.
//
// The class operations are safe on any thread: they render a snapshot (copy) of what they are given.
// Large bitmaps are split into tiles drawn in parallel; gradients are drawn from each style's own colour
// table, so the tiles do not contend on Qt's shared gradient cache.
//
// An instance belongs to one container and is used on one thread at a time; it caches each object's
// planes until the object's contentIsDirtyMagicNumber changes.

#include "ECBaseObject.h"
#include "ECImageDescriptor.h"
#include "ECObjectBoundsIndex.h"
#include "ECRenderPlanner.h"
#include "ECTypes.h"

#include <QColor>
#include <QColorSpace>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QSet>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QVariantMap>
#include <algorithm>
#include <functional>
#include <optional>

class ECBaseObject;
class ECObjectsContainer;

/// Reserved; passing none is normal.
class ECCompositorDelegate {
 public:
  virtual ~ECCompositorDelegate() = default;
};

/// One object that cannot be written as vectors, with the reason.
struct ECVectorExportComplaint {
  ECRef<ECBaseObject> objectToSelect;
  QString reasonDescription;
  QString objectDisplayName;
  QVariantMap toVariantMap() const;
};

/// A combined outline: empty pathRef exactly when the combination covers nothing.
struct ECPathDescriptor {
  QPainterPath pathRef;
  QRectF rect;
};

/// One drawn layer of an object's representation: an outline in canvas points and how it combines with
/// the layers below it (ECCombineMode).
struct ECObjectRepresentationPlane {
  enum Type { Outline = 1, Group = 2 };
  ECRef<ECBaseObject> object;
  QPainterPath outline;
  int combineMode = 0;
  int type = Outline;
  bool visible = true;
};

/// What the compositor made of one object: its layers, back to front; a group's members are its planes.
class ECObjectRepresentation {
 public:
  ECRef<ECBaseObject> object;
  QList<ECObjectRepresentationPlane> planes;
  /// flags: ECObjectRepresentationPlane::Type bits, 0 = all. Every plane takes part in every pass here, so
  /// onlyReturnUsedInTheCurrentRenderingPass changes nothing.
  QList<ECObjectRepresentationPlane> allOrderedPlanesAndSubPlanesMatchingTypeFlags(int flags, bool onlyReturnVisible,
                                                                                 bool onlyReturnUsedInTheCurrentRenderingPass) const;
};

class ECCompositor {
 public:
  // --- Class renders (any thread) -------------------------------------------------------------------------
  /// The object's drawn bounds (effects included) fitted into withMaximumSize (points, keeping proportions);
  /// pixel size = fitted size × contents scale, rounded, at most 16384 per side. Additional scaling
  /// supersamples (≤ 0 or not finite counts as 1, capped at 4) without changing the pixel size. With
  /// includeBackgroundColor the container's background colour (white for a free object) fills the image;
  /// with useAppearanceBasedFallbackColor objects without a visible style are drawn in the appearance's
  /// label colour. None when the object draws nothing. A live object is copied first.
  static std::optional<ECImageDescriptor> imageFromObject(const ECRef<ECBaseObject>& object, const QSizeF& withMaximumSize,
                                                          double andContentsScale, double andAdditionalImageScaling,
                                                          bool andIncludeBackgroundColor, bool andUseAppearanceBasedFallbackColor,
                                                          const QColorSpace& withColorSpace = {});
  /// The whole canvas rectangle fitted the same way; hidden objects and labels left out; a copy of the
  /// container is rendered.
  static std::optional<ECImageDescriptor> imageFromObjectsContainer(const ECRef<ECObjectsContainer>& container,
                                                                    const QSizeF& withMaximumSize, double andContentsScale,
                                                                    double andAdditionalImageScaling, bool andIncludeBackgroundColor,
                                                                    bool andUseAppearanceBasedFallbackColor,
                                                                    const QColorSpace& withColorSpace = {});
  /// The same render of a container that nothing changes meanwhile (one just read from a file, or a
  /// document being archived): drawn as it is, without the copy.
  static std::optional<ECImageDescriptor> imageFromUnsharedObjectsContainer(const ECRef<ECObjectsContainer>& container,
                                                                            const QSizeF& withMaximumSize, double andContentsScale,
                                                                            double andAdditionalImageScaling,
                                                                            bool andIncludeBackgroundColor,
                                                                            bool andUseAppearanceBasedFallbackColor,
                                                                            const QColorSpace& withColorSpace = {});

  /// Draws planes covering canvasRect into an image of pixelSize; background invalid = transparent.
  /// Splits large images into tiles drawn in parallel when parallel is true.
  static QImage renderPlanes(const QList<ECPlaneList>& items, const QRectF& canvasRect, const QSize& pixelSize,
                             const QColor& background, bool parallel = true);
  /// Builds, on the calling thread, what painting planes would otherwise build lazily inside shared data
  /// (a path's vector form and bounds); planes drawn from several threads at once need it first. Planes that
  /// every thread draws from ECPlaneList::withOwnPaths need it only for their pens and content.
  enum class PathsDrawn { Shared, FromOwnCopies };
  static void prepareForParallelDrawing(const QList<ECPlaneList>& items, PathsDrawn paths = PathsDrawn::Shared);
  /// Planes of objects (in parallel when there are several), in their order.
  static QList<ECPlaneList> planesForObjects(const QList<ECRef<ECBaseObject>>& objects, const ECRenderSettings& settings,
                                             bool parallel = true);
  /// Tile side in pixels for parallel renders.
  static constexpr int tileSide = 256;

  // --- Instances --------------------------------------------------------------------------------------------
  explicit ECCompositor(const ECRef<ECObjectsContainer>& container, ECCompositorDelegate* andDelegate = nullptr);
  ~ECCompositor();
  ECCompositor(const ECCompositor&) = delete;
  ECCompositor& operator=(const ECCompositor&) = delete;

  ECRenderingMode renderingMode() const { return m_renderingMode; }
  void setRenderingMode(ECRenderingMode mode);
  /// 0 best quality, 1 fast.
  void setOptimizationMode(int mode) { m_optimizationMode = mode; }
  /// Device pixels per canvas point for composite images.
  void setZoomFactor(double zoom);
  double zoomFactor() const { return m_zoom; }
  void setAdditionalImageScaling(double scaling);
  void setAutomaticallyRebuildImageCacheObjectForChangedRenderingProperties(bool on) { m_autoRebuildChanged = on; }
  void setAutomaticallyRebuildImageCacheObjectsForObjectsContainerChanges(bool on) { m_autoRebuildContainer = on; }
  void setUseThreadedRebuildImageCacheObjects(bool on) { m_threaded = on; }
  /// Builds every object's planes now.
  void rebuildAndRenderObjectRepresentations();
  /// A bitmap of rect (canvas points; empty = the whole canvas) × zoom × additional scale. objects none =
  /// every object; background invalid = transparent.
  ECImageDescriptor compositeImageFromObjectRepresentationsOnlyIncludingObjects(
      const std::optional<QList<ECRef<ECBaseObject>>>& objects, const QRectF& withRect, bool rebuildObjectRepresentationsBeforeDraw,
      const QColor& andBackgroundColorToDraw, double andAdditionalContentsScale);
  /// Draws in canvas points into the painter; with isVectorContext paths, gradients and text stay vectors
  /// and only effects that must be raster become images at the device's resolution.
  void drawObjectRepresentationsOnlyIncludingObjects(const std::optional<QList<ECRef<ECBaseObject>>>& objects,
                                                     const QRectF& withRect, bool rebuildObjectRepresentationsBeforeDraw,
                                                     const QColor& andBackgroundColorToDraw, QPainter& inContext,
                                                     bool isVectorContext, double andAdditionalContentsScale);
  /// Top-level objects under a content-layer point (canvas point × zoom), back to front; locked ones only
  /// with includeLockedObjects; within a few points of the mask rectangle counts for the given objects.
  QList<ECRef<ECBaseObject>> orderedObjectsOnPoint(const QPointF& point, bool includeLockedObjects,
                                                   const QList<ECRef<ECBaseObject>>& includeSelectionBorderForObjects) const;
  /// Top-level objects whose canvas outline bounds meet rect (canvas points), back to front: the only ones
  /// whose outline can meet it.
  QList<ECRef<ECBaseObject>> orderedObjectsWithBoundsMeetingRect(const QRectF& rect) const;
  /// The top-level objects, back to front, and the bounds of each one's canvas outline, as hit testing keeps
  /// them with the container's log: measuring every outline again costs a large drawing tens of milliseconds.
  ECBaseObjectList topLevelOutlineBounds(std::vector<QRectF>& bounds) const;
  /// A piece of the interactive canvas: pixel (0, 0) of image lies at origin on the device grid
  /// (canvas point × scale + phase). The image is premultiplied ARGB32.
  struct CanvasPiece {
    QImage* image = nullptr;
    QPoint origin;
    /// When set, the image starts undrawn: each part of it is first filled through this (a view of the part,
    /// and where its pixel (0, 0) lies on the grid), on whichever thread composes that part.
    std::function<void(QImage& part, const QPoint& gridOrigin)> fill;
    /// Pieces whose fill answers the same for the same grid pixels share a nonzero identity; while it stays,
    /// the canvas keeps what it composed in tiles of the grid and later draws only what changed over them.
    quint64 fillIdentity = 0;
  };
  /// Draws every shown object over the pieces, back to front, for the interactive canvas. Objects are blitted
  /// from bitmaps of single objects kept at the grid (scale device pixels per point, phase in [0, 1) pixels
  /// of each axis), so a repaint re-fills only what changed. An object that blends with what lies below or
  /// is far larger than a view is drawn from its planes. A new grid, rendering mode or label visibility
  /// drops the bitmaps; each one follows its object's contentIsDirtyMagicNumber. Bitmaps not used for a
  /// while go first when they exceed the budget.
  /// With pieceDrawn, each piece (by its index in pieces) is handed to it on the calling thread once, as soon
  /// as it is complete, while the others may still be drawn: the caller can show it meanwhile.
  void drawObjectsOverCanvasPieces(const QList<CanvasPiece>& pieces, double scale, const QPointF& phase,
                                   const std::function<void(qsizetype)>& pieceDrawn = {});
  /// The objects (top-level ones, each with its contentIsDirtyMagicNumber before) were moved by delta canvas
  /// points and changed in nothing else: their cached geometry and canvas bitmaps follow them rather than
  /// being made again. A bitmap moves only by whole device pixels; a move by a fraction places it at the
  /// nearest pixel until settleMovedCanvasBitmaps. Styles that hang on canvas positions (grain), raster
  /// planes near the canvas edge and objects drawn from planes are made again as usual. Main thread.
  void canvasObjectsDidMove(const QList<std::pair<const ECBaseObject*, qint64>>& objectsWithMagicBefore, const QPointF& delta);
  /// Bitmaps placed at a rounded position by canvasObjectsDidMove are made again at the next draw.
  void settleMovedCanvasBitmaps();
  /// Where a top-level object's drawing now differs from its canvas bitmap, in canvas points, when that is
  /// only some contours of its fills (letters of a text moved or turned); none when it cannot be told so (no
  /// bitmap, drawn otherwise or moved since, content unchanged, changed throughout). Builds the planes the
  /// next draw takes.
  /// Main thread.
  std::optional<QList<QRectF>> changedCanvasAreasOfObject(const ECBaseObject& object);
  /// Top-level objects about to change at every frame (a drag; none = the drag ended): the composed tiles
  /// then hold what lies below the lowest of them, and a frame draws only it and what lies above over them.
  void setCanvasObjectsMoving(const QList<const ECBaseObject*>& objects);
  void setComposedTileBudget(qint64 bytes);
  /// How much a frame composes of missing tiles: their objects' new bitmaps, in pixels (0 = no bound; at
  /// least one tile a frame). The rest show what they showed before (stale, or the last zoom's scaled).
  /// Unless set, the tiles of every object are composed for a share of a frame's time instead, at the
  /// rate the frames bound by it measured (those below moving objects by the pixels alone).
  void setComposedTileWorkPerFrame(qint64 pixels) {
    m_tileWorkPixels = std::max<qint64>(0, pixels);
    m_tileWorkTimed = false;
  }
  /// On a new grid under the time bound, the first frame composes every missing tile when their objects'
  /// new bitmaps come to at most this many pixels (0 = never): the rest of a small zoom is not put off.
  void setComposedAtOncePixels(qint64 pixels) { m_composedAtOncePixels = std::max<qint64>(0, pixels); }
  /// About how many missing tiles a frame composes now: as many as the last frame bound by its work did, or
  /// more where a frame composed all it was asked within its share (0 before any on this grid). Asking for fewer a
  /// frame makes more frames; for more, some show their stale picture again.
  int canvasTilesComposedPerFrame() const { return m_tilesPerBoundFrame; }
  /// The grid rectangles of the last drawObjectsOverCanvasPieces that show a stale picture: drawn again,
  /// they come out as they should (a part of them at a time, by the work bound).
  const QList<QRect>& pendingCanvasTiles() const { return m_pendingTiles; }
  /// Bytes held in composed tiles now.
  qint64 composedTileBytes() const { return m_tileBytes; }
  void setCanvasBitmapBudget(qint64 bytes);
  /// Bytes held in canvas bitmaps now.
  qint64 canvasBitmapBytes() const { return m_bitmapBytes; }
  /// Objects of the last drawObjectsOverCanvasPieces that were drawn from their planes rather than a bitmap.
  int canvasObjectsDrawnFromPlanes() const { return m_lastLiveCount; }
  /// Pixels of the last drawObjectsOverCanvasPieces where a moving object was drawn alone between what lies
  /// below and what lies above it, both composed at an earlier frame.
  qint64 canvasPixelsDrawnAroundMovingObjects() const { return m_lastAroundMovingPixels; }
  /// Stale tiles of the last drawObjectsOverCanvasPieces shown from a picture composed before instead of
  /// being composed: the bitmaps over them were again those it was composed of (an undone or redone move).
  int canvasTilesShownAgain() const { return m_lastTilesShownAgain; }
  /// Times the last drawObjectsOverCanvasPieces left an object out of a tile it composed, as opaque objects
  /// above it there hid all of it.
  int canvasObjectsLeftOutAsHidden() const { return m_lastLeftOutAsHidden; }
  /// New bitmaps of the last drawObjectsOverCanvasPieces drawn on workers while it still planned its tiles.
  int canvasBitmapsDrawnAhead() const { return m_lastDrawnAhead; }
  /// Pixels of the last drawObjectsOverCanvasPieces's new bitmaps that were drawn again only where some
  /// contours of their objects changed (letters of a text), the rest kept from the bitmap before.
  qint64 canvasBitmapPixelsRedrawnInPart() const { return m_lastPartialPixels; }
  /// Whether the last drawObjectsOverCanvasPieces left every opaque pixel of the pieces opaque: nothing it
  /// drew could erase or cut what lay below (bitmaps go over; only some styles' blend modes do not).
  bool canvasCompositionKeptOpacity() const { return m_lastKeptOpacity; }
  /// The object's canvasOutlinePath, and its maskRect (none when it has no valid mask rectangle), kept
  /// until its contentIsDirtyMagicNumber changes: hit testing and snapping ask for them often. Main thread.
  QPainterPath cachedCanvasOutlinePath(const ECBaseObject& object) const;
  std::optional<QRectF> cachedMaskRect(const ECBaseObject& object) const;
  /// ECRenderPlanner::drawnBounds, kept the same way.
  QRectF cachedDrawnBounds(const ECBaseObject& object) const;
  /// The representation of an object of this compositor's container (none for any other object).
  std::optional<ECObjectRepresentation> findObjectRepresentationForObject(
      const ECBaseObject* object, const QList<ECObjectRepresentation>& fromInstanceObjectRepresentations = {}) const;
  /// The planes' combined outline by their combine modes (the first plane starts it whatever its mode);
  /// none without planes. Without geometricallyCorrect the outlines are only summed. rect: the union of all
  /// planes' bounds with returnRectFromAllPlanes, else the result's. Planes are outlines already, so the
  /// two substitute switches and the flatness (curves stay curves) change nothing.
  static std::optional<ECPathDescriptor> combinePlanesInPathDescriptor(
      const QList<ECObjectRepresentationPlane>& planes, bool byGeometricallyCorrectlyAddingPaths, bool andReturnRectFromAllPlanes,
      bool andSubstituteCombinePlanesWithApproximateOutline, bool andSubstituteOtherPlanesWithOutline, double withFlatnessIfRequired);
  /// One entry per object that cannot be written as vectors; empty = everything is vector.
  QList<ECVectorExportComplaint> generateComplaintsForVectorExportAndReturnObjectsAndReasonDescriptions() const;
  void teardown();

 private:
  struct CacheEntry {
    qint64 magic = 0;
    double scale = 0;
    bool vector = false;
    ECRenderingMode mode = ECRenderingMode::Full;
    ECPlaneList planes;
  };
  ECRenderSettings settingsFor(double scale, bool vector, const QRectF& area) const;
  QList<ECRef<ECBaseObject>> objectsToDraw(const std::optional<QList<ECRef<ECBaseObject>>>& objects) const;
  QList<ECPlaneList> cachedPlanes(const QList<ECRef<ECBaseObject>>& objects, const ECRenderSettings& settings, bool rebuild);

  ECWeak<ECObjectsContainer> m_container;
  ECRenderingMode m_renderingMode = ECRenderingMode::Full;
  int m_optimizationMode = 0;
  double m_zoom = 1;
  double m_additionalScaling = 1;
  bool m_autoRebuildChanged = false;
  bool m_autoRebuildContainer = false;
  bool m_threaded = false;
  QHash<qint64, CacheEntry> m_cache;
  std::optional<QSet<QString>> m_planeVisibleLabels;
  QSet<QString> m_planeAvailableLabels;

  struct GeometryEntry {
    qint64 magic = 0;
    ECBaseObject::PlacementStamp stamp;
    std::optional<QPainterPath> outline;
    std::optional<std::optional<QRectF>> mask;
    std::optional<QRectF> drawn;
  };
  GeometryEntry& geometryEntry(const ECBaseObject& object) const;
  mutable QHash<qint64, GeometryEntry> m_geometry;

  // Top-level objects by bounds, brought up to date from the container's log of changed objects, rebuilt
  // when its top-level list changes.
  struct KeptBoundsIndex {
    ECObjectBoundsIndex index;
    QList<ECRef<ECBaseObject>> objects;  // in the index's order
    qint64 listSerial = 0;
    qint64 logEnd = -1;
  };
  /// Where the drawing may have changed since the last sync: the bounds before and after of each changed
  /// object, with its order now (-1: the change concerns objects of any order).
  struct IndexChange {
    QRectF bounds;
    qsizetype order = -1;
  };
  /// Answers whether the index was made anew. With changes, each change is reported; everything is set
  /// when they cannot be known (the log no longer reaches back).
  bool syncIndex(KeptBoundsIndex& kept, QRectF (ECCompositor::*bounds)(const ECBaseObject&) const,
                 std::vector<IndexChange>* changes = nullptr, bool* everything = nullptr) const;
  QRectF outlineBounds(const ECBaseObject& object) const;
  // By the bounds of their canvas outlines, for hit testing.
  void syncHitIndex() const { syncIndex(m_hitIndex, &ECCompositor::outlineBounds); }
  mutable KeptBoundsIndex m_hitIndex;
  // By their drawn bounds, for what the canvas pieces meet.
  KeptBoundsIndex m_drawIndex;

  // Canvas bitmaps, in device pixels of the grid they were made for.
  struct BitmapEntry {
    qint64 magic = 0;
    QRect rect;
    QImage image;
    // Drawn from these planes instead of a bitmap.
    bool fromPlanes = false;
    ECPlaneList planes;
    quint64 lastUse = 0;
    // Where the image was drawn, its planes' bounds (canvas points, as moved since), and the device
    // pixels it has been moved by since (rect = madeRect moved by that, rounded).
    QRect madeRect;
    QRectF canvasBounds;
    QPointF moved;
    bool placedRounded = false;
    bool rasterPlanes = false;
    // Whether its styles draw the same wherever it is; asked once per bitmap (only a move keeps one).
    std::optional<bool> drawsTheSameWherever;
    ECBaseObject::PlacementStamp stamp;
    QRect opaque;  // in the image: opaque throughout
    // The planes the image was drawn from, when they are fills of several contours: a later state of the
    // object that changes only some of them is drawn again just there.
    ECPlaneList drawnFrom;
  };
  /// Whether the entry draws the object as it is now: made for its state, or for an earlier state of which it
  /// is a move by whole device pixels, after which the entry is moved to where the object is.
  bool followsObject(BitmapEntry& entry, const ECBaseObject& object);
  /// Moves a bitmap by device pixels when its object draws the same there; rounded: may be placed at the
  /// nearest pixel (else only a move by whole pixels is taken).
  bool moveBitmap(BitmapEntry& entry, const ECBaseObject& object, const QPointF& device, bool rounded);
  void dropCanvasBitmaps();
  void releaseDroppedImages();
  // What the objects below a given order make over the pieces' start, in square tiles of the grid: all of
  // them, and while objects move, those below the lowest moving one.
  // What a tile was composed of, back to front: each bitmap's cache key and where it lay. Empty when the
  // tile had something that cannot be told apart this way (objects drawn from planes).
  using TileRecipe = std::vector<quint64>;
  struct ComposedTile {
    QImage image;
    quint64 lastUse = 0;
    bool keptOpacity = true;
    bool stale = false;  // what it shows changed since: shown only until it is composed again
    TileRecipe recipe;
    // The picture it showed before, kept while its bitmaps may come back as they were (an undo, a redo).
    QImage earlier;
    TileRecipe earlierRecipe;
    bool earlierKeptOpacity = true;
    qint64 bytes() const { return image.sizeInBytes() + earlier.sizeInBytes(); }
  };
  struct TileSet {
    qsizetype below = -1;  // orders below this are composed in; -1 = every object
    QHash<quint64, ComposedTile> tiles;
  };
  static constexpr int composedTileSide = 128;
  void dropComposedTiles();
  void dropTiles(TileSet& set);
  void invalidateComposedTiles(const std::vector<IndexChange>& changes);
  TileSet m_allTiles;
  TileSet m_movingTiles;
  // The tiles of every object at the grid before the last zoom: shown scaled until the new ones are composed.
  TileSet m_previousTiles;
  double m_previousScale = 0;
  QPointF m_previousPhase;
  QList<QRect> m_pendingTiles;
  qint64 m_tileWorkPixels = qint64(768) << 10;
  bool m_tileWorkTimed = true;
  // About what the threads draw within a frame or two at 60 per second.
  qint64 m_composedAtOncePixels = qint64(8) << 20;
  double m_tileWorkPerMs = 0;  // measured over the frames that took about their share; 0 = none yet
  int m_tilesPerBoundFrame = 0;
  bool m_firstFrameOnGrid = false;
  bool m_composedOnGrid = false;  // a frame composed tiles of it
  bool m_gridZoomedTo = false;  // the grid's scale changed from another's, rather than first set or reset
  // Bitmaps were let go for the budget on this grid: then most a tile meets are to be made again, and every
  // tile composed leaves out the objects hidden there rather than making their bitmaps.
  bool m_bitmapsLetGo = false;
  QList<const void*> m_movingKeys;
  quint64 m_tileFill = 0;
  QSizeF m_tileCanvasSize;
  qint64 m_tileBytes = 0;
  qint64 m_tileBudget = qint64(128) << 20;
  std::vector<IndexChange> m_pendingTileChanges;
  // While objects move, for each moving one: over an area around it, what lies below it and what lies above
  // it, each composed once, so that a frame draws only the object between the two. What lies above, composed
  // on its own, gives the pixels of drawing it object by object except where two or more translucent pixels
  // of it meet with no opaque one: there (inexact) it is drawn object by object at each frame.
  struct MovingSandwich {
    qsizetype order = -1;
    QRect area;        // grid pixels
    QRect seen;        // where the object was at the last frame, for the direction it moves in
    QImage below;      // opaque where the composed tiles are
    QImage above;      // premultiplied, transparent where nothing lies above
    QRect aboveDrawn;  // where above may be other than transparent
    QRegion inexact;   // grid pixels
    bool keptOpacity = true;
    bool usable = false;  // false: something above it cannot be composed on its own
  };
  QHash<const void*, MovingSandwich> m_sandwiches;
  qint64 m_sandwichBytes = 0;
  qint64 m_lastAroundMovingPixels = 0;
  qint64 m_lastPartialPixels = 0;
  void dropSandwiches();
  QHash<qint64, BitmapEntry> m_bitmaps;
  // Bitmaps dropped for a new grid, given to a worker to free once the frame is drawn.
  std::vector<std::shared_ptr<const std::vector<QImage>>> m_droppedImages;
  // Planes that do not depend on the device scale (vectors in plain colours), kept across zooms so a zoom
  // only draws them again. Per object, while its contentIsDirtyMagicNumber stays.
  struct ScaleFreePlanes {
    qint64 magic = 0;
    ECRenderingMode mode = ECRenderingMode::Full;
    ECPlaneList planes;
  };
  QHash<qint64, ScaleFreePlanes> m_scaleFreePlanes;
  /// The object's planes kept from another zoom, when kept for its content now and the rendering mode.
  const ECPlaneList* keptScaleFreePlanes(const ECBaseObject& object) const;
  // Where each object's bitmap is opaque at any scale (canvas points), from its planes: what lies below it
  // there need not be drawn. Kept while its contentIsDirtyMagicNumber stays, or it only moves.
  struct OpaqueInteriors {
    qint64 magic = 0;
    ECBaseObject::PlacementStamp stamp;
    ECRenderingMode mode = ECRenderingMode::Full;
    QList<QRectF> rects;
  };
  QHash<qint64, OpaqueInteriors> m_opaqueInteriors;
  quint64 m_opaqueInteriorsEpoch = 0;  // counts the times m_opaqueInteriors was emptied
  // What the test for hidden objects asks of an object on the current grid, by its order among the drawn
  // bounds: each frame of a zoom asks it again of most objects it asked before, and finding it anew (the
  // object itself, its bounds, its interiors, their pixels, its bitmap) cost the main thread more than the
  // test itself. Forgotten when the index of drawn bounds tells of a change of the object (or of the list);
  // the grid part holds while the interiors it was found with do, the bitmap part while its bitmap stays as
  // it was (m_bitmapsEpoch, or the frame that draws it anew forgets it).
  struct GridFacts {
    qint64 identity = 0;
    quint64 gridEpoch = 0;
    quint64 interiorsEpoch = 0;
    bool gridKnown = false;
    bool interiorsKnown = false;
    QRect reach;                // as far as its bitmap may reach
    std::vector<QRect> opaque;  // grid pixels of its interiors
    quint64 bitmapsEpoch = 0;   // meaningful once the grid part is known: both are found together first
    bool fresh = false;
    QRect rect;          // its bitmap, or as far as one may reach
    QRect area;          // the pixels it is found hidden over: a pixel past where it may reach
    QRect bitmapOpaque;  // where interiors are not known: the opaque core of its bitmap, if it has one
  };
  std::vector<GridFacts> m_gridFacts;
  quint64 m_gridFactsEpoch = 0;  // counts the times all of them were forgotten: a new grid, a new list
  quint64 m_bitmapsEpoch = 0;  // counts the changes to bitmaps other than those a frame draws anew
  /// The object's opaque interiors, when known for its state and the rendering mode.
  const QList<QRectF>* knownOpaqueInteriors(const ECBaseObject& object);
  void rememberOpaqueInteriors(const ECBaseObjectList& objects, const QList<ECPlaneList>& planes);
  std::optional<QSet<QString>> m_scaleFreeVisibleLabels;
  QSet<QString> m_scaleFreeAvailableLabels;
  double m_bitmapScale = 0;
  QPointF m_bitmapPhase;
  std::optional<ECRenderingMode> m_bitmapMode;
  std::optional<QSet<QString>> m_bitmapVisibleLabels;
  QSet<QString> m_bitmapAvailableLabels;
  qint64 m_bitmapBytes = 0;
  qint64 m_bitmapBudget = qint64(192) << 20;
  quint64 m_bitmapFrame = 0;
  int m_lastLiveCount = 0;
  bool m_lastKeptOpacity = true;
  int m_lastTilesShownAgain = 0;
  int m_lastDrawnAhead = 0;
  int m_lastLeftOutAsHidden = 0;
};

/// Additional image scaling as the renders use it: ≤ 0 or not finite → 1, at most 4.
double ecEffectiveSupersampling(double scaling);
/// Render settings for a container: its labels and visible-label choice.
ECRenderSettings ecRenderSettingsForContainer(const ECObjectsContainer& container);
