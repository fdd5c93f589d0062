// The export view of the export sheet: entering a mode, writing the jobs back, the target checks and the run.
#include "Alert.h"
#include "BaseFloatingWidget.h"
#include "DesktopServices.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECExportControllerJobContainer.h"
#include "ECExportSupport.h"
#include "ExportSheet.h"
#include "ExportSheetJobConfigurationView.h"
#include "ExportSheetJobListView.h"
#include "ExportSheetPreviewView.h"
#include "Localized.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
// Waited before a run's jobs start, and again before the sheet closes after a run that had no
// targets.
constexpr int kRunDelayMs = 500;
}  // namespace

// The flag keeps a second call from connecting twice, which would run each handler twice per
// change. teardownExportContentView clears it together with the connections.
void ExportSheet::initExportContentView() {
  if (m_observersAddedForExportContentView) return;
  connect(m_jobListView, &ExportSheetJobListView::currentSelectedJobChanged, this, [this] {
    m_jobConfigurationView->setJob(m_jobListView->currentSelectedJob());
    updatePreview();
  });
  connect(m_jobListView, &ExportSheetJobListView::currentJobsChanged, this, [this] { updateExportButton(); });
  m_observersAddedForExportContentView = true;
}

// Runs on the first entry, after a mode was chosen and after a failed run. The controller step
// reads m_exportMode and fills the job list, so the mode must be set before this call.
// m_enteredExportView is set only after the list is filled; until then
// saveCurrentJobsBackToDocument stores nothing and cannot overwrite the document's jobs with an
// empty list.
void ExportSheet::enterExportContentViewWithCurrentSettings() {
  m_previewView->setJobToPreview(nullptr);
  updatePreview();
  // Cancel and Back share a place: Back is shown when the sheet began with the mode selection,
  // Cancel when it opened straight into a mode.
  m_exportCancelButton->setVisible(!m_presentExportSelectionAtStart);
  m_exportBackButton->setVisible(m_presentExportSelectionAtStart);
  layoutExportContentView();
  createExportControllerWithAppropriateSettings();
  m_enteredExportView = true;
  updateExportButton();
  presentFrontContentView(m_exportContentView, true);
}

// Replaces the controller, since one is made for a single mode. Without a document it stays null,
// and performExport then does nothing.
void ExportSheet::createExportControllerWithAppropriateSettings() {
  if (m_exportController) {
    m_exportController->teardown();
    delete m_exportController;
    m_exportController = nullptr;
  }
  if (!m_document) return;
  m_exportController = new ECExportController(m_document.get(), m_exportMode, this);
  const auto jobs = m_document->exportControllerJobContainer()->jobsForMode(m_exportMode, true);
  const QString selection = QStringLiteral("selectedObjectIdentifiers");
  for (const auto& job : jobs) {
    // Only jobs that already have the key get the sheet's current selection; the others are left
    // as they are.
    if (job && job->hasKey(selection)) job->setValueForKey(selection, m_selectedObjectIdentifiers);
  }
  m_jobListView->setCurrentJobs(jobs);
}

// Stores the list under m_exportMode, so it has to run before that member changes. Back does so
// before the user can pick another mode.
void ExportSheet::saveCurrentJobsBackToDocument() {
  // Before a mode was entered there is no list of ours to store.
  if (!m_enteredExportView || !m_document || !m_jobListView) return;
  m_document->exportControllerJobContainer()->setJobs(m_jobListView->currentJobs(), m_exportMode);
}

// Three cases: a selected job is previewed; jobs without a selection leave the preview visible
// with a null job; an empty list shows the hint instead.
void ExportSheet::updatePreview() {
  const ECExportJobRef selected = m_jobListView->currentSelectedJob();
  if (!selected && m_jobListView->currentJobs().isEmpty()) {
    m_previewView->hide();
    m_addJobInformativeLabel->show();
    m_previewView->setJobToPreview(nullptr);
  } else {
    m_previewView->show();
    m_addJobInformativeLabel->hide();
    m_previewView->setJobToPreview(selected);
  }
}

void ExportSheet::updateExportButton() {
  // An empty batch may be run too: it writes nothing and the sheet closes without a done alert.
  if (m_exportButton) m_exportButton->setEnabled(!m_running);
}

// Refused during a run, whose controller and job list must stay as they are. The view slides in
// from the left, the reverse of entering a mode.
void ExportSheet::backToSelectExportMode(QObject*) {
  if (m_running) return;
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  saveCurrentJobsBackToDocument();
  presentFrontContentView(m_selectExportModeContentView, false);
}

// The way to a run: store the jobs, settle the targets, then startRun. The completion may come
// long after this returns, once panels have been answered, so it holds the sheet by a QPointer.
void ExportSheet::performExport(QObject*) {
  if (m_running || !m_exportController) return;
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  saveCurrentJobsBackToDocument();
  QPointer<ExportSheet> self(this);
  bringUpSaveSheetForJobsIfNecessaryWithCompletionBlock([self](std::optional<ECError> error, bool goOn) {
    if (!self) return;
    if (error) {
      if (self->sheet()) Alert::presentError(*error, self->sheet());
      return;
    }
    // No error and goOn false means the user cancelled a panel: nothing is shown and the export
    // view stays.
    if (goOn) self->startRun();
  });
}

// Calls the completion with an error, with true to go on, or with false after a cancel. Only a
// list of exactly one job outside batch mode asks at once; a batch of one job goes through
// checkJobsFrom like a longer one.
void ExportSheet::bringUpSaveSheetForJobsIfNecessaryWithCompletionBlock(CheckCompletion completion) {
  const ECExportJobList jobs = m_jobListView->currentJobs();
  QPointer<ExportSheet> self(this);
  if (jobs.size() == 1 && m_exportMode != ECExportControllerMode::batch) {
    // A single-format mode always asks where to write.
    const ECExportJobRef job = jobs.first();
    bringUpSaveSheetForJob(job, QString(), [self, job, completion](std::optional<QUrl> url, bool mayReplace) {
      if (!self) return;
      if (url) {
        applyChosenTarget(job, *url, mayReplace);
        completion(std::nullopt, true);
      } else {
        completion(std::nullopt, false);
      }
    });
    return;
  }
  checkJobsFrom(std::move(completion));
}

// One pass over the jobs. A missing target ends it at once, and targets that cannot be written are
// asked for before a duplicate is reported. With A not writeable and B and C on one target, the
// user first answers for A; the next pass then reports the duplicate. An empty list passes.
void ExportSheet::checkJobsFrom(CheckCompletion completion) {
  const ECExportJobList jobs = m_jobListView->currentJobs();
  ECExportJobList askAgain;
  bool duplicate = false;
  for (const ECExportJobRef& job : jobs) {
    if (!job->urlToFinallySaveTo()) {
      completion(ECExportErrors::urlsMissing(), false);
      return;
    }
    if (job->checkIfURLToFinallySaveToIsWriteable()) {
      if (job->urlToFinallySaveToIsDuplicateInAllJobs(jobs)) {
        duplicate = true;
        break;
      }
    } else {
      askAgain << job;
    }
  }
  if (!askAgain.isEmpty()) {
    // Only the first job is asked about; the others turn up in the pass that follows the answer.
    const ECExportJobRef job = askAgain.first();
    QPointer<ExportSheet> self(this);
    bringUpSaveSheetForJob(job, LocalizedFormat("_ExportSheet_BatchExport_NeedToReSelectURL", job->jobDisplayName()),
                           [self, job, completion](std::optional<QUrl> url, bool mayReplace) {
                             if (!self) return;
                             if (!url) {
                               completion(std::nullopt, false);
                               return;
                             }
                             // Every answer starts a full pass again.
                             applyChosenTarget(job, *url, mayReplace);
                             self->checkJobsFrom(completion);
                           });
    return;
  }
  if (duplicate) {
    completion(ECExportErrors::urlsDuplicate(), false);
    return;
  }
  completion(std::nullopt, true);
}

void ExportSheet::startRun() {
  // Set before the delay, so that a second click or a close during the wait is refused.
  m_running = true;
  updateExportButton();
  setExportProgress(0);
  setExportProgressLabel(Localized("_ExportSheet_StartingProgress"));
  presentFrontContentView(m_exportProgressContentView, true);
  // The slide to the progress view takes 300 ms, so it is over before the jobs start at 500 ms.
  // With the sheet as context the timer is dropped if the sheet goes first.
  QTimer::singleShot(kRunDelayMs, this, [this] {
    if (!m_exportController) {
      m_running = false;
      return;
    }
    QPointer<ExportSheet> self(this);
    m_exportController->executeJobs(
        m_jobListView->currentJobs(), true,
        [self](int, int, QString text, double progress) {
          if (!self) return;
          self->setExportProgress(progress);
          self->setExportProgressLabel(text);
        },
        [self](std::optional<ECError> error) {
          if (self) self->runDidComplete(error);
        });
  });
}

// Ends a run in one of three ways: an error leads back to the export view, a run without targets
// closes the sheet after a short wait, and otherwise the done alert closes it. m_running is
// cleared just before each way out, because close() returns early while it is set.
void ExportSheet::runDidComplete(const std::optional<ECError>& error) {
  QPointer<ExportSheet> self(this);
  if (error) {
    Alert::presentError(*error, sheet(), [self] {
      if (!self) return;
      self->m_running = false;
      // Back to the export view, with a new controller and the stored jobs.
      self->enterExportContentViewWithCurrentSettings();
      emit self->exportRunDidEnd(false);
    });
    return;
  }
  setExportProgressLabel(Localized("_ExportSheet_CompletedProgress"));
  QStringList written;
  // Read from the jobs' targets, not from the controller; a job without one is left out.
  for (const ECExportJobRef& job : m_jobListView->currentJobs()) {
    if (const std::optional<QUrl> url = job->urlToFinallySaveTo()) written << url->toLocalFile();
  }
  if (written.isEmpty()) {
    QTimer::singleShot(kRunDelayMs, this, [this] {
      m_running = false;
      emit exportRunDidEnd(true);
      close(this);
    });
    return;
  }
  auto* alert = new Alert;
  alert->setAlertStyle(Alert::Style::Informational);
  alert->setMessageText(Localized("_ExportSheet_ExportDoneAlertMessage"));
  alert->setInformativeText(Localized("_ExportSheet_ExportDoneAlertInformative"));
  alert->addButtonWithTitle(Localized("_Common_OK"));
  alert->addButtonWithTitle(Localized("_ExportSheet_ExportDoneAlertRevealInFinderButton"));
  // Taken while the sheet is still up: the later alert has to hang on the document's window, as
  // the sheet is closed by then.
  QPointer<QWidget> documentWindow = windowForSheet();
  alert->beginSheetModalForWindow(sheet(), [self, written, documentWindow](int response) {
    // Every written file in one request to the file manager.
    const bool revealed = response != Alert::SecondButtonReturn || DesktopServices::revealInFileManager(written);
    if (self) {
      self->m_running = false;
      emit self->exportRunDidEnd(true);
      self->close(self);
    }
    // Without a file manager the user still learns where the files are.
    if (!revealed && documentWindow) {
      auto* failed = new Alert;
      failed->setMessageText(Localized("_ExportSheet_RevealFailedMessage"));
      // Each folder is listed once, in the order of the files: /a/x.png, /a/y.png and /b/z.pdf
      // give /a and /b.
      QStringList folders;
      for (const QString& path : written) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        if (!folders.contains(folder)) folders << folder;
      }
      failed->setInformativeText(LocalizedFormat("_ExportSheet_RevealFailedInformative", folders.join(QLatin1Char('\n'))));
      failed->addButtonWithTitle(Localized("_Common_OK"));
      failed->beginSheetModalForWindow(documentWindow, [](int) {});
    }
  });
}

// Can be called again, and before the views exist: pointers are tested, the controller is nulled
// after its deletion and the flag is cleared. The signals are cut first, so tearing down the list
// cannot call back into the sheet.
void ExportSheet::teardownExportContentView() {
  if (m_observersAddedForExportContentView && m_jobListView) m_jobListView->disconnect(this);
  m_observersAddedForExportContentView = false;
  if (m_exportController) {
    m_exportController->teardown();
    delete m_exportController;
    m_exportController = nullptr;
  }
  if (m_jobListView) m_jobListView->teardown();
  if (m_previewView) m_previewView->teardown();
  if (m_jobConfigurationView) m_jobConfigurationView->teardown();
}
