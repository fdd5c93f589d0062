/*
 * Draws a titled, rounded panel with a shadow and leaves the placing of its content to a delegate.
 * Frame changes ask the delegate for layout; window state and palette changes tell it about the
 * background colour, then refresh shadow and painting. teardown clears the delegate and sets a
 * flag that these paths check, so they no longer call it afterwards.
 */
#include "GroupView.h"

#include "AnchoredFrame.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

GroupViewHeaderView::GroupViewHeaderView(GroupView* groupView) : QWidget(groupView), m_groupView(groupView) {}

void GroupViewHeaderView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool active = WindowAdditions::windowIsInActiveState(this);
  // Extended below the strip so only the top corners show rounded.
  const QRectF shape(0, 0, width(), height() + 10);
  QPainterPath clip;
  clip.addRoundedRect(shape, 5, 5);
  // The clip must not outlive the gradient, as the border drawn next runs along the clip's edge.
  p.save();
  p.setClipPath(clip);
  ToolkitAppearance::drawOpaqueHeaderGradient(p, rect(), active);
  p.restore();
  QPainterPath stroke;
  // The bottom edge of the shape lies below the strip, so only the top and side lines are visible.
  // The half-pixel inset puts the 1-wide line exactly on the outermost pixels.
  stroke.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  p.setPen(QPen(ToolkitAppearance::opaqueBackgroundSeparatorColor(active), 1));
  p.drawPath(stroke);
  if (!m_groupView) return;
  p.setFont(ToolkitAppearance::systemFont(13));
  p.setPen(ToolkitAppearance::opaqueLabelColor());
  // The title is elided to this width, measured in the font set above: a strip 200 wide leaves
  // 184.
  const QRect textRect = rect().adjusted(8, 3, -8, -3);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(m_groupView->title(), Qt::ElideRight, textRect.width()));
}

GroupView::GroupView(const QRect& frame, GroupViewDelegate* delegate, QWidget* parent) : QWidget(parent), m_delegate(delegate) {
  m_headerView = new GroupViewHeaderView(this);
  m_contentView = new QWidget(this);
  setGeometry(frame);
  // The header strip across the top, the content below it inside one-point margins.
  auto* layout = new ExactFrameLayout(this);
  addAnchored(layout, m_headerView, {fromNear(0), fromNear(0), fromFar(0), fromNear(headerViewHeight())});
  addAnchored(layout, m_contentView,
              {fromNear(kContentLeftRightMargin), fromNear(headerViewHeight() + kContentTopSpacing),
               fromFar(kContentLeftRightMargin), fromFar(kContentBottomSpacing)});
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setOffset(1, 1);
  shadow->setBlurRadius(5);
  setGraphicsEffect(shadow);
  m_windowState = new WindowStateObserver(this, [this] {
    if (m_tornDown) return;
    if (m_delegate) m_delegate->groupViewBackgroundColorDidChange(this);
    update();
    m_headerView->update();
    updateAppearance();
  });
  // This calls the delegate from within the constructor, before the creator has the pointer, so
  // the delegate must work from its argument.
  frameDidChange();
  updateAppearance();
}

GroupView::~GroupView() { teardown(); }

void GroupView::teardown() {
  if (m_tornDown) return;
  // The flag makes a second call, such as the destructor's after an explicit teardown, do nothing.
  m_tornDown = true;
  m_delegate = nullptr;
  m_title.clear();
  if (m_headerView) m_headerView->teardown();
}

// A view narrower than its two margins gives 0, not a negative width.
int GroupView::availableContentWidthForGroupViewWidth(int width) { return qMax(0, width - 2 * kContentLeftRightMargin); }

int GroupView::groupViewHeightForContentHeight(int height) {
  // A negative content height counts as 0, so the result does not drop below the header plus the
  // spacings.
  return qMax(0, height) + headerViewHeight() + kContentTopSpacing + kContentBottomSpacing;
}

void GroupView::setTitle(const QString& title) {
  if (title == m_title) return;
  m_title = title;
  m_headerView->update();
}

QColor GroupView::backgroundColor() const {
  return ToolkitAppearance::emphasizedOpaqueBackgroundColor(WindowAdditions::windowIsInActiveState(this));
}

double GroupView::shadowAlpha() const {
  const bool active = WindowAdditions::windowIsInActiveState(this);
  if (ToolkitAppearance::generalTint() == 1) return active ? 0.1 : 0.025;
  return active ? 0.4 : 0.2;
}

void GroupView::updateAppearance() {
  // Alpha is truncated to whole steps: 0.4 gives 102 of 255, and 0.025 gives 6.
  if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) shadow->setColor(QColor(0, 0, 0, int(shadowAlpha() * 255)));
}

void GroupView::frameDidChange() {
  if (m_delegate && !m_tornDown) m_delegate->layoutContentForGroupView(this);
}

void GroupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  frameDidChange();
}

void GroupView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && !m_tornDown) {
    if (m_delegate) m_delegate->groupViewBackgroundColorDidChange(this);
    updateAppearance();
    update();
  }
}

void GroupView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool active = WindowAdditions::windowIsInActiveState(this);
  QPainterPath fill;
  fill.addRoundedRect(QRectF(rect()), 5, 5);
  p.fillPath(fill, ToolkitAppearance::emphasizedOpaqueBackgroundColor(active));
  QPainterPath stroke;
  stroke.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  p.setPen(QPen(ToolkitAppearance::opaqueBackgroundSeparatorColor(active), 1));
  p.drawPath(stroke);
}
