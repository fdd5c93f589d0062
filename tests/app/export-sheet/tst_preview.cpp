// The export preview: the real result of a job copy, renders coalesced, the geometry and backgrounds, the
// readers of every kind on good and bad files, no callback after teardown, and the picture at 100 % against
// the exported file as other programs read it.
#include "ExportPreviewReaders.h"
#include "ExportSheetFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace ExportTest;

namespace {
// Waits for the type view's next finished render and read.
bool waitForPicture(ExportSheetPreviewView* preview, int timeoutMs = 30000) {
  // Without a type view, as when no job is shown, there is nothing to wait for.
  ExportSheetPreviewViewBaseTypeView* view = preview->currentTypeView();
  if (!view) return false;
  // The spy hears only what is emitted from here on. Call this before events are processed after a
  // change, or the update may already be over and the wait runs into its timeout. A failed render
  // also ends in this signal, so true doesn't mean there is a picture.
  QSignalSpy updated(view, &ExportSheetPreviewViewBaseTypeView::previewDidUpdate);
  return updated.wait(timeoutMs);
}

// A null image when there is no type view or it is of neither kind; qobject_cast takes a null
// pointer.
QImage shownPicture(ExportSheetPreviewView* preview) {
  if (auto* b = qobject_cast<ExportSheetPreviewViewBitmapImageTypeView*>(preview->currentTypeView())) return b->loadedImage();
  if (auto* v = qobject_cast<ExportSheetPreviewViewVectorTypeView*>(preview->currentTypeView())) return v->renderedImage();
  return {};
}

// The preview's visible area made exactly size (no scroll bars are shown for content that fits).
void setVisibleArea(ExportSheetPreviewView* preview, const QSize& size) {
  // What the preview needs around the viewport. Adding it to the wanted size leaves the viewport
  // with exactly that size, as long as this frame stays the same.
  const QSize extra = preview->size() - preview->scrollView()->viewport()->size();
  preview->resize(size + extra);
  // Lets pending layout and resize events run, so the callers can measure at once.
  QCoreApplication::processEvents();
}

// Filled first, because a new QImage has undefined pixels. The painter is a temporary and ends
// with its statement, before the image is returned.
QImage onWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter(&out).drawImage(0, 0, image);
  return out;
}

// Pixels outside area stay transparent, which the layer test needs to see lower layers. QVERIFY
// leaves only this helper on failure: the test is marked as failed, but its caller goes on.
void writeImage(const QString& path, const QSize& size, const QRect& area, const QColor& color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter(&image).fillRect(area, color);
  QVERIFY(image.save(path));
}
}  // namespace

class TestExportSheetPreview : public QObject {
  Q_OBJECT
 private slots:
  // The job stores the zoom as a factor and the popup holds percent, so 0.5 has to show as 50, and
  // choosing 200 has to store 2.0. The values are set before the sheet opens, to show that it
  // reads them from the job.
  void zoomAndBackgroundBelongToTheJob() {
    ExportSheetFixture f;
    const ECExportJobRef png = ExportSheetFixture::job("ECPNGExportControllerJob");
    png->setPreviewZoomFactor(0.5);
    png->setPreviewBackgroundMode(3);
    f.document->exportControllerJobContainer()->setJobs({png, ExportSheetFixture::job("ECPDFExportControllerJob")},
                                                        ECExportControllerMode::batch);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::batch);
    ExportSheetPreviewView* preview = sheet->previewView();
    QCOMPARE(preview->zoomPopupButton()->currentData().toInt(), 50);
    QCOMPARE(preview->backgroundModePopupButton()->currentData().toInt(), 3);
    QCOMPARE(preview->currentZoomLevel(), 0.5);
    preview->zoomPopupButton()->setCurrentIndex(preview->zoomPopupButton()->findData(200));
    // setCurrentIndex doesn't emit activated, which Qt keeps for a choice by the user, so the test
    // emits it itself.
    emit preview->zoomPopupButton()->activated(preview->zoomPopupButton()->currentIndex());
    QCOMPARE(png->previewZoomFactor(), 2.0);
    // The other job has its own, and the first keeps its own when shown again.
    sheet->jobListView()->setCurrentSelectedJob(f.jobs()[1]);
    // The second job was never changed, so it shows the defaults: 100 % and background 0.
    QCOMPARE(preview->zoomPopupButton()->currentData().toInt(), 100);
    QCOMPARE(preview->backgroundModePopupButton()->currentData().toInt(), 0);
    sheet->jobListView()->setCurrentSelectedJob(png);
    QCOMPARE(preview->zoomPopupButton()->currentData().toInt(), 200);
    QVERIFY(qobject_cast<ExportSheetPreviewViewBitmapImageTypeView*>(preview->currentTypeView()));
    sheet->jobListView()->setCurrentSelectedJob(nullptr);
    QVERIFY(!preview->zoomPopupButton()->isEnabled());
  }

  // Any number of changes during a render lead to exactly one more render, with the settings of its start.
  void oneFollowUpRenderPerBurst() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::png);
    ExportSheetPreviewView* preview = sheet->previewView();
    // The render from opening the sheet has to be over before the count is taken, or it would be
    // counted with the burst.
    QVERIFY(waitForPicture(preview));
    ExportSheetPreviewViewBaseTypeView* view = preview->currentTypeView();
    const int before = view->rendersStarted();
    const ECExportJobRef job = f.jobs().first();
    // The loop doesn't return to the event loop, so all ten changes fall into one burst. The first
    // starts a render at once; the other nine, up to the scale 1 + 10 × 0.1 = 2, arrive while it
    // runs.
    for (int i = 1; i <= 10; ++i) {
      job->setZoomFactor(1 + i * 0.1);
      if (i == 1) QVERIFY(view->exportControllerForPreview()->isExecutingJobs());
    }
    // Two more renders: one for the first change and one follow-up for the remaining nine.
    QTRY_VERIFY_WITH_TIMEOUT(view->rendersStarted() == before + 2 && !view->exportControllerForPreview()->isExecutingJobs(), 30000);
    // Time for a surplus third render to start, which the condition above could have been too
    // early to see.
    QTest::qWait(300);
    QCOMPARE(view->rendersStarted(), before + 2);
    QTRY_COMPARE(shownPicture(preview).size(), QSize(400, 200));  // 200 × 100 at the last scale, 2
    QVERIFY(!preview->fileSizeLabel()->isHidden());
  }

  // A 300 × 200 picture in a 1000 × 800 area: centred at 100 %; at 400 % a 16-point margin around it.
  void geometry() {
    ExportSheetFixture f;
    // Set before the sheet opens, so that its renders already have this size.
    f.document->objectsContainer()->setSize(QSizeF(300, 200));
    ExportSheet* sheet = f.open(false, ECExportControllerMode::png);
    ExportSheetPreviewView* preview = sheet->previewView();
    setVisibleArea(preview, QSize(1000, 800));
    preview->setJobToPreview(f.jobs().first());
    QVERIFY(waitForPicture(preview));
    ExportSheetPreviewViewBaseTypeView* view = preview->currentTypeView();
    QCOMPARE(view->size(), QSize(1000, 800));
    // Centred: (1000 − 300) / 2 = 350 from the left and (800 − 200) / 2 = 300 from the top.
    QCOMPARE(view->contentRect(), QRectF(350, 300, 300, 200));
    preview->zoomPopupButton()->setCurrentIndex(preview->zoomPopupButton()->findData(400));
    emit preview->zoomPopupButton()->activated(preview->zoomPopupButton()->currentIndex());
    // Larger than the area, so the view grows with the picture: 300 × 4 + 2 × 16 = 1232 and 200 ×
    // 4 + 2 × 16 = 832.
    QCOMPARE(view->size(), QSize(1232, 832));
    QCOMPARE(view->contentRect(), QRectF(16, 16, 1200, 800));
    // Zooming keeps the middle of the picture in the middle of the view.
    QScrollArea* scroll = preview->scrollView();
    // Measured again, because scroll bars may now take room from the viewport. The middle of the
    // view is at 616, 416, and half the viewport before it is the scroll position.
    const QSize shown = scroll->viewport()->size();
    QCOMPARE(scroll->horizontalScrollBar()->value(), 616 - shown.width() / 2);
    QCOMPARE(scroll->verticalScrollBar()->value(), 416 - shown.height() / 2);
    // Black only behind the picture, not behind the margins.
    preview->backgroundModePopupButton()->setCurrentIndex(preview->backgroundModePopupButton()->findData(3));
    emit preview->backgroundModePopupButton()->activated(preview->backgroundModePopupButton()->currentIndex());
    // Starts transparent and is rendered without the DrawWindowBackground flag, so the margin's
    // colour has to come from the view's own painting.
    QImage painted(view->size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    view->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    // The point 8, 8 lies inside the 16-point margin.
    QCOMPARE(painted.pixelColor(8, 8), view->palette().color(QPalette::Window));
    // The picture spans 16 to 1216 across and 16 to 816 down, so this point is 6 inside its lower
    // right corner.
    QCOMPARE(painted.pixelColor(1210, 810), QColor(Qt::black));  // a corner of the canvas without objects, over black
  }

  void firstPictureIsCentred() {
    ExportSheetFixture f;
    // At the zoom of 2 set below this is shown 2000 × 1600, meant to exceed the visible area so
    // that there is something to scroll.
    f.document->objectsContainer()->setSize(QSizeF(1000, 800));
    const ECExportJobRef png = ExportSheetFixture::job("ECPNGExportControllerJob");
    png->setPreviewZoomFactor(2);
    f.document->exportControllerJobContainer()->setJobs({png}, ECExportControllerMode::png);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::png);
    ExportSheetPreviewView* preview = sheet->previewView();
    QVERIFY(waitForPicture(preview));
    QScrollArea* scroll = preview->scrollView();
    const QRectF content = preview->currentTypeView()->contentRect();
    const QSize visible = scroll->viewport()->size();
    // One point of play, since halves are cut off when the position becomes an integer.
    QVERIFY(qAbs(scroll->horizontalScrollBar()->value() - int(content.center().x() - visible.width() / 2.0)) <= 1);
    QVERIFY(qAbs(scroll->verticalScrollBar()->value() - int(content.center().y() - visible.height() / 2.0)) <= 1);
    // Later renders keep the user's scroll position.
    scroll->horizontalScrollBar()->setValue(5);
    // Changing a setting of the shown job starts another render, which the next wait needs. The
    // scroll position was set to 5 first, so centring again would show.
    png->setAdditionalContentScaleFactor(1);
    QVERIFY(waitForPicture(preview));
    QCOMPARE(scroll->horizontalScrollBar()->value(), 5);
  }

  // A failed render: its alert, no picture and no size.
  void failedRenderEmptiesThePreview() {
    ExportSheetFixture f;
    const ECExportJobRef png = ExportSheetFixture::job("ECPNGExportControllerJob");
    f.document->exportControllerJobContainer()->setJobs({png}, ECExportControllerMode::png);
    ExportSheet* sheet = f.open(false, ECExportControllerMode::png);
    ExportSheetPreviewView* preview = sheet->previewView();
    // A good picture comes first, so that the empty preview further down is the work of the
    // failure and not the state at the start.
    QVERIFY(waitForPicture(preview));
    QVERIFY(!preview->fileSizeLabel()->isHidden());
    png->setZoomFactor(5000);  // a million pixels wide: more than any PNG here
    // The update signal comes for a failed render too, so the same wait serves here.
    QVERIFY(waitForPicture(preview));
    QVERIFY(preview->fileSizeLabel()->isHidden());
    QVERIFY(!preview->currentTypeView()->hasContent());
    // Retried, because the alert may come after the update signal.
    QTRY_COMPARE(f.alerts.size(), 1);
    // A failure must not be final: the next valid setting brings the picture back.
    png->setZoomFactor(1);
    QVERIFY(waitForPicture(preview));
    QVERIFY(preview->currentTypeView()->hasContent());
  }

  // A torn-down type view hears nothing more of its render or its read.
  void teardownDuringARender() {
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode::svg);
    ExportSheetPreviewView* preview = sheet->previewView();
    QVERIFY(waitForPicture(preview));
    // A QPointer, since taking the job away may delete the view; it then turns null and can still
    // be tested.
    QPointer<ExportSheetPreviewViewBaseTypeView> view = preview->currentTypeView();
    QSignalSpy updated(view.data(), &ExportSheetPreviewViewBaseTypeView::previewDidUpdate);
    f.jobs().first()->setZoomFactor(3);
    // Makes sure that a render is really under way, or the teardown below would prove nothing.
    QVERIFY(view->exportControllerForPreview()->isExecutingJobs());
    // The sheet's Back (or another job) takes the type view away while it renders.
    preview->setJobToPreview(nullptr);
    // Either outcome will do: the view is deleted, or it lives a little longer but has let go of
    // its controller.
    QVERIFY(!view || !view->exportControllerForPreview());
    // Gives the abandoned render time to finish and report. The spy was made after the first
    // picture, so any signal it holds would come from that render.
    QTest::qWait(1500);
    QCOMPARE(updated.size(), 0);
    QVERIFY(!preview->currentTypeView());
    QCOMPARE(sheet->progressLabelForPreview(), QString());
  }

  void readersOfGoodFiles() {
    const QString dir = EmbloraTest::makeTempDir("preview-readers");
    QDir().mkpath(dir + "/layers");
    // Each layer covers less than the one before: 40, 20 and 10 pixels from the left. So x = 5
    // shows the third, x = 15 the second and x = 30 the first, and a wrong order gives other
    // colours.
    writeImage(dir + "/layers/a.png", QSize(40, 20), QRect(0, 0, 40, 20), Qt::red);
    writeImage(dir + "/layers/b.png", QSize(40, 20), QRect(0, 0, 20, 20), Qt::green);
    writeImage(dir + "/layers/c.png", QSize(40, 20), QRect(0, 0, 10, 20), Qt::blue);
    const ExportPreviewReaders::Picture stacked = ExportPreviewReaders::readLayers(dir + "/layers");
    QVERIFY2(stacked.ok(), stacked.error ? qPrintable(stacked.error->localizedFailureReason) : "");
    QCOMPARE(stacked.image.size(), QSize(40, 20));
    QCOMPARE(stacked.image.pixelColor(5, 5), QColor(Qt::blue));  // c.png on top
    QCOMPARE(stacked.image.pixelColor(15, 5), QColor(Qt::green));
    QCOMPARE(stacked.image.pixelColor(30, 5), QColor(Qt::red));
    // Three different channel values, so that swapped channels or a colour conversion would show.
    writeImage(dir + "/one.png", QSize(30, 10), QRect(0, 0, 30, 10), QColor(1, 2, 3));
    const ExportPreviewReaders::Picture png = ExportPreviewReaders::readImage(dir + "/one.png");
    QCOMPARE(png.image.pixelColor(3, 3), QColor(1, 2, 3));
    QCOMPARE(png.naturalSize, QSizeF(30, 10));
  }

  // Files read back are outside data: a bad one is an error, within limits, never a crash or a hang.
  void readersOfBadFiles_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("content");
    // Six readers with three kinds of bad file make 18 rows; the eight below add cases that
    // concern a single format.
    for (const char* reader : {"image", "heif", "psd", "pdf", "eps", "svg"}) {
      QTest::addRow("%s: missing", reader) << reader << "missing";
      QTest::addRow("%s: garbage", reader) << reader << "garbage";
      QTest::addRow("%s: empty", reader) << reader << "empty";
    }
    QTest::newRow("image: lying header") << "image" << "huge png";
    QTest::newRow("image: truncated") << "image" << "truncated png";
    QTest::newRow("svg: over 64 MB") << "svg" << "huge svg";
    QTest::newRow("svg: no size") << "svg" << "sizeless svg";
    QTest::newRow("eps: endless program") << "eps" << "endless eps";
    QTest::newRow("layers: empty folder") << "layers" << "empty folder";
    QTest::newRow("layers: a non-image") << "layers" << "folder with text";
    QTest::newRow("layers: no folder") << "layers" << "missing";
  }
  void readersOfBadFiles() {
    QFETCH(QString, reader);
    QFETCH(QString, content);
    const QString dir = EmbloraTest::makeTempDir("preview-bad");
    // Nothing is created here yet: for "missing" the path stays without a file, for the layers
    // reader as well.
    QString path = dir + "/file";
    QByteArray bytes;
    if (content == "garbage") bytes = EmbloraTest::noise(5000);
    if (content == "huge png") {
      // A valid header that claims 100000 × 100000 pixels.
      QImage small(8, 8, QImage::Format_RGB32);
      small.fill(Qt::red);
      QBuffer b(&bytes);
      b.open(QIODevice::WriteOnly);
      small.save(&b, "PNG");
      // A PNG starts with an 8-byte signature, then 4 bytes of chunk length and 4 of chunk type,
      // so the width and height are the 8 bytes from offset 16, high byte first.
      bytes.replace(16, 8, QByteArray::fromHex("000186a0000186a0"));
    }
    if (content == "truncated png") {
      QBuffer b(&bytes);
      b.open(QIODevice::WriteOnly);
      EmbloraTest::noiseImage(64).save(&b, "PNG");
      // Half the bytes keep the header, so the reader meets the damage only while it decodes.
      bytes.truncate(bytes.size() / 2);
    }
    // Well-formed but for its size: 65 MB of spaces inside the root element put it over the limit
    // of 64 MB.
    if (content == "huge svg") bytes = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>" + QByteArray(65 * 1024 * 1024, ' ') + "</svg>";
    // Has neither width and height nor a viewBox, so there is nothing to take a picture size from.
    if (content == "sizeless svg") bytes = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='5' height='5'/></svg>";
    // The header and bounding box are in order, but the loop has no exit, so only a limit on the
    // reader's side can end it.
    if (content == "endless eps") bytes = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{ } loop\n";
    if (content == "empty folder" || content == "folder with text") {
      path = dir + "/layers";
      QDir().mkpath(path);
      if (content == "folder with text") QVERIFY(ECAtomicFile::writeFile(path + "/a.png", "not a picture"));
    } else if (content != "missing") {
      // "empty" comes here too and writes a file of 0 bytes, as none of the cases above filled the
      // buffer.
      QVERIFY(ECAtomicFile::writeFile(path, bytes));
    }
    ExportPreviewReaders::Picture p;
    QElapsedTimer t;
    // Started after the files are written, so that only the reader's time counts.
    t.start();
    if (reader == "image") p = ExportPreviewReaders::readImage(path);
    if (reader == "heif") p = ExportPreviewReaders::readHEIF(path);
    if (reader == "psd") p = ExportPreviewReaders::readPSD(path);
    if (reader == "pdf") p = ExportPreviewReaders::readPDF(path);
    if (reader == "svg") p = ExportPreviewReaders::readSVG(path);
    if (reader == "layers") p = ExportPreviewReaders::readLayers(path);
    if (reader == "eps") {
      // Skips only this row; the other readers don't need the program.
      if (!haveTool("gs")) QSKIP("Ghostscript is not installed");
      p = ExportPreviewReaders::readEPS(path);
    }
    QVERIFY(!p.ok());
    QVERIFY(p.image.isNull());
    QVERIFY(t.elapsed() < 30000);
  }

  // The preview at 100 % is the file the run writes, as another program reads it.
  void previewMatchesTheExportedFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("tool");
    // The canvas has 200 × 100 = 20000 pixels, so 0.01 lets 200 of them differ and 0.03 lets 600.
    // The lossless PNG and Photoshop files get 0, while for the vector formats two renderers
    // smooth edges differently.
    QTest::addColumn<double>("tolerance");  // share of pixels that may differ by more than 40 per channel
    // The first value is the number of the mode in ECExportControllerMode; the test casts it back.
    QTest::newRow("PNG") << 1 << "convert" << 0.0;
    QTest::newRow("JPEG") << 2 << "convert" << 0.01;
    QTest::newRow("HEIF") << 3 << "heif-convert" << 0.02;
    QTest::newRow("Photoshop") << 4 << "convert" << 0.0;
    QTest::newRow("layers") << 5 << "convert" << 0.005;
    QTest::newRow("PDF") << 6 << "pdftoppm" << 0.03;
    QTest::newRow("EPS") << 7 << "gs" << 0.03;
    QTest::newRow("SVG") << 8 << "rsvg-convert" << 0.03;
  }
  void previewMatchesTheExportedFile() {
    QFETCH(int, mode);
    QFETCH(QString, tool);
    QFETCH(double, tolerance);
    // A missing program skips the row instead of failing it, so a run without these tools checks
    // less.
    if (!haveTool(tool)) QSKIP(qPrintable(tool + " is not installed"));
    if (mode == 3 &&
        !ECExportController::allAvailableExportControllerModeEnumNumbers().contains(ECExportControllerMode::heif))
      QSKIP("HEIF cannot be encoded here");
    ExportSheetFixture f;
    ExportSheet* sheet = f.open(false, ECExportControllerMode(mode));
    ExportSheetPreviewView* preview = sheet->previewView();
    QVERIFY(waitForPicture(preview));
    const QImage shown = shownPicture(preview);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), QSize(200, 100));
    // The same job, written by the sheet's run.
    const ECExportJobRef job = f.jobs().first();
    // A job without an extension writes a folder, not a single file.
    const QString ext = job->resultPathExtension().value_or(QString());
    const QString target = f.path(ext.isEmpty() ? QStringLiteral("Layers") : "out." + ext);
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(target));
    // A controller of its own, apart from the one behind the preview, so the file doesn't come
    // from the picture it is compared with.
    ECExportController controller(f.document.get(), ECExportControllerMode(mode));
    const Outcome out = run(controller, {job}, true);
    QVERIFY2(out.completed && !out.error, out.error ? qPrintable(out.error->localizedFailureReason) : "");
    const QString png = f.path("theirs.png");
    Tool t;
    if (tool == "convert" && mode == 5) {
      // ImageMagick stacks the layers in name order.
      QStringList args;
      // entryList gives bare names, so the folder is put in front. Sorted by name, the first file
      // becomes the bottom layer.
      for (const QString& name : QDir(target).entryList(QDir::Files, QDir::Name)) args << target + "/" + name;
      t = runTool("convert", QStringList{"-background", "none"} + args + QStringList{"-flatten", "PNG32:" + png});
    } else if (tool == "convert") {
      // [0] picks the merged picture of a Photoshop file, which ImageMagick lists before the
      // layers. PNG32 forces an alpha channel in the result.
      t = runTool("convert", {target + (mode == 4 ? "[0]" : ""), "PNG32:" + png});
    } else if (tool == "heif-convert") {
      t = runTool("heif-convert", {target, png});
    } else if (tool == "pdftoppm") {
      // At 72 dpi a point is one pixel, so the page has the preview's size. pdftoppm adds .png to
      // the name itself, and -singlefile keeps it from adding a page number, which gives
      // theirs.png.
      t = runTool("pdftoppm", {"-png", "-r", "72", "-singlefile", target, f.path("theirs")});
    } else if (tool == "gs") {
      // -dEPSCrop cuts the page to the bounding box; without it the picture would have the size of
      // a whole page and fail the size check.
      t = runTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pngalpha", "-r72", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                         "-sOutputFile=" + png, target});
    } else if (tool == "rsvg-convert") {
      t = runTool("rsvg-convert", {"--dpi-x", "72", "--dpi-y", "72", "-o", png, target});
    }
    QVERIFY2(t.exitCode == 0, t.err.constData());
    const QImage theirs(png);
    // Has to hold before pixels are compared one by one; it also fails when the program left no
    // readable file, since the image is then null.
    QCOMPARE(theirs.size(), shown.size());
    // Compared over white: outside programs treat a transparent or missing alpha each their own way.
    // ImageMagick reads a Photoshop file's merged colour without its alpha: ours is compared the same way.
    const QImage ours = mode == 4 ? shown.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32) : onWhite(shown);
    // Yields the share of pixels that are more than 40 apart in a channel, so small differences in
    // rounding or compression don't count.
    const double share = EmbloraTest::differingPixelShare(ours, mode == 4 ? theirs.convertToFormat(QImage::Format_RGB32) : onWhite(theirs), 40);
    QVERIFY2(share <= tolerance, qPrintable(QString::number(share)));
  }
};

int main(int argc, char** argv) {
  // Runs before the QApplication is made, so that what it sets is in place when Qt starts.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestExportSheetPreview t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_preview.moc"
