/*
 * Keeps a preset's container in step with its values: a changed value leads to
 * didChangeValueForKey, which calls rebuild, which empties the container and lets the subclass
 * fill it again. The points of interest are made anew in the same pass. A click on a marker
 * travels the other way, from the overlay through the preset to its delegate, and a chosen symbol
 * comes back as an ordinary write of the "clipartPath" key. The container object itself stays the
 * same throughout, so views may hold on to it.
 */
#include "ECBaseConfigurableObjectsContainerPreset.h"

#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECObjectsContainer.h"
#include "ECValueDescription.h"

#include <cmath>

namespace {
// Stricter than a mere check for content: both sides must be above zero, so a flat line is refused
// as a symbol.
bool isUsableSymbol(const QPainterPath& path) {
  if (path.isEmpty()) return false;
  const QRectF r = path.boundingRect();
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
         r.width() > 0 && r.height() > 0;
}

// The editor text of a key: "_Preset_<key>".
QByteArray textKeyFor(const QString& key) { return QByteArrayLiteral("_Preset_") + key.toLatin1(); }
}  // namespace

const ECClassInfo& ECBaseConfigurableObjectsContainerPreset::staticClassInfo() {
  using C = ECBaseConfigurableObjectsContainerPreset;
  static const ECClassInfo* info =
      ECClassBuilder<C>("ECBaseConfigurableObjectsContainerPreset", &ECObject::staticClassInfo())
          .accessor<QPainterPath>(
              "clipartPath", [](const C& o) { return o.m_clipartPath; },
              [](C& o, const QPainterPath& p) {
                // An unusable path leaves the previous symbol in place, so the design does not
                // lose its picture.
                if (isUsableSymbol(p)) o.m_clipartPath = p;
              })
          .build();
  return *info;
}

ECBaseConfigurableObjectsContainerPreset::ECBaseConfigurableObjectsContainerPreset()
    : m_container(std::make_shared<ECObjectsContainer>()) {}

ECBaseConfigurableObjectsContainerPreset::~ECBaseConfigurableObjectsContainerPreset() {
  if (m_container) m_container->teardown();
}

QList<const ECClassInfo*> ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses() {
  // The list below comes from the class registry, so the classes have to be registered before it
  // is asked.
  ECRegisterCoreClasses();
  QList<const ECClassInfo*> classes;
  for (const ECClassInfo* info : ECClassInfo::subclassesOf(staticClassInfo()))
    if (info->canCreate()) classes << info;
  return classes;
}

ECRef<ECBaseConfigurableObjectsContainerPreset> ECBaseConfigurableObjectsContainerPreset::createPreset(
    const ECClassInfo& presetClass) {
  // Checked before creation, so no object of a foreign class is made just to be thrown away.
  if (!presetClass.isSubclassOf(staticClassInfo())) return nullptr;
  return std::dynamic_pointer_cast<ECBaseConfigurableObjectsContainerPreset>(presetClass.create());
}

void ECBaseConfigurableObjectsContainerPreset::rebuild() {
  // Building may itself lead back here; the flag turns such a nested call into nothing instead of
  // emptying a half-built container.
  if (m_rebuilding) return;
  m_rebuilding = true;
  ECObjectsContainer& container = *m_container;
  // A copy of the list, so removal does not change what is being walked.
  const ECBaseObjectList old = container.objects();
  if (!old.isEmpty()) container.removeObjects(old);
  // Has to follow the removal, because subclasses only add objects and would otherwise stack a
  // second design on the first.
  buildDesign(container);
  m_points = makePointsOfInterest();
  m_rebuilding = false;
}

void ECBaseConfigurableObjectsContainerPreset::didChangeValueForKey(const QString& key, const QVariant& oldValue,
                                                                    const QVariant& newValue) {
  ECObject::didChangeValueForKey(key, oldValue, newValue);
  rebuild();
}

void ECBaseConfigurableObjectsContainerPreset::addPointsOfInterestToCanvasRootLayer(ECCanvasRootLayer* layer) {
  if (!layer) return;
  // The layer may outlive the preset, so the handler holds a weak reference and does nothing once
  // the preset is gone.
  const ECWeak<ECBaseConfigurableObjectsContainerPreset> weak = sharedAs<ECBaseConfigurableObjectsContainerPreset>();
  for (int i = 0; i < m_points.size(); ++i) {
    auto overlay =
        std::make_shared<ECCanvasPointOfInterestCustomOverlayLayer>(m_points[i]->pointInCanvas(), i, QSizeF(28, 28));
    // The marker carries an index, not the point, because each rebuild replaces m_points. The
    // index is looked up at click time and checked against the current list.
    overlay->setClickHandler([weak](const QVariant& userData) {
      const auto preset = weak.lock();
      const int index = userData.toInt();
      if (preset && index >= 0 && index < preset->m_points.size())
        preset->pointOfInterestClicked(preset->m_points[index]);
    });
    layer->addCustomOverlayLayer(overlay);
  }
}

void ECBaseConfigurableObjectsContainerPreset::pointOfInterestClicked(const ECPresetPointOfInterestRef& point) {
  if (!m_delegate || !point) return;
  // A clip-art point is clicked like any other (the delegate remembers it) and then asks for a symbol.
  m_delegate->configurableObjectsContainerPresetPointOfInterestHasBeenClicked(this, point);
  // The delegate is tested again since the call above may have cleared it through setDelegate.
  if (point->requestsClipart() && m_delegate) m_delegate->configurableObjectsContainerPresetRequestsClipart(this);
}

QVariantList ECBaseConfigurableObjectsContainerPreset::propertyEditDictionariesForPointOfInterest(
    const ECPresetPointOfInterestRef& point) const {
  QVariantList descriptions;
  if (!point) return descriptions;
  // Counts down by ten per described key: the first gets 990, the second 980. Keys that the class
  // doesn't know are skipped and use up no step.
  int order = 1000;
  for (const QString& key : point->keys()) {
    const ECPropertyDescriptor* d = classInfo().property(key);
    if (!d) continue;
    // The key "name" gives the text key "_Preset_name".
    const QByteArray textKey = textKeyFor(key);
    order -= 10;  // the editor shows higher orders first
    const QMetaType type = d->type;
    if (type == QMetaType::fromType<QString>())
      descriptions << ECValueDescription::string(*this, key, order, textKey.constData()).target(*this);
    else if (type == QMetaType::fromType<QColor>())
      descriptions << ECValueDescription::color(*this, key, order, textKey.constData()).target(*this);
    else if (type == QMetaType::fromType<bool>())
      descriptions << ECValueDescription::boolean(*this, key, order, textKey.constData()).target(*this);
    else
      descriptions << ECValueDescription::slider(*this, key, order, textKey.constData()).target(*this);
  }
  return descriptions;
}

// Goes through the key rather than the member, so that the change notice arrives and the design is
// rebuilt.
void ECBaseConfigurableObjectsContainerPreset::delegateDidSelectClipart(const QPainterPath& path) {
  if (isUsableSymbol(path)) setValueForKey(QStringLiteral("clipartPath"), QVariant::fromValue(path));
}
