// The export sheet's save panels: one job's target, as the kind allows it.
#include "Alert.h"
#include "ECExportErrors.h"
#include "ExportSheet.h"
#include "FilePanels.h"
#include "Localized.h"

#include <QDir>
#include <QFileInfo>

// Sets the target and the permission to replace together, so that a permission given for an
// earlier target is not carried over to a new one.
void ExportSheet::applyChosenTarget(const ECExportJobRef& job, const QUrl& url, bool mayReplace) {
  if (!job) return;
  job->setUrlToFinallySaveTo(url);
  job->setMayReplaceExistingTarget(mayReplace);
}

// Works out what the panel starts with. A job that has a target offers its name again, and its
// folder if that still exists. Otherwise the document's default name is completed: "Poster"
// becomes "Poster.pdf" for a pdf job, while "Poster.PDF" stays, as case is ignored. An empty
// directory or name is passed on as it is.
void ExportSheet::bringUpSaveSheetForJob(const ECExportJobRef& job, const QString& informative, SavePanelCompletion completion) {
  if (!job) return;
  const QString extension = job->resultPathExtension().value_or(QString());
  QString directory, proposed;
  if (const std::optional<QUrl> target = job->urlToFinallySaveTo()) {
    const QFileInfo info(target->toLocalFile());
    if (QFileInfo::exists(info.absolutePath())) directory = info.absolutePath();
    proposed = info.fileName();
  } else if (!m_defaultNameForDocument.isEmpty()) {
    proposed = m_defaultNameForDocument;
    if (!extension.isEmpty() && QFileInfo(proposed).suffix().compare(extension, Qt::CaseInsensitive) != 0) proposed += QLatin1Char('.') + extension;
  }
  beginSavePanel(job, informative, directory, proposed, std::move(completion));
}

// Opens the panel and hands an answer to answerSavePanel. Closing it without a choice completes
// with no URL and false, which callers take as a cancel. A job without an extension gets neither a
// name filter nor a default suffix.
void ExportSheet::beginSavePanel(const ECExportJobRef& job, const QString& informative, const QString& directory, const QString& proposedName,
                                 SavePanelCompletion completion) {
  const QString extension = job->resultPathExtension().value_or(QString());
  FilePanelRequest request;
  request.kind = FilePanelRequest::Kind::Save;
  request.window = sheet();
  // A save panel here has no message line: the informative text is its title.
  request.title = informative.isEmpty() ? LocalizedFormat("_ExportSheet_SavePanelTitle", job->jobDisplayName()) : informative;
  if (!extension.isEmpty()) {
    request.nameFilters = {QStringLiteral("%1 (*.%2)").arg(job->jobDisplayName(), extension)};
    request.defaultSuffix = extension;
  }
  request.directory = directory;
  request.proposedName = proposedName;
  QPointer<ExportSheet> self(this);
  FilePanels::beginSave(request, [self, job, informative, completion](std::optional<QUrl> url) {
    if (!self) return;
    if (!url || url->toLocalFile().isEmpty()) {
      completion(std::nullopt, false);
      return;
    }
    self->answerSavePanel(job, informative, url->toLocalFile(), completion);
  });
}

// Checks the chosen path and either completes with it or opens the panel again. The checks run
// from the folder to the target, and the first that fails gives the reason. To find a folder to
// reopen in, the path is climbed: for /a/b/c/x.png with only /a present it goes from /a/b/c over
// /a/b to /a. The climb stops at the root, whose parent is itself.
void ExportSheet::answerSavePanel(const ECExportJobRef& job, const QString& informative, const QString& chosen, SavePanelCompletion completion) {
  const QString extension = job->resultPathExtension().value_or(QString());
  QString path = QDir::cleanPath(chosen);
  bool appended = false;
  // A folder answered for a file is refused as it is, not completed into a name beside it.
  if (!extension.isEmpty() && !QFileInfo(path).isDir() && QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) != 0) {
    path += QLatin1Char('.') + extension;
    appended = true;
  }
  const QFileInfo info(path);
  const QFileInfo folder(info.absolutePath());
  const QString name = info.fileName();
  // The panel opens again where the answer was, or at the nearest folder of it that exists.
  QString where = folder.absoluteFilePath();
  while (!where.isEmpty() && !QFileInfo(where).isDir() && QFileInfo(where).absolutePath() != where) where = QFileInfo(where).absolutePath();
  const QString message = LocalizedFormat("_ExportSheet_CannotSaveHere", name);
  if (!folder.isDir()) return askAgain(job, informative, where, name, message, Localized("_ExportSheet_SaveFolderMissing"), completion);
  if (!folder.isWritable()) return askAgain(job, informative, where, name, message, Localized("_ExportSheet_SaveFolderReadOnly"), completion);
  // A job without an extension is treated as writing a folder, so the next two checks are
  // mirrored: a file result may not land on a folder, nor a folder result on a file.
  const bool folderResult = extension.isEmpty();
  if (!folderResult && info.isDir()) return askAgain(job, informative, where, name, message, Localized("_ExportSheet_SaveTargetIsFolder"), completion);
  if (folderResult && info.exists() && !info.isDir()) {
    return askAgain(job, informative, where, name, message, Localized("_ExportSheet_SaveTargetIsFile"), completion);
  }
  // Asked of the target itself, as a read-only file can lie in a writable folder.
  if (info.exists() && !info.isWritable()) return askAgain(job, informative, where, name, message, Localized("_ExportSheet_SaveTargetReadOnly"), completion);
  const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  // The panel asked about replacing a file it was given; a folder, or a name we completed, is asked here.
  if (info.exists() && (folderResult || appended)) {
    auto* alert = new Alert;
    alert->setMessageText(LocalizedFormat("_ExportSheet_ReplaceMessage", name));
    alert->setInformativeText(Localized(folderResult ? "_ExportSheet_ReplaceFolderInformative" : "_ExportSheet_ReplaceFileInformative"));
    alert->addButtonWithTitle(Localized("_ExportSheet_ReplaceButton"), Alert::ButtonKind::Destructive);
    alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
    QPointer<ExportSheet> self(this);
    alert->beginSheetModalForWindow(sheet(), [self, job, informative, url, name, completion](int response) {
      if (!self) return;
      // Any answer but Replace goes back to the panel with the same folder and name, so the choice
      // is not lost and the completion still waits.
      if (response == Alert::FirstButtonReturn) completion(url, true);
      else self->beginSavePanel(job, informative, QFileInfo(url.toLocalFile()).absolutePath(), name, completion);
    });
    return;
  }
  // Reached for a new name, or for an existing file whose name was not changed here and which the
  // panel has already asked about. Both may be written, hence true.
  completion(url, true);
}

// Shows the reason, then the panel once the alert is dismissed. The completion is passed along
// uncalled, so this can repeat until an answer is accepted or the user cancels.
void ExportSheet::askAgain(const ECExportJobRef& job, const QString& informative, const QString& directory,
                           const QString& proposedName, const QString& message, const QString& reason,
                           SavePanelCompletion completion) {
  QPointer<ExportSheet> self(this);
  Alert::presentError(ECError::make(ECErrorDomain::Export, ECExportErrorCode::targetNotWritable, message, reason),
                      sheet(), [self, job, informative, directory, proposedName, completion] {
                        if (self) self->beginSavePanel(job, informative, directory, proposedName, completion);
                      });
}
