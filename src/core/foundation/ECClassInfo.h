#pragma once
// The closed class registry and the property descriptors every model class declares once.
//
// A class declares its properties in its staticClassInfo() with ECClassBuilder; value access by key,
// observation, undo, the archive, copy() and the property editor all walk these descriptors.

#include "ECTypes.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <type_traits>

class ECClassInfo;

enum ECPropertyFlag : int {
  ECPropertyArchived = 1 << 0,   // written to and read from archives
  ECPropertyUndoable = 1 << 1,   // a write through a container registers undo
  ECPropertyReadOnly = 1 << 2,   // no setter: computed or changed only by operations
  ECPropertyCopied = 1 << 3,     // copy() carries the value over
  ECPropertyViewState = 1 << 4,  // saved but not undoable; reported as "needs saving"
  ECPropertyShared = 1 << 5,     // an object value that copy() keeps as a reference (labels, patterns)
  ECPropertyOwned = 1 << 6,      // an object value (or list) that belongs to this object: copied deeply
  ECPropertyReadFromOlderArchives =
      1 << 7,                        // read from archives written before the value moved elsewhere; never written
  ECPropertyInert = 1 << 8,          // changing it never changes the picture
  ECPropertyPlacesOutline = 1 << 9,  // moves the outline without reshaping it
  // computed from other objects, which it reads under their own locks: read without this object's lock, whose
  // holder would otherwise take theirs after it, the reverse of copying and archiving an owner (owner, then part)
  ECPropertyReadsOtherObjects = 1 << 10,
  ECPropertyStandard = ECPropertyArchived | ECPropertyUndoable | ECPropertyCopied,
};

struct ECPropertyOptions {
  int flags = ECPropertyStandard;
  std::optional<double> minValue;
  /// Numbers are clamped to it; object lists keep at most this many entries (later ones are dropped).
  std::optional<double> maxValue;
  QVariant defaultValue;
  /// Further keys whose value depends on this one; they are announced with it.
  QStringList affects;
  /// For object values: the class the value must be of (checked on write and when reading archives).
  const ECClassInfo* objectClass = nullptr;
};

struct ECPropertyDescriptor {
  QString key;
  QMetaType type;
  ECPropertyOptions options;
  std::function<QVariant(const ECObject&)> getter;
  /// Stores the value, already converted and clamped; null for read-only keys.
  std::function<void(ECObject&, const QVariant&)> setter;

  bool has(int flag) const { return (options.flags & flag) != 0; }
  bool isWritable() const { return setter && !has(ECPropertyReadOnly); }
  /// Converts any acceptable input to this property's type, clamping numbers. False: unusable input.
  bool convert(const QVariant& input, QVariant* out) const;
};

class ECClassInfo {
 public:
  using Factory = std::function<ECObjectRef()>;

  ECClassInfo(QString name, const ECClassInfo* superclass);

  const QString& name() const { return m_name; }
  const ECClassInfo* superclass() const { return m_super; }
  bool isSubclassOf(const ECClassInfo& other) const;
  bool canCreate() const { return bool(m_factory); }
  /// A new free-standing instance, or null for abstract classes.
  ECObjectRef create() const { return m_factory ? m_factory() : nullptr; }

  /// The descriptor for key, searching the superclasses; null when unknown.
  const ECPropertyDescriptor* property(const QString& key) const;
  /// Every property, superclasses' first, in declaration order.
  const QList<const ECPropertyDescriptor*>& allProperties() const;

  /// Class-level queries (a filter's category, a job's file extension, ...), inherited.
  QVariant attribute(const QString& key) const;

  /// Registered classes only; unknown names answer null. Safe from any thread after start-up.
  static const ECClassInfo* named(const QString& name);
  static QList<const ECClassInfo*> allClasses();
  /// Registered subclasses of base (base included when concrete), in registration order.
  static QList<const ECClassInfo*> subclassesOf(const ECClassInfo& base);

 private:
  template <class C> friend class ECClassBuilder;
  void registerSelf();

  QString m_name;
  const ECClassInfo* m_super = nullptr;
  Factory m_factory;
  QList<ECPropertyDescriptor> m_own;
  QHash<QString, int> m_ownIndex;
  QVariantMap m_attributes;
  mutable QList<const ECPropertyDescriptor*> m_all;
  // Key → descriptor over the whole chain: one lookup per property() instead of one per class.
  QHash<QString, const ECPropertyDescriptor*> m_allIndex;
  mutable bool m_allBuilt = false;
};

/// Registers the engine's classes (idempotent). Called by ECClassInfo::named and by each entry point.
void ECRegisterCoreClasses();
/// Folders register their classes through a hook that ECRegisterCoreClasses runs once.
using ECClassRegistrationHook = void (*)();
void ECAddClassRegistrationHook(ECClassRegistrationHook hook);

/// value as a QVariant: the kinds QVariant holds directly are built by their own constructors, which cost
/// far less than the generic path (every read of a value, announced or compared, comes here).
template <typename T> QVariant ecVariantOf(const T& value) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, qlonglong> ||
                std::is_same_v<T, double> || std::is_same_v<T, float> || std::is_same_v<T, QString>) {
    return QVariant(value);
  } else {
    return QVariant::fromValue(value);
  }
}

template <class C> class ECClassBuilder {
 public:
  ECClassBuilder(const char* name, const ECClassInfo* superclass) : m_info(new ECClassInfo(QString::fromLatin1(name), superclass)) {}

  ECClassBuilder& factory(ECClassInfo::Factory f) {
    m_info->m_factory = std::move(f);
    return *this;
  }

  /// A value stored in a data member.
  template <typename T> ECClassBuilder& field(const char* key, T C::*member, ECPropertyOptions options = {}) {
    ECPropertyDescriptor d;
    d.key = QString::fromLatin1(key);
    d.type = QMetaType::fromType<T>();
    d.options = std::move(options);
    d.getter = [member](const ECObject& o) { return ecVariantOf(static_cast<const C&>(o).*member); };
    if (!(d.options.flags & ECPropertyReadOnly)) {
      d.setter = [member](ECObject& o, const QVariant& v) { static_cast<C&>(o).*member = v.value<T>(); };
    }
    return add(std::move(d));
  }

  /// A value behind a getter and a raw store function (the store does no undo or notification).
  template <typename T>
  ECClassBuilder& accessor(const char* key, std::function<T(const C&)> get, std::function<void(C&, const T&)> set,
                           ECPropertyOptions options = {}) {
    ECPropertyDescriptor d;
    d.key = QString::fromLatin1(key);
    d.type = QMetaType::fromType<T>();
    d.options = std::move(options);
    d.getter = [get](const ECObject& o) { return ecVariantOf(get(static_cast<const C&>(o))); };
    if (set) {
      d.setter = [set](ECObject& o, const QVariant& v) { set(static_cast<C&>(o), v.value<T>()); };
    } else {
      d.options.flags |= ECPropertyReadOnly;
      d.options.flags &= ~(ECPropertyArchived | ECPropertyUndoable | ECPropertyCopied);
    }
    return add(std::move(d));
  }

  /// A read-only value computed from others; announce it through the sources' "affects". Of the options'
  /// flags only those that describe the value (inert, placing) apply.
  template <typename T>
  ECClassBuilder& computed(const char* key, std::function<T(const C&)> get,
                           ECPropertyOptions options = {ECPropertyReadOnly}) {
    return accessor<T>(key, std::move(get), nullptr, std::move(options));
  }

  ECClassBuilder& attribute(const char* key, const QVariant& value) {
    m_info->m_attributes.insert(QString::fromLatin1(key), value);
    return *this;
  }

  /// Finishes and registers the class. The info lives for the whole process.
  const ECClassInfo* build() {
    m_info->registerSelf();
    return m_info;
  }

 private:
  ECClassBuilder& add(ECPropertyDescriptor d) {
    m_info->m_ownIndex.insert(d.key, int(m_info->m_own.size()));
    m_info->m_own.append(std::move(d));
    return *this;
  }
  ECClassInfo* m_info;
};
