// The PDF writer checked with poppler's tools: page size, rendered pixels against our own render,
// gradients kept as shadings, text as outlines, shadows as images, and the shared failure cases.
#include "VectorExportFixture.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QtConcurrent>

using namespace VectorExportFixture;

namespace {
// Answers an empty size both when pdfinfo fails and when its output has no "Page size" line, so
// callers test isEmpty() before they compare. The pattern accepts decimals because a page need not
// be a whole number of points.
QSizeF pdfPageSize(const QString& pdfinfo, const QString& path) {
  bool ok = false;
  const QString info = QString::fromUtf8(run(pdfinfo, {path}, &ok));
  if (!ok) return {};
  const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}
}  // namespace

// Most checks write a file into a fresh temporary folder and let a poppler program read it back.
// Where the program is needed for the whole check, it is looked up first, so a missing one skips
// the test before anything is written.
class TestPDFWriter : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void pageIsCanvasTimesZoom_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<double>("zoom");
    QTest::newRow("landscape 1:1") << QSizeF(300, 200) << 1.0;
    QTest::newRow("portrait doubled") << QSizeF(120, 400) << 2.0;
    QTest::newRow("halved") << QSizeF(1000, 800) << 0.5;
    // The page comes to 499.95 × 149.85 points, which shows whether fractions survive to within
    // the half point allowed below.
    QTest::newRow("fractional") << QSizeF(333.3, 99.9) << 1.5;
    // 7200 × 2 = 14,400 points must still be accepted; pageBeyondPDFIsRefused takes the other side
    // of the limit with 8000 × 2 = 16,000.
    QTest::newRow("largest page") << QSizeF(7200, 100) << 2.0;
  }
  void pageIsCanvasTimesZoom() {
    VECTOR_REQUIRE_TOOL(pdfinfo, "pdfinfo");
    QFETCH(QSizeF, canvas);
    QFETCH(double, zoom);
    auto container = sampleContainer();
    container->setSize(canvas);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("pdf-size")) + QStringLiteral("/page.pdf");
    const auto error = ECWritePDFFile(requestFor(container, zoom), path);
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    const QSizeF page = pdfPageSize(pdfinfo, path);
    QVERIFY(!page.isEmpty());
    QVERIFY2(std::abs(page.width() - canvas.width() * zoom) <= 0.5 && std::abs(page.height() - canvas.height() * zoom) <= 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
  }

  void pageBeyondPDFIsRefused() {
    auto container = sampleContainer();
    container->setSize(QSizeF(8000, 100));
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("pdf-large")) + QStringLiteral("/page.pdf");
    const auto error = ECWritePDFFile(requestFor(container, 2), path);
    QVERIFY(error);
    QCOMPARE(error->code, ECExportErrorCode::renderFailedOrTooLarge);
    // The reason has to name the length that was asked for, 8000 × 2, written without a thousands
    // separator.
    QVERIFY(error->localizedFailureReason.contains(QLatin1String("16000")));
    QVERIFY(!QFileInfo::exists(path));
  }

  void rendersLikeOurs_data() {
    QTest::addColumn<double>("zoom");
    QTest::newRow("zoom 1") << 1.0;
    QTest::newRow("zoom 2") << 2.0;
  }
  void rendersLikeOurs() {
    VECTOR_REQUIRE_TOOL(pdftoppm, "pdftoppm");
    QFETCH(double, zoom);
    const auto container = sampleContainer();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("pdf-render"));
    const auto error = ECWritePDFFile(requestFor(container, zoom), dir + QStringLiteral("/doc.pdf"));
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    // 72 dpi renders one pixel per PDF point: pixels per canvas point = zoom.
    bool ok = false;
    // With -singlefile pdftoppm adds only ".png" to the output name. Without it a page number
    // would be added too, and page.png would not be found.
    run(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                   dir + QStringLiteral("/doc.pdf"), dir + QStringLiteral("/page")},
        &ok);
    QVERIFY(ok);
    compareWithOurRender(QImage(dir + QStringLiteral("/page.png")), container, zoom);
  }

  void vectorsStayVectors() {
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("pdf-vectors"));
    const QString path = dir + QStringLiteral("/doc.pdf");
    QVERIFY(!ECWritePDFFile(requestFor(sampleContainer()), path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The checks below search the raw bytes, so they rely on the dictionaries being written as
    // plain text and not inside compressed object streams.
    const QByteArray pdf = f.readAll();
    // Both gradients are shadings (axial and radial), the shadow is an image with a soft mask.
    QVERIFY(pdf.contains("/ShadingType 2"));
    QVERIFY(pdf.contains("/ShadingType 3"));
    QVERIFY(pdf.contains("/Subtype /Image"));
    QVERIFY(pdf.contains("/SMask"));
    // Exactly one image: the shadow. The group's subtracted circle is a clip path, not pixels.
    if (const QString pdfimages = tool("pdfimages"); !pdfimages.isEmpty()) {
      bool ok = false;
      const QList<QByteArray> images = run(pdfimages, {QStringLiteral("-list"), path}, &ok).trimmed().split('\n');
      QVERIFY(ok);
      int pictures = 0;
      // pdfimages prints two header lines, which mid(2) drops, and names the type in the third
      // column. The shadow's soft mask has a row of its own with the type "smask", so it is not
      // counted; value(2) answers an empty array for a short line instead of failing.
      for (const QByteArray& line : images.mid(2)) pictures += line.simplified().split(' ').value(2) == "image" ? 1 : 0;
      QCOMPARE(pictures, 1);
    }
    const QString pdffonts = tool("pdffonts");
    // The skip comes last on purpose of order: the shading and image checks have already run and
    // can fail the test even where pdffonts is missing.
    if (pdffonts.isEmpty()) QSKIP("pdffonts is not installed; the text check needs it");
    bool ok = false;
    const QList<QByteArray> lines = run(pdffonts, {path}, &ok).trimmed().split('\n');
    QVERIFY(ok);
    // The header is two lines, the column titles and the dashes under them. Each embedded or
    // referenced font would add a third.
    QCOMPARE(lines.size(), 2);  // only the table's header: text is drawn as outlines
  }

  void effectsAtTheImageResolution_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("imageScale");
    QTest::addColumn<double>("ppi");
    // Rasterised areas are 72 × image scale dpi on the page whatever the zoom, until the canvas at that
    // density would pass 15,000 pixels a side.
    QTest::newRow("1:1") << 1.0 << 1.0 << 72.0;
    QTest::newRow("image scale 2") << 1.0 << 2.0 << 144.0;
    QTest::newRow("zoom 2") << 2.0 << 1.0 << 72.0;
    // The zoom must cancel out: 4 × 72 = 288 dpi on the page, which is 2 pixels per canvas point
    // because each canvas point is half a page point.
    QTest::newRow("zoom 0.5, image scale 4") << 0.5 << 4.0 << 288.0;
    // Uncapped, 10 × 10 = 100 pixels per canvas point would make the 300 point side 30,000 pixels.
    // The cap leaves 15,000 / 300 = 50 per canvas point, or 5 per page point at zoom 10, which is
    // 360 dpi instead of 720.
    QTest::newRow("capped") << 10.0 << 10.0 << 72.0 * 15000 / 300 / 10;
  }
  void effectsAtTheImageResolution() {
    VECTOR_REQUIRE_TOOL(pdfimages, "pdfimages");
    QFETCH(double, zoom);
    QFETCH(double, imageScale);
    QFETCH(double, ppi);
    ECVectorExportRequest r = requestFor(sampleContainer(), zoom);
    r.imageScaleFactor = imageScale;
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("pdf-ppi")) + QStringLiteral("/doc.pdf");
    const auto error = ECWritePDFFile(r, path);
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    bool ok = false;
    const QList<QByteArray> lines = run(pdfimages, {QStringLiteral("-list"), path}, &ok).trimmed().split('\n');
    QVERIFY(ok);
    // Two header lines and at least one image row; without a row lines.at(2) would be out of
    // range.
    QVERIFY(lines.size() > 2);
    const QList<QByteArray> fields = lines.at(2).simplified().split(' ');  // the shadow: "page num type width height … x-ppi y-ppi …"
    QVERIFY(fields.size() > 13);
    // The object column holds two numbers, object and generation, so x-ppi is the thirteenth
    // field, index 12.
    const double xppi = fields.at(12).toDouble();
    // The 3 % leaves room for image sides rounded to whole pixels and for the rounded figure
    // pdfimages prints: 2.16 at 72 ppi, 10.8 at 360.
    QVERIFY2(std::abs(xppi - ppi) <= ppi * 0.03, qPrintable(QStringLiteral("%1 ppi").arg(xppi)));
  }

  void angularGradientIsDrawn() {
    VECTOR_REQUIRE_TOOL(pdftoppm, "pdftoppm");
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(100, 100));
    auto disc = std::make_shared<ECEllipseObject>();
    disc->setFrame(QRectF(0, 0, 100, 100));
    disc->addFilter(gradientFill(ECGradientAngular, 0, QColor(255, 0, 0), QColor(0, 0, 255)));
    container->addObject(disc);
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("pdf-angular"));
    QVERIFY(!ECWritePDFFile(requestFor(container, 2), dir + QStringLiteral("/doc.pdf")));
    bool ok = false;
    run(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                   dir + QStringLiteral("/doc.pdf"), dir + QStringLiteral("/page")},
        &ok);
    QVERIFY(ok);
    const QImage theirs = QImage(dir + QStringLiteral("/page.png")).convertToFormat(QImage::Format_RGB32);
    // compareWithOurRender does not fit here, since its probe points belong to the sample
    // document. The share alone decides: of 200 × 200 = 40,000 pixels fewer than 1,200 may differ.
    QVERIFY(EmbloraTest::differingPixelShare(theirs, ourRender(container, 2), 40) < 0.03);
  }

  void writesOnAWorkerThread() {
    VECTOR_REQUIRE_TOOL(pdftoppm, "pdftoppm");
    // The export run writes from a snapshot on a worker thread.
    const auto container = sampleContainer();
    // The copy is made on this thread before the worker starts, and the lambda holds the snapshot
    // and the folder by value, so the worker reads nothing that belongs to this function.
    const auto snapshot = container->copyContainer();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("pdf-thread"));
    auto worker = QtConcurrent::run([snapshot, dir] { return ECWritePDFFile(requestFor(snapshot), dir + QStringLiteral("/doc.pdf")); });
    // result() blocks until the worker has finished, so the file is complete before pdftoppm opens
    // it.
    QVERIFY(!worker.result());
    bool ok = false;
    run(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                   dir + QStringLiteral("/doc.pdf"), dir + QStringLiteral("/page")},
        &ok);
    QVERIFY(ok);
    // The comparison uses the original, not the snapshot, so anything the copy lost shows up as
    // well.
    compareWithOurRender(QImage(dir + QStringLiteral("/page.png")), container, 1);
  }

  void failures_data() { addFailureRows(); }
  // The writer is passed as a plain function pointer, so its signature must stay that of Writer in
  // the fixture.
  void failures() { checkFailure(&ECWritePDFFile); }
  void readOnlyTargetIsKept() { checkReadOnlyTargetKept(&ECWritePDFFile); }
  void progressAndCancel() { checkProgressAndCancel(&ECWritePDFFile); }
};

// The environment is isolated before QGuiApplication is built, because its constructor already
// reads environment variables, the platform plugin's among them.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPDFWriter t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_pdfwriter.moc"
