/*
 * Shows the export jobs as rows, with a menu to add a job and a button to remove the selected one.
 * m_currentJobs is the source: reloadTableView rebuilds one row with one cell per job, so a row
 * number is also an index into that list. Each cell registers as a delegate of its job and
 * refreshes itself when the job reports a change. Changes to the list reload the rows first, then
 * emit currentJobsChanged and then settle the selection. A choice by the user reaches
 * setCurrentSelectedJob through tableViewSelectionDidChange, while m_updatingSelection keeps
 * selection made by code from taking that path.
 */
#include "ExportSheetJobListView.h"

#include "ECAppearanceHelper.h"
#include "ECExportController.h"
#include "ExportSheet.h"
#include "Localized.h"
#include "ToolkitAppearance.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Starts from the application font, so only the size, 10 pixels, and the weight differ from other
// text.
QFont smallFont(bool bold) {
  QFont f = QApplication::font();
  f.setPixelSize(10);
  f.setBold(bold);
  return f;
}

// A template icon tinted like the text around it.
QPixmap tinted(const QImage& icon, const QColor& color) {
  // SourceIn keeps the alpha of what is already in the image and replaces its colour, so a half
  // transparent pixel becomes the new colour at half strength. This needs a format with alpha,
  // hence the conversion, which also leaves the caller's icon untouched.
  QImage image = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(image.rect(), color);
  p.end();
  return QPixmap::fromImage(image);
}
}  // namespace

// --- Cell ---------------------------------------------------------------------------------------------------------

ExportSheetJobListViewTableViewCell::ExportSheetJobListViewTableViewCell(QWidget* parent)
    : QWidget(parent),
      m_iconImageView(new QLabel(this)),
      m_typeLabel(new QLabel(this)),
      m_pathLabel(new QLabel(this)),
      m_infoLabel(new QLabel(this)),
      m_pathButton(new QPushButton(this)) {
  setObjectName(QStringLiteral("ExportSheetJobListViewTableViewCell"));
  m_iconImageView->setFixedSize(32, 32);
  m_iconImageView->setAlignment(Qt::AlignCenter);
  QFont bold = m_typeLabel->font();
  bold.setBold(true);
  m_typeLabel->setFont(bold);
  // A path may contain characters such as < or &, which automatic detection could take for rich
  // text.
  m_pathLabel->setTextFormat(Qt::PlainText);
  m_pathLabel->setFont(smallFont(false));
  m_infoLabel->setFont(smallFont(false));
  // Without a small explicit minimum, a long path would demand its full text width and widen the
  // whole row.
  m_pathLabel->setMinimumWidth(10);
  m_pathButton->setText(Localized("_ExportSheetJobListViewTableViewCell_ChooseButton"));
  m_pathButton->setToolTip(Localized("_ExportSheetJobListViewTableViewCell_ChooseButtonTip"));
  m_pathButton->setObjectName(QStringLiteral("pathButton"));
  connect(m_pathButton, &QPushButton::clicked, this, [this] { selectPath(m_pathButton); });
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  texts->addWidget(m_typeLabel);
  texts->addWidget(m_pathLabel);
  texts->addWidget(m_infoLabel);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  row->addWidget(m_iconImageView);
  row->addLayout(texts, 1);
  row->addWidget(m_pathButton);
  // The row delegate paints the selection gradient underneath the cell, so the cell must not fill
  // its background over it.
  setAttribute(Qt::WA_TranslucentBackground);
}

ExportSheetJobListViewTableViewCell::~ExportSheetJobListViewTableViewCell() { forgetJob(); }

// The job knows the cell by plain pointer and may outlive it, so the cell has to deregister before
// it goes away or shows another job. Calling this without a job does nothing.
void ExportSheetJobListViewTableViewCell::forgetJob() {
  if (m_lastJob) m_lastJob->removeDelegate(this);
  m_lastJob.reset();
}

// Registers with the job only when it differs from the last one, so the frequent refreshes with
// the same job do not add the cell as a delegate again. A null job ends the old registration and
// leaves the texts as they are.
void ExportSheetJobListViewTableViewCell::configureWithJob(const ECExportJobRef& job) {
  if (m_lastJob != job) {
    forgetJob();
    m_lastJob = job;
    if (job) job->addDelegate(this);
  }
  if (!job) return;
  m_typeLabel->setText(job->jobDisplayName());
  const std::optional<QUrl> url = job->urlToFinallySaveTo();
  const ECExportJobList others = m_listView ? m_listView->currentJobs() : ECExportJobList{};
  // Tested before the plain path, because a duplicate target also has a URL. The warning then
  // replaces the path in the label, and the tooltip still tells which path it is.
  if (url && job->urlToFinallySaveToIsDuplicateInAllJobs(others)) {
    m_pathLabel->setText(Localized("_ExportSheetJobListViewTableViewCell_URLIsDuplicateLabel"));
    m_pathLabel->setFont(smallFont(true));
    m_pathLabel->setToolTip(QDir::toNativeSeparators(url->toLocalFile()));
  } else if (url) {
    const QString path = QDir::toNativeSeparators(url->toLocalFile());
    m_pathLabel->setText(path);
    m_pathLabel->setFont(smallFont(false));
    m_pathLabel->setToolTip(path);
  } else {
    m_pathLabel->setText(Localized("_ExportSheetJobListViewTableViewCell_NoPathSelectedLabel"));
    m_pathLabel->setFont(smallFont(true));
    m_pathLabel->setToolTip(QString());
  }
  const QImage icon = ECBaseExportControllerJob::jobPlatformIconForClass(job->classInfo(), 32, devicePixelRatioF());
  const QColor text = m_selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
  // The colour is baked into the pixmap, so each change of selection or palette has to come
  // through here again. A null icon keeps the previous picture.
  if (!icon.isNull()) m_iconImageView->setPixmap(tinted(icon, text));
  const ExportSheet* sheet = m_listView ? m_listView->exportSheet() : nullptr;
  m_infoLabel->setText(job->infoStringForUserDisplayForDocument(sheet ? sheet->document().get() : nullptr));
}

// Returns early if nothing changes, since markSelectedCell calls this for every row. The labels
// get their colour through the palette; the icon has to be tinted anew, which the reconfiguration
// does.
void ExportSheetJobListViewTableViewCell::setSelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  const QColor text = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
  for (QLabel* label : {m_typeLabel, m_pathLabel, m_infoLabel}) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, text);
    label->setPalette(p);
  }
  reconfigureWithLastJob();
}

// Passes m_lastJob by reference to a method that may reset it. This works because the jobs are
// then equal and forgetJob is not reached.
void ExportSheetJobListViewTableViewCell::reconfigureWithLastJob() {
  if (m_lastJob) configureWithJob(m_lastJob);
}

void ExportSheetJobListViewTableViewCell::selectPath(QObject*) {
  ExportSheet* sheet = m_listView ? m_listView->exportSheet() : nullptr;
  if (!sheet || !m_lastJob) return;
  // The callback holds its own reference to the job and does not capture the cell, because a
  // reload may have replaced the cell by the time the user answers. An answer without a URL
  // changes nothing.
  const ECExportJobRef job = m_lastJob;
  sheet->bringUpSaveSheetForJob(job, QString(), [job](std::optional<QUrl> url, bool mayReplace) {
    if (url) ExportSheet::applyChosenTarget(job, *url, mayReplace);
  });
}

void ExportSheetJobListViewTableViewCell::exportControllerJobDidChangePropertiesAffectingCompositor(ECBaseExportControllerJob*) {
  reconfigureWithLastJob();
}

void ExportSheetJobListViewTableViewCell::exportControllerJobDidChangePropertiesAffectingOnlyCompressionAfterCompositorIsDone(ECBaseExportControllerJob*) {
  reconfigureWithLastJob();
}

// Whether a path is a duplicate depends on the other jobs, so every row is refreshed: if two jobs
// write to the same file and one gets a new name, the warning has to vanish from both.
void ExportSheetJobListViewTableViewCell::exportControllerJobDidChangePropertiesAffectingURLs(ECBaseExportControllerJob*) {
  if (m_listView) m_listView->reconfigureAllCells();
  else reconfigureWithLastJob();
}

void ExportSheetJobListViewTableViewCell::changeEvent(QEvent* event) {
  // The icon does not follow a palette change by itself, for instance from light to dark, and is
  // therefore tinted again.
  if (event->type() == QEvent::PaletteChange && !m_selected) reconfigureWithLastJob();
  QWidget::changeEvent(event);
}

// --- Row view -------------------------------------------------------------------------------------------------------

void ExportSheetJobListViewTableViewRowView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Paints the selection and nothing else; the contents of the row come from the cell widget lying
  // on top.
  if (!(option.state & QStyle::State_Selected)) return;
  const QWidget* table = option.widget;
  // Full strength while the list is what the key window types into.
  const bool emphasized = table && table->hasFocus() && table->window()->isActiveWindow();
  ECAppearanceHelper::sharedAppearanceHelper()->drawSelectionGradientInRect(*painter, QRectF(option.rect), emphasized ? 1.0 : 0.5);
}

QSize ExportSheetJobListViewTableViewRowView::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(100, ExportSheetJobListView::rowHeight);
}

// --- List -----------------------------------------------------------------------------------------------------------

ExportSheetJobListView::ExportSheetJobListView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ExportSheetJobListView"));
  m_jobListTableView = new QListWidget(this);
  m_jobListTableView->setObjectName(QStringLiteral("jobListTableView"));
  m_jobListTableView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_jobListTableView->setItemDelegate(new ExportSheetJobListViewTableViewRowView(m_jobListTableView));
  // The view then measures one item and applies its size to the rest, so rows must keep the common
  // rowHeight.
  m_jobListTableView->setUniformItemSizes(true);
  m_jobListTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Also fires when code changes the selection; tableViewSelectionDidChange tells the two apart by
  // m_updatingSelection.
  connect(m_jobListTableView, &QListWidget::itemSelectionChanged, this, &ExportSheetJobListView::tableViewSelectionDidChange);
  m_addJobPopupButton = new QToolButton(this);
  m_addJobPopupButton->setObjectName(QStringLiteral("addJobPopupButton"));
  m_addJobPopupButton->setText(Localized("_ExportSheetJobListView_AddJob"));
  m_addJobPopupButton->setPopupMode(QToolButton::InstantPopup);
  m_addJobPopupButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_removeJobButton = new QPushButton(Localized("_ExportSheetJobListView_RemoveJob"), this);
  m_removeJobButton->setObjectName(QStringLiteral("removeJobButton"));
  m_removeJobButton->setEnabled(false);
  connect(m_removeJobButton, &QPushButton::clicked, this, [this] { removeButton(m_removeJobButton); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_addJobPopupButton);
  buttons->addWidget(m_removeJobButton);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_jobListTableView, 1);
  layout->addLayout(buttons);
  nibDidLoad();
}

ExportSheetJobListView::~ExportSheetJobListView() { teardown(); }

// Fills the menu with one action per available job class. The actions keep plain pointers to the
// class descriptions, which therefore have to live as long as the menu.
void ExportSheetJobListView::nibDidLoad() {
  m_addJobMenu = new QMenu(m_addJobPopupButton);
  for (const ECClassInfo* cls : ECExportController::allAvailableExportJobClassesToAddToBatchJob()) {
    QAction* a = m_addJobMenu->addAction(ECBaseExportControllerJob::jobDisplayNameForClass(*cls));
    a->setData(QVariant::fromValue(static_cast<const void*>(cls)));
    connect(a, &QAction::triggered, this, [this, cls] { addPopupButton(cls); });
  }
  m_addJobPopupButton->setMenu(m_addJobMenu);
}

// Returned in row order. markSelectedCell compares positions in this list with row numbers, which
// holds as long as each row has a cell, as reloadTableView ensures.
QList<ExportSheetJobListViewTableViewCell*> ExportSheetJobListView::cells() const {
  QList<ExportSheetJobListViewTableViewCell*> out;
  for (int row = 0; row < m_jobListTableView->count(); ++row) {
    if (auto* cell = qobject_cast<ExportSheetJobListViewTableViewCell*>(m_jobListTableView->itemWidget(m_jobListTableView->item(row)))) out << cell;
  }
  return out;
}

// A class that does not create an export job gives a null cast, and nothing is added. The new job
// is selected last, when its row exists and listeners have already heard of the longer list.
void ExportSheetJobListView::addPopupButton(const ECClassInfo* jobClass) {
  if (!jobClass || m_tornDown) return;
  const ECExportJobRef job = std::dynamic_pointer_cast<ECBaseExportControllerJob>(jobClass->create());
  if (!job) return;
  m_currentJobs.append(job);
  reloadTableView();
  emit currentJobsChanged();
  setCurrentSelectedJob(job);
}

void ExportSheetJobListView::removeButton(QObject*) {
  const int row = m_jobListTableView->currentRow();
  // The current row can remain set while nothing is selected, so both are checked. The bounds
  // check also covers the time after teardown, when rows may still stand but the job list is
  // empty.
  if (row < 0 || row >= m_currentJobs.size() || m_jobListTableView->selectedItems().isEmpty()) return;
  m_currentJobs.removeAt(row);
  // The removed job is still m_currentSelectedJob here, so the reload finds no row for it and
  // clears the selection. The first job is then selected: removing B from A, B, C leaves A, C with
  // A selected.
  reloadTableView();
  emit currentJobsChanged();
  setCurrentSelectedJob(m_currentJobs.isEmpty() ? nullptr : m_currentJobs.first());
}

void ExportSheetJobListView::setCurrentJobs(const ECExportJobList& jobs) {
  m_currentJobs = jobs;
  reloadTableView();
  emit currentJobsChanged();
  const ECExportJobRef first = m_currentJobs.isEmpty() ? nullptr : m_currentJobs.first();
  // If the first job is already the selected one, the highlight is set again without announcing a
  // change of selection.
  if (first != m_currentSelectedJob) setCurrentSelectedJob(first);
  else updateSelection();
}

void ExportSheetJobListView::setCurrentSelectedJob(const ECExportJobRef& job) {
  if (job != m_currentSelectedJob) {
    m_currentSelectedJob = job;
    updateSelection();
  }
  // Emitted even if the job is the same as before, so listeners must cope with a repeated notice.
  emit currentSelectedJobChanged();
}

void ExportSheetJobListView::updateSelection() {
  // Selecting by code must not come back as a selection by the user.
  m_updatingSelection = true;
  const int row = m_currentSelectedJob ? int(m_currentJobs.indexOf(m_currentSelectedJob)) : -1;
  if (row >= 0) {
    m_jobListTableView->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    m_removeJobButton->setEnabled(true);
  } else {
    m_jobListTableView->clearSelection();
    // clearSelection leaves the current item in place, so the current row is reset as well.
    m_jobListTableView->setCurrentRow(-1, QItemSelectionModel::Clear);
    m_removeJobButton->setEnabled(false);
  }
  m_updatingSelection = false;
  // Called explicitly because the list widget signals nothing if its selection did not change,
  // while the cells may be new and still unmarked.
  markSelectedCell();
}

void ExportSheetJobListView::markSelectedCell() {
  const QList<ExportSheetJobListViewTableViewCell*> rows = cells();
  // With no selection this is -1, which matches no row, so every cell is unmarked.
  const int selected = m_jobListTableView->selectedItems().isEmpty() ? -1 : m_jobListTableView->row(m_jobListTableView->selectedItems().first());
  for (int i = 0; i < rows.size(); ++i) rows[i]->setSelected(i == selected);
}

void ExportSheetJobListView::tableViewSelectionDidChange() {
  // Marks the cells for changes by code too, hence before the flag is tested.
  markSelectedCell();
  if (m_updatingSelection) return;
  const QList<QListWidgetItem*> selected = m_jobListTableView->selectedItems();
  const int row = selected.isEmpty() ? -1 : m_jobListTableView->row(selected.first());
  setCurrentSelectedJob(row >= 0 && row < m_currentJobs.size() ? m_currentJobs[row] : nullptr);
}

void ExportSheetJobListView::reloadTableView() {
  // No job keeps telling a cell that shows another row.
  for (const auto& cell : std::as_const(m_returnedTableViewCells)) {
    if (cell) cell->forgetJob();
  }
  m_returnedTableViewCells.clear();
  // Clearing the widget changes its selection; without the flag that would be taken for the user
  // deselecting and would reset the current job.
  m_updatingSelection = true;
  m_jobListTableView->clear();
  for (const ECExportJobRef& job : std::as_const(m_currentJobs)) {
    auto* item = new QListWidgetItem(m_jobListTableView);
    item->setSizeHint(QSize(100, rowHeight));
    auto* cell = new ExportSheetJobListViewTableViewCell;
    // Has to precede configureWithJob, which asks the list for the other jobs and for the sheet's
    // document.
    cell->setExportSheetJobListView(this);
    m_returnedTableViewCells.append(cell);
    m_jobListTableView->setItemWidget(item, cell);
    cell->configureWithJob(job);
  }
  // The flag is a plain bool and updateSelection sets and clears it itself, so that call has to
  // come after this section and not inside it.
  m_updatingSelection = false;
  updateSelection();
}

void ExportSheetJobListView::reconfigureAllCells() {
  for (ExportSheetJobListViewTableViewCell* cell : cells()) cell->reconfigureWithLastJob();
}

void ExportSheetJobListView::teardown() {
  if (m_tornDown) return;
  // Makes the destructor's call do nothing after an explicit teardown, and stops addPopupButton
  // from adding further jobs.
  m_tornDown = true;
  m_currentSelectedJob.reset();
  m_currentJobs.clear();
  // The jobs may be held elsewhere and live on, so each cell that still exists is taken off its
  // job's delegates.
  for (const auto& cell : std::as_const(m_returnedTableViewCells)) {
    if (cell) cell->forgetJob();
  }
  m_returnedTableViewCells.clear();
}
