/*
 * Binds five checkboxes and a distance field to a container's settings in both directions. A
 * user's change goes from the control straight into the container; a change of an observed key,
 * from here or elsewhere, comes back through updateControls, which sets the controls again.
 * Signals are blocked meanwhile, so the round trip ends there. Without a container the controls
 * appear but do nothing.
 */
#include "SnappingConfigurationWidget.h"

#include "ECObjectsContainer.h"
#include "Localized.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// Serves both as the field's object name and as the key observed in the container.
const QString kDistanceKey = QStringLiteral("snappingDistance");
}  // namespace

// The first key must stay the master switch: the constructor indents the others beneath it and
// updateControls enables them by it. Each key also needs a title in the constructor's table.
QStringList SnappingConfigurationWidget::booleanKeys() {
  return {QStringLiteral("snappingEnabled"), QStringLiteral("snapsToGrid"), QStringLiteral("snapsToRulerGuides"),
          QStringLiteral("snapsToObjects"), QStringLiteral("snapsToCanvasBounds")};
}

SnappingConfigurationWidget::SnappingConfigurationWidget(const ECRef<ECObjectsContainer>& container, QObject* parent)
    : BaseFloatingWidget(parent), m_container(container) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(4, 4, 4, 4);
  const QHash<QString, const char*> titles{{QStringLiteral("snappingEnabled"), "_SnappingConfigurationWidget_SnappingEnabled"},
                                           {QStringLiteral("snapsToGrid"), "_SnappingConfigurationWidget_SnapsToGrid"},
                                           {QStringLiteral("snapsToRulerGuides"), "_SnappingConfigurationWidget_SnapsToRulerGuides"},
                                           {QStringLiteral("snapsToObjects"), "_SnappingConfigurationWidget_SnapsToObjects"},
                                           {QStringLiteral("snapsToCanvasBounds"), "_SnappingConfigurationWidget_SnapsToCanvasBounds"}};
  for (const QString& key : booleanKeys()) {
    auto* box = new QCheckBox(Localized(titles.value(key)));
    box->setObjectName(key);
    if (key == booleanKeys().first()) {
      layout->addWidget(box);
    } else {
      // The finer switches sit indented under the master switch.
      auto* row = new QHBoxLayout;
      row->addSpacing(18);
      row->addWidget(box, 1);
      layout->addLayout(row);
    }
    m_boxes.insert(key, box);
    // The key is captured by value, since the loop variable is gone when the box is toggled.
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
      if (m_container) m_container->setValueForKey(key, on);
    });
  }
  auto* form = new QFormLayout;
  auto* distance = new QDoubleSpinBox;
  distance->setObjectName(kDistanceKey);
  distance->setRange(1, 50);
  distance->setDecimals(0);
  // Typed digits make one change when the field is left, not one undo step per key.
  distance->setKeyboardTracking(false);
  distance->setSuffix(Localized("_SnappingConfigurationWidget_DistanceUnit"));
  form->addRow(Localized("_SnappingConfigurationWidget_SnappingDistance"), distance);
  layout->addLayout(form);
  m_distance = distance;
  connect(distance, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (m_container) m_container->setSnappingDistance(value);
  });
  if (m_container) {
    for (const QString& key : booleanKeys() + QStringList{kDistanceKey}) {
      // All six keys lead to the same full refresh.
      m_observations.emplace_back(m_container, key, [this](ECObject*, const QString&, const QVariant&, const QVariant&) { updateControls(); });
    }
  }
  updateControls();
  // As large as the controls need: the popover takes the content's size.
  content->resize(content->sizeHint());
  setContentView(content);
}

SnappingConfigurationWidget::~SnappingConfigurationWidget() = default;

void SnappingConfigurationWidget::updateControls() {
  if (!m_container) return;
  for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
    if (!it.value()) continue;
    // Without the block, setChecked would emit toggled and write the value just read back into the
    // container.
    const QSignalBlocker block(it.value().data());
    it.value()->setChecked(m_container->valueForKey(it.key()).toBool());
    // With snapping off the finer switches turn grey but keep their own checks.
    if (it.key() != booleanKeys().first()) it.value()->setEnabled(m_container->snappingEnabled());
  }
  if (m_distance) {
    // The field rounds and limits what it shows: a stored 7.6 would read 8 and a stored 60 would
    // read 50. The block keeps such a value from being written back.
    const QSignalBlocker block(m_distance.data());
    m_distance->setValue(m_container->snappingDistance());
  }
}
