/*
 * Ties plain callbacks to NOTIFY signals found by property name at run time. observeKey puts a
 * small relay object between signal and callback, and KeyDependencies uses it to let an object
 * observe itself and emit the dependent key's signal. That signal runs the dependent key's own
 * observers, so dependencies can be chained; they must not form a circle, because each step is a
 * direct call.
 */
#include "KeyValueObserving.h"

#include <QLoggingCategory>
#include <QMetaProperty>

Q_LOGGING_CATEGORY(lcEmbloraKvo, "emblora.kvo")

namespace {
// Receives a NOTIFY signal of any signature through its argument-less slot.
class KeyObservationRelay : public QObject {
  Q_OBJECT
 public:
  // As a child of context the relay dies with it, which also ends the connection.
  KeyObservationRelay(QObject* context, std::function<void()> fn) : QObject(context), m_fn(std::move(fn)) {}
 public slots:
  void fire() {
    if (m_fn) m_fn();
  }

 private:
  std::function<void()> m_fn;
};

QMetaMethod notifySignalOf(const QObject* object, const char* key) {
  const QMetaObject* meta = object->metaObject();
  const int index = meta->indexOfProperty(key);
  if (index < 0) {
    qCWarning(lcEmbloraKvo) << meta->className() << "has no property" << key;
    Q_ASSERT_X(false, "observeKey", "unknown key");
    // An invalid method is the sign of failure that both callers test for.
    return {};
  }
  const QMetaProperty property = meta->property(index);
  if (!property.hasNotifySignal()) {
    qCWarning(lcEmbloraKvo) << meta->className() << "property" << key << "has no NOTIFY signal";
    Q_ASSERT_X(false, "observeKey", "key without NOTIFY signal");
    return {};
  }
  return property.notifySignal();
}

void announce(QObject* object, const char* key) {
  const QMetaMethod signal = notifySignalOf(object, key);
  if (!signal.isValid()) return;
  if (signal.parameterCount() == 0) {
    signal.invoke(object, Qt::DirectConnection);
    return;
  }
  QVariant value = object->property(key);
  // The signal receives a bare pointer to the value's data, so the types must be identical;
  // nothing is converted.
  if (signal.parameterCount() == 1 && value.metaType() == signal.parameterMetaType(0)) {
    signal.invoke(object, Qt::DirectConnection, QGenericArgument(value.metaType().name(), value.constData()));
    return;
  }
  qCWarning(lcEmbloraKvo) << object->metaObject()->className() << "cannot announce" << key << "from its dependencies";
}
}  // namespace

QMetaObject::Connection observeKey(QObject* object, const char* key, QObject* context, std::function<void()> fn) {
  if (!object || !context) return {};
  const QMetaMethod signal = notifySignalOf(object, key);
  if (!signal.isValid()) return {};
  auto* relay = new KeyObservationRelay(context, std::move(fn));
  // The context may outlive the object, and the relay would then stay behind without use.
  QObject::connect(object, &QObject::destroyed, relay, &QObject::deleteLater);
  const QMetaMethod slot = relay->metaObject()->method(relay->metaObject()->indexOfSlot("fire()"));
  return QObject::connect(object, signal, relay, slot);
}

void KeyDependencies::declare(QObject* object, const char* dependentKey, std::initializer_list<const char*> sourceKeys) {
  if (!object) return;
  const QByteArray dependent(dependentKey);
  for (const char* source : sourceKeys) {
    // The key is held as a QByteArray because the caller's pointer need not last as long as the
    // connection.
    observeKey(object, source, object, [object, dependent] { announce(object, dependent.constData()); });
  }
}

#include "KeyValueObserving.moc"
