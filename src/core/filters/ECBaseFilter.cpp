/*
 * Answers catalogue questions about styles and distorters, keeps the link between a style and the
 * object carrying it, and connects nested parts to their style. Catalogue queries read ECClassInfo
 * attributes; where the answer depends on an object, a throwaway instance is asked. A change to a
 * part climbs through its owners to the filter and on to the carrying object, and undo lookups
 * climb the same way to the object's container. Both climbs need the owners set by
 * ecAdoptStyleParts, which therefore runs when a style is attached, copied or changed.
 */
#include "ECBaseFilter.h"

#include "ECAppearanceHelper.h"
#include "ECColorsContainer.h"
#include "ECBaseObject.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

QString ecFilterText(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }

QColor ecClampedColor(const QColor& color) {
  if (!color.isValid()) return QColor(0, 0, 0, 0);
  float r = 0, g = 0, b = 0, a = 0;
  // Extended RGB is read as it is, so the clamp sees its out-of-range components: a red of 1.4
  // becomes 1 and -0.2 becomes 0. Other colour models are converted first.
  const QColor c = color.spec() == QColor::ExtendedRgb || color.spec() == QColor::Rgb ? color : color.toRgb();
  c.getRgbF(&r, &g, &b, &a);
  // NaN is tested first because std::clamp would pass it through, its comparisons with NaN being
  // false.
  auto clamp01 = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  return QColor::fromRgbF(clamp01(r), clamp01(g), clamp01(b), clamp01(a));
}

QVariantMap ECFilterClassGroup::toVariantMap() const {
  QVariantList list;
  for (const ECClassInfo* c : classes) list.append(QVariant::fromValue(static_cast<const void*>(c)));
  return {{QStringLiteral("classes"), list}, {QStringLiteral("nameKey"), nameKey}};
}

const ECClassInfo& ECBaseFilter::staticClassInfo() {
  using F = ECBaseFilter;
  // Built once, on first use. "isValid" is computed from the carrying object, so no setter
  // announces it; carrierDidChange does.
  static const ECClassInfo* info =
      ECClassBuilder<F>("ECBaseFilter", &ECObject::staticClassInfo())
          .field("enabled", &F::m_enabled, {.defaultValue = true})
          .computed<bool>("isValid", [](const F& f) { return f.isValid(); },
                          {ECPropertyReadOnly | ECPropertyReadsOtherObjects})
          .computed<QString>("displayName", [](const F& f) { return f.displayName(); })
          .computed<QVariantList>("propertyEditDictionaries", [](const F& f) { return f.propertyEditDictionaries(); })
          .build();
  return *info;
}

// --- Class-level queries ----------------------------------------------------------------------------------

bool ECBaseFilter::isFilterClass(const ECClassInfo& info) {
  // Classes that cannot be created are refused, so callers may go on to call create().
  return info.isSubclassOf(staticClassInfo()) && info.canCreate();
}

QList<const ECClassInfo*> ECBaseFilter::allFilterClasses() {
  ECRegisterCoreClasses();
  QList<const ECClassInfo*> out;
  for (const ECClassInfo* c : ECClassInfo::subclassesOf(staticClassInfo())) {
    // A missing attribute reads as 0, so a filter class without a category stays out of the
    // catalogue even though isFilterClass accepts it.
    if (c->canCreate() && c->attribute(QStringLiteral("principalCategory")).toInt() > 0) out.append(c);
  }
  // Category decides first and catalogueOrder second: category 1 with order 20 precedes category 2
  // with order 5. The stable sort leaves full ties in the order subclassesOf gave.
  std::stable_sort(out.begin(), out.end(), [](const ECClassInfo* a, const ECClassInfo* b) {
    const int ca = principalCategory(*a), cb = principalCategory(*b);
    if (ca != cb) return ca < cb;
    return a->attribute(QStringLiteral("catalogueOrder")).toInt() < b->attribute(QStringLiteral("catalogueOrder")).toInt();
  });
  return out;
}

QString ECBaseFilter::displayName(const ECClassInfo& filterClass) {
  const QString key = filterClass.attribute(QStringLiteral("displayNameKey")).toString();
  return key.isEmpty() ? filterClass.name() : ECLocalizedString(key);
}

int ECBaseFilter::principalCategory(const ECClassInfo& filterClass) {
  return filterClass.attribute(QStringLiteral("principalCategory")).toInt();
}

int ECBaseFilter::filterType(const ECClassInfo& filterClass) {
  return filterClass.attribute(QStringLiteral("filterType")).toInt();
}

bool ECBaseFilter::isDistorterClass(const ECClassInfo& filterClass) {
  return principalCategory(filterClass) == ECFilterCategoryDistorters;
}

bool ECBaseFilter::isValidForObject(const ECClassInfo& filterClass, const ECBaseObject* object, QString* reasonString) {
  if (!isFilterClass(filterClass)) {
    if (reasonString) *reasonString = ecFilterText("_Filter_Invalid_NotAStyle");
    return false;
  }
  // validForObject is virtual, so a kind's own rule can only be asked of an instance. The
  // prototype is never attached, and a failed cast answers false without writing a reason.
  const auto prototype = std::dynamic_pointer_cast<ECBaseFilter>(filterClass.create());
  return prototype && prototype->validForObject(object, reasonString);
}

// The prototype is made at the first object that supports the class and reused for the rest. For a
// class that is no filter it stays null and the answer is false; an empty list answers true.
bool ECBaseFilter::suitsEveryObject(const ECClassInfo& filterClass, const QList<ECRef<ECBaseObject>>& objects) {
  std::shared_ptr<ECBaseFilter> prototype;
  return std::all_of(objects.begin(), objects.end(), [&](const ECRef<ECBaseObject>& o) {
    if (!o || !o->supportsFilterClass(filterClass)) return false;
    if (!prototype && isFilterClass(filterClass))
      prototype = std::dynamic_pointer_cast<ECBaseFilter>(filterClass.create());
    return prototype && prototype->validForObject(o.get(), nullptr);
  });
}

QList<const ECClassInfo*> ECBaseFilter::filterClassesForObjects(const QList<ECRef<ECBaseObject>>& objects) {
  QList<const ECClassInfo*> out;
  // Without this exit, all_of would be true for an empty list and every class would be returned.
  if (objects.isEmpty()) return out;
  for (const ECClassInfo* c : allFilterClasses()) {
    const bool all = std::all_of(objects.begin(), objects.end(),
                                 [c](const ECRef<ECBaseObject>& o) { return o && o->supportsFilterClass(*c); });
    if (all) out.append(c);
  }
  return out;
}

// QMap keeps its keys sorted, so walking the result visits categories in ascending order, while
// each group keeps the order of the input. Null entries are dropped.
QMap<int, QList<const ECClassInfo*>> ECBaseFilter::groupedFilterClassesByPrincipalCategory(const QList<const ECClassInfo*>& classes) {
  QMap<int, QList<const ECClassInfo*>> out;
  for (const ECClassInfo* c : classes) {
    if (c) out[principalCategory(*c)].append(c);
  }
  return out;
}

QList<ECFilterClassGroup> ECBaseFilter::groupedFilterClassDictionariesWithCategoryNamesAndOrder(const QList<const ECClassInfo*>& classes) {
  // Sub-groups appear in the order of their first class in the catalogue.
  QList<const ECClassInfo*> sorted;
  for (const ECClassInfo* c : allFilterClasses()) {
    if (classes.contains(c)) sorted.append(c);
  }
  QList<ECFilterClassGroup> out;
  // Holds positions rather than pointers, since appending to out can move the groups already
  // there.
  QHash<QString, int> indexOfGroup;
  for (const ECClassInfo* c : sorted) {
    // Classes without a sub-group key share the entry for the empty key, titled with the category
    // name of the first of them.
    const QString key = c->attribute(QStringLiteral("subGroupKey")).toString();
    auto it = indexOfGroup.find(key);
    if (it == indexOfGroup.end()) {
      it = indexOfGroup.insert(key, int(out.size()));
      out.append({{}, key.isEmpty() ? principalCategoryNameForPrincipalCategory(principalCategory(*c)) : ECLocalizedString(key)});
    }
    out[*it].classes.append(c);
  }
  return out;
}

QString ECBaseFilter::principalCategoryNameForPrincipalCategory(int category) {
  switch (category) {
    case ECFilterCategoryFills: return ecFilterText("_FilterCategory_Fills");
    case ECFilterCategoryStrokes: return ecFilterText("_FilterCategory_Strokes");
    case ECFilterCategoryShadowsAndGlows: return ecFilterText("_FilterCategory_ShadowsAndGlows");
    case ECFilterCategoryShading: return ecFilterText("_FilterCategory_Shading");
    case ECFilterCategoryEffects: return ecFilterText("_FilterCategory_Effects");
    case ECFilterCategoryDistorters: return ecFilterText("_FilterCategory_Distorters");
    default: return {};
  }
}

QImage ECBaseFilter::principalCategoryIconForPrincipalCategory(int category, bool tintedToAppearance) {
  // Unknown categories leave before any painter is opened, so the switch below needs no default.
  if (category < ECFilterCategoryFills || category > ECFilterCategoryDistorters) return {};
  bool dark = false;
  if (tintedToAppearance) dark = ECAppearanceHelper::sharedAppearanceHelper()->generalTint() == 1;
  const QColor ink = dark ? QColor(240, 240, 240) : QColor(0, 0, 0);
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(2, 2);  // drawn on a 16-point grid at twice the density
  const QRectF disc(3, 3, 10, 10);
  switch (category) {
    case ECFilterCategoryFills: p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(disc); break;
    case ECFilterCategoryStrokes: p.setPen(QPen(ink, 2)); p.setBrush(Qt::NoBrush); p.drawEllipse(disc); break;
    case ECFilterCategoryShadowsAndGlows: {
      QColor soft = ink;
      soft.setAlphaF(0.35);
      p.setPen(Qt::NoPen);
      p.setBrush(soft);
      // The soft disc spans 5 to 15 and the ink disc 3 to 11 on both axes, so the shadow shows at
      // the lower right.
      p.drawEllipse(disc.translated(2, 2));
      p.setBrush(ink);
      p.drawEllipse(disc.adjusted(0, 0, -2, -2));
      break;
    }
    case ECFilterCategoryShading: {
      QColor half = ink;
      half.setAlphaF(0.45);
      p.setPen(QPen(ink, 1.2));
      p.setBrush(half);
      p.drawEllipse(disc);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
      // at 90° and sweeping 180° fills the left half.
      p.drawPie(disc, 90 * 16, 180 * 16);
      break;
    }
    case ECFilterCategoryEffects: {
      QPainterPath star;
      // Eight corners, 45° apart, alternate between radius 6.5 and 2, which makes four spikes. For
      // i = 0 the angle is -90°, giving (8, 1.5), the top one because y points down.
      for (int i = 0; i < 8; ++i) {
        const double a = M_PI / 4 * i - M_PI / 2;
        const double r = i % 2 ? 2.0 : 6.5;
        const QPointF pt(8 + r * std::cos(a), 8 + r * std::sin(a));
        i ? star.lineTo(pt) : star.moveTo(pt);
      }
      star.closeSubpath();
      p.fillPath(star, ink);
      break;
    }
    case ECFilterCategoryDistorters: {
      QPainterPath wave(QPointF(2, 8));
      wave.cubicTo(5, 2, 7, 2, 8, 8);
      wave.cubicTo(9, 14, 11, 14, 14, 8);
      p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawPath(wave);
      break;
    }
  }
  p.end();
  // Set only after painting: with the ratio already in place the painter would scale by it in
  // addition to the explicit factor of 2. The 32-pixel image now measures 16 points.
  image.setDevicePixelRatio(2);
  return image;
}

bool ECBaseFilter::areAllFilterClassesOfSameCategory(const QList<const ECClassInfo*>& classes) {
  // An empty list counts as uniform, and first() must not be called on one. Entries must not be
  // null, as they are dereferenced.
  if (classes.isEmpty()) return true;
  const int first = principalCategory(*classes.first());
  return std::all_of(classes.begin(), classes.end(), [first](const ECClassInfo* c) { return principalCategory(*c) == first; });
}

ECRef<ECBaseFilter> ECBaseFilter::filterWithClass(const ECClassInfo& filterClass, const ECBaseObject* object) {
  if (!isFilterClass(filterClass)) return nullptr;
  auto filter = std::dynamic_pointer_cast<ECBaseFilter>(filterClass.create());
  // Adapting only tunes defaults; the new filter stays detached until setObject is called.
  if (filter && object) filter->adaptToObject(object);
  return filter;
}

// --- Instance ---------------------------------------------------------------------------------------------

ECRef<ECBaseObject> ECBaseFilter::object() const {
  // The back reference is kept through undo and redo; it counts only while the object holds this filter.
  auto o = m_object.lock();
  if (!o) return nullptr;
  // The distorter has its own slot outside filters(), so both places are searched before the
  // filter counts as detached.
  if (o->distorter().get() == this) return o;
  for (const auto& f : o->filters()) {
    if (f.get() == this) return o;
  }
  return nullptr;
}

void ECBaseFilter::setObject(ECBaseObject* object) {
  if (object) {
    ecAdoptStyleParts(*this);
    m_object = object->sharedAs<ECBaseObject>();
    // A style added to an object of a document shows its colours in the document's colour list.
    if (const auto container = object->objectsContainerRef()) container->colorsContainer()->adoptColorHandlesOfObject(*this);
  } else {
    m_object.reset();
  }
  // The remembered answer belonged to the previous carrier. It is measured anew only for
  // observers, because that may build the outline. isValid() goes through object(), so it answers
  // true here if the object does not hold this filter yet.
  m_lastValidity.reset();
  if (isKeyObserved(QStringLiteral("isValid"))) m_lastValidity = isValid();
}

QString ECBaseFilter::displayName() const { return displayName(classInfo()); }

bool ECBaseFilter::isValid() const {
  const auto o = object();
  return !o || validForObject(o.get(), nullptr);
}

void ECBaseFilter::carrierDidChange() {
  // With no earlier answer and no observer, the measuring is skipped.
  if (!m_lastValidity && !isKeyObserved(QStringLiteral("isValid"))) return;
  const bool valid = isValid();
  // An empty optional equals neither true nor false, so the first answer after observers arrive is
  // announced too.
  if (valid == m_lastValidity) return;
  // Stored before announcing, so an observer that triggers this method again finds the answer
  // unchanged and stops. If true was stored and the object turns invalid, false is stored and true
  // is reported as the old value.
  m_lastValidity = valid;
  announceChange(QStringLiteral("isValid"), !valid);
}

// A null object is accepted, and reason is written only on refusal. The outline is built only when
// there is no valid mask rectangle, since the test short-circuits.
bool ECBaseFilter::validForObject(const ECBaseObject* object, QString* reason) const {
  if (!object) return true;
  if (isDistorterClass(classInfo()) && !object->supportsDistorter()) {
    if (reason) *reason = ecFilterText("_Filter_Invalid_NoDistorter");
    return false;
  }
  // A background has no mask rectangle but covers the canvas, and takes styles like any other outline.
  if (!object->hasValidMaskRect() && object->localOutlinePath().boundingRect().isEmpty()) {
    if (reason) *reason = ecFilterText("_Filter_Invalid_NoOutline");
    return false;
  }
  return true;
}

QVariantList ECBaseFilter::propertyEditDictionaries() const { return {}; }

// --- Undo and change reports ------------------------------------------------------------------------------

ECUndoManager* ECBaseFilter::styleUndoManager() const {
  const auto o = object();
  // A detached filter, or an object outside any container, yields null instead of failing.
  const auto container = o ? o->objectsContainerRef() : nullptr;
  return container ? container->undoManager() : nullptr;
}

void ECBaseFilter::partDidChange() {
  if (const auto o = object()) o->styleDidChange();
}

void ECBaseFilter::adoptDocumentColorsOf(ECObject& part) const {
  const auto o = object();
  const auto container = o ? o->objectsContainerRef() : nullptr;
  if (container) container->colorsContainer()->adoptColorHandlesOfObject(part);
}

namespace {
bool isOwnedValue(const ECObject& object, const QString& key) {
  // An unknown key has no descriptor and counts as not owned.
  const ECPropertyDescriptor* d = object.classInfo().property(key);
  return d && d->has(ECPropertyOwned);
}
}  // namespace

void ECBaseFilter::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  // Comes first so that a part just assigned has its owner; without one, its later edits would
  // reach neither the undo manager nor the carrying object.
  ecAdoptStyleParts(*this);
  // A new part (a gradient, a step list) may bring colour handles of its own.
  if (isOwnedValue(*this, key)) adoptDocumentColorsOf(*this);
  partDidChange();
}

void ECBaseFilter::didCopy() { ecAdoptStyleParts(*this); }

const ECClassInfo& ECStylePart::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<ECStylePart>("ECStylePart", &ECObject::staticClassInfo()).build();
  return *info;
}

void ECStylePart::setOwner(ECObject* owner) {
  if (owner) {
    // The reference is weak because the owner holds the part, and a strong one back would keep
    // both alive. The owner must already be managed by a shared_ptr, otherwise weak_from_this()
    // yields an empty reference.
    m_owner = owner->weak_from_this();
  } else {
    m_owner.reset();
  }
}

ECUndoManager* ECStylePart::styleUndoManager() const {
  // Climbs one owner per call until a filter answers from its object's container. A missing owner,
  // or one that is neither filter nor part, ends the search with null.
  const auto o = owner();
  if (auto f = std::dynamic_pointer_cast<ECBaseFilter>(o)) return f->styleUndoManager();
  if (auto p = std::dynamic_pointer_cast<ECStylePart>(o)) return p->styleUndoManager();
  return nullptr;
}

void ECStylePart::partDidChange() {
  const auto o = owner();
  // A filter ends the climb by telling its object; a part passes the report on to its own owner.
  if (auto f = std::dynamic_pointer_cast<ECBaseFilter>(o)) f->partDidChange();
  if (auto p = std::dynamic_pointer_cast<ECStylePart>(o)) p->partDidChange();
}

ECRef<ECBaseFilter> ECStylePart::owningFilter() const {
  ECRef<ECObject> o = owner();
  // Parts nest a few levels (filter → gradient → step); the bound stops a corrupted owner loop.
  for (int depth = 0; o && depth < ECLimits::maxNestingDepth; ++depth) {
    if (auto f = std::dynamic_pointer_cast<ECBaseFilter>(o)) return f;
    // For a gradient step, the first round finds the gradient and moves on to its owner, and the
    // second returns the filter.
    const auto part = std::dynamic_pointer_cast<ECStylePart>(o);
    o = part ? part->owner() : nullptr;
  }
  return nullptr;
}

void ECStylePart::didChangeValueForKey(const QString& key, const QVariant&, const QVariant&) {
  ecAdoptStyleParts(*this);
  if (isOwnedValue(*this, key)) {
    // Only this part is handed over, not the whole filter, as its new child is the only source of
    // new colour handles.
    if (const auto filter = owningFilter()) filter->adoptDocumentColorsOf(*this);
  }
  partDidChange();
}

void ECStylePart::didCopy() { ecAdoptStyleParts(*this); }

void ecAdoptStyleParts(ECObject& owner) {
  // Runs on every change of a style: a single part is looked at in place, without a list around it.
  const auto adopt = [&owner](const ECObjectRef& p) {
    if (auto* part = dynamic_cast<ECStylePart*>(p.get())) {
      // A part that already has the right owner is skipped together with everything below it,
      // which keeps repeated calls cheap. Changes deeper down are adopted by the part they happen
      // in, through its own didChangeValueForKey.
      if (part->owner().get() != &owner) {
        part->setOwner(&owner);
        ecAdoptStyleParts(*part);
      }
    }
  };
  for (const ECPropertyDescriptor* d : owner.classInfo().allProperties()) {
    // Parts that are merely referenced keep their real owner; adopting them would send their
    // reports to the wrong style.
    if (!d->has(ECPropertyOwned)) continue;
    const QVariant v = d->getter(owner);
    // The exact type match is what permits the cast of constData() below, and v stays alive while
    // the reference is used.
    if (v.metaType() == QMetaType::fromType<ECObjectRef>()) {
      adopt(*static_cast<const ECObjectRef*>(v.constData()));
    } else if (v.metaType() == QMetaType::fromType<ECObjectList>()) {
      const ECObjectList parts = v.value<ECObjectList>();
      for (const auto& p : parts) adopt(p);
    }
  }
}
