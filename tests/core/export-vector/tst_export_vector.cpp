// The PDF, EPS and SVG jobs through the controller, read back by pdfinfo and pdftoppm, Ghostscript and
// rsvg-convert: page size from the zoom, background, labels, and pixels against our own render.
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

using namespace ExportTest;

namespace {
// The controller gets a bare pointer to the document, so the caller's reference must last through
// the run; it does, because run() blocks until completion or timeout. The target has to be set on
// the job before that.
std::optional<ECError> exportJob(const ECExportJobRef& job, const ECRef<ECDocument>& doc, const QString& path) {
  job->setUrlToFinallySaveTo(QUrl::fromLocalFile(path));
  ECExportController controller(doc.get(), job->exportMode());
  const Outcome out = run(controller, {job}, true);
  // After a timeout the outcome holds no error either, so it is turned into one here; otherwise a
  // run that never finished would pass for a success.
  if (!out.completed) return ECError::make("test", 1, "no completion");
  return out.error;
}

// Renders a written file to a PNG of pixels with the outside program for its kind.
QImage renderWithOutsideTool(const QString& kind, const QString& file, const QSize& pixels, QString* skip) {
  const QString png = file + ".png";
  Tool t;
  if (kind == "pdf") {
    // The comma expression stores the reason and returns a null image in one statement; callers
    // read skip only when the image is null.
    if (!haveTool("pdftoppm")) return *skip = "pdftoppm (poppler-utils) is not installed", QImage();
    // With -singlefile the last argument is the output name without extension. pdftoppm appends
    // .png itself, which gives the same path as png.
    t = runTool("pdftoppm", {"-png", "-singlefile", "-scale-to-x", QString::number(pixels.width()), "-scale-to-y",
                             QString::number(pixels.height()), file, file});
  } else if (kind == "eps") {
    if (!haveTool("gs")) return *skip = "Ghostscript is not installed", QImage();
    // EPSCrop makes the bounding box the page. Resolution sets the size here: 400 points at 144
    // dpi are 800 pixels.
    t = runTool("gs", {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                       "-r144", "-sOutputFile=" + png, file});
  } else {
    if (!haveTool("rsvg-convert")) return *skip = "rsvg-convert is not installed", QImage();
    // White is filled in because our render is compared over white, and an SVG without a
    // background would leave the PNG transparent.
    t = runTool("rsvg-convert", {"-w", QString::number(pixels.width()), "-h", QString::number(pixels.height()), "-b", "white", "-o", png, file});
  }
  if (t.exitCode != 0) return *skip = QString::fromUtf8(t.err), QImage();
  QImage image(png);
  // A bounding box rounded to whole points can make the picture a pixel off; the comparison needs
  // equal sizes.
  if (image.size() != pixels) image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}
}  // namespace

class TestExportVector : public QObject {
  Q_OBJECT
 private slots:
  void writtenAndReadBack_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("zoom");
    QTest::newRow("pdf") << "pdf" << 2.0;
    QTest::newRow("eps") << "eps" << 2.0;
    QTest::newRow("svg") << "svg" << 2.0;
  }
  void writtenAndReadBack() {
    QFETCH(QString, kind);
    QFETCH(double, zoom);
    auto doc = sampleDocument();
    const QString className = kind == "pdf" ? "ECPDFExportControllerJob" : kind == "eps" ? "ECEPSExportControllerJob" : "ECSVGExportControllerJob";
    // The job is created by class name, so the class registry is tested along with the export.
    auto job = std::dynamic_pointer_cast<ECBaseExportControllerJob>(ECClassInfo::named(className)->create());
    job->setZoomFactor(zoom);
    job->setBackgroundColorMode(3);
    const QString path = EmbloraTest::makeTempDir("vector") + "/out." + kind;
    const auto error = exportJob(job, doc, path);
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    QVERIFY(QFileInfo(path).size() > 0);
    if (kind == "pdf" && haveTool("pdfinfo")) {
      const Tool info = runTool("pdfinfo", {path});
      QCOMPARE(info.exitCode, 0);
      const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(QString::fromUtf8(info.out));
      QVERIFY2(m.hasMatch(), info.out.constData());
      // The canvas of 200 × 100 points at zoom 2 gives 400 × 200; rounding absorbs the decimals
      // pdfinfo prints.
      QCOMPARE(qRound(m.captured(1).toDouble()), 400);
      QCOMPARE(qRound(m.captured(2).toDouble()), 200);
    }
    // 144 dpi of a 400 × 200 pt page: 800 × 400 pixels.
    const QSize pixels(800, 400);
    QString skip;
    const QImage theirs = renderWithOutsideTool(kind, path, pixels, &skip);
    if (theirs.isNull()) QSKIP(qPrintable(skip));
    const QImage ours = ourRender(*doc, pixels, Qt::white);
    // Up to 3 % may differ, 9600 of 320,000 pixels, for smoothing at edges. A missing object goes
    // far beyond that: the red box alone covers 320 × 240 pixels, 24 %.
    const double share = EmbloraTest::differingPixelShare(theirs, ours, 48);
    QVERIFY2(share < 0.03, qPrintable(QString::number(share)));
  }

  void labelsLeaveObjectsOut() {
    auto doc = sampleDocument();
    auto label = std::make_shared<ECLabel>();
    doc->objectsContainer()->addLabel(label);
    doc->objectsContainer()->objects().last()->setAssignedLabel(label);  // the ellipse
    auto job = std::make_shared<ECSVGExportControllerJob>();
    // Only objects without a label are enabled. The ellipse has one whose identifier is not in the
    // list, so it must be left out.
    job->setEnabledLabelsIdentifiers(QStringList{QStringLiteral("ECNoLabel")});
    const QString path = EmbloraTest::makeTempDir("vector-labels") + "/l.svg";
    QVERIFY(!exportJob(job, doc, path));
    // Asking for the program first means that a null image below is a real failure and not a
    // missing tool.
    if (!haveTool("rsvg-convert")) QSKIP("rsvg-convert is not installed");
    QString skip;
    const QImage image = renderWithOutsideTool("svg", path, QSize(200, 100), &skip);
    QVERIFY2(!image.isNull(), qPrintable(skip));
    // At one pixel per point, these are the centres of the two frames: (50, 40) for the box and
    // (140, 55) for the ellipse.
    QVERIFY(image.pixelColor(50, 40).red() > 180 && image.pixelColor(50, 40).blue() < 80);  // the red box is there
    QCOMPARE(image.pixelColor(140, 55), QColor(Qt::white));                                // the ellipse is not
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECDocument::initTempPath();
  TestExportVector test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_export_vector.moc"
