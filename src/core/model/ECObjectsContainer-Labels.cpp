/*
 * Manages the container's list of labels and the filter that limits which labels' objects are
 * visible. Adding and removing a label each change the list, the label's link to its container and
 * the undo stack, and each one's undo action leads to the opposite change. The filter is stored as
 * identifiers and translated to and from label pointers on demand, so it holds no pointers that
 * could go stale.
 */
#include "ECLabel.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

QList<ECRef<ECLabel>> ECObjectsContainer::availableLabels() const {
  QList<ECRef<ECLabel>> out;
  for (const auto& l : m_labels) {
    if (auto label = std::dynamic_pointer_cast<ECLabel>(l)) out.append(label);
  }
  return out;
}

// The first match wins; an unknown identifier gives null. The unchecked cast relies on m_labels
// holding nothing but labels.
ECRef<ECLabel> ECObjectsContainer::labelWithUniqueIdentifier(const QString& identifier) const {
  for (const auto& l : m_labels) {
    auto label = std::static_pointer_cast<ECLabel>(l);
    if (label->uniqueIdentifier() == identifier) return label;
  }
  return nullptr;
}

void ECObjectsContainer::addLabel(const ECRef<ECLabel>& label) {
  if (!label || m_labels.contains(label)) return;
  // Taken before the list changes, so the announcement can carry the previous value.
  const QVariant old = QVariant::fromValue(m_labels);
  m_labels.append(label);
  label->setObjectsContainer(this);
  announceChange(QStringLiteral("availableLabels"), old);
  // Both references are weak, so the undo stack keeps neither the container nor the label alive;
  // the action does nothing once either is gone.
  ECWeak<ECObject> weakSelf = weak_from_this();
  ECWeak<ECLabel> weakLabel = label;
  registerUndo(
      [weakSelf, weakLabel] {
        auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
        if (auto l = weakLabel.lock(); self && l) self->removeLabel(l);
      },
      QStringLiteral("addLabel"));
}

void ECObjectsContainer::removeLabel(const ECRef<ECLabel>& label) {
  const int index = int(m_labels.indexOf(label));
  if (index < 0) return;
  ECUndoGroupGuard group(m_undoManager.data());
  // Assignments go first so that undo restores the label before it restores them.
  for (const auto& o : allObjectsIncludingSubObjects()) {
    if (o->assignedLabel() == label) o->setAssignedLabel(nullptr);
  }
  const QVariant old = QVariant::fromValue(m_labels);
  m_labels.removeAt(index);
  label->setObjectsContainer(nullptr);
  announceChange(QStringLiteral("availableLabels"), old);
  ECWeak<ECObject> weakSelf = weak_from_this();
  registerUndo(
      [weakSelf, label, index] {
        auto self = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
        if (!self || self->m_labels.contains(label)) return;
        const QVariant before = QVariant::fromValue(self->m_labels);
        // The list may have become shorter since: index 3 in a list of two is clamped to 2 and
        // appends.
        self->m_labels.insert(std::clamp<qsizetype>(index, 0, self->m_labels.size()), label);
        label->setObjectsContainer(self.get());
        self->announceChange(QStringLiteral("availableLabels"), before);
        ECWeak<ECLabel> weakLabel = label;
        // Registers the removal in turn, so that the step can be reversed again.
        self->registerUndo([weakSelf, weakLabel] {
          auto s = std::static_pointer_cast<ECObjectsContainer>(weakSelf.lock());
          if (auto l = weakLabel.lock(); s && l) s->removeLabel(l);
        });
      },
      QStringLiteral("removeLabel"));
}

std::optional<QSet<ECLabel*>> ECObjectsContainer::visibleLabelsOfObjects() const {
  return labelsForUniqueIdentifiers(m_visibleLabelIdentifiers);
}

// No value means no restriction, whereas an empty set restricts to no labels at all. Without a
// restriction the stored identifier list isn't touched.
void ECObjectsContainer::setVisibleLabelsOfObjects(const std::optional<QSet<ECLabel*>>& labels) {
  const std::optional<QStringList> ids = uniqueIdentifiersForLabels(labels);
  if (ids == m_visibleLabelIdentifiers) return;
  setValueForKey(QStringLiteral("restrictsVisibleLabels"), ids.has_value());
  if (ids) setValueForKey(QStringLiteral("visibleLabelIdentifiers"), *ids);
}

std::optional<QSet<ECLabel*>> ECObjectsContainer::labelsForUniqueIdentifiers(
    const std::optional<QStringList>& identifiers) const {
  if (!identifiers) return std::nullopt;
  QSet<ECLabel*> out;
  for (const QString& id : *identifiers) {
    // A reserved identifier stands for objects without a label and maps to nullptr. Identifiers
    // that match no label of this container are dropped silently.
    if (id == noLabelIdentifier) {
      out.insert(nullptr);
    } else if (const auto label = labelWithUniqueIdentifier(id)) {
      out.insert(label.get());
    }
  }
  return out;
}

std::optional<QStringList> ECObjectsContainer::uniqueIdentifiersForLabels(
    const std::optional<QSet<ECLabel*>>& labels) const {
  if (!labels) return std::nullopt;
  QStringList out;
  // In the container's label order, so the list is stable.
  if (labels->contains(nullptr)) out.append(noLabelIdentifier);
  // Walking the set itself would give an arbitrary order, and the comparison in
  // setVisibleLabelsOfObjects could then see a change where there is none. Labels of other
  // containers drop out here.
  for (const auto& label : availableLabels()) {
    if (labels->contains(label.get())) out.append(label->uniqueIdentifier());
  }
  return out;
}
