/*
 * Runs a named action on the object held in a QVariant and turns both failures, no usable receiver
 * and an unknown name, into a logged warning and false.
 */
#include "ToolkitActionTarget.h"

#include "ToolkitLogging.h"

#include <QObject>

bool performToolkitAction(const QVariant& target, const QString& action, QObject* sender, const QVariant& argument) {
  QObject* object = target.value<QObject*>();
  // ToolkitActionTarget is no QObject, so this is a cross-cast; a null object gives null too.
  auto* receiver = dynamic_cast<ToolkitActionTarget*>(object);
  if (!receiver) {
    qCWarning(lcToolkit).noquote() << QStringLiteral("No Target for Action found: %1").arg(action);
    return false;
  }
  if (!receiver->performToolkitAction(action, sender, argument)) {
    qCWarning(lcToolkit).noquote() << QStringLiteral("No Action %1 for Target %2 found").arg(action, QString::fromLatin1(object->metaObject()->className()));
    return false;
  }
  return true;
}
