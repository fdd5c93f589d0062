#pragma once
// The snapping settings of a container: the master switch, what objects snap to, and how near they must
// come. Each change is one undo step; the controls follow the settings however they change (undo, menu).

#include "BaseFloatingWidget.h"
#include "ECObservation.h"
#include "ECTypes.h"

#include <QHash>
#include <QPointer>
#include <QCheckBox>
#include <QDoubleSpinBox>

class ECObjectsContainer;

class SnappingConfigurationWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  explicit SnappingConfigurationWidget(const ECRef<ECObjectsContainer>& container, QObject* parent = nullptr);
  ~SnappingConfigurationWidget() override;

  /// The switch bound to a boolean key ("snappingEnabled", "snapsToGrid", …); none for other keys.
  QCheckBox* checkBoxForKey(const QString& key) const { return m_boxes.value(key); }
  QDoubleSpinBox* snappingDistanceField() const { return m_distance; }
  static QStringList booleanKeys();

 private:
  void updateControls();

  ECRef<ECObjectsContainer> m_container;
  QHash<QString, QPointer<QCheckBox>> m_boxes;
  QPointer<QDoubleSpinBox> m_distance;
  std::vector<ECObservation> m_observations;
};
