// The SVG preview renderer: what it draws, that the data reaches no file and no network and runs no
// script, and its limits on outside data.
#include "SvgPreviewRenderer.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThreadPool>
#include <QtTest>

namespace {
// The viewBox matches the width and height, so one unit is one pixel at the natural size. The body
// has to use the xlink prefix declared here for its references.
QByteArray svg(const QByteArray& body, int width = 100, int height = 50) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='" + QByteArray::number(width) +
         "' height='" + QByteArray::number(height) + "' viewBox='0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) +
         "'>" + body + "</svg>";
}
}  // namespace

class TestSvgPreview : public QObject {
  Q_OBJECT
 private slots:
  void drawsAtTheRequestedSize() {
    const QByteArray data = svg("<rect x='0' y='0' width='50' height='50' fill='#ff0000'/><rect x='50' y='0' width='50' height='50' fill='#0000ff' opacity='0.5'/>");
    QCOMPARE(SvgPreviewRenderer::intrinsicSize(data), std::optional<QSizeF>(QSizeF(100, 50)));
    const SvgPreviewRenderer::Result r = SvgPreviewRenderer::render(data, QSize(400, 200));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.image.size(), QSize(400, 200));
    QCOMPARE(r.image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(r.intrinsicSize, QSizeF(100, 50));
    // The picture is drawn at four times its natural size, so pixel 100 is unit 25, inside the red
    // half, and pixel 300 is unit 75, inside the blue one.
    QCOMPARE(r.image.pixelColor(100, 100), QColor(255, 0, 0));
    const QColor half = r.image.pixelColor(300, 100);
    // Half of 255 is 127.5, so the alpha may round either way. Colour is stored multiplied by
    // alpha, and converting it back can cost a little blue, hence the margins.
    QVERIFY2(qAbs(half.alpha() - 128) <= 2 && half.blue() > 250 && half.red() == 0, qPrintable(half.name(QColor::HexArgb)));
  }

  // Neither files beside nor anywhere else, nor the network, nor scripts: only what the data holds.
  void readsNothingButTheData() {
    const QString dir = EmbloraTest::makeTempDir("svg-preview");
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The file really exists, so a renderer that followed either path to it would paint red.
    QVERIFY(red.save(dir + "/red.png"));
    QTcpServer server;
    // The system picks a free port, which is why the address in the picture is put together at run
    // time.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(server.serverPort());
    // Four columns, each 25 units wide: an absolute file, a relative one, a network address, and a
    // green rectangle that the script would turn red.
    const QByteArray body = "<image x='0' y='0' width='25' height='50' xlink:href='file://" + dir.toUtf8() + "/red.png'/>"
                            "<image x='25' y='0' width='25' height='50' xlink:href='red.png'/>"
                            "<image x='50' y='0' width='25' height='50' xlink:href='http://127.0.0.1:" + port + "/red.png'/>"
                            "<rect id='r' x='75' y='0' width='25' height='50' fill='#00ff00'/>"
                            "<script>document.getElementById('r').setAttribute('fill', '#ff0000');</script>"
                            "<use x='0' y='0' xlink:href='file://" + dir.toUtf8() + "/other.svg#shape'/>";
    const SvgPreviewRenderer::Result r = SvgPreviewRenderer::render(svg(body), QSize(100, 50));
    QVERIFY2(r.ok(), qPrintable(r.error));
    // The middles of the first three columns. Zero alpha means that nothing was painted there, not
    // even a substitute for the missing picture.
    for (int x : {12, 37, 62}) QCOMPARE(r.image.pixelColor(x, 25).alpha(), 0);
    // Still green, so the script did not run, and the blocked references did not stop the rest
    // from being drawn.
    QCOMPARE(r.image.pixelColor(87, 25), QColor(0, 255, 0));
    // A connection made while drawing would be waiting in the server's queue by now.
    QVERIFY(!server.waitForNewConnection(0));
    // A picture inside the data is drawn.
    QByteArray png;
    QBuffer buffer(&png);
    // The image is written through the buffer into the byte array, which is then embedded as
    // base64.
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const SvgPreviewRenderer::Result inside = SvgPreviewRenderer::render(
        svg("<image x='0' y='0' width='100' height='50' preserveAspectRatio='none' xlink:href='data:image/png;base64," + png.toBase64() + "'/>"), QSize(100, 50));
    QVERIFY2(inside.ok(), qPrintable(inside.error));
    QCOMPARE(inside.image.pixelColor(50, 25), QColor(255, 0, 0));
  }

  void badDataIsAnError_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("size");
    QTest::newRow("empty") << QByteArray() << QSize(10, 10);
    QTest::newRow("not XML") << QByteArray("\x89PNG\r\n\x1a\n garbage", 17) << QSize(10, 10);
    QTest::newRow("not SVG") << QByteArray("<html><body>hello</body></html>") << QSize(10, 10);
    QTest::newRow("unclosed") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect") << QSize(10, 10);
    // Neither a width and height nor a viewBox: the data has no natural size, and the size asked
    // for does not make up for it.
    QTest::newRow("no size") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><rect width='5' height='5'/></svg>") << QSize(10, 10);
    // Spaces after the root element are legal XML, so only the length can be at fault; the
    // document in front takes the total past the maximum.
    QTest::newRow("over 64 MB") << (svg("") + QByteArray(SvgPreviewRenderer::maxBytes, ' ')) << QSize(10, 10);
    // Here the data is good and the requested size is not: one pixel over the longest side
    // allowed.
    QTest::newRow("too wide") << svg("<rect width='10' height='10'/>") << QSize(SvgPreviewRenderer::maxSide + 1, 10);
    QTest::newRow("no pixels") << svg("<rect width='10' height='10'/>") << QSize(0, 10);
  }
  void badDataIsAnError() {
    QFETCH(QByteArray, data);
    QFETCH(QSize, size);
    const SvgPreviewRenderer::Result r = SvgPreviewRenderer::render(data, size);
    // Failure is reported in the result itself, and every refusal must come with a text.
    QVERIFY(!r.ok());
    QVERIFY(!r.error.isEmpty());
  }

  void asynchronousRendersReachOnlyLiveReceivers() {
    const QByteArray data = svg("<rect width='100' height='50' fill='#123456'/>");
    QObject receiver;
    std::optional<SvgPreviewRenderer::Result> got;
    SvgPreviewRenderer::renderAsync(data, QSize(20, 10), &receiver, [&](SvgPreviewRenderer::Result r) { got = r; });
    // The answer arrives through this thread's event loop, which the retrying check keeps running
    // until the result is there.
    QTRY_VERIFY(got.has_value());
    QCOMPARE(got->image.pixelColor(5, 5), QColor(0x12, 0x34, 0x56));
    int calls = 0;
    auto* gone = new QObject;
    SvgPreviewRenderer::renderAsync(data, QSize(20, 10), gone, [&](SvgPreviewRenderer::Result) { ++calls; });
    // The receiver goes while the render may still be under way or its answer already queued; in
    // both cases the callback must not run.
    delete gone;
    // Once the render has ended, its answer is among the posted events.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    // Delivers whatever is queued, so a count of zero means the answer was dropped rather than
    // still waiting.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(calls, 0);
  }
};

int main(int argc, char** argv) {
  // Runs before the application object is built, so Qt starts up in the environment set here.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSvgPreview t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_svgpreview.moc"
