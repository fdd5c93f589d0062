// Every creatable class of the registry at once: each writable archived value, set to another value within
// its limits, comes back from copy(), from an archive and, for objects and their styles, from undo and redo
// inside a container; every key a value description names is registered, and every slider's range lies
// inside its property's limits. Tests run with unknown keys fatal, so a mistyped key fails here.

#include "ECArchiveCoder.h"
#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECClassInfo.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "ECValueDescription.h"
#include "TestSupport.h"

#include <QColor>
#include <QJsonDocument>
#include <QtTest>
#include <cmath>

namespace {
namespace K = ValueDescriptionKey;

// Another value of d's type within its limits, or an invalid QVariant for types the sweep does not vary.
QVariant otherValue(const ECPropertyDescriptor& d, const QVariant& current) {
  const auto lo = d.options.minValue, hi = d.options.maxValue;
  auto number = [&](double now) {
    if (lo && hi)
      return std::abs(now - (*lo + (*hi - *lo) * 0.37)) > 1e-9 ? *lo + (*hi - *lo) * 0.37 : *lo + (*hi - *lo) * 0.61;
    if (hi) return now - 1.5 >= *hi ? *hi - 1.5 : std::min(now, *hi) - 1.5;
    return std::max(now, lo.value_or(now)) + 1.5;
  };
  switch (d.type.id()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return number(current.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong: {
      const qint64 now = current.toLongLong();
      qint64 v = lo && hi ? qint64(std::llround(*lo + (*hi - *lo) / 3.0))
                          : (lo ? std::max<qint64>(now, qint64(*lo)) + 1 : now + 1);
      if (hi && !lo) v = std::min<qint64>(now, qint64(*hi)) - 1;
      if (v == now) v = lo && hi && v + 1 <= *hi ? v + 1 : v - 1;
      return d.type.id() == QMetaType::Int ? QVariant(int(v)) : QVariant(v);
    }
    case QMetaType::Bool:
      return !current.toBool();
    case QMetaType::QString:
      return current.toString() + QStringLiteral(" swept");
    case QMetaType::QColor:
      return QColor(12, 140, 96, 200);
    case QMetaType::QPointF:
      return current.toPointF() + QPointF(3, 4);
    case QMetaType::QSizeF:
      return current.toSizeF() + QSizeF(5, 6);
    case QMetaType::QRectF:
      return current.toRectF().adjusted(2, 3, 9, 11);
    default:
      return {};
  }
}

bool sameValue(const QVariant& a, const QVariant& b) {
  if (a.metaType().id() == QMetaType::Double && b.metaType().id() == QMetaType::Double) {
    return qFuzzyCompare(1 + a.toDouble(), 1 + b.toDouble());
  }
  return a == b;
}

ECObjectRef archivedAndRead(const ECObject& object, QString* problem) {
  ECArchiveWriter writer;
  const QByteArray json = QJsonDocument(writer.encodeObject(object)).toJson();
  ECArchiveReader reader(writer.resourceEntries());
  ECObjectRef back = reader.decodeObject(QJsonDocument::fromJson(json).object(), object.classInfo());
  if (reader.failed()) *problem = reader.errorText();
  return reader.failed() ? nullptr : back;
}

// The keys the sweep varies: written to archives, writable, plain values (objects are swept as classes of
// their own).
QList<const ECPropertyDescriptor*> sweptKeys(const ECObject& o) {
  QList<const ECPropertyDescriptor*> out;
  for (const ECPropertyDescriptor* d : o.classInfo().allProperties()) {
    if (!d->has(ECPropertyArchived) || !d->isWritable() || d->has(ECPropertyOwned) || d->has(ECPropertyShared))
      continue;
    if (d->has(ECPropertyReadFromOlderArchives)) continue;
    if (otherValue(*d, d->getter(o)).isValid()) out.append(d);
  }
  return out;
}

// Sets every swept key; answers what each reads back as (setters clamp and normalise), for the keys that changed.
QHash<QString, QVariant> sweep(ECObject& o) {
  QHash<QString, QVariant> before;
  for (const ECPropertyDescriptor* d : sweptKeys(o)) {
    before.insert(d->key, o.valueForKey(d->key));
    o.setValueForKey(d->key, otherValue(*d, o.valueForKey(d->key)));
  }
  QHash<QString, QVariant> changed;
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    const QVariant now = o.valueForKey(it.key());
    if (!sameValue(now, it.value())) changed.insert(it.key(), now);
  }
  return changed;
}

QString differences(const ECObject& o, const QHash<QString, QVariant>& expected, int requiredFlag) {
  QStringList out;
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    const ECPropertyDescriptor* d = o.classInfo().property(it.key());
    if (!d || !d->has(requiredFlag)) continue;
    const QVariant got = o.valueForKey(it.key());
    if (sameValue(got, it.value())) continue;
    QString g, w;
    QDebug(&g).nospace() << got;
    QDebug(&w).nospace() << it.value();
    out << QStringLiteral("%1: %2 instead of %3").arg(it.key(), g, w);
  }
  return out.join(QStringLiteral("; "));
}

// The descriptor a key path ends at, walking the objects it passes through; null for a name not registered.
const ECPropertyDescriptor* descriptorAt(const ECObject& root, const QString& path, QString* problem) {
  const ECObject* at = &root;
  ECObjectRef hold;
  const QStringList parts = path.split(QLatin1Char('.'));
  for (int i = 0; i < parts.size(); ++i) {
    const ECPropertyDescriptor* d = at->classInfo().property(parts[i]);
    if (!d) {
      *problem = QStringLiteral("%1 has no key \"%2\" (of \"%3\")").arg(at->className(), parts[i], path);
      return nullptr;
    }
    if (i == parts.size() - 1) return d;
    hold = ecObjectFromVariant<ECObject>(d->getter(*at));
    if (!hold) {
      *problem = QStringLiteral("\"%1\" of %2 holds no object").arg(parts[i], at->className());
      return nullptr;
    }
    at = hold.get();
  }
  return nullptr;
}

bool isNumber(QMetaType type) {
  switch (type.id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
      return true;
    default:
      return false;
  }
}

void checkDescriptions(const ECObject& owner, const QVariantList& descriptions, QStringList* problems) {
  for (const QVariant& v : descriptions) {
    const QVariantMap d = v.toMap();
    const QString editor = d.value(K::PropertyEditorClassName).toString();
    if (editor.isEmpty()) *problems << QStringLiteral("a description without an editor class");
    const ECObjectRef target = ecObjectFromVariant<ECObject>(d.value(K::ValueTarget));
    const ECObject& on = target ? *target : owner;
    QString problem;
    if (d.contains(K::ValueEnabledKey) && !descriptorAt(on, d.value(K::ValueEnabledKey).toString(), &problem))
      *problems << problem;
    if (d.contains(K::ValueTargetKey)) {
      const ECPropertyDescriptor* p = descriptorAt(on, d.value(K::ValueTargetKey).toString(), &problem);
      if (!p) *problems << problem;
      const bool ranged = editor == QLatin1String("SliderValueEditor") || editor == QLatin1String("NumberValueEditor");
      // An object list's maximum counts its entries; a slider or number field on one would offer it as a value.
      if (p && ranged && !isNumber(p->type)) {
        *problems << QStringLiteral("%1: a %2 on \"%3\", which holds no number")
                         .arg(d.value(K::Identifier).toString(), editor, p->key);
      } else if (p && editor == QLatin1String("SliderValueEditor")) {
        const QString id = d.value(K::Identifier).toString();
        if (p->options.minValue &&
            (!d.contains(K::MinValue) || d.value(K::MinValue).toDouble() < *p->options.minValue - 1e-9)) {
          *problems
              << QStringLiteral("%1: the slider starts below the stored minimum %2").arg(id).arg(*p->options.minValue);
        }
        if (p->options.maxValue &&
            (!d.contains(K::MaxValue) || d.value(K::MaxValue).toDouble() > *p->options.maxValue + 1e-9)) {
          *problems
              << QStringLiteral("%1: the slider ends above the stored maximum %2").arg(id).arg(*p->options.maxValue);
        }
      }
    }
    checkDescriptions(on, d.value(K::GroupValueDescriptionProperties).toList(), problems);
  }
}

}  // namespace

class TestRegistrySweep : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void everyClass_data() {
    QTest::addColumn<QString>("name");
    for (const ECClassInfo* c : ECClassInfo::allClasses()) {
      if (c->canCreate()) QTest::newRow(qPrintable(c->name())) << c->name();
    }
  }
  void everyClass() {
    QFETCH(QString, name);
    const ECClassInfo* info = ECClassInfo::named(name);
    QVERIFY(info);
    const ECObjectRef object = info->create();
    QVERIFY2(object, "the factory made nothing");
    QCOMPARE(&object->classInfo(), info);

    // Objects and styles are swept where users change them: inside a container that records undo.
    ECUndoManager undo;
    const auto container = std::make_shared<ECObjectsContainer>();
    container->setUndoManager(&undo);
    const auto base = std::dynamic_pointer_cast<ECBaseObject>(object);
    const auto filter = std::dynamic_pointer_cast<ECBaseFilter>(object);
    ECRef<ECBaseObject> holder;
    if (base) {
      base->setSize(QSizeF(40, 30));  // a new object has no size yet, which no write gives back
      container->addObject(base);
    } else if (filter) {
      holder = std::make_shared<ECBaseObject>();
      holder->setSize(QSizeF(40, 30));
      container->addObject(holder);
      holder->addFilter(filter);  // a kind that cannot style a plain object stays free-standing
    }
    const bool undoable = base || (holder && filter->object() == holder);
    QHash<QString, QVariant> originals;
    for (const ECPropertyDescriptor* d : sweptKeys(*object)) originals.insert(d->key, object->valueForKey(d->key));
    undo.removeAllActions();

    undo.beginUndoGrouping();
    const QHash<QString, QVariant> set = sweep(*object);
    undo.endUndoGrouping();

    const ECObjectRef copy = object->copy();
    QVERIFY(copy);
    QString wrong = differences(*copy, set, ECPropertyCopied);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("copy: ") + wrong));

    QString problem;
    const ECObjectRef reopened = archivedAndRead(*object, &problem);
    QVERIFY2(reopened, qPrintable(QStringLiteral("the archive could not be read back: ") + problem));
    QCOMPARE(&reopened->classInfo(), info);
    wrong = differences(*reopened, set, ECPropertyArchived);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("archive: ") + wrong));

    if (undoable && !set.isEmpty()) {
      QVERIFY(undo.undo());
      QHash<QString, QVariant> undoneTo;
      for (auto it = set.cbegin(); it != set.cend(); ++it) {
        const ECPropertyDescriptor* d = info->property(it.key());
        if (d->has(ECPropertyUndoable)) undoneTo.insert(it.key(), originals.value(it.key()));
      }
      wrong = differences(*object, undoneTo, ECPropertyUndoable);
      QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("undo: ") + wrong));
      QVERIFY(undo.redo());
      wrong = differences(*object, set, ECPropertyUndoable);
      QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("redo: ") + wrong));
    }

    QStringList problems;
    checkDescriptions(*object, EmbloraTest::valueDescriptionsOf(*object), &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
  }
};

QTEST_MAIN(TestRegistrySweep)
#include "tst_registry_sweep.moc"
