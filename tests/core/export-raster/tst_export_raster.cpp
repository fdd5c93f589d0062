// Raster exports read back by programs we did not write: PNG and JPEG by Qt's readers and ImageMagick's
// identify, HEIF by heif-convert, layered PNG folders by Qt; sizes, resolution, background and pixels
// against our own render, for a table of settings.
#include "ExportTestSupport.h"
#include "ECPNGWriter.h"
#include "ECVectorExportRequest.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QThreadPool>
#include <QtTest>
#include <zlib.h>

using namespace ExportTest;

namespace {
// Runs one job to its end and reports through error, which must not be null and is overwritten on
// each call. A run that never completes becomes an error too, so callers need only one check. The
// path is returned so that a call can be nested in an expression.
QString exportTo(const ECExportJobRef& job, const ECRef<ECDocument>& doc, const QString& path, std::optional<ECError>* error) {
  job->setUrlToFinallySaveTo(QUrl::fromLocalFile(path));
  // Needed where the target is already there, as in the layered folder test, which exports over an
  // existing folder.
  job->setMayReplaceExistingTarget(true);
  ECExportController controller(doc.get(), ECExportControllerMode::batch);
  const Outcome out = run(controller, {job}, true);
  *error = out.completed ? out.error : std::make_optional(ECError::make("test", 1, "no completion"));
  return path;
}

// Noise and stripes whose patterns repeat across the writer's strips, partly transparent where asked.
QImage patterned(const QSize& size, bool opaque) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  quint32 seed = 12345;
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // The unsigned arithmetic wraps at 32 bits, which is well defined and is what this kind of
      // generator relies on.
      seed = seed * 1664525u + 1013904223u;
      // Every third diagonal is fully transparent. Elsewhere the 0x40 bit keeps alpha at 64 or
      // more: a top byte of 0x03 becomes 0x43, or 67.
      const int alpha = opaque ? 255 : (x + y) % 3 == 0 ? 0 : int(seed >> 24) | 0x40;
      // Stripes are seven rows high: rows 0 to 6 are noise that compresses badly, rows 7 to 13 a
      // regular gradient, and so on.
      const QRgb c = (y / 7) % 2 ? qRgba(x % 256, (y * 3) % 256, 80, alpha) : qRgba(int(seed >> 8) & 0xff, 40, int(seed >> 16) & 0xff, alpha);
      // The image format stores premultiplied colours, so a channel must not exceed alpha.
      line[x] = qPremultiply(c);
    }
  }
  return image;
}

// Wraps a finished image as the row source the PNG writer pulls from. The band height decides
// whether the writer gets the picture whole or in pieces.
ECRasterRows rowsOf(const QImage& image, int bandHeight, bool opaque) {
  ECRasterRows rows;
  rows.size = image.size();
  rows.bandHeight = bandHeight;
  rows.opaque = opaque;
  // The lambda holds its own QImage, which shares the pixels and keeps them alive after the
  // caller's image is gone. A request past the bottom edge would give zero pixels instead of
  // failing.
  rows.band = [image](int y, int n) { return image.copy(0, y, image.width(), n); };
  return rows;
}

// The image data of a PNG inflated by zlib itself, which checks the stream's own checksum; empty when a
// chunk's CRC or the stream is wrong.
QByteArray inflatedImageData(const QByteArray& png) {
  QByteArray idat;
  // Starts behind the 8-byte signature. A chunk is 12 bytes plus its data: length, type and CRC
  // take four bytes each.
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
    const qsizetype length = qsizetype(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
    // The declared length is checked before the CRC behind the data is read, so a wrong length
    // cannot lead outside the array.
    if (at + 12 + length > png.size()) return {};
    const auto* c = p + 8 + length;
    // The CRC covers the type and the data but not the length field, hence the start at p + 4 and
    // the extra four bytes.
    if (crc32(0, p + 4, uInt(length + 4)) != (quint32(c[0]) << 24 | quint32(c[1]) << 16 | quint32(c[2]) << 8 | c[3])) return {};
    // The IDAT chunks together form one zlib stream and may be split anywhere, so they are joined
    // before inflating.
    if (png.mid(at + 4, 4) == "IDAT") idat += png.mid(at + 8, length);
    at += 12 + length;
  }
  // 64 MiB is far more than the largest test image needs, about 5.6 MB for 701 × 2000 with alpha.
  // A stream that did not fit would make uncompress() fail and give an empty result.
  QByteArray data(64 << 20, Qt::Uninitialized);
  uLongf size = uLongf(data.size());
  if (uncompress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(idat.constData()), uLong(idat.size())) != Z_OK)
    return {};
  data.resize(qsizetype(size));
  return data;
}

// Converts the whole image on each call, which is fine for a few probes but too slow for a loop
// over pixels.
QColor pixel(const QImage& image, int x, int y) { return image.convertToFormat(QImage::Format_ARGB32).pixelColor(x, y); }

// Alpha counts like the colour channels, so an opaque and a transparent pixel of the same colour
// are not near.
bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}
}  // namespace

// Most tests export the sample document through exportTo() and read the file back; the PNG writer
// tests at the end call ECPNGWriter directly with made-up pixels.
class TestExportRaster : public QObject {
  Q_OBJECT
 private slots:
  // The expected size is 200 × 100 pt × zoom × dpi / 72, rounded per side.
  void pngAndJpegOptions_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("backgroundMode");
    QTest::addColumn<double>("antiAliasing");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QColor>("corner");  // the pixel at (1, 1): the background
    const QColor canvas(230, 230, 230), transparent(0, 0, 0, 0), white(Qt::white), custom(0, 128, 0);
    QTest::newRow("png 72 dpi transparent") << "ECPNGExportControllerJob" << 1.0 << 72.0 << 0 << 2.0 << QSize(200, 100) << transparent;
    QTest::newRow("png 144 dpi canvas colour") << "ECPNGExportControllerJob" << 1.0 << 144.0 << 1 << 2.0 << QSize(400, 200) << canvas;
    QTest::newRow("png zoom 3 custom colour") << "ECPNGExportControllerJob" << 3.0 << 72.0 << 2 << 4.0 << QSize(600, 300) << custom;
    // 0.5 × 300 / 72 is 2.083, so the sides are 416.67 and 208.33 px: one rounds up and the other
    // down.
    QTest::newRow("png 300 dpi white no aa") << "ECPNGExportControllerJob" << 0.5 << 300.0 << 3 << 1.0 << QSize(417, 208) << white;
    // Taller than one band (at most 512 rows): rows from several bands must meet without seams.
    QTest::newRow("png several bands") << "ECPNGExportControllerJob" << 8.0 << 72.0 << 1 << 2.0 << QSize(1600, 800) << canvas;
    QTest::newRow("jpeg several bands") << "ECJPGExportControllerJob" << 8.0 << 72.0 << 3 << 2.0 << QSize(1600, 800) << white;
    QTest::newRow("jpeg transparent is white") << "ECJPGExportControllerJob" << 1.0 << 72.0 << 0 << 2.0 << QSize(200, 100) << white;
    // 2 × 150 / 72 gives 833.33 × 416.67 px, so here the width rounds down and the height up.
    QTest::newRow("jpeg 150 dpi canvas colour") << "ECJPGExportControllerJob" << 2.0 << 150.0 << 1 << 2.0 << QSize(833, 417) << canvas;
  }
  // Checks one table row three ways: the size the job predicts, the file as Qt reads it against
  // our own render, and the header as identify reports it.
  void pngAndJpegOptions() {
    QFETCH(QString, kind);
    QFETCH(double, zoom);
    QFETCH(double, dpi);
    QFETCH(int, backgroundMode);
    QFETCH(double, antiAliasing);
    QFETCH(QSize, pixels);
    QFETCH(QColor, corner);
    auto doc = sampleDocument();
    // Creating the job by class name lets one body serve both formats; the settings used here are
    // all reached through the common base class.
    auto job = std::dynamic_pointer_cast<ECBaseExportControllerJob>(ECClassInfo::named(kind)->create());
    job->setZoomFactor(zoom);
    job->setDpi(dpi);
    job->setBackgroundColorMode(backgroundMode);
    job->setPlatformCustomBackgroundColor(QColor(0, 128, 0));
    job->setAdditionalContentScaleFactor(antiAliasing);
    job->setCompression(0.95);
    const bool jpeg = kind.startsWith(QLatin1String("ECJPG"));
    const QString path = EmbloraTest::makeTempDir("raster") + (jpeg ? "/out.jpg" : "/out.png");
    std::optional<ECError> error;
    exportTo(job, doc, path, &error);
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    QCOMPARE(job->outputPixelSizeForCanvas(doc->objectsContainer()->size()), pixels);

    QImageReader reader(path);
    QCOMPARE(QString::fromLatin1(reader.format()), jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), pixels);
    // Resolution is kept in whole dots per metre, so it comes back slightly off: 72 dpi is stored
    // as 2835, which is 72.009 dpi. Both sides are rounded before comparing.
    QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), qRound(dpi));
    // JPEG is lossy, so even a flat background may shift by a few levels; PNG gets only one level
    // for rounding.
    QVERIFY2(near(pixel(image, 1, 1), corner, jpeg ? 6 : 1), qPrintable(pixel(image, 1, 1).name(QColor::HexArgb)));
    // Our own render of the canvas, with the same background.
    QColor background;
    if (backgroundMode == 1) background = QColor(230, 230, 230);
    if (backgroundMode == 2) background = QColor(0, 128, 0);
    // JPEG has no alpha channel, so mode 0 has to be compared with white there. For PNG, mode 0
    // leaves the colour invalid, which stands for a transparent background.
    if (backgroundMode == 3 || jpeg) background = backgroundMode == 1 ? QColor(230, 230, 230) : backgroundMode == 2 ? QColor(0, 128, 0) : QColor(Qt::white);
    const QImage ours = ourRender(*doc, pixels, background);
    const double share = EmbloraTest::differingPixelShare(image, ours, jpeg ? 24 : 40);
    // Both pictures are saved before the check below, because a failed QVERIFY2 returns from the
    // test at once.
    if (share >= 0.02) {
      image.save(QDir::tempPath() + "/export-raster-theirs.png");
      ours.save(QDir::tempPath() + "/export-raster-ours.png");
    }
    QVERIFY2(share < 0.02, qPrintable(QString::number(share) + " " + path));

    if (!haveTool("identify")) QSKIP("ImageMagick's identify is not installed");
    // PNG stores its resolution per metre; asking for inches makes %x comparable with dpi for both
    // formats.
    const Tool t = runTool("identify", {"-units", "PixelsPerInch", "-format", "%m %w %h %x", path});
    QCOMPARE(t.exitCode, 0);
    // Splitting at spaces also copes with a unit printed after the resolution, since only the
    // first four fields are read. value() gives an empty string for a missing field, so short
    // output fails a comparison instead of asserting.
    const QStringList f = QString::fromUtf8(t.out).split(' ');
    QCOMPARE(f.value(0), jpeg ? QStringLiteral("JPEG") : QStringLiteral("PNG"));
    QCOMPARE(f.value(1).toInt(), pixels.width());
    QCOMPARE(f.value(2).toInt(), pixels.height());
    QCOMPARE(qRound(f.value(3).toDouble()), qRound(dpi));
  }

  // Shows that the compression setting reaches the encoder: a higher value means better quality
  // and a larger file.
  void jpegQualityChangesSize() {
    auto doc = sampleDocument();
    const QString dir = EmbloraTest::makeTempDir("quality");
    qint64 sizes[2];
    const double qualities[2] = {0.1, 1.0};
    for (int i = 0; i < 2; ++i) {
      auto job = std::make_shared<ECJPGExportControllerJob>();
      job->setZoomFactor(4);
      job->setCompression(qualities[i]);
      std::optional<ECError> error;
      exportTo(job, doc, dir + QStringLiteral("/q%1.jpg").arg(i), &error);
      QVERIFY(!error);
      sizes[i] = QFileInfo(dir + QStringLiteral("/q%1.jpg").arg(i)).size();
    }
    // Asks for a clear difference, with the file at 1.0 more than twice the size of the one at
    // 0.1.
    QVERIFY2(sizes[0] * 2 < sizes[1], qPrintable(QString("%1 %2").arg(sizes[0]).arg(sizes[1])));
  }

  // Only the red box gets the label, so each filter must pick out a different set of objects.
  void labelsAndBackgroundObjectsChooseWhatIsDrawn() {
    auto doc = sampleDocument();
    auto* c = doc->objectsContainer();
    auto label = std::make_shared<ECLabel>();
    c->addLabel(label);
    c->objects().first()->setAssignedLabel(label);  // the red box
    struct Case {
      const char* name;
      std::optional<QStringList> labels;
      bool redDrawn, blueDrawn;
    };
    // No list at all means no filtering. A list draws only objects with those labels, and the
    // entry "ECNoLabel" stands for objects that have none.
    const QList<Case> cases{{"all", std::nullopt, true, true},
                            {"label only", QStringList{label->uniqueIdentifier()}, true, false},
                            {"no label only", QStringList{QStringLiteral("ECNoLabel")}, false, true}};
    for (const Case& k : cases) {
      auto job = std::make_shared<ECPNGExportControllerJob>();
      job->setEnabledLabelsIdentifiers(k.labels);
      std::optional<ECError> error;
      const QString path = exportTo(job, doc, EmbloraTest::makeTempDir("labels") + "/l.png", &error);
      QVERIFY2(!error, k.name);
      const QImage image(path);
      // The probes lie inside the box and the ellipse. The ellipse is half transparent, about 128,
      // so its limit is lower. No background is set, since an opaque one would make both probes
      // look drawn.
      QCOMPARE(pixel(image, 50, 40).alpha() > 200, k.redDrawn);
      QCOMPARE(pixel(image, 140, 55).alpha() > 60, k.blueDrawn);
    }
  }

  void heifReadBackByHeifConvert() {
    // Without an encoder the format must be reported as unavailable both by the job and in the
    // list of modes; only then is the rest skipped.
    if (!ECHEIFExportControllerJob::canEncode()) {
      auto job = std::make_shared<ECHEIFExportControllerJob>();
      QVERIFY(!job->isAvailable());
      QVERIFY(
          !ECExportController::allAvailableExportControllerModeEnumNumbers().contains(ECExportControllerMode::heif));
      QSKIP("libheif has no HEVC encoder here");
    }
    auto doc = sampleDocument();
    auto job = std::make_shared<ECHEIFExportControllerJob>();
    job->setZoomFactor(2);
    job->setBackgroundColorMode(3);
    job->setCompression(0.9);
    const QString dir = EmbloraTest::makeTempDir("heif");
    std::optional<ECError> error;
    exportTo(job, doc, dir + "/out.heic", &error);
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    if (!haveTool("heif-convert")) QSKIP("heif-convert (libheif-examples) is not installed");
    const Tool t = runTool("heif-convert", {dir + "/out.heic", dir + "/back.png"});
    QVERIFY2(t.exitCode == 0, t.err.constData());
    const QImage back(dir + "/back.png");
    QCOMPARE(back.size(), QSize(400, 200));
    const QImage ours = ourRender(*doc, QSize(400, 200), Qt::white);
    const double share = EmbloraTest::differingPixelShare(back, ours, 40);
    // The limit is looser than the 2 % used for PNG and JPEG.
    QVERIFY2(share < 0.05, qPrintable(QString::number(share)));
  }

  // Exports over a folder that already holds a foreign file, to check that the folder is replaced
  // as a whole rather than added to.
  void layeredPngFolder() {
    auto doc = sampleDocument();
    doc->objectsContainer()->objects().last()->setEnabled(false);  // a hidden object writes no layer
    auto extra = std::make_shared<ECRectObject>();
    // At 2× this square covers x 300 to 340 and y 10 to 50, so the probe at (320, 30) below is its
    // middle.
    extra->setFrame(QRectF(150, 5, 20, 20));
    doc->objectsContainer()->addObject(extra);
    auto job = std::make_shared<ECPNGLayersExportControllerJob>();
    job->setZoomFactor(2);
    const QString dir = EmbloraTest::makeTempDir("layers");
    const QString target = dir + "/Layers";
    QDir().mkpath(target);
    QFile stale(target + "/stale.txt");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    std::optional<ECError> error;
    exportTo(job, doc, target, &error);
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    // The hidden ellipse lies between the two visible objects, yet the numbers run on without a
    // gap. Hidden files are listed too, so leftovers with a leading dot would show up.
    const QStringList files = QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(files, (QStringList{"layer-0001.png", "layer-0002.png"}));
    const QImage first(target + "/layer-0001.png");
    // Unlike a Photoshop layer, a PNG layer keeps the full canvas size, so the files can be
    // stacked without offsets.
    QCOMPARE(first.size(), QSize(400, 200));
    // The object's name travels in the PNG's Title text, as the file name holds only a number.
    QCOMPARE(first.text("Title"), QStringLiteral("Red box"));
    QVERIFY(pixel(first, 100, 80).alpha() == 255);
    QVERIFY(pixel(first, 340, 30).alpha() == 0);
    const QImage second(target + "/layer-0002.png");
    QVERIFY(pixel(second, 320, 30).alpha() > 200);
    QCOMPARE(qRound(first.dotsPerMeterX() * 0.0254), 72);
    // Only the finished folder is left beside the target.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Layers"});
  }

  // A size the format cannot take must end in an export error, with no partial file at the target.
  void oversizedOutputIsRefusedClearly() {
    auto doc = sampleDocument();
    struct Case {
      const char* kind;
      double zoom;
    };
    // 200 pt × 400 = 80 000 px (PNG, JPEG), × 160 = 32 000 px (Photoshop), × 90 = 18 000 px (HEIF).
    const QList<Case> cases{{"ECPNGExportControllerJob", 400}, {"ECJPGExportControllerJob", 400},
                            {"ECPSDExportControllerJob", 160}, {"ECHEIFExportControllerJob", 90}};
    for (const Case& k : cases) {
      auto job = std::dynamic_pointer_cast<ECBaseExportControllerJob>(ECClassInfo::named(k.kind)->create());
      job->setZoomFactor(k.zoom);
      std::optional<ECError> error;
      const QString path = exportTo(job, doc, EmbloraTest::makeTempDir("large") + "/big", &error);
      QVERIFY2(error, k.kind);
      QCOMPARE(error->domain, ECErrorDomain::Export);
      // Where HEIF has no encoder, the job may fail for that reason before its size matters, so
      // both codes are accepted.
      QVERIFY(error->code == ECExportErrorCode::renderFailedOrTooLarge || error->code == ECExportErrorCode::encoderUnavailable);
      QVERIFY(!QFileInfo::exists(path));
    }
  }

  // A whole image is deflated in strips on several threads: it must decode to the pixels that libpng's own
  // row-by-row path writes, as one valid stream, and give the same bytes however many threads there are.
  void pngWriterWholeImageInStrips_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("opaque");
    QTest::newRow("one pixel") << QSize(1, 1) << false;
    QTest::newRow("one strip, opaque") << QSize(3000, 40) << true;
    QTest::newRow("many strips, transparent") << QSize(701, 2000) << false;
    QTest::newRow("many strips, opaque") << QSize(1500, 1001) << true;
    // A row is 9000 × 4 = 36000 bytes, more than deflate's 32768-byte window, so a match cannot
    // reach back to the same place in the row above.
    QTest::newRow("rows longer than the window") << QSize(9000, 130) << false;
  }
  void pngWriterWholeImageInStrips() {
    QFETCH(QSize, size);
    QFETCH(bool, opaque);
    const QImage image = patterned(size, opaque);
    QByteArray whole, banded;
    // encode() returns an optional error, so an empty result means success. A band as high as the
    // image hands it over whole; a height of 64 splits the taller images into pieces.
    QVERIFY(!ECPNGWriter::encode(&whole, rowsOf(image, size.height(), opaque), 72));
    QVERIFY(!ECPNGWriter::encode(&banded, rowsOf(image, 64, opaque), 72));
    const QByteArray data = inflatedImageData(whole);
    // Each row has one filter byte before its pixels: 3000 × 40 opaque gives 40 × 9001 = 360040
    // bytes. An empty result from a bad CRC or stream fails here as well.
    QCOMPARE(data.size(), qsizetype(size.height()) * (qsizetype(size.width()) * (opaque ? 3 : 4) + 1));
    const QImage ours = QImage::fromData(whole, "PNG"), reference = QImage::fromData(banded, "PNG");
    QCOMPARE(ours.size(), size);
    QCOMPARE(ours.hasAlphaChannel(), !opaque);
    QCOMPARE(ours.convertToFormat(QImage::Format_ARGB32), reference.convertToFormat(QImage::Format_ARGB32));
    // Cutting the data into strips may cost some compression, but less than a tenth of the file
    // size.
    QVERIFY(whole.size() < banded.size() * 11 / 10);
    const QString path = EmbloraTest::makeTempDir("strips") + "/whole.png";
    QVERIFY(!ECPNGWriter::write(path, rowsOf(image, size.height(), opaque), 72));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Writing to a file and encoding to memory must give identical bytes.
    QCOMPARE(written.readAll(), whole);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QByteArray alone;
    const auto failure = ECPNGWriter::encode(&alone, rowsOf(image, size.height(), opaque), 72);
    // The pool is shared by the whole process, so the old limit is restored before the checks: a
    // failing QVERIFY returns at once and would leave later tests on one thread.
    pool->setMaxThreadCount(threads);
    QVERIFY(!failure);
    QCOMPARE(alone, whole);
  }

  // On Linux, /dev/full accepts being opened but fails writes as a full disk does. With buffered
  // output such an error can surface as late as the final flush, and it must still reach the
  // caller.
  void pngWriterReportsAFullDisk() {
    if (!QFileInfo::exists("/dev/full")) QSKIP("no /dev/full here");
    ECRasterRows rows;
    rows.size = QSize(500, 500);
    rows.bandHeight = 50;
    rows.band = [](int, int n) {
      QImage band(500, n, QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < n; ++y) {
        auto* line = reinterpret_cast<QRgb*>(band.scanLine(y));
        // qRgb sets alpha to 255, so the values are already valid premultiplied pixels.
        for (int x = 0; x < 500; ++x) line[x] = qRgb(x * 7 % 256, (x * y) % 256, y * 13 % 256);
      }
      return band;
    };
    const auto error = ECPNGWriter::write("/dev/full", rows, 72);
    QVERIFY(error);
    QCOMPARE(error->domain, ECErrorDomain::Export);
  }
};

// The temp path is set before qExec(), because the slots create documents.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECDocument::initTempPath();
  TestExportRaster test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_export_raster.moc"
