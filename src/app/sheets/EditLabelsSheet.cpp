/*
 * Shows the container's labels in a table and writes edits straight back into them. Changes go
 * round in one direction: an edit goes into the label or the container, the model's observations
 * notice it, and the model's signals refresh the table and its colour wells. Titles pass through
 * setData, colours through the ColorWell widgets laid over the colour cells. The undo group begins
 * once the sheet has appeared, and closing commits a title still in its editor before the group
 * ends, so the order of those calls matters.
 */
#include "EditLabelsSheet.h"

#include "ColorWell.h"
#include "ECDocument.h"
#include "ECLabel.h"
#include "ECObjectsContainer.h"
#include "Localized.h"
#include "EditingSheetSupport.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

// --- Model ----------------------------------------------------------------------------------------------------

EditLabelsSheetLabelsModel::EditLabelsSheetLabelsModel(const ECRef<ECObjectsContainer>& container, QObject* parent)
    : QAbstractTableModel(parent), m_container(container) {
  if (m_container) {
    // Rows may change in number and order here, so the reload is wrapped in reset signals: views
    // drop their old indexes and the sheet rebuilds its colour wells.
    m_containerObservation = ECObservation(m_container, QStringLiteral("availableLabels"), [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
      beginResetModel();
      reload();
      endResetModel();
    });
  }
  // No reset signals are needed, since no view can be attached to the model during its
  // construction.
  reload();
}

EditLabelsSheetLabelsModel::~EditLabelsSheetLabelsModel() = default;

// Rebuilds the rows and their observations from the container; a null container gives an empty
// list. It emits nothing about the rows itself, so once a view is attached the caller has to
// bracket it with beginResetModel and endResetModel.
void EditLabelsSheetLabelsModel::reload() {
  m_labelObservations.clear();
  m_labels = m_container ? m_container->availableLabels() : QList<ECRef<ECLabel>>();
  for (const ECRef<ECLabel>& label : m_labels) {
    ECLabel* raw = label.get();
    // The row is looked up when the change arrives, not captured, and a label that has left the
    // list gives -1 and no signal. The raw pointer is used just for comparison.
    auto changed = [this, raw](int column) {
      const int row = rowOfLabel(raw);
      if (row >= 0) emit dataChanged(index(row, column), index(row, column));
    };
    m_labelObservations.emplace_back(label, QStringLiteral("title"), [changed](ECObject*, const QString&, const QVariant&, const QVariant&) {
      changed(TitleColumn);
    });
    m_labelObservations.emplace_back(label, QStringLiteral("platformColor"), [changed](ECObject*, const QString&, const QVariant&, const QVariant&) {
      changed(ColorColumn);
    });
  }
}

// Compares identity, so two labels with the same title keep separate rows; -1 means the label is
// not listed.
int EditLabelsSheetLabelsModel::rowOfLabel(const ECLabel* label) const {
  for (int i = 0; i < m_labels.size(); ++i) {
    if (m_labels[i].get() == label) return i;
  }
  return -1;
}

// A valid parent is a cell, and the cells of a flat table have no children, hence 0.
int EditLabelsSheetLabelsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_labels.size()); }

int EditLabelsSheetLabelsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant EditLabelsSheetLabelsModel::data(const QModelIndex& index, int role) const {
  // An invalid index has row -1, for which labelAt gives null, so it ends in an empty QVariant
  // just like a row past the end.
  const ECRef<ECLabel> label = labelAt(index.row());
  if (!label) return {};
  switch (index.column()) {
    case ColorColumn:
      // The colour is given for these two roles and not for display, so the view paints no text
      // beneath the well covering the cell.
      if (role == Qt::EditRole || role == Qt::UserRole) return label->platformColor();
      return {};
    case TitleColumn:
      if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) return label->title();
      return {};
    case ObjectsCountColumn:
      if (role == Qt::DisplayRole) return label->localizedObjectsCountString();
      if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

// Does not emit dataChanged itself: writing the label triggers its observation, which does.
// Changes made to a label elsewhere take the same path.
bool EditLabelsSheetLabelsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const ECRef<ECLabel> label = labelAt(index.row());
  if (!label || role != Qt::EditRole) return false;
  if (index.column() == TitleColumn) {
    const QString title = value.toString();
    // Committing an editor with its text unaltered writes nothing to the label, yet still counts
    // as accepted.
    if (title != label->title()) label->setTitle(title);
    return true;
  }
  if (index.column() == ColorColumn) {
    const QColor color = value.value<QColor>();
    // A variant that holds no colour converts to an invalid QColor and is refused.
    if (!color.isValid()) return false;
    if (color != label->platformColor()) label->setPlatformColor(color);
    return true;
  }
  return false;
}

Qt::ItemFlags EditLabelsSheetLabelsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Title cells alone open an editor in the table; colours are changed through the wells, though
  // setData takes them too.
  if (index.isValid() && index.column() == TitleColumn) f |= Qt::ItemIsEditable;
  return f;
}

QVariant EditLabelsSheetLabelsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case ColorColumn: return Localized("_EditLabelsSheet_ColorColumn");
    case TitleColumn: return Localized("_EditLabelsSheet_TitleColumn");
    case ObjectsCountColumn: return Localized("_EditLabelsSheet_ObjectsColumn");
    default: return {};
  }
}

// --- Sheet ----------------------------------------------------------------------------------------------------

EditLabelsSheet::EditLabelsSheet(const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document, QObject* parent)
    : BaseSheet(parent), m_container(container), m_document(document) {}

// Ends the group also when the sheet is destroyed without close() having run.
EditLabelsSheet::~EditLabelsSheet() { m_group.close(); }

QString EditLabelsSheet::title() const { return Localized("_EditLabelsSheet_Title"); }

bool EditLabelsSheet::loadNib(QWidget* contentView) {
  auto* layout = new QVBoxLayout(contentView);
  layout->setContentsMargins(16, 16, 16, 14);
  m_model = new EditLabelsSheetLabelsModel(m_container, this);
  m_table = new QTableView(contentView);
  m_table->setObjectName(QStringLiteral("labelsTableView"));
  m_table->setModel(m_model);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  m_table->setTextElideMode(Qt::ElideRight);
  m_table->setWordWrap(false);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(28);
  m_table->horizontalHeader()->setSectionResizeMode(EditLabelsSheetLabelsModel::ColorColumn, QHeaderView::Fixed);
  m_table->horizontalHeader()->resizeSection(EditLabelsSheetLabelsModel::ColorColumn, 60);
  m_table->horizontalHeader()->setSectionResizeMode(EditLabelsSheetLabelsModel::TitleColumn, QHeaderView::Stretch);
  m_table->horizontalHeader()->setSectionResizeMode(EditLabelsSheetLabelsModel::ObjectsCountColumn, QHeaderView::Fixed);
  m_table->horizontalHeader()->resizeSection(EditLabelsSheetLabelsModel::ObjectsCountColumn, 110);
  layout->addWidget(m_table, 1);

  auto* row = new QHBoxLayout();
  auto* add = new QPushButton(QStringLiteral("+"), contentView);
  add->setObjectName(QStringLiteral("addLabelButton"));
  add->setToolTip(Localized("_EditLabelsSheet_AddLabel"));
  add->setAutoDefault(false);
  add->setFixedWidth(32);
  auto* remove = new QPushButton(QStringLiteral("−"), contentView);
  remove->setObjectName(QStringLiteral("removeLabelButton"));
  remove->setToolTip(Localized("_EditLabelsSheet_RemoveLabel"));
  remove->setAutoDefault(false);
  remove->setFixedWidth(32);
  connect(add, &QPushButton::clicked, this, [this] { addLabel(this); });
  connect(remove, &QPushButton::clicked, this, [this] { removeLabel(this); });
  row->addWidget(add);
  row->addWidget(remove);
  addSheetButtons(contentView, row,
                  {{QStringLiteral("CancelButton"), Localized("_Common_Cancel"), [this] { cancel(this); }, false},
                   {QStringLiteral("OKButton"), Localized("_Common_OK"), [this] { close(this); }, true}});
  layout->addLayout(row);

  // Connected after setModel, so the table's own reset handler runs first and discards the old
  // index widgets before new wells are placed.
  connect(m_model, &QAbstractItemModel::modelReset, this, &EditLabelsSheet::rebuildColorWells);
  // Brings the well into step when a label's colour changes by another route, such as undo. The
  // column is not checked, so a title change passes here too and sets the same colour again.
  connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    if (!m_table) return;
    for (int r = from.row(); r <= to.row(); ++r) {
      QWidget* holder = m_table->indexWidget(m_model->index(r, EditLabelsSheetLabelsModel::ColorColumn));
      auto* well = holder ? holder->findChild<ColorWell*>() : nullptr;
      if (const ECRef<ECLabel> label = m_model->labelAt(r); well && label) well->setColor(label->platformColor());
    }
  });
  // The model filled itself in its constructor, before the connection above existed, so the first
  // wells are made here.
  rebuildColorWells();
  return true;
}

// Puts a well into every colour cell, inside a holder whose margins keep it off the cell's edges.
// Neither needs a parent at creation: the layout adopts the well, and setIndexWidget gives the
// holder to the table.
void EditLabelsSheet::rebuildColorWells() {
  if (!m_table) return;
  for (int r = 0; r < m_model->rowCount(); ++r) {
    const ECRef<ECLabel> label = m_model->labelAt(r);
    auto* well = new ColorWell();
    well->setObjectName(QStringLiteral("labelColorWell"));
    well->setShowsAlpha(false);
    well->setColor(label->platformColor());
    // The connection lives as long as the well, so a weak reference lets the label go when the
    // container drops it.
    ECWeak<ECLabel> weak = label;
    connect(well, &ColorWell::colorChanged, this, [weak](const QColor& color) {
      // The comparison ends the round trip in which a label's new colour is set into the well and
      // might be reported back.
      if (const ECRef<ECLabel> l = weak.lock(); l && color != l->platformColor()) l->setPlatformColor(color);
    });
    auto* holder = new QWidget();
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(8, 2, 8, 2);
    h->addWidget(well);
    m_table->setIndexWidget(m_model->index(r, EditLabelsSheetLabelsModel::ColorColumn), holder);
  }
}

void EditLabelsSheet::sheetDidAppear() {
  BaseSheet::sheetDidAppear();
  m_group.begin(m_container ? m_container->undoManager() : nullptr);
}

QList<ECRef<ECLabel>> EditLabelsSheet::selectedLabels() const {
  QList<ECRef<ECLabel>> labels;
  if (!m_table) return labels;
  for (int r : selectedRowsInOrder(m_table->selectionModel())) {
    if (const ECRef<ECLabel> l = m_model->labelAt(r)) labels << l;
  }
  return labels;
}

// Replaces the selection; labels without a row are skipped, and an empty list clears it. For
// labels in rows 1 and 3, columns 0 to 2 of both rows are selected and cell (3, 1) becomes
// current.
void EditLabelsSheet::setSelectedLabels(const QList<ECRef<ECLabel>>& labels) {
  if (!m_table || !m_table->selectionModel()) return;
  QItemSelection selection;
  for (const ECRef<ECLabel>& l : labels) {
    const int r = m_model->rowOfLabel(l.get());
    if (r >= 0) selection.select(m_model->index(r, 0), m_model->index(r, EditLabelsSheetLabelsModel::ColumnCount - 1));
  }
  m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!labels.isEmpty()) {
    const int r = m_model->rowOfLabel(labels.last().get());
    if (r >= 0) {
      // NoUpdate moves the current cell without touching the selection just made; being in the
      // title column, it is the cell the edit key opens.
      m_table->selectionModel()->setCurrentIndex(m_model->index(r, EditLabelsSheetLabelsModel::TitleColumn), QItemSelectionModel::NoUpdate);
      m_table->scrollTo(m_model->index(r, EditLabelsSheetLabelsModel::TitleColumn));
    }
  }
}

void EditLabelsSheet::addLabel(QObject*) {
  if (!m_container) return;
  auto label = std::make_shared<ECLabel>();
  // Has to come before the selection: the container's change reloads the model through the
  // observation, and until then the label has no row to select.
  m_container->addLabel(label);
  setSelectedLabels({label});
}

void EditLabelsSheet::removeLabel(QObject*) {
  if (!m_container) return;
  // This local list keeps the label alive while the model reloads during the removal. With rows 0,
  // 2 and 5 selected, the label of row 5 goes and the other two stay.
  const QList<ECRef<ECLabel>> selected = selectedLabels();
  if (selected.isEmpty()) return;
  m_container->removeLabel(selected.last());
}

void EditLabelsSheet::close(QObject* sender) {
  if (!isOpen()) return;
  // A title still being typed is written first, inside the group (an editor commits when it loses focus).
  if (sheet() && sheet()->focusWidget()) sheet()->focusWidget()->clearFocus();
  m_group.close();
  BaseSheet::close(sender);
}

// Closing comes first, so a title still being typed is committed into the group and is undone with
// the rest.
void EditLabelsSheet::cancel(QObject*) {
  if (!isOpen()) return;
  close(this);
  m_group.cancel();
}
