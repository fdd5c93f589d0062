// The export run: the target checks in their order, the save panels and what their answers may be, the
// job list written back, the run with its error and done alerts, and the sheet held open while it runs.
#include "ExportSheetFixture.h"

#include <QDir>

namespace {
bool isPNG(const QString& path) { return EmbloraTest::fileContents(path).startsWith("\x89PNG"); }
}  // namespace

class TestExportSheetRun : public QObject {
  Q_OBJECT
 private slots:

  // A fixed single-format mode always asks, at the target's folder with its name; the answer may replace.
  void fixedModeAlwaysAsks() {
    ExportSheetFixture f;
    QVERIFY(ECAtomicFile::writeFile(f.path("old.png"), "old"));
    const ECExportJobRef job = ExportSheetFixture::job("ECPNGExportControllerJob", f.path("old.png"));
    f.document->exportControllerJobContainer()->setJobs({job}, ECExportControllerMode::png);
    f.open(false, ECExportControllerMode::png);
    f.panelAnswers.push_back({f.url("old.png")});
    QVERIFY(f.exportAndWait());
    QCOMPARE(f.panels.size(), 1);
    QCOMPARE(f.panels[0].directory, f.dir);
    QCOMPARE(f.panels[0].proposedName, QStringLiteral("old.png"));
    QCOMPARE(f.panels[0].defaultSuffix, QStringLiteral("png"));
    QCOMPARE(f.panels[0].nameFilters, QStringList{"PNG image (*.png)"});
    QVERIFY(job->mayReplaceExistingTarget());
    QVERIFY(isPNG(f.path("old.png")));
    // The done alert, then the sheet closed.
    QCOMPARE(f.alertButtons.last(), (QStringList{"OK", "Show in File Manager"}));
    QTRY_VERIFY(!f.sheet);
  }

  void fixedModeCancelledPanelDoesNothing() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::jpeg);
    QVERIFY(!f.exportAndWait(800));
    QCOMPARE(f.panels.size(), 1);
    QCOMPARE(f.panels[0].proposedName, QStringLiteral("Logo.jpg"));  // the document's name, with the kind's extension
    QVERIFY(f.alerts.isEmpty());
    QCOMPARE(sheet->currentFrontSubView(), sheet->exportContentView());
    QVERIFY(!f.jobs().first()->urlToFinallySaveTo());
  }

  // The batch checks, in their order: a missing target stops at once; unwritable targets are asked one per
  // pass; duplicates are reported after those.
  void batchChecks_data() {
    QTest::addColumn<QStringList>("targets");  // per job: a name in the folder, "-" none, "missing/x" in a missing folder
    QTest::addColumn<QList<QUrl>>("answers");
    QTest::addColumn<int>("panels");
    QTest::addColumn<QString>("error");  // "missing", "duplicate" or "" (the run happens)
    QTest::newRow("second untargeted, third not examined") << QStringList{"missing/a.png", "-", "missing/c.pdf"} << QList<QUrl>() << 0 << "missing";
    QTest::newRow("A unwritable, B and C duplicate") << QStringList{"missing/a.png", "b.pdf", "b.pdf"} << QList<QUrl>{QUrl("file:A.png")} << 1 << "duplicate";
    QTest::newRow("unwritable asked, then run") << QStringList{"missing/a.png", "b.pdf"} << QList<QUrl>{QUrl("file:A.png")} << 1 << "";
    QTest::newRow("unwritable, panel cancelled") << QStringList{"missing/a.png", "b.pdf"} << QList<QUrl>() << 1 << "cancelled";
    QTest::newRow("all set") << QStringList{"a.png", "b.pdf", "c.svg"} << QList<QUrl>() << 0 << "";
  }
  void batchChecks() {
    QFETCH(QStringList, targets);
    QFETCH(QList<QUrl>, answers);
    QFETCH(int, panels);
    QFETCH(QString, error);
    ExportSheetFixture f;
    const char* kinds[] = {"ECPNGExportControllerJob", "ECPDFExportControllerJob", "ECSVGExportControllerJob"};
    ECExportJobList jobs;
    for (int i = 0; i < targets.size(); ++i) {
      const QString t = targets[i];
      jobs << ExportSheetFixture::job(kinds[QFileInfo(t).suffix() == "pdf" ? 1 : (QFileInfo(t).suffix() == "svg" ? 2 : 0)],
                                      t == "-" ? std::nullopt : std::optional<QString>(f.path(t)));
    }
    f.document->exportControllerJobContainer()->setJobs(jobs, ECExportControllerMode::batch);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    for (const QUrl& a : answers) f.panelAnswers.push_back({f.url(a.path())});
    const bool ran = f.exportAndWait(error.isEmpty() ? 60000 : 1500);
    QCOMPARE(f.panels.size(), panels);
    if (panels) {
      // The re-select text with the kind's name is the panel's title.
      QCOMPARE(f.panels[0].title, QStringLiteral("Choose again where to save the PNG image"));
      QCOMPARE(f.panels[0].proposedName, QStringLiteral("a.png"));
    }
    if (error == "missing" || error == "duplicate") {
      QVERIFY(!ran);
      QCOMPARE(f.alerts.size(), 1);
      QCOMPARE(f.alerts[0], QStringLiteral("The export cannot start."));
      QCOMPARE(sheet->currentFrontSubView(), sheet->exportContentView());
      QVERIFY(QDir(f.dir).entryList(QDir::Files).isEmpty());
    } else if (error == "cancelled") {
      QVERIFY(!ran);
      QVERIFY(f.alerts.isEmpty());
    } else {
      QVERIFY(ran);
      for (const ECExportJobRef& j : jobs) QVERIFY2(QFileInfo::exists(j->urlToFinallySaveTo()->toLocalFile()), qPrintable(j->urlToFinallySaveTo()->toLocalFile()));
    }
  }

  // What a save panel's answer may be: the kind's extension is added; folders and missing places are
  // refused with a message and asked again; an existing folder or completed name is replaced only after a
  // Replace alert.
  void savePanelAnswers_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("existing");  // "file:NAME", "folder:NAME" or ""
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QList<int>>("alertAnswers");
    QTest::addColumn<QString>("target");  // "" when none was set
    QTest::addColumn<int>("panels");
    QTest::addColumn<int>("alerts");
    QTest::newRow("extension added") << "ECPNGExportControllerJob" << "" << QStringList{"logo"} << QList<int>() << "logo.png" << 1 << 0;
    QTest::newRow("other extension kept and completed") << "ECPDFExportControllerJob" << "" << QStringList{"logo.png"} << QList<int>() << "logo.png.pdf" << 1 << 0;
    QTest::newRow("folder answered") << "ECPNGExportControllerJob" << "folder:sub" << QStringList{"sub", "ok.png"} << QList<int>() << "ok.png" << 2 << 1;
    QTest::newRow("missing folder") << "ECSVGExportControllerJob" << "" << QStringList{"nowhere/x.svg", "x.svg"} << QList<int>() << "x.svg" << 2 << 1;
    QTest::newRow("completed name exists, replaced") << "ECPNGExportControllerJob" << "file:logo.png" << QStringList{"logo"} << QList<int>{1000} << "logo.png" << 1 << 1;
    QTest::newRow("completed name exists, asked again") << "ECPNGExportControllerJob" << "file:logo.png" << QStringList{"logo", "other.png"} << QList<int>{1001} << "other.png" << 2 << 1;
    QTest::newRow("layers folder exists, replaced") << "ECPNGLayersExportControllerJob" << "folder:Layers" << QStringList{"Layers"} << QList<int>{1000} << "Layers" << 1 << 1;
    QTest::newRow("layers folder exists, cancelled") << "ECPNGLayersExportControllerJob" << "folder:Layers" << QStringList{"Layers"} << QList<int>{1001} << "" << 2 << 1;
    QTest::newRow("brand kit folder exists, replaced")
        << "ECBrandKitExportControllerJob"
        << "folder:Kit" << QStringList{"Kit"} << QList<int>{1000} << "Kit" << 1 << 1;
    QTest::newRow("brand kit folder exists, cancelled")
        << "ECBrandKitExportControllerJob"
        << "folder:Kit" << QStringList{"Kit"} << QList<int>{1001} << "" << 2 << 1;
    QTest::newRow("file in the way of layers") << "ECPNGLayersExportControllerJob" << "file:Layers" << QStringList{"Layers", "New"} << QList<int>() << "New" << 2 << 1;
  }
  void savePanelAnswers() {
    QFETCH(QString, kind);
    QFETCH(QString, existing);
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, alertAnswers);
    QFETCH(QString, target);
    QFETCH(int, panels);
    QFETCH(int, alerts);
    ExportSheetFixture f;
    if (existing.startsWith("file:")) QVERIFY(ECAtomicFile::writeFile(f.path(existing.mid(5)), "old"));
    if (existing.startsWith("folder:")) QVERIFY(QDir().mkpath(f.path(existing.mid(7))));
    const ECExportJobRef job = ExportSheetFixture::job(kind.toLatin1().constData());
    f.document->exportControllerJobContainer()->setJobs({job}, ECExportControllerMode::batch);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    for (const QString& a : answers) f.panelAnswers.push_back({f.url(a)});
    for (int a : alertAnswers) f.alertAnswers.push_back(a);
    bool done = false;
    std::optional<QUrl> chosen;
    bool consent = false;
    sheet->bringUpSaveSheetForJob(job, QString(), [&](std::optional<QUrl> url, bool mayReplace) {
      done = true;
      chosen = url;
      consent = mayReplace;
    });
    QTRY_VERIFY(done);
    QCOMPARE(f.panels.size(), panels);
    QCOMPARE(f.alerts.size(), alerts);
    if (target.isEmpty()) {
      QVERIFY(!chosen);
    } else {
      QVERIFY(chosen);
      QCOMPARE(chosen->toLocalFile(), f.path(target));
      QVERIFY(consent);
    }
    if (panels > 1) QCOMPARE(f.panels[1].directory, f.dir);  // asked again where the answer was
    QVERIFY(!job->urlToFinallySaveTo());                    // the panel never changes the job
  }

  // The list the sheet edits reaches the document on Back, on Export and on close.
  void listWrittenBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Back") << "Back";
    QTest::newRow("Export") << "Export";
    QTest::newRow("close") << "close";
  }
  void listWrittenBack() {
    QFETCH(QString, how);
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(how == "Back", ECExportControllerMode::batch);
    if (how == "Back") {
      const int batch =
          int(ECExportController::allAvailableExportControllerModeEnumNumbers().indexOf(ECExportControllerMode::batch));
      sheet->availableExportModesCollectionView()->selectItemsAtIndexes({batch});
      f.settle();
    }
    const ECExportJobRef first = f.jobs().first();
    sheet->jobListView()->addPopupButton(&ECSVGExportControllerJob::staticClassInfo());
    const ECExportJobList edited = f.jobs();
    QCOMPARE(edited.size(), 2);
    QVERIFY(f.document->exportControllerJobContainer()->jobsForMode(ECExportControllerMode::batch, false) ==
            ECExportJobList{first});
    if (how == "Back") sheet->exportBackButton()->click();
    if (how == "Export") sheet->performExport();  // stops at the missing targets
    if (how == "close") sheet->close();
    QCOMPARE(f.document->exportControllerJobContainer()->jobsForMode(ECExportControllerMode::batch, false), edited);
    if (how == "Back") {
      // Choosing the mode again shows the list as it was left.
      f.settle();
      sheet->availableExportModesCollectionView()->selectItemsAtIndexes({int(
          ECExportController::allAvailableExportControllerModeEnumNumbers().indexOf(ECExportControllerMode::batch))});
      f.settle();
      QCOMPARE(f.jobs(), edited);
    }
  }

  // A failed run: its alert, then the export view again with a new controller and the stored jobs.
  void runErrorReturnsToTheExportView() {
    ExportSheetFixture f;
    QVERIFY(ECAtomicFile::writeFile(f.path("taken.png"), "not ours"));
    // A target set without a panel carries no consent to replace what is there.
    const ECExportJobRef job = ExportSheetFixture::job("ECPNGExportControllerJob", f.path("taken.png"));
    f.document->exportControllerJobContainer()->setJobs({job}, ECExportControllerMode::batch);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    QPointer<ECExportController> before = sheet->exportController();
    QSignalSpy ended(sheet, &ExportSheet::exportRunDidEnd);
    sheet->performExport();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QCOMPARE(ended.first().first().toBool(), false);
    f.settle();
    QCOMPARE(f.alerts.size(), 1);
    QCOMPARE(sheet->currentFrontSubView(), sheet->exportContentView());
    QVERIFY(!before);  // replaced by a new one
    QVERIFY(sheet->exportController());
    QCOMPARE(f.jobs(), (ECExportJobList{job}));
    QCOMPARE(EmbloraTest::fileContents(f.path("taken.png")), QByteArray("not ours"));
    QVERIFY(!sheet->isRunning());
  }

  // Every written file in one request to the file manager; OK reveals nothing. Either closes the sheet.
  // When no file manager can show them, the document window says where they are.
  void doneAlertReveals_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("fileManagerWorks");
    QTest::newRow("Show in File Manager") << 1001 << true;
    QTest::newRow("OK") << 1000 << true;
    QTest::newRow("no file manager") << 1001 << false;
  }
  void doneAlertReveals() {
    QFETCH(int, answer);
    QFETCH(bool, fileManagerWorks);
    ExportSheetFixture f;
    DesktopServices::setRevealerForTesting([&f, fileManagerWorks](const QStringList& paths) {
      f.reveals << paths;
      return fileManagerWorks;
    });
    const ECExportJobList jobs{ExportSheetFixture::job("ECPNGExportControllerJob", f.path("a.png")),
                               ExportSheetFixture::job("ECPDFExportControllerJob", f.path("b.pdf")),
                               ExportSheetFixture::job("ECPNGLayersExportControllerJob", f.path("Layers"))};
    f.document->exportControllerJobContainer()->setJobs(jobs, ECExportControllerMode::batch);
    f.open(false, ECExportControllerMode::batch);
    f.alertAnswers.push_back(answer);
    QVERIFY(f.exportAndWait());
    QTRY_VERIFY(!f.sheet);
    QCOMPARE(f.alerts.size(), fileManagerWorks ? 1 : 2);
    QCOMPARE(f.alerts[0], QStringLiteral("The export is complete."));
    if (answer == 1001) QCOMPARE(f.reveals, (QList<QStringList>{{f.path("a.png"), f.path("b.pdf"), f.path("Layers")}}));
    else QVERIFY(f.reveals.isEmpty());
    if (!fileManagerWorks) QCOMPARE(f.alerts[1], QStringLiteral("No file manager could show the exported files."));
  }

  // An empty batch passes the checks and runs with no jobs: nothing is written, no done alert claims a
  // result, and the sheet closes by itself.
  void anEmptyBatchRunsAndCloses() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    sheet->jobListView()->removeButton();
    QVERIFY(f.jobs().isEmpty());
    QVERIFY(sheet->exportButton()->isEnabled());
    QVERIFY(sheet->addJobInformativeLabel()->isVisible());
    QVERIFY(!sheet->previewView()->isVisible());
    const QStringList before = QDir(f.dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QVERIFY(f.exportAndWait());
    QTRY_VERIFY_WITH_TIMEOUT(!f.sheet, 10000);
    QVERIFY(f.panels.isEmpty());
    QVERIFY(f.alerts.isEmpty());
    QCOMPARE(QDir(f.dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
  }

  // Escape and the window's close do nothing while the jobs are written.
  void noStopDuringARun() {
    ExportSheetFixture f;
    f.document->exportControllerJobContainer()->setJobs(
        {ExportSheetFixture::job("ECPNGExportControllerJob", f.path("a.png"))}, ECExportControllerMode::batch);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    QSignalSpy ended(sheet, &ExportSheet::exportRunDidEnd);
    sheet->performExport();
    QTRY_VERIFY(sheet->isRunning());
    QCOMPARE(sheet->currentFrontSubView(), sheet->exportProgressContentView());
    QTest::keyClick(sheet->sheet(), Qt::Key_Escape);
    sheet->sheet()->close();
    sheet->cancelOperation();
    sheet->close();
    QVERIFY(sheet->isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QVERIFY(QFileInfo::exists(f.path("a.png")));
    QTRY_VERIFY(!f.sheet);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestExportSheetRun t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_run.moc"
