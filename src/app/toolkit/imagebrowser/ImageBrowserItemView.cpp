/*
 * Draws the cells of an image browser and turns mouse input into delegate calls. Cells are plain
 * objects, not widgets: they hold a frame in the browser's coordinates and ask the browser to
 * repaint it. Hovering an image cell widens its name badge and, after a delay, fetches animation
 * frames that a timer steps through and paint shows in place of the thumbnail. A press is only
 * remembered; the release inside the cell makes it a click or double click. The delegate may take
 * over the drawing of background and image.
 */
#include "ImageBrowserItemView.h"

#include "ECAppearanceHelper.h"
#include "ImageBrowserView.h"
#include "OVGeometryHelper.h"
#include "OVPainterStateGuard.h"
#include "OVTextDrawingHelper.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace {
// Height kept free below the image for the name: the badge starts 22 points above the cell's
// bottom, which leaves 2 points between them.
constexpr int kBadgeStrip = 24;
constexpr int kHoverDelayMs = 100;
// Gives 20 frames a second.
constexpr int kFrameIntervalMs = 50;

ECAppearanceHelper* appearance() { return ECAppearanceHelper::sharedAppearanceHelper(); }

/// The waiting image as the cells draw it: 0.6 of its size, tinted for the current look (cached per tint).
QImage waitingImage(int tint) {
  static QImage cached[2];
  // Tint 1 has its own slot and all other values share the first. The tinting below uses the
  // helper's current tint, not the argument, so callers must pass the current one or the wrong
  // slot is filled for good.
  QImage& image = cached[tint == 1 ? 1 : 0];
  if (image.isNull()) {
    const QImage source = ImageBrowserItemView::progressIndicatorImage();
    const QSizeF points = source.deviceIndependentSize();
    const QSize scaled(qRound(points.width() * 0.6), qRound(points.height() * 0.6));
    const qreal ratio = 2;
    // Scaled to twice the point size and then marked with ratio 2: a source 50 points wide becomes
    // 60 pixels that draw as 30 points.
    image = appearance()->tintPlatformImageAccordingToGeneralTint(
        source.scaled(scaled * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    image.setDevicePixelRatio(ratio);
  }
  return image;
}
}  // namespace

// --- Every cell ------------------------------------------------------------------------------------------

ImageBrowserBaseItemView::ImageBrowserBaseItemView(const ImageBrowserBaseItemRef& item, ImageBrowserView* view)
    : QObject(view), m_item(item), m_view(view) {}

void ImageBrowserBaseItemView::setView(ImageBrowserView* view) { m_view = view; }

void ImageBrowserBaseItemView::setGeometry(const QRect& frame) {
  if (frame == m_frame) return;
  // Two updates are needed: this one clears the old place, the one after the assignment draws the
  // new place.
  update();
  m_frame = frame;
  update();
}

void ImageBrowserBaseItemView::update() {
  // While the browser aligns it redraws as a whole, once.
  if (m_view && !m_view->m_aligning && !m_frame.isEmpty()) m_view->update(m_frame);
}

void ImageBrowserBaseItemView::setIsHovered(bool hovered) {
  if (m_isHovered == hovered) return;
  m_isHovered = hovered;
  update();
}

void ImageBrowserBaseItemView::mouseEntered() {
  setIsHovered(true);
  if (m_view) m_view->cellHoverChanged(this, true);
}

void ImageBrowserBaseItemView::mouseExited() {
  setIsHovered(false);
  if (m_view) m_view->cellHoverChanged(this, false);
}

// --- The name badge --------------------------------------------------------------------------------------

QFont ImageBrowserItemViewNameBadge::badgeFont() { return ToolkitAppearance::systemFont(10); }

void ImageBrowserItemViewNameBadge::update() const {
  // The whole band: a widened badge hides the badges of the neighbours it covers.
  if (ImageBrowserView* view = m_itemView ? m_itemView->view() : nullptr; view && !view->m_aligning && !m_frame.isEmpty())
    view->update(QRect(0, m_frame.y(), view->width(), m_frame.height()));
}

void ImageBrowserItemViewNameBadge::setHovered(bool hovered) {
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  update();
}

void ImageBrowserItemViewNameBadge::setGeometry(const QRect& frame) {
  if (frame == m_frame) return;
  update();
  m_frame = frame;
  update();
}

int ImageBrowserItemViewNameBadge::requiredWidth() const {
  const QString name = m_itemView ? m_itemView->imageItem()->displayName() : QString();
  // The text area in paint is 4 points narrower than the badge, so the extra 10 leave room to
  // spare: a name 51.3 wide gives a badge of 61 and a text area of 57.
  return int(OVTextDrawingHelper::sizeOfString(name, badgeFont()).width() + 10);
}

void ImageBrowserItemViewNameBadge::paint(QPainter& p) const {
  if (!m_itemView) return;
  // Measured from the badge's own corner, although m_frame is in browser coordinates, so the
  // caller must move the painter there first.
  const QRectF text(2, 3, m_frame.width() - 4, 14);
  if (m_hovered) {
    QPainterPath plate;
    plate.addRoundedRect(text, 8, 8);
    p.fillPath(plate, appearance()->emphasizedOpaqueBackgroundColorForLabels());
  }
  OVTextDrawingHelper::drawString(p, m_itemView->imageItem()->displayName(), text, badgeFont(), appearance()->opaqueLabelColor(),
                                  OVTextDrawingHelper::AlignmentCenter, OVTextDrawingHelper::LineBreakByTruncatingMiddle);
}

// --- Image cells -----------------------------------------------------------------------------------------

ImageBrowserItemView::ImageBrowserItemView(const ImageBrowserItemRef& item, ImageBrowserView* view)
    : ImageBrowserBaseItemView(item, view), m_imageItem(item) {
  if (!item->displayName().isEmpty()) m_nameBadge = std::make_unique<ImageBrowserItemViewNameBadge>(this);
}

ImageBrowserItemView::~ImageBrowserItemView() = default;

QImage ImageBrowserItemView::progressIndicatorImage() {
  static const QImage image = [] {
    QImage i(QStringLiteral(":/toolkit/ProgressIndicator@2x.png"));
    i.setDevicePixelRatio(2);
    return i;
  }();
  return image;
}

QTimer* ImageBrowserItemView::startTimer() {
  // Made on first use, so a cell that is never hovered has no timer. The cell is its parent and
  // deletes it.
  if (!m_animationStartTimer) {
    m_animationStartTimer = new QTimer(this);
    m_animationStartTimer->setSingleShot(true);
    m_animationStartTimer->setInterval(kHoverDelayMs);
    connect(m_animationStartTimer, &QTimer::timeout, this, &ImageBrowserItemView::startAnimationTimerFired);
  }
  return m_animationStartTimer;
}

QTimer* ImageBrowserItemView::frameTimer() {
  if (!m_animationRedrawTimer) {
    m_animationRedrawTimer = new QTimer(this);
    m_animationRedrawTimer->setInterval(kFrameIntervalMs);
    m_animationRedrawTimer->setTimerType(Qt::PreciseTimer);
    connect(m_animationRedrawTimer, &QTimer::timeout, this, &ImageBrowserItemView::animationRedrawTimerFired);
  }
  return m_animationRedrawTimer;
}

bool ImageBrowserItemView::isAnimating() const { return m_animationRedrawTimer && m_animationRedrawTimer->isActive(); }

void ImageBrowserItemView::setView(ImageBrowserView* view) {
  ImageBrowserBaseItemView::setView(view);
  if (view) return;
  // Leaving the browser: its timers stop with it.
  if (m_animationStartTimer) m_animationStartTimer->stop();
  stopAnimation();
}

QRect ImageBrowserItemView::normalRectForNameBadge() const {
  const QRectF f = geometry();
  // The badge is 20 high, ends 2 above the cell's bottom and keeps 4 free at each side. A cell of
  // 100 by 120 at 10, 0 gets a badge of 92 by 20 at 14, 98.
  return OVGeometryHelper::integralRect(QRectF(f.x() + 4, f.y() + f.height() - 22, f.width() - 8, 20)).toRect();
}

QRect ImageBrowserItemView::expandedRectForNameBadge() const {
  const QRectF f = geometry();
  // Never narrower than the normal badge, but as wide as the name needs. The badge is centred on
  // the cell and then pushed back inside the browser. In a browser 400 wide, a cell 100 wide at x
  // = 300 with a name needing 160 starts at 270, would end at 430 and so moves to 240; at x = 0
  // the start of -30 becomes 0.
  const double w = std::max(f.width() - 8, double(m_nameBadge ? m_nameBadge->requiredWidth() : 0));
  double x = f.x() + (f.width() - w) / 2;
  const double left = 0, right = view() ? view()->width() : f.right();
  if (x < left) x = left;
  else if (x + w > right) x = right - w;
  return OVGeometryHelper::integralRect(QRectF(x, f.y() + f.height() - 22, w, 20)).toRect();
}

void ImageBrowserItemView::placeNameBadge() {
  // Follows the hover state, so a hovered cell that is moved by a new layout keeps its wide badge.
  if (m_nameBadge) m_nameBadge->setGeometry(m_nameBadge->hovered() ? expandedRectForNameBadge() : normalRectForNameBadge());
}

void ImageBrowserItemView::setGeometry(const QRect& frame) {
  ImageBrowserBaseItemView::setGeometry(frame);
  placeNameBadge();
}

void ImageBrowserItemView::mouseEntered() {
  ImageBrowserBaseItemView::mouseEntered();
  m_mouseIsInside = true;
  if (m_nameBadge) {
    m_nameBadge->setHovered(true);  // drawn above the neighbouring cells and their badges
    m_nameBadge->setGeometry(expandedRectForNameBadge());
  }
  // Each entry starts the full delay again, so a pointer that merely passes over the cell does not
  // make the delegate load frames.
  if (m_animationStartTimer) m_animationStartTimer->stop();
  if (!isAnimating() && view() && view()->delegate()) startTimer()->start();
}

void ImageBrowserItemView::mouseExited() {
  ImageBrowserBaseItemView::mouseExited();
  if (m_animationStartTimer) m_animationStartTimer->stop();
  if (m_nameBadge) {
    m_nameBadge->setHovered(false);
    m_nameBadge->setGeometry(normalRectForNameBadge());
  }
  stopAnimation();
  // The last animation frame may still be on screen; this repaint brings back the thumbnail. The
  // flag limits it to a cell that was really entered.
  if (m_mouseIsInside) update();
  m_mouseIsInside = false;
}

void ImageBrowserItemView::stopAnimation() {
  if (m_animationRedrawTimer) m_animationRedrawTimer->stop();
  // Dropping the frames matters as much as stopping the timer: paint shows a frame whenever the
  // list is not empty. The repaint is left to the caller.
  m_animationImages.clear();
  m_currentAnimationImageIndex = 0;
}

void ImageBrowserItemView::startAnimationTimerFired() {
  ImageBrowserView* browser = view();
  ImageBrowserViewDelegateProtocol* delegate = browser ? browser->delegate() : nullptr;
  // Looked up again because the browser, its delegate or the hover state can have changed during
  // the delay.
  if (!delegate || !isHovered()) return;
  // The delegate may rebuild the browser's content in this call and delete the cell. The guarded
  // pointer then turns null, and no member may be touched any more.
  QPointer<ImageBrowserItemView> self(this);
  const std::optional<QList<QImage>> frames = delegate->imageBrowserViewRequestsAnimationImagesForItem(browser, m_imageItem, this);
  if (!self) return;
  // No answer and an empty list mean the same: no animation, and the thumbnail stays.
  m_animationImages = frames.value_or(QList<QImage>());
  m_currentAnimationImageIndex = 0;
  // Frame 0 is current now, but nothing is repainted here. With three frames the ticks go on to 1,
  // 2 and then 0 again.
  if (!isAnimating() && !m_animationImages.isEmpty()) frameTimer()->start();
}

void ImageBrowserItemView::animationRedrawTimerFired() {
  if (m_animationImages.isEmpty()) {
    stopAnimation();
    return;
  }
  m_currentAnimationImageIndex = (m_currentAnimationImageIndex + 1) % int(m_animationImages.size());
  update();
}

void ImageBrowserItemView::mousePressed(Qt::MouseButton button, const QPoint& globalPosition) {
  if (button == Qt::RightButton) {
    showContextMenu(globalPosition);
  } else if (button == Qt::LeftButton) {
    // Nothing happens on the press; the release is the click.
    m_pressed = true;
    // A new single press discards a double click whose release never reached the cell.
    m_doubleClickPending = false;
  }
}

void ImageBrowserItemView::mouseDoubleClicked(Qt::MouseButton button, const QPoint& globalPosition) {
  if (button == Qt::LeftButton) {
    // Qt sends the double-click event in place of the second press, so the press must be noted
    // here too. The first press and release have already been reported, so the delegate gets a
    // click and then a double click.
    m_pressed = true;
    m_doubleClickPending = true;
  } else if (button == Qt::RightButton) {
    showContextMenu(globalPosition);
  }
}

void ImageBrowserItemView::mouseReleased(Qt::MouseButton button, const QPoint& position) {
  if (button != Qt::LeftButton || !m_pressed) return;
  // The flags are copied and cleared before anything else, so a release outside the cell also ends
  // the press. Nothing is read from the cell after the delegate call, which may delete it.
  const bool doubleClick = m_doubleClickPending;
  m_pressed = m_doubleClickPending = false;
  if (!rect().contains(position)) return;  // released elsewhere: no click
  ImageBrowserView* browser = view();
  ImageBrowserViewDelegateProtocol* delegate = browser ? browser->delegate() : nullptr;
  if (!delegate) return;
  if (doubleClick) delegate->imageBrowserViewDidDoubleClickOnItem(browser, m_imageItem, this);
  else delegate->imageBrowserViewDidClickOnItem(browser, m_imageItem, this);
}

void ImageBrowserItemView::contextMenuRequestedByKeyboard() {
  // The keyboard gives no pointer position, so the menu opens at the cell's centre, mapped from
  // browser coordinates.
  if (view()) showContextMenu(view()->mapToGlobal(geometry().center()));
}

void ImageBrowserItemView::showContextMenu(const QPoint& globalPosition) {
  ImageBrowserView* browser = view();
  ImageBrowserViewDelegateProtocol* delegate = browser ? browser->delegate() : nullptr;
  if (!delegate) return;
  QMenu* menu = delegate->contextualMenuForItem(m_imageItem, browser);
  if (!menu) return;
  // popup returns at once, so the menu cannot be deleted here. One without a parent has no owner
  // and deletes itself when it closes; one with a parent is left to that parent, and the delegate
  // can use it again.
  if (!menu->parent()) menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPosition);
}

void ImageBrowserItemView::paint(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  ImageBrowserView* browser = view();
  ImageBrowserViewDelegateProtocol* delegate = browser ? browser->delegate() : nullptr;
  const bool selected = browser && browser->isItemSelected(m_imageItem.get());
  const bool hovered = isHovered();
  const QRectF bounds(rect());
  const bool active = browser && WindowAdditions::windowIsInActiveState(browser);

  bool backgroundDrawn = false;
  // The delegate goes first; when it returns true, the built-in background is left out, including
  // the selection.
  if (delegate) {
    OVPainterStateGuard state(p);
    backgroundDrawn = delegate->drawBackgroundOfItem(p, m_imageItem, bounds, browser, hovered, selected);
  }
  const ImageBrowserItemBackground mode =
      browser ? browser->itemBackgroundMode() : ImageBrowserItemBackground::Emphasized;
  // Mode None skips the delegate's custom colour and the selection gradient as well, not just the
  // plain fill.
  if (!backgroundDrawn && mode != ImageBrowserItemBackground::None) {
    QPainterPath path;
    path.addRoundedRect(bounds, 5, 5);
    // A custom colour beats the selection gradient, so a delegate that returns one must use the
    // selected argument itself to make the selection visible. Without one, a selected cell gets
    // the gradient and the others the colour of the browser's mode.
    const std::optional<QColor> custom = delegate ? delegate->backgroundColorOfItem(m_imageItem, browser, hovered, selected) : std::nullopt;
    if (selected && !custom) {
      OVPainterStateGuard state(p);
      // The gradient is given the full rectangle, so the clip rounds its corners. Intersecting
      // keeps any clip already set on the painter.
      p.setClipPath(path, Qt::IntersectClip);
      appearance()->drawSelectionGradientInRect(p, bounds);
    } else if (custom) {
      p.fillPath(path, *custom);
    } else if (mode == ImageBrowserItemBackground::EmphasizedOpaque) {
      p.fillPath(path, hovered ? appearance()->emphasizedOpaqueHoveredBackgroundColor(active) : appearance()->emphasizedOpaqueBackgroundColor(active));
    } else {
      p.fillPath(path, hovered ? appearance()->emphasizedHoveredBackgroundColor(active) : appearance()->emphasizedBackgroundColor(active));
    }
  }

  QImage image = m_imageItem->imageRef();
  if (!m_animationImages.isEmpty()) {
    // The frame takes the thumbnail's place, even when that is still missing. A null frame falls
    // back to the thumbnail.
    const QImage& frame = m_animationImages[m_currentAnimationImageIndex % m_animationImages.size()];
    if (!frame.isNull()) image = frame;
  }
  // Without any image the dimmed waiting image is centred in the cell, and the return means that
  // the delegate's drawImage is not asked.
  if (image.isNull()) {
    const QImage waiting = waitingImage(appearance()->generalTint());
    const QRectF target = OVGeometryHelper::integralRect(OVGeometryHelper::centerRect(QRectF(QPointF(), waiting.deviceIndependentSize()), bounds));
    OVPainterStateGuard state(p);
    p.setOpacity(0.5);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, waiting);
    return;
  }

  QRectF area = bounds;
  // Depends on the current name, not on the badge, so a name given later also moves the image up.
  // A named cell of 100 by 124 with a padding of 5 leaves an area of 90 by 90 at 5, 5.
  if (!m_imageItem->displayName().isEmpty()) area.setHeight(area.height() - kBadgeStrip);
  const int padding = browser ? browser->innerCellPadding() : 0;
  area.adjust(padding, padding, -padding, -padding);
  const QRectF fitted = OVGeometryHelper::fittedRectInBounds(area, QSizeF(image.width(), image.height()));
  // Rounded down to whole points so that the edges stay sharp: an x of 5.5 and a width of 89.7
  // become 5 and 89.
  const QRectF proposed(std::floor(float(fitted.x())), std::floor(float(fitted.y())), std::floor(float(fitted.width())),
                        std::floor(float(fitted.height())));
  if (delegate) {
    QPointer<ImageBrowserItemView> self(this);
    OVPainterStateGuard state(p);
    // True means the delegate has drawn the image itself, perhaps using the proposed rectangle. If
    // the cell was deleted during the call, drawing stops here as well.
    if (delegate->drawImage(p, image, m_imageItem, bounds, proposed, hovered, selected) || !self) return;
  }
  OVPainterStateGuard state(p);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(proposed, image);
}

// --- Group cells -----------------------------------------------------------------------------------------

ImageBrowserGroupItemView::ImageBrowserGroupItemView(const ImageBrowserGroupItemRef& item, ImageBrowserView* view)
    : ImageBrowserBaseItemView(item, view), m_groupItem(item) {}

void ImageBrowserGroupItemView::paint(QPainter& p) {
  const QRectF bounds(rect());
  // A header without a browser is drawn in the look of an inactive window.
  if (m_groupItem->drawsBackground()) appearance()->drawOpaqueHeaderGradientInRect(p, bounds, view() && WindowAdditions::windowIsInActiveState(view()));
  const QFont font = ToolkitAppearance::systemFont(m_groupItem->useLargeFont() ? 21 : 13, m_groupItem->useBoldFont() ? QFont::Bold : QFont::Normal);
  // The title keeps 12 points free at both sides whatever its alignment, and one that is too long
  // is shortened in the middle, so its start and end stay readable.
  OVTextDrawingHelper::drawString(p, m_groupItem->groupTitle(), bounds.adjusted(12, 0, -12, 0), font, appearance()->vibrantLabelColor(),
                                  m_groupItem->textAlignment(), OVTextDrawingHelper::LineBreakByTruncatingMiddle);
}
