#pragma once
// The batch mode's job list: one row per job (kind, icon, target or a warning, information line, a button
// to choose the target), a pull-down that adds a job of any kind the engine allows in a batch, and Remove.
// It holds the list the sheet edits (a copy of the document's list; the jobs are shared) and publishes the
// selected job. In the other modes it is hidden but still holds the mode's jobs.

#include "ECBaseExportControllerJob.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class ExportSheet;
class ExportSheetJobListView;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;

class ExportSheetJobListViewTableViewCell : public QWidget, public ECBaseExportControllerJobDelegate {
  Q_OBJECT
 public:
  explicit ExportSheetJobListViewTableViewCell(QWidget* parent = nullptr);
  ~ExportSheetJobListViewTableViewCell() override;

  void configureWithJob(const ECExportJobRef& job);
  void reconfigureWithLastJob();
  /// A selected row's texts and icon take the selection's text colour.
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  /// Stops following the job shown.
  void forgetJob();
  /// The row's path button: a save panel for the job; a chosen file becomes its target.
  void selectPath(QObject* sender = nullptr);
  ECExportJobRef lastJob() const { return m_lastJob; }
  ExportSheetJobListView* exportSheetJobListView() const { return m_listView; }
  void setExportSheetJobListView(ExportSheetJobListView* view) { m_listView = view; }

  QLabel* typeLabel() const { return m_typeLabel; }
  QLabel* pathLabel() const { return m_pathLabel; }
  QLabel* infoLabel() const { return m_infoLabel; }
  QLabel* iconImageView() const { return m_iconImageView; }
  QPushButton* pathButton() const { return m_pathButton; }

  void exportControllerJobDidChangePropertiesAffectingCompositor(ECBaseExportControllerJob* job) override;
  void exportControllerJobDidChangePropertiesAffectingOnlyCompressionAfterCompositorIsDone(ECBaseExportControllerJob* job) override;
  /// A new target may make this job or another one a duplicate: every row is configured again.
  void exportControllerJobDidChangePropertiesAffectingURLs(ECBaseExportControllerJob* job) override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QPointer<ExportSheetJobListView> m_listView;
  ECExportJobRef m_lastJob;
  QLabel* m_iconImageView;
  QLabel* m_typeLabel;
  QLabel* m_pathLabel;
  QLabel* m_infoLabel;
  QPushButton* m_pathButton;
  bool m_selected = false;
};

/// Draws the selected row with the appearance's selection gradient.
class ExportSheetJobListViewTableViewRowView : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ExportSheetJobListView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 64;
  explicit ExportSheetJobListView(QWidget* parent = nullptr);
  ~ExportSheetJobListView() override;

  ExportSheet* exportSheet() const { return m_exportSheet; }
  void setExportSheet(ExportSheet* sheet) { m_exportSheet = sheet; }

  const ECExportJobList& currentJobs() const { return m_currentJobs; }
  /// Keeps a copy of the list (the jobs are shared) and selects its first job unless it is selected already.
  void setCurrentJobs(const ECExportJobList& jobs);
  ECExportJobRef currentSelectedJob() const { return m_currentSelectedJob; }
  /// Observers hear of every call, also when the job stays the same.
  void setCurrentSelectedJob(const ECExportJobRef& job);

  /// The pull-down's choice: a new job of that kind at the end, selected.
  void addPopupButton(const ECClassInfo* jobClass);
  /// Removes the selected row's job and selects the first remaining one.
  void removeButton(QObject* sender = nullptr);
  void teardown();

  void updateSelection();
  void reloadTableView();
  /// Configures every row again (a target changed, which changes which rows are duplicates).
  void reconfigureAllCells();

  QListWidget* jobListTableView() const { return m_jobListTableView; }
  QToolButton* addJobPopupButton() const { return m_addJobPopupButton; }
  QPushButton* removeJobButton() const { return m_removeJobButton; }
  QList<ExportSheetJobListViewTableViewCell*> cells() const;
  /// The pull-down's menu: one entry per kind, carrying its class.
  QMenu* addJobMenu() const { return m_addJobMenu; }

 signals:
  void currentSelectedJobChanged();
  void currentJobsChanged();

 private:
  void nibDidLoad();
  void tableViewSelectionDidChange();
  void markSelectedCell();

  QPointer<ExportSheet> m_exportSheet;
  ECExportJobList m_currentJobs;
  ECExportJobRef m_currentSelectedJob;
  QList<QPointer<ExportSheetJobListViewTableViewCell>> m_returnedTableViewCells;  // every cell handed out since the last reload
  QListWidget* m_jobListTableView = nullptr;
  QToolButton* m_addJobPopupButton = nullptr;
  QMenu* m_addJobMenu = nullptr;
  QPushButton* m_removeJobButton = nullptr;
  bool m_updatingSelection = false;
  bool m_tornDown = false;
};
