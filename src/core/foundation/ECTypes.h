#pragma once
// Small shared types of the engine: ownership aliases, flags and markers.

#include <QMetaType>
#include <QVariant>
#include <memory>

class ECObject;

template <typename T> using ECRef = std::shared_ptr<T>;
template <typename T> using ECWeak = std::weak_ptr<T>;
using ECObjectRef = ECRef<ECObject>;
using ECObjectList = QList<ECObjectRef>;

/// Modifier keys by meaning; the application maps Qt::KeyboardModifiers to these once.
enum ECModifierFlag : int {
  ECModifierNone = 0,
  ECModifierShift = 1,
  ECModifierCommand = 2,  // the Ctrl key
  ECModifierOption = 4,   // the Alt key
  ECModifierControl = 8,  // the Meta key
};
using ECModifierFlags = int;

/// Insets in points; the order of the fields is the order callers pass them in (i1..i4).
struct ECEdgeInsets {
  float top = 0;
  float bottom = 0;
  float left = 0;
  float right = 0;
  bool operator==(const ECEdgeInsets&) const = default;
};

/// The "no value" marker of pop-up value arrays.
struct ECNullMarker {
  bool operator==(const ECNullMarker&) const { return true; }
};

Q_DECLARE_METATYPE(ECObjectRef)
Q_DECLARE_METATYPE(ECObjectList)
Q_DECLARE_METATYPE(ECNullMarker)
Q_DECLARE_METATYPE(ECEdgeInsets)

inline bool ecIsNullMarker(const QVariant& v) { return v.metaType() == QMetaType::fromType<ECNullMarker>(); }

/// The object held by a QVariant as T, or null.
template <typename T> ECRef<T> ecObjectFromVariant(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<ECObjectRef>()) {
    return std::dynamic_pointer_cast<T>(v.value<ECObjectRef>());
  }
  return nullptr;
}

template <typename T> QVariant ecVariantFromObject(const ECRef<T>& object) {
  return QVariant::fromValue(std::static_pointer_cast<ECObject>(object));
}

template <typename T> QVariant ecVariantFromObjectList(const QList<ECRef<T>>& list) {
  ECObjectList out;
  out.reserve(list.size());
  for (const auto& o : list) out.append(std::static_pointer_cast<ECObject>(o));
  return QVariant::fromValue(out);
}

template <typename T> QList<ECRef<T>> ecObjectListFromVariant(const QVariant& v) {
  QList<ECRef<T>> out;
  if (v.metaType() != QMetaType::fromType<ECObjectList>()) return out;
  for (const auto& o : v.value<ECObjectList>()) {
    if (auto t = std::dynamic_pointer_cast<T>(o)) out.append(t);
  }
  return out;
}
