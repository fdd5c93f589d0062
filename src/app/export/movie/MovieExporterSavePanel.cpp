/*
 * Takes one export from the choice of a file to its end: it asks for a name, checks the target,
 * shows a progress sheet and acts as the exporter's delegate. showSavePanelInWindow() leads
 * through beginPanel() to exportDidEnd(), which either starts the export or shows what is wrong
 * and asks again. The exporter's last call reaches end(), which schedules the object's deletion,
 * so an instance serves one export and must be created with new.
 */
#include "MovieExporterSavePanel.h"

#include "ECExportErrors.h"
#include "Alert.h"
#include "FilePanels.h"
#include "Localized.h"
#include "OVProgressSheet.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

MovieExporterSavePanel::MovieExporterSavePanel(QObject* parent) : QObject(parent) {}

MovieExporterSavePanel::~MovieExporterSavePanel() {
  if (m_exporter) {
    // The exporter may outlive this object: it is told to stop and loses its delegate, unless
    // another one has been set meanwhile.
    m_exporter->cancelExport();
    if (m_exporter->delegate() == this) m_exporter->setDelegate(nullptr);
  }
  delete m_progressWindow;
}

void MovieExporterSavePanel::showSavePanelInWindow(QWidget* window, const ECRef<MovieExporter>& exporter, const QString& fileName) {
  m_windowForSheet = window;
  m_exporter = exporter;
  const ECRef<BaseMovieExporterWriter> writer = exporter ? exporter->movieExporterWriter() : nullptr;
  m_extension = writer ? writer->requiredFileExtension() : QString();
  QString proposed = fileName;
  // Adds the extension without replacing another: clip becomes clip.gif, clip.mov becomes
  // clip.mov.gif, and clip.GIF stays.
  if (!m_extension.isEmpty() && !proposed.isEmpty() && QFileInfo(proposed).suffix().compare(m_extension, Qt::CaseInsensitive) != 0) {
    proposed += QLatin1Char('.') + m_extension;
  }
  // Watches the top-level window, as eventFilter() cancels the export when that closes.
  if (window) window->window()->installEventFilter(this);
  beginPanel(proposed);
}

void MovieExporterSavePanel::beginPanel(const QString& proposedName) {
  FilePanelRequest request;
  request.kind = FilePanelRequest::Kind::Save;
  request.window = m_windowForSheet;
  request.title = Localized("_MovieExporterSavePanel_Title");
  if (!m_extension.isEmpty()) {
    request.nameFilters = {LocalizedFormat("_MovieExporterSavePanel_Filter", m_extension.toUpper(), QStringLiteral("*.") + m_extension)};
    request.defaultSuffix = m_extension;
  }
  request.proposedName = proposedName;
  // The answer may come after this object is gone; the guarded pointer then makes the callback do
  // nothing.
  QPointer<MovieExporterSavePanel> self(this);
  FilePanels::beginSave(request, [self](std::optional<QUrl> url) {
    if (!self) return;
    self->exportDidEnd(url ? std::optional<QString>(url->toLocalFile()) : std::nullopt);
  });
}

void MovieExporterSavePanel::exportDidEnd(const std::optional<QString>& chosen) {
  // A dismissed panel, or an exporter or window that is gone, ends it all before any file is
  // touched.
  if (!chosen || chosen->isEmpty() || !m_exporter || !m_windowForSheet) {
    end();
    return;
  }
  QString path = *chosen;
  // A folder answered is refused as it is, not completed into a name beside it.
  const bool answeredFolder = QFileInfo(path).isDir();
  if (!answeredFolder && !m_extension.isEmpty() && QFileInfo(path).suffix().compare(m_extension, Qt::CaseInsensitive) != 0) {
    path += QLatin1Char('.') + m_extension;
  }
  const QFileInfo info(path);
  // A folder, or a place that cannot be written: said so, and the panel asks again.
  const char* problem = nullptr;
  // The first problem found is the one shown. An existing file has to be writable itself, besides
  // its folder.
  if (info.isDir()) problem = "_MovieExporterSavePanel_TargetIsFolder";
  else if (!QFileInfo(info.absolutePath()).isDir()) problem = "_MovieExporterSavePanel_FolderMissing";
  else if (!QFileInfo(info.absolutePath()).isWritable() || (info.exists() && !info.isWritable())) problem = "_MovieExporterSavePanel_NotWritable";
  if (problem) {
    QPointer<MovieExporterSavePanel> self(this);
    const QString name = info.fileName();
    Alert::presentError(
        ECError::make(ECErrorDomain::Export, ECExportErrorCode::targetNotWritable,
                      LocalizedFormat("_MovieExporterSavePanel_CannotSaveHere", name), Localized(problem)),
        m_windowForSheet, [self, name] {
          if (self) self->beginPanel(name);
        });
    // Returns without end(), as the object has to live on for the alert's callback, which opens
    // the panel again with the same name.
    return;
  }
  m_progressWindow = new OVProgressSheet;
  m_progressWindow->setMessage(Localized("_MovieExporterSavePanel_RenderingMovieMessage"));
  m_progressWindow->setInformative(Localized("_MovieExporterSavePanel_RenderingMovieInformative"));
  m_progressWindow->setIcon(QApplication::windowIcon());
  m_progressWindow->setCancelButtonTarget(this);
  m_progressWindow->setCancelButtonSelector("cancel");
  m_progressWindow->setProgress(0);
  // The sheet and the delegate come before the start, because startExportToPath() can report an
  // error and the end before it returns, and those calls close the sheet.
  m_progressWindow->openAsSheetForWindow(m_windowForSheet);
  m_exporter->setDelegate(this);
  m_exporter->startExportToPath(path);
}

// Leaves the sheet open; it closes when the exporter reports the end.
void MovieExporterSavePanel::cancel() {
  if (m_exporter) m_exporter->cancelExport();
}

void MovieExporterSavePanel::movieExporter(MovieExporter*, int done, int total, const std::optional<QString>& eta) {
  if (!m_progressWindow) return;
  m_progressWindow->setProgress(total > 0 ? double(float(done) / float(total)) : 0.0);
  m_progressWindow->setInformative(eta ? LocalizedFormat("_MovieExportSavePanel_ProgressMessageETA", done, total, *eta)
                                       : LocalizedFormat("_MovieExportSavePanel_ProgressMessage", done, total));
}

void MovieExporterSavePanel::movieExporter(MovieExporter*, const ECError& error) {
  // The sheet goes before the alert appears on the same window. end() is not called here, since
  // movieExporterDidFinish() follows an error.
  closeProgressWindow();
  if (!m_windowForSheet) return;
  Alert::presentError(error, m_windowForSheet);
}

void MovieExporterSavePanel::movieExporterDidFinish(MovieExporter*) {
  closeProgressWindow();
  end();
}

void MovieExporterSavePanel::closeProgressWindow() {
  if (!m_progressWindow) return;
  m_progressWindow->close();
  m_progressWindow->deleteLater();
  // Cleared so that the second call, when the end follows an error, does nothing.
  m_progressWindow = nullptr;
}

void MovieExporterSavePanel::end() {
  if (m_ended) return;
  m_ended = true;
  if (m_windowForSheet) m_windowForSheet->window()->removeEventFilter(this);
  if (m_exporter && m_exporter->delegate() == this) m_exporter->setDelegate(nullptr);
  // After the current event, as the host may still be inside a call of ours.
  deleteLater();
}

// Hiding counts like closing. The event is passed on, so the window closes without waiting for the
// export to stop.
bool MovieExporterSavePanel::eventFilter(QObject* watched, QEvent* event) {
  if (m_windowForSheet && watched == m_windowForSheet->window() && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
    if (m_exporter && m_exporter->isExporting()) m_exporter->cancelExport();
  }
  return QObject::eventFilter(watched, event);
}
