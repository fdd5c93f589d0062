/*
 * Lays out, caches and paints an image with its mask inside a scroll area. Changes of zoom,
 * viewport size or scroll position end in layoutLayers, which remakes the cached picture only if
 * its geometry is out of date; mask changes come in through updateForUpdatedMask, which recomposes
 * the touched pixels. Both paths use rectForImage for the mapping between view and image, and the
 * cache rectangle, scale and ratio to reach device pixels. Painting then just draws the cache, the
 * red preview and the tool outline, in that order. Nothing is cached before createLayers has run
 * or after teardown.
 */
#include "ImageMaskingSheetImageView.h"

#include "ECAppearanceHelper.h"
#include "ECImageSegmentationMaskGenerator.h"
#include "ImageMaskingSheet.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

ImageMaskingSheetImageView::ImageMaskingSheetImageView(ImageMaskingSheet* sheet, QWidget* parent)
    : QWidget(parent), m_sheet(sheet) {
  setObjectName(QStringLiteral("imageView"));
  // Moves must arrive without a pressed button as well, or the tool circle could not follow the
  // pointer.
  setMouseTracking(true);
  // Qt then skips erasing the background, which obliges paintEvent to fill the whole exposed
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_flash = new QVariantAnimation(this);
  // The changed area flashes: transparent, fully red after a tenth of the second, 20 % at the end and after.
  m_flash->setDuration(1000);
  m_flash->setKeyValueAt(0, 0.0);
  m_flash->setKeyValueAt(0.1, 1.0);
  m_flash->setKeyValueAt(1, 0.2);
  // The animation holds no picture of its own; a new value only asks for a repaint, and paintEvent
  // reads the opacity.
  connect(m_flash, &QVariantAnimation::valueChanged, this, [this] { update(m_cacheViewRect); });
}

ImageMaskingSheetImageView::~ImageMaskingSheetImageView() { teardown(); }

void ImageMaskingSheetImageView::teardown() {
  // Runs again from the destructor after an earlier call, so the second pass must do nothing.
  if (m_tornDown) return;
  m_tornDown = true;
  if (QScrollArea* scroll = scrollView()) scroll->viewport()->removeEventFilter(this);
  m_flash->stop();
  m_image = QImage();
  m_cache = QImage();
  m_previewCache = QImage();
  m_freehandPoints.clear();
  m_toolLayerShown = false;
}

// A widget set into a QScrollArea is a child of its viewport, hence the two steps up. The result
// is null when the view stands elsewhere, and callers have to allow for that.
QScrollArea* ImageMaskingSheetImageView::scrollView() const {
  QWidget* viewport = parentWidget();
  return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

bool ImageMaskingSheetImageView::eventFilter(QObject* watched, QEvent* event) {
  // A new viewport size changes the fitting zoom and the smallest frame. The event is only
  // observed here and still goes on to its receiver.
  if (QScrollArea* scroll = scrollView(); scroll && watched == scroll->viewport() && event->type() == QEvent::Resize) {
    scrollViewFrameDidChange();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- geometry ----

QSizeF ImageMaskingSheetImageView::zoomedImageSize() const {
  const QSize size = m_image.size();
  return QSizeF(size.width() * m_zoomFactor, size.height() * m_zoomFactor);
}

QRectF ImageMaskingSheetImageView::rectForImage() const {
  if (m_image.isNull()) return {};
  const QSizeF size = zoomedImageSize();
  // The offset centres the image: 400 zoomed points in a view 600 wide start at x 100.
  return QRectF(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
}

double ImageMaskingSheetImageView::scalingOfImage() const {
  // Avoids a division by zero when there is no image.
  if (m_image.isNull()) return 1.0;
  return rectForImage().width() / m_image.width();
}

QPointF ImageMaskingSheetImageView::pointInViewToPointInImage(const QPointF& p) const {
  const QRectF r = rectForImage();
  // Without an image there is nothing to map to, and the point comes back unchanged.
  if (r.isEmpty()) return p;
  // Subtracts the image's corner, then undoes the scale: with the image at x 100 and zoom 2, view
  // x 150 becomes 25. The result is not clamped, so points over the margins fall outside the
  // image.
  return QPointF((p.x() - r.x()) * m_image.width() / r.width(), (p.y() - r.y()) * m_image.height() / r.height());
}

QRectF ImageMaskingSheetImageView::visibleRect() const {
  QScrollArea* scroll = scrollView();
  if (!scroll) return QRectF(rect());
  // The view's position in the viewport is negative once scrolled: x() of -200 means the visible
  // part starts at 200.
  return QRectF(QPointF(-x(), -y()), QSizeF(scroll->viewport()->size())) & QRectF(rect());
}

void ImageMaskingSheetImageView::updateFrame() {
  QScrollArea* scroll = scrollView();
  const QSizeF visible = scroll ? QSizeF(scroll->viewport()->size()) : QSizeF();
  const QSize image = m_image.size();
  if (m_alwaysZoomToFit && !image.isEmpty() && visible.width() > 2 * imageMargin &&
      visible.height() > 2 * imageMargin) {
    // Written directly, not limited to setZoomFactor's range; a tiny visible area keeps the zoom it had.
    m_zoomFactor = std::min((visible.width() - 2 * imageMargin) / image.width(),
                            (visible.height() - 2 * imageMargin) / image.height());
  }
  const QSizeF zoomed = zoomedImageSize();
  // Never smaller than the viewport, so that a small image can be centred in it. Rounding up keeps
  // a fractional zoomed size from cutting into the margins.
  resize(int(std::ceil(std::max(zoomed.width() + 2 * imageMargin, visible.width()))),
         int(std::ceil(std::max(zoomed.height() + 2 * imageMargin, visible.height()))));
  // Needed even if the size stays the same, since the zoom or the visible part may still have
  // changed.
  layoutLayers();
}

void ImageMaskingSheetImageView::setAlwaysZoomToFit(bool on) {
  if (on == m_alwaysZoomToFit) return;
  m_alwaysZoomToFit = on;
  // Switching fitting on computes the zoom here; switching it off keeps the zoom last in force.
  updateFrame();
  if (m_sheet) m_sheet->updateZoomPopupButton();
}

void ImageMaskingSheetImageView::setZoomFactor(double zoom) {
  if (zoom == m_zoomFactor) return;
  // The image point at the centre of the visible area stays there (through image coordinates, since the
  // margins and the centring in a larger view do not scale with the zoom).
  const QRectF visible = visibleRect();
  // Must be read before m_zoomFactor changes, because the mapping depends on it.
  const QPointF centre = pointInViewToPointInImage(visible.center());
  if (!(zoom >= minimumZoomFactor)) zoom = minimumZoomFactor;  // not a number as well
  zoom = std::min(zoom, maximumZoomFactor);
  m_zoomFactor = zoom;
  // The frame has to grow or shrink before the scrolling below, as the scroll bars' ranges follow
  // the view's size.
  updateFrame();
  if (m_sheet) m_sheet->updateZoomPopupButton();
  const QRectF r = rectForImage();
  // Maps the kept image point back at the new scale: (100, 50) at scale 2 with the image corner at
  // (16, 16) gives (216, 116). Half the visible size is then taken off to get the origin.
  const QPointF newCentre = m_image.isNull() ? visible.center() : r.topLeft() + centre * scalingOfImage();
  scrollVisibleOriginTo(newCentre - QPointF(visible.width() / 2, visible.height() / 2));
}

void ImageMaskingSheetImageView::scrollVisibleOriginTo(const QPointF& origin) {
  QScrollArea* scroll = scrollView();
  if (!scroll) return;
  // The scroll bars limit the value to their range, so near an edge the requested origin may not
  // be reached.
  scroll->horizontalScrollBar()->setValue(int(std::lround(origin.x())));
  scroll->verticalScrollBar()->setValue(int(std::lround(origin.y())));
  // Scrolling shows another part of the image, which the cache may not cover.
  layoutLayers();
}

// ---- the cached picture ----

void ImageMaskingSheetImageView::createLayers() {
  if (m_tornDown || !m_sheet || !m_sheet->imageSegmentationGenerator()) return;
  m_image = m_sheet->imageSegmentationGenerator()->imageDescriptor().createCGImageRef();
  // Set before updateFrame, since rebuildCacheIfNeeded refuses to work without it and the first
  // cache would not be made.
  m_layersCreated = true;
  if (QScrollArea* scroll = scrollView()) scroll->viewport()->installEventFilter(this);
  updateFrame();
}

void ImageMaskingSheetImageView::layoutLayers() {
  // Only a new geometry repaints everything; mask changes repaint what they changed.
  if (rebuildCacheIfNeeded()) update();
}

bool ImageMaskingSheetImageView::rebuildCacheIfNeeded() {
  if (!m_layersCreated || m_tornDown || m_image.isNull()) return false;
  // Only the image part in sight, rounded outward to whole view points and cut to the view's
  // bounds.
  const QRect shown = (visibleRect() & rectForImage()).toAlignedRect() & rect();
  const double ratio = devicePixelRatioF();
  // The scale is compared as well as the rectangle, because an image that fills the viewport can
  // show the same view rectangle at two zooms. An empty rectangle counts as current without a
  // cache.
  if (shown == m_cacheViewRect && m_cacheScale == scalingOfImage() && m_cacheRatio == ratio &&
      (!m_cache.isNull() || shown.isEmpty())) {
    return false;
  }
  // These three values are stored first because compose and rebuildPreview calculate from them.
  m_cacheViewRect = shown;
  m_cacheScale = scalingOfImage();
  m_cacheRatio = ratio;
  if (shown.isEmpty()) {
    m_cache = QImage();
    m_previewCache = QImage();
    return true;
  }
  m_cache =
      QImage((QSizeF(shown.size()) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  // Makes drawImage show the picture at its view size: 300 by 200 points at ratio 1.5 are held as
  // 450 by 300 pixels.
  m_cache.setDevicePixelRatio(ratio);
  compose(QRect(QPoint(0, 0), m_cache.size()));
  rebuildPreview();
  return true;
}

void ImageMaskingSheetImageView::compose(const QRect& devicePixels) {
  // Callers may pass a rectangle that reaches past the cache; the cut keeps the writes below
  // inside it.
  const QRect area = devicePixels & QRect(QPoint(0, 0), m_cache.size());
  const ECImageSegmentationMaskGenerator* generator = m_sheet ? m_sheet->imageSegmentationGenerator() : nullptr;
  if (area.isEmpty() || !generator) return;
  const QRectF image = rectForImage();
  const double s = m_cacheScale, ratio = m_cacheRatio;
  // Device pixel i of the cache samples image pixel ((cacheRect.x + (i + 0.5) / ratio − image.x) / s), as the
  // generator's sampling does for the mask.
  const QRectF source((m_cacheViewRect.x() + area.x() / ratio - image.x()) / s,
                      (m_cacheViewRect.y() + area.y() / ratio - image.y()) / s, area.width() / ratio / s,
                      area.height() / ratio / s);
  // The mask is sampled for this area alone, so its row 0 and column 0 belong to the area's
  // corner, not the cache's.
  const QImage mask = generator->sampledMask(source, area.size());
  // The source column of an output pixel is the same in every row, so it is worked out once.
  std::vector<int> columns(static_cast<size_t>(area.width()));
  for (int i = 0; i < area.width(); ++i) {
    const double x = source.left() + (i + 0.5) * source.width() / area.width();
    // Outward rounding can put a sample just outside the image; -0.25 floors to -1 and is clamped
    // to column 0.
    columns[size_t(i)] = std::clamp(int(std::floor(x)), 0, m_image.width() - 1);
  }
  for (int j = 0; j < area.height(); ++j) {
    const double yf = source.top() + (j + 0.5) * source.height() / area.height();
    const int y = std::clamp(int(std::floor(yf)), 0, m_image.height() - 1);
    const auto* in = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
    const uchar* m = mask.constScanLine(j);
    // The output row and column are shifted by the area's corner, unlike those of the mask.
    auto* out = reinterpret_cast<QRgb*>(m_cache.scanLine(area.y() + j)) + area.x();
    for (int i = 0; i < area.width(); ++i) {
      const QRgb c = in[columns[size_t(i)]];
      // The masked image over the faint copy, both premultiplied.
      const double visible = m[i] / 255.0;
      // The factor for an opaque pixel runs from 0.1 where the mask is 0 to 1 where it is 255;
      // halfway it is 0.5 + 0.1 * 0.5 = 0.55. One factor serves colour and alpha alike, as both
      // layers have the same premultiplied colour.
      const double f = visible + lowOpacityImageOpacity * (1.0 - qAlpha(c) * visible / 255.0);
      out[i] =
          qRgba(int(qRed(c) * f + 0.5), int(qGreen(c) * f + 0.5), int(qBlue(c) * f + 0.5), int(qAlpha(c) * f + 0.5));
    }
  }
}

void ImageMaskingSheetImageView::rebuildPreview() {
  const ECImageSegmentationMaskGenerator* generator = m_sheet ? m_sheet->imageSegmentationGenerator() : nullptr;
  if (!generator || m_cache.isNull() || !generator->hasPreviewMaskDifference()) {
    // A null image means no preview; painting, the flash and hasPreviewLayer all test for that.
    m_previewCache = QImage();
    return;
  }
  const QRectF image = rectForImage();
  const double s = m_cacheScale;
  const QRectF source((m_cacheViewRect.x() - image.x()) / s, (m_cacheViewRect.y() - image.y()) / s,
                      m_cacheViewRect.width() / s, m_cacheViewRect.height() / s);
  const QImage difference = generator->sampledMask(source, m_cache.size(), true);
  m_previewCache = QImage(m_cache.size(), QImage::Format_ARGB32_Premultiplied);
  m_previewCache.setDevicePixelRatio(m_cacheRatio);
  for (int y = 0; y < difference.height(); ++y) {
    const uchar* d = difference.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(m_previewCache.scanLine(y));
    // Any difference, however small, becomes full red. The opacity is applied when painting, so
    // the flash never has to rebuild this picture.
    for (int x = 0; x < difference.width(); ++x) out[x] = d[x] ? qRgba(255, 0, 0, 255) : 0;
  }
}

void ImageMaskingSheetImageView::updateForUpdatedMask(const QRect& changedImageRect) {
  if (!m_layersCreated || m_tornDown) return;
  // Brings the geometry up to date first, because the mapping below relies on the stored
  // rectangle, scale and ratio.
  const bool rebuilt = rebuildCacheIfNeeded();
  if (rebuilt) update();
  if (m_cache.isNull()) return;
  QRect devicePixels(QPoint(0, 0), m_cache.size());
  if (!changedImageRect.isNull()) {
    const QRectF image = rectForImage();
    const double s = m_cacheScale, ratio = m_cacheRatio;
    const QRectF view(image.x() + changedImageRect.x() * s, image.y() + changedImageRect.y() * s,
                      changedImageRect.width() * s, changedImageRect.height() * s);
    const QRectF device((view.x() - m_cacheViewRect.x()) * ratio, (view.y() - m_cacheViewRect.y()) * ratio,
                        view.width() * ratio, view.height() * ratio);
    // Rounds outward and adds a pixel on each side to take in partly touched ones: a change
    // covering device x 20 to 30 recomposes 19 to 31. The cut to the cache comes last.
    devicePixels = device.toAlignedRect().adjusted(-1, -1, 1, 1) & devicePixels;
  }
  compose(devicePixels);
  // Has to be noted before rebuildPreview, which may remove the old preview.
  const bool hadPreview = !m_previewCache.isNull();
  rebuildPreview();
  if (!m_previewCache.isNull()) {
    // start() does nothing on a running animation, so stopping first makes a new preview flash
    // from the beginning.
    m_flash->stop();
    m_flash->start();
  } else if (hadPreview) {
    m_flash->stop();
  }
  const QRectF shown(QPointF(m_cacheViewRect.topLeft()) + QPointF(devicePixels.topLeft()) / m_cacheRatio,
                     QSizeF(devicePixels.size()) / m_cacheRatio);
  // A preview that is present or has just gone can alter pixels anywhere in the cache, so the
  // whole cached area is repainted then.
  update(hadPreview || !m_previewCache.isNull() ? m_cacheViewRect : shown.toAlignedRect());
}

double ImageMaskingSheetImageView::previewFlashOpacity() const {
  if (m_previewCache.isNull()) return 0;
  // The resting value equals the animation's last key value, so the tint does not jump when the
  // flash ends.
  return m_flash->state() == QAbstractAnimation::Running ? m_flash->currentValue().toDouble() : 0.2;
}

// ---- painting ----

void ImageMaskingSheetImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(
      event->rect(),
      ECAppearanceHelper::sharedAppearanceHelper()->canvasBackgroundColorWithPatternBlendedWithColor(QColor()));
  if (m_tornDown) return;
  // A last check before drawing, which also catches a device pixel ratio that changed without a
  // new layout.
  rebuildCacheIfNeeded();
  if (!m_cache.isNull()) painter.drawImage(m_cacheViewRect.topLeft(), m_cache);
  if (!m_previewCache.isNull()) {
    painter.setOpacity(previewFlashOpacity());
    painter.drawImage(m_cacheViewRect.topLeft(), m_previewCache);
    painter.setOpacity(1);
  }
  drawToolOutline(painter);
}

bool ImageMaskingSheetImageView::shouldShowToolLayerInImageView(const ImageMaskingSheetImageView* view) {
  if (!view || !view->m_sheet) return false;
  switch (view->m_sheet->currentTool()) {
    case int(ImageMaskingTool::MagicWand):
    case int(ImageMaskingTool::Brush):
      return view->m_mousePosition.x() != -1 || view->m_mousePosition.y() != -1;
    case int(ImageMaskingTool::Rectangle):
    case int(ImageMaskingTool::Ellipse):
      // The end point is unset after a press, so a rectangle or ellipse appears with the first
      // drag.
      return view->m_shapeStart.x() != -1 && view->m_shapeStart.y() != -1 && view->m_shapeEnd.x() != -1 &&
             view->m_shapeEnd.y() != -1;
    case int(ImageMaskingTool::Freehand): {
      // The same minimum of three points that freehandEndWithEvent asks for; fewer enclose no
      // area.
      if (view->m_freehandPoints.size() < 3) return false;
      const QRectF box = QPolygonF(view->m_freehandPoints).boundingRect();
      return box.width() >= 1 && box.height() >= 1;
    }
    default:
      return true;
  }
}

void ImageMaskingSheetImageView::updateToolLayer() {
  // The old frame is kept so that the outline is wiped where it was as well as drawn where it is.
  const QRectF before = m_toolLayerShown ? m_toolLayerFrame : QRectF();
  m_toolLayerShown = !m_tornDown && shouldShowToolLayerInImageView(this);
  if (m_toolLayerShown) {
    const int tool = m_sheet->currentTool();
    if (tool == int(ImageMaskingTool::MagicWand) || tool == int(ImageMaskingTool::Brush)) {
      // Radii are in image pixels and the frame is in view points: 20 at zoom 2 becomes 40.
      const double r = (tool == 0 ? m_sheet->magicWandRadius() : m_sheet->brushRadius()) * scalingOfImage();
      // Ten points of room on each side for the pen: r = 40 gives a frame 100 wide, from which
      // drawToolOutline gets 100 / 2 - 10 = 40 back.
      m_toolLayerFrame = QRectF(m_mousePosition.x() - r - 10, m_mousePosition.y() - r - 10, 2 * r + 20, 2 * r + 20);
    } else if (tool == int(ImageMaskingTool::Rectangle) || tool == int(ImageMaskingTool::Ellipse)) {
      // A drag up or left gives a negative width or height, which normalized() turns round.
      m_toolLayerFrame = QRectF(m_shapeStart, m_shapeEnd).normalized().toAlignedRect();
    } else {
      m_toolLayerFrame = QRectF(QPolygonF(m_freehandPoints).boundingRect().toAlignedRect()).adjusted(-10, -10, 10, 10);
    }
  }
  const QRectF after = m_toolLayerShown ? m_toolLayerFrame : QRectF();
  update((before | after).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void ImageMaskingSheetImageView::drawToolOutline(QPainter& painter) const {
  if (!m_toolLayerShown || !m_sheet) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF f = m_toolLayerFrame;
  const QColor halfBlack(0, 0, 0, 128), white(Qt::white), faintWhite(255, 255, 255, 77);
  // A white line of 1 over a dark one of 3 leaves a dark edge on both sides, so the outline shows
  // on light and dark pictures.
  const auto strokeTwice = [&](const QPainterPath& path) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(halfBlack, 3));
    painter.drawPath(path);
    painter.setPen(QPen(white, 1));
    painter.drawPath(path);
  };
  switch (m_sheet->currentTool()) {
    case int(ImageMaskingTool::MagicWand):
    case int(ImageMaskingTool::Brush): {
      QPainterPath circle;
      const double r = f.width() / 2 - 10;
      circle.addEllipse(f.center(), r, r);
      strokeTwice(circle);
      break;
    }
    case int(ImageMaskingTool::Rectangle):
    case int(ImageMaskingTool::Ellipse): {
      const bool ellipse = m_sheet->currentTool() == int(ImageMaskingTool::Ellipse);
      QPainterPath fill, outer, inner;
      if (ellipse) {
        fill.addEllipse(f);
        // Half a point inward centres the 1-point pen within the frame's edge; the second outline
        // sits one point further in and touches the first.
        outer.addEllipse(f.adjusted(0.5, 0.5, -0.5, -0.5));
        inner.addEllipse(f.adjusted(1.5, 1.5, -1.5, -1.5));
      } else {
        fill.addRect(f);
        outer.addRect(f.adjusted(0.5, 0.5, -0.5, -0.5));
        inner.addRect(f.adjusted(1.5, 1.5, -1.5, -1.5));
      }
      painter.fillPath(fill, faintWhite);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(white, 1));
      painter.drawPath(outer);
      painter.setPen(QPen(halfBlack, 1));
      painter.drawPath(inner);
      break;
    }
    case int(ImageMaskingTool::Freehand): {
      QPainterPath path;
      path.moveTo(m_freehandPoints.first());
      for (int i = 1; i < m_freehandPoints.size(); ++i) path.lineTo(m_freehandPoints[i]);
      // While drawing, the path is an open line. Once released it is closed and filled, showing
      // the area that will be combined.
      if (!m_isAlteringShape) {
        path.closeSubpath();
        painter.fillPath(path, faintWhite);
      }
      strokeTwice(path);
      break;
    }
    default:
      break;
  }
  painter.restore();
}
