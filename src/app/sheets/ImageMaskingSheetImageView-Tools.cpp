// The mouse tools of the masking view. Modifiers by meaning (CanvasView::modifierFlagsFromQt): Command is
// Ctrl, Option Alt, Control Meta; the design's Control-click is also the right button.
#include "CanvasView.h"
#include "ECImageSegmentationMaskGenerator.h"
#include "ImageMaskingSheet.h"
#include "ImageMaskingSheetImageView.h"
#include "ImageMaskingSheetWidgets.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QWheelEvent>
#include <cmath>

namespace {
// These two tools work with a radius, which Command at mouse down resizes. The shape tools leave
// Command to the release, where it picks the combination.
bool isWandOrBrush(int tool) {
  return tool == int(ImageMaskingTool::MagicWand) || tool == int(ImageMaskingTool::Brush);
}
}  // namespace

// Presses, drags and releases all pass through here, so the handlers below read one form of event.
// With left and right held together, a move counts as a left drag.
ImageMaskingSheetImageView::ToolEvent ImageMaskingSheetImageView::toolEventFrom(const QMouseEvent* event) const {
  ToolEvent e;
  e.position = event->position();
  // A press or release names its button; a drag only the buttons held, the right one acting alone.
  e.rightButton =
      event->button() == Qt::RightButton ||
      (event->button() == Qt::NoButton && (event->buttons() & Qt::RightButton) && !(event->buttons() & Qt::LeftButton));
  e.modifiers = CanvasView::modifierFlagsFromQt(event->modifiers());
  return e;
}

void ImageMaskingSheetImageView::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to QWidget, which ignores the event so that it can reach the parent.
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return QWidget::mousePressEvent(event);
  handleMouseDown(toolEventFrom(event));
}

void ImageMaskingSheetImageView::mouseMoveEvent(QMouseEvent* event) {
  // The constructor turns mouse tracking on, so moves arrive with no button held too; those just
  // carry the tool circle along.
  if (event->buttons() & (Qt::LeftButton | Qt::RightButton))
    handleMouseDragged(toolEventFrom(event));
  else
    pointerMoved(event->position());
}

void ImageMaskingSheetImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return QWidget::mouseReleaseEvent(event);
  handleMouseUp(toolEventFrom(event));
}

void ImageMaskingSheetImageView::enterEvent(QEnterEvent* event) { pointerMoved(event->position()); }

void ImageMaskingSheetImageView::leaveEvent(QEvent*) { pointerLeft(); }

void ImageMaskingSheetImageView::pointerMoved(const QPointF& position) {
  m_mousePosition = position;
  updateToolLayer();
}

void ImageMaskingSheetImageView::pointerLeft() {
  // (-1, -1) marks an absent pointer. shouldShowToolLayerInImageView tests for it, and the update
  // then repaints the place where the circle was.
  m_mousePosition = QPointF(-1, -1);
  updateToolLayer();
}

// Starts one of two gestures, a radius drag or a shape or mask edit. The flag set here,
// m_radiusDrag or m_isAlteringShape, decides what the following drags and the release do.
void ImageMaskingSheetImageView::handleMouseDown(const ToolEvent& event) {
  if (!m_sheet || m_tornDown) return;
  ECImageSegmentationMaskGenerator* generator = m_sheet->imageSegmentationGenerator();
  const int tool = m_sheet->currentTool();
  if (isWandOrBrush(tool) && (event.modifiers & ECModifierCommand)) {
    // A radius drag begins; nothing else changes.
    m_resizeToolRadiusMouseDownPoint = event.position;
    m_radiusDrag = true;
    return;
  }
  m_isAlteringShape = true;
  m_mousePosition = event.position;
  switch (tool) {
    case int(ImageMaskingTool::MagicWand):
      // Comes before the first change to the mask; handleMouseUp ends the edit with
      // doneManipulatingMaskBytes.
      if (generator) generator->startManipulatingMaskBytes();
      addLabelsMaskWithEvent(event);
      break;
    case int(ImageMaskingTool::Brush):
      if (generator) generator->startManipulatingMaskBytes();
      // The stroke starts with both ends at the press point. Without this the first segment would
      // run from the end of the previous stroke.
      m_lastBrushPoint = pointInViewToPointInImage(event.position);
      brushWithEvent(event);
      break;
    case int(ImageMaskingTool::Rectangle):
    case int(ImageMaskingTool::Ellipse):
      // With the end point unset, the outline stays hidden until the first drag supplies one.
      m_shapeEnd = QPointF(-1, -1);
      m_shapeStart = event.position;
      break;
    case int(ImageMaskingTool::Freehand):
      // Kept in view coordinates, since the outline is drawn from them; createShape converts them
      // to image pixels.
      m_freehandPoints.append(event.position);
      break;
    default:
      break;
  }
  updateToolLayer();
}

void ImageMaskingSheetImageView::handleMouseDragged(const ToolEvent& event) {
  if (!m_sheet || m_tornDown) return;
  const int tool = m_sheet->currentTool();
  if (m_radiusDrag && isWandOrBrush(tool)) {
    const QPointF a = pointInViewToPointInImage(m_resizeToolRadiusMouseDownPoint);
    const QPointF b = pointInViewToPointInImage(event.position);
    // The radius is the distance from the press point in image pixels, not a change to the old
    // radius: 60 view points at zoom 2 give 30.
    const float d = std::hypot(float(b.x() - a.x()), float(b.y() - a.y()));
    // A movement below one image pixel keeps the radius as it was.
    if (d >= 1) {
      if (tool == int(ImageMaskingTool::MagicWand))
        m_sheet->setMagicWandRadius(d);
      else
        m_sheet->setBrushRadius(d);
    }
    return;
  }
  // A drag counts only after a press that handleMouseDown took as the start of an edit.
  if (!m_isAlteringShape) return;
  m_mousePosition = event.position;
  switch (tool) {
    case int(ImageMaskingTool::MagicWand):
      addLabelsMaskWithEvent(event);
      break;
    case int(ImageMaskingTool::Brush):
      brushWithEvent(event);
      break;
    case int(ImageMaskingTool::Rectangle):
    case int(ImageMaskingTool::Ellipse):
      m_shapeEnd = event.position;
      break;
    case int(ImageMaskingTool::Freehand):
      m_freehandPoints.append(event.position);
      break;
    default:
      break;
  }
  updateToolLayer();
}

void ImageMaskingSheetImageView::handleMouseUp(const ToolEvent& event) {
  if (!m_sheet || m_tornDown) return;
  // A radius drag began no mask edit, so it returns before the calls that would finish one.
  if (m_radiusDrag) {
    m_radiusDrag = false;
    m_resizeToolRadiusMouseDownPoint = QPointF();
    return;
  }
  if (!m_isAlteringShape) return;
  ECImageSegmentationMaskGenerator* generator = m_sheet->imageSegmentationGenerator();
  // Cleared before the shape is finished, because drawToolOutline closes and fills a freehand path
  // only when this flag is off.
  m_isAlteringShape = false;
  m_mousePosition = event.position;
  switch (m_sheet->currentTool()) {
    case int(ImageMaskingTool::MagicWand):
      // The release point is the last edit, so it has to come before the manipulation is declared
      // done.
      addLabelsMaskWithEvent(event);
      if (generator) generator->doneManipulatingMaskBytes(false);
      break;
    case int(ImageMaskingTool::Brush):
      brushWithEvent(event);
      if (generator) generator->doneManipulatingMaskBytes(false);
      break;
    case int(ImageMaskingTool::Rectangle):
    case int(ImageMaskingTool::Ellipse):
      shapeEndWithEvent(event);
      break;
    case int(ImageMaskingTool::Freehand):
      freehandEndWithEvent(event);
      break;
    default:
      break;
  }
  // Released outside the scroll area: the pointer is gone, and so is the tool circle.
  if (QScrollArea* scroll = scrollView()) {
    const QPoint inViewport = mapTo(scroll->viewport(), event.position.toPoint());
    if (!scroll->viewport()->rect().contains(inViewport)) m_mousePosition = QPointF(-1, -1);
  }
  updateToolLayer();
}

void ImageMaskingSheetImageView::addLabelsMaskWithEvent(const ToolEvent& event) {
  ECImageSegmentationMaskGenerator* generator = m_sheet->imageSegmentationGenerator();
  if (!generator) return;
  bool transparent = m_sheet->magicWandShouldMakeTransparent();
  // The right button or Control inverts the sheet's setting; both together still invert it once.
  if (event.rightButton || (event.modifiers & ECModifierControl)) transparent = !transparent;
  const QList<QPointF> points{pointInViewToPointInImage(event.position)};
  // The fraction is cut off: a radius of 7.9 is passed as 7.
  const int radius = int(m_sheet->magicWandRadius());
  if (transparent)
    generator->addLabelsAtPointsToMask(points, radius, m_sheet->magicWandDetailLevel());
  else
    generator->removeLabelsAtPointsFromMask(points, radius, m_sheet->magicWandDetailLevel());
}

void ImageMaskingSheetImageView::brushWithEvent(const ToolEvent& event) {
  ECImageSegmentationMaskGenerator* generator = m_sheet->imageSegmentationGenerator();
  bool transparent = m_sheet->brushShouldMakeTransparent();
  // Command at mouse down starts a radius drag, so it inverts only when pressed during a stroke.
  if (event.modifiers & ECModifierCommand) transparent = !transparent;
  const QPointF point = pointInViewToPointInImage(event.position);
  // Hands over the previous point as well, so the generator learns both ends of the movement
  // between two mouse events. The last point may move on only after this call.
  if (generator) generator->brushWithTargetPoint(point, m_lastBrushPoint, int(m_sheet->brushRadius()), transparent);
  m_lastBrushPoint = point;
}

void ImageMaskingSheetImageView::shapeEndWithEvent(const ToolEvent& event) {
  m_shapeEnd = event.position;
  // Both sides must exceed one view point, else the drag is dropped like a click: (100, 100) to
  // (140, 101) is 40 by 1 and leaves no shape.
  if (std::abs(m_shapeEnd.x() - m_shapeStart.x()) > 1 && std::abs(m_shapeEnd.y() - m_shapeStart.y()) > 1) {
    continueAfterShapeHasBeenFinishedWithEvent(event);
  } else {
    resetShapePoints();
  }
}

void ImageMaskingSheetImageView::freehandEndWithEvent(const ToolEvent& event) {
  // A plain click gives a press and a release point, two in all, and is dropped below; one drag
  // event between them makes three.
  m_freehandPoints.append(event.position);
  if (m_freehandPoints.size() < 3)
    resetShapePoints();
  else
    continueAfterShapeHasBeenFinishedWithEvent(event);
}

void ImageMaskingSheetImageView::continueAfterShapeHasBeenFinishedWithEvent(const ToolEvent& event) {
  using C = ImageMaskingShapeCombination;
  // The first match wins, Command before Option before Control or the right button, so Command
  // with Option gives MakeInvisible.
  if (event.modifiers & ECModifierCommand) return createShape(C::MakeInvisible);
  if (event.modifiers & ECModifierOption) return createShape(C::MakeEverythingElseInvisible);
  if (event.rightButton || (event.modifiers & ECModifierControl)) return createShape(C::MakeVisible);
  // No modifier: the outline stays, filled, until the widget gives a mode or closes.
  updateToolLayer();
  auto* widget = new ImageMaskingSheetShapeModeWidget(this);
  widget->showAtCursorPositionInView(this);
}

void ImageMaskingSheetImageView::createShape(ImageMaskingShapeCombination combination) {
  // m_sheet is a guarded pointer and may be null by now. The shape is then dropped, but its points
  // are still cleared at the end.
  ECImageSegmentationMaskGenerator* generator = m_sheet ? m_sheet->imageSegmentationGenerator() : nullptr;
  const int tool = m_sheet ? m_sheet->currentTool() : -1;
  QList<QPointF> points;
  // -1 means nothing to combine; 0, 1 and 2 tell the generator rectangle, ellipse and freehand.
  int type = -1;
  if (tool == int(ImageMaskingTool::Rectangle) || tool == int(ImageMaskingTool::Ellipse)) {
    if (m_shapeStart != QPointF(-1, -1) && m_shapeEnd != QPointF(-1, -1)) {
      // The corners go in drag order, start first, even when the drag went up or left.
      points = {pointInViewToPointInImage(m_shapeStart), pointInViewToPointInImage(m_shapeEnd)};
      type = tool == int(ImageMaskingTool::Rectangle) ? 0 : 1;
    }
  } else if (tool == int(ImageMaskingTool::Freehand)) {
    for (const QPointF& p : m_freehandPoints) points.append(pointInViewToPointInImage(p));
    type = 2;
  }
  if (generator && type >= 0 && !points.isEmpty()) generator->createShapeWithPoints(points, type, int(combination));
  resetShapePoints();
}

void ImageMaskingSheetImageView::resetShapePoints() {
  m_shapeStart = QPointF(-1, -1);
  m_shapeEnd = QPointF(-1, -1);
  m_freehandPoints.clear();
  // Runs after the points are cleared, so the outline is found hidden and its old frame is
  // repainted.
  updateToolLayer();
}

void ImageMaskingSheetImageView::wheelEvent(QWheelEvent* event) {
  const bool command = CanvasView::modifierFlagsFromQt(event->modifiers()) & ECModifierCommand;
  // Without Command, or in an inactive window, QWidget ignores the event and the surrounding
  // scroll area can scroll with it.
  if (!command || !window()->isActiveWindow()) return QWidget::wheelEvent(event);
  // Pixel deltas where the device gives them, else notches: 120 eighths of a degree is one notch.
  const double delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                     : event->angleDelta().y() / 120.0 * scrollingDeltaPerNotch;
  // One notch without pixel deltas arrives as 120 / 120 * 6 = 6.
  zoomWithScrollWheel(event->position(), delta, event->phase() == Qt::ScrollMomentum);
  event->accept();
}

bool ImageMaskingSheetImageView::zoomWithScrollWheel(const QPointF& position, double scrollingDeltaY, bool momentum) {
  // Inertia after the fingers lift is swallowed: it neither zooms nor falls through to scrolling.
  if (momentum) return true;
  if (!std::isfinite(scrollingDeltaY)) return true;
  const QRectF r = rectForImage();
  if (r.isEmpty()) return true;
  // The image place under the pointer as a fraction, taken before the zoom changes. Over the
  // margins it lies outside 0 to 1.
  const double u = (position.x() - r.x()) / r.width(), v = (position.y() - r.y()) / r.height();
  // The pointer's place in the viewport stays put while the view grows around it.
  const QPointF inViewport = position - visibleRect().topLeft();
  const double z = m_zoomFactor;
  // Fitting must be off first, or updateFrame would replace the new zoom with the fitting one.
  setAlwaysZoomToFit(false);
  // The step is proportional to the zoom: at 2, a delta of 6 gives 2 + 2 / 60 * 6 = 2.2. A delta
  // of -60 or less gives zero or below, which setZoomFactor raises to its minimum.
  setZoomFactor(z + z * (1.0 / 60.0) * scrollingDeltaY);
  const QRectF r2 = rectForImage();
  const QPointF imagePoint(r2.x() + u * r2.width(), r2.y() + v * r2.height());
  // Replaces the scrolling by which setZoomFactor kept the centre. With the image point now at x
  // 500 and the pointer 200 into the viewport, the origin becomes 300.
  scrollVisibleOriginTo(imagePoint - inViewport);
  return true;
}
