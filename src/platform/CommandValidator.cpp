/*
 * Enables or disables the actions of a window by asking the responder chain about the action name
 * stored on each. A menu has its own items checked as it opens; validate() goes through all
 * registered items and is requested by setNeedsValidation(), for instance when the focus moves.
 * forWindow() finds the validator by object name among the direct children of the top-level
 * widget, so it has to be created with that widget.
 */
#include "CommandValidator.h"

#include "EventCycle.h"
#include "ResponderChain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace {
const char* const kActionProperty = "emblora_action";
}

CommandValidator::CommandValidator(QWidget* window) : QObject(window), m_window(window) {
  setObjectName(QStringLiteral("CommandValidator"));
  // The chain starts at the focused widget: with the focus moved (a click on the canvas that selects
  // nothing new), its items answer anew, or their shortcuts stay as the last focus left them.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
      // Either side may be null, as when the focus enters or leaves the application.
      const auto inWindow = [this](const QWidget* w) { return w && m_window && w->window() == m_window; };
      if (inWindow(old) || inWindow(now)) setNeedsValidation();
    });
  }
}

CommandValidator* CommandValidator::forWindow(const QWidget* widget) {
  if (!widget) return nullptr;
  return widget->window()->findChild<CommandValidator*>(QStringLiteral("CommandValidator"), Qt::FindDirectChildrenOnly);
}

QByteArray CommandValidator::actionOfItem(const QAction* item) {
  return item ? item->property(kActionProperty).toByteArray() : QByteArray();
}

// Only registers the item for validation; what happens on triggering is left to the caller, unlike
// addItem().
void CommandValidator::addValidatedItem(QAction* item, const QByteArray& action) {
  if (!item) return;
  item->setProperty(kActionProperty, action);
  m_items.append(item);
}

void CommandValidator::addItem(QAction* item, const QByteArray& action) {
  addValidatedItem(item, action);
  if (!item) return;
  // The guarded pointer makes a trigger after the window's destruction do nothing. The item needs
  // no guard, being the sender of the signal.
  QPointer<QWidget> window = m_window;
  connect(item, &QAction::triggered, this, [window, item, action] {
    if (window) ResponderChain::sendAction(action, item, window);
  });
}

void CommandValidator::validateOnAboutToShow(QMenu* menu) {
  if (!menu) return;
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
}

void CommandValidator::validateMenu(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    // Covers registered actions directly in this menu; a submenu needs its own
    // validateOnAboutToShow().
    if (m_items.contains(a)) validateItem(a);
  }
}

void CommandValidator::validateItem(QAction* item) {
  if (!item || !m_window) return;
  item->setEnabled(ResponderChain::validateAction(actionOfItem(item), item, m_window));
}

void CommandValidator::validate() {
  ++m_passes;
  // The entries are guarded pointers that turn null when their action is deleted, and they are
  // dropped here.
  m_items.removeAll(nullptr);
  // Iterates over a copy, so an item registered while the chain is being asked cannot disturb the
  // loop.
  const QList<QPointer<QAction>> items = m_items;
  for (const auto& item : items) validateItem(item);
  emit validated();
}

void CommandValidator::setNeedsValidation() {
  // The pass is handed to EventCycle, so a caller that needs current states on return has to use
  // validate().
  EventCycle::instance()->runOnceBeforeWaiting(this, "validate", [this] { validate(); });
}
