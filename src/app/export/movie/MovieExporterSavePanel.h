#pragma once
// Runs a movie export for a document window: a save panel for the target (limited to the writer's
// extension, proposing the given name), then a progress sheet with Cancel while the exporter renders one
// frame per turn of the event loop. Closing the window cancels the export. The panel keeps itself alive
// while it works and goes (deleteLater) when it is done, so the host may forget it after showing it.

#include "MovieExporter.h"

#include <QObject>
#include <QPointer>
#include <QString>

class OVProgressSheet;
class QWidget;

class MovieExporterSavePanel : public QObject, public MovieExporterDelegateProtocol {
  Q_OBJECT
 public:
  explicit MovieExporterSavePanel(QObject* parent = nullptr);
  ~MovieExporterSavePanel() override;

  void showSavePanelInWindow(QWidget* window, const ECRef<MovieExporter>& withMovieExporter, const QString& andFileName);
  /// The panel's answer: a target starts the export; none ends the run.
  void exportDidEnd(const std::optional<QString>& path);
  /// The progress sheet's Cancel.
  Q_INVOKABLE void cancel();

  OVProgressSheet* progressWindow() const { return m_progressWindow; }
  ECRef<MovieExporter> exporter() const { return m_exporter; }

  void movieExporter(MovieExporter* exporter, int didRenderFrame, int ofTotalFrames, const std::optional<QString>& andETATimeString) override;
  void movieExporter(MovieExporter* exporter, const ECError& didFailWithError) override;
  void movieExporterDidFinish(MovieExporter* exporter) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void beginPanel(const QString& proposedName);
  void closeProgressWindow();
  void end();

  QPointer<QWidget> m_windowForSheet;
  ECRef<MovieExporter> m_exporter;
  OVProgressSheet* m_progressWindow = nullptr;
  QString m_extension;
  bool m_ended = false;
};
