#pragma once
// Receivers of actions named in descriptions ("Action" of buttons, "action" of pop-up action items).
// A name resolves only through the receiver's own closed list; unknown names are logged and ignored.

#include <QString>
#include <QVariant>

class QObject;

class ToolkitActionTarget {
 public:
  virtual ~ToolkitActionTarget() = default;
  /// Performs the named action; false when the receiver has no action of that name.
  /// sender: the control that fired (a PropertyEditorViewButton or the editor of a pop-up).
  virtual bool performToolkitAction(const QString& action, QObject* sender, const QVariant& argument) = 0;
};

/// Resolves target (a QObject* in a QVariant) and performs action; logs unknown targets and names.
/// Answers whether an action ran.
bool performToolkitAction(const QVariant& target, const QString& action, QObject* sender, const QVariant& argument);
