// Multiple selection: an edit of the values target reaches every additional target.
#include "BaseValueEditor.h"
#include "OVValues.h"
#include "PropertyEditorView.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cmath>
#include <optional>

namespace {
// Returns storage filled with the first match, or null, so the result lives only as long as the
// caller's map. An Identifier that matches nothing does not end the search: the loop over
// ValueTargetKey still runs.
const QVariantMap* matchingDescription(const QVariantList& list, const ValueEdit& edit, QVariantMap* storage) {
  // The same property of another object carries the same Identifier; without one, the key decides.
  if (!edit.identifier.isEmpty()) {
    for (const QVariant& v : list) {
      const QVariantMap d = v.toMap();
      if (d.value(ValueDescriptionKey::Identifier).toString() == edit.identifier) {
        *storage = d;
        return storage;
      }
    }
  }
  for (const QVariant& v : list) {
    const QVariantMap d = v.toMap();
    if (d.value(ValueDescriptionKey::ValueTargetKey).toString() == edit.key) {
      *storage = d;
      return storage;
    }
  }
  return nullptr;
}

// Bool is left out on purpose of the callers: a Bool delta is not added up as a number. Numeric
// strings do not count either, although QVariant could convert them.
bool isNumber(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// Applies the minimum, then the maximum, then rounding, so the maximum wins if the two limits
// contradict each other. A limit that does not convert to a number is ignored. Halves round away
// from zero: 2.5 becomes 3 and -2.5 becomes -3.
double clampedAndRounded(double v, const QVariantMap& d) {
  bool ok = false;
  if (d.contains(ValueDescriptionKey::MinValue)) {
    const double lo = d.value(ValueDescriptionKey::MinValue).toDouble(&ok);
    if (ok && v < lo) v = lo;
  }
  if (d.contains(ValueDescriptionKey::MaxValue)) {
    const double hi = d.value(ValueDescriptionKey::MaxValue).toDouble(&ok);
    if (ok && v > hi) v = hi;
  }
  if (d.value(ValueDescriptionKey::RoundValue).toBool()) v = std::round(v);
  return v;
}

/// The target's current value moved by delta, or none when the two do not combine.
std::optional<QVariant> applyDelta(const QVariant& current, const QVariant& delta, const QVariantMap& d) {
  if (isNumber(delta)) {
    // A Bool current value is accepted and counts as 0 or 1. The result is stored as a double even
    // when the current value is an integer.
    if (!current.isValid() || !(isNumber(current) || current.metaType().id() == QMetaType::Bool)) return std::nullopt;
    const double v = clampedAndRounded(current.toDouble() + delta.toDouble(), d);
    if (!std::isfinite(v)) return std::nullopt;
    return QVariant(v);
  }
  if (delta.metaType() == QMetaType::fromType<QPointF>() && current.metaType() == QMetaType::fromType<QPointF>()) {
    return QVariant(current.toPointF() + delta.toPointF());
  }
  if (delta.metaType() == QMetaType::fromType<QSizeF>() && current.metaType() == QMetaType::fromType<QSizeF>()) {
    const QSizeF c = current.toSizeF(), r = delta.toSizeF();
    // Sizes stop at zero: a width of 10 with a delta of -15 gives 0, not -5. Only numbers go
    // through the limits of the description.
    return QVariant(QSizeF(qMax<qreal>(0, c.width() + r.width()), qMax<qreal>(0, c.height() + r.height())));
  }
  if (delta.metaType() == QMetaType::fromType<QRectF>() && current.metaType() == QMetaType::fromType<QRectF>()) {
    const QRectF c = current.toRectF(), r = delta.toRectF();
    return QVariant(QRectF(c.x() + r.x(), c.y() + r.y(), qMax<qreal>(0, c.width() + r.width()), qMax<qreal>(0, c.height() + r.height())));
  }
  if (delta.metaType() == QMetaType::fromType<OVVectorValue>() && current.metaType() == QMetaType::fromType<OVVectorValue>()) {
    const OVVectorValue c = current.value<OVVectorValue>(), r = delta.value<OVVectorValue>();
    return QVariant::fromValue(OVVectorValue{c.x + r.x, c.y + r.y, c.z + r.z});
  }
  return std::nullopt;
}
}  // namespace

// An invalid side counts as "nothing yet", so a caller can start from an empty QVariant and keep
// adding. Sizes are not held at zero here as they are in applyDelta, because a delta may well be
// negative.
QVariant PropertyEditorView::sumOfDeltas(const QVariant& a, const QVariant& b) {
  if (!a.isValid()) return b;
  if (!b.isValid()) return a;
  if (isNumber(a) && isNumber(b)) return QVariant(a.toDouble() + b.toDouble());
  if (a.metaType() != b.metaType()) return {};
  if (a.metaType() == QMetaType::fromType<QPointF>()) return QVariant(a.toPointF() + b.toPointF());
  if (a.metaType() == QMetaType::fromType<QSizeF>()) return QVariant(a.toSizeF() + b.toSizeF());
  if (a.metaType() == QMetaType::fromType<QRectF>()) {
    const QRectF x = a.toRectF(), y = b.toRectF();
    return QVariant(QRectF(x.x() + y.x(), x.y() + y.y(), x.width() + y.width(), x.height() + y.height()));
  }
  if (a.metaType() == QMetaType::fromType<OVVectorValue>()) {
    const auto x = a.value<OVVectorValue>(), y = b.value<OVVectorValue>();
    return QVariant::fromValue(OVVectorValue{x.x + y.x, x.y + y.y, x.z + y.z});
  }
  return {};
}

void PropertyEditorView::changeForAdditionalValueTargets(const ValueEdit& edit) {
  // A new session number drops the remembered start values. Session 0 neither reads nor stores
  // any, so each such edit starts from the target's current value.
  if (edit.session != m_session) {
    m_session = edit.session;
    m_sessionBases.clear();
  }
  // Copies: a write may make observers change the selection and call setAdditionalValueTargets.
  const ECObjectList targets = m_additionalTargets;
  const QList<QVariantList> lists = m_additionalDescriptions;
  for (int i = 0; i < targets.size(); ++i) {
    QVariantMap storage;
    // A target with no description list gets an empty one from value(i), finds no match and is
    // skipped.
    const QVariantMap* d = matchingDescription(lists.value(i), edit, &storage);
    if (!d) continue;
    // An object named in the description itself takes precedence over the listed target.
    ECObjectRef object = ecObjectFromVariant<ECObject>(d->value(ValueDescriptionKey::ValueTarget));
    if (!object) object = targets[i];
    if (!object) continue;
    QVariant value = edit.value;
    // Booleans and values without a delta are written as they are.
    const bool deltaUsable = edit.delta.isValid() && edit.delta.metaType().id() != QMetaType::Bool;
    // The flag comes from the additional target's own description, so one edit can shift some
    // targets and set others to the new value.
    if (deltaUsable && d->value(ValueDescriptionKey::UsesDeltaValuesForAdditionalValueTargets).toBool()) {
      QVariant current;
      if (edit.session && m_sessionBases.contains(i)) {
        // Deltas count from the session's start, so they must be added to the start value. With a
        // start of 8 and a MaxValue of 10, a delta of 5 gives 13, held at 10; a later delta of 1
        // gives 9. Adding to the written 10 would give 11, held at 10 again.
        current = m_sessionBases.value(i);
      } else {
        current = edit.byKeyPath ? object->valueForKeyPath(edit.key) : object->valueForKey(edit.key);
        if (edit.session) m_sessionBases.insert(i, current);
      }
      const auto moved = applyDelta(current, edit.delta, *d);
      // When value and delta do not combine, the target keeps its own value; it does not receive
      // the edited one.
      if (!moved) continue;
      value = *moved;
    }
    if (edit.byKeyPath) object->setValueForKeyPath(edit.key, value);
    else object->setValueForKey(edit.key, value);
  }
}
