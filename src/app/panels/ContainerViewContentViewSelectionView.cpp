/*
 * Draws one equal segment per panel of a container and turns a left click into a change of the
 * front panel. The container stays the source of the panel list and the front panel, so nothing is
 * cached here: painting and hit testing read it afresh, and its change signals just ask for a
 * repaint. Both use the same truncated segment width, so a click lands on the segment that was
 * drawn under it. After teardown() the strip paints its empty background and takes no clicks.
 */
#include "ContainerViewContentViewSelectionView.h"

#include "BaseContainerContentView.h"
#include "ContainerView.h"
#include "ECAppearanceHelper.h"
#include "OVTextDrawingHelper.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QMouseEvent>
#include <QPainter>

ContainerViewContentViewSelectionView::ContainerViewContentViewSelectionView(const QRect& frame, ContainerView* container, QWidget* parent)
    : QWidget(parent), m_container(container) {
  setObjectName(QStringLiteral("ContainerViewContentViewSelectionView"));
  setGeometry(frame);
  if (container) {
    m_connections << connect(container, &ContainerView::currentFrontContentViewChanged, this, qOverload<>(&QWidget::update));
    m_connections << connect(container, &ContainerView::allContentViewsChanged, this, qOverload<>(&QWidget::update));
  }
  // The colours depend on whether the window is active, so a change of window state needs a
  // repaint too.
  m_windowState = new WindowStateObserver(this, [this] { update(); });
}

ContainerViewContentViewSelectionView::~ContainerViewContentViewSelectionView() { teardown(); }

// Disconnects before the container is forgotten, so a strip that outlives its use is no longer
// repainted by it. A second call finds an empty list and a null container and does nothing.
void ContainerViewContentViewSelectionView::teardown() {
  for (const QMetaObject::Connection& c : m_connections) disconnect(c);
  m_connections.clear();
  m_container = nullptr;
}

// Integer division drops the remainder: 200 points for 3 panels gives 66, which leaves 2 points at
// the right that belong to no segment.
int ContainerViewContentViewSelectionView::segmentWidth() const {
  const int n = m_container ? int(m_container->allContentViews().size()) : 0;
  return n > 0 ? width() / n : 0;
}

// Walks the segments from the left. With a width of 200 and 3 panels, x = 66 falls in segment 1,
// while x = 198 lies past the last segment and gives -1.
int ContainerViewContentViewSelectionView::indexOfContentViewAtPoint(const QPointF& point) const {
  if (!m_container) return -1;
  const int n = int(m_container->allContentViews().size());
  const int w = segmentWidth();
  // More panels than points of width makes the segment width 0; no segment could hold a point
  // then.
  if (n <= 0 || w <= 0) return -1;
  for (int i = 0; i < n; ++i) {
    const QRectF segment(i * w, 0, w, height());
    // Half-open on the right edge, so neighbouring segments never both hold a point.
    if (point.x() >= segment.left() && point.x() < segment.right() && point.y() >= 0 && point.y() < height()) return i;
  }
  return -1;
}

void ContainerViewContentViewSelectionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ECAppearanceHelper* look = ECAppearanceHelper::sharedAppearanceHelper();
  const bool active = WindowAdditions::windowIsInActiveState(this);
  const QRectF b = rect();
  p.fillRect(b, look->emphasizedOpaqueBackgroundColor(active));
  p.setPen(QPen(look->backgroundSeparatorColor(active), 1));
  p.drawLine(QPointF(b.x(), b.y() + b.height() - 0.5), QPointF(b.x() + b.width(), b.y() + b.height() - 0.5));
  if (!m_container) return;
  const QList<BaseContainerContentView*> views = m_container->allContentViews();
  const int n = int(views.size());
  if (n < 1) return;
  const int w = int(b.width()) / n;
  p.setPen(QPen(look->listViewsSeparatorColor(), 1));
  // The separators start at i = 1 because they stand between segments. The half point centres the
  // 1-point line on a pixel column.
  for (int i = 1; i < n; ++i) p.drawLine(QPointF(b.x() + i * w + 0.5, b.y()), QPointF(b.x() + i * w + 0.5, b.y() + b.height()));
  const QFont font = ToolkitAppearance::systemFont(12);
  for (int i = 0; i < n; ++i) {
    const int x = i * w;
    const bool front = views[i] == m_container->currentFrontContentView();
    if (front) {
      // The last segment's highlight takes up the remainder as well, so no unlit strip is left at
      // the right: 200 - 66 * 2 = 68 points instead of 66.
      const double s = (i == n - 1) ? b.width() - w * (n - 1) : w;
      // One point wider than the segment, to cover the separator on its right, and one point
      // shorter, to leave the bottom line visible.
      look->drawSelectionGradientInRect(p, QRectF(b.x() + x, b.y(), s + 1, b.height() - 1), 0.8);
    }
    const QString title = views[i]->displayName();
    const QSizeF size = OVTextDrawingHelper::sizeOfString(title, font, QSizeF(w - 4, b.height() - 4));
    const double h = size.height();
    OVTextDrawingHelper::drawString(p, title, QRectF(b.x() + x + 2, b.y() + (b.height() - h) / 2, w - 4, h), font,
                                    front ? look->labelColorOnSelection() : look->vibrantLabelColor(), OVTextDrawingHelper::AlignmentCenter,
                                    OVTextDrawingHelper::LineBreakByTruncatingTail);
  }
}

// Accepting the press makes this widget the one that receives the release; an ignored press would
// go on to the parent.
void ContainerViewContentViewSelectionView::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The panel is chosen by where the button is released, not by where it was pressed. A release
// outside the segments changes nothing.
void ContainerViewContentViewSelectionView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!m_container || event->button() != Qt::LeftButton) return;
  const int index = indexOfContentViewAtPoint(event->position());
  if (index < 0) return;
  const QList<BaseContainerContentView*> views = m_container->allContentViews();
  if (index < views.size()) m_container->setCurrentFrontContentView(views[index]);
}
