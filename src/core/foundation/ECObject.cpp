#include "ECObject.h"

#include "ECLogging.h"
#include "ECUndoManager.h"

#include <QMutex>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QSet>
#include <algorithm>

bool ecObjectIsKindOf(const ECObject& o, const ECClassInfo& info) { return o.isKindOf(info); }

namespace {
std::atomic<qint64> g_nextIdentity{1};

template <typename T> bool sameStored(const QVariant& a, const QVariant& b) {
  return *static_cast<const T*>(a.constData()) == *static_cast<const T*>(b.constData());
}

// Every write comes here (most of a document's stored values equal the defaults), so the common types are
// compared in place with the operator QVariant's own comparison uses for them, without copies.
bool variantsEqual(const QVariant& a, const QVariant& b) {
  const QMetaType type = a.metaType();
  if (type != b.metaType()) return false;
  switch (type.id()) {
    case QMetaType::Bool: return sameStored<bool>(a, b);
    case QMetaType::Int: return sameStored<int>(a, b);
    case QMetaType::LongLong: return sameStored<qlonglong>(a, b);
    case QMetaType::Double: return sameStored<double>(a, b);
    case QMetaType::Float: return sameStored<float>(a, b);
    case QMetaType::QString: return sameStored<QString>(a, b);
    case QMetaType::QPointF: return sameStored<QPointF>(a, b);
    case QMetaType::QSizeF: return sameStored<QSizeF>(a, b);
    case QMetaType::QRectF: return sameStored<QRectF>(a, b);
    default: break;
  }
  if (type == QMetaType::fromType<ECObjectRef>()) return sameStored<ECObjectRef>(a, b);
  if (type == QMetaType::fromType<ECObjectList>()) return sameStored<ECObjectList>(a, b);
  return a == b;
}
}  // namespace

struct ECObject::Observer {
  ECObject* owner = nullptr;  // valid while not removed: the owner marks every observer removed as it ends
  ECObserverToken token = 0;
  QString keyPath;
  QString firstKey;
  ECObserverCallback userCallback;  // what the observer gave; notifyObservers calls it for a plain key
  bool removed = false;
  // Only key paths have one (a panel observes a few keys of each of thousands of objects).
  struct Path {
    QString rest;
    ECObserverCallback callback;  // what notifyObservers calls
    // The observation on the current intermediate object.
    ECWeak<ECObject> child;
    ECObserverToken childToken = 0;
  };
  std::unique_ptr<Path> path;
  void stopFollowing() const {
    if (!path) return;
    if (auto c = path->child.lock()) c->removeObserver(path->childToken);
  }
};

const ECClassInfo& ECObject::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<ECObject>("ECObject", nullptr).build();
  return *info;
}

ECObject::ECObject() : m_identity(g_nextIdentity.fetch_add(1)) {}

ECObject::~ECObject() {
  teardownSelf();
  // Observers added after a teardown still end here, so no registration outlives its owner unmarked.
  for (auto& o : m_observers) o->removed = true;
}

void ECObject::teardown() { teardownSelf(); }

void ECObject::teardownSelf() {
  if (m_tornDown) return;
  m_tornDown = true;
  removeAllObservers();
}

void ECObject::logUnknownKey(const QString& key) const {
  // Tests run with EMBLORA_STRICT_KEYS=1, so that a mistyped key fails the test that reaches it; read at each
  // call (this is the error path) so that a test of the lenient behaviour can turn it off.
  if (qEnvironmentVariableIntValue("EMBLORA_STRICT_KEYS") == 1) {
    qFatal("unknown key \"%s\" of %s", qPrintable(key), qPrintable(className()));
  }
  static QMutex mutex;
  static QSet<QString> logged;
  const QString id = className() + QLatin1Char('.') + key;
  QMutexLocker locker(&mutex);
  if (logged.contains(id)) return;
  logged.insert(id);
  locker.unlock();
  ECLogging::logFromObject(this, ECLogging::Error, QStringLiteral("unknown key \"%1\"").arg(key));
}

QVariant ECObject::valueForKey(const QString& key) const {
  if (key.contains(QLatin1Char('.'))) return valueForKeyPath(key);
  const ECPropertyDescriptor* d = classInfo().property(key);
  if (!d) {
    logUnknownKey(key);
    return {};
  }
  if (d->has(ECPropertyReadsOtherObjects)) return d->getter(*this);
  auto guard = lockState();
  return d->getter(*this);
}

void ECObject::setValueForKey(const QString& key, const QVariant& value) {
  if (key.contains(QLatin1Char('.'))) {
    setValueForKeyPath(key, value);
    return;
  }
  const ECPropertyDescriptor* d = classInfo().property(key);
  if (!d || !d->isWritable()) {
    logUnknownKey(key);
    return;
  }
  setValue(*d, value, true);
}

void ECObject::setValueForKeyWithoutUndo(const QString& key, const QVariant& value) {
  const ECPropertyDescriptor* d = classInfo().property(key);
  if (!d || !d->isWritable()) {
    logUnknownKey(key);
    return;
  }
  setValue(*d, value, false);
}

bool ECObject::storeValueForKey(const QString& key, const QVariant& value) {
  const ECPropertyDescriptor* d = classInfo().property(key);
  if (!d || !d->setter) return false;
  QVariant converted;
  if (!d->convert(value, &converted)) return false;
  auto guard = lockState();
  d->setter(*this, converted);
  noteStateChange(d->key);
  return true;
}

void ECObject::setValue(const ECPropertyDescriptor& d, const QVariant& value, bool mayRegisterUndo) {
  QVariant converted;
  if (!d.convert(value, &converted)) {
    ECLogging::logFromObject(this, ECLogging::Error,
                             QStringLiteral("value of type %1 ignored for key \"%2\"")
                                 .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "invalid"), d.key));
    return;
  }
  applyConvertedValue(d, converted, mayRegisterUndo);
}

void ECObject::applyConvertedValue(const ECPropertyDescriptor& d, const QVariant& converted, bool mayRegisterUndo) {
  // Dependent values are only announced to observers; computing them (a colour's hash, say) for an
  // object nobody watches is most of what reading a document costs. Those read from other objects are read
  // before the lock is taken.
  QList<QPair<QString, QVariant>> dependentOld;
  const auto readDependents = [&](bool fromOtherObjects) {
    if (m_observers.empty()) return;
    for (const QString& dep : d.options.affects) {
      const ECPropertyDescriptor* dd = classInfo().property(dep);
      if (dd && dd->has(ECPropertyReadsOtherObjects) == fromOtherObjects) dependentOld.append({dep, dd->getter(*this)});
    }
  };
  readDependents(true);
  // The old value is read straight into place under the lock (no temporary to move and destroy): this
  // runs for every value of every object read.
  auto guard = lockState();
  const QVariant oldValue = d.getter(*this);
  if (variantsEqual(oldValue, converted)) return;
  readDependents(false);
  d.setter(*this, converted);
  noteStateChange(d.key);
  guard.unlock();
  if (mayRegisterUndo && d.has(ECPropertyUndoable) && !d.has(ECPropertyViewState)) {
    // The closure is only made when there is a manager to keep it (objects being read have none).
    if (ECUndoManager* manager = undoManagerForRegistration()) {
      ECWeak<ECObject> weakSelf = weak_from_this();
      const QString key = d.key;
      manager->registerUndoWithTarget(
          this,
          [weakSelf, key, oldValue] {
            if (auto self = weakSelf.lock()) self->setValueForKeyWithUndoFromUndo(key, oldValue);
          },
          key);
    }
  }
  const QVariant newValue = d.getter(*this);
  notifyObservers(d.key, oldValue, newValue);
  for (const auto& [dep, old] : std::as_const(dependentOld)) {
    const QVariant now = valueForKey(dep);
    if (!variantsEqual(old, now)) notifyObservers(dep, old, now);
  }
  if (d.has(ECPropertyViewState)) didChangeViewState(d.key);
  didChangeValueForKey(d.key, oldValue, newValue);
}

void ECObject::setValueForKeyWithUndoFromUndo(const QString& key, const QVariant& value) {
  // Undo and redo write through the same path, so the inverse lands on the opposite stack.
  const ECPropertyDescriptor* d = classInfo().property(key);
  if (d && d->setter) setValue(*d, value, true);
}

void ECObject::announceChange(const QString& key, const QVariant& oldValue) {
  {
    auto guard = lockState();
    noteStateChange(key);
  }
  const QVariant newValue = tellObserversOfChange(key, oldValue);
  didChangeValueForKey(key, oldValue, newValue);
}

void ECObject::announceUntoldChange(const QString& key) {
  {
    auto guard = lockState();
    noteStateChange(key);
  }
  didChangeValueForKey(key, QVariant(), QVariant());
}

QVariant ECObject::tellObserversOfChange(const QString& key, const QVariant& oldValue) {
  const QVariant newValue = valueForKey(key);
  notifyObservers(key, oldValue, newValue);
  // The dependents are only told to observers: a group's frame, say, measures every member, and objects
  // built on workers (a group filled one member at a time) have none.
  const ECPropertyDescriptor* d = classInfo().property(key);
  if (d && !m_observers.empty()) {
    // Measured only for someone who hears it: a group's members joining or leaving one at a time would
    // measure all of them each time.
    const auto hears = [this](const QString& dep) {
      return std::any_of(m_observers.begin(), m_observers.end(),
                         [&dep](const auto& o) { return !o->removed && o->firstKey == dep; });
    };
    for (const QString& dep : d->options.affects) {
      if (hears(dep)) notifyObservers(dep, QVariant(), valueForKey(dep));
    }
  }
  return newValue;
}

void ECObject::registerUndo(std::function<void()> undo, const QString& actionName) {
  ECUndoManager* manager = undoManagerForRegistration();
  if (!manager) return;
  manager->registerUndoWithTarget(this, std::move(undo), actionName);
}

void ECObject::didChangeValueForKey(const QString&, const QVariant&, const QVariant&) {}

void ECObject::noteStateChange(const QString& key) {
  static std::atomic<quint64> nextSerial{1};
  m_stateSerial.store(nextSerial.fetch_add(1, std::memory_order_relaxed), std::memory_order_release);
  stateDidChangeForKey(key);
}

QVariant ECObject::valueForKeyPath(const QString& keyPath) const {
  const int dot = keyPath.indexOf(QLatin1Char('.'));
  if (dot < 0) return valueForKey(keyPath);
  const QVariant first = valueForKey(keyPath.left(dot));
  const ECObjectRef child = first.value<ECObjectRef>();
  if (!child) return {};
  return child->valueForKeyPath(keyPath.mid(dot + 1));
}

void ECObject::setValueForKeyPath(const QString& keyPath, const QVariant& value) {
  const int dot = keyPath.indexOf(QLatin1Char('.'));
  if (dot < 0) {
    setValueForKey(keyPath, value);
    return;
  }
  const ECObjectRef child = valueForKey(keyPath.left(dot)).value<ECObjectRef>();
  if (child) child->setValueForKeyPath(keyPath.mid(dot + 1), value);
}

ECObserverToken ECObject::addObserver(const QString& keyOrPath, ECObserverCallback callback, int options) {
  return addObserverRegistration(keyOrPath, std::move(callback), options)->token;
}

std::shared_ptr<ECObject::Observer> ECObject::addObserverRegistration(const QString& keyOrPath, ECObserverCallback callback,
                                                                       int options) {
  auto obs = std::make_shared<Observer>();
  obs->owner = this;
  obs->token = m_nextToken++;
  obs->keyPath = keyOrPath;
  const int dot = keyOrPath.indexOf(QLatin1Char('.'));
  obs->firstKey = dot < 0 ? keyOrPath : keyOrPath.left(dot);
  obs->userCallback = std::move(callback);
  if (dot >= 0 && dot + 1 < keyOrPath.size()) {
    obs->path = std::make_unique<Observer::Path>();
    obs->path->rest = keyOrPath.mid(dot + 1);
    // Follow the intermediate object: re-subscribe whenever it is replaced.
    std::weak_ptr<Observer> weakObs = obs;
    ECObject* self = this;
    auto attach = std::make_shared<std::function<void()>>();
    *attach = [weakObs, self] {
      auto o = weakObs.lock();
      if (!o || o->removed) return;
      o->stopFollowing();
      o->path->child.reset();
      o->path->childToken = 0;
      const ECObjectRef child = self->valueForKey(o->firstKey).value<ECObjectRef>();
      if (!child) return;
      o->path->child = child;
      o->path->childToken = child->addObserver(
          o->path->rest, [weakObs, self](ECObject*, const QString&, const QVariant& oldV, const QVariant& newV) {
            auto o2 = weakObs.lock();
            if (o2 && !o2->removed) o2->userCallback(self, o2->keyPath, oldV, newV);
          });
    };
    (*attach)();
    obs->path->callback = [attach, weakObs, self](ECObject* object, const QString& key, const QVariant& oldV,
                                                  const QVariant& newV) {
      auto o = weakObs.lock();
      if (!o) return;
      if (key == o->firstKey) {
        // The intermediate object changed: compute the path's old and new values around it.
        const ECObjectRef oldChild = oldV.value<ECObjectRef>();
        const QVariant oldPathValue = oldChild ? oldChild->valueForKeyPath(o->path->rest) : QVariant();
        (*attach)();
        const QVariant newPathValue = self->valueForKeyPath(o->keyPath);
        if (!(oldPathValue == newPathValue && oldPathValue.metaType() == newPathValue.metaType())) {
          o->userCallback(object, o->keyPath, oldPathValue, newPathValue);
        }
      }
    };
  }
  m_observers.push_back(obs);
  if (options & ECObservingInitial) obs->userCallback(this, keyOrPath, QVariant(), valueForKeyPath(keyOrPath));
  return obs;
}

void ECObject::endObserverRegistration(Observer& registration) {
  if (!registration.removed) registration.owner->removeObserver(registration.token);
}

bool ECObject::isObserverRegistrationActive(const Observer& registration) { return !registration.removed; }

void ECObject::removeObserver(ECObserverToken token) {
  for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
    if ((*it)->token == token) {
      (*it)->removed = true;
      (*it)->stopFollowing();
      m_observers.erase(it);
      return;
    }
  }
}

void ECObject::removeAllObservers() {
  auto observers = std::move(m_observers);
  m_observers.clear();
  for (auto& o : observers) {
    o->removed = true;
    o->stopFollowing();
  }
}

bool ECObject::hasObservers() const { return !m_observers.empty(); }

bool ECObject::isKeyObserved(const QString& key) const {
  if (m_observers.empty()) return false;
  const ECPropertyDescriptor* d = classInfo().property(key);
  for (const auto& o : m_observers) {
    if (o->removed) continue;
    if (o->firstKey == key || (d && d->options.affects.contains(o->firstKey))) return true;
  }
  return false;
}

void ECObject::notifyObservers(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  if (m_observers.empty()) return;
  const auto snapshot = m_observers;
  for (const auto& o : snapshot) {
    if (o->removed || o->firstKey != key) continue;
    (o->path ? o->path->callback : o->userCallback)(this, key, oldValue, newValue);
  }
}

QVariant ECObject::copyValue(const ECPropertyDescriptor& d, const QVariant& v) {
  if (!d.has(ECPropertyOwned)) return v;
  if (v.metaType() == QMetaType::fromType<ECObjectRef>()) {
    const ECObjectRef o = v.value<ECObjectRef>();
    return QVariant::fromValue(o ? o->copy() : ECObjectRef());
  }
  if (v.metaType() == QMetaType::fromType<ECObjectList>()) {
    ECObjectList out;
    for (const auto& o : v.value<ECObjectList>()) {
      if (o) out.append(o->copy());
    }
    return QVariant::fromValue(out);
  }
  return v;
}

ECObjectRef ECObject::copy() const {
  const ECClassInfo& info = classInfo();
  ECObjectRef target = info.create();
  if (!target) return nullptr;
  {
    auto guard = lockState();
    for (const ECPropertyDescriptor* d : info.allProperties()) {
      if (!d->has(ECPropertyCopied) || !d->setter) continue;
      d->setter(*target, copyValue(*d, d->getter(*this)));
    }
    copyExtraStateInto(*target);
  }
  target->didCopy();
  return target;
}
