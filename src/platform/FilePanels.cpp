/*
 * Puts up save and open panels without blocking: each begin call returns at once and hands the
 * answer to its completion later. With a test responder set, a zero timer asks the responder;
 * otherwise a QFileDialog opens and its finished signal delivers the result. Both ways end in
 * rememberChosen, which stores the folder that initialDirectory falls back on when a later panel
 * names no folder and belongs to no saved document.
 */
#include "FilePanels.h"

#include "Document.h"
#include "PlatformSettings.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace {
FilePanels::TestResponder& testResponder() {
  static FilePanels::TestResponder responder;
  return responder;
}

QFileDialog* makeDialog(const FilePanelRequest& request) {
  auto* dialog = new QFileDialog(request.window ? request.window->window() : nullptr, request.title);
  // The dialog deletes itself after closing, so the begin functions only need to connect to
  // finished.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
  if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
  dialog->setDirectory(FilePanels::initialDirectory(request));
  return dialog;
}

// The test for empty matters: QDir of an empty path is the current working folder, which exists.
bool isFolder(const QString& path) { return !path.isEmpty() && QDir(path).exists(); }

// The folder of the saved document a panel is for: its window's, or that of the window a sheet is on.
QString documentFolder(const QWidget* window) {
  // Climbs from a sheet to the window it is on, and further, until a window has a document.
  for (const QWidget* w = window ? window->window() : nullptr; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
    if (const Document* document = Document::documentForWindow(w)) {
      const QUrl url = document->fileUrl();
      // An unsaved document ends the search with an empty folder; windows further out are not
      // asked.
      return url.isLocalFile() ? QFileInfo(url.toLocalFile()).absolutePath() : QString();
    }
  }
  return {};
}
}  // namespace

QString FilePanels::lastUsedDirectory() { return PlatformSettings::filePanelLastFolder.stringValue(); }

void FilePanels::rememberChosen(const QList<QUrl>& chosen) {
  // A cancelled panel gives an empty list and so leaves the remembered folder as it was.
  if (chosen.isEmpty() || !chosen.first().isLocalFile()) return;
  const QString folder = QFileInfo(chosen.first().toLocalFile()).absolutePath();
  if (isFolder(folder)) PlatformSettings::filePanelLastFolder.set(folder);
}

QString FilePanels::initialDirectory(const FilePanelRequest& request) {
  if (isFolder(request.directory)) return request.directory;
  if (const QString folder = documentFolder(request.window); isFolder(folder)) return folder;
  if (const QString folder = lastUsedDirectory(); isFolder(folder)) return folder;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) return documents;
  return QDir::homePath();
}

void FilePanels::beginSave(const FilePanelRequest& request, std::function<void(std::optional<QUrl>)> completion) {
  if (testResponder()) {
    // Copied because the timer fires after this call has returned, when the caller's request may
    // be gone.
    FilePanelRequest r = request;
    r.kind = FilePanelRequest::Kind::Save;
    QTimer::singleShot(0, [r, completion = std::move(completion)] {
      // Looked up again when the timer fires: a responder cleared meanwhile counts as a cancelled
      // panel.
      const QList<QUrl> chosen = testResponder() ? testResponder()(r) : QList<QUrl>();
      rememberChosen(chosen);
      completion(chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(chosen.first()));
    });
    return;
  }
  QFileDialog* dialog = makeDialog(request);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
  if (!request.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(request.defaultSuffix);
  if (!request.proposedName.isEmpty()) dialog->selectFile(request.proposedName);
  // Shared by pointer so that the handler, a const lambda, can set it; the completion then runs at
  // most once.
  auto done = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, completion = std::move(completion)](int result) {
    if (*done) return;
    *done = true;
    // The dialog can name a path even after a cancel, so the result code decides and not the list
    // alone.
    const QList<QUrl> urls = dialog->selectedUrls();
    if (result == QDialog::Accepted) rememberChosen(urls);
    completion(result == QDialog::Accepted && !urls.isEmpty() ? std::optional<QUrl>(urls.first()) : std::nullopt);
  });
  dialog->open();
}

void FilePanels::beginOpen(const FilePanelRequest& request, std::function<void(QList<QUrl>)> completion) {
  if (testResponder()) {
    FilePanelRequest r = request;
    r.kind = FilePanelRequest::Kind::Open;
    QTimer::singleShot(0, [r, completion = std::move(completion)] {
      const QList<QUrl> chosen = testResponder() ? testResponder()(r) : QList<QUrl>();
      rememberChosen(chosen);
      completion(chosen);
    });
    return;
  }
  QFileDialog* dialog = makeDialog(request);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  auto done = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, completion = std::move(completion)](int result) {
    if (*done) return;
    *done = true;
    // A cancel becomes an empty list here, which rememberChosen ignores and the completion
    // receives as it is.
    const QList<QUrl> urls = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
    rememberChosen(urls);
    completion(urls);
  });
  dialog->open();
}

void FilePanels::setTestResponder(TestResponder responder) { testResponder() = std::move(responder); }

bool FilePanels::hasTestResponder() { return bool(testResponder()); }
