// The EPS writer checked with Ghostscript: the bounding box is the page, the rendered pixels match our
// own render, and the shared failure cases.
#include "VectorExportFixture.h"

#include <QGuiApplication>
#include <QRegularExpression>

using namespace VectorExportFixture;

// Qt Test runs the private slots in order and calls a slot with a matching _data slot once for
// each row. Tests that need Ghostscript skip themselves when it is absent; the others read the EPS
// text directly.
class TestEPSWriter : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void boundingBoxIsPage_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<double>("zoom");
    QTest::newRow("landscape 1:1") << QSizeF(300, 200) << 1.0;
    QTest::newRow("portrait doubled") << QSizeF(120, 400) << 2.0;
    QTest::newRow("halved") << QSizeF(1000, 800) << 0.5;
  }
  void boundingBoxIsPage() {
    QFETCH(QSizeF, canvas);
    QFETCH(double, zoom);
    // setSize changes only the canvas; the objects keep the places they had on 300 × 200. On the
    // 120 point wide canvas the gradient rectangle starting at x = 110 runs past the edge, yet the
    // box must still be the page: 240 × 800 at zoom 2.
    auto container = sampleContainer();
    container->setSize(canvas);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("eps-box")) + QStringLiteral("/page.eps");
    const auto error = ECWriteEPSFile(requestFor(container, zoom), path);
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray eps = f.readAll();
    QVERIFY(eps.startsWith("%!PS-Adobe-3.0 EPSF-3.0"));
    // Only the first 4096 bytes are searched, so the box has to stand in the header as four whole
    // numbers; a value deferred to the trailer would not match.
    const auto m = QRegularExpression(QStringLiteral("%%BoundingBox: (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)")).match(QString::fromLatin1(eps.left(4096)));
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1).toInt(), 0);
    QCOMPARE(m.captured(2).toInt(), 0);
    QVERIFY(std::abs(m.captured(3).toInt() - canvas.width() * zoom) <= 1);
    QVERIFY(std::abs(m.captured(4).toInt() - canvas.height() * zoom) <= 1);
  }

  void rendersLikeOurs() {
    VECTOR_REQUIRE_TOOL(gs, "gs");
    const auto container = sampleContainer();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("eps-render"));
    const auto error = ECWriteEPSFile(requestFor(container, 2), dir + QStringLiteral("/doc.eps"));
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    bool ok = false;
    // At 72 dpi one pixel is one EPS point, so zoom 2 gives 600 × 400, the size of our render at 2
    // pixels per point. Without -dEPSCrop the image would take the device's default page size and
    // the size comparison would fail.
    run(gs, {QStringLiteral("-dSAFER"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dQUIET"),
             QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-dEPSCrop"), QStringLiteral("-r72"),
             QStringLiteral("-sOutputFile=") + dir + QStringLiteral("/page.png"),
             dir + QStringLiteral("/doc.eps")},
        &ok);
    QVERIFY(ok);
    compareWithOurRender(QImage(dir + QStringLiteral("/page.png")), container, 2);
  }

  void staysVectorBesideItsEffects() {
    // The shadow and the faded member are flattened into images of their own areas; the rest is
    // still paths (curves of the ellipse and the letters), not one picture of the page.
    auto container = sampleContainer();
    container->objects().at(2)->setOpacity(0.5);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("eps-vector")) + QStringLiteral("/doc.eps");
    QVERIFY(!ECWriteEPSFile(requestFor(container, 1), path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    int curves = 0;
    while (!f.atEnd()) curves += f.readLine().trimmed().endsWith(" c") ? 1 : 0;
    QVERIFY2(curves > 20, qPrintable(QString::number(curves)));
    // A picture of the whole page at image scale 2 would hold 600 × 400 pixels, 720,000 bytes of
    // RGB before any compression, well over this limit of 409,600.
    QVERIFY(f.size() < 400 * 1024);
  }

  void pageBeyondEPSIsRefused() {
    auto container = sampleContainer();
    // Only the height is excessive, so a writer that checked the width alone would fail here.
    container->setSize(QSizeF(100, 16000));
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("eps-large")) + QStringLiteral("/page.eps");
    const auto error = ECWriteEPSFile(requestFor(container, 1), path);
    QVERIFY(error);
    QCOMPARE(error->code, ECExportErrorCode::renderFailedOrTooLarge);
    QVERIFY(!QFileInfo::exists(path));
  }

  // The names must stay a pair: checkFailure fetches caseName and code from the rows added here.
  void failures_data() { addFailureRows(); }
  void failures() { checkFailure(&ECWriteEPSFile); }
  void readOnlyTargetIsKept() { checkReadOnlyTargetKept(&ECWriteEPSFile); }
  void progressAndCancel() { checkProgressAndCancel(&ECWriteEPSFile); }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestEPSWriter t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_epswriter.moc"
