#pragma once
// The context menu of objects on the canvas and of a layers row: the objects under the pointer (each with a
// small image, rendered off the main thread after the menu is returned), arranging, deleting, duplicating,
// revealing, converting, mirroring, the edit mode, locking and hiding, grouping, styles, labels, the styles
// to add and the presets lab. The builder is a child of its menu, which deletes itself when it closes, so
// the builder lives exactly as long as the menu. Entries carry an index into the builder's own list of
// objects, never a pointer.

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"

#include <QObject>
#include <QPointer>

class LayersContentView;
class QAction;
class QMenu;
class QWidget;

class ObjectsOptionsMenuBuilder : public QObject {
  Q_OBJECT
 public:
  ObjectsOptionsMenuBuilder(ECCanvasRootLayer* canvasRootLayer, LayersContentView* layersContentView, QWidget* windowForSheet);

  bool showObjectsUnderMouseSection() const { return m_showObjectsUnderMouse; }
  void setShowObjectsUnderMouseSection(bool on) { m_showObjectsUnderMouse = on; }

  /// The menu (WA_DeleteOnClose, this builder its child), or null (and the builder deleted later) when it
  /// would hold nothing but its hidden first entry. objectsUnderMouse: back to front, as the caller gives them.
  QMenu* menuForSelectedObjects(const ECBaseObjectList& selectedObjects, const ECBaseObjectList& orderedObjectsUnderMouse,
                                double contentsScale);

  /// The first selected object under the pointer, else the first selected object.
  ECBaseObjectRef representativeObject() const { return m_representative; }
  /// Display names longer than 15 characters are cut to 15 followed by "…" (never inside a character that
  /// takes two code units).
  static QString shortenedName(const QString& name);
  static QString titleForObject(const ECBaseObject& object);
  /// Entries whose images are still being rendered.
  int pendingImages() const { return m_pendingImages; }

 public slots:
  void contextualMenuDidSelectObject(QObject* sender = nullptr);
  void bringToFront(QObject* sender = nullptr);
  void sendToBack(QObject* sender = nullptr);
  void deleteObject(QObject* sender = nullptr);
  void duplicateObject(QObject* sender = nullptr);
  void revealInLayersContentView(QObject* sender = nullptr);
  void convertToPathObject(QObject* sender = nullptr);
  void mirrorHorizontal(QObject* sender = nullptr);
  void mirrorVertical(QObject* sender = nullptr);
  void enterSingleObjectEditMode(QObject* sender = nullptr);
  void toggleLock(QObject* sender = nullptr);
  void toggleEnabled(QObject* sender = nullptr);
  void group(QObject* sender = nullptr);
  void ungroup(QObject* sender = nullptr);
  void copyFilters(QObject* sender = nullptr);
  void pasteFilters(QObject* sender = nullptr);
  void saveFiltersAsPreset(QObject* sender = nullptr);
  void setLabel(QObject* sender = nullptr);
  void editLabels(QObject* sender = nullptr);
  void addFilter(QObject* sender = nullptr);
  void applyEffectPreset(QObject* sender = nullptr);
  void resetAllLetters(QObject* sender = nullptr);

 signals:
  /// An object's image arrived on its entry.
  void imageDelivered(QAction* entry);

 private:
  QAction* addEntry(QMenu* menu, const char* titleKey, const char* slot, const ECBaseObjectRef& object = nullptr);
  QAction* addEntryTitled(QMenu* menu, const QString& title, const char* slot, const ECBaseObjectRef& object = nullptr);
  int indexOf(const ECBaseObjectRef& object);
  ECBaseObjectRef objectOf(QObject* sender) const;
  void addLabelsSection(QMenu* menu);
  void addFilterSection(QMenu* menu, double contentsScale);
  void startImageRendering(QMenu* menu, double contentsScale);
  void addFilterToObjects(const ECClassInfo* filterClass, const ECRef<ECBaseFilter>& filter, ECBaseObjectList remaining);

  QPointer<ECCanvasRootLayer> m_layer;
  QPointer<LayersContentView> m_layersContentView;
  QPointer<QWidget> m_windowForSheet;
  ECBaseObjectList m_objectsForContextualMenu;
  ECBaseObjectList m_selectedObjects;
  ECBaseObjectRef m_representative;
  ECBaseObjectList m_objects;  // what entries refer to by index
  bool m_showObjectsUnderMouse = true;
  int m_pendingImages = 0;
};
