#pragma once
// Shaded materials: a lit surface raised from an object's outline (a height field from the blurred
// silhouette, its normals, several coloured lights with diffuse and specular terms). The material has its
// own undo manager for the material sheet; edits post ECShadedMaterialChangedNotification.

#include "ECBaseFilter.h"
#include "ECStyleColor.h"
#include "OVValues.h"

#include <QImage>
#include <QSize>
#include <memory>

class ECUndoManager;

inline const QString ECShadedMaterialChangedNotificationName = QStringLiteral("ECShadedMaterialChangedNotification");

class ECShadedMaterialLight : public ECStylePart {
  EC_CLASS_INFO
 public:
  ECShadedMaterialLight() { m_normal.normalize(); }
  /// A default light (upper left, white) linked to material; not yet added.
  explicit ECShadedMaterialLight(ECObject* material);
  /// Normalised on write.
  OVNormalValue normal() const { return m_normal; }
  void setNormal(const OVNormalValue& n) { setValueForKey(QStringLiteral("normal"), QVariant::fromValue(n)); }
  double intensity() const { return m_intensity; }
  QColor lightColor() const { return m_color; }
  double softness() const { return m_softness; }
  ECRef<ECObject> shadedMaterial() const { return owner(); }
  void setShadedMaterial(ECObject* material) { setOwner(material); }
  /// A copy without the material link.
  ECRef<ECShadedMaterialLight> clone() const;
  QVariantList propertyEditDictionaries() const;

 protected:
  /// The material's own manager while it has one (the material sheet's session), else the document's.
  ECUndoManager* undoManagerForRegistration() const override;

 private:
  friend class ECShadedMaterial;
  OVNormalValue m_normal{-0.5f, -0.6f, 0.62f};
  double m_intensity = 1;
  QColor m_color{Qt::white};
  double m_softness = 0.3;
};

class ECShadedMaterial : public ECStylePart {
  EC_CLASS_INFO
 public:
  ECShadedMaterial();
  QList<ECRef<ECShadedMaterialLight>> lights() const;
  /// Undoable in the material's manager; posts the material notification.
  void addLight(const ECRef<ECShadedMaterialLight>& light);
  void removeLight(const ECRef<ECShadedMaterialLight>& light);
  /// The surface's base colour: a free handle (outside the document's colours) whose undo goes to the
  /// material's own manager once the material sheet asked for it, else to the document's.
  ECColorHandleRef backgroundColorHandle() const { return m_background.handle(); }
  /// Key "backgroundColor", through the handle.
  QColor backgroundColor() const { return m_background.color(); }
  void setBackgroundColor(const QColor& c) { m_background.setColor(c); }
  /// The material's own undo manager (made on first use, on the calling thread: the main thread).
  ECUndoManager* undoManager();
  void postShadedMaterialChangedNotification();
  /// A lit sphere of size pixels, the lights turned by rotation degrees about the view axis.
  QImage sphereMapWithSuggestedSize(const QSize& size, double withRotation) const;
  /// The lit colour (premultiplied) of a surface with normal (nx, ny, nz), y down.
  QRgb shade(double nx, double ny, double nz, double alpha) const;
  /// The material's colours and lights read once, for shading many pixels.
  struct Lighting {
    struct Light {
      double x, y, z, intensity, r, g, b, exponent;
    };
    double baseR = 0, baseG = 0, baseB = 0, ambient = 0, specular = 0;
    QList<Light> lights;
  };
  Lighting lighting() const;
  static QRgb shade(const Lighting& lighting, double nx, double ny, double nz, double alpha);
  /// Same values and lights (identity aside).
  bool hasSameStateAs(const ECShadedMaterial& other) const;
  void partDidChange() override;

 protected:
  ECUndoManager* undoManagerForRegistration() const override;

 private:
  friend class ECShadedMaterialLight;
  ECObjectList m_lights;
  ECStyleColor m_background;
  double m_ambient = 0.35;
  double m_specular = 0.6;
  double m_shininess = 0.5;
  std::shared_ptr<ECUndoManager> m_undoManager;
};

using ECShadedMaterialRef = ECRef<ECShadedMaterial>;

/// A surface of the material filling the outline (replaces the object's fill).
class ECShadedMaterialFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECShadedMaterialFilter(const ECBaseObject* object = nullptr);
  ECShadedMaterialRef shadedMaterial() const { return std::dynamic_pointer_cast<ECShadedMaterial>(m_material); }
  /// Replaces the material with a copy of material.
  void setShadedMaterial(const ECShadedMaterialRef& material);
  /// YES while the material sheet edits the material: the filter keeps drawing the material as it was.
  /// NO: draws the material again and, when it changed, registers one undo entry in the document that
  /// brings the earlier state back.
  void setDisableUpdatesFromShadedMaterial(bool disable);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  bool drawsRasterPlanes() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 protected:
  /// The lit surface over the silhouette; band > 0 keeps only a border of that width (points).
  void addSurface(const ECFilterRenderContext& context, ECPlaneList& planes, double band) const;
  ECObjectRef m_material;
  ECShadedMaterialRef m_heldMaterial;  // what is drawn while updates are held back
  double m_scale = 1;
  double m_depth = 0.6;
};

/// The material as a bevelled border inside the outline.
class ECShadedBorderFilter : public ECShadedMaterialFilter {
  EC_CLASS_INFO
 public:
  explicit ECShadedBorderFilter(const ECBaseObject* object = nullptr);
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  QVariantList propertyEditDictionaries() const override;

 private:
  double m_borderWidth = 8;
};
