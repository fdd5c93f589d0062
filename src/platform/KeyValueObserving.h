#pragma once
// Key-value observation of application and platform objects (core objects use the core's registry).
// A key is a Q_PROPERTY with a NOTIFY signal: Q_PROPERTY(T key READ key WRITE setKey NOTIFY keyChanged).
//
//   observeKey(job, "currentSelectedJob", this, [this] { … });
//   KeyDependencies::declare(controller, "preview", {"printCutMarks", "xCopies"});
//
// Signals carry no old value; an observer that needs it keeps it.

#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <functional>
#include <initializer_list>

/// Calls fn after each change of object's key while both object and context live. A key without a NOTIFY
/// signal is a programming error (asserts in debug builds, warns and answers an invalid connection else).
QMetaObject::Connection observeKey(QObject* object, const char* key, QObject* context, std::function<void()> fn);

class KeyDependencies {
 public:
  /// keyPathsForValuesAffecting…: a change of any source key also announces the dependent key (its NOTIFY
  /// signal is emitted, with the property's current value when the signal takes one argument).
  static void declare(QObject* object, const char* dependentKey, std::initializer_list<const char*> sourceKeys);
};
