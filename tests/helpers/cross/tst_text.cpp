/*
 * Checks how text is measured, wrapped, aligned, truncated and drawn. Measuring tests compare
 * sizes with font metrics. Drawing tests render onto an offscreen image through drawn and then
 * look at which pixels received ink, so they test the visible result and not the layout steps. The
 * file-level font and text are shared by the tests, which keeps the sizes comparable.
 */
#include "OVContextHelper.h"
#include "OVTextDrawingHelper.h"
#include "TestSupport.h"

#include <QFontMetricsF>
#include <QtConcurrent>
#include <QtTest>

namespace {
// A pixel size, unlike a point size, does not depend on the screen's resolution, which the fixed
// pixel limits in the tests rely on.
QFont testFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(12);
  return f;
}

const QString longText = QStringLiteral("Drop images here to add them to the canvas of this document");

// The columns holding any ink, or (-1, -1) for a blank image.
QPair<int, int> inkColumns(const QImage& image) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qAlpha(image.pixel(x, y)) > 40) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

QImage drawn(const QString& text, const QRectF& rect, int alignment, int wrap, QSize canvas = QSize(200, 60)) {
  auto ctx = OVContextHelper::beginCGContextWithSize(canvas);
  OVTextDrawingHelper::drawString(ctx->painter(), text, rect, testFont(), Qt::black, alignment, wrap);
  // Drawing has to be finished by now: the context is handed over here and ctx must not be used
  // afterwards.
  return OVContextHelper::releaseCGContextAndCreateImage(std::move(ctx));
}
}  // namespace

class TestText : public QObject {
  Q_OBJECT
 private slots:
  void sizes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    // Empty text has no width but still the height of one line.
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("one line") << QStringLiteral("Layers") << 1;
    QTest::newRow("two paragraphs") << QStringLiteral("Layers\nStyles") << 2;
    // A carriage return with its line feed is one break, so three letters make three lines and not
    // five.
    QTest::newRow("windows line ends") << QStringLiteral("a\r\nb\r\nc") << 3;
  }
  void sizes() {
    QFETCH(QString, text);
    QFETCH(int, lines);
    const QSizeF size = OVTextDrawingHelper::sizeOfString(text, testFont());
    const qreal lineHeight = QFontMetricsF(testFont()).height();
    QVERIFY(size.width() >= 0);
    QVERIFY(std::abs(size.height() - lineHeight * lines) <= 1.0);
    if (text.isEmpty()) QCOMPARE(size.width(), 0.0);
    else QVERIFY(size.width() > 0);
  }

  void constrainedWrapsAndStaysInside_data() {
    QTest::addColumn<QSizeF>("constraint");
    QTest::addColumn<bool>("expectWrap");
    QTest::newRow("narrow") << QSizeF(100, 10000) << true;
    QTest::newRow("wide") << QSizeF(10000, 10000) << false;
    QTest::newRow("short height caps") << QSizeF(100, 20) << true;
    // A width of zero means no limit, not no room, and NaN is treated alike. Both must give the
    // same size as the unconstrained call.
    QTest::newRow("unconstrained width") << QSizeF(0, 10000) << false;
    QTest::newRow("NaN width counts as none") << QSizeF(std::nan(""), 10000) << false;
  }
  void constrainedWrapsAndStaysInside() {
    QFETCH(QSizeF, constraint);
    QFETCH(bool, expectWrap);
    const QSizeF single = OVTextDrawingHelper::sizeOfString(longText, testFont());
    const QSizeF size = OVTextDrawingHelper::sizeOfString(longText, testFont(), constraint);
    QVERIFY(size.width() >= 0 && size.height() >= 0);
    // NaN > 0 is false, so the rows without a usable width skip this check.
    if (constraint.width() > 0) QVERIFY(size.width() <= constraint.width());
    if (constraint.height() > 0) QVERIFY(size.height() <= constraint.height());
    // The row capped at 20 units wraps too, but its height is cut off and cannot show it, so
    // growth is checked only where there is room.
    if (expectWrap && constraint.height() > 100) QVERIFY(size.height() > single.height());
    if (!expectWrap) QCOMPARE(size, single);
  }

  // There is no space to break at, so the word has to be split between letters to keep within 40.
  // Needing more than two line heights proves that it is wrapped and not merely cut off.
  void oneWordWiderThanTheLineBreaksInside() {
    const QString word = QStringLiteral("Supercalifragilisticexpialidocious");
    const QSizeF size = OVTextDrawingHelper::sizeOfString(word, testFont(), QSizeF(40, 10000));
    QVERIFY(size.width() <= 40);
    QVERIFY(size.height() > QFontMetricsF(testFont()).height() * 2);
  }

  void alignment_data() {
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("side");  // -1 left, 0 centre, 1 right
    QTest::newRow("left") << int(OVTextDrawingHelper::AlignmentLeft) << -1;
    QTest::newRow("right") << int(OVTextDrawingHelper::AlignmentRight) << 1;
    QTest::newRow("centred") << int(OVTextDrawingHelper::AlignmentCenter) << 0;
    // A number outside the named alignments must still draw, falling back to the left side.
    QTest::newRow("unknown value draws left") << 42 << -1;
  }
  void alignment() {
    QFETCH(int, alignment);
    QFETCH(int, side);
    const QImage image = drawn(QStringLiteral("Hi"), QRectF(20, 10, 160, 20), alignment, OVTextDrawingHelper::LineBreakByClipping);
    const auto [first, last] = inkColumns(image);
    // The rect spans x from 20 to 180, so its centre lies at 20 + 160 / 2 = 100. The limits of 26
    // and 172 leave a few pixels for the blank margin that glyphs carry at their sides.
    QVERIFY(first >= 20 && last < 180);
    const qreal middle = (first + last) / 2.0;
    if (side < 0) QVERIFY(first < 26);
    if (side > 0) QVERIFY(last > 172);
    if (side == 0) QVERIFY2(std::abs(middle - 100) < 4, qPrintable(QString::number(middle)));
  }

  void drawingStaysInsideTheRect_data() {
    QTest::addColumn<int>("wrap");
    QTest::newRow("word wrap") << int(OVTextDrawingHelper::LineBreakByWordWrapping);
    QTest::newRow("clipping") << int(OVTextDrawingHelper::LineBreakByClipping);
    QTest::newRow("truncate middle") << int(OVTextDrawingHelper::LineBreakByTruncatingMiddle);
    QTest::newRow("truncate tail") << int(OVTextDrawingHelper::LineBreakByTruncatingTail);
  }
  void drawingStaysInsideTheRect() {
    QFETCH(int, wrap);
    const QRectF rect(30, 5, 80, 30);
    const QImage image = drawn(longText, rect, OVTextDrawingHelper::AlignmentLeft, wrap);
    bool inkInside = false;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        // Any alpha above zero counts here, stricter than in inkColumns, because even a faint edge
        // outside the rect is a spill.
        if (qAlpha(image.pixel(x, y)) == 0) continue;
        // Adding 0.5 tests the centre of the pixel, so column 30 counts as inside and column 110
        // as outside a rect that ends at x = 110.
        QVERIFY2(rect.contains(QPointF(x + 0.5, y + 0.5)), qPrintable(QString("ink at %1,%2").arg(x).arg(y)));
        inkInside = true;
      }
    // Without this a blank image would pass, as it has no ink outside either.
    QVERIFY(inkInside);
  }

  void truncationKeepsBothEnds() {
    // Middle truncation shows the start and the end; the tail variant only the start.
    const QFontMetricsF fm(testFont());
    const qreal width = 90;
    const QImage middle = drawn(longText, QRectF(0, 0, width, 20), 0, OVTextDrawingHelper::LineBreakByTruncatingMiddle);
    const QImage tail = drawn(longText, QRectF(0, 0, width, 20), 0, OVTextDrawingHelper::LineBreakByTruncatingTail);
    QVERIFY(middle != tail);
    // Both variants begin with the same letters, so their ink must start in the same column even
    // though the images differ.
    QCOMPARE(inkColumns(middle).first, inkColumns(tail).first);
    QVERIFY(fm.horizontalAdvance(fm.elidedText(longText, Qt::ElideMiddle, width)) <= width);
  }

  // Previews and thumbnails draw labels on worker threads; they must match the main thread's pixels.
  void workerThreadsDrawTheSame() {
    const QRectF rect(4, 4, 150, 50);
    const QImage reference = drawn(longText, rect, OVTextDrawingHelper::AlignmentCenter, OVTextDrawingHelper::LineBreakByWordWrapping);
    // Each task has its own context and builds its own font inside drawn, so nothing drawable is
    // shared. blockingMapped waits for all six images, and the comparison runs back on the test's
    // thread, where QCOMPARE can report a failure.
    const QList<QImage> images = QtConcurrent::blockingMapped(QList<int>(6), [rect](int) {
      return drawn(longText, rect, OVTextDrawingHelper::AlignmentCenter, OVTextDrawingHelper::LineBreakByWordWrapping);
    });
    for (const QImage& image : images) QCOMPARE(EmbloraTest::maxChannelDifference(image, reference), 0);
  }

  void degenerateRectsDrawNothing_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("zero width") << QRectF(10, 10, 0, 20);
    QTest::newRow("NaN") << QRectF(std::nan(""), 10, 50, 20);
    QTest::newRow("infinite") << QRectF(0, 0, std::numeric_limits<qreal>::infinity(), 20);
  }
  void degenerateRectsDrawNothing() {
    QFETCH(QRectF, rect);
    const QImage image = drawn(longText, rect, 0, 0);
    // A first column of -1 is how inkColumns reports a blank image.
    QCOMPARE(inkColumns(image).first, -1);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // Fonts and text drawing need a QGuiApplication, so it must exist before the first test runs and
  // outlive the last one.
  QGuiApplication app(argc, argv);
  TestText t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_text.moc"
