/*
 * Checks the drawing helpers by what they leave in pixels: most tests begin a context, paint
 * through its painter, then release it into an image and read single pixels back. Releasing takes
 * the context over, so all painting has to come before it. Other tests cover masks, shadows, image
 * conversions, HEIF writing and normal vectors, with NaN, empty and huge input among the cases.
 * One test draws in several threads at once to show that contexts do not disturb each other.
 */
#include "ECHEIFWriter.h"
#include "OVContextHelper.h"
#include "OVGradientsHelper.h"
#include "OVImageHelper.h"
#include "OVPainterStateGuard.h"
#include "OVValues.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

class TestDrawing : public QObject {
  Q_OBJECT
 private slots:
  // Whatever size is asked for, the result is at least one pixel each way and bounded both by side
  // and by area.
  void contextSizes_data() {
    QTest::addColumn<QSizeF>("asked");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("plain") << QSizeF(48, 24) << QSize(48, 24);
    QTest::newRow("fraction rounds") << QSizeF(24 * 1.5, 10.4) << QSize(36, 10);
    QTest::newRow("zero becomes one pixel") << QSizeF(0, 0) << QSize(1, 1);
    QTest::newRow("negative") << QSizeF(-5, 8) << QSize(1, 8);
    QTest::newRow("NaN") << QSizeF(std::nan(""), 8) << QSize(1, 8);
    QTest::newRow("side capped") << QSizeF(1e9, 4) << QSize(OVContextHelper::maxSide, 4);
    // Neither side may be cut on its own here: halving both takes the area from 268435456 to
    // 67108864 pixels and keeps the square a square.
    QTest::newRow("area capped, aspect kept") << QSizeF(16384, 16384) << QSize(8192, 8192);
  }
  void contextSizes() {
    QFETCH(QSizeF, asked);
    QFETCH(QSize, expected);
    QCOMPARE(OVContextHelper::clampedPixelSize(asked), expected);
  }

  void contextImageFormatAndTransparency() {
    auto ctx = OVContextHelper::beginCGContextWithSize(QSizeF(10, 6));
    QVERIFY(ctx->isValid());
    QVERIFY(ctx->painter().isActive());
    const QImage image = OVContextHelper::releaseCGContextAndCreateImage(std::move(ctx));
    QCOMPARE(image.size(), QSize(10, 6));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    // Nothing was painted, so this shows that a new context starts out transparent.
    QCOMPARE(qAlpha(image.pixel(5, 3)), 0);
    // Releasing no context gives a null image instead of failing.
    QVERIFY(OVContextHelper::releaseCGContextAndCreateImage(nullptr).isNull());
  }

  void flip_data() {
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<int>("paintedRow");
    QTest::newRow("y down") << false << 0;
    QTest::newRow("flipped: y up") << true << 9;
  }
  // A strip one unit high at y = 0 lands in the top row normally and in row 9, the last of ten,
  // when flipped. Checking all ten rows also shows that nothing else was painted.
  void flip() {
    QFETCH(bool, flipped);
    QFETCH(int, paintedRow);
    auto ctx = OVContextHelper::beginCGContextWithSize(QSizeF(4, 10), QColorSpace(), flipped);
    QCOMPARE(ctx->isFlipped(), flipped);
    ctx->painter().fillRect(QRectF(0, 0, 4, 1), Qt::red);  // the first row of user space
    const QImage image = OVContextHelper::releaseCGContextAndCreateImage(std::move(ctx));
    for (int row = 0; row < 10; ++row) QCOMPARE(qAlpha(image.pixel(1, row)), row == paintedRow ? 255 : 0);
  }

  void bytesAreAlphaFirstPremultipliedWords() {
    auto ctx = OVContextHelper::beginCGContextWithSize(QSizeF(2, 2), QColorSpace(), true);
    // The painter is ended before the pixels are written directly, so the two do not work on the
    // image at the same time.
    ctx->painter().end();
    // Two rows means 0 and 1 are valid; the indexes just outside give null.
    QVERIFY(ctx->scanLine(2) == nullptr);
    QVERIFY(ctx->scanLine(-1) == nullptr);
    // Direct access counts rows from the top of the image even though this context is flipped:
    // what is written to row 1 is read back from row 1.
    ctx->scanLine(1)[0] = qRgba(64, 0, 0, 128);
    const QImage image = OVContextHelper::releaseCGContextAndCreateImage(std::move(ctx));
    // pixelColor divides the alpha back out: 64 * 255 / 128 is 127.5, which is why a red near 128
    // is expected with a tolerance of 1.
    const QColor c = image.pixelColor(0, 1);
    QCOMPARE(c.alpha(), 128);
    QVERIFY(std::abs(c.red() - 128) <= 1);  // stored premultiplied
  }

  void painterGuardRestores() {
    auto ctx = OVContextHelper::beginCGContextWithSize(QSizeF(8, 8));
    QPainter& p = ctx->painter();
    {
      // The inner block ends the guard's life, and its destructor has to undo the translation, the
      // clip and the opacity before the checks below.
      OVPainterStateGuard guard(p);
      p.translate(3, 3);
      p.setClipRect(QRect(0, 0, 1, 1));
      p.setOpacity(0.2);
    }
    QVERIFY(p.transform().isIdentity());
    QVERIFY(!p.hasClipping());
    QCOMPARE(p.opacity(), 1.0);
    // A painter that was never begun has no state to save, and the guard must cope with that.
    QPainter inactive;
    { OVPainterStateGuard harmless(inactive); }
  }

  void gradientExtends_data() {
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::newRow("both") << true << true;
    QTest::newRow("neither") << false << false;
    QTest::newRow("only before") << true << false;
  }
  void gradientExtends() {
    QFETCH(bool, before);
    QFETCH(bool, after);
    auto ctx = OVContextHelper::beginCGContextWithSize(QSizeF(100, 4));
    // The gradient runs from x = 25 to x = 75. Both ends are black, so alpha alone tells where it
    // was drawn: pixel 50 lies within, 5 before the start and 95 beyond the end.
    OVGradientsHelper::drawGradientFromPoint(ctx->painter(), QPointF(25, 0), QPointF(75, 0), {Qt::black, Qt::black}, {0.0, 1.0},
                                             before, after);
    const QImage image = OVContextHelper::releaseCGContextAndCreateImage(std::move(ctx));
    QCOMPARE(qAlpha(image.pixel(50, 2)), 255);
    QCOMPARE(qAlpha(image.pixel(5, 2)), before ? 255 : 0);
    QCOMPARE(qAlpha(image.pixel(95, 2)), after ? 255 : 0);
  }

  void fadeMaskRamps() {
    // The start-up window's fade: clear, opaque, opaque, clear.
    const qreal w = 200;
    // At a width of 200 the stops fall at 0.08, 0.24, 0.76 and 0.92. Pixel 32 is midway between 16
    // and 48, so its alpha should be about half of 255; the wide limits allow for rounding.
    auto ctx = OVContextHelper::beginCGContextWithSize(QSizeF(w, 33));
    OVGradientsHelper::drawGradientFromPoint(ctx->painter(), QPointF(0, 0), QPointF(w, 0),
                                             {QColor(0, 0, 0, 0), Qt::black, Qt::black, QColor(0, 0, 0, 0)},
                                             {16 / w, 48 / w, (w - 48) / w, (w - 16) / w}, true, true);
    const QImage image = OVContextHelper::releaseCGContextAndCreateImage(std::move(ctx));
    QCOMPARE(qAlpha(image.pixel(5, 10)), 0);
    QVERIFY(qAlpha(image.pixel(32, 10)) > 100 && qAlpha(image.pixel(32, 10)) < 160);
    QCOMPARE(qAlpha(image.pixel(100, 10)), 255);
    QCOMPARE(qAlpha(image.pixel(195, 10)), 0);
  }

  // Start and end in one point give no direction, NaN gives no position, and an empty list gives
  // no colour. The last call asks for both extends, which must not fill the area either.
  void degenerateGradientsDrawNothing() {
    auto ctx = OVContextHelper::beginCGContextWithSize(QSizeF(10, 10));
    OVGradientsHelper::drawGradientFromPoint(ctx->painter(), QPointF(5, 5), QPointF(5, 5), Qt::black, Qt::black);
    OVGradientsHelper::drawGradientFromPoint(ctx->painter(), QPointF(std::nan(""), 0), QPointF(5, 5), Qt::black, Qt::black);
    OVGradientsHelper::drawGradientFromPoint(ctx->painter(), QPointF(0, 0), QPointF(5, 5), {}, {}, true, true);
    const QImage image = OVContextHelper::releaseCGContextAndCreateImage(std::move(ctx));
    QCOMPARE(qAlpha(image.pixel(5, 5)), 0);
  }

  // The mask's alpha decides the shape and the given colour replaces its own: a half-transparent
  // black pixel becomes half-transparent white. The device pixel ratio has to survive, or the
  // result would show at twice the size.
  void colorizeKeepsShapeAndSize() {
    QImage mask(6, 3, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    mask.setPixel(1, 1, qRgba(0, 0, 0, 255));
    mask.setPixel(2, 1, qRgba(0, 0, 0, 128));
    mask.setDevicePixelRatio(2);
    const QImage out = OVImageHelper::colorizeMask(mask, Qt::white);
    QCOMPARE(out.size(), mask.size());
    QCOMPARE(out.devicePixelRatio(), 2.0);
    QCOMPARE(out.pixelColor(1, 1), QColor(Qt::white));
    QCOMPARE(out.pixelColor(2, 1).alpha(), 128);
    QCOMPARE(qAlpha(out.pixel(0, 0)), 0);
    QVERIFY(OVImageHelper::colorizeMask(QImage(), Qt::white).isNull());
  }

  void shadowIsBlurredAndPadded() {
    QImage square(10, 10, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::black);
    const QImage shadow = OVImageHelper::shadowImageForImage(square, 6, QColor(0, 0, 0, 128));
    // The blur needs its radius as a margin on every side: 10 + 2 * 6 = 22.
    QCOMPARE(shadow.size(), QSize(22, 22));
    QVERIFY(qAlpha(shadow.pixel(11, 11)) > 100);
    QCOMPARE(qAlpha(shadow.pixel(0, 0)), 0);
    // The square begins at x = 6 in the padded image, so pixel 5 lies just outside it and has
    // colour only through the blur.
    const int edge = qAlpha(shadow.pixel(5, 11));
    QVERIFY(edge > 0 && edge < qAlpha(shadow.pixel(11, 11)));
    // A NaN radius counts as no blur and adds no margin. A huge one is capped: 138 is 10 + 2 * 64,
    // which keeps the image from growing without limit.
    QCOMPARE(OVImageHelper::shadowImageForImage(square, std::nan(""), Qt::black).size(), square.size());
    QCOMPARE(OVImageHelper::shadowImageForImage(square, 1e9, Qt::black).size(), QSize(138, 138));
  }

  void platformImageConversions() {
    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.fill(Qt::red);
    const QImage ref = OVImageHelper::imageRefFromPlattformImage(rgb);
    QCOMPARE(ref.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(ref.pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(OVImageHelper::platformImageFromCGImage(ref, 2).devicePixelRatio(), 2.0);
    // A scale that is not usable falls back to 1.
    QCOMPARE(OVImageHelper::platformImageFromCGImage(ref, -1).devicePixelRatio(), 1.0);
    QVERIFY(OVImageHelper::imageRefFromPlattformImage(QImage()).isNull());
  }

  void heifAnswersAreStable() {
    // Debian's libheif ships an HEVC decoder; the answer must not change between calls.
    QVERIFY(OVImageHelper::supportsHEIFImageDecode());
    QCOMPARE(OVImageHelper::supportsHEIFImageEncode(), OVImageHelper::supportsHEIFImageEncode());
  }

  void heifEncodeAnswerIsWhatTheWriterCanDo() {
    // What the helpers answer is what the export's writer does: an HEIF file is written exactly when it
    // says so, and nothing is left behind when it cannot.
    QCOMPARE(OVImageHelper::supportsHEIFImageEncode(), ECHEIFWriter::canEncode());
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("heif")) + QStringLiteral("/probe.heic");
    ECRasterRows rows;
    rows.size = QSize(32, 24);
    // The band is as high as the image, so all 24 rows fit in one.
    rows.bandHeight = 24;
    rows.opaque = true;
    // The second argument is the number of rows wanted. The picture is one flat colour, so the
    // first is not needed.
    rows.band = [](int, int n) {
      QImage band(32, n, QImage::Format_ARGB32_Premultiplied);
      band.fill(QColor(200, 40, 40));
      return band;
    };
    rows.progress = [](double) { return true; };
    const std::optional<ECError> failed = ECHEIFWriter::write(path, rows, 0.8);
    // An empty optional means success, so the write has to succeed exactly when the helper says
    // encoding is supported.
    QCOMPARE(!failed.has_value(), OVImageHelper::supportsHEIFImageEncode());
    QFile file(path);
    QCOMPARE(file.exists(), OVImageHelper::supportsHEIFImageEncode());
    // In an ISO media file the first four bytes are the length of the first box and the next four
    // its type.
    if (file.open(QIODevice::ReadOnly)) QCOMPARE(file.read(12).mid(4, 4), QByteArray("ftyp"));  // an ISO media file
  }

  void contextsOnSeveralThreadsAtOnce() {
    // Every worker draws its own colour into its own contexts, at the same time as the others.
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::thread> workers;
    // Workers only count what went wrong, because a failing QCOMPARE returns from the function it
    // stands in and would merely leave the lambda. The count is compared in the test itself.
    std::atomic<int> wrong{0};
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([t, &wrong, &ready] {
        // No worker goes on until all eight have arrived, so that the early ones are not finished
        // before the last has started.
        ++ready;
        while (ready < kThreads) std::this_thread::yield();  // start together
        // Hues 40 degrees apart, from 0 to 280, give each worker its own colour, so a pixel from
        // another worker's image would show.
        const QColor color = QColor::fromHsv(t * 40, 255, 255);
        for (int round = 0; round < kRounds; ++round) {
          // Widths differ by worker and heights change from round to round, so mixed-up contexts
          // would show in the size as well.
          const QSizeF size(40 + t, 30 + round % 7);
          // Odd workers draw flipped. The fill covers the whole context, so the colour expected in
          // the middle is the same either way.
          auto ctx = OVContextHelper::beginCGContextWithSize(size, QColorSpace(), t % 2 == 1);
          if (!ctx->isValid()) {
            ++wrong;
            continue;
          }
          ctx->painter().fillRect(QRectF(QPointF(0, 0), size), color);
          const QImage image = OVContextHelper::releaseCGContextAndCreateImage(std::move(ctx));
          if (image.size() != OVContextHelper::clampedPixelSize(size) || image.pixel(image.width() / 2, image.height() / 2) != color.rgba()) ++wrong;
        }
      });
    }
    // The workers refer to local counters, so they must all have ended before the result is read
    // and the function returns.
    for (auto& w : workers) w.join();
    QCOMPARE(wrong.load(), 0);
  }

  void normalize_data() {
    QTest::addColumn<OVNormalValue>("in");
    QTest::addColumn<OVNormalValue>("expected");
    // The length of (0, 3, 4) is 5, which gives 0.6 and 0.8.
    QTest::newRow("scaled") << OVNormalValue{0, 3, 4} << OVNormalValue{0, 0.6f, 0.8f};
    QTest::newRow("zero has no direction") << OVNormalValue{0, 0, 0} << OVNormalValue{};
    QTest::newRow("NaN") << OVNormalValue{std::numeric_limits<float>::quiet_NaN(), 0, 1} << OVNormalValue{};
    // The square of 3e38 is far beyond what a float can hold, so a length computed plainly in
    // float would be infinite and the result zero.
    QTest::newRow("huge") << OVNormalValue{3e38f, 3e38f, 0} << OVNormalValue{0.70710677f, 0.70710677f, 0};
  }
  void normalize() {
    QFETCH(OVNormalValue, in);
    QFETCH(OVNormalValue, expected);
    in.normalize();
    // A NaN in the result makes its comparison false, so it cannot pass as the default value.
    QVERIFY(std::abs(in.x - expected.x) < 1e-6f && std::abs(in.y - expected.y) < 1e-6f && std::abs(in.z - expected.z) < 1e-6f);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestDrawing t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_drawing.moc"
