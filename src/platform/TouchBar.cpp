/*
 * Keeps the items of a bar and mirrors them as widgets in a strip. An item announces a change by
 * its identifier; the strip looks up control and item under it and refreshes just that control,
 * while a new list of identifiers or another bar rebuilds the whole row. Clicks travel the other
 * way, from control to item to its action. Custom views are only lent to the strip, so they must
 * be taken out before its controls are destroyed.
 */
#include "TouchBar.h"

#include "PlatformSettings.h"
#include "UserDefaults.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

// --- Item --------------------------------------------------------------------------------------------------

TouchBarItem::TouchBarItem(const QString& identifier, Kind kind, QObject* parent) : QObject(parent), m_identifier(identifier), m_kind(kind) {}

// m_view is a QPointer, so a view destroyed elsewhere is null here and is not deleted twice.
TouchBarItem::~TouchBarItem() { delete m_view; }

void TouchBarItem::changed() { emit itemChanged(m_identifier); }

void TouchBarItem::setCustomizationLabel(const QString& label) {
  if (label == m_customizationLabel) return;
  m_customizationLabel = label;
  changed();
}

void TouchBarItem::setTitle(const QString& title) {
  if (title == m_title) return;
  m_title = title;
  changed();
}

void TouchBarItem::setImageName(const QString& name) {
  if (name == m_imageName) return;
  m_imageName = name;
  changed();
}

void TouchBarItem::setBezelColor(const QColor& color) {
  if (color == m_bezelColor) return;
  m_bezelColor = color;
  changed();
}

void TouchBarItem::setSegmentLabels(const QStringList& labels) {
  if (labels == m_segmentLabels) return;
  m_segmentLabels = labels;
  changed();
}

// A click on a strip also comes through here; setting the same segment again emits nothing. The
// index is not checked against the labels, and -1 stands for no selection.
void TouchBarItem::setSelectedSegment(int segment) {
  if (segment == m_selectedSegment) return;
  m_selectedSegment = segment;
  changed();
}

// Takes ownership and deletes the former view. The equality test matters beyond saving a signal:
// without it, setting the same view again would delete it and keep a null pointer.
void TouchBarItem::setView(QWidget* view) {
  if (view == m_view) return;
  delete m_view;
  m_view = view;
  changed();
}

void TouchBarItem::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  changed();
}

// A disabled item ignores its trigger whoever calls it, so TouchBar::trigger obeys the enabled
// state just as a click does.
void TouchBarItem::trigger() {
  if (m_enabled && m_action) m_action(this);
}

// --- Bar ---------------------------------------------------------------------------------------------------

TouchBar::TouchBar(QObject* parent) : QObject(parent) {}

// Order counts in the comparison, so the same identifiers rearranged still cause a rebuild.
void TouchBar::setDefaultItemIdentifiers(const QStringList& identifiers) {
  if (identifiers == m_defaultItemIdentifiers) return;
  m_defaultItemIdentifiers = identifiers;
  emit defaultItemIdentifiersChanged();
}

TouchBarItem* TouchBar::itemForIdentifier(const QString& identifier) {
  if (m_items.contains(identifier)) return m_items.value(identifier);
  // An identifier the delegate answered with null is remembered in m_asked and not asked again.
  // Without a delegate nothing is marked, so the items can still be made once one is set.
  if (m_asked.contains(identifier) || !m_delegate) return nullptr;
  // Marked before the call: if the delegate asks for the same identifier while making it, it gets
  // null instead of endless recursion.
  m_asked.insert(identifier);
  TouchBarItem* item = m_delegate->makeItemForIdentifier(this, identifier);
  if (!item) return nullptr;
  // Reparenting hands the item to the bar, which deletes it along with itself.
  item->setParent(this);
  m_items.insert(identifier, item);
  return item;
}

// Makes items not yet made, so the first call may run the delegate for each identifier. Unknown
// ones are left out, and the result can be shorter than the list.
QList<TouchBarItem*> TouchBar::defaultItems() {
  QList<TouchBarItem*> items;
  for (const QString& identifier : m_defaultItemIdentifiers) {
    if (TouchBarItem* item = itemForIdentifier(identifier)) items << item;
  }
  return items;
}

void TouchBar::trigger(const QString& identifier) {
  if (TouchBarItem* item = itemForIdentifier(identifier)) item->trigger();
}

// --- Provider ----------------------------------------------------------------------------------------------

TouchBarProvider::~TouchBarProvider() = default;

// m_made tells "not made yet" from "made, and there is none", so a provider without a bar is asked
// only once.
TouchBar* TouchBarProvider::touchBar() {
  if (!m_made) {
    m_made = true;
    m_touchBar.reset(makeTouchBar());
  }
  return m_touchBar.get();
}

// --- Strip -------------------------------------------------------------------------------------------------

TouchBarStrip::TouchBarStrip(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
  m_layout->setContentsMargins(4, 4, 4, 4);
  m_layout->setSpacing(8);
  setFixedHeight(kHeight);
  // The setting alone decides visibility, here and whenever it changes; a strip without a bar
  // still shows, empty.
  setVisible(isShownBySetting());
  UserDefaults::standardUserDefaults()->observe(PlatformSettings::showTouchBarStrip.key(), this,
                                                [this] { setVisible(isShownBySetting()); });
}

// Must happen before the base destructor runs, which deletes all child widgets and would take the
// items' views with it.
TouchBarStrip::~TouchBarStrip() { releaseHostedViews(); }

bool TouchBarStrip::isShownBySetting() { return PlatformSettings::showTouchBarStrip.boolValue(); }

void TouchBarStrip::setTouchBar(TouchBar* bar) {
  // Stops the old bar's list changes from rebuilding a strip that now shows another bar. If that
  // bar was deleted, m_bar is already null.
  if (m_bar) m_bar->disconnect(this);
  m_bar = bar;
  if (bar) connect(bar, &TouchBar::defaultItemIdentifiersChanged, this, &TouchBarStrip::rebuild);
  rebuild();
}

void TouchBarStrip::releaseHostedViews() {
  // Custom views belong to their items: they leave with the strip's controls, not with the strip.
  for (const auto& view : m_hostedViews) {
    if (view) {
      view->hide();
      view->setParent(nullptr);
    }
  }
  m_hostedViews.clear();
}

void TouchBarStrip::rebuild() {
  // Comes first because the loop below deletes every widget left in the layout; an unparented view
  // has already left it.
  releaseHostedViews();
  while (QLayoutItem* item = m_layout->takeAt(0)) {
    // Spacings and stretches have no widget, and deleting null does nothing.
    delete item->widget();
    delete item;
  }
  m_controls.clear();
  if (!m_bar) return;
  for (TouchBarItem* item : m_bar->defaultItems()) {
    const QString identifier = item->identifier();
    switch (item->kind()) {
      // The continue statements move on to the next item, so spaces and custom views skip the
      // connection and the refresh after the switch.
      case TouchBarItem::Kind::FixedSpaceSmall: m_layout->addSpacing(8); continue;
      case TouchBarItem::Kind::FixedSpaceLarge: m_layout->addSpacing(24); continue;
      case TouchBarItem::Kind::FlexibleSpace: m_layout->addStretch(1); continue;
      case TouchBarItem::Kind::Custom:
        if (QWidget* view = item->view()) {
          // Adding the view makes it a child of the strip, and the stretch of 1 lets it take spare
          // width. It is shown explicitly because releaseHostedViews() hid it at the last rebuild.
          m_layout->addWidget(view, 1);
          view->show();
          m_hostedViews << view;
          m_controls.insert(identifier, view);
        }
        continue;
      case TouchBarItem::Kind::Button: {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        // The control can outlive its item, so the handler holds a guarded pointer and a late
        // click does nothing.
        QPointer<TouchBarItem> guard(item);
        connect(button, &QToolButton::clicked, this, [guard] {
          if (guard) guard->trigger();
        });
        m_layout->addWidget(button);
        m_controls.insert(identifier, button);
        break;
      }
      case TouchBarItem::Kind::Segmented: {
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* group = new QButtonGroup(box);
        group->setExclusive(true);
        for (int i = 0; i < item->segmentLabels().size(); ++i) {
          auto* segment = new QToolButton(box);
          segment->setCheckable(true);
          // The button's id is its index in segmentLabels, which makes the id of a click directly
          // usable as the selected segment.
          group->addButton(segment, i);
          row->addWidget(segment);
        }
        QPointer<TouchBarItem> guard(item);
        connect(group, &QButtonGroup::idClicked, this, [guard](int id) {
          if (!guard) return;
          // Set before the trigger so that the action reads the new segment. Clicking the segment
          // already selected changes nothing but still runs the action.
          guard->setSelectedSegment(id);
          guard->trigger();
        });
        m_layout->addWidget(box);
        m_controls.insert(identifier, box);
        break;
      }
    }
    // The bar keeps its items across rebuilds, so without UniqueConnection each rebuild would add
    // another connection and every change would refresh the control repeatedly.
    connect(item, &TouchBarItem::itemChanged, this, &TouchBarStrip::updateControl, Qt::UniqueConnection);
    updateControl(identifier);
  }
}

void TouchBarStrip::updateControl(const QString& identifier) {
  QWidget* control = m_controls.value(identifier);
  TouchBarItem* item = m_bar ? m_bar->itemForIdentifier(identifier) : nullptr;
  // A change may name an identifier that has no control at the moment, or whose control is gone.
  if (!control || !item) return;
  control->setEnabled(item->isEnabled());
  if (auto* button = qobject_cast<QToolButton*>(control)) {
    button->setText(item->title());
    if (!item->imageName().isEmpty()) button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(item->imageName())));
    // Text wins over the picture: an item with a title shows only the title, even if it also has
    // an image.
    button->setToolButtonStyle(item->title().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    return;
  }
  // Only direct children, in the order rebuild() created them, so position i matches label i.
  const QList<QToolButton*> segments = control->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
  for (int i = 0; i < segments.size(); ++i) {
    // value(i) gives an empty text when there are fewer labels than buttons.
    segments[i]->setText(item->segmentLabels().value(i));
    // The group is exclusive and ignores unchecking its checked button. Going from segment 0 to 2,
    // the call on 0 has no effect, and checking 2 then releases 0. setChecked() does not emit
    // idClicked, so no action runs from here.
    segments[i]->setChecked(i == item->selectedSegment());
  }
}
