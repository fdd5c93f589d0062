#include "FilePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>

namespace {
FilePanels::TestResponder& testResponder() {
  static FilePanels::TestResponder responder;
  return responder;
}

QFileDialog* makeDialog(const FilePanelRequest& request) {
  auto* dialog = new QFileDialog(request.window ? request.window->window() : nullptr, request.title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
  if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
  dialog->setDirectory(FilePanels::initialDirectory(request));
  return dialog;
}
}  // namespace

QString FilePanels::initialDirectory(const FilePanelRequest& request) {
  if (!request.directory.isEmpty() && QDir(request.directory).exists()) return request.directory;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) return documents;
  return QDir::homePath();
}

void FilePanels::beginSave(const FilePanelRequest& request, std::function<void(std::optional<QUrl>)> completion) {
  if (testResponder()) {
    FilePanelRequest r = request;
    r.kind = FilePanelRequest::Kind::Save;
    QTimer::singleShot(0, [r, completion = std::move(completion)] {
      const QList<QUrl> chosen = testResponder() ? testResponder()(r) : QList<QUrl>();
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
  auto done = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, completion = std::move(completion)](int result) {
    if (*done) return;
    *done = true;
    const QList<QUrl> urls = dialog->selectedUrls();
    completion(result == QDialog::Accepted && !urls.isEmpty() ? std::optional<QUrl>(urls.first()) : std::nullopt);
  });
  dialog->open();
}

void FilePanels::beginOpen(const FilePanelRequest& request, std::function<void(QList<QUrl>)> completion) {
  if (testResponder()) {
    FilePanelRequest r = request;
    r.kind = FilePanelRequest::Kind::Open;
    QTimer::singleShot(0, [r, completion = std::move(completion)] {
      completion(testResponder() ? testResponder()(r) : QList<QUrl>());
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
    completion(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
  });
  dialog->open();
}

void FilePanels::setTestResponder(TestResponder responder) { testResponder() = std::move(responder); }

bool FilePanels::hasTestResponder() { return bool(testResponder()); }
