/*
 * Shows the filters of a single selected object as a stack of entries and lets the user add,
 * reorder and watch them. Selection, document and unit changes, as well as an observed change of
 * "filters", all go through rebuildAnimated, which re-observes the selection, matches entries to
 * filters, lays them out and refreshes the button bar. Dragging changes the object's filter list
 * rather than the entries, so the new order comes back through the observation. Layout, fades and
 * removal share m_subviews and m_animations. createSubviews has to run before entries can be
 * placed, and after teardown rebuilds and layout do nothing.
 */
#include "StylesContentView.h"

#include "Animator.h"
#include "ContainerView.h"
#include "DelayedPerform.h"
#include "ECAppearanceHelper.h"
#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECLimits.h"
#include "EdgeToEdgeLayout.h"
#include "FilterSelectWidget.h"
#include "LayoutNow.h"
#include "Localized.h"
#include "OVGeometryHelper.h"
#include "StylesContentViewSubView.h"
#include "ToolkitAppearance.h"
#include "VibrancyControls.h"
#include "WidgetImages.h"
#include "WindowAdditions.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <cmath>

namespace {
// Shared by the move and the fade of an entry, so both halves of a group finish together.
constexpr int kAnimationMs = 500;
// A new entry starts this far to the right of its place and slides left into it.
constexpr int kSlideInOffset = 75;
// Room counted for the placeholder text when the required height is worked out.
constexpr int kPlaceholderHeight = 75;
}  // namespace

// --- Category button ------------------------------------------------------------------------------------------

StylesContentViewAddFiltersViewButton::StylesContentViewAddFiltersViewButton(const QRect& frame,
                                                                             std::function<void(StylesContentViewAddFiltersViewButton*)> action,
                                                                             const QImage& icon, const QString& title, QWidget* parent)
    : QWidget(parent), m_action(std::move(action)), m_icon(icon), m_title(title) {
  setGeometry(frame);
  setToolTip(title);
}

void StylesContentViewAddFiltersViewButton::fireActionWithEvent(const QPointF& location) {
  // The position is rounded before the test and the rectangle covers 0 to width - 1: in a button
  // 50 wide, x = 49.4 becomes 49 and fires, while 49.6 becomes 50 and does not.
  if (rect().contains(location.toPoint()) && m_action) m_action(this);
}

void StylesContentViewAddFiltersViewButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_mouseIsDown = true;
  update();
  // The action can run arbitrary code, including code that destroys this button, so members are
  // touched afterwards only if the guard still holds.
  QPointer<StylesContentViewAddFiltersViewButton> guard(this);
  if (m_firesActionOnDown) fireActionWithEvent(event->position());
  if (guard) update();
}

void StylesContentViewAddFiltersViewButton::mouseReleaseEvent(QMouseEvent* event) {
  // A release without a left press seen by this button has nothing to undo and sends no action.
  if (!m_mouseIsDown) return;
  QPointer<StylesContentViewAddFiltersViewButton> guard(this);
  if (!m_firesActionOnDown) fireActionWithEvent(event->position());
  if (!guard) return;
  m_mouseIsDown = false;
  update();
}

void StylesContentViewAddFiltersViewButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool active = WindowAdditions::windowIsInActiveState(this);
  const ECAppearanceHelper* look = ECAppearanceHelper::sharedAppearanceHelper();
  const QRect b = rect();
  QColor text = look->opaqueLabelColor();
  // Disabled wins over the window state: 0.35 when disabled, otherwise 0.9 in an active window and
  // 0.5 in an inactive one.
  text.setAlphaF(!isEnabled() ? 0.35 : active ? 0.9 : 0.5);
  p.setPen(text);
  p.setFont(ToolkitAppearance::systemFont(11));
  const QRect titleRect(b.x(), b.y() + b.height() - 14, b.width(), 14);
  p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, p.fontMetrics().elidedText(m_title, Qt::ElideRight, titleRect.width()));
  if (m_icon.isNull()) return;
  // The lowest 14 points belong to the title. In the 58 point bar a button is 46 high, which
  // leaves 32 for the icon and 28 after the 2 point inset on each side.
  const QRectF iconArea = QRectF(b.x(), b.y(), b.width(), b.height() - 14).adjusted(2, 2, -2, -2);
  const QSizeF iconSize = m_icon.deviceIndependentSize();
  const QRect target = OVGeometryHelper::fittedRectInBounds(iconArea, iconSize).toAlignedRect();
  // The parts add up: an idle button in an inactive window with a non-zero tint gets 0.25, in an
  // active window 0.70, and pressed there with tint 0 the full 1.0. The disabled value below
  // replaces the sum instead of adding to it.
  double opacity = 0.25 + (active ? 0.45 : 0) + (m_mouseIsDown ? 0.15 : 0) + (look->generalTint() == 0 ? 0.15 : 0);
  if (!isEnabled()) opacity = 0.2;
  p.setOpacity(std::min(1.0, opacity));
  p.drawImage(target, m_icon);
}

// --- Add-styles bar ---------------------------------------------------------------------------------------------

StylesContentViewAddFiltersView::StylesContentViewAddFiltersView(const QRect& frame, StylesContentView* panel, QWidget* parent)
    : QWidget(parent), m_panel(panel) {
  setObjectName(QStringLiteral("addFilterView"));
  setGeometry(frame);
  // The buttons are built again on a tint change, not just repainted, because their icons are
  // fetched when they are made.
  m_tintObservation = NotificationObservation(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                              [this](const Notification&) { appearanceChanged(); });
  updateButtons();
}

StylesContentViewAddFiltersView::~StylesContentViewAddFiltersView() = default;

void StylesContentViewAddFiltersView::appearanceChanged() {
  updateButtons();
  update();
}

void StylesContentViewAddFiltersView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  alignButtons();
}

void StylesContentViewAddFiltersView::updateButtons() {
  // Old buttons are hidden at once but deleted later: this can run while one of them is still
  // inside its own mouse handler, and until the deletion they must not show through the new ones.
  for (StylesContentViewAddFiltersViewButton* b : std::as_const(m_buttons)) {
    b->hide();
    b->deleteLater();
  }
  m_buttons.clear();
  m_map.clear();
  const QList<ECRef<ECBaseObject>> selection = m_panel ? m_panel->selectedObjects() : QList<ECRef<ECBaseObject>>();
  // Classes are asked for only with exactly one object selected. With none or several the list
  // stays empty, no button is made and the bar is hidden at the end.
  const QList<const ECClassInfo*> classes = selection.size() == 1 ? ECBaseFilter::filterClassesForObjects(selection) : QList<const ECClassInfo*>();
  m_map = ECBaseFilter::groupedFilterClassesByPrincipalCategory(classes);
  const qreal ratio = devicePixelRatioF();
  // The engine keeps no more styles than the limit; a full object would take a new one without a word.
  m_isFull = selection.size() == 1 && selection.first() && selection.first()->filters().size() >= ECLimits::maxStylesPerObject;
  const QString fullReason = LocalizedFormat("_StylesContentView_StylesLimitReached", ECLimits::maxStylesPerObject);
  for (auto it = m_map.constBegin(); it != m_map.constEnd(); ++it) {
    const QString name = ECBaseFilter::principalCategoryNameForPrincipalCategory(it.key());
    // A category without a name gets no button, though its classes stay in m_map.
    if (name.isEmpty()) continue;
    QImage icon = ECBaseFilter::principalCategoryIconForPrincipalCategory(it.key(), true);
    if (icon.isNull()) icon = WidgetImages::imageNamed(QStringLiteral("InspectorDisabledButton"), QSize(32, 32), ratio);
    if (!icon.isNull()) {
      // Scaled in device pixels and then tagged with the ratio, so the icon measures 32 points at
      // most: at a ratio of 2 it is fitted into 64 x 64 pixels and still counts as 32 x 32 when
      // painted.
      icon = icon.scaled((QSizeF(32, 32) * ratio).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
      icon.setDevicePixelRatio(ratio);
    }
    QPointer<StylesContentViewAddFiltersView> guard(this);
    auto* button = new StylesContentViewAddFiltersViewButton(
        QRect(), [guard](StylesContentViewAddFiltersViewButton* b) { if (guard) guard->addFilterButtonClicked(b); }, icon, name, this);
    button->setObjectName(QStringLiteral("addFilterButton_%1").arg(it.key()));
    button->setFiresActionOnDown(true);
    // The tag is the key into m_map by which addFilterButtonClicked finds the classes again, so
    // both have to come from the same pass.
    button->setTag(it.key());
    button->setEnabled(!m_isFull);
    if (m_isFull) button->setToolTip(fullReason);
    button->show();
    m_buttons.append(button);
  }
  alignButtons();
  setToolTip(m_isFull ? fullReason : QString());
  setHidden(classes.isEmpty());
}

void StylesContentViewAddFiltersView::alignButtons() {
  // Columns of the bar's width divided by the count, truncated: what is left over stays free at the right.
  const int n = int(m_buttons.size());
  if (n == 0) return;
  // Three buttons in a bar 200 wide get 66 each, at x = 0, 66 and 132, and 2 points stay free.
  const int w = width() / n;
  for (int i = 0; i < n; ++i) m_buttons.at(i)->setGeometry(i * w, 6, w, height() - 12);
}

void StylesContentViewAddFiltersView::addFilterButtonClicked(StylesContentViewAddFiltersViewButton* sender) {
  if (!sender) return;
  // An unknown tag yields an empty list, on which the call returns without opening anything.
  openFilterDistorterWidgetForFilterClasses(m_map.value(sender->tag()), sender);
}

void StylesContentViewAddFiltersView::openFilterDistorterWidgetForFilterClasses(const QList<const ECClassInfo*>& classes,
                                                                                StylesContentViewAddFiltersViewButton* sender) {
  // m_isFull is checked here as well as through the disabled buttons, since this method is public
  // and can be called without a click.
  if (!m_panel || classes.isEmpty() || m_isFull) return;
  const ECRef<ECBaseObject> representative = m_panel->representativeSelectedObject();
  if (!representative || !representative->objectsContainer()) return;
  // Done before the new widget is made, so that it cannot be among those being closed.
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  auto* widget = new FilterSelectWidget(classes, representative, m_panel->selectedObjects(), representative->objectsContainer(),
                                        !ECBaseFilter::areAllFilterClassesOfSameCategory(classes));
  // The widget is measured at 1.75 times the panel's width, for example 350 for a panel 200 wide.
  // The height it is shown with is then worked out from the measured height and the window's
  // height.
  const QSizeF required = widget->requiredSizeForEverythingVisibleForWidth(int(1.75 * m_panel->width()));
  const int windowHeight = window() ? window()->frameGeometry().height() : 0;
  widget->showAttachedToView(sender, QSizeF(required.width() + 2, FilterSelectWidget::shownHeight(required.height(), windowHeight)),
                             BaseFloatingWidget::MaxYEdge);
}

void StylesContentViewAddFiltersView::setBackgroundColor(const QColor& color) {
  if (color == m_backgroundColor) return;
  m_backgroundColor = color;
  update();
}

void StylesContentViewAddFiltersView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF b = rect();
  if (m_backgroundColor.isValid()) p.fillRect(b, m_backgroundColor);
  p.setPen(QPen(ECAppearanceHelper::sharedAppearanceHelper()->secondLevelBackgroundSeparatorColor(WindowAdditions::windowIsInActiveState(this)), 1));
  // Half a point above the lower edge, a pen of width 1 covers exactly the last row: 57 to 58 in a
  // bar 58 high.
  p.drawLine(QPointF(b.x(), b.y() + b.height() - 0.5), QPointF(b.x() + b.width(), b.y() + b.height() - 0.5));
}

// --- Panel ------------------------------------------------------------------------------------------------------------

StylesContentView::StylesContentView(ContainerView* container) : BaseContainerContentView(container) {
  setObjectName(QStringLiteral("StylesContentView"));
}

// The call is qualified because virtual dispatch no longer reaches subclasses in a destructor. A
// panel already torn down returns from it at once.
StylesContentView::~StylesContentView() { StylesContentView::teardown(); }

void StylesContentView::createSubviews() {
  BaseContainerContentView::createSubviews();
  QWidget* host = viewForSubviews();
  if (!host) return;
  const QRect b = host->rect();
  const int bar = StylesContentViewAddFiltersView::barHeight;
  // The add-styles bar over the entries; a hidden bar keeps its room.
  QVBoxLayout* column = EdgeToEdgeLayout::column(host);
  m_addFilterView = new StylesContentViewAddFiltersView(QRect(b.x(), b.y(), b.width(), bar), this, host);
  m_addFilterView->setFixedHeight(bar);
  QSizePolicy keepsRoom = m_addFilterView->sizePolicy();
  keepsRoom.setRetainSizeWhenHidden(true);
  m_addFilterView->setSizePolicy(keepsRoom);
  column->addWidget(m_addFilterView);
  if (embedFiltersAndDistortersInScrollView()) {
    VibrancyScrollView* scroll = makeVerticalScrollView(host, QStringLiteral("subViewsScrollView"));
    // The filter reports viewport resizes to eventFilter, which ignores them until m_scrollView is
    // set on the next line.
    scroll->viewport()->installEventFilter(this);
    m_scrollView = scroll;
    EdgeToEdgeLayout::addRest(column, scroll);
    // The layout is applied now because the viewport's size is read just below and would otherwise
    // still be the size from before the layout.
    LayoutNow::apply(host);
    auto* entries = new StylesContentViewSubViewsContainerView;
    entries->setObjectName(QStringLiteral("subViewsContainerView"));
    entries->setGeometry(QRect(QPoint(0, 0), scroll->viewport()->size()));
    // setWidget makes the scroll view the owner of the entries' container, which was created
    // without a parent.
    scroll->setWidget(entries);
    // The scroll view makes its document view paint the window colour; the entries paint their own.
    entries->setAutoFillBackground(false);
    m_containerView = entries;
    scroll->show();
  } else {
    auto* entries = new StylesContentViewSubViewsContainerView(host);
    entries->setObjectName(QStringLiteral("subViewsContainerView"));
    EdgeToEdgeLayout::addRest(column, entries);
    entries->show();
    m_containerView = entries;
  }
  LayoutNow::apply(host);
  m_addFilterView->raise();
  updateBackgroundColorsInSubViews();
}

bool StylesContentView::eventFilter(QObject* watched, QEvent* event) {
  // The scroller coming or going changes the width the entries are laid out at.
  if (m_scrollView && watched == m_scrollView->viewport() && event->type() == QEvent::Resize) alignSubViewsAnimated(false, false);
  return BaseContainerContentView::eventFilter(watched, event);
}

void StylesContentView::selectedObjectsDidChange() {
  BaseContainerContentView::selectedObjectsDidChange();
  // Changes that come from outside the list (selection, container, document, units) are shown at
  // once without animation. Only an observed change of "filters" goes through rebuild(), which
  // animates.
  rebuildAnimated(false, false, true);
}

void StylesContentView::didAddToContainerView() {
  BaseContainerContentView::didAddToContainerView();
  rebuildAnimated(false, false, true);
}

void StylesContentView::documentInContainerDidChange() {
  BaseContainerContentView::documentInContainerDidChange();
  rebuildAnimated(false, false, true);
}

void StylesContentView::measurementUnitManagerInContainerDidChange() {
  BaseContainerContentView::measurementUnitManagerInContainerDidChange();
  rebuildAnimated(false, false, true);
}

void StylesContentView::frameDidChange() {
  BaseContainerContentView::frameDidChange();
  // The entries are aligned at the width the column gives them now.
  LayoutNow::apply(viewForSubviews());
  alignSubViewsAnimated(false, false);
}

void StylesContentView::windowStateDidChange() {
  BaseContainerContentView::windowStateDidChange();
  if (m_addFilterView) {
    // The bar and its buttons read the window's active state while painting, so a repaint is
    // enough and nothing has to be rebuilt.
    m_addFilterView->update();
    for (auto* b : m_addFilterView->buttons()) b->update();
  }
  for (StylesContentViewBaseSubView* v : std::as_const(m_subviews)) v->update();
}

void StylesContentView::principalBackgroundColorDidChange() {
  BaseContainerContentView::principalBackgroundColorDidChange();
  updateBackgroundColorsInSubViews();
}

void StylesContentView::updateBackgroundColorsInSubViews() {
  // Also called after subviews are created and after each matching of entries, so new entries get
  // the current colour. The embedded form supplies its own through the virtual
  // principalBackgroundColor.
  const QColor color = principalBackgroundColor();
  for (StylesContentViewBaseSubView* v : std::as_const(m_subviews)) v->setBackgroundColor(color);
  if (m_addFilterView) m_addFilterView->setBackgroundColor(color);
}

// --- Rebuilding -----------------------------------------------------------------------------------------------------

void StylesContentView::rebuildAnimated(bool animated, bool specialAnimateInsertsAndRemoves, bool align) {
  if (m_tornDown) return;
  ++m_rebuildCount;
  // Observing comes first and replaces the earlier observations, so the panel follows the objects
  // whose entries are built next.
  observeObjects(selectedObjects());
  rebuildSubViews(animated && specialAnimateInsertsAndRemoves);
  // Skipped for a size query: laying out can emit the size-changed signal, which would make the
  // container ask again.
  if (align) alignSubViewsAnimated(animated, specialAnimateInsertsAndRemoves);
  // The bar depends on the selection and on how many styles the object has, so it is refreshed
  // even when the entries are not laid out.
  if (m_addFilterView) m_addFilterView->selectedObjectsDidChange();
}

void StylesContentView::flushObservedObjects() {
  // Observations go before the references, so the objects are still held while they stop being
  // observed.
  m_observations.clear();
  m_observedObjects.clear();
}

void StylesContentView::observeObjects(const QList<ECRef<ECBaseObject>>& objects) {
  flushObservedObjects();
  QPointer<StylesContentView> guard(this);
  for (const ECRef<ECBaseObject>& o : objects) {
    if (!o) continue;
    m_observedObjects.append(o);
    m_observations.emplace_back(o, QStringLiteral("filters"), [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (!guard) return;
      // The rebuild is put off instead of being run here because it clears m_observations, and
      // with it the observation whose callback is executing. teardown cancels a pending one.
      DelayedPerform::performCoalesced(guard.data(), "rebuild", 0, [guard] {
        if (guard) guard->rebuild();
      });
    });
  }
}

void StylesContentView::rebuildSubViews(bool animateRemoves) {
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  ECObjectList list;
  if (selection.size() == 1 && selection.first()) {
    const ECObjectList filters = selection.first()->filters();
    // Collected from the back, so the last filter is laid out first: filters A, B, C give entries
    // C, B, A from top to bottom.
    for (qsizetype i = filters.size() - 1; i >= 0; --i) list.append(filters.at(i));
  }
  QSet<StylesContentViewBaseSubView*> kept;
  for (const ECObjectRef& object : list) {
    // Looking up an entry also moves it to the end of m_subviews, so this loop sorts the list.
    // With entries C, B, A and filters now A, C, the list goes B, A, C and then B, C, A; B was not
    // kept and is removed below, leaving C, A.
    if (StylesContentViewBaseSubView* v = findOrCreateSubViewForObjectToCompare(object)) kept.insert(v);
  }
  // A copy, because removeSubView takes entries out of m_subviews during the loop.
  const QList<StylesContentViewBaseSubView*> all = m_subviews;
  for (StylesContentViewBaseSubView* v : all) {
    if (!kept.contains(v)) removeSubView(v, animateRemoves);
  }
  updateBackgroundColorsInSubViews();
  // The text follows the selection, which changed before this ran: the placeholder is brought up to date
  // each time (it changes nothing when it already shows the text).
  emit placeholderStringChanged();
}

StylesContentViewBaseSubView* StylesContentView::findSubViewForObjectToCompare(const ECObject* object) const {
  for (StylesContentViewBaseSubView* v : m_subviews) {
    if (v->objectForCompare() == object) return v;
  }
  return nullptr;
}

StylesContentViewBaseSubView* StylesContentView::findOrCreateSubViewForObjectToCompare(const ECObjectRef& object) {
  if (StylesContentViewBaseSubView* v = findSubViewForObjectToCompare(object.get())) {
    m_subviews.removeOne(v);
    m_subviews.append(v);
    v->update();
    return v;
  }
  const auto filter = std::dynamic_pointer_cast<ECBaseFilter>(object);
  // An object that is not a filter gets no entry, and the caller leaves it out.
  if (!filter) return nullptr;
  // The size is provisional. alignSubViewsAnimated puts the entry into the container and gives it
  // its real place.
  auto* v = new StylesContentViewFilterSubView(QRect(0, 0, 200, 100), this, filter);
  m_subviews.append(v);
  return v;
}

void StylesContentView::removeSubView(StylesContentViewBaseSubView* view, bool animated) {
  if (!view) return;
  // Leaves the list before any fade, so a fading entry is neither laid out nor found again. If its
  // style returns meanwhile, a new entry is made for it.
  m_subviews.removeOne(view);
  stopAnimationOfSubView(view);
  // Only an entry that can be seen fades out. The others skip the animation and are torn down
  // right away.
  if (animated && Animator::animatesInterface() && view->parentWidget() && view->isVisible()) {
    animateSubView(view, view->geometry(), 1.0, 0.0, true);
    return;
  }
  view->teardown();
  view->hide();
  view->deleteLater();
}

// --- Layout ---------------------------------------------------------------------------------------------------------

void StylesContentView::alignSubViewsAnimated(bool animated, bool specialAnimateInsertsAndRemoves) {
  // With a margin of 8 and entries 40 and 60 high, the entries land at y = 8 and 48, and the
  // content height becomes 8 + 40 + 60 + 8 = 116.
  if (m_tornDown || !m_containerView) return;
  const bool animate = animated && Animator::animatesInterface();
  m_animationGroupOpen = animate;
  const int width = m_scrollView ? m_scrollView->viewport()->width() : m_containerView->width();
  int y = m_margin;
  for (StylesContentViewBaseSubView* v : std::as_const(m_subviews)) {
    const int h = int(v->requiredHeightForWidth(width));
    const QRect target(0, y, width, h);
    y += h;
    // An entry counts as new until it is a child of the container, whenever it was created: one
    // made during a size query is first placed here.
    const bool isNew = v->parentWidget() != m_containerView;
    // The entry's height has already been added to y, so a dragged entry keeps a gap open at its
    // place while it follows the pointer.
    if (!isNew && (v->geometry() == target || v->isCurrentlyMovingByUser())) continue;
    const QRect current = v->geometry();
    if (isNew) {
      v->setParent(m_containerView);
      // setParent hides a widget, so it has to be shown again explicitly.
      v->show();
    }
    // Placed directly when nothing is to be animated, when the entry has no size yet, or when it
    // is new and insertions are not to be animated. In that last case the entries already present
    // still glide to their places.
    if (!animate || current.isNull() || (!specialAnimateInsertsAndRemoves && isNew)) {
      stopAnimationOfSubView(v);
      v->setGeometry(target);
    } else if (isNew) {
      v->setGeometry(target.translated(kSlideInOffset, 0));
      animateSubView(v, target, 0.0, 1.0, false);
    } else {
      // A negative opacity asks for a move without a fade.
      animateSubView(v, target, -1, -1, false);
    }
    v->frameDidChange();
  }
  y += m_margin;
  // In a scroll view the container has to be as tall as its content to be scrollable. In the
  // embedded form the host's layout sets its geometry.
  if (m_scrollView) m_containerView->setGeometry(0, 0, width, y);
  m_animationGroupOpen = false;
  // The stored height starts at -1, so the first layout announces itself. Later ones do so only
  // when the total differs.
  if (y != m_latestContentHeight) {
    m_latestContentHeight = y;
    emit requiredSizeForCompleteContentForWidthChanged();
  }
}

void StylesContentView::noteRequiredSizeChanged() {
  const int before = m_latestContentHeight;
  alignSubViewsAnimated(true, false);
  // The layout has already sent the signal if the total height changed; it is sent here only when
  // it did not, so the container is told in both cases.
  if (m_latestContentHeight == before) emit requiredSizeForCompleteContentForWidthChanged();
}

void StylesContentView::animateSubView(StylesContentViewBaseSubView* view, const QRect& to, double fromAlpha, double toAlpha, bool removeAtEnd) {
  // Ends an earlier animation first, so the start value read below is that animation's end
  // position and m_animations holds one group per entry.
  stopAnimationOfSubView(view);
  auto* group = new QParallelAnimationGroup(this);
  auto* move = new QPropertyAnimation(view, "geometry", group);
  move->setDuration(kAnimationMs);
  move->setStartValue(view->geometry());
  move->setEndValue(to);
  move->setEasingCurve(QEasingCurve::InOutQuad);
  group->addAnimation(move);
  if (fromAlpha >= 0) {
    // An opacity effect only while fading: a composite widget paints slower with one.
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(fromAlpha);
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(kAnimationMs);
    fade->setStartValue(fromAlpha);
    fade->setEndValue(toAlpha);
    group->addAnimation(fade);
  }
  QPointer<StylesContentViewBaseSubView> target(view);
  QPointer<StylesContentView> guard(this);
  connect(group, &QAbstractAnimation::finished, this, [guard, target, group, removeAtEnd] {
    group->deleteLater();
    if (!target) return;
    // Dropped from the map before the entry is deleted, so no key is left pointing to a dead view.
    if (guard) guard->m_animations.remove(target.data());
    if (removeAtEnd) {
      target->teardown();
      target->hide();
      target->deleteLater();
      return;
    }
    // Taking the effect off also deletes it, since the widget owns its graphics effect.
    if (qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect())) target->setGraphicsEffect(nullptr);
  });
  m_animations.insert(view, group);
  group->start();
}

void StylesContentView::stopAnimationOfSubView(StylesContentViewBaseSubView* view) {
  // Taken out of the map first, because jumping to the end below can run the finished handler,
  // which removes the same key. The guarded pointer covers a group that is already gone.
  QPointer<QAbstractAnimation> running = m_animations.take(view);
  if (!running) return;
  // Jump to the end state; a fading-out entry is gone with it.
  running->setCurrentTime(running->totalDuration());
  running->stop();
  if (qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())) view->setGraphicsEffect(nullptr);
  running->deleteLater();
}

bool StylesContentView::hasRunningAnimations() const {
  for (const auto& a : m_animations) {
    if (a && a->state() == QAbstractAnimation::Running) return true;
  }
  return false;
}

void StylesContentView::orderStylesContentViewSubViewToFront(StylesContentViewBaseSubView* view) {
  // Changes only the stacking on screen; the order in m_subviews, and so the layout, stays the
  // same.
  if (view && view->parentWidget() == m_containerView) view->raise();
}

bool StylesContentView::adjustFilterAndDistorterOrderForCurrentlyMovingSubView(StylesContentViewBaseSubView* view, int y) {
  auto* moving = dynamic_cast<StylesContentViewFilterSubView*>(view);
  if (!moving || !moving->filter()) return false;
  const ECRef<ECBaseFilter> f = moving->filter();
  const ECRef<ECBaseObject> o = f->object();
  if (!o) return false;
  const ECObjectList filters = o->filters();
  // Positions in the object's list run opposite to the screen: an entry with a higher index lies
  // further up.
  const int iF = int(filters.indexOf(f));
  for (StylesContentViewBaseSubView* e : std::as_const(m_subviews)) {
    auto* entry = dynamic_cast<StylesContentViewFilterSubView*>(e);
    if (!entry || entry == moving || entry->isCurrentlyMovingByUser() || !entry->filter()) continue;
    const int iG = int(filters.indexOf(entry->filter()));
    const QRect r = entry->geometry();
    // Both bounds are strict, so a pointer exactly on the border between two entries belongs to
    // neither and moves nothing.
    if (!(r.y() < y && y < r.y() + r.height())) continue;
    const double middle = r.y() + r.height() / 2.0;
    // A neighbour with a higher index lies above, so the pointer must reach its upper half; one
    // with a lower index lies below and needs its lower half. With filters A, B, C and B's entry
    // at y = 48 to 88, the middle is 68: dragging A up to y = 60 moves it to index 1 and gives B,
    // A, C. Waiting for the far half keeps the two from swapping back and forth at their border.
    const bool beyond = (iF < iG && y < middle) || (iF > iG && y > middle);
    if (!beyond || iF < 0 || iG < 0) continue;
    // A refused move ends the search and reports that nothing changed.
    if (!o->canMoveFilter(f, iG)) return false;
    o->moveFilter(f, iG);
    return true;
  }
  return false;
}

// --- Sizes and placeholder ------------------------------------------------------------------------------------------

bool StylesContentView::barIsVisible() const { return m_addFilterView && !m_addFilterView->isHidden(); }

QSizeF StylesContentView::requiredSizeForCompleteContentForWidth(int width) const {
  // The answer can make the inspector resize its embedded container, which asks again: that inner call
  // measures what the outer one built.
  if (!m_inSizeQuery) {
    m_inSizeQuery = true;
    // Entries and bar are brought up to date first, since the answer depends on both and may be
    // wanted before any layout. No layout is done here, so new entries stay outside the container
    // until the next one.
    const_cast<StylesContentView*>(this)->rebuildAnimated(false, false, false);
    m_inSizeQuery = false;
  }
  // isHidden is asked rather than isVisible, so the bar counts even while the window around it is
  // not shown. Bar 58, entries 40 and 60 and margins of 2 x 8 give 174; a hidden bar with only a
  // placeholder gives 75 + 16 = 91.
  int sum = barIsVisible() ? StylesContentViewAddFiltersView::barHeight : 0;
  for (StylesContentViewBaseSubView* v : m_subviews) sum = int(sum + v->requiredHeightForWidth(width));
  if (!placeholderString().isEmpty()) sum += kPlaceholderHeight;
  if (sum > 0) sum += 2 * m_margin;
  return QSizeF(BaseContainerContentView::requiredSizeForCompleteContentForWidth(width).width(), sum);
}

QString StylesContentView::placeholderString() const {
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  // The cases are tested in this order so that first() is reached only with exactly one object. An
  // object that has styles gets the base class's text.
  if (selection.isEmpty()) return Localized("_StylesContentView_NoObjectsSelectedPlaceholder");
  if (selection.size() > 1) return Localized("_StylesContentView_MultipleObjectsSelectedPlaceholder");
  if (selection.first() && selection.first()->filters().isEmpty()) return Localized("_StylesContentView_NoStylesPresentPlaceholder");
  return BaseContainerContentView::placeholderString();
}

QRect StylesContentView::rectForPlaceholderString() const {
  QRect r = rect();
  // setTop keeps the lower edge, so the text is centred in what remains: a panel 300 high leaves
  // 242 below the bar.
  if (barIsVisible()) r.setTop(r.top() + StylesContentViewAddFiltersView::barHeight);
  return r;
}

// --- Teardown -------------------------------------------------------------------------------------------------------

void StylesContentView::teardown() {
  if (m_tornDown) return;
  // Set before anything is released, so a rebuild or layout triggered by the steps below returns
  // at once.
  m_tornDown = true;
  DelayedPerform::cancelPreviousPerformRequests(this);
  for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
    if (it.value()) {
      // Stopped where it is instead of being run to its end: reaching the end emits finished,
      // whose handler would remove entries from m_animations during this loop.
      it.value()->stop();
      it.value()->deleteLater();
    }
  }
  m_animations.clear();
  if (StylesContentViewAddFiltersView* bar = m_addFilterView) {
    m_addFilterView = nullptr;
    bar->hide();
    bar->deleteLater();
  }
  // The list is emptied before the entries are torn down, so a call back into the panel from one
  // of them finds no half-dismantled entries.
  const QList<StylesContentViewBaseSubView*> entries = m_subviews;
  m_subviews.clear();
  for (StylesContentViewBaseSubView* v : entries) {
    v->teardown();
    v->hide();
    v->deleteLater();
  }
  m_scrollView = nullptr;
  m_containerView = nullptr;
  flushObservedObjects();
  BaseContainerContentView::teardown();
}

// --- Embedded form --------------------------------------------------------------------------------------------------

QColor EmbeddedNonScrollingStylesContentView::principalBackgroundColor() const {
  // Reaches the entries and the bar through updateBackgroundColorsInSubViews, and varies with the
  // window's active state.
  return ECAppearanceHelper::sharedAppearanceHelper()->emphasizedOpaqueBackgroundColor(WindowAdditions::windowIsInActiveState(this));
}
