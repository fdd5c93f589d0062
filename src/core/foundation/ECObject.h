#pragma once
// Base of every model class: key-value access through the class's property registry, observation by key
// and key path, undo registration through the owner's undo manager, deep copies, and a process-wide serial.
//
// Model objects are plain C++ (not QObject) and are held by ECRef. They live on the main thread; a copy()
// is detached and may be made, changed and read on any thread.

#include "ECClassInfo.h"
#include "ECTypes.h"

#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ECUndoManager;

using ECObserverToken = quint64;
/// (object, key or key path as observed, old value, new value)
using ECObserverCallback = std::function<void(ECObject*, const QString&, const QVariant&, const QVariant&)>;
enum ECObservingOption : int { ECObservingNone = 0, ECObservingInitial = 1 };

class ECObject : public std::enable_shared_from_this<ECObject> {
 public:
  ECObject();
  virtual ~ECObject();
  ECObject(const ECObject&) = delete;
  ECObject& operator=(const ECObject&) = delete;

  static const ECClassInfo& staticClassInfo();
  virtual const ECClassInfo& classInfo() const { return staticClassInfo(); }
  QString className() const { return classInfo().name(); }
  bool isKindOf(const ECClassInfo& info) const { return classInfo().isSubclassOf(info); }

  /// A process-wide serial number, never reused.
  qint64 objectIdentity() const { return m_identity; }

  // Key-value access. Unknown keys read as invalid and ignore writes (logged once per class and key).
  QVariant valueForKey(const QString& key) const;
  void setValueForKey(const QString& key, const QVariant& value);
  QVariant valueForKeyPath(const QString& keyPath) const;
  void setValueForKeyPath(const QString& keyPath, const QVariant& value);
  bool hasKey(const QString& key) const { return classInfo().property(key) != nullptr; }
  /// setValueForKey for a caller that already holds the descriptor (one of this object's writable
  /// properties) and a value converted by it: readers skip the lookup and a second conversion.
  void setConvertedValue(const ECPropertyDescriptor& d, const QVariant& converted) { applyConvertedValue(d, converted, true); }

  // Observation. Delivery is synchronous, after the change, on the changing thread. An owner that keeps an
  // observation holds an ECObservation, which removes itself.
  ECObserverToken addObserver(const QString& keyOrPath, ECObserverCallback callback, int options = ECObservingNone);
  void removeObserver(ECObserverToken token);
  void removeAllObservers();
  bool hasObservers() const;
  /// Whether announcing key would reach anyone (its observers or those of the keys it affects), so callers
  /// can skip building an old value nobody reads.
  bool isKeyObserved(const QString& key) const;

  /// Deep, detached copy (see each class). The source may be changed meanwhile by the main thread.
  ECObjectRef copy() const;
  template <typename T> ECRef<T> copyAs() const { return std::dynamic_pointer_cast<T>(copy()); }

  /// Removes observations and releases children; safe to call twice. Owners call it; the destructor too.
  virtual void teardown();

  template <typename T> ECRef<T> sharedAs() { return std::dynamic_pointer_cast<T>(shared_from_this()); }
  template <typename T> ECRef<const T> sharedAs() const { return std::dynamic_pointer_cast<const T>(shared_from_this()); }

  /// Guards the object's state for one setter or one snapshot; copies taken on workers hold it briefly.
  std::unique_lock<std::recursive_mutex> lockState() const { return std::unique_lock<std::recursive_mutex>(m_stateLock); }
  /// Rises (process-wide, so it is never reused) whenever a stored value may have changed: every registry
  /// write, announced or not, and every change announced from outside the registry. Owners key what they
  /// derive from an owned object on it.
  quint64 stateSerial() const { return m_stateSerial.load(std::memory_order_acquire); }

 protected:
  /// The undo manager a write registers with; none for detached objects.
  virtual ECUndoManager* undoManagerForRegistration() const { return nullptr; }
  /// Called after a key's value changed and was announced.
  virtual void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue);
  /// Called after a property marked ECPropertyViewState changed.
  virtual void didChangeViewState(const QString& key) {}
  /// Carries state that the registry does not describe into a fresh copy (called with the source locked).
  virtual void copyExtraStateInto(ECObject& target) const {}
  /// Called on the fresh copy after every property was set.
  virtual void didCopy() {}
  /// Called with the state lock held as soon as key's stored value may have changed (a registry write,
  /// announced or not, or before a change made outside the registry is announced), before any observer
  /// runs: caches derived from the state drop here.
  virtual void stateDidChangeForKey(const QString& key) {}

  /// Announces a change of key made outside setValueForKey (operations such as addFilter).
  void announceChange(const QString& key, const QVariant& oldValue);
  /// announceChange in two halves, for a change whose observers are told once for many such changes (or
  /// not at all when nobody hears): the state change at each (caches drop, didChangeValueForKey runs
  /// without values), then the observers of the key and of those it affects; answers the new value.
  void announceUntoldChange(const QString& key);
  QVariant tellObserversOfChange(const QString& key, const QVariant& oldValue);
  /// Registers an undo closure in undoManagerForRegistration(); nothing when there is none.
  void registerUndo(std::function<void()> undo, const QString& actionName = {});
  /// Writes without undo registration, still announcing. Used by undo closures and archive readers.
  void setValueForKeyWithoutUndo(const QString& key, const QVariant& value);
  /// Stores without undo or announcement (building objects, copies).
  bool storeValueForKey(const QString& key, const QVariant& value);

  void teardownSelf();

 private:
  friend class ECObservation;
  struct Observer;
  std::shared_ptr<Observer> addObserverRegistration(const QString& keyOrPath, ECObserverCallback callback, int options);
  static void endObserverRegistration(Observer& registration);
  static bool isObserverRegistrationActive(const Observer& registration);
  void setValue(const ECPropertyDescriptor& d, const QVariant& value, bool registerUndo);
  void applyConvertedValue(const ECPropertyDescriptor& d, const QVariant& converted, bool registerUndo);
  void setValueForKeyWithUndoFromUndo(const QString& key, const QVariant& value);
  void notifyObservers(const QString& key, const QVariant& oldValue, const QVariant& newValue);
  static QVariant copyValue(const ECPropertyDescriptor& d, const QVariant& v);
  void logUnknownKey(const QString& key) const;
  void noteStateChange(const QString& key);

  qint64 m_identity;
  std::atomic<quint64> m_stateSerial{0};
  mutable std::recursive_mutex m_stateLock;
  std::vector<std::shared_ptr<Observer>> m_observers;
  ECObserverToken m_nextToken = 1;
  bool m_tornDown = false;
};

/// Declares the class-info accessors of a model class (the one macro we allow: two plain declarations).
#define EC_CLASS_INFO                                  \
 public:                                               \
  static const ECClassInfo& staticClassInfo();         \
  const ECClassInfo& classInfo() const override { return staticClassInfo(); }
