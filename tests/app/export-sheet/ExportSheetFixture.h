/*
 * Drives an ExportSheet on a visible window while test responders stand in for file panels, alerts
 * and the file manager. open() builds the sheet and settles it, a test queues its answers before
 * the action that asks for them, and exportAndWait() follows an export to its end. The responders
 * capture the fixture, log each request and take answers from the front of the queues, so the
 * destructor waits for the sheet to go before it clears them.
 */
#pragma once
// A document window with an export sheet on it, save panels and alerts answered by the test, and the
// file manager's reveal requests recorded.

#include "Alert.h"
#include "DesktopServices.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECExportControllerJobContainer.h"
#include "ECObjectsContainer.h"
#include "ExportSheet.h"
#include "ExportSheetJobConfigurationView.h"
#include "ExportSheetJobListView.h"
#include "ExportSheetPreviewView.h"
#include "ExportSheetSelectExportModeCollectionViewItem.h"
#include "ExportTestSupport.h"
#include "FilePanels.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <deque>

struct ExportSheetFixture {
  ECRef<ECDocument> document = ExportTest::sampleDocument();
  QWidget window;
  QPointer<ExportSheet> sheet;
  QList<FilePanelRequest> panels;
  /// Answers of the next panels, in order; an empty list or none left = cancelled.
  std::deque<QList<QUrl>> panelAnswers;
  QStringList alerts;
  QList<QStringList> alertButtons;
  /// Answers of the next alerts (responses); none left = the first button.
  std::deque<int> alertAnswers;
  QList<QStringList> reveals;
  QString dir = EmbloraTest::makeTempDir("export-sheet");

  ExportSheetFixture() {
    window.resize(1400, 900);
    window.show();
    FilePanels::setTestResponder([this](const FilePanelRequest& r) {
      panels << r;
      if (panelAnswers.empty()) return QList<QUrl>();
      const QList<QUrl> answer = panelAnswers.front();
      panelAnswers.pop_front();
      return answer;
    });
    Alert::setTestResponder([this](const Alert& a) -> std::optional<int> {
      alerts << a.messageText();
      alertButtons << a.buttonTitles();
      if (alertAnswers.empty()) return Alert::FirstButtonReturn;
      const int answer = alertAnswers.front();
      alertAnswers.pop_front();
      return answer;
    });
    DesktopServices::setRevealerForTesting([this](const QStringList& paths) {
      reveals << paths;
      return true;
    });
  }
  ~ExportSheetFixture() {
    if (sheet && sheet->isOpen()) sheet->close();
    // The QPointer turns null when the sheet is destroyed, so this waits for its deletion while
    // the responders can still answer.
    QTRY_VERIFY(!sheet);
    FilePanels::setTestResponder({});
    Alert::setTestResponder({});
    DesktopServices::setRevealerForTesting({});
  }

  ExportSheet* open(bool atSelection, ECExportControllerMode mode) {
    sheet = new ExportSheet(document, atSelection, mode);
    sheet->setDefaultNameForDocument(QStringLiteral("Logo"));
    sheet->openAsSheetModalForWindow(&window);
    settle();
    return sheet;
  }
  void settle() {
    // A sheet that is already gone counts as settled; the wait itself spins the event loop.
    QTRY_VERIFY(!sheet || sheet->runningTransitions() == 0);
    QCoreApplication::processEvents();
  }
  ECExportJobList jobs() const { return sheet->jobListView()->currentJobs(); }
  QString path(const QString& name) const { return dir + QLatin1Char('/') + name; }
  QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
  static ECExportJobRef job(const char* className, const std::optional<QString>& target = std::nullopt) {
    const ECClassInfo* info = ECClassInfo::named(QString::fromLatin1(className));
    // An unknown class name, or a class that is not an export job, gives a null job, and the
    // target is then skipped.
    ECExportJobRef j = info ? std::dynamic_pointer_cast<ECBaseExportControllerJob>(info->create()) : nullptr;
    if (j && target) j->setUrlToFinallySaveTo(QUrl::fromLocalFile(*target));
    return j;
  }
  /// Presses Export and waits for the run (if any) to end.
  bool exportAndWait(int timeoutMs = 60000) {
    // The spy is in place before the export starts, so a run that ends inside performExport() is
    // still counted.
    QSignalSpy ended(sheet.data(), &ExportSheet::exportRunDidEnd);
    sheet->performExport();
    QElapsedTimer t;
    t.start();
    while (ended.isEmpty() && t.elapsed() < timeoutMs && sheet) {
      QTest::qWait(20);
      // Past 1.5 s with no run and no signal the wait gives up, so the result is false without
      // using up the full timeout.
      if (sheet && !sheet->isRunning() && t.elapsed() > 1500 && ended.isEmpty()) break;  // nothing started
    }
    settle();
    return !ended.isEmpty();
  }
};
