#pragma once
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcEmbloraCore)

class ECObject;

/// The engine's log: type 0 information, 1 error, 2 debug. Safe on any thread.
class ECLogging {
 public:
  enum Type { Information = 0, Error = 1, Debug = 2 };
  static void logFromObject(const ECObject* object, int type, const QString& message);
  /// For callers that are not model objects (controllers, the application).
  static void logFromClassName(const QString& className, int type, const QString& message);
};
