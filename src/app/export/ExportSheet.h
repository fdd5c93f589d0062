#pragma once
// The export sheet of a document window: the mode grid (one tile per export mode the engine offers), the
// export view (the job list, the configuration of the selected job and a live preview of its result) and
// the progress view of a run, shown one at a time with a horizontal slide. It edits a copy of the
// document's job list for the mode and writes it back on Back, on Export and when it closes; a run checks
// the targets (asking with save panels), writes every job through the engine's export controller and ends
// with an alert that can show the written files.
//
// Opened by the document's export commands: new, optionally setDefaultNameForDocument, then
// openAsSheetModalForWindow; the sheet keeps itself alive while shown.

#include "BaseSheet.h"
#include "ECBaseExportControllerJob.h"
#include "ECError.h"
#include "ECTypes.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <functional>
#include <optional>

class ECDocument;
class ECExportController;
class ExportSheetJobConfigurationView;
class ExportSheetJobListView;
class ExportSheetPreviewView;
class ExportSheetSelectExportModeCollectionView;
class ExportSheetSelectExportModeCollectionViewItem;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class ExportSheet : public BaseSheet {
  Q_OBJECT
 public:
  ExportSheet(const ECRef<ECDocument>& document, bool presentExportSelectionAtStart,
              ECExportControllerMode orUseFixedExportMode, QObject* parent = nullptr);
  ~ExportSheet() override;

  ECRef<ECDocument> document() const { return m_document; }
  ECExportController* exportController() const { return m_exportController; }
  ECExportControllerMode exportMode() const { return m_exportMode; }
  bool presentExportSelectionAtStart() const { return m_presentExportSelectionAtStart; }
  QString defaultNameForDocument() const { return m_defaultNameForDocument; }
  void setDefaultNameForDocument(const QString& name) { m_defaultNameForDocument = name; }
  /// The document's selection, for the jobs that can write it alone (the brand kit's "selectedObjectIdentifiers").
  void setSelectedObjectIdentifiers(const QStringList& identifiers) { m_selectedObjectIdentifiers = identifiers; }

  // --- Hooks of the sheet ---------------------------------------------------------------------------------
  QString nibName() const override;
  QString title() const override;
  bool isResizable() const override { return true; }
  /// The document window's size less 2 points in width and 68 in height.
  QSizeF initialSize() const override;
  QSizeF minSheetSize() const override { return QSizeF(1000, 660); }
  QSizeF maxSheetSize() const override { return QSizeF(2000, 2000); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void sheetWillAppear() override;
  /// Closes the open floating widgets, writes the jobs back, then ends the sheet. Nothing during a run.
  void close(QObject* sender = nullptr) override;
  /// Escape and the window's close button: as close, and nothing during a run (it cannot be stopped).
  void cancelOperation() override;

  // --- Mode selection ---------------------------------------------------------------------------------------
  void initSelectExportModeContentView();
  void teardownSelectExportModeContentView() {}
  int collectionViewNumberOfItemsInSection() const;
  /// A tile for the mode at index of the engine's list.
  ExportSheetSelectExportModeCollectionViewItem* collectionViewItemForRepresentedObjectAtIndex(int index, QWidget* parent);
  /// Only a selection of exactly one tile acts: its mode is entered and the grid deselected.
  void collectionViewDidSelectItemsAtIndexPaths(const QList<int>& indexes);

  // --- Presentation -----------------------------------------------------------------------------------------
  /// Shows view in the front container; with a view shown already, slides it in (from the right when
  /// rightToLeft) while the shown one slides out and fades.
  void presentFrontContentView(QWidget* view, bool withRightToLeftAnimation);
  QWidget* currentFrontSubView() const { return m_currentFrontSubView; }
  /// Views still sliding out.
  int runningTransitions() const { return m_runningTransitions; }

  // --- Progress displays ------------------------------------------------------------------------------------
  /// 0 or more shows the preview's progress at that value (0…1); negative hides it.
  void setProgressForPreview(double progress);
  double progressForPreview() const;
  void setProgressLabelForPreview(const QString& label);
  QString progressLabelForPreview() const;
  void setExportProgress(double progress);
  double exportProgress() const;
  void setExportProgressLabel(const QString& label);
  QString exportProgressLabel() const;

  // --- The export view and the run --------------------------------------------------------------------------
  void initExportContentView();
  void enterExportContentViewWithCurrentSettings();
  void createExportControllerWithAppropriateSettings();
  void saveCurrentJobsBackToDocument();
  void updatePreview();
  void backToSelectExportMode(QObject* sender = nullptr);
  /// The Export button (the design's export:).
  void performExport(QObject* sender = nullptr);
  /// (error or none, whether to go on): an error stops; none and YES runs; none and NO did nothing.
  using CheckCompletion = std::function<void(std::optional<ECError> error, bool goOn)>;
  void bringUpSaveSheetForJobsIfNecessaryWithCompletionBlock(CheckCompletion completion);
  void teardownExportContentView();
  bool isRunning() const { return m_running; }
  /// Export is offered only when there is something to write.
  void updateExportButton();

  /// A save panel for job on the sheet: limited to the kind's extension, at the target's folder with its
  /// name or proposing the document's name, titled with informative when given. The answer always carries
  /// the extension; folders, missing or read-only places are refused with a message and the panel asks
  /// again; an existing folder (layered PNG) or a file the panel did not ask about is replaced only after a
  /// Replace alert. completion(target, mayReplace) with none when cancelled; the job is not changed.
  using SavePanelCompletion = std::function<void(std::optional<QUrl> url, bool mayReplace)>;
  void bringUpSaveSheetForJob(const ECExportJobRef& job, const QString& withInformativeString, SavePanelCompletion withCompletionHandler);
  /// Sets a target chosen in a panel, with the consent that came with it.
  static void applyChosenTarget(const ECExportJobRef& job, const QUrl& url, bool mayReplace);

  // --- Parts, for the components and tests --------------------------------------------------------------------
  QWidget* frontContainerView() const;
  QWidget* selectExportModeContentView() const;
  ExportSheetSelectExportModeCollectionView* availableExportModesCollectionView() const;
  QPushButton* selectCancelButton() const;
  QWidget* exportContentView() const;
  ExportSheetPreviewView* previewView() const;
  ExportSheetJobListView* jobListView() const;
  ExportSheetJobConfigurationView* jobConfigurationView() const;
  QPushButton* exportButton() const;
  QPushButton* exportBackButton() const;
  QPushButton* exportCancelButton() const;
  QLabel* addJobInformativeLabel() const;
  QWidget* exportProgressContentView() const;
  /// Places the export view's parts for the mode (the job list only in batch mode).
  void layoutExportContentView();

 signals:
  /// A run has ended: written (the done alert follows), failed (its alert follows) or with nothing written.
  void exportRunDidEnd(bool succeeded);

 private:
  void startRun();
  void runDidComplete(const std::optional<ECError>& error);
  void checkJobsFrom(CheckCompletion completion);
  void beginSavePanel(const ECExportJobRef& job, const QString& informative, const QString& directory, const QString& proposedName,
                      SavePanelCompletion completion);
  void answerSavePanel(const ECExportJobRef& job, const QString& informative, const QString& path, SavePanelCompletion completion);
  void askAgain(const ECExportJobRef& job, const QString& informative, const QString& directory, const QString& proposedName,
                const QString& message, const QString& reason, SavePanelCompletion completion);

  ECRef<ECDocument> m_document;
  ECExportController* m_exportController = nullptr;
  QStringList m_selectedObjectIdentifiers;
  bool m_presentExportSelectionAtStart = false;
  ECExportControllerMode m_exportMode = ECExportControllerMode::batch;
  QString m_defaultNameForDocument;
  bool m_observersAddedForExportContentView = false;
  bool m_enteredExportView = false;
  bool m_running = false;
  int m_runningTransitions = 0;

  QPointer<QWidget> m_frontContainerView;
  QPointer<QWidget> m_currentFrontSubView;
  QPointer<QWidget> m_selectExportModeContentView;
  QPointer<ExportSheetSelectExportModeCollectionView> m_availableExportModesCollectionView;
  QPointer<QPushButton> m_selectCancelButton;
  QPointer<QWidget> m_exportContentView;
  QPointer<ExportSheetPreviewView> m_previewView;
  QPointer<ExportSheetJobListView> m_jobListView;
  QPointer<ExportSheetJobConfigurationView> m_jobConfigurationView;
  QPointer<QPushButton> m_exportButton;
  QPointer<QPushButton> m_exportBackButton;
  QPointer<QPushButton> m_exportCancelButton;
  QPointer<QLabel> m_addJobInformativeLabel;
  QPointer<QProgressBar> m_progressIndicatorForPreview;
  QPointer<QLabel> m_progressLabelTextFieldForPreview;
  QPointer<QWidget> m_exportProgressContentView;
  QPointer<QProgressBar> m_progressIndicatorForExport;
  QPointer<QLabel> m_progressLabelTextFieldForExport;
};
