/*
 * Routes a named command to the first object that can carry it out, found through Qt's meta-object
 * system. sendAction and validateAction both go through targetForAction, so the object that
 * decides a command's enabled state is the one that would perform it. The chain is rebuilt for
 * each call.
 */
#include "ResponderChain.h"

#include "Alert.h"
#include "Document.h"
#include "DocumentController.h"

#include <QApplication>
#include <QMetaMethod>
#include <QWidget>

// With a null window the document controller can still answer, so application-wide commands keep a
// target. The walk from the focus stops short of window, which is then appended once.
QList<QObject*> ResponderChain::responders(QWidget* window) {
  QList<QObject*> chain;
  if (window) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == window->window()) {
      for (QWidget* w = focus; w && w != window; w = w->parentWidget()) chain.append(w);
    }
    chain.append(window);
    if (Document* document = Document::documentForWindow(window)) chain.append(document);
  }
  if (DocumentController* controller = DocumentController::sharedDocumentController()) chain.append(controller);
  return chain;
}

QByteArray ResponderChain::slotNameForAction(const QByteArray& action) {
  if (action == "delete") return QByteArrayLiteral("performDelete");
  if (action == "export") return QByteArrayLiteral("performExport");
  return action;
}

bool ResponderChain::respondsToAction(const QObject* object, const QByteArray& action) {
  if (!object || action.isEmpty()) return false;
  // indexOfMethod compares normalized signatures exactly: "copy" is looked up as "copy(QObject*)",
  // so a slot copy() without the parameter does not match.
  const QByteArray signature = QMetaObject::normalizedSignature(slotNameForAction(action) + "(QObject*)");
  const int index = object->metaObject()->indexOfMethod(signature.constData());
  if (index < 0) return false;
  const QMetaMethod method = object->metaObject()->method(index);
  return method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public;
}

QObject* ResponderChain::targetForAction(const QByteArray& action, QWidget* window) {
  for (QObject* responder : responders(window)) {
    if (respondsToAction(responder, action)) return responder;
  }
  return nullptr;
}

bool ResponderChain::sendAction(const QByteArray& action, QObject* sender, QWidget* window) {
  QObject* target = targetForAction(action, window);
  if (!target) {
    beep();
    return false;
  }
  // The direct connection runs the slot before this returns; true says that it was invoked, not
  // what it achieved.
  return QMetaObject::invokeMethod(target, slotNameForAction(action).constData(), Qt::DirectConnection, Q_ARG(QObject*, sender));
}

bool ResponderChain::validateAction(const QByteArray& action, QAction* item, QWidget* window) {
  QObject* target = targetForAction(action, window);
  if (!target) return false;
  if (auto* validations = dynamic_cast<UserInterfaceValidations*>(target)) {
    return validations->validateUserInterfaceItem(action, item).value_or(true);
  }
  return true;
}
