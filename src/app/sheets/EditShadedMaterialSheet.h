#pragma once
// The shaded material sheet: edits a style's material in place. A list of lights (add, remove, duplicate),
// the selected light's editor, the material's own settings, its background colour, a sphere on which every
// light is a handle to drag, and the style's object drawn with the edited material. While the sheet is open
// the style keeps drawing the material as it was; every edit registers in the material's own undo manager,
// inside one group that Cancel undoes. Closing lets the style follow the material again, which gives the
// document one undo step when the material changed.

#include "BackgroundView.h"
#include "BaseSheet.h"
#include "ECBaseFilter.h"
#include "ECNotificationCenter.h"
#include "ECObservation.h"
#include "ECShadedMaterial.h"
#include "EditingSheetSupport.h"
#include "ObjectPreviewView.h"
#include "PropertyEditorView.h"
#include "SheetUndoGroup.h"

#include <QListView>
#include <QPointer>
#include <QWidget>
#include <vector>

class ColorPickerControlView;
class EditShadedMaterialSheet;
class ECBaseObject;
class QSlider;

/// The material's lights in order.
class EditShadedMaterialSheetLightsModel : public ObservedObjectListModel<ECShadedMaterialLight> {
 public:
  explicit EditShadedMaterialSheetLightsModel(const ECShadedMaterialRef& material, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  ECRef<ECShadedMaterialLight> lightAt(int row) const { return objectAt(row); }
  int rowOfLight(const ECShadedMaterialLight* light) const { return rowOf(light); }
  QList<ECRef<ECShadedMaterialLight>> lights() const { return objects(); }
};

/// The lit sphere with one round handle per light. Dragging a handle turns its light towards the pointer.
class EditShadedMaterialPreviewView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int handleSize = 24;
  explicit EditShadedMaterialPreviewView(QWidget* parent = nullptr);
  ~EditShadedMaterialPreviewView() override;

  void setSheet(EditShadedMaterialSheet* sheet);
  EditShadedMaterialSheet* sheet() const { return m_sheet; }
  ECShadedMaterialLight* clickedLight() const { return m_clickedLight.lock().get(); }

  /// The handle of a light with normal (nx, ny) in a view of size: y grows downwards, as the normal's does.
  static QRectF rectForNormal(const QSizeF& size, float nx, float ny);
  QRectF rectForLight(const ECShadedMaterialLight* light) const;
  /// The normal for a pointer at position, none outside the sphere.
  static std::optional<OVNormalValue> normalForPosition(const QSizeF& size, const QPointF& position);
  /// What paintEvent draws.
  QImage renderedImage(qreal devicePixelRatio = 1) const;

  /// How many sphere images were made (the drag benchmark counts them).
  int sphereRenderCount() const { return m_sphereRenders; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void draw(QPainter& painter, qreal devicePixelRatio) const;
  void drawHandleInRect(QPainter& painter, const QRectF& rect, bool selected) const;
  void observeMaterial();
  QPointer<EditShadedMaterialSheet> m_sheet;
  ECWeak<ECShadedMaterialLight> m_clickedLight;
  mutable int m_sphereRenders = 0;
  ECNotificationObservation m_materialObservation;
};

class EditShadedMaterialSheet : public BaseSheet {
  Q_OBJECT
 public:
  explicit EditShadedMaterialSheet(const ECShadedMaterialRef& material, QObject* parent = nullptr);
  ~EditShadedMaterialSheet() override;

  ECShadedMaterialRef shadedMaterial() const { return m_material; }
  /// Previews on a copy of object at rotation 0.
  void setObjectToPreview(const ECRef<ECBaseObject>& object);
  ECRef<ECBaseObject> objectToPreview() const { return m_objectToPreview; }
  void setIndexOfShaderBasedFilterInObjectToPreview(int index);
  int indexOfShaderBasedFilterInObjectToPreview() const { return m_filterIndex; }
  /// The style whose updates from the material are held back while the sheet is open.
  void setFilterToDisableChangesForShadedMaterial(const ECBaseFilterRef& filter) { m_filterToDisable = filter; }
  ECBaseFilterRef filterToDisableChangesForShadedMaterial() const { return m_filterToDisable; }

  QString nibName() const override { return QStringLiteral("EditShadedMaterialSheet"); }
  QString title() const override;
  QSizeF initialSize() const override { return QSizeF(900, 560); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void sheetDidAppear() override;
  /// Keeps the edits (one step).
  void save(QObject* sender = nullptr);
  /// Reverts every edit made while the sheet was open.
  void cancel(QObject* sender = nullptr);
  void close(QObject* sender = nullptr) override { save(sender); }
  void cancelOperation() override { cancel(this); }

  void addLight(QObject* sender = nullptr);
  void removeLight(QObject* sender = nullptr);
  void duplicateLight(QObject* sender = nullptr);
  /// The last selected light in list order; none without a selection.
  ECRef<ECShadedMaterialLight> selectedLight() const;
  QList<ECRef<ECShadedMaterialLight>> selectedLights() const;
  /// Selects light alone (none: clears the selection).
  void setSelectedLight(const ECRef<ECShadedMaterialLight>& light);

  /// Redraws the object preview from the material as it is now.
  void shadedMaterialChanged();

  EditShadedMaterialSheetLightsModel* lightsModel() const { return m_lightsModel; }
  QListView* lightsListView() const { return m_lightsList; }
  EditShadedMaterialPreviewView* materialPreviewView() const { return m_materialPreview; }
  PropertyEditorView* propertyEditorView() const { return m_propertyEditor; }
  ObjectPreviewView* objectPreviewView() const { return m_objectPreview; }
  ColorPickerControlView* backgroundColorPickerControlView() const { return m_backgroundColorControl; }
  QSlider* settingSlider(const QString& key) const;
  bool hasOpenUndoGroup() const { return m_group.isOpen(); }
  /// Whether the sheet holds the style's updates back right now.
  bool holdsStyleUpdates() const { return m_disabledFilter != nullptr; }

 private:
  void finish(bool revert);
  void selectionChanged();
  void setStyleUpdatesHeld(bool held);
  void refreshSettingSliders();

  ECShadedMaterialRef m_material;
  ECRef<ECBaseObject> m_objectToPreview;
  int m_filterIndex = 0;
  ECBaseFilterRef m_filterToDisable;
  ECRef<ECShadedMaterialFilter> m_disabledFilter;
  SheetUndoGroup m_group;
  EditShadedMaterialSheetLightsModel* m_lightsModel = nullptr;
  QPointer<QListView> m_lightsList;
  QPointer<EditShadedMaterialPreviewView> m_materialPreview;
  QPointer<PropertyEditorView> m_propertyEditor;
  QPointer<BackgroundView> m_backgroundView;
  QPointer<ObjectPreviewView> m_objectPreview;
  ColorPickerControlView* m_backgroundColorControl = nullptr;
  QList<QPair<QString, QSlider*>> m_settingSliders;
  std::vector<ECObservation> m_settingObservations;
  ECNotificationObservation m_materialObservation;
  bool m_finished = false;
};
