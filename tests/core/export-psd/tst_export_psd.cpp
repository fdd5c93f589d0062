// The Photoshop writer: PackBits rows, and files read back by ImageMagick (layer count, sizes, offsets,
// names, the merged image against our own render).
#include "ECPSDReader.h"
#include "ECPSDWriter.h"
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtEndian>
#include <QtTest>

using namespace ExportTest;

namespace {
// PackBits decoding as the format defines it, to check our encoder against.
QByteArray unpackBits(const QByteArray& in) {
  QByteArray out;
  // The loop has no step of its own because packets differ in length: each pass reads one header
  // byte and then moves i past the data that belongs to it.
  for (int i = 0; i < in.size();) {
    // The header is a signed byte, so 0x02 means three literal bytes follow, while 0xFE reads as
    // -2.
    const int n = qint8(in[i++]);
    if (n >= 0) {
      out.append(in.mid(i, n + 1));
      i += n + 1;
    } else if (n != -128) {
      // A negative header repeats one byte 1 - n times: -2 gives three copies, and -127 gives the
      // longest run, 128. The header -128 is a no-op that consumes only itself, which is why it is
      // excluded here.
      out.append(QByteArray(1 - n, in[i++]));
    }
  }
  return out;
}
}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name. Checks that need ImageMagick come after those that
// don't, so a skip for a missing tool still leaves the earlier checks done.
class TestExportPSD : public QObject {
  Q_OBJECT
 private slots:
  // The rows probe the 128-byte limit of a PackBits packet: 300 equal bytes need at least three
  // runs (128 + 128 + 44).
  void packBitsRoundTrips_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("run") << QByteArray(300, 'x');
    QTest::newRow("literal") << QByteArray("abcdefghij");
    // 129 equal bytes are one more than a run can hold, so a single "f" is left over just before
    // the final "g". The short pieces in between make the encoder switch between literals and
    // runs.
    QTest::newRow("mixed") << (QByteArray("ab") + QByteArray(5, 'c') + "de" + QByteArray(129, 'f') + "g");
    QByteArray noise;
    // Neighbouring bytes never match, because each step adds 7919, which is 138 modulo 251. The
    // row therefore holds no runs and is the worst case for the packed size.
    for (int i = 0; i < 1000; ++i) noise.append(char((i * 7919) % 251));
    QTest::newRow("noise") << noise;
  }
  void packBitsRoundTrips() {
    QFETCH(QByteArray, row);
    const QByteArray packed = ECPSDWriter::packBits(reinterpret_cast<const uchar*>(row.constData()), int(row.size()));
    QCOMPARE(unpackBits(packed), row);
    // Packing may add at most one header byte per 128 bytes of input: 1000 bytes of noise may grow
    // to 1008, and an empty row must stay empty.
    QVERIFY(packed.size() <= row.size() + (row.size() + 127) / 128);
  }

  // Exports at 2×, then checks the signature, the list of layers that identify prints, and finally
  // the merged image that convert extracts.
  void layeredFileReadByImageMagick() {
    auto doc = sampleDocument();
    // The hidden ellipse must still get a layer of its own but leave no trace in the merged image;
    // the line count and the last pixel check below cover the two halves.
    doc->objectsContainer()->objects().last()->setEnabled(false);
    auto job = std::make_shared<ECPSDExportControllerJob>();
    job->setZoomFactor(2);
    job->setBackgroundColorMode(3);
    // (The large-size case below covers several bands per layer.)
    const QString dir = EmbloraTest::makeTempDir("psd");
    const QString path = dir + "/logo.psd";
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(path));
    ECExportController controller(doc.get(), ECExportControllerMode::psd);
    const Outcome out = run(controller, {job}, true);
    // The error is optional and unset on success, so the message may only dereference it when it
    // is there.
    QVERIFY2(out.completed && !out.error, out.error ? qPrintable(out.error->localizedFailureReason) : "");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(4), QByteArray("8BPS"));
    f.close();

    if (!haveTool("identify")) QSKIP("ImageMagick's identify is not installed");
    // The bar separates the geometry from the layer name, which may itself contain spaces, as "Red
    // box" does. The doubled backslash passes \n on to identify, which turns it into one line per
    // image.
    const Tool t = runTool("identify", {"-format", "%w %h %X %Y|%l\\n", path});
    QVERIFY2(t.exitCode == 0, t.err.constData());
    const QStringList lines = QString::fromUtf8(t.out).trimmed().split('\n');
    // The merged image, then the white background layer and one layer per object.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].startsWith("400 200 "), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("400 200 +0 +0|"), qPrintable(lines[1]));
    // The red box: 160 × 120 px at (20, 20), the layer cropped to what it draws (its styles' reach included).
    const QStringList box = lines[2].section('|', 0, 0).split(' ');
    // The fields arrive as width, height, x, y, while QRect wants x and y first. The offsets carry
    // a sign, and toInt() reads "+20" as 20.
    const QRect layer(box[2].toInt(), box[3].toInt(), box[0].toInt(), box[1].toInt());
    QVERIFY2(layer.contains(QRect(20, 20, 160, 120)), qPrintable(lines[2]));
    // Less than 20 px of extra room is allowed in each direction, so a layer left at the full 400
    // × 200 canvas would fail.
    QVERIFY2(layer.width() < 180 && layer.height() < 140, qPrintable(lines[2]));
    QCOMPARE(lines[2].section('|', 1), QStringLiteral("Red box"));

    // The merged image matches our render; the hidden ellipse is not in it.
    const Tool c = runTool("convert", {path + "[0]", dir + "/merged.png"});
    QVERIFY2(c.exitCode == 0, c.err.constData());
    const QImage merged(dir + "/merged.png");
    QCOMPARE(merged.size(), QSize(400, 200));
    const QImage ours = ourRender(*doc, QSize(400, 200), Qt::white);
    const double share = EmbloraTest::differingPixelShare(merged, ours, 40);
    QVERIFY2(share < 0.02, qPrintable(QString::number(share)));
    // This point is the middle of the ellipse, (140, 55) pt at 2×, so plain white proves that the
    // hidden object was left out.
    QCOMPARE(merged.pixelColor(280, 110), QColor(Qt::white));
  }

  // Our reader of the merged image (previews) against ImageMagick's, and on damaged files.
  void mergedImageReadBack() {
    auto doc = sampleDocument();
    auto job = std::make_shared<ECPSDExportControllerJob>();
    // The 200 × 100 pt canvas becomes 300 × 150 px. No background mode is set, and the alpha check
    // at the corner depends on that.
    job->setZoomFactor(1.5);
    const QString dir = EmbloraTest::makeTempDir("psd-read");
    const QString path = dir + "/logo.psd";
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(path));
    ECExportController controller(doc.get(), ECExportControllerMode::psd);
    const Outcome out = run(controller, {job}, true);
    QVERIFY2(out.completed && !out.error, out.error ? qPrintable(out.error->localizedFailureReason) : "");
    QString problem;
    const std::optional<QImage> ours = ECPSDReader::readMergedImage(path, 16384, &problem);
    QVERIFY2(ours, qPrintable(problem));
    QCOMPARE(ours->size(), QSize(300, 150));
    QVERIFY(ours->hasAlphaChannel());
    QCOMPARE(ours->pixelColor(1, 1).alpha(), 0);  // transparent background
    if (!haveTool("convert")) QSKIP("ImageMagick is not installed");
    // The PNG32 prefix forces 8-bit RGBA, so the format of the result does not depend on what the
    // image contains.
    const Tool c = runTool("convert", {path + "[0]", "PNG32:" + dir + "/merged.png"});
    QVERIFY2(c.exitCode == 0, c.err.constData());
    // ImageMagick reads the merged image's colour without its alpha channel: ours where it is (nearly) opaque.
    const QImage theirs = QImage(dir + "/merged.png").convertToFormat(QImage::Format_RGB32);
    // ARGB32 holds colours that are not multiplied by alpha, so the channels can be compared
    // directly with the opaque copy.
    const QImage straight = ours->convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(theirs.size(), straight.size());
    int compared = 0;
    for (int y = 0; y < straight.height(); ++y) {
      for (int x = 0; x < straight.width(); ++x) {
        const QRgb a = straight.pixel(x, y), b = theirs.pixel(x, y);
        // Premultiplied colours lose precision as alpha falls: at alpha 10 one step is about 25
        // levels of the real colour, at alpha 128 about 2. Fainter pixels are skipped, and the
        // tolerance of 2 covers the rest.
        if (qAlpha(a) < 128) continue;
        ++compared;
        const int tolerance = qAlpha(a) == 255 ? 0 : 2;
        QVERIFY2(qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance && qAbs(qBlue(a) - qBlue(b)) <= tolerance,
                 qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
      }
    }
    // Without a minimum count, an image that came back fully transparent would skip every pixel
    // and pass.
    QVERIFY(compared > 1000);
    // (30, 30) is (20, 20) pt at 1.5×, well inside the red box.
    QCOMPARE(ours->pixelColor(30, 30).alpha(), 255);
    QVERIFY(!ECPSDReader::readMergedImage(path, 299));  // over the caller's limit
  }

  // truncateAt has two uses. Zero or more keeps that many bytes; -2 cuts the end off, and -3 and
  // -4 place the patch relative to the image data, whose offset is only known once the good file
  // exists.
  void damagedFilesAreRefused_data() {
    QTest::addColumn<int>("truncateAt");  // -1: not truncated
    QTest::addColumn<int>("patchAt");     // -1: no patch
    QTest::addColumn<QByteArray>("patch");
    QTest::newRow("empty") << 0 << -1 << QByteArray();
    QTest::newRow("header cut") << 20 << -1 << QByteArray();
    QTest::newRow("sections cut") << 40 << -1 << QByteArray();
    QTest::newRow("image data cut") << -2 << -1 << QByteArray();
    // These patches overwrite big-endian header fields at fixed offsets: signature 0, version 4,
    // height 14, width 18, depth 22, colour mode 24. Offset 26 is the length of the first section.
    // Patches with zero bytes give their length, since a plain C string would end at the first
    // zero.
    QTest::newRow("signature") << -1 << 0 << QByteArray("8BPX");
    QTest::newRow("version 2") << -1 << 4 << QByteArray("\x00\x02", 2);
    QTest::newRow("16 bits") << -1 << 22 << QByteArray("\x00\x10", 2);
    QTest::newRow("CMYK") << -1 << 24 << QByteArray("\x00\x04", 2);
    QTest::newRow("huge width") << -1 << 18 << QByteArray("\x7f\xff\xff\xff", 4);
    QTest::newRow("zero height") << -1 << 14 << QByteArray("\x00\x00\x00\x00", 4);
    QTest::newRow("section longer than file") << -1 << 26 << QByteArray("\x7f\xff\xff\xff", 4);
    QTest::newRow("unknown compression") << -3 << -1 << QByteArray("\x00\x07", 2);
    // 0xFFFF claims 65535 packed bytes for the first row.
    QTest::newRow("row lengths lie") << -4 << -1 << QByteArray("\xff\xff", 2);
  }
  void damagedFilesAreRefused() {
    QFETCH(int, truncateAt);
    QFETCH(int, patchAt);
    QFETCH(QByteArray, patch);
    // The slot runs once per table row, so the good file is exported on the first run and kept for
    // the others.
    static QByteArray good;
    static qint64 imageDataAt = 0;
    if (good.isEmpty()) {
      auto doc = sampleDocument();
      auto job = std::make_shared<ECPSDExportControllerJob>();
      const QString path = EmbloraTest::makeTempDir("psd-good") + "/good.psd";
      job->setUrlToFinallySaveTo(QUrl::fromLocalFile(path));
      ECExportController controller(doc.get(), ECExportControllerMode::psd);
      QVERIFY(!run(controller, {job}, true).error);
      good = EmbloraTest::fileContents(path);
      // The undamaged file has to be readable, or the refusals below would prove nothing.
      QVERIFY(ECPSDReader::readMergedImage(path));
      // After the 26-byte header come three sections, each a 4-byte length and that many bytes. An
      // empty first section moves the offset from 26 to 30; after the third it stands at the
      // compression word of the merged image.
      qint64 at = 26;
      for (int section = 0; section < 3; ++section) at += 4 + qFromBigEndian<quint32>(good.constData() + at);
      imageDataAt = at;
    }
    QByteArray bytes = good;
    if (truncateAt >= 0) bytes.truncate(truncateAt);
    if (truncateAt == -2) bytes.chop(100);
    if (truncateAt == -3) bytes.replace(int(imageDataAt), 2, patch);
    if (truncateAt == -4) bytes.replace(int(imageDataAt) + 2, 2, patch);  // the first row's length
    if (patchAt >= 0) bytes.replace(patchAt, patch.size(), patch);
    const QString path = EmbloraTest::makeTempDir("psd-bad") + "/bad.psd";
    QVERIFY(ECAtomicFile::writeFile(path, bytes));
    QString problem;
    QVERIFY(!ECPSDReader::readMergedImage(path, 16384, &problem));
    // A refusal must also give the caller a reason to show.
    QVERIFY(!problem.isEmpty());
  }

  // Covers layers and a merged image that are rendered in several pieces, which have to join
  // without gaps or shifted rows.
  void severalBandsPerLayer() {
    auto doc = sampleDocument();
    auto job = std::make_shared<ECPSDExportControllerJob>();
    job->setZoomFactor(8);  // 1600 × 800: more rows than one band
    job->setBackgroundColorMode(1);
    const QString dir = EmbloraTest::makeTempDir("psd-bands");
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(dir + "/big.psd"));
    ECExportController controller(doc.get(), ECExportControllerMode::psd);
    const Outcome out = run(controller, {job}, true);
    QVERIFY2(out.completed && !out.error, out.error ? qPrintable(out.error->localizedFailureReason) : "");
    if (!haveTool("convert")) QSKIP("ImageMagick is not installed");
    const Tool c = runTool("convert", {dir + "/big.psd[0]", dir + "/merged.png"});
    QVERIFY2(c.exitCode == 0, c.err.constData());
    const QImage merged(dir + "/merged.png");
    QCOMPARE(merged.size(), QSize(1600, 800));
    const double share = EmbloraTest::differingPixelShare(merged, ourRender(*doc, QSize(1600, 800), QColor(230, 230, 230)), 40);
    QVERIFY2(share < 0.02, qPrintable(QString::number(share)));
    // The layer of the ellipse, read on its own: the ellipse's pixels (80 × 70 pt at 8×), blue in the
    // middle, see-through at the corners (readers apply the layer's 50 % opacity themselves).
    const Tool l = runTool("convert", {dir + "/big.psd[3]", dir + "/ellipse.png"});
    QVERIFY2(l.exitCode == 0, l.err.constData());
    const QImage ellipse(dir + "/ellipse.png");
    // 80 × 70 pt at 8× is 640 × 560 px, and the cropped layer may be up to 39 px larger each way.
    QVERIFY(ellipse.width() >= 640 && ellipse.width() < 680 && ellipse.height() >= 560 && ellipse.height() < 600);
    const QColor centre = ellipse.pixelColor(ellipse.width() / 2, ellipse.height() / 2);
    // The alpha limit of 120 accepts both a fully opaque centre and one where the reader has
    // already applied the 50 % opacity, about 128.
    QVERIFY2(centre.alpha() >= 120 && centre.blue() > 200 && centre.red() < 60, qPrintable(centre.name(QColor::HexArgb)));
    QCOMPARE(ellipse.pixelColor(2, 2).alpha(), 0);
  }

  // Reads the raw layer records, so this test needs no outside program.
  void opacityAndVisibilityInLayerRecords() {
    auto doc = sampleDocument();
    doc->objectsContainer()->objects().last()->setEnabled(false);  // the half-transparent ellipse, hidden
    auto job = std::make_shared<ECPSDExportControllerJob>();
    const QString path = EmbloraTest::makeTempDir("psd-records") + "/r.psd";
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(path));
    ECExportController controller(doc.get(), ECExportControllerMode::psd);
    const Outcome out = run(controller, {job}, true);
    QVERIFY(out.completed && !out.error);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    // Each record ends its fixed part with "8BIMnorm", opacity, clipping, flags.
    QList<QPair<int, int>> records;
    // From the start of the match, the key takes 8 bytes, opacity is at 8, clipping at 9 and flags
    // at 10. The search resumes behind the key just found.
    for (int at = data.indexOf("8BIMnorm"); at >= 0; at = data.indexOf("8BIMnorm", at + 8)) {
      records.append({quint8(data[at + 8]), quint8(data[at + 10])});
    }
    // With no background mode set there are only the two objects' records. The count also guards
    // the indexing below.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0], qMakePair(255, 0));
    // 0.5 × 255 is 127.5, which rounds up to 128.
    QCOMPARE(records[1].first, 128);  // opacity 0.5
    QVERIFY(records[1].second & 0x02);  // hidden
  }
};

// A hand-written main lets the environment be isolated before the application object exists and
// the temp path be set before a slot creates a document.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECDocument::initTempPath();
  TestExportPSD test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_export_psd.moc"
