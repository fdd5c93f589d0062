/*
 * Puts the class name, if there is one, before a message and sends it to one logging category at
 * the severity chosen by the type number.
 */
#include "ECLogging.h"

#include "ECObject.h"

// Information (the change log of documents) is shown only when asked for: QT_LOGGING_RULES="emblora.core.info=true".
Q_LOGGING_CATEGORY(lcEmbloraCore, "emblora.core", QtWarningMsg)

void ECLogging::logFromObject(const ECObject* object, int type, const QString& message) {
  logFromClassName(object ? object->className() : QString(), type, message);
}

void ECLogging::logFromClassName(const QString& className, int type, const QString& message) {
  const QString text = className.isEmpty() ? message : QStringLiteral("%1: %2").arg(className, message);
  switch (type) {
    case Error: qCWarning(lcEmbloraCore).noquote() << text; break;
    case Debug: qCDebug(lcEmbloraCore).noquote() << text; break;
    // Type numbers other than 1 and 2 end up here as information.
    default: qCInfo(lcEmbloraCore).noquote() << text; break;
  }
}
