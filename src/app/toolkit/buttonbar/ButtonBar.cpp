/*
 * Lays out, paints and drives a row of button-like items. The bar owns the list of items and keeps
 * one view for each identifier. Changes to the list schedule a rebuild, which creates missing
 * views, removes stale ones and then aligns them, while a resize only aligns. Each view measures
 * and paints from its item and calls the item's actions on mouse or accessibility input. Those
 * actions may change or destroy the bar, so the views hold on to their item and guard themselves
 * around each call.
 */
#include "ButtonBar.h"

#include "DelayedPerform.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

// ---- item

ButtonBarItem::ButtonBarItem(const QString& identifier) : m_identifier(identifier) {}
ButtonBarItem::~ButtonBarItem() { teardown(); }

// Measures only when the title or font differs from the last measurement or the stored advance is
// negative, since each layout pass asks for the width several times.
double ButtonBarItem::titleAdvance(const QFont& font) const {
  if (m_measuredAdvance < 0 || m_measuredTitle != m_title || m_measuredFont != font) {
    m_measuredAdvance = QFontMetricsF(font).horizontalAdvance(m_title);
    m_measuredTitle = m_title;
    m_measuredFont = font;
  }
  return m_measuredAdvance;
}

void ButtonBarItem::setBorder(int border) {
  m_border = border;
  // A bordered item without padding gets 8 so its content doesn't touch the edge. Padding set
  // earlier is kept, and removing the border later doesn't take the 8 away.
  if (border == 1 && m_padding == 0) m_padding = 8;
}

void ButtonBarItem::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  // Iterates over a copy, so a view that leaves the list during an update doesn't disturb the
  // loop.
  const auto views = m_views;
  for (const auto& v : views) {
    if (v) v->updateEnabledState();
  }
}

// Clearing the actions also releases whatever they captured. The identifier stays, as the bar uses
// it to find the view.
void ButtonBarItem::teardown() {
  m_icon = QImage();
  m_title.clear();
  m_customView = nullptr;
  m_target = nullptr;
  m_mouseDown = nullptr;
  m_mouseUp = nullptr;
}

// ---- item view

namespace {
// Assistive tools see each item as a push button with its title, disabled while the item is.
class ButtonBarItemAccessible : public QAccessibleWidget {
 public:
  explicit ButtonBarItemAccessible(ButtonBarItemView* view) : QAccessibleWidget(view, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    auto* view = static_cast<ButtonBarItemView*>(widget());
    // An accessible name set on the widget takes precedence over the item's title.
    if (t == QAccessible::Name && view->item() && view->accessibleName().isEmpty()) return view->item()->title();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    auto* view = static_cast<ButtonBarItemView*>(widget());
    // A view whose item has been torn away reports itself as disabled too.
    if (!view->item() || !view->item()->isEnabled()) s.disabled = true;
    s.pressed = view->isPressed();
    return s;
  }
  QStringList actionNames() const override {
    auto* view = static_cast<ButtonBarItemView*>(widget());
    return view->item() && view->item()->isEnabled() ? QStringList{pressAction()} : QStringList();
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) static_cast<ButtonBarItemView*>(widget())->performClick();
  }
};

// Qt asks each installed factory in turn, so null for other classes passes the request on. The
// class name check is what makes the cast valid.
QAccessibleInterface* buttonBarItemAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("ButtonBarItemView") && object && object->isWidgetType())
    return new ButtonBarItemAccessible(static_cast<ButtonBarItemView*>(object));
  return nullptr;
}
}  // namespace

ButtonBarItemView::ButtonBarItemView(const ButtonBarItemRef& item, QWidget* parent) : QWidget(parent), m_item(item) {
  // A static initialiser runs once per process, so the factory is installed with the first view
  // and not again for later ones.
  static const bool installed = [] {
    QAccessible::installFactory(buttonBarItemAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
  // Registers the view so that ButtonBarItem::setEnabled can reach it; teardown() takes it out
  // again.
  if (m_item) m_item->m_views.append(this);
  updateEnabledState();
}
ButtonBarItemView::~ButtonBarItemView() { teardown(); }

void ButtonBarItemView::updateEnabledState() {
  const bool enabled = m_item && m_item->isEnabled();
  // Forgets a press under way, so releasing the button after the item was disabled and enabled
  // again doesn't trigger it.
  if (!enabled) m_mouseIsDown = false;
  // The widget's own state keeps its custom control from taking clicks too.
  setEnabled(enabled);
  update();
  QAccessibleStateChangeEvent event(this, [] {
    QAccessible::State changed;
    // The event names which state changed, not its new value, so this is true for enabling as
    // well.
    changed.disabled = true;
    return changed;
  }());
  QAccessible::updateAccessibility(&event);
}

QFont ButtonBarItemView::titleFont() { return ToolkitAppearance::systemFont(11); }

// A condensed item drops its title only if an icon or custom control remains to show; a title-only
// item keeps it.
bool ButtonBarItemView::titleCounts(const ButtonBarItem& item, bool condensed) {
  if (item.title().isEmpty()) return false;
  const bool hasOther = !item.icon().isNull() || item.customView();
  return !condensed || !hasOther;
}

bool ButtonBarItemView::titleCounts() const { return m_item && titleCounts(*m_item, m_condensed); }

// Static, so it can measure an item that has no view yet. An icon 16 wide, a title of 40.3 and
// padding of 8 give 16 + 4 + 41 + 16 = 77, or 16 + 16 = 32 when condensed, before the width limits
// apply.
double ButtonBarItemView::requiredWidth(const ButtonBarItem& item, bool condensed) {
  double w = 0;
  const bool hasIcon = !item.icon().isNull();
  if (hasIcon) w += item.icon().deviceIndependentSize().width();
  if (item.customView()) w += item.customView()->width();
  if (titleCounts(item, condensed)) {
    if (hasIcon || item.customView()) w += 4;
    // Rounded up so the text isn't cut off. Going through float drops tiny excess, so
    // 41.0000000001 stays 41 and doesn't become 42.
    w += std::ceil(float(item.titleAdvance(titleFont())));
  }
  w += 2 * item.innerLeftRightPadding();
  if (w > item.maxWidth())
    w = item.maxWidth();
  else if (w < item.minWidth())
    w = item.minWidth();
  return qMax(0.0, w);
}

double ButtonBarItemView::requiredWidthForHeight(double) const {
  return m_item ? requiredWidth(*m_item, m_condensed) : 0;
}

void ButtonBarItemView::setShouldShowCondensed(bool on) {
  if (on == m_condensed) return;
  m_condensed = on;
  alignContent();
  update();
}

bool ButtonBarItemView::isPressed() const {
  // An item without a target or an action never looks pressed, as a click on it does nothing.
  return m_mouseIsDown && m_item && m_item->isEnabled() && m_item->target() && m_item->hasAnyAction();
}

void ButtonBarItemView::alignContent() {
  QWidget* custom = m_item ? m_item->customView() : nullptr;
  if (custom != m_currentCustomView) {
    // The old control is released only if it is still a child of this view; it may have been given
    // another parent in the meantime.
    if (m_currentCustomView && m_currentCustomView->parentWidget() == this) {
      m_currentCustomView->hide();
      m_currentCustomView->setParent(nullptr);
    }
    m_currentCustomView = custom;
    if (custom) {
      custom->setParent(this);
      custom->show();
    }
  }
  if (!custom) return;
  QRect r(QPoint(0, 0), custom->size());
  r.moveCenter(rect().center());
  int x = r.x();
  if (!m_item->title().isEmpty() && !m_condensed) x = int(std::floor(m_item->titleAdvance(titleFont()) + 4));
  // A control taller than the view starts at the top edge, not above it. With a height of 24 and a
  // control of 17, the 3.5 left above is floored to 3.
  custom->move(qMax(0, x), qMax(0, int(std::floor((height() - custom->height()) / 2.0))));
}

// Gives the custom control back without a parent, because Qt would otherwise delete it along with
// this view. Afterwards the view has no item, and the other methods have to cope with that.
void ButtonBarItemView::teardown() {
  if (m_currentCustomView && m_currentCustomView->parentWidget() == this) {
    m_currentCustomView->hide();
    m_currentCustomView->setParent(nullptr);
  }
  m_currentCustomView = nullptr;
  if (m_item) m_item->m_views.removeAll(QPointer<ButtonBarItemView>(this));
  m_item.reset();
}

void ButtonBarItemView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  alignContent();
}

void ButtonBarItemView::paintEvent(QPaintEvent*) {
  if (!m_item) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool dark = ToolkitAppearance::generalTint() == 1;
  double opacity;
  // An inactive window overrides the pressed look. In an active one, pressing brightens the item
  // in the dark look (0.75 to 1) and fades it in the light look (1 to 0.8). Disabled multiplies on
  // top, so disabled in an inactive window is 0.6 * 0.35 = 0.21.
  if (!WindowAdditions::windowIsInActiveState(this)) opacity = 0.6;
  else if (isPressed()) opacity = dark ? 1.0 : 0.8;
  else opacity = dark ? 0.75 : 1.0;
  if (!m_item->isEnabled()) opacity *= 0.35;
  if (m_item->border() == 1) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.save();
    p.setClipPath(clip);
    ToolkitAppearance::drawSelectionGradient(p, rect(), opacity);
    p.restore();
  }
  const double x0 = std::trunc(m_item->innerLeftRightPadding());
  double content = x0;
  const QImage icon = m_item->icon();
  if (!icon.isNull()) {
    const QSizeF size = icon.deviceIndependentSize();
    // Shrinks an icon that is too tall but never enlarges one: 32 by 32 in a height of 24 gets
    // 0.75 and becomes 24 by 24.
    const double s = qMin(1.0, qMin(height() / qMax(1.0, size.height()), 1.0));
    const QSizeF fitted = size * s;
    const QRect target = QRectF(x0, (height() - fitted.height()) / 2, fitted.width(), fitted.height()).toAlignedRect();
    p.setOpacity(opacity);
    p.drawImage(target, m_item->tintImageAccordingToAppearance() ? ToolkitAppearance::tintImageAccordingToGeneralTint(icon) : icon);
    content = std::trunc(double(target.x() + target.width()));
  }
  if (titleCounts()) {
    // The title follows the icon's right edge by 4, the same gap requiredWidth counts. With
    // padding 8 and an icon 16 wide, the icon ends at 24 and the text begins at 28.
    const double x = icon.isNull() ? m_item->innerLeftRightPadding() : content + 4;
    QColor color = m_item->border() == 1 ? ToolkitAppearance::labelColorOnSelection() : ToolkitAppearance::vibrantLabelColor();
    color.setAlphaF(float(opacity));
    // The text colour already carries the opacity, and leaving the icon's value on the painter
    // would apply it twice.
    p.setOpacity(1);
    p.setPen(color);
    p.setFont(titleFont());
    p.drawText(QRectF(x, 0, qMax(0.0, width() - x), height()), Qt::AlignLeft | Qt::AlignVCenter, m_item->title());
  }
}

void ButtonBarItemView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !m_item || !m_item->isEnabled()) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_mouseIsDown = true;
  const ButtonBarItemRef item = m_item;  // an action may rebuild the bar
  // The action may also delete this view, so the repaint below depends on it still existing.
  QPointer<ButtonBarItemView> guard(this);
  if (item->target() && item->mouseDownAction()) item->mouseDownAction()(this);
  if (guard) update();
}

// Runs a whole click, down and then up, without touching the pressed state. The conditions are
// checked again in between, because the first action may have torn down the item or deleted the
// view.
void ButtonBarItemView::performClick() {
  const ButtonBarItemRef item = m_item;
  if (!item || !item->isEnabled() || !item->target()) return;
  QPointer<ButtonBarItemView> guard(this);
  if (item->mouseDownAction()) item->mouseDownAction()(this);
  if (guard && item->target() && item->mouseUpAction()) item->mouseUpAction()(this);
}

void ButtonBarItemView::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasDown = m_mouseIsDown;
  // Cleared before the action runs, so the view no longer counts as pressed if the action opens a
  // dialog or repaints the bar.
  m_mouseIsDown = false;
  const ButtonBarItemRef item = m_item;
  QPointer<ButtonBarItemView> guard(this);
  // Only a press that began on this view and is released inside it counts, so dragging off the
  // button cancels the click.
  if (wasDown && item && item->isEnabled() && rect().contains(event->position().toPoint()) && item->target() && item->mouseUpAction()) item->mouseUpAction()(this);
  if (guard) update();
}

// ---- bar

ButtonBar::ButtonBar(QWidget* parent) : QWidget(parent) {
  // The views work out their dimming while painting, so a change of window state needs only a
  // repaint and no new layout.
  m_windowState = new WindowStateObserver(this, [this] {
    for (ButtonBarItemView* v : std::as_const(m_views)) v->update();
    if (m_backgroundMode != ButtonBarBackground::None) update();
  });
}

ButtonBar::~ButtonBar() { teardown(); }

void ButtonBar::addItem(const ButtonBarItemRef& item) {
  if (!item || m_items.contains(item)) return;
  m_items.append(item);
  rebuild(true);
}

void ButtonBar::removeItem(const ButtonBarItemRef& item) {
  if (!m_items.removeOne(item)) return;
  rebuild(true);
}

void ButtonBar::setItems(const QList<ButtonBarItemRef>& items) {
  // The same items in the same order need no rebuild; a different order does.
  if (items == m_items) return;
  m_items = items;
  rebuild(true);
}

// Any pending rebuild is dropped first, so several items added in a row lead to a single rebuild,
// and an immediate one makes the delayed one unnecessary.
void ButtonBar::rebuild(bool delayed) {
  DelayedPerform::cancelPreviousPerformRequests(this, "delayedRebuild");
  if (m_tornDown) return;
  if (delayed) DelayedPerform::perform(this, "delayedRebuild", 10, [this] { delayedRebuild(); });
  else delayedRebuild();
}

bool ButtonBar::hasPendingRebuild() const { return DelayedPerform::pendingCount(this, "delayedRebuild") > 0; }

// Views are looked up by identifier, so identifiers must differ within a bar; two items with the
// same one would share a view.
ButtonBarItemView* ButtonBar::findViewForItem(const ButtonBarItemRef& item) const { return item ? m_views.value(item->identifier()) : nullptr; }

ButtonBarItemView* ButtonBar::findOrCreateViewForItem(const ButtonBarItemRef& item) {
  if (ButtonBarItemView* v = findViewForItem(item)) return v;
  auto* v = new ButtonBarItemView(item, this);
  v->show();
  m_views.insert(item->identifier(), v);
  return v;
}

void ButtonBar::removeView(ButtonBarItemView* view) {
  if (!view) return;
  for (auto it = m_views.begin(); it != m_views.end(); ++it) {
    if (it.value() == view) {
      m_views.erase(it);
      break;
    }
  }
  // Taken off its item and hidden at once but deleted later, since the removal may have been
  // started from one of this view's own event handlers.
  view->teardown();
  view->hide();
  view->deleteLater();
}

void ButtonBar::removeViewsForItemsNotContainedInItems(const QList<ButtonBarItemRef>& items) {
  QSet<QString> keep;
  for (const auto& i : items) keep.insert(i->identifier());
  // removeView erases from m_views, so the loop walks a copy.
  const auto views = m_views;
  for (auto it = views.begin(); it != views.end(); ++it) {
    if (!keep.contains(it.key())) removeView(it.value());
  }
}

void ButtonBar::delayedRebuild() {
  ++m_rebuilds;
  for (int i = 0; i < m_items.size(); ++i) {
    ButtonBarItemView* v = findOrCreateViewForItem(m_items[i]);
    // The map of views doesn't keep the order of the items, so each view is given its position for
    // alignViews to sort by.
    v->setOrder(i);
  }
  removeViewsForItemsNotContainedInItems(m_items);
  alignViews();
}

namespace {
// Where a group placed from one side ends: each width and a spacing after it, truncated as they are placed.
double sideExtent(const QList<double>& widths, double start, double spacing) {
  // Starting at 8 with a spacing of 6, widths of 40.7 and 30 give 8 + 40 + 6 = 54 and then 54 + 30
  // + 6 = 90. The spacing after the last item is included and keeps the group away from its
  // neighbour.
  double e = start;
  for (double w : widths) e = std::trunc(e + std::trunc(w) + spacing);
  return e;
}

double centreExtent(const QList<double>& widths, double spacing) {
  // Spacing goes only between items: 40.7 and 30 with a spacing of 6 give 40 + 6 + 30 = 76.
  double c = 0;
  for (int i = 0; i < widths.size(); ++i) c = std::trunc(c + (i > 0 ? spacing : 0) + std::trunc(widths[i]));
  return c;
}
}  // namespace

// Measures the items and not the views, so the answer is right even while a rebuild is pending.
// With sides of 54 and 90 and a centre of 76 it is 2 * 90 + 76 = 256.
double ButtonBar::condensedWidth() const {
  QList<double> left, centre, right;
  for (const auto& item : m_items) {
    QList<double>* group = item->alignment() == 0   ? &left
                           : item->alignment() == 1 ? &centre
                           : item->alignment() == 2 ? &right
                                                    : nullptr;
    // Items with another alignment take no room, matching alignViews, which hides their views.
    if (group) group->append(ButtonBarItemView::requiredWidth(*item, true));
  }
  const double L = sideExtent(left, std::trunc(m_left), m_spacing),
               R = sideExtent(right, std::trunc(m_right), m_spacing);
  // The centre group stands in the middle: each side needs the room of the wider one.
  return centre.isEmpty() ? L + R : 2 * std::max(L, R) + centreExtent(centre, m_spacing);
}

// Its own layout: items at the left, centre and right by their own widths, all condensed together when they
// do not fit, which no box layout does.
void ButtonBar::alignViews() {
  QList<ButtonBarItemView*> views = m_views.values();
  std::sort(views.begin(), views.end(), [](auto* a, auto* b) { return a->order() < b->order(); });
  QList<ButtonBarItemView*> left, centre, right;
  for (auto* v : views) {
    const int a = v->item() ? v->item()->alignment() : -1;
    if (a == 0) left << v;
    else if (a == 1) centre << v;
    else if (a == 2) right << v;
    else v->hide();
  }
  const double W = width();
  const int H = qMax(0, int(height() - m_top - m_bottom));
  const double h = std::trunc(double(H));
  const auto widths = [h](const QList<ButtonBarItemView*>& list) {
    QList<double> w;
    for (auto* v : list) w << v->requiredWidthForHeight(h);
    return w;
  };
  // Everything is measured at full width first. Measuring in the state left by the last pass would
  // keep a condensed bar condensed after it had grown.
  for (auto* v : views) v->setShouldShowCondensed(false);
  const double L = sideExtent(widths(left), std::trunc(m_left), m_spacing);
  const double R = sideExtent(widths(right), std::trunc(m_right), m_spacing);
  const double C = centreExtent(widths(centre), m_spacing);
  // Condensing applies to the whole bar at once, and a total exactly equal to the width still
  // fits.
  const bool condensed = L + R + C > W;
  for (auto* v : views) v->setShouldShowCondensed(condensed);
  auto place = [&](ButtonBarItemView* v, double x, double w) {
    v->setGeometry(QRectF(x, m_top, w, H).toAlignedRect());
    v->show();
  };
  double x = std::trunc(m_left);
  for (auto* v : left) {
    const double w = std::trunc(v->requiredWidthForHeight(h));
    place(v, x, w);
    x = std::trunc(x + w + m_spacing);
  }
  double r = std::trunc(m_right);
  for (auto* v : right) {
    const double w = std::trunc(v->requiredWidthForHeight(h));
    // The right group is placed from the edge inwards, so its first item ends up furthest right.
    place(v, W - r - w, w);
    r = std::trunc(r + w + m_spacing);
  }
  // Centred on the widths actually placed, condensed or not.
  const double placedC = condensed ? centreExtent(widths(centre), m_spacing) : C;
  // Half the group's width is cut to a whole number: in a bar 400 wide, a group of 77 starts at
  // 200 - 38 = 162.
  x = std::trunc(W / 2 - double(int(placedC) / 2));
  for (auto* v : centre) {
    const double w = std::trunc(v->requiredWidthForHeight(h));
    place(v, x, w);
    x = std::trunc(x + w + m_spacing);
  }
}

// The flag comes first and turns later rebuilds into no-ops. Views go before the items, so custom
// controls are detached while the items still know them. The items lose their title, icon and
// actions here, so they can't be used in another bar afterwards.
void ButtonBar::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  DelayedPerform::cancelPreviousPerformRequests(this);
  const auto views = m_views;
  m_views.clear();
  for (auto* v : views) {
    v->teardown();
    v->deleteLater();
  }
  for (const auto& item : std::as_const(m_items)) item->teardown();
  m_items.clear();
}

void ButtonBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The set of items is unchanged, so the existing views are placed at once, without a delayed
  // rebuild.
  alignViews();
}

void ButtonBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool active = WindowAdditions::windowIsInActiveState(this);
  switch (m_backgroundMode) {
    case ButtonBarBackground::Opaque:
      // This background is the same for active and inactive windows, unlike the two below.
      p.fillRect(rect(), ToolkitAppearance::opaqueBackgroundColor());
      break;
    case ButtonBarBackground::Controls:
      p.fillRect(rect(), ToolkitAppearance::opaqueBackgroundColorForControls(active));
      break;
    case ButtonBarBackground::HeaderGradient:
      ToolkitAppearance::drawOpaqueHeaderGradient(p, rect(), active);
      break;
    case ButtonBarBackground::None:
      break;
  }
  p.setPen(QPen(ToolkitAppearance::secondLevelBackgroundSeparatorColor(active), 1));
  // The half-pixel offset centres the line on a single row: y = 0.5 is the first row, and with a
  // height of 30, y = 29.5 is the last.
  if (m_topSeparator) p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
  if (m_bottomSeparator) p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}
