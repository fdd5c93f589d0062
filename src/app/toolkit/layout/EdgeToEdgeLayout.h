#pragma once
// Layouts for views that meet edge to edge, as a window's areas and a panel's strips do: no margins and no
// spacing. A child that fills its parent, or fixed-height strips stacked above the part that takes the rest,
// then follow every resize and every strip that shows or hides, without frames computed by hand.

#include <QBoxLayout>
#include <QWidget>

namespace EdgeToEdgeLayout {

/// A column on parent: its items stand one above the other without a gap.
inline QVBoxLayout* column(QWidget* parent) {
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

/// Adds child as the part that takes what the fixed-height strips of layout leave: exactly that, whatever
/// its own size hints say, as a frame set by hand did.
inline void addRest(QBoxLayout* layout, QWidget* child) {
  child->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  layout->addWidget(child, 1);
}

/// child fills parent, now and after every resize of parent.
inline QVBoxLayout* fill(QWidget* parent, QWidget* child) {
  QVBoxLayout* layout = column(parent);
  addRest(layout, child);
  // Placed at once: a caller reads child's size before the first event turn.
  layout->activate();
  return layout;
}

}  // namespace EdgeToEdgeLayout
