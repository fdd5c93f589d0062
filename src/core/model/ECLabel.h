#pragma once
// A label users assign to objects to find, show and export them by group. Labels belong to a container's
// availableLabels; objects hold them as shared references.

#include "ECObject.h"

#include <QColor>
#include <QImage>
#include <QSet>

class ECObjectsContainer;
class ECBaseObject;

class ECLabel : public ECObject {
  EC_CLASS_INFO
 public:
  /// Title "Label n" and the next colour of a rotation of eight.
  ECLabel();

  QString uniqueIdentifier() const { return m_uniqueIdentifier; }
  QString title() const { return m_title; }
  void setTitle(const QString& title) { setValueForKey(QStringLiteral("title"), title); }
  QColor platformColor() const { return m_platformColor; }
  void setPlatformColor(const QColor& color) { setValueForKey(QStringLiteral("platformColor"), color); }
  /// A 14 × 14 pt dot in the label's colour at the given device pixel ratio.
  QImage labelIconPlatformImage(qreal devicePixelRatio = 1.0) const;
  static QImage noLabelIconPlatformImage(qreal devicePixelRatio = 1.0);
  /// "No objects", "1 object", "%1 objects" for the objects holding it in its container.
  QString localizedObjectsCountString() const;

  /// Undoable through the object's container.
  void assignLabelToObject(ECBaseObject* object);
  void removeLabelFromObject(ECBaseObject* object);
  /// The labels of the objects; nullptr stands for objects without a label.
  static QSet<ECLabel*> allAssignedLabelsOfObjects(const QList<ECRef<ECBaseObject>>& objects);

  /// The container whose availableLabels holds this label (weak; set by the container).
  ECObjectsContainer* objectsContainer() const { return m_container.lock().get(); }
  void setObjectsContainer(ECObjectsContainer* container);

  /// The eight colours new labels cycle through.
  static QList<QColor> labelColorRotation();

 protected:
  ECUndoManager* undoManagerForRegistration() const override;

 private:
  QString m_uniqueIdentifier;
  QString m_title;
  QColor m_platformColor;
  ECWeak<ECObjectsContainer> m_container;
};

using ECLabelRef = ECRef<ECLabel>;
