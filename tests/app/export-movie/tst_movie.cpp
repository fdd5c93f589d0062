// The movie exporter and its GIF writer: frames and their times, the clamps, the remaining-time text,
// frames that follow the preparation hook, the background, the GIF as giflib and ImageMagick read it back,
// old files kept on cancel and failure, and the save panel's run with its progress sheet.
#include "Alert.h"
#include "ExportTestSupport.h"
#include "FilePanels.h"
#include "GIFMovieExporterWriter.h"
#include "MovieExporter.h"
#include "MovieExporterSavePanel.h"
#include "OVProgressSheet.h"
#include "PropertyEditorView.h"
#include "StructuralValueEditors.h"
#include "TestSupport.h"
#include "TestTimers.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <gif_lib.h>

using namespace ExportTest;

namespace {
// Keeps what an export hands over.
class RecordingWriter : public BaseMovieExporterWriter {
 public:
  QList<double> times;
  QList<QImage> frames;
  int failAtFrame = -1;
  int cancels = 0, ends = 0;
  ECOptionalError addFrameWithImage(const QImage& image, double atTime) override {
    // The list's size is the number of frames already taken, so a value of n refuses the frame
    // with index n. The −1 it starts with matches no size, and no frame is refused.
    if (frames.size() == failAtFrame) return ECError::make(QStringLiteral("Test"), 1, QStringLiteral("frame refused"));
    times << atTime;
    frames << image;
    return std::nullopt;
  }
  ECOptionalError endAddingFrames() override {
    ++ends;
    return std::nullopt;
  }
  void cancel() override { ++cancels; }
};

// Notes the exporter's reports in the order they arrive. A frame number starts at 1, and an empty
// estimate means that the exporter gave none for that frame.
struct RecordingDelegate : MovieExporterDelegateProtocol {
  QList<int> done;
  QList<std::optional<QString>> etas;
  QList<ECError> errors;
  int finished = 0;
  // Lets a test step in while an export is running, for example to cancel it after a certain
  // frame.
  std::function<void(int)> onFrame;
  void movieExporter(MovieExporter*, int k, int, const std::optional<QString>& eta) override {
    done << k;
    etas << eta;
    // Called after the frame has been noted, so a cancel at frame 5 still leaves five entries in
    // the list.
    if (onFrame) onFrame(k);
  }
  void movieExporter(MovieExporter*, const ECError& e) override { errors << e; }
  void movieExporterDidFinish(MovieExporter*) override { ++finished; }
};

// What a GIF file holds, as read by a library independent of the writer. The lists run parallel,
// with one entry per frame; delays are in hundredths of a second. A loop count of −1 means that no
// loop block was found.
struct GifFacts {
  bool ok = false;
  int frames = 0;
  QList<int> delays;
  int loopCount = -1;
  QList<int> transparentIndex;
  QList<int> colorCounts;
  QSize size;
};

// Opens the file, reads it whole and copies out the facts. If it cannot be opened or decoded, ok
// stays false, which is what callers have to check before the other fields.
GifFacts readWithGiflib(const QString& path) {
  GifFacts f;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
  if (!gif) return f;
  // DGifSlurp reads all frames into memory; the saved images and their extensions can be used only
  // after it has succeeded.
  if (DGifSlurp(gif) == GIF_OK) {
    f.ok = true;
    f.frames = gif->ImageCount;
    f.size = QSize(gif->SWidth, gif->SHeight);
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb;
      // giflib fills in defaults before it looks for the block, so a frame without one reads as
      // delay 0 and transparent index −1, values that gifReadBack rejects.
      DGifSavedExtensionToGCB(gif, i, &gcb);
      f.delays << gcb.DelayTime;
      f.transparentIndex << gcb.TransparentColor;
      const ColorMapObject* map = gif->SavedImages[i].ImageDesc.ColorMap;
      // A frame without a colour map of its own counts as 0 colours; the file's global map is not
      // looked at.
      f.colorCounts << (map ? map->ColorCount : 0);
    }
    // The loop block comes before the first frame, so giflib files it with that frame.
    const auto findLoop = [&f](const ExtensionBlock* blocks, int count) {
      // Stops one short of the end, because a match also needs the block that follows: the name is
      // in one block, the count in the next.
      for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& b = blocks[i];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && QByteArray(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0" &&
            blocks[i + 1].ByteCount == 3) {
          // The count is stored low byte first, after a leading byte that is skipped. The bytes 44
          // and 1, for example, give 44 + 256 = 300.
          f.loopCount = blocks[i + 1].Bytes[1] | (blocks[i + 1].Bytes[2] << 8);
        }
      }
    };
    findLoop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    if (gif->ImageCount > 0) findLoop(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
  }
  DGifCloseFile(gif, &error);
  return f;
}

// Hands the values over as they are, even reversed, negative or not a number; the tests read back
// what the exporter made of them.
ECRef<MovieExporter> exporterFor(const ECRef<ECDocument>& doc, const ECRef<BaseMovieExporterWriter>& writer, double start, double end, float fps) {
  auto exporter = std::make_shared<MovieExporter>(doc->objectsContainer());
  exporter->setMovieExporterWriter(writer);
  exporter->setStartTime(start);
  exporter->setEndTime(end);
  exporter->setFramesPerSecond(fps);
  return exporter;
}

// Moves the first object of the exporter's copy 4 points right per frame.
MovieExporter::FramePreparation movingHook(QList<double>* seen = nullptr) {
  // The pointer to the list is kept in the returned function, so the list has to live as long as
  // exports call it.
  return [seen](ECObjectsContainer& c, int index, double time) {
    if (seen) *seen << time;
    const ECRef<ECBaseObject> o = c.objects().first();
    QRectF f = o->frame();
    // The position is worked out from the frame index and not added to the last one, so frame 0
    // stands at 10, frame 10 at 50 and frame 30 at 130 whatever ran before.
    f.moveLeft(10 + 4 * index);
    o->setFrame(f);
  };
}
}  // namespace

class TestMovie : public QObject {
  Q_OBJECT
 private slots:
  // Every alert is answered with its first button unless a test sets its own responder, so no test
  // waits for a user.
  void init() { Alert::setTestResponder([](const Alert&) { return std::optional<int>(Alert::FirstButtonReturn); }); }
  // savePanelRun installs responders that capture its locals by reference; they have to go before
  // the next test raises an alert or opens a panel.
  void cleanup() {
    Alert::setTestResponder({});
    FilePanels::setTestResponder({});
  }

  // Without animation the check returns an error with both an explanation and a suggestion. It is
  // only advice to the caller: the exporter can still be made, and starts with a range of 0 to 0.
  void nothingAnimatesYet() {
    auto doc = sampleDocument();
    const ECOptionalError e = MovieExporter::canExportMovieForObjectsContainer(doc->objectsContainer());
    QVERIFY(e);
    QCOMPARE(e->domain, QStringLiteral("MovieExporter"));
    QCOMPARE(e->code, 1);
    QVERIFY(!e->localizedDescription.isEmpty() && !e->localizedRecoverySuggestion.isEmpty());
    MovieExporter exporter(doc->objectsContainer());
    QCOMPARE(exporter.startTime(), 0.0);
    QCOMPARE(exporter.endTime(), 0.0);
    QCOMPARE(exporter.framesPerSecond(), 30.0f);
    QCOMPARE(exporter.antiAliasingFactor(), 1);
    QCOMPARE(exporter.zoomFactorInteger(), 100);
    // The integer is a percentage and the factor its hundredth: 250 becomes 2.5.
    exporter.setZoomFactorInteger(250);
    QCOMPARE(exporter.zoomFactor(), 2.5f);
    // The exporter works on its own copy.
    QVERIFY(exporter.objectsContainer().get() != doc->objectsContainer());
  }

  void framesTimesAndClamps_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<float>("fps");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("storedStart");
    QTest::addColumn<double>("storedEnd");
    QTest::addColumn<float>("storedFps");
    // The first and last frames both count, so the expected number is trunc(end × fps) −
    // trunc(start × fps) + 1, using the stored values. Here that is 60 − 0 + 1 = 61; in the next
    // row 10 − 5 + 1 = 6.
    QTest::newRow("0-2 s at 30") << 0.0 << 2.0 << 30.0f << 61 << 0.0 << 2.0 << 30.0f;
    QTest::newRow("0.5-1 s at 10") << 0.5 << 1.0 << 10.0f << 6 << 0.5 << 1.0 << 10.0f;
    QTest::newRow("fps 0") << 0.0 << 2.0 << 0.0f << 3 << 0.0 << 2.0 << 1.0f;
    QTest::newRow("fps 500") << 0.0 << 0.1 << 500.0f << 21 << 0.0 << 0.1 << 200.0f;
    // Not a number never gets in: the value stays.
    QTest::newRow("fps NaN") << 0.0 << 0.05 << float(std::nan("")) << 2 << 0.0 << 0.05 << 30.0f;
    // An end before the start is replaced, here by one second after the start: 1.0 to 2.0 at 4
    // frames per second gives the frames 4 to 8, five in all. When both times are negative, both
    // become 0 and one frame is left.
    QTest::newRow("reversed") << 1.0 << 0.5 << 4.0f << 5 << 1.0 << 2.0 << 4.0f;
    QTest::newRow("negative start") << -1.0 << 0.5 << 4.0f << 3 << 0.0 << 0.5 << 4.0f;
    QTest::newRow("both negative") << -2.0 << -1.0 << 4.0f << 1 << 0.0 << 0.0 << 4.0f;
    QTest::newRow("nothing animates") << 0.0 << 0.0 << 30.0f << 1 << 0.0 << 0.0 << 30.0f;
  }
  void framesTimesAndClamps() {
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(float, fps);
    QFETCH(int, frames);
    QFETCH(double, storedStart);
    QFETCH(double, storedEnd);
    QFETCH(float, storedFps);
    auto writer = std::make_shared<RecordingWriter>();
    // Has to stand before exporterFor, whose setter gives the warning. Qt Test also fails the row
    // if the announced warning does not come.
    if (std::isnan(fps)) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("framesPerSecond"));
    auto exporter = exporterFor(sampleDocument(), writer, start, end, fps);
    QList<double> prepared;
    exporter->setFramePreparation([&prepared](ECObjectsContainer&, int, double t) { prepared << t; });
    RecordingDelegate delegate;
    exporter->setDelegate(&delegate);
    exporter->exportToPath(EmbloraTest::makeTempDir("movie-frames") + "/m.gif");
    QVERIFY(delegate.errors.isEmpty());
    QCOMPARE(writer->frames.size(), frames);
    QCOMPARE(writer->ends, 1);
    QCOMPARE(delegate.finished, 1);
    QCOMPARE(exporter->startTime(), storedStart);
    QCOMPARE(exporter->endTime(), storedEnd);
    QCOMPARE(exporter->framesPerSecond(), storedFps);
    QCOMPARE(writer->framesPerSecond(), storedFps);
    // Each frame's time reached the copy before it was drawn, and the writer got the same time.
    QCOMPARE(prepared, writer->times);
    const int first = int(std::trunc(storedStart * double(storedFps)));
    // The division is done in float and only then widened. Done in double, 1 / 30 would differ by
    // more than QCOMPARE tolerates between doubles, so the cast has to stay outside the division.
    for (int i = 0; i < frames; ++i) QCOMPARE(writer->times[i], double(float(first + i) / storedFps));
    QCOMPARE(writer->frames.first().size(), QSize(200, 100));
  }

  void remainingTimeOnlyInTheMiddle() {
    auto writer = std::make_shared<RecordingWriter>();
    auto exporter = exporterFor(sampleDocument(), writer, 0, 2, 30);
    RecordingDelegate delegate;
    exporter->setDelegate(&delegate);
    exporter->exportToPath(EmbloraTest::makeTempDir("movie-eta") + "/m.gif");
    QCOMPARE(delegate.done.size(), 61);
    for (int i = 0; i < 61; ++i) {
      const int k = i + 1;
      QCOMPARE(delegate.done[i], k);
      // Of 61 frames, 1 to 10 have no estimate because too little has been measured, and 60 and 61
      // have none because the end is near.
      QCOMPARE(delegate.etas[i].has_value(), k >= 11 && k <= 59);
      if (delegate.etas[i]) QVERIFY(QRegularExpression("^\\d\\d:\\d\\d$").match(*delegate.etas[i]).hasMatch());
    }
  }

  // The expected texts agree with elapsed / (done + 1) × (total − done − 1), cut to whole seconds.
  // For 11 of 61 after 6 s that is 6 / 12 × 49 = 24.5, shown as 00:24; for 11 of 100011 after 12 s
  // it is 99999 s, shown as 1666:39.
  void remainingTimeText_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("text");
    QTest::newRow("before the eleventh frame") << 10 << 61 << 5.0 << QString();
    QTest::newRow("eleventh of 61 after 6 s") << 11 << 61 << 6.0 << "00:24";
    QTest::newRow("two frames left") << 59 << 61 << 10.0 << "00:00";
    QTest::newRow("one frame left") << 60 << 61 << 10.0 << QString();
    QTest::newRow("minutes are not capped") << 11 << 100011 << 12.0 << "1666:39";
    QTest::newRow("a stopped clock") << 20 << 61 << 0.0 << "00:00";
  }
  void remainingTimeText() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(double, elapsed);
    QFETCH(QString, text);
    const std::optional<QString> answer = MovieExporter::remainingTimeText(done, total, elapsed);
    // An empty text in the table stands for no answer at all, not for an answer that is empty.
    QCOMPARE(answer.has_value(), !text.isEmpty());
    if (answer) QCOMPARE(*answer, text);
  }

  void framesFollowTheHookAndTheBackground() {
    auto doc = sampleDocument();
    auto writer = std::make_shared<RecordingWriter>();
    auto exporter = exporterFor(doc, writer, 0, 1, 10);
    exporter->setFramePreparation(movingHook());
    exporter->exportToPath(EmbloraTest::makeTempDir("movie-hook") + "/m.gif");
    QCOMPARE(writer->frames.size(), 11);
    QVERIFY(writer->frames[0] != writer->frames[10]);
    // The red box starts at x 10 and ends at 50: its left edge moved.
    QCOMPARE(writer->frames[0].pixelColor(12, 40).red(), 220);
    // In frame 10 the box starts at 10 + 4 × 10 = 50, so the canvas colour shows at x 12, and x 52
    // is inside the box.
    QCOMPARE(writer->frames[10].pixelColor(12, 40), QColor(230, 230, 230));
    QCOMPARE(writer->frames[10].pixelColor(52, 40).red(), 220);
    // Not transparent: the canvas colour is behind; transparent: nothing is.
    QCOMPARE(writer->frames[0].pixelColor(195, 5), QColor(230, 230, 230));
    auto clear = std::make_shared<RecordingWriter>();
    // Start and end are both 0, which gives a single frame. It comes from the same document, so
    // the background switch and the zoom account for what differs.
    auto transparent = exporterFor(doc, clear, 0, 0, 10);
    transparent->setTransparentBackground(true);
    transparent->setZoomFactorInteger(200);
    transparent->exportToPath(EmbloraTest::makeTempDir("movie-clear") + "/m.gif");
    QCOMPARE(clear->frames.size(), 1);
    QCOMPARE(clear->frames[0].size(), QSize(400, 200));
    // At 200 % this pixel is the point (195, 5), the same corner that shows the canvas colour in
    // the export above.
    QCOMPARE(clear->frames[0].pixelColor(390, 10).alpha(), 0);
    // The document itself never moved.
    QCOMPARE(doc->objectsContainer()->objects().first()->frame().left(), 10.0);
  }

  void gifReadBack() {
    auto doc = sampleDocument();
    const QString dir = EmbloraTest::makeTempDir("movie-gif");
    const QString path = dir + "/anim.gif";
    auto writer = std::make_shared<GIFMovieExporterWriter>();
    // In a GIF's loop block, 0 means repeat without end; readWithGiflib has to find the same 0 in
    // the file.
    writer->setAnimationLoopCount(0);
    auto exporter = exporterFor(doc, writer, 0, 1, 30);
    exporter->setTransparentBackground(true);
    exporter->setFramePreparation(movingHook());
    RecordingDelegate delegate;
    exporter->setDelegate(&delegate);
    exporter->exportToPath(path);
    QVERIFY(delegate.errors.isEmpty());
    const GifFacts f = readWithGiflib(path);
    QVERIFY(f.ok);
    QCOMPARE(f.frames, 31);
    QCOMPARE(f.size, QSize(200, 100));
    QCOMPARE(f.loopCount, 0);
    int sum = 0;
    for (int d : f.delays) {
      // At 30 frames per second a frame lasts 3.33 hundredths, which the format cannot store, so
      // the writer has to mix 3 and 4.
      QVERIFY(d == 3 || d == 4);
      sum += d;
    }
    // The total has to be right although no single delay is: 31 × 100 / 30 = 103.3, so the delays
    // add up to 103, made of ten 4s and twenty-one 3s.
    QCOMPARE(sum, int(std::lround(31 * 100.0 / 30)));
    for (int i = 0; i < f.frames; ++i) {
      QVERIFY(f.transparentIndex[i] >= 0);
      // The transparent index has to point into the frame's own colour map; an index past its end
      // would name no entry.
      QVERIFY(f.transparentIndex[i] < f.colorCounts[i]);
      QVERIFY(f.colorCounts[i] <= 256);
    }
    QVERIFY(!QFileInfo::exists(dir + "/anim.gif.tmp"));
    // Hidden files are listed too, so a temporary file under any name would show up here.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"anim.gif"});

    // The giflib checks have already run by now; only the second opinion is left out where the
    // tool is missing.
    if (!haveTool("identify")) QSKIP("ImageMagick is not installed");
    // The doubled backslash passes \\n on as two characters, which ImageMagick turns into a line
    // end, so that each frame gets its own line.
    const Tool t = runTool("identify", {"-format", "%T %w %h\\n", path});
    QVERIFY2(t.exitCode == 0, t.err.constData());
    const QStringList lines = QString::fromUtf8(t.out).trimmed().split('\n');
    QCOMPARE(lines.size(), 31);
    QCOMPARE(lines[0].section(' ', 1), QStringLiteral("200 100"));
    const Tool v = runTool("identify", {"-verbose", path + "[0]"});
    QVERIFY2(QString::fromUtf8(v.out).contains(QRegularExpression("Iterations: 0\\b")), v.out.left(2000).constData());
    // Frames as ImageMagick draws them: the red box moved, the corner is see-through.
    QVERIFY(runTool("convert", {path + "[0]", "PNG32:" + dir + "/f0.png"}).exitCode == 0);
    QVERIFY(runTool("convert", {path + "[30]", "PNG32:" + dir + "/f30.png"}).exitCode == 0);
    const QImage f0(dir + "/f0.png"), f30(dir + "/f30.png");
    QCOMPARE(f0.pixelColor(195, 5).alpha(), 0);
    QVERIFY2(f0.pixelColor(12, 40).red() > 200 && f0.pixelColor(12, 40).alpha() == 255, qPrintable(f0.pixelColor(12, 40).name()));
    QCOMPARE(f30.pixelColor(12, 40).alpha(), 0);
    // In frame 30 the box starts at 10 + 4 × 30 = 130, so x 135 is inside it, while x 12, checked
    // just above, is see-through.
    QVERIFY(f30.pixelColor(135, 15).red() > 200);
  }

  void manyColoursStayWithinOneMap() {
    // A frame of noise: more than 255 colours, so the map is made by median cut.
    auto writer = std::make_shared<GIFMovieExporterWriter>();
    const QString path = EmbloraTest::makeTempDir("movie-noise") + "/noise.gif";
    // Drives the writer without an exporter, in the order it needs: start with the target, begin,
    // add frames, end. Each call returns an error or nothing, so the negation means success.
    QVERIFY(!writer->startWithURL(QUrl::fromLocalFile(path)));
    QVERIFY(!writer->beginAddingFrames());
    QImage noise = EmbloraTest::noiseImage(64).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A transparent top row makes the frame need a transparent entry beside its many colours.
    for (int x = 0; x < 64; ++x) noise.setPixelColor(x, 0, Qt::transparent);
    QVERIFY(!writer->addFrameWithImage(noise, 0));
    QVERIFY(!writer->endAddingFrames());
    const GifFacts f = readWithGiflib(path);
    QVERIFY(f.ok);
    QCOMPARE(f.frames, 1);
    // The map is full: 255 entries for colours and the last one, index 255, kept for transparency.
    QCOMPARE(f.colorCounts[0], 256);
    QCOMPARE(f.transparentIndex[0], 255);
    // The test sets no loop count, so the file shows the writer's default.
    QCOMPARE(f.loopCount, 1);
  }

  void delaysAddUp_data() {
    QTest::addColumn<double>("fps");
    QTest::newRow("30") << 30.0;
    QTest::newRow("24") << 24.0;
    QTest::newRow("7") << 7.0;
    QTest::newRow("200") << 200.0;
    QTest::newRow("1") << 1.0;
  }
  void delaysAddUp() {
    QFETCH(double, fps);
    int sum = 0;
    for (int n = 1; n <= 500; ++n) {
      sum += GIFMovieExporterWriter::delayOfFrame(n - 1, fps);
      // After each frame the sum equals the rounded exact time, so errors do not pile up. At 30
      // the sums run 3, 7, 10, which makes the delays 3, 4, 3; at 200 they run 1, 1, 2, 2, so some
      // delays are 0.
      QCOMPARE(sum, int(std::lround(n * 100.0 / fps)));
    }
  }

  // A cancelled or failed export keeps the file that was at the target.
  void oldFilesAreKept_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("frame error") << "frame error";
    QTest::newRow("disk full") << "disk full";
    QTest::newRow("rename refused") << "rename refused";
    QTest::newRow("missing folder") << "missing folder";
    QTest::newRow("folder target") << "folder target";
    QTest::newRow("frame too large") << "frame too large";
    QTest::newRow("too many frames") << "too many frames";
  }
  // Each row prepares one way for the export to stop early, runs it to the same folder and then
  // checks that the old file is the only one there. Refusals known beforehand must come before the
  // first frame is prepared, which the counter shows.
  void oldFilesAreKept() {
    QFETCH(QString, how);
    const QString dir = EmbloraTest::makeTempDir("movie-keep");
    QString path = dir + "/old.gif";
    QVERIFY(ECAtomicFile::writeFile(path, "the old file"));
    auto writer = std::make_shared<GIFMovieExporterWriter>();
    auto exporter = exporterFor(sampleDocument(), writer, 0, 1, 30);
    RecordingDelegate delegate;
    exporter->setDelegate(&delegate);
    int prepared = 0;
    exporter->setFramePreparation([&](ECObjectsContainer&, int, double) { ++prepared; });
    if (how == "cancel") delegate.onFrame = [&](int k) {
      // Cancels from inside the frame report. That is not an error: five frames are reported, and
      // the delegate hears of the finish but gets no error.
      if (k == 5) exporter->cancelExport();
    };
    if (how == "frame error") exporter->setZoomFactor(1.0f), writer->setFramesPerSecond(30);
    // Held in an optional so that a row can switch the failing device on, and so that it stays on
    // until the reset after the export.
    std::optional<EmbloraTest::ScopedFailingDevice> device;
    // Less room than the animation needs, so the writing breaks off after the export has begun.
    if (how == "disk full") device.emplace(ECAtomicFile::FailingDevice{.capacity = 4000});
    // Here everything can be written and only the last step, moving the result over the old file,
    // fails.
    if (how == "rename refused") device.emplace(ECAtomicFile::FailingDevice{.renameFails = true});
    if (how == "missing folder") path = dir + "/missing/new.gif";
    if (how == "folder target") {
      path = dir + "/folder.gif";
      QVERIFY(QDir().mkdir(path));
    }
    // 10000 % turns the 200 by 100 canvas into frames of 20000 by 10000 pixels.
    if (how == "frame too large") exporter->setZoomFactorInteger(10000);
    if (how == "too many frames") {
      // 1000 seconds at 200 frames per second would be 200001 frames.
      exporter->setFramesPerSecond(200);
      exporter->setEndTime(1000);
    }
    if (how == "frame error") {
      // The writer refuses a frame of another size: the third frame is twice as large.
      exporter->setFramePreparation([&](ECObjectsContainer& c, int index, double) {
        ++prepared;
        if (index == 2) c.setSize(QSizeF(400, 200));
      });
    }
    exporter->exportToPath(path);
    // Ends the simulated failure before the checks and before the next row.
    device.reset();
    // The finish is reported once whether the export was cancelled or failed, so a delegate can
    // clean up there in either case.
    QCOMPARE(delegate.finished, 1);
    if (how == "folder target") {
      QVERIFY(QFileInfo(path).isDir());
      QCOMPARE(delegate.errors.size(), 1);
      // The target is a folder, which is noticed before any frame is prepared; the folder itself
      // stays.
      QCOMPARE(prepared, 0);
      return;
    }
    QCOMPARE(EmbloraTest::fileContents(dir + "/old.gif"), QByteArray("the old file"));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"old.gif"});
    if (how == "cancel") {
      QCOMPARE(delegate.errors.size(), 0);
      QCOMPARE(delegate.done.size(), 5);
    } else {
      QCOMPARE(delegate.errors.size(), 1);
      QVERIFY(!delegate.errors.first().localizedDescription.isEmpty());
    }
    if (how == "frame too large" || how == "missing folder" || how == "too many frames") QCOMPARE(prepared, 0);
    if (how == "missing folder") QVERIFY(!QFileInfo::exists(dir + "/missing"));
    // The frames with index 0 and 1 went through; the one with index 2 was prepared and then
    // refused, which makes three.
    if (how == "frame error") QCOMPARE(prepared, 3);
  }

  void propertyDescriptions() {
    auto writer = std::make_shared<GIFMovieExporterWriter>();
    auto exporter = exporterFor(sampleDocument(), writer, 0, 1, 30);
    // The exporter lists its own six properties first and appends those of its writer. The tests
    // below count on these positions.
    const QVariantList d = exporter->propertyEditDictionaries();
    QStringList editors, keys;
    for (const QVariant& v : d) {
      editors << v.toMap().value("PropertyEditorClassName").toString();
      keys << v.toMap().value("ValueTargetKey").toString();
    }
    QCOMPARE(editors, (QStringList{"NumberValueEditor", "TimeValueEditor", "TimeValueEditor", "PopUpValueEditor", "PopUpValueEditor",
                                   "BoolValueEditor", "NumberValueEditor"}));
    QCOMPARE(keys, (QStringList{"framesPerSecond", "startTime", "endTime", "antiAliasingFactor", "zoomFactorInteger", "transparentBackground",
                                "animationLoopCount"}));
    // The writer's entry has to name the writer as its target, because the view is built around
    // the exporter and would look for the property there. An entry without a target, like the
    // first, falls back to the view's object.
    QCOMPARE(ecObjectFromVariant<ECObject>(d[6].toMap().value("ValueTarget")).get(), writer.get());
    QCOMPARE(ecObjectFromVariant<ECObject>(d[4].toMap().value("ValueTarget")).get(), exporter.get());
    QVERIFY(!d[0].toMap().contains("ValueTarget"));
    QCOMPARE(d[1].toMap().value("saveToPreferences"), QVariant(false));
    // A property editor edits the exporter and the writer from them.
    PropertyEditorView view(QRect(0, 0, 400, 600), exporter, d, {}, nullptr);
    QCOMPARE(view.valueEditors().size(), 7);
    // The writer's loop count follows the exporter's entries and keeps the limits its property declares.
    QCOMPARE(view.valueEditors()[6]->valueDescription().value("ValueTargetKey").toString(), QStringLiteral("animationLoopCount"));
    QCOMPARE(d[6].toMap().value("MinValue").toDouble(), 0.0);
    QCOMPARE(d[6].toMap().value("MaxValue").toDouble(), 65535.0);
    auto* zoom = qobject_cast<PopUpValueEditor*>(view.valueEditors()[4]);
    QVERIFY(zoom);
    // Index 3 is the fourth zoom entry of the pop-up, 200 %.
    zoom->popUpChanged(3);
    QCOMPARE(exporter->zoomFactor(), 2.0f);
    exporter->setFramesPerSecond(500);
    exporter->exportToPath(EmbloraTest::makeTempDir("movie-editor") + "/m.gif");
    // The limit holds for a rate set in code as well: after the export the exporter itself reports
    // 200.
    QCOMPARE(exporter->framesPerSecond(), 200.0f);
  }

  // The panel's run: a gif name, one frame per event-loop turn, Cancel and the window's close stop it.
  void savePanelRun_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("written") << "written";
    QTest::newRow("cancel button") << "cancel button";
    QTest::newRow("window closed") << "window closed";
    QTest::newRow("frame error") << "frame error";
    QTest::newRow("panel cancelled") << "panel cancelled";
    QTest::newRow("folder answered") << "folder answered";
  }
  // Plays a whole run through the save panel: the responder answers the file question, and the
  // preparation function acts as the user at the fourth frame. The test then waits until the panel
  // object has gone and looks at the files, alerts and frames.
  void savePanelRun() {
    QFETCH(QString, how);
    const QString dir = EmbloraTest::makeTempDir("movie-panel");
    const QString path = dir + "/Logo.gif";
    QVERIFY(ECAtomicFile::writeFile(path, "old"));
    QList<FilePanelRequest> requests;
    // An empty list means that the user cancelled. In the folder row the first answer is the
    // folder itself and the second is empty, so the run ends after the second question.
    FilePanels::setTestResponder([&](const FilePanelRequest& r) -> QList<QUrl> {
      requests << r;
      if (how == "panel cancelled") return {};
      if (how == "folder answered" && requests.size() == 1) return {QUrl::fromLocalFile(dir)};
      if (how == "folder answered") return {};
      return {QUrl::fromLocalFile(dir + "/Logo")};  // the extension is added
    });
    QStringList alerts;
    Alert::setTestResponder([&](const Alert& a) {
      alerts << a.messageText();
      return std::optional<int>(Alert::FirstButtonReturn);
    });
    auto* window = new QWidget;
    window->resize(600, 400);
    window->show();
    auto writer = std::make_shared<GIFMovieExporterWriter>();
    auto exporter = exporterFor(sampleDocument(), writer, 0, 2, 30);
    int frames = 0;
    // These guarded pointers turn null when their objects are deleted, which is how the test
    // learns that the run is over and the sheet has gone.
    QPointer<OVProgressSheet> progress;
    QPointer<MovieExporterSavePanel> panel = new MovieExporterSavePanel;
    bool progressWasOpen = false;
    // Between frames the event loop runs: what the user does then is simulated at the fourth frame.
    exporter->setFramePreparation([&](ECObjectsContainer& c, int index, double) {
      ++frames;
      // The progress sheet is picked up from inside the run, at the first frame that finds it;
      // before the run starts there is no frame to ask from.
      if (!progress && panel) progress = panel->progressWindow();
      if (index != 3) return;
      progressWasOpen = progress && progress->isOpen();
      // The first three frames were 200 by 100. The writer refuses one of another size, so the run
      // ends at this fourth frame.
      if (how == "frame error") c.setSize(QSizeF(100, 100));
      // Posted to the event loop, so the click comes between frames as a real one would, not in
      // the middle of preparing this one.
      if (how == "cancel button" && progress) QTimer::singleShot(0, progress->cancelButton(), &QPushButton::click);
      if (how == "window closed") QTimer::singleShot(0, window, &QWidget::close);
    });
    panel->showSavePanelInWindow(window, exporter, "Logo");
    QTRY_VERIFY(!requests.isEmpty());
    QCOMPARE(requests[0].proposedName, QStringLiteral("Logo.gif"));
    QCOMPARE(requests[0].defaultSuffix, QStringLiteral("gif"));
    QCOMPARE(requests[0].nameFilters.size(), 1);
    QVERIFY(requests[0].nameFilters[0].contains("*.gif"));
    // The panel deletes itself when the run ends, in whichever way. The long limit leaves room for
    // 61 frames, each on its own turn of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 120000);
    QVERIFY(EmbloraTest::runTimersDueWithin(0));  // an alert answers on the event loop's next turn
    // The flag is set at the fourth frame, so the rows that never start an export are left out.
    if (how != "panel cancelled" && how != "folder answered") QVERIFY(progressWasOpen);
    QVERIFY(!progress);
    if (how == "written") {
      QCOMPARE(frames, 61);
      QCOMPARE(readWithGiflib(path).frames, 61);
      QVERIFY(alerts.isEmpty());
    } else {
      // The file from before the run is untouched in each row that does not finish.
      QCOMPARE(EmbloraTest::fileContents(path), QByteArray("old"));
    }
    if (how == "cancel button" || how == "window closed") {
      // The click or close is posted at the fourth frame and takes effect when the event loop
      // reaches it, so a few more frames are allowed, but nowhere near 61.
      QVERIFY2(frames < 8, qPrintable(QString::number(frames)));
      QVERIFY(alerts.isEmpty());
    }
    if (how == "frame error") {
      QCOMPARE(frames, 4);
      QCOMPARE(alerts.size(), 1);
    }
    if (how == "panel cancelled") QCOMPARE(frames, 0);
    if (how == "folder answered") {
      QCOMPARE(requests.size(), 2);  // said why, and asked again
      QCOMPARE(alerts.size(), 1);
      QCOMPARE(frames, 0);
    }
    // A single file in the folder: the added extension led to the old file's name, and no
    // temporary file or plain \"Logo\" was left beside it.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"Logo.gif"});
    // The window has no parent, and closing it only hides it, so the test deletes it in every row,
    // including the one that closed it.
    delete window;
  }
};

int main(int argc, char** argv) {
  // Set up before the application object and before any test touches preferences or files.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestMovie t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_movie.moc"
