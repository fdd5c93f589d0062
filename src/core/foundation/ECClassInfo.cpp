/*
 * Describes classes at run time: their properties and attributes along the superclass chain, the
 * conversion of loosely typed values to a property's type, and a process-wide registry by name.
 * registerSelf flattens inherited and own properties into one list and index, then enters the
 * class in the registry. Lookups in the registry first run the registration hooks still pending. A
 * read-write lock guards the registry's containers, and a separate recursive mutex guards the
 * running of hooks.
 */
#include "ECClassInfo.h"

#include "ECLogging.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QReadWriteLock>
#include <QRectF>
#include <QScopeGuard>
#include <QSizeF>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {
struct Registry {
  QReadWriteLock lock;
  QHash<QString, const ECClassInfo*> byName;
  QList<const ECClassInfo*> ordered;
  QList<ECClassRegistrationHook> hooks;
};
// Built on first use, so registrations made during static initialisation in other source files
// find it ready.
Registry& registry() {
  static Registry r;
  return r;
}

// Bool counts as a number, so true can become 1 in a double property and numbers can fill a bool
// one.
bool isNumericType(QMetaType t) {
  switch (t.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}
}  // namespace

// On false, out is left untouched. Numeric targets are handled first, even when the input already
// has the right type, because the limits must still be applied.
bool ECPropertyDescriptor::convert(const QVariant& input, QVariant* out) const {
  const QMetaType in = input.metaType();
  const int target = type.id();
  if (isNumericType(type)) {
    if (!isNumericType(in)) {
      if (in.id() == QMetaType::QString) {
        bool ok = false;
        const double d = input.toString().toDouble(&ok);
        if (!ok) return false;
        // The parsed number goes round once more as a double, so text meets the same limits and
        // rounding: "12.6" for an int with maximum 10 gives 10.
        return convert(QVariant(d), out);
      }
      return false;
    }
    // Readers hand over doubles and bools: read in place rather than through QVariant's conversion.
    double d = in.id() == QMetaType::Double ? *static_cast<const double*>(input.constData())
               : in.id() == QMetaType::Bool ? (*static_cast<const bool*>(input.constData()) ? 1.0 : 0.0)
                                            : input.toDouble();
    // NaN compares false with both limits and would slip past them into the rounding below.
    if (!std::isfinite(d)) return false;
    // Decided before the limits are applied, and without rounding: 0.4 is true.
    if (target == QMetaType::Bool) {
      *out = QVariant(d != 0.0);
      return true;
    }
    if (options.minValue && d < *options.minValue) d = *options.minValue;
    if (options.maxValue && d > *options.maxValue) d = *options.maxValue;
    QVariant v(d);
    // Clamped to the range of int before the cast, so 3e9 becomes 2147483647. Halves round away
    // from zero: 2.5 gives 3 and -2.5 gives -3.
    if (target == QMetaType::Int) v = QVariant(int(std::lround(std::clamp(d, double(INT_MIN), double(INT_MAX)))));
    else if (target == QMetaType::LongLong) v = QVariant(qint64(std::llround(d)));
    else if (target == QMetaType::Float) v = QVariant(float(d));
    else if (target != QMetaType::Double) {
      if (!v.convert(type)) return false;
    }
    *out = std::move(v);
    return true;
  }
  if (in == type) {
    // Object values are looked at in place: copies would only count references up and down.
    if (target == QMetaType::fromType<ECObjectList>().id() && options.maxValue) {
      // For a list the maximum is a count of objects, and a negative one counts as zero. Five
      // objects with a maximum of 3 keep the first three.
      const qsizetype most = qsizetype(std::max(0.0, *options.maxValue));
      if (const auto& list = *static_cast<const ECObjectList*>(input.constData()); list.size() > most) {
        *out = QVariant::fromValue(list.mid(0, most));
        return true;
      }
    }
    if (target == QMetaType::fromType<ECObjectRef>().id() && options.objectClass) {
      const ECObjectRef& o = *static_cast<const ECObjectRef*>(input.constData());
      extern bool ecObjectIsKindOf(const ECObject&, const ECClassInfo&);
      // A null reference passes whatever class is required; an object of another class is refused.
      if (o && !ecObjectIsKindOf(*o, *options.objectClass)) return false;
    }
    *out = input;
    return true;
  }
  if (!input.isValid() && target == QMetaType::fromType<ECObjectRef>().id()) {
    *out = QVariant::fromValue(ECObjectRef());
    return true;
  }
  // Lenient conversions that callers rely on: a colour from its name, a string from a number, ...
  if (target == QMetaType::QString && (in.id() == QMetaType::QByteArray || isNumericType(in))) {
    *out = QVariant(input.toString());
    return true;
  }
  if (target == QMetaType::QColor && in.id() == QMetaType::QString) {
    const QColor c = QColor::fromString(input.toString());
    if (!c.isValid()) return false;
    *out = QVariant(c);
    return true;
  }
  if ((target == QMetaType::QPointF && in.id() == QMetaType::QPoint) ||
      (target == QMetaType::QRectF && in.id() == QMetaType::QRect) ||
      (target == QMetaType::QSizeF && in.id() == QMetaType::QSize)) {
    QVariant v = input;
    if (!v.convert(type)) return false;
    *out = v;
    return true;
  }
  return false;
}

ECClassInfo::ECClassInfo(QString name, const ECClassInfo* superclass) : m_name(std::move(name)), m_super(superclass) {}

// A class counts as a subclass of itself. Descriptions are compared by address, not by name.
bool ECClassInfo::isSubclassOf(const ECClassInfo& other) const {
  for (const ECClassInfo* c = this; c; c = c->m_super) {
    if (c == &other) return true;
  }
  return false;
}

// Before registration the walk starts at the class itself, so the nearest declaration of a key
// wins; the index built by registerSelf gives the same answer.
const ECPropertyDescriptor* ECClassInfo::property(const QString& key) const {
  if (m_allBuilt) return m_allIndex.value(key, nullptr);
  for (const ECClassInfo* c = this; c; c = c->m_super) {
    const auto it = c->m_ownIndex.constFind(key);
    if (it != c->m_ownIndex.constEnd()) return &c->m_own[*it];
  }
  return nullptr;
}

const QList<const ECPropertyDescriptor*>& ECClassInfo::allProperties() const {
  // Built once at registration (registerSelf), so concurrent readers never race on it.
  return m_all;
}

QVariant ECClassInfo::attribute(const QString& key) const {
  for (const ECClassInfo* c = this; c; c = c->m_super) {
    const auto it = c->m_attributes.constFind(key);
    if (it != c->m_attributes.constEnd()) return *it;
  }
  return {};
}

// The superclass must have registered first: its finished list is copied here, and it is empty
// until then. The list keeps addresses of elements of m_own, so nothing may move those afterwards.
void ECClassInfo::registerSelf() {
  m_all.clear();
  if (m_super) m_all = m_super->allProperties();
  for (const auto& d : m_own) {
    bool overridden = false;
    for (auto& existing : m_all) {
      if (existing->key == d.key) {
        // Replaced in place, so the key keeps its inherited position: a, b, c with own b and d
        // gives a, own b, c, d.
        existing = &d;
        overridden = true;
      }
    }
    if (!overridden) m_all.append(&d);
  }
  // Every key once, as the walk up the superclasses finds it (a redeclared key replaced its entry above).
  m_allIndex.clear();
  m_allIndex.reserve(m_all.size());
  for (const ECPropertyDescriptor* d : std::as_const(m_all)) m_allIndex.insert(d->key, d);
  m_allBuilt = true;
  Registry& r = registry();
  QWriteLocker locker(&r.lock);
  // Checked before the insert below, so registering a class again does not list it twice.
  if (!r.byName.contains(m_name)) r.ordered.append(this);
  r.byName.insert(m_name, this);
}

const ECClassInfo* ECClassInfo::named(const QString& name) {
  // Must come before the read lock: a hook that registers a class needs the write lock, and would
  // wait forever for this thread's own read lock.
  ECRegisterCoreClasses();
  Registry& r = registry();
  QReadLocker locker(&r.lock);
  return r.byName.value(name, nullptr);
}

QList<const ECClassInfo*> ECClassInfo::allClasses() {
  ECRegisterCoreClasses();
  Registry& r = registry();
  QReadLocker locker(&r.lock);
  // The copy is made under the lock, so callers can walk it without holding the lock.
  return r.ordered;
}

QList<const ECClassInfo*> ECClassInfo::subclassesOf(const ECClassInfo& base) {
  QList<const ECClassInfo*> out;
  for (const ECClassInfo* c : allClasses()) {
    if (c->isSubclassOf(base)) out.append(c);
  }
  return out;
}

namespace {
// Hooks added, and hooks known to have run to their end (-1 before the first registration). Equal counts
// let the many callers of ECRegisterCoreClasses (every lookup by name) return without taking the lock.
std::atomic<int> g_hooksAdded{0};
// -1 differs from a count of zero, so the first call goes on to add the built-in hooks even when
// no other hook exists.
std::atomic<int> g_hooksFinished{-1};
}  // namespace

void ECAddClassRegistrationHook(ECClassRegistrationHook hook) {
  Registry& r = registry();
  QWriteLocker locker(&r.lock);
  if (!r.hooks.contains(hook)) {
    r.hooks.append(hook);
    g_hooksAdded.fetch_add(1, std::memory_order_release);
  }
}

namespace {
// Recursive because a lookup inside a hook re-enters on the same thread. Other threads wait here
// until the running hooks have returned.
std::recursive_mutex& hookMutex() {
  static std::recursive_mutex m;
  return m;
}
}  // namespace

void ECRegisterCoreClasses() {
  if (g_hooksFinished.load(std::memory_order_acquire) == g_hooksAdded.load(std::memory_order_acquire)) return;
  // Hooks may be added later (the application adds its own); each runs once.
  std::lock_guard<std::recursive_mutex> guard(hookMutex());
  static QList<ECClassRegistrationHook> done;
  static int depth = 0;  // hooks look classes up by name, which comes back here
  ++depth;
  const auto publish = qScopeGuard([] {
    // Only the outermost call knows that every hook it ran has finished.
    if (--depth == 0) g_hooksFinished.store(int(done.size()), std::memory_order_release);
  });
  extern void ECRegisterBuiltInClassHooks();
  static std::once_flag builtIns;
  // Done before the pending hooks are collected, so the built-in ones take part in this same pass.
  std::call_once(builtIns, [] { ECRegisterBuiltInClassHooks(); });
  // Collected under the read lock and run after its release, since registering a class takes the
  // write lock.
  QList<ECClassRegistrationHook> pending;
  {
    Registry& r = registry();
    QReadLocker locker(&r.lock);
    for (auto h : r.hooks) {
      if (!done.contains(h)) pending.append(h);
    }
  }
  for (auto h : pending) {
    // Marked before it runs: a lookup inside the hook comes back here, and would otherwise find it
    // pending and start it again without end.
    done.append(h);
    h();
  }
}
