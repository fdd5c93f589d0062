/*
 * Keeps a list of layout items, each with an optional rule, and on every geometry pass gives each
 * item the frame its rule computes from the layout's rectangle. Adding or taking an item
 * invalidates the layout, so the next pass places the remaining ones again. Size hint and minimum
 * are empty, so the children never push back on the host.
 */
#include "HostLayouts.h"

#include <QWidget>

ExactFrameLayout::ExactFrameLayout(QWidget* host) : QLayout(host) {
  setSizeConstraint(QLayout::SetNoConstraint);
  setContentsMargins(0, 0, 0, 0);
}

ExactFrameLayout::~ExactFrameLayout() {
  // QLayout leaves deleting the items to its subclass. Deleting a widget item does not delete its
  // widget.
  for (const Entry& entry : m_entries) delete entry.item;
}

void ExactFrameLayout::addWidget(QWidget* widget, FrameRule rule) {
  addChildWidget(widget);
  add(new QWidgetItem(widget), std::move(rule));
}

void ExactFrameLayout::addLayout(QLayout* layout, FrameRule rule) {
  addChildLayout(layout);
  add(layout, std::move(rule));
}

void ExactFrameLayout::addItem(QLayoutItem* item) { add(item, {}); }

void ExactFrameLayout::add(QLayoutItem* item, FrameRule rule) {
  m_entries.push_back({item, std::move(rule)});
  invalidate();
}

int ExactFrameLayout::count() const { return int(m_entries.size()); }

QLayoutItem* ExactFrameLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? m_entries[size_t(index)].item : nullptr;
}

QLayoutItem* ExactFrameLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = m_entries[size_t(index)].item;
  // The entry goes, but the item is not deleted: from here on the caller owns it.
  m_entries.erase(m_entries.begin() + index);
  invalidate();
  return item;
}

QSize ExactFrameLayout::sizeHint() const { return {0, 0}; }

QSize ExactFrameLayout::minimumSize() const { return {0, 0}; }

Qt::Orientations ExactFrameLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

void ExactFrameLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  for (const Entry& entry : m_entries) {
    const QRect frame = entry.rule ? entry.rule(rect) : rect;
    // A widget item would skip a hidden widget and align the frame to the widget's size hint.
    if (QWidget* widget = entry.item->widget())
      widget->setGeometry(frame);
    else
      entry.item->setGeometry(frame);
  }
}

ExactFrameLayout* fillExactly(QWidget* host, QWidget* child) {
  auto* layout = new ExactFrameLayout(host);
  layout->addWidget(child, {});
  // Places the child now, not when the event loop handles the posted layout request.
  layout->activate();
  return layout;
}
