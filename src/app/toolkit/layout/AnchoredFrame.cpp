/*
 * Turns edge offsets into rectangles and gives the layout a rule that recomputes a widget's
 * rectangle from the bounds passed in.
 */
#include "AnchoredFrame.h"

#include <QPointer>
#include <QWidget>

QRect AnchoredFrame::rectInBounds(const QRect& bounds) const {
  const int x = left.position(bounds.width()), y = top.position(bounds.height());
  // Crossed edges clamp to zero: near 10 and far 10 in width 15 give 5 - 10, so w is 0.
  const int w = qMax(0, right.position(bounds.width()) - x), h = qMax(0, bottom.position(bounds.height()) - y);
  return QRect(bounds.x() + x, bounds.y() + y, w, h);
}

void addAnchored(ExactFrameLayout* layout, QWidget* widget, const AnchoredFrame& frame) {
  // The rule may outlive the widget; once that is deleted, the plain frame is returned.
  const QPointer<QWidget> guarded(widget);
  ExactFrameLayout::FrameRule rule = [frame, guarded](const QRect& bounds) {
    const QRect r = frame.rectInBounds(bounds);
    if (!frame.centred || !guarded) return r;
    const QSize hint = guarded->sizeHint().boundedTo(r.size());
    return QRect(r.x() + (r.width() - hint.width()) / 2, r.y() + (r.height() - hint.height()) / 2, hint.width(),
                 hint.height());
  };
  // Must run before the rule is moved away below.
  if (QWidget* host = layout->parentWidget()) widget->setGeometry(rule(host->contentsRect()));
  layout->addWidget(widget, std::move(rule));
}
