#pragma once
// The image being masked, inside the masking sheet's scroll area: the whole image faintly (10 %) under the
// masked image, on the canvas pattern; the area a preview changes flashes red (and stays tinted at 20 %);
// the current tool's outline on top. View coordinates are the widget's, y down like image pixels, so
// mapping to the image needs no flip.
//
// Painted from cached images of the visible part only, at display resolution: a mask change recomposes
// just the rectangle the generator reports, and the view never holds a full-size copy of the image.
// The mouse tools (ImageMaskingSheetImageView-Tools.cpp) turn clicks and drags into generator operations.

#include "ECTypes.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class ImageMaskingSheet;
class ImageMaskingSheetShapeModeWidget;
class QScrollArea;
class QVariantAnimation;

/// How a finished shape changes the mask, with the engine's numbers: its inside made invisible, its outside
/// made invisible, or its inside made visible again.
enum class ImageMaskingShapeCombination { MakeInvisible = 0, MakeEverythingElseInvisible = 1, MakeVisible = 2 };

class ImageMaskingSheetImageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double minimumZoomFactor = 0.25, maximumZoomFactor = 20.0;
  static constexpr double imageMargin = 16;
  static constexpr double lowOpacityImageOpacity = 0.1;
  /// One wheel notch (120 eighths of a degree) is this much scrolling delta: 6 gives +10 % at any zoom.
  static constexpr double scrollingDeltaPerNotch = 6;

  /// A mouse event as the tools read it: the position in view coordinates, whether the right button acts
  /// (the design's Control-click) and the modifier flags.
  struct ToolEvent {
    QPointF position;
    bool rightButton = false;
    ECModifierFlags modifiers = ECModifierNone;
  };

  explicit ImageMaskingSheetImageView(ImageMaskingSheet* sheet, QWidget* parent = nullptr);
  ~ImageMaskingSheetImageView() override;
  ImageMaskingSheet* imageMaskingSheet() const { return m_sheet; }
  /// Stops everything; run by the sheet before its generator goes.
  void teardown();

  double zoomFactor() const { return m_zoomFactor; }
  /// Clamped to 0.25…20 (not a number gives 0.25), keeping the point at the centre of the visible area.
  void setZoomFactor(double zoom);
  bool alwaysZoomToFit() const { return m_alwaysZoomToFit; }
  void setAlwaysZoomToFit(bool on);
  /// Fit zoom (16-point margins; a visible area of 32 points or less on a side keeps the zoom) and frame.
  void updateFrame();
  void scrollViewFrameDidChange() { updateFrame(); }
  QSizeF zoomedImageSize() const;
  /// The zoomed image centred in the view's bounds; empty without an image.
  QRectF rectForImage() const;
  double scalingOfImage() const;
  QPointF pointInViewToPointInImage(const QPointF& point) const;
  /// The part of the view the scroll area shows (the bounds without one).
  QRectF visibleRect() const;

  void createLayers();
  void layoutLayers();
  /// Recomposes the part of the cached picture that shows changedImageRect (everything when null).
  void updateForUpdatedMask(const QRect& changedImageRect = QRect());
  void updateToolLayer();
  /// The outline's frame (view coordinates) as the tool layer would have it; empty when none is shown.
  QRectF toolLayerFrame() const { return m_toolLayerShown ? m_toolLayerFrame : QRectF(); }
  bool isToolLayerShown() const { return m_toolLayerShown; }
  static bool shouldShowToolLayerInImageView(const ImageMaskingSheetImageView* view);
  /// The red flash's opacity now (0 without a preview difference).
  double previewFlashOpacity() const;
  bool hasPreviewLayer() const { return !m_previewCache.isNull(); }
  /// The cached composition of the visible image, at display resolution.
  const QImage& cachedImage() const { return m_cache; }
  QRect cachedViewRect() const { return m_cacheViewRect; }

  // Tools.
  QPointF mousePosition() const { return m_mousePosition; }
  QPointF shapeStartPoint() const { return m_shapeStart; }
  QPointF shapeEndPoint() const { return m_shapeEnd; }
  const QList<QPointF>& freehandPointValues() const { return m_freehandPoints; }
  bool isCurrentlyAlteringShape() const { return m_isAlteringShape; }
  void handleMouseDown(const ToolEvent& event);
  void handleMouseDragged(const ToolEvent& event);
  void handleMouseUp(const ToolEvent& event);
  /// The pointer entered or moved (position given) or left the view.
  void pointerMoved(const QPointF& position);
  void pointerLeft();
  /// Ctrl+wheel: zooms around position by scrollingDeltaY; answers whether the event was taken.
  bool zoomWithScrollWheel(const QPointF& position, double scrollingDeltaY, bool momentum);
  /// Combines the finished shape with the mask, then clears it.
  void createShape(ImageMaskingShapeCombination combination);
  void resetShapePoints();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollArea* scrollView() const;
  void scrollVisibleOriginTo(const QPointF& origin);
  /// Answers whether the cache was made anew (its geometry changed).
  bool rebuildCacheIfNeeded();
  void compose(const QRect& devicePixels);
  void rebuildPreview();
  void addLabelsMaskWithEvent(const ToolEvent& event);
  void brushWithEvent(const ToolEvent& event);
  void shapeEndWithEvent(const ToolEvent& event);
  void freehandEndWithEvent(const ToolEvent& event);
  void continueAfterShapeHasBeenFinishedWithEvent(const ToolEvent& event);
  void drawToolOutline(QPainter& painter) const;
  ToolEvent toolEventFrom(const QMouseEvent* event) const;

  QPointer<ImageMaskingSheet> m_sheet;
  QImage m_image;  // shares the generator's pixels
  double m_zoomFactor = 1.0;
  bool m_alwaysZoomToFit = true;
  bool m_layersCreated = false;
  bool m_tornDown = false;

  QImage m_cache;  // premultiplied, device pixels of m_cacheViewRect
  QRect m_cacheViewRect;
  double m_cacheScale = 0;
  double m_cacheRatio = 0;
  QImage m_previewCache;  // red where the preview changed the mask, same geometry as m_cache
  QVariantAnimation* m_flash = nullptr;

  bool m_toolLayerShown = false;
  QRectF m_toolLayerFrame;

  QPointF m_mousePosition{-1, -1};
  bool m_isAlteringShape = false;
  QPointF m_shapeStart{-1, -1};
  QPointF m_shapeEnd{-1, -1};
  QList<QPointF> m_freehandPoints;
  QPointF m_lastBrushPoint;
  QPointF m_resizeToolRadiusMouseDownPoint;
  bool m_radiusDrag = false;
};
