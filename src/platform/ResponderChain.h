#pragma once
// The responder chain: an action (a slot `void name(QObject* sender)`) goes to the first object along
// focus widget → its ancestors → the window → the window's Document → the DocumentController that has the
// slot. Action names are literals in code, never taken from data.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <optional>

class QAction;
class QWidget;

/// Implemented by responders that decide the enabled (and checked) state of the commands they carry.
class UserInterfaceValidations {
 public:
  virtual ~UserInterfaceValidations() = default;
  /// Empty: this responder does not validate the action (it is enabled when the responder has it).
  virtual std::optional<bool> validateUserInterfaceItem(const QByteArray& action, QAction* item) = 0;
};

namespace ResponderChain {
/// The slot an action is carried out by: the action's own name, except for the two that are C++ keywords
/// ("delete" → performDelete, "export" → performExport).
QByteArray slotNameForAction(const QByteArray& action);
/// The chain for window (its focus widget when it is inside window), in order.
QList<QObject*> responders(QWidget* window);
/// Whether object has the action slot.
bool respondsToAction(const QObject* object, const QByteArray& action);
/// The first responder of window's chain that has the action, or null.
QObject* targetForAction(const QByteArray& action, QWidget* window);
/// Performs the action on its target with sender; beeps and answers false when nobody has it.
bool sendAction(const QByteArray& action, QObject* sender, QWidget* window);
/// The enabled state of action for window: the target's answer, enabled when it does not validate, and
/// disabled when nobody has the action.
bool validateAction(const QByteArray& action, QAction* item, QWidget* window);
}  // namespace ResponderChain
