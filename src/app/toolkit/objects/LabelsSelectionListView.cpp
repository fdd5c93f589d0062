/*
 * Shows a container's labels in a table with check boxes, icons, titles and object counts, plus
 * one last row for objects without a label. The model stores nothing: it asks the view for rows,
 * labels and checks each time. A click runs from the model's setData() through toggleRow() to
 * setSelectedLabels(), which stores the set, emits the signal and resets the model. A change of
 * the container's available labels also resets the model but leaves the selection alone, so the
 * selection can hold labels the container no longer has.
 */
#include "LabelsSelectionListView.h"

#include "ECLabel.h"
#include "ECObjectsContainer.h"
#include "Localized.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The order is the column order on screen; ColumnCount must stay last because its value, 4, is the
// model's column count.
enum Column { Checked, Icon, Title, ObjectsCount, ColumnCount };

}  // namespace

// Sizes are compared in points but scaled in pixels. An image of 56 × 28 pixels at ratio 2
// measures 28 × 14 points, so it is too wide; the box becomes 28 × 28 pixels and the result 28 ×
// 14 pixels.
QImage LabelsSelectionListView::fittedIcon(const QImage& image) {
  const QSizeF s = image.deviceIndependentSize();
  if (s.width() <= 14 && s.height() <= 14) return image;
  return image.scaled((QSizeF(14, 14) * image.devicePixelRatio()).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

class LabelsSelectionListModel : public QAbstractTableModel {
 public:
  explicit LabelsSelectionListModel(LabelsSelectionListView* view) : QAbstractTableModel(view), m_view(view) {}
  void reset() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_view->numberOfRows(); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
  ECLabel* labelAt(int row) const {
    const auto c = m_view->objectsContainer();
    if (!c) return nullptr;
    const auto labels = c->availableLabels();
    // The row just past the labels, the last one the model reports, gives nullptr, which stands
    // for "no label" throughout. With no container row 0 is that row.
    return row < labels.size() ? labels[row].get() : nullptr;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    ECLabel* label = labelAt(index.row());
    switch (index.column()) {
      case Checked:
        // For the last row this looks up nullptr, which is an ordinary member of the selection
        // set.
        if (role == Qt::CheckStateRole) return m_view->selectedLabels().contains(label) ? Qt::Checked : Qt::Unchecked;
        break;
      case Icon:
        if (role == Qt::DecorationRole) return LabelsSelectionListView::fittedIcon(label ? label->labelIconPlatformImage() : ECLabel::noLabelIconPlatformImage());
        break;
      case Title:
        if (role == Qt::DisplayRole) return label ? label->title() : Localized("_LabelsSelectionListView_WithoutLabel");
        break;
      case ObjectsCount:
        if (role == Qt::DisplayRole && label) return label->localizedObjectsCountString();
        break;
      default:
        break;
    }
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == Checked) f |= Qt::ItemIsUserCheckable;
    return f;
  }
  bool setData(const QModelIndex& index, const QVariant&, int role) override {
    // Every edit of the box toggles, whatever value the table sends.
    if (!index.isValid() || index.column() != Checked || role != Qt::CheckStateRole) return false;
    // No dataChanged() is needed here: the toggle ends in a model reset, which makes the table
    // read every row again.
    m_view->toggleRow(index.row());
    return true;
  }

 private:
  LabelsSelectionListView* m_view;
};

LabelsSelectionListView::LabelsSelectionListView(QWidget* parent) : QWidget(parent) { build(); }

LabelsSelectionListView::LabelsSelectionListView(const QRect& frame, const ECRef<ECObjectsContainer>& container, QWidget* parent)
    : QWidget(parent) {
  setGeometry(frame);
  build();
  setObjectsContainer(container);
}

LabelsSelectionListView::~LabelsSelectionListView() { teardown(); }

void LabelsSelectionListView::build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  m_model = new LabelsSelectionListModel(this);
  m_table = new QTableView(this);
  // The model must be set before the resize modes below, because the header has no sections to
  // configure until it knows the columns.
  m_table->setModel(m_model);
  m_table->horizontalHeader()->hide();
  m_table->verticalHeader()->hide();
  m_table->setShowGrid(false);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->horizontalHeader()->setSectionResizeMode(Title, QHeaderView::Stretch);
  m_table->horizontalHeader()->setSectionResizeMode(Checked, QHeaderView::ResizeToContents);
  m_table->horizontalHeader()->setSectionResizeMode(Icon, QHeaderView::ResizeToContents);
  m_table->horizontalHeader()->setSectionResizeMode(ObjectsCount, QHeaderView::ResizeToContents);
  layout->addWidget(m_table);
  auto* buttons = new QHBoxLayout;
  auto* all = new QPushButton(Localized("_LabelsSelectionListView_ActivateAll"), this);
  auto* none = new QPushButton(Localized("_LabelsSelectionListView_DeactivateAll"), this);
  connect(all, &QPushButton::clicked, this, &LabelsSelectionListView::activateAll);
  connect(none, &QPushButton::clicked, this, &LabelsSelectionListView::deactivateAll);
  buttons->addWidget(all);
  buttons->addWidget(none);
  buttons->addStretch();
  layout->addLayout(buttons);
}

void LabelsSelectionListView::setObjectsContainer(const ECRef<ECObjectsContainer>& container) {
  // The old observation ends before the container is replaced, so the former container can no
  // longer trigger reloads. The selection is kept as it is; callers that want another one set it
  // themselves.
  m_labelsObservation.reset();
  m_container = container;
  if (m_container) {
    QPointer<LabelsSelectionListView> guard(this);
    m_labelsObservation = ECObservation(m_container, QStringLiteral("availableLabels"), [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (guard) guard->reload();
    });
  }
  reload();
}

// The extra 1 is the no-label row, so the list is never empty, even without a container.
int LabelsSelectionListView::numberOfRows() const { return (m_container ? int(m_container->availableLabels().size()) : 0) + 1; }

void LabelsSelectionListView::reload() {
  if (m_model) m_model->reset();
}

void LabelsSelectionListView::setSelectedLabels(const QSet<ECLabel*>& labels) {
  m_selected = labels;
  // Listeners run before the table is reset; selectedLabels() already answers the new set to them.
  emit selectedLabelsChanged();
  reload();
}

void LabelsSelectionListView::setSelectedLabelsForUseForObjectsContainer(const std::optional<QSet<ECLabel*>>& labels) {
  if (labels) {
    setSelectedLabels(*labels);
    return;
  }
  // Starting with nullptr checks the no-label row too, as "all" includes it.
  QSet<ECLabel*> all{nullptr};
  if (m_container) {
    for (const auto& l : m_container->availableLabels()) all.insert(l.get());
  }
  setSelectedLabels(all);
}

std::optional<QSet<ECLabel*>> LabelsSelectionListView::selectedLabelsForUseForObjectsContainer() const {
  // Labels removed from the container meanwhile are dropped, and "all" means every current row is checked.
  QSet<ECLabel*> existing{nullptr};
  if (m_container) {
    for (const auto& l : m_container->availableLabels()) existing.insert(l.get());
  }
  QSet<ECLabel*> checked = m_selected;
  // With labels A and B in the container and A, B, nullptr and a removed C selected, the
  // intersection is A, B and nullptr. That equals the existing rows, so the answer is nullopt.
  // With only A and C selected the answer is the set of A. An empty selection gives an empty set,
  // not nullopt.
  checked.intersect(existing);
  if (checked == existing) return std::nullopt;
  return checked;
}

void LabelsSelectionListView::activateAll() { setSelectedLabelsForUseForObjectsContainer(std::nullopt); }
void LabelsSelectionListView::deactivateAll() { setSelectedLabels({}); }

// With three labels there are four rows: 0 to 2 toggle a label, 3 toggles nullptr, and 4 or a
// negative row is ignored. The change is made on a copy and handed to setSelectedLabels(), so a
// toggle also emits the signal.
void LabelsSelectionListView::toggleRow(int row) {
  if (row < 0 || row >= numberOfRows()) return;
  ECLabel* label = nullptr;
  if (m_container && row < m_container->availableLabels().size()) label = m_container->availableLabels()[row].get();
  QSet<ECLabel*> s = m_selected;
  if (s.contains(label)) s.remove(label);
  else s.insert(label);
  setSelectedLabels(s);
}

void LabelsSelectionListView::teardown() {
  m_labelsObservation.reset();
  m_container.reset();
  m_selected.clear();
}
