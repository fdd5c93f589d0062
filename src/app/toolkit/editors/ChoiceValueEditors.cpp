// Pop-up menus: fixed choices and the label chooser.
#include "StructuralValueEditors.h"

#include "ECLabel.h"
#include "MenuSupport.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "Localized.h"
#include "PropertyEditorControls.h"
#include "ToolkitActionTarget.h"
#include "ToolkitLogging.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace {
// Separators carry none of these roles, which is how the code below tells them from items. The
// label menu uses the tag and object roles alone.
constexpr int kTagRole = Qt::UserRole;
constexpr int kObjectRole = Qt::UserRole + 1;
constexpr int kHasObjectRole = Qt::UserRole + 2;
constexpr int kIndexRole = Qt::UserRole + 3;

/// Scaled down proportionally to fit 14 x 14 when larger; smaller icons stay as they are.
QIcon menuIcon(const QImage& image) {
  if (image.isNull()) return {};
  const QSizeF size = image.deviceIndependentSize();
  QImage img = image;
  // The limit is in logical points while scaled() works in pixels, hence the ratio: 40 x 20 points
  // at ratio 2 are 80 x 40 pixels, fitted into 28 x 28 as 28 x 14.
  if (size.width() > 14 || size.height() > 14) img = image.scaled(QSize(14, 14) * image.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return QIcon(QPixmap::fromImage(img));
}

// Decides whether a value may be matched by tag. Text is refused because toLongLong() turns
// unreadable text into 0, which would select the item tagged 0. Bool is left to the caller, which
// admits it separately.
bool isNumber(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}
}  // namespace

// ---- pop-up

void PopUpValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  m_popUp = new VibrancyPopUpButton(this);
  m_popUp->setShouldConsiderVibrancy(vibrancyFromView());
  m_popUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // activated fires on a choice by the user and not on setCurrentIndex(), so showing the target's
  // value does not write it back.
  connect(m_popUp, qOverload<int>(&QComboBox::activated), this, &PopUpValueEditor::popUpChanged);
  rebuildMenu();
  m_popUp->show();
}

void PopUpValueEditor::descriptionDidChange() {
  BaseTextDescriptionValueEditor::descriptionDidChange();
  if (m_popUp) rebuildMenu();
}

// Fills the menu from parallel lists in the description, indexed by the position in the titles. A
// separator uses up a position too: with titles A, ---, B and tags 5, 0, 7, B gets tag 7.
void PopUpValueEditor::rebuildMenu() {
  m_updating = true;
  m_popUp->clear();
  const QVariantMap& d = valueDescription();
  const QStringList titles = d.value(ValueDescriptionKey::PopUpMenuTitles).toStringList();
  const QVariantList tags = d.value(ValueDescriptionKey::PopUpMenuTags).toList();
  const bool hasObjects = d.contains(ValueDescriptionKey::PopUpMenuRepresentedObjects);
  const QVariantList objects = d.value(ValueDescriptionKey::PopUpMenuRepresentedObjects).toList();
  const QVariantList icons = d.value(ValueDescriptionKey::PopUpMenuIconImages).toList();
  for (int i = 0; i < titles.size(); ++i) {
    if (titles[i] == QLatin1String("---")) {
      m_popUp->insertSeparator(m_popUp->count());
      continue;
    }
    const int row = m_popUp->count();
    const QVariant icon = icons.value(i);
    m_popUp->addItem(icon.metaType() == QMetaType::fromType<QImage>() ? menuIcon(icon.value<QImage>()) : QIcon(), titles[i]);
    // The lists may be shorter than the titles: a missing tag becomes the position, so the third
    // title gets 2, and a missing object leaves the item to be matched and written by its tag.
    m_popUp->setItemData(row, i < tags.size() ? tags[i].toLongLong() : qint64(i), kTagRole);
    m_popUp->setItemData(row, hasObjects && i < objects.size(), kHasObjectRole);
    if (hasObjects && i < objects.size()) m_popUp->setItemData(row, objects[i], kObjectRole);
    m_popUp->setItemData(row, i, kIndexRole);
  }
  m_updating = false;
  // clear() dropped the selection, so it is looked up again from the target.
  valueInTargetDidChange();
}

// Finds the first row standing for the target's value, by represented object where the row has
// one, otherwise by tag, and records it as the current choice that popUpChanged() compares with.
void PopUpValueEditor::valueInTargetDidChange() {
  if (!m_popUp) return;
  const QVariant value = readValue(false);
  int found = -1;
  for (int row = 0; row < m_popUp->count() && found < 0; ++row) {
    if (m_popUp->itemData(row, kIndexRole).isNull()) continue;  // separator
    if (m_popUp->itemData(row, kHasObjectRole).toBool()) {
      const QVariant object = m_popUp->itemData(row, kObjectRole);
      // An item holding the null marker stands for no value, which can arrive as an invalid
      // variant or as a null object reference.
      const bool match = ecIsNullMarker(object) ? !value.isValid() || (value.metaType() == QMetaType::fromType<ECObjectRef>() && !value.value<ECObjectRef>())
                                                : (value.isValid() && object == value);
      if (match) found = row;
    } else if (isNumber(value) || value.metaType().id() == QMetaType::Bool) {
      // Bools convert to 1 and 0, so true selects the item tagged 1.
      if (m_popUp->itemData(row, kTagRole).toLongLong() == value.toLongLong()) found = row;
    }
  }
  m_updating = true;
  // A value that no item shows leaves the pop-up without a selection rather than showing a wrong one.
  m_popUp->setCurrentIndex(found);
  m_updating = false;
  // The flag is needed besides the tag, because -1 may also be the tag of a real item. While it is
  // false, the next pick is not taken for a repeat.
  m_hasCurrent = found >= 0;
  m_currentTag = found >= 0 ? m_popUp->itemData(found, kTagRole).toLongLong() : -1;
  m_currentObject = found >= 0 ? m_popUp->itemData(found, kObjectRole) : QVariant();
}

void PopUpValueEditor::popUpChanged(int row) {
  if (m_updating || row < 0 || !m_popUp || m_popUp->itemData(row, kIndexRole).isNull()) return;
  const qint64 tag = m_popUp->itemData(row, kTagRole).toLongLong();
  const QVariant object = m_popUp->itemData(row, kObjectRole);
  // activated also fires when the shown item is picked again; ending here avoids writing an
  // unchanged value.
  if (m_hasCurrent && tag == m_currentTag && object == m_currentObject) return;
  const int index = m_popUp->itemData(row, kIndexRole).toInt();
  const QVariant action = valueDescription().value(ValueDescriptionKey::PopUpMenuActionDictionaries).toList().value(index);
  // An item with an action map is a command: it writes no value, even when its name or target is
  // missing and nothing is performed. An entry that is not a map, or lies past the end of the
  // list, leaves the item an ordinary choice.
  if (action.metaType() == QMetaType::fromType<QVariantMap>()) {
    const QVariantMap a = action.toMap();
    const QString name = a.value(QStringLiteral("action")).toString();
    if (!name.isEmpty() && a.contains(QStringLiteral("target"))) performToolkitAction(a.value(QStringLiteral("target")), name, this, a.value(QStringLiteral("object")));
    valueInTargetDidChange();  // the pop-up returns to the current value
    return;
  }
  QVariant value;
  if (m_popUp->itemData(row, kHasObjectRole).toBool()) value = ecIsNullMarker(object) ? QVariant() : object;
  else value = QVariant(tag);
  // Recorded before writing, so that if the write leads back to valueInTargetDidChange(), what the
  // target then holds has the last word.
  m_hasCurrent = true;
  m_currentTag = tag;
  m_currentObject = object;
  writeValue(value, QVariant(), false);
}

void PopUpValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (!m_popUp) return;
  // The hint's height is capped at 40: a hint of 52 gives 40, one of 26 stays 26.
  m_popUp->setGeometry(popUpFrame(qMin(40, m_popUp->sizeHint().height()), 40));
}

void PopUpValueEditor::setEnable(bool enabled) {
  if (m_popUp) m_popUp->setEnabled(enabled);
  BaseTextDescriptionValueEditor::setEnable(enabled);
}

void PopUpValueEditor::teardown() {
  // A second call ends here. The pointer is cleared before the base class runs, so the null checks
  // in the other methods hold from then on.
  if (isTornDown()) return;
  delete m_popUp;
  m_popUp = nullptr;
  m_currentObject = QVariant();
  BaseTextDescriptionValueEditor::teardown();
}

// ---- assigned label

void AssignedLabelValueEditor::fillLabelsMenu(VibrancyPopUpButton* popUp, ECObjectsContainer* container) {
  // Expects an empty pop-up, since the no-label item is addressed as row 0. Two labels give no
  // label in row 0, a separator in row 1 and the labels in rows 2 and 3. The items are tagged 0 to
  // set them apart from the edit command, which rebuildMenu() tags 1.
  popUp->addItem(menuIcon(ECLabel::noLabelIconPlatformImage(popUp->devicePixelRatioF())), Localized("_Labels_NoLabelOption"));
  popUp->setItemData(0, 0, kTagRole);
  popUp->setItemData(0, QVariant(), kObjectRole);
  const QList<ECRef<ECLabel>> labels = container ? container->availableLabels() : QList<ECRef<ECLabel>>();
  if (!labels.isEmpty()) popUp->insertSeparator(popUp->count());
  for (const auto& label : labels) {
    const int row = popUp->count();
    popUp->addItem(menuIcon(label->labelIconPlatformImage(popUp->devicePixelRatioF())), label->title());
    popUp->setItemData(row, 0, kTagRole);
    popUp->setItemData(row, ecVariantFromObject(label), kObjectRole);
  }
}

// Builds a separate menu of the same choices and connects nothing: the label is in the data of its
// action, which stays unset for no label. The menu belongs to parent; without one the caller has
// to delete it.
QMenu* AssignedLabelValueEditor::labelsMenuInObjectsContainer(ECObjectsContainer* container, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
  QAction* none = menu->addAction(menuIcon(ECLabel::noLabelIconPlatformImage(dpr)), Localized("_Labels_NoLabelOption"));
  none->setObjectName(QStringLiteral("noLabelMenuItem"));
  // Added even without labels, as QMenu by default hides a separator at the end.
  menu->addSeparator();
  for (const auto& label : container ? container->availableLabels() : QList<ECRef<ECLabel>>()) {
    QAction* entry = menu->addAction(menuIcon(label->labelIconPlatformImage(dpr)), menuTitleForName(label->title()));
    entry->setData(ecVariantFromObject(label));
  }
  return menu;
}

void AssignedLabelValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  m_popUp = new VibrancyPopUpButton(this);
  m_popUp->setShouldConsiderVibrancy(vibrancyFromView());
  connect(m_popUp, qOverload<int>(&QComboBox::activated), this, &AssignedLabelValueEditor::popUpChanged);
  // Also fills the menu, as observeContainer() ends in rebuildMenu().
  observeContainer();
  m_popUp->show();
}

void AssignedLabelValueEditor::descriptionDidChange() {
  BaseTextDescriptionValueEditor::descriptionDidChange();
  if (m_popUp) observeContainer();
}

void AssignedLabelValueEditor::observeContainer() {
  auto container = ecObjectFromVariant<ECObjectsContainer>(valueDescription().value(ValueDescriptionKey::ObjectsContainer));
  // The list is observed anew only when the container changed. The old observation is dropped
  // first, so the former container can no longer cause rebuilds.
  if (container != m_container) {
    m_containerObservation.reset();
    m_container = container;
    if (m_container) {
      QPointer<AssignedLabelValueEditor> guard(this);
      m_containerObservation = ECObservation(m_container, QStringLiteral("availableLabels"), [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
        if (guard && !guard->isTornDown()) guard->rebuildMenu();
      });
    }
  }
  rebuildMenu();
}

void AssignedLabelValueEditor::rebuildMenu() {
  if (!m_popUp) return;
  // The label observations follow the list: dropped before refilling and made again afterwards, so
  // removed labels are let go and added ones are watched.
  removeLabelObservers();
  m_updating = true;
  m_popUp->clear();
  fillLabelsMenu(m_popUp, m_container.get());
  m_popUp->insertSeparator(m_popUp->count());
  const int edit = m_popUp->count();
  m_popUp->addItem(Localized("_Labels_EditLabelsOption"));
  m_popUp->setItemData(edit, 1, kTagRole);
  m_updating = false;
  addObserversToAllLabels();
  valueInTargetDidChange();
}

// Makes two observations for each label, so three labels give six; a change of title or icon
// refills the whole menu. The callbacks hold a QPointer, so they do nothing once the editor is
// gone.
void AssignedLabelValueEditor::addObserversToAllLabels() {
  if (!m_container) return;
  QPointer<AssignedLabelValueEditor> guard(this);
  auto rebuild = [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
    if (guard && !guard->isTornDown()) guard->rebuildMenu();
  };
  for (const auto& label : m_container->availableLabels()) {
    m_labelObservations.emplace_back(label, QStringLiteral("title"), rebuild);
    m_labelObservations.emplace_back(label, QStringLiteral("labelIconPlatformImage"), rebuild);
  }
}

void AssignedLabelValueEditor::removeLabelObservers() {
  m_labelObservations.clear();
}

// No label is a null reference in the menu and in the target alike, so an unset value matches row
// 0.
void AssignedLabelValueEditor::valueInTargetDidChange() {
  if (!m_popUp) return;
  const ECObjectRef current = ecObjectFromVariant<ECObject>(readValue(false));
  int found = -1;
  for (int row = 0; row < m_popUp->count() && found < 0; ++row) {
    // A missing tag reads as 0 through toInt(), so separators need the isNull() test. The edit
    // command is skipped by its tag, as it has no object and would equal an unset value.
    if (m_popUp->itemData(row, kTagRole).isNull() || m_popUp->itemData(row, kTagRole).toInt() != 0) continue;
    if (ecObjectFromVariant<ECObject>(m_popUp->itemData(row, kObjectRole)) == current) found = row;
  }
  m_updating = true;
  if (found >= 0) m_popUp->setCurrentIndex(found);
  m_updating = false;
}

void AssignedLabelValueEditor::popUpChanged(int row) {
  if (m_updating || row < 0 || !m_popUp || m_popUp->itemData(row, kTagRole).isNull()) return;
  if (m_popUp->itemData(row, kTagRole).toInt() == 1) {
    // The command posts a request, and only with a container to name in it; the selection then
    // goes back from the command to the assigned label.
    if (m_container) ECNotificationCenter::defaultCenter()->post(ECLabelsEditRequestInObjectsContainerNotificationName, m_container.get());
    valueInTargetDidChange();
    return;
  }
  const ECObjectRef label = ecObjectFromVariant<ECObject>(m_popUp->itemData(row, kObjectRole));
  // The no-label item gives a null reference, written as an invalid variant rather than a variant
  // holding null.
  writeValue(label ? QVariant::fromValue(label) : QVariant(), QVariant(), false);
}

void AssignedLabelValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (!m_popUp) return;
  m_popUp->setGeometry(popUpFrame(qMin(40, m_popUp->sizeHint().height()), 40));
}

void AssignedLabelValueEditor::setEnable(bool enabled) {
  if (m_popUp) m_popUp->setEnabled(enabled);
  BaseTextDescriptionValueEditor::setEnable(enabled);
}

void AssignedLabelValueEditor::teardown() {
  if (isTornDown()) return;
  // Observations end before the container and the pop-up go, so no label change can start a
  // rebuild halfway through.
  removeLabelObservers();
  m_containerObservation.reset();
  m_container.reset();
  delete m_popUp;
  m_popUp = nullptr;
  BaseTextDescriptionValueEditor::teardown();
}
