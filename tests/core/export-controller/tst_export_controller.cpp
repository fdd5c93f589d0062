// The export controller and jobs: modes and classes, defaults, delegates, the job container and its
// archive round trip, target checks (missing, duplicate, existing, unwritable), progress, cancelling by
// teardown, and two controllers on one document.
#include "ECArchiveCoder.h"
#include "ECExportControllerJobContainer.h"
#include "ECLocalized.h"
#include "ECVectorExportRequest.h"
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtTest>

using namespace ExportTest;

namespace {
// Tallies each kind of notification on its own, so a test can tell both which callback a setter
// raised and whether it raised it once or twice. Jobs are given a raw pointer to it, so its
// lifetime matters to the tests that use it.
struct CountingDelegate : ECBaseExportControllerJobDelegate {
  int compositor = 0, compression = 0, urls = 0, finished = 0;
  void exportControllerJobDidChangePropertiesAffectingCompositor(ECBaseExportControllerJob*) override { ++compositor; }
  void exportControllerJobDidChangePropertiesAffectingOnlyCompressionAfterCompositorIsDone(ECBaseExportControllerJob*) override { ++compression; }
  void exportControllerJobDidChangePropertiesAffectingURLs(ECBaseExportControllerJob*) override { ++urls; }
  void exportControllerHasFinishedExecution(ECBaseExportControllerJob*) override { ++finished; }
};

// Counts only the request to save without an undo step. Changes announced through objectsDidChange
// are dropped, so the count isn't disturbed by them.
struct SaveCounter : ECObjectsContainerDelegate {
  int saves = 0;
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>&) override {}
  void objectDidChangeWithoutAnUndoRegistrationButRequiringObjectsContainerToBeSaved(ECObject*) override { ++saves; }
};

// Creates a job from its registered class name. The result is null both for an unknown name and
// for a known class that isn't an export job, because the pointer cast then yields null.
ECExportJobRef makeJob(const QString& className) {
  const ECClassInfo* info = ECClassInfo::named(className);
  return info ? std::dynamic_pointer_cast<ECBaseExportControllerJob>(info->create()) : nullptr;
}

// Sets nothing but the target, so consent to replace an existing file must be given by the caller,
// and only afterwards: setting a target takes the consent back.
ECExportJobRef pngJobTo(const QString& path) {
  auto job = std::make_shared<ECPNGExportControllerJob>();
  job->setUrlToFinallySaveTo(QUrl::fromLocalFile(path));
  return job;
}

// The order counts: the entry at index i belongs to mode i + 1, so PNG at index 0 is mode 1 and
// the brand kit at index 8 is mode 9. modesAndClasses relies on this and pairs a list of
// extensions with it by position.
const QStringList kJobClasses{
    QStringLiteral("ECPNGExportControllerJob"),       QStringLiteral("ECJPGExportControllerJob"),
    QStringLiteral("ECHEIFExportControllerJob"),      QStringLiteral("ECPSDExportControllerJob"),
    QStringLiteral("ECPNGLayersExportControllerJob"), QStringLiteral("ECPDFExportControllerJob"),
    QStringLiteral("ECEPSExportControllerJob"),       QStringLiteral("ECSVGExportControllerJob"),
    QStringLiteral("ECBrandKitExportControllerJob")};
}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake. The class has no fields: each test builds the documents, jobs and folders it needs, so
// tests can be moved or run singly.
class TestExportController : public QObject {
  Q_OBJECT
 private slots:
  // A tile's image is drawn at the screen's pixel ratio: as many pixels as the ratio asks, and as sharp as
  // the one-to-one image (an enlarged small bitmap blurs every edge into twice as many soft pixels).
  void modeImagesAreDrawnAtThePixelRatio_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<qreal>("ratio");
    for (qreal ratio : {2.0, 3.0}) {
      QTest::addRow("PNG at %g", ratio) << int(ECExportControllerMode::png) << ratio;
      QTest::addRow("SVG at %g", ratio) << int(ECExportControllerMode::svg) << ratio;
      QTest::addRow("batch at %g", ratio) << int(ECExportControllerMode::batch) << ratio;
    }
  }
  void modeImagesAreDrawnAtThePixelRatio() {
    QFETCH(int, mode);
    QFETCH(qreal, ratio);
    // Called without a ratio, which must mean one pixel per point: 64 × 64. This image is also the
    // source of the blurred comparison below.
    const QImage single = ECExportController::platformImageForMode(ECExportControllerMode(mode));
    const QImage sharp = ECExportController::platformImageForMode(ECExportControllerMode(mode), ratio);
    QCOMPARE(single.size(), QSize(64, 64));
    // At ratio 3 the image must hold 192 × 192 pixels and still measure 64 × 64 in
    // device-independent units, so it takes the same room in the layout.
    QCOMPARE(sharp.size(), QSize(int(64 * ratio), int(64 * ratio)));
    QCOMPARE(sharp.devicePixelRatio(), ratio);
    QCOMPARE(sharp.deviceIndependentSize(), QSizeF(64, 64));
    // Counts partly transparent pixels, alpha 17 to 239, which are mostly found along antialiased
    // edges. Values close to fully clear or fully opaque are left out so that rounding doesn't
    // count as softness.
    const auto softPixels = [](const QImage& image) {
      const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
      int soft = 0;
      for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) soft += qAlpha(argb.pixel(x, y)) > 16 && qAlpha(argb.pixel(x, y)) < 240;
      return soft;
    };
    // Scaled to the same pixel size as the sharp image, since the two counts can be compared only
    // over equal areas.
    const QImage enlarged = single.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With 400 soft pixels in the enlarged image, the drawn one must have fewer than 300. An
    // implementation that merely scaled up the small image would come out near 400 and fail.
    QVERIFY2(softPixels(sharp) < 0.75 * softPixels(enlarged),
             qPrintable(QStringLiteral("%1 soft pixels drawn, %2 enlarged").arg(softPixels(sharp)).arg(softPixels(enlarged))));
  }

  void modesAndClasses() {
    QList<int> modes;
    for (ECExportControllerMode m : ECExportController::allAvailableExportControllerModeEnumNumbers()) modes << int(m);
    // The expected order is that of the list offered to the user of the controller, not numeric:
    // batch, mode 0, comes last. HEIF, mode 3, appears only where this system can encode it.
    QList<int> expected{1, 2};
    if (ECHEIFExportControllerJob::canEncode()) expected << 3;
    expected << 4 << 5 << 6 << 7 << 8 << 9 << 0;
    QCOMPARE(modes, expected);
    // Indexed by the mode's number, so batch stands first here although it comes last in the list
    // above.
    const QStringList names{"Batch", "PNG", "JPEG", "HEIF", "Photoshop", "Layers", "PDF", "EPS", "SVG", "Brand Kit"};
    // Goes over all ten modes, HEIF included even where it can't be encoded: names, explanations
    // and images don't depend on the encoder.
    for (int m = 0; m <= 9; ++m) {
      QCOMPARE(ECExportController::localizedModeName(ECExportControllerMode(m)), names[m]);
      QVERIFY(!ECExportController::localizedModeExplanation(ECExportControllerMode(m)).isEmpty());
      QVERIFY(!ECExportController::platformImageForMode(ECExportControllerMode(m)).isNull());
    }
    // Batch mixes several kinds and so has no class of its own. Mode 10 is the first number past
    // the last mode and must give null as well, not a neighbour's class.
    QVERIFY(ECExportController::jobClassForMode(ECExportControllerMode::batch) == nullptr);
    QVERIFY(ECExportController::jobClassForMode(ECExportControllerMode(10)) == nullptr);
    // Runs parallel to kJobClasses. The two empty entries are the layers and brand kit jobs, which
    // have no path extension; failuresOfEveryFormat names their targets without one.
    const QStringList extensions{"png", "jpg", "heic", "psd", "", "pdf", "eps", "svg", ""};
    for (int i = 0; i < kJobClasses.size(); ++i) {
      const ECClassInfo* info = ECClassInfo::named(kJobClasses[i]);
      QVERIFY2(info, qPrintable(kJobClasses[i]));
      // Compares pointers, so looking a class up by name and by mode must lead to the very same
      // class info object.
      QCOMPARE(ECExportController::jobClassForMode(ECExportControllerMode(i + 1)), info);
      QCOMPARE(ECBaseExportControllerJob::resultPathExtensionForClass(*info), extensions[i]);
      QVERIFY(info->isSubclassOf(ECBaseExportControllerJob::staticClassInfo()));
      // Siblings: none derives from another.
      for (const QString& other : kJobClasses) {
        if (other != kJobClasses[i]) QVERIFY(!info->isSubclassOf(*ECClassInfo::named(other)));
      }
    }
    // Always smaller than the nine kinds: one is left out of batches even with HEIF available, and
    // HEIF is the second where it can't be encoded.
    QCOMPARE(ECExportController::allAvailableExportJobClassesToAddToBatchJob().size(),
             ECHEIFExportControllerJob::canEncode() ? 8 : 7);
    // Each kind's own "mode" leads back to it, and the table knows exactly the modes of the grid.
    const QList<const ECClassInfo*> all = ECExportController::allExportJobClasses();
    QCOMPARE(all.size(), kJobClasses.size());
    for (const ECClassInfo* info : all)
      QCOMPARE(ECExportController::jobClassForMode(ECExportControllerMode(info->attribute("mode").toInt())), info);
    // Starts and ends one step outside the range, so -1 and 10 must give no value while 0 to 9
    // come back unchanged.
    for (int m = -1; m <= 10; ++m) {
      const std::optional<ECExportControllerMode> known = ECExportController::knownMode(m);
      QCOMPARE(known.has_value(), m >= 0 && m <= 9);
      if (known) QCOMPARE(int(*known), m);
    }
  }

  void defaultsOfEveryKind() {
    for (const QString& name : kJobClasses) {
      auto job = makeJob(name);
      QVERIFY(job);
      QCOMPARE(job->zoomFactor(), 1.0);
      QCOMPARE(job->dpi(), 72.0);
      QCOMPARE(job->additionalContentScaleFactor(), 2.0);
      QCOMPARE(job->compression(), 0.8);
      QCOMPARE(job->imageScaleFactor(), 1.0);
      QVERIFY(job->showBackgroundObjects());
      // Only the JPG and EPS kinds start with background mode 1; the others start with 0. A new
      // kind added to kJobClasses must fit one of the two or be listed here.
      const bool canvasDefault = name == QLatin1String("ECJPGExportControllerJob") || name == QLatin1String("ECEPSExportControllerJob");
      QCOMPARE(job->backgroundColorMode(), canvasDefault ? 1 : 0);
      // The labels are an optional list, so the default is no list at all, which differs from a
      // list that is present but empty.
      QVERIFY(!job->enabledLabelsIdentifiers());
      QVERIFY(!job->urlToFinallySaveTo());
      QCOMPARE(job->previewZoomFactor(), 1.0);
      QCOMPARE(job->previewBackgroundMode(), 0);
      // Every kind answers dpi() with 72, but only PNG and JPG offer it as a key. The accessor
      // working is therefore no sign that the property can be reached by name.
      const bool hasDPI = name == QLatin1String("ECPNGExportControllerJob") || name == QLatin1String("ECJPGExportControllerJob");
      QCOMPARE(job->hasKey(QStringLiteral("dpi")), hasDPI);
      QVERIFY(!job->jobDisplayName().isEmpty());
      QVERIFY(!job->propertyEditDictionaries().isEmpty());
    }
  }

  void settingsClampAndIgnoreBadValues() {
    auto job = std::make_shared<ECPDFExportControllerJob>();
    // Image scale values out of range are ignored, not clamped: after 1000, 0 and -3 the factor is
    // still the default 1.0. Clamping would have left one of the limits here.
    job->setImageScaleFactor(1000);
    job->setImageScaleFactor(0);
    job->setImageScaleFactor(-3);
    QCOMPARE(job->imageScaleFactor(), 1.0);
    job->setImageScaleFactor(4.5);
    QCOMPARE(job->imageScaleFactor(), 4.5);
    // Compression behaves differently from the image scale: 3 is brought down to the upper limit
    // 1.0 instead of being dropped, which would have left 0.8.
    job->setCompression(3);
    QCOMPARE(job->compression(), 1.0);
    // Only demands that the factor stays positive, leaving open whether a bad zoom is ignored or
    // clamped.
    job->setZoomFactor(-1);
    QVERIFY(job->zoomFactor() > 0);
  }

  // The image scale written in dpi (as the export sheet shows it): stored as the factor, within its limits,
  // reported to the delegates once, and neither archived nor copied twice.
  void imageResolutionInDPI_data() {
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("storedFactor");
    QTest::addColumn<int>("reports");
    // The factor is the typed resolution divided by 72, so 144 / 72 = 2 and, in the next row, 36 /
    // 72 = 0.5.
    QTest::newRow("144 dpi") << 144.0 << 2.0 << 1;
    QTest::newRow("36 dpi") << 36.0 << 0.5 << 1;
    // For ignored input the expected factor is the untouched default 1.0, and no report may go out
    // since nothing changed.
    QTest::newRow("0 dpi is ignored") << 0.0 << 1.0 << 0;
    QTest::newRow("negative is ignored") << -10.0 << 1.0 << 0;
    // 72000 / 72 = 1000, the same factor that setImageScaleFactor refuses, so the limits hold on
    // this way in too.
    QTest::newRow("factor 1000 is ignored") << 72000.0 << 1.0 << 0;
  }
  void imageResolutionInDPI() {
    QFETCH(double, typed);
    QFETCH(double, storedFactor);
    QFETCH(int, reports);
    auto job = std::make_shared<ECSVGExportControllerJob>();
    auto d = std::make_unique<CountingDelegate>();
    job->addDelegate(d.get());
    // Written by key, not through a setter, so this covers the path that takes a property name and
    // a plain value.
    job->setValueForKey(QStringLiteral("imageResolution"), typed);
    QCOMPARE(job->imageScaleFactor(), storedFactor);
    // Reading gives what is stored, not what was typed: after 0 was ignored, the key answers 1.0 ×
    // 72 = 72.
    QCOMPARE(job->valueForKey(QStringLiteral("imageResolution")).toDouble(), storedFactor * 72);
    // Exactly one report for an accepted value. Two would mean that the dpi key and the factor
    // behind it each announced the same change.
    QCOMPARE(d->compositor, reports);
    QCOMPARE(job->copyAs<ECBaseExportControllerJob>()->imageScaleFactor(), storedFactor);
  }

  void delegatesHearTheRightChanges() {
    auto job = std::make_shared<ECJPGExportControllerJob>();
    auto d = std::make_unique<CountingDelegate>();
    job->addDelegate(d.get());
    job->setZoomFactor(2);
    job->setDpi(144);
    job->setBackgroundColorMode(2);
    job->setEnabledLabelsIdentifiers(QStringList{QStringLiteral("ECNoLabel")});
    // One report for each of the four setters above. All four affect the rendered picture, so they
    // must reach the compositor callback.
    QCOMPARE(d->compositor, 4);
    // Compression matters only once the picture is composed, so it has a callback of its own and
    // must leave the compositor count at 4. Otherwise moving a quality slider would call for a
    // full new render.
    job->setCompression(0.3);
    QCOMPARE(d->compression, 1);
    QCOMPARE(d->compositor, 4);
    // Preview settings change how the result is shown, not the result, so they must not ask for a
    // new composition.
    job->setPreviewZoomFactor(3);
    job->setPreviewBackgroundMode(2);
    QCOMPARE(d->compositor, 4);
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(QStringLiteral("/tmp/x.jpg")));
    QCOMPARE(d->urls, 1);
    // A copy keeps settings and target, not delegates, and has its own temporary path.
    auto copy = job->copyAs<ECBaseExportControllerJob>();
    QCOMPARE(copy->zoomFactor(), 2.0);
    QCOMPARE(copy->dpi(), 144.0);
    QCOMPARE(copy->urlToFinallySaveTo(), job->urlToFinallySaveTo());
    QVERIFY(copy->temporaryURLToSaveExecuteWithDocumentResultTo() != job->temporaryURLToSaveExecuteWithDocumentResultTo());
    // The count stays at 4 because the copy has no delegates; a shared delegate list would make it
    // 5.
    copy->setZoomFactor(5);
    QCOMPARE(d->compositor, 4);
    // A delegate that goes away is never called again.
    d.reset();
    // Nothing is compared afterwards: the test is that this call returns normally although the
    // delegate was destroyed without being removed first.
    job->setZoomFactor(3);
  }

  void targetChecks() {
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("targets"));
    auto a = pngJobTo(dir + QStringLiteral("/a.png"));
    // Another spelling of a's path. It must count as a duplicate, so targets have to be compared
    // as normalized paths and not as text.
    auto b = pngJobTo(dir + QStringLiteral("/./a.png"));
    auto c = pngJobTo(dir + QStringLiteral("/c.png"));
    const ECExportJobList all{a, b, c};
    // The list contains the asking job itself. Its own entry must not count, or c, whose target is
    // unique, would be reported as a duplicate too.
    QVERIFY(a->urlToFinallySaveToIsDuplicateInAllJobs(all));
    QVERIFY(b->urlToFinallySaveToIsDuplicateInAllJobs(all));
    QVERIFY(!c->urlToFinallySaveToIsDuplicateInAllJobs(all));
    QVERIFY(a->checkIfURLToFinallySaveToIsWriteable());
    auto missingFolder = pngJobTo(dir + QStringLiteral("/nowhere/a.png"));
    QVERIFY(!missingFolder->checkIfURLToFinallySaveToIsWriteable());
    // A folder bearing the target's name blocks a job that writes a single file, while the layers
    // job accepts a folder as its target.
    QDir().mkpath(dir + QStringLiteral("/folder.png"));
    QVERIFY(!pngJobTo(dir + QStringLiteral("/folder.png"))->checkIfURLToFinallySaveToIsWriteable());
    auto layers = std::make_shared<ECPNGLayersExportControllerJob>();
    layers->setUrlToFinallySaveTo(QUrl::fromLocalFile(dir + QStringLiteral("/folder.png")));
    QVERIFY(layers->checkIfURLToFinallySaveToIsWriteable());
    // A new target withdraws the consent to replace.
    a->setMayReplaceExistingTarget(true);
    a->setUrlToFinallySaveTo(QUrl::fromLocalFile(dir + QStringLiteral("/other.png")));
    QVERIFY(!a->mayReplaceExistingTarget());
  }

  void containerListsAndEdits() {
    auto doc = sampleDocument();
    SaveCounter saves;
    doc->objectsContainer()->addDelegate(&saves);
    auto* container = doc->exportControllerJobContainer();
    // With false the container only reports what it has, which is nothing here. With true it fills
    // an empty mode with a default job, for batch a PNG one.
    QVERIFY(container->jobsForMode(ECExportControllerMode::jpeg, false).isEmpty());
    const auto batch = container->jobsForMode(ECExportControllerMode::batch, true);
    QCOMPARE(batch.size(), 1);
    QVERIFY(batch.first()->isKindOf(ECPNGExportControllerJob::staticClassInfo()));
    // The same object must come back, so the default job is kept by the container and not made
    // anew on each call.
    QCOMPARE(container->jobsForMode(ECExportControllerMode::batch, true).first(), batch.first());
    // Writing back what was handed out is no edit; a changed setting or list is.
    container->setJobs(batch, ECExportControllerMode::batch);
    QCOMPARE(saves.saves, 0);
    // Edits the very job the container handed out. The list written back then holds the same
    // pointers as before, so the container can notice the edit only by comparing settings with a
    // remembered state.
    batch.first()->setZoomFactor(3);
    container->setJobs(batch, ECExportControllerMode::batch);
    QCOMPARE(saves.saves, 1);
    // Writing the same list again must not add a save: the remembered state has to be brought up
    // to date by the previous write.
    container->setJobs(batch, ECExportControllerMode::batch);
    QCOMPARE(saves.saves, 1);
    container->setJobs({batch.first(), std::make_shared<ECSVGExportControllerJob>()}, ECExportControllerMode::batch);
    QCOMPARE(saves.saves, 2);
    QCOMPARE(container->jobsForMode(ECExportControllerMode::svg, true).first()->className(),
             QStringLiteral("ECSVGExportControllerJob"));
    // The delegate lives on the stack and is declared after the document, so it is destroyed
    // first. Removing it keeps the container from being left with a pointer to it.
    doc->objectsContainer()->removeDelegate(&saves);
  }

  void containerArchiveRoundTrip() {
    auto doc = sampleDocument();
    auto* container = doc->exportControllerJobContainer();
    // The values differ from the defaults on purpose of the check: a property lost in the archive
    // would come back as its default, for instance zoom 1.0 instead of 2.5, and be seen.
    auto png = std::make_shared<ECPNGExportControllerJob>();
    png->setZoomFactor(2.5);
    png->setDpi(300);
    png->setBackgroundColorMode(2);
    png->setPlatformCustomBackgroundColor(QColor(10, 20, 30, 40));
    png->setEnabledLabelsIdentifiers(QStringList{QStringLiteral("ECNoLabel")});
    // A distinctive file name, searched for in the raw archive bytes at the end of the test.
    png->setUrlToFinallySaveTo(QUrl::fromLocalFile(QStringLiteral("/tmp/never-archived.png")));
    auto pdf = std::make_shared<ECPDFExportControllerJob>();
    pdf->setImageScaleFactor(3);
    pdf->setShowBackgroundObjects(false);
    container->setJobs({png, pdf}, ECExportControllerMode::batch);
    auto jpg = std::make_shared<ECJPGExportControllerJob>();
    jpg->setCompression(0.35);
    container->setJobs({jpg}, ECExportControllerMode::jpeg);

    ECError error;
    const QByteArray data = ECDocument::archiveDocument(doc.get(), &error);
    QVERIFY2(!data.isEmpty(), qPrintable(error.localizedFailureReason));
    auto read = ECDocument::unarchiveDocumentWithData(data, &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    auto* back = read->exportControllerJobContainer();
    // Lists only modes that hold jobs, with batch (0) before jpeg (2).
    QCOMPARE(back->modesWithJobs(),
             (QList<ECExportControllerMode>{ECExportControllerMode::batch, ECExportControllerMode::jpeg}));
    const auto batch = back->jobsForMode(ECExportControllerMode::batch, false);
    QCOMPARE(batch.size(), 2);
    QCOMPARE(batch[0]->className(), QStringLiteral("ECPNGExportControllerJob"));
    QCOMPARE(batch[0]->zoomFactor(), 2.5);
    QCOMPARE(batch[0]->dpi(), 300.0);
    QCOMPARE(batch[0]->backgroundColorMode(), 2);
    QCOMPARE(batch[0]->platformCustomBackgroundColor(), QColor(10, 20, 30, 40));
    QCOMPARE(batch[0]->enabledLabelsIdentifiers(), std::optional<QStringList>(QStringList{QStringLiteral("ECNoLabel")}));
    QVERIFY(!batch[0]->urlToFinallySaveTo());
    QCOMPARE(batch[1]->imageScaleFactor(), 3.0);
    QVERIFY(!batch[1]->showBackgroundObjects());
    QCOMPARE(back->jobsForMode(ECExportControllerMode::jpeg, false).first()->compression(), 0.35);
    // The target must stay out of the archive altogether. Checking only the job read back would
    // not notice a path that was written and then skipped on reading.
    QVERIFY(!data.contains("never-archived"));
  }

  void damagedJobListsAreRefused() {
    // A valid object maps mode numbers to lists of entries, each with a class and its properties.
    // Each case breaks one of these rules, and the unknown mode is refused even though its list is
    // empty.
    const QList<QByteArray> cases{
        R"({"3": {"class": "ECPNGExportControllerJob", "properties": {}}})",                  // not a list
        R"({"12": []})",                                                                     // unknown mode
        R"({"1": [{"class": "ECJPGExportControllerJob", "properties": {}}]})",               // wrong kind for the mode
        R"({"0": [{"class": "ECRectObject", "properties": {}}]})",                           // not a job
        R"({"0": [{"class": "ECBaseExportControllerJob", "properties": {}}]})",              // abstract
        R"({"0": [{"class": "ECPNGExportControllerJob", "properties": {"zoomFactor": "x"}}]})",  // bad value
    };
    for (const QByteArray& json : cases) {
      ECExportControllerJobContainer container;
      QString problem;
      ECArchiveReader r({});
      const QJsonDocument parsed = QJsonDocument::fromJson(json);
      // Makes sure the text is well-formed JSON, so that a refusal below comes from the container
      // and not from a parsing slip in the test data.
      QVERIFY(parsed.isObject());
      QVERIFY2(!container.unarchive(parsed.object(), r, &problem), json.constData());
      QVERIFY(!problem.isEmpty());
      // A refused read must leave no jobs behind, not even those that came before the bad entry.
      QVERIFY(container.modesWithJobs().isEmpty());
    }
  }

  void emptyListCompletesWithoutError() {
    auto doc = sampleDocument();
    ECExportController controller(doc.get(), ECExportControllerMode::batch);
    // With no jobs there is nothing that would finish and trigger the completion, so the
    // controller has to call it for the empty list as well, or a caller would wait forever.
    const Outcome out = run(controller, {}, true);
    QVERIFY(out.completed);
    QVERIFY(!out.error);
    QVERIFY(!controller.isExecutingJobs());
  }

  void batchTargetErrors() {
    auto doc = sampleDocument();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("batch"));
    // One controller serves all three runs, which also shows that a run ending in an error leaves
    // it ready for the next.
    ECExportController controller(doc.get(), ECExportControllerMode::batch);
    // Missing target.
    Outcome out = run(controller, {pngJobTo(dir + "/a.png"), std::make_shared<ECPNGExportControllerJob>()}, true);
    QVERIFY(out.completed && out.error);
    QCOMPARE(out.error->domain, QStringLiteral("Export"));
    QCOMPARE(out.error->code, 100);
    QCOMPARE(out.error->localizedFailureReason, ECLocalizedString(QStringLiteral("_ExportSheet_BatchExport_URLsMissingError")));
    // The first job's target was fine, yet it isn't written: targets are checked for the whole
    // batch before a file is put in place.
    QVERIFY(!QFile::exists(dir + "/a.png"));
    // Duplicate target.
    out = run(controller, {pngJobTo(dir + "/a.png"), pngJobTo(dir + "/a.png")}, true);
    QVERIFY(out.completed && out.error);
    // Missing and duplicate targets share code 100, so only the reason text tells them apart.
    QCOMPARE(out.error->code, 100);
    QCOMPARE(out.error->localizedFailureReason, ECLocalizedString(QStringLiteral("_ExportSheet_BatchExport_URLsDuplicateError")));
    // Without copying to targets, neither matters.
    out = run(controller, {std::make_shared<ECPNGExportControllerJob>()}, false);
    // The message is guarded because it can be evaluated even when the check passes, and the
    // optional error is then empty.
    QVERIFY2(!out.error, out.error ? qPrintable(out.error->localizedFailureReason) : "");
  }

  void existingTargetNeedsConsent() {
    auto doc = sampleDocument();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("consent"));
    const QString target = dir + "/logo.png";
    {
      // The inner block closes the file before the export starts.
      QFile f(target);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("previous contents");
    }
    ECExportController controller(doc.get(), ECExportControllerMode::png);
    auto job = pngJobTo(target);
    // Consent has not been given yet, so the run must fail and leave the old contents as they
    // were.
    Outcome out = run(controller, {job}, true);
    QVERIFY(out.completed && out.error);
    QCOMPARE(out.error->domain, ECErrorDomain::Export);
    QCOMPARE(out.error->code, ECExportErrorCode::targetNotWritable);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("previous contents"));
    f.close();
    // The same job is run again with only the consent changed, so nothing else can explain the
    // different outcome.
    job->setMayReplaceExistingTarget(true);
    out = run(controller, {job}, true);
    QVERIFY2(!out.error, out.error ? qPrintable(out.error->localizedFailureReason) : "");
    // The sample document measures 200 × 100 at zoom 1. The default content scale factor of 2
    // doesn't enlarge the exported image.
    QCOMPARE(QImage(target).size(), QSize(200, 100));
    // No stray temporary siblings are left in the target folder.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("logo.png")});
  }

  // Replacing a target on a device that fails keeps the previous file and reports the target unwritable.
  void replacingOnAFailingDevice_data() { EmbloraTest::addSaveFaultRows(); }
  void replacingOnAFailingDevice() {
    QFETCH(ECAtomicFile::FailingDevice, device);
    QFETCH(bool, large);
    auto doc = sampleDocument();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("device"));
    const QString target = dir + "/logo.png";
    {
      QFile f(target);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("previous contents");
    }
    ECExportController controller(doc.get(), ECExportControllerMode::png);
    auto job = pngJobTo(target);
    // Consent is given beforehand, so the error expected below can only come from the device and
    // not from the check for an existing target.
    job->setMayReplaceExistingTarget(true);
    // Zoom 12 makes the image 2400 × 1200, so the file is big enough to fail during writing and
    // not just at the end.
    if (large) job->setZoomFactor(12);
    Outcome out;
    {
      // The fault object lives only for the run. The checks after the block read the target and
      // the folder once it is gone.
      EmbloraTest::ScopedFailingDevice failing(device);
      out = run(controller, {job}, true);
    }
    QVERIFY(out.completed && out.error);
    QCOMPARE(out.error->domain, ECErrorDomain::Export);
    QCOMPARE(out.error->code, ECExportErrorCode::targetNotWritable);
    // The temporary result must exist with a plausible size, over 16384 bytes for the large case
    // and over 100 for the small one. That shows rendering succeeded and the failure came on the
    // way to the target.
    QVERIFY(job->byteSizeOfTemporaryResult() > (large ? 1 << 14 : 100));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("previous contents"));
    QCOMPARE(EmbloraTest::folderEntries(dir), QStringList{QStringLiteral("logo.png")});
  }

  // The three failure cases of every format: unwritable folder, missing folder, nothing to export.
  void failuresOfEveryFormat_data() {
    QTest::addColumn<QString>("className");
    for (const QString& c : kJobClasses) QTest::newRow(qPrintable(c)) << c;
  }
  void failuresOfEveryFormat() {
    QFETCH(QString, className);
    auto doc = sampleDocument();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("fail"));
    const QString locked = dir + QStringLiteral("/locked");
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root may write regardless of the permission bits. The unwritable folder can't be staged
    // then, and its case is left out below.
    const bool rootCanWriteAnyway = QFileInfo(locked).isWritable();
    const QString ext = ECBaseExportControllerJob::resultPathExtensionForClass(*ECClassInfo::named(className));
    // For PNG this gives "out.png"; for the layers and brand kit jobs, which have no extension, it
    // gives plain "out".
    const QString name = ext.isEmpty() ? QStringLiteral("out") : QStringLiteral("out.") + ext;
    // A batch controller is used because it takes jobs of every kind, so one setup covers all
    // rows.
    ECExportController controller(doc.get(), ECExportControllerMode::batch);

    struct Case {
      const char* what;
      QString target;
      bool emptyDocument;
      int code;
    };
    QList<Case> cases{{"missing folder", dir + "/missing/" + name, false, ECExportErrorCode::targetNotWritable},
                      {"nothing to export", dir + "/" + name, true, ECExportErrorCode::renderFailedOrTooLarge}};
    if (!rootCanWriteAnyway) cases.append({"unwritable folder", locked + "/" + name, false, ECExportErrorCode::targetNotWritable});
    for (const Case& c : cases) {
      auto job = makeJob(className);
      job->setUrlToFinallySaveTo(QUrl::fromLocalFile(c.target));
      // The document itself isn't empty. Restricting the job to a label that no object carries
      // leaves nothing to draw.
      if (c.emptyDocument) job->setEnabledLabelsIdentifiers(QStringList{QStringLiteral("no-such-label")});
      const Outcome out = run(controller, {job}, true);
      QVERIFY2(out.completed, c.what);
      QVERIFY2(out.error, c.what);
      QCOMPARE(out.error->domain, ECErrorDomain::Export);
      // kJobClasses lists HEIF even where it can't be encoded, and such a job fails for want of an
      // encoder before the staged cause shows. That code is therefore accepted as well.
      QVERIFY2(out.error->code == c.code || out.error->code == ECExportErrorCode::encoderUnavailable, c.what);
      QVERIFY2(!QFileInfo::exists(c.target), c.what);
      QVERIFY(!out.error->localizedDescription.isEmpty());
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  void progressRunsToOneAndFinishesJobs() {
    auto doc = sampleDocument();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("progress"));
    auto a = pngJobTo(dir + "/a.png");
    auto b = std::make_shared<ECJPGExportControllerJob>();
    b->setUrlToFinallySaveTo(QUrl::fromLocalFile(dir + "/b.jpg"));
    // Makes the first image 2000 × 1000, giving the run more work to report progress on.
    a->setZoomFactor(10);
    CountingDelegate da, db;
    a->addDelegate(&da);
    b->addDelegate(&db);
    ECExportController controller(doc.get(), ECExportControllerMode::batch);
    const Outcome out = run(controller, {a, b}, true);
    QVERIFY(!out.error);
    QVERIFY(!out.progress.isEmpty());
    // Progress covers the whole batch and may stand still but never drop, so it must not start
    // again from zero when the second job begins.
    for (int i = 1; i < out.progress.size(); ++i) QVERIFY(out.progress[i] >= out.progress[i - 1]);
    QCOMPARE(out.progress.last(), 1.0);
    // Together with the last value this rules out a run that reports nothing but its end.
    QVERIFY(out.progress.first() < 1.0);
    // Jobs are numbered from 1 in the text, and the very first report already names the total.
    QVERIFY(out.texts.first().contains(QStringLiteral("1 of 2")));
    QCOMPARE(da.finished, 1);
    QCOMPARE(db.finished, 1);
    QVERIFY(a->byteSizeOfTemporaryResult() > 0);
    QCOMPARE(QImage(dir + "/a.png").size(), QSize(2000, 1000));
    // The delegates are declared after the jobs and so are destroyed before them; they are taken
    // off first.
    a->removeDelegate(&da);
    b->removeDelegate(&db);
  }

  void teardownCancelsAndNeverCallsBack() {
    auto doc = sampleDocument();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("cancel"));
    auto job = pngJobTo(dir + "/big.png");
    job->setZoomFactor(60);  // 12000 × 6000: long enough to be cancelled midway
    job->setAdditionalContentScaleFactor(4);
    // One flag serves both callbacks: after teardown neither progress nor completion may arrive.
    bool called = false;
    auto controller = std::make_unique<ECExportController>(doc.get(), ECExportControllerMode::png);
    controller->executeJobs({job}, true, [&called](int, int, QString, double) { called = true; },
                            [&called](std::optional<ECError>) { called = true; });
    // The call has returned while the job is still running, which is what gives the teardown below
    // something to cancel.
    QVERIFY(controller->isExecutingJobs());
    controller->teardown();
    QVERIFY(!controller->isExecutingJobs());
    controller.reset();
    // Give the worker time to notice; nothing may be delivered and no target written.
    QElapsedTimer t;
    // Events have to be processed while waiting. A callback already queued by the worker would be
    // delivered only now, and merely sleeping would hide it.
    t.start();
    while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QVERIFY(!called);
    QVERIFY(!QFile::exists(dir + "/big.png"));
    // The temporary folder holds no partial result of the job once the worker stopped.
    const QString temp = job->temporaryURLToSaveExecuteWithDocumentResultTo().toLocalFile();
    // Polls for up to 20 seconds because the worker stops at its own pace. The wildcard also
    // catches files whose names extend the temporary name. The job is still held here, so its
    // destruction can't be what removed them.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(QFileInfo(temp).absolutePath()).entryList({QFileInfo(temp).fileName() + "*"}).isEmpty(), 20000);
  }

  void twoControllersOnOneDocument() {
    auto doc = sampleDocument();
    auto preview = std::make_shared<ECPNGExportControllerJob>();
    // Copied before the preview's zoom is set, so this job keeps zoom 1.0 while the preview gets
    // 0.5.
    auto real = preview->copyAs<ECBaseExportControllerJob>();
    preview->setZoomFactor(0.5);
    ECExportController previewController(doc.get(), ECExportControllerMode::png),
        realController(doc.get(), ECExportControllerMode::png);
    int done = 0;
    std::optional<ECError> e1, e2;
    QEventLoop loop;
    // Both runs are started before the loop spins, so they overlap. The plain counter needs both
    // completions to arrive on this thread, and whichever comes second ends the loop.
    previewController.executeJobs({preview}, false, {}, [&](std::optional<ECError> e) {
      e1 = e;
      if (++done == 2) loop.quit();
    });
    realController.executeJobs({real}, false, {}, [&](std::optional<ECError> e) {
      e2 = e;
      if (++done == 2) loop.quit();
    });
    // Ends the wait after 30 seconds, so a completion that never comes shows up as a wrong count
    // instead of a hanging test.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(done, 2);
    QVERIFY(!e1 && !e2);
    const QString p1 = preview->temporaryURLToSaveExecuteWithDocumentResultTo().toLocalFile();
    const QString p2 = real->temporaryURLToSaveExecuteWithDocumentResultTo().toLocalFile();
    // Were the path shared with the copied job, one run would overwrite the other's result.
    QVERIFY(p1 != p2);
    // Nothing was copied to a target, so the images are read at their temporary paths: 200 × 100
    // halved for the preview, full size for the other.
    QCOMPARE(QImage(p1).size(), QSize(100, 50));
    QCOMPARE(QImage(p2).size(), QSize(200, 100));
    // The temporary result goes with its job.
    preview.reset();
    // Passes only if the test held the last reference, so the controller, still alive here, must
    // let go of a job once its run is complete.
    QVERIFY(!QFile::exists(p1));
  }
};

int main(int argc, char** argv) {
  // Comes before the application object, which reads environment variables while it is being
  // constructed.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECDocument::initTempPath();
  TestExportController test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_export_controller.moc"
