#pragma once
// Configurable presets: finished designs whose texts, colours and sizes the user sets through a few points
// of interest before turning the design into a document.
//
// - Every preset class is registered under its own name with a factory; allAvailablePresetClasses lists the
//   creatable ones in registration order, which is the order the start-up window shows them in.
// - A preset's values are registered properties of its class, so value descriptions read their limits from
//   the registry and the property editor writes them on the preset by key. Every write rebuilds the design
//   inside the same objectsContainer (main thread); renderers on other threads take copies first.
// - A point of interest names the keys it edits; a clip-art point also asks the delegate for a symbol,
//   which comes back through delegateDidSelectClipart. Each design starts with a symbol drawn from shapes.

#include "ECObject.h"

#include <QPainterPath>
#include <QPointF>
#include <QStringList>
#include <QVariantList>

class ECCanvasRootLayer;
class ECObjectsContainer;
class ECBaseConfigurableObjectsContainerPreset;

class ECBaseConfigurableObjectsContainerPresetPointOfInterest {
 public:
  ECBaseConfigurableObjectsContainerPresetPointOfInterest(QString identifier, const QPointF& pointInCanvas,
                                                          QStringList keys, bool requestsClipart = false)
      : m_identifier(std::move(identifier)),
        m_point(pointInCanvas),
        m_keys(std::move(keys)),
        m_requestsClipart(requestsClipart) {}
  const QString& identifier() const { return m_identifier; }
  /// Canvas coordinates, y down.
  QPointF pointInCanvas() const { return m_point; }
  /// The preset's keys this point edits, in editor order.
  const QStringList& keys() const { return m_keys; }
  bool requestsClipart() const { return m_requestsClipart; }

 private:
  QString m_identifier;
  QPointF m_point;
  QStringList m_keys;
  bool m_requestsClipart;
};
using ECPresetPointOfInterestRef = ECRef<ECBaseConfigurableObjectsContainerPresetPointOfInterest>;

class ECBaseConfigurableObjectsContainerPresetDelegate {
 public:
  virtual ~ECBaseConfigurableObjectsContainerPresetDelegate() = default;
  virtual void configurableObjectsContainerPresetPointOfInterestHasBeenClicked(
      ECBaseConfigurableObjectsContainerPreset* preset, const ECPresetPointOfInterestRef& point) = 0;
  virtual void configurableObjectsContainerPresetRequestsClipart(ECBaseConfigurableObjectsContainerPreset* preset) = 0;
};

class ECBaseConfigurableObjectsContainerPreset : public ECObject {
  EC_CLASS_INFO
 public:
  ECBaseConfigurableObjectsContainerPreset();
  ~ECBaseConfigurableObjectsContainerPreset() override;

  /// The creatable preset classes, in registration order.
  static QList<const ECClassInfo*> allAvailablePresetClasses();
  /// A new preset of that class in its default configuration; null for a class that is no preset.
  static ECRef<ECBaseConfigurableObjectsContainerPreset> createPreset(const ECClassInfo& presetClass);

  virtual QString categoryName() const = 0;
  virtual QString subCategoryName() const = 0;
  virtual QString title() const = 0;

  /// The design; the same container for the preset's life.
  ECRef<ECObjectsContainer> objectsContainer() const { return m_container; }
  void setDelegate(ECBaseConfigurableObjectsContainerPresetDelegate* delegate) { m_delegate = delegate; }
  ECBaseConfigurableObjectsContainerPresetDelegate* delegate() const { return m_delegate; }

  const QList<ECPresetPointOfInterestRef>& pointsOfInterest() const { return m_points; }
  /// One marker per point; a click tells the delegate (a clip-art point asks it for a symbol).
  void addPointsOfInterestToCanvasRootLayer(ECCanvasRootLayer* layer);
  /// What a click on the point does: the delegate hears of the click; a clip-art point then asks it for a
  /// symbol.
  void pointOfInterestClicked(const ECPresetPointOfInterestRef& point);
  /// The value descriptions of the point's keys; the preset is their value target.
  QVariantList propertyEditDictionariesForPointOfInterest(const ECPresetPointOfInterestRef& point) const;
  /// The symbol of the clip-art point; an empty or unusable path is ignored.
  void delegateDidSelectClipart(const QPainterPath& path);
  /// Key "clipartPath": the symbol the design shows, in any coordinates (it is fitted into its place).
  QPainterPath clipartPath() const { return m_clipartPath; }

  /// Builds the design again from the values (also after construction by the factory).
  void rebuild();

 protected:
  template <class C>
  static ECRef<C> made() {
    auto preset = std::make_shared<C>();
    ECBaseConfigurableObjectsContainerPreset& base = *preset;
    base.m_clipartPath = base.defaultClipartPath();
    base.rebuild();
    return preset;
  }
  /// Adds the objects of the design to the emptied container and sets its size and background.
  virtual void buildDesign(ECObjectsContainer& container) const = 0;
  virtual QList<ECPresetPointOfInterestRef> makePointsOfInterest() const = 0;
  virtual QPainterPath defaultClipartPath() const = 0;
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;

 private:
  ECRef<ECObjectsContainer> m_container;
  ECBaseConfigurableObjectsContainerPresetDelegate* m_delegate = nullptr;
  QList<ECPresetPointOfInterestRef> m_points;
  QPainterPath m_clipartPath;
  bool m_rebuilding = false;
};
