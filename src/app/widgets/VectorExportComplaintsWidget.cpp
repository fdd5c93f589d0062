/*
 * Asks a compositor once for the objects that cannot be exported as vectors and shows them in a
 * two-column table, or a message when there are none. The complaints move into the model, which
 * then stays unchanged, so a table row is also the index into the list. Selecting a row runs
 * selectionChanged, which passes the object to the reveal callback if the container still holds
 * it.
 */
#include "VectorExportComplaintsWidget.h"

#include "ECBaseObject.h"
#include "ECObjectsContainer.h"
#include "Localized.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

VectorExportComplaintsTableModel::VectorExportComplaintsTableModel(QList<ECVectorExportComplaint> complaints, QObject* parent)
    : QAbstractTableModel(parent), m_complaints(std::move(complaints)) {}

// A flat table: cells have no children, so a valid parent gives 0, as Qt expects of table models.
int VectorExportComplaintsTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_complaints.size()); }

int VectorExportComplaintsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant VectorExportComplaintsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_complaints.size()) return {};
  const ECVectorExportComplaint& complaint = m_complaints.at(index.row());
  if (role == Qt::DisplayRole) return index.column() == 0 ? complaint.objectDisplayName : complaint.reasonDescription;
  // Both columns give the full reason, also where the name is hovered.
  if (role == Qt::ToolTipRole) return complaint.reasonDescription;
  return {};
}

QVariant VectorExportComplaintsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? Localized("_VectorExportComplaintsWidget_ObjectColumn") : Localized("_VectorExportComplaintsWidget_ReasonColumn");
}

// A null container gives an empty list and so shows the message.
VectorExportComplaintsWidget::VectorExportComplaintsWidget(const ECRef<ECObjectsContainer>& container, RevealObject revealObject, QObject* parent)
    : BaseFloatingWidget(parent), m_container(container), m_reveal(std::move(revealObject)) {
  QList<ECVectorExportComplaint> complaints;
  if (m_container) {
    ECCompositor compositor(m_container);
    complaints = compositor.generateComplaintsForVectorExportAndReturnObjectsAndReasonDescriptions();
  }
  m_model = new VectorExportComplaintsTableModel(std::move(complaints), this);
  auto* content = new QWidget;
  content->resize(420, 260);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* table = new QTableView;
  table->setObjectName(QStringLiteral("complaintsTableView"));
  table->setModel(m_model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tests the member, since revealObject was moved into it and can no longer be relied on.
  table->setSelectionMode(m_reveal ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  // Only the name column has a set width; the stretched last section leaves the reason the rest,
  // about 280 of the initial 420.
  table->horizontalHeader()->resizeSection(0, 140);
  // Reasons are sentences: they wrap within their column, and each row is as tall as its reason.
  table->setWordWrap(true);
  table->setTextElideMode(Qt::ElideNone);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(table, 1);
  auto* message = new QLabel(Localized("_VectorExportComplaintsWidget_EverythingIsVector"));
  message->setObjectName(QStringLiteral("everythingIsVectorMessageTextField"));
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  layout->addWidget(message, 1);
  // Table and message share the same place: exactly one of them is visible.
  const bool any = m_model->rowCount() > 0;
  table->setVisible(any);
  message->setVisible(!any);
  m_table = table;
  m_message = message;
  // Must follow setModel, which gives the table a new selection model.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
  setContentView(content);
}

VectorExportComplaintsWidget::~VectorExportComplaintsWidget() = default;

QString VectorExportComplaintsWidget::title() const { return Localized("_VectorExportComplaintsWidget_Title"); }

void VectorExportComplaintsWidget::selectionChanged() {
  if (!m_reveal || !m_table) return;
  const QModelIndexList rows = m_table->selectionModel()->selectedRows();
  // Clearing the selection also lands here, with no row to reveal.
  if (rows.isEmpty()) return;
  // value() yields a default complaint for a row out of range, whereas at() would assert.
  const ECRef<ECBaseObject> object = m_model->complaints().value(rows.last().row()).objectToSelect;
  // The list is not refreshed while open: an object deleted since then is passed over.
  if (!object || !m_container || !m_container->containsObject(object.get())) return;
  m_reveal(object);
}
