#pragma once
// Laying a widget's children out at once instead of at the next turn of the event loop.

#include <QLayout>
#include <QWidget>

namespace LayoutNow {
/// Applies the widget's layout to its current size now, also while it is hidden (a hidden widget's resize
/// reaches its layout only when it is shown). Callers that read the children's frames right after a
/// rebuild or a resize use it. It asks nothing of the widget's parents. Does nothing without a layout.
inline void apply(QWidget* widget) {
  if (QLayout* layout = widget ? widget->layout() : nullptr) layout->setGeometry(widget->rect());
}
}  // namespace LayoutNow
