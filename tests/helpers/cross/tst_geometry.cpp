/*
 * Checks rectangle and size arithmetic: fitting, centring, proportional scaling, bounds of points
 * and rounding to whole units. Nearly all the tests are tables of inputs and exact results, with
 * the slot ending in _data feeding the slot of the same name. No state passes between tests.
 * Besides ordinary values, the tables hold zero, negative, NaN and infinite input, for which the
 * helpers must give a defined, finite answer.
 */
#include "OVGeometryHelper.h"
#include "TestSupport.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {
constexpr qreal kNaN = std::numeric_limits<qreal>::quiet_NaN();
constexpr qreal kInf = std::numeric_limits<qreal>::infinity();

bool finite(const QRectF& r) { return OVGeometryHelper::isFinite(r); }
}  // namespace

class TestGeometry : public QObject {
  Q_OBJECT
 private slots:
  void fitted_data() {
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("expected");
    // The smaller of the ratios 100/200 and 100/100 wins. At 0.5 the image becomes 100x50, and the
    // 50 units left over are split into 25 above and 25 below.
    QTest::newRow("wide image in square") << QRectF(0, 0, 100, 100) << QSizeF(200, 100) << QRectF(0, 25, 100, 50);
    QTest::newRow("tall image in square") << QRectF(0, 0, 100, 100) << QSizeF(10, 20) << QRectF(25, 0, 50, 100);
    QTest::newRow("small size is enlarged") << QRectF(10, 10, 40, 20) << QSizeF(2, 1) << QRectF(10, 10, 40, 20);
    // The ratios are 60 and 30, so the result is 30x30. Half of the 30 spare units in width moves
    // x from 100 to 115.
    QTest::newRow("offset bounds") << QRectF(100, 50, 60, 30) << QSizeF(1, 1) << QRectF(115, 50, 30, 30);
    // Width limits here: 400/368 is about 1.087, which makes the height 32.608696 and leaves (300
    // - 32.608696) / 2 = 133.695652 above.
    QTest::newRow("placeholder text box") << QRectF(0, 0, 400, 300) << QSizeF(368, 30) << QRectF(0, 133.695652, 400, 32.608696);
    // A size that cannot be scaled gives a zero-sized rect at the centre of the bounds, here (50,
    // 25). Negative, NaN and infinite sizes follow the same rule.
    QTest::newRow("zero width size") << QRectF(0, 0, 100, 50) << QSizeF(0, 10) << QRectF(50, 25, 0, 0);
    QTest::newRow("negative size") << QRectF(0, 0, 100, 50) << QSizeF(-4, 10) << QRectF(50, 25, 0, 0);
    QTest::newRow("empty bounds") << QRectF(20, 20, 0, 0) << QSizeF(10, 10) << QRectF(20, 20, 0, 0);
    // Normalising turns these bounds into (0, 0, 100, 100). A 1x2 size then scales by 50 to 50x100
    // and sits at x = 25.
    QTest::newRow("flipped bounds are normalised") << QRectF(100, 100, -100, -100) << QSizeF(1, 2) << QRectF(25, 0, 50, 100);
    QTest::newRow("NaN size") << QRectF(0, 0, 10, 10) << QSizeF(kNaN, 5) << QRectF(5, 5, 0, 0);
    QTest::newRow("infinite size") << QRectF(0, 0, 10, 10) << QSizeF(kInf, 5) << QRectF(5, 5, 0, 0);
  }
  void fitted() {
    QFETCH(QRectF, bounds);
    QFETCH(QSizeF, size);
    QFETCH(QRectF, expected);
    const QRectF r = OVGeometryHelper::fittedRectInBounds(bounds, size);
    QVERIFY(finite(r));
    // The expected values are rounded to six decimals, so each field is compared with a tolerance
    // instead of exactly.
    QVERIFY2(std::abs(r.x() - expected.x()) < 1e-4 && std::abs(r.y() - expected.y()) < 1e-4 &&
                 std::abs(r.width() - expected.width()) < 1e-4 && std::abs(r.height() - expected.height()) < 1e-4,
             qPrintable(QString("got %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
  }

  void fittedNeverLeavesBoundsNorNaN() {
    // A NaN size still leaves a usable centre to answer with, but NaN bounds do not, so the result
    // is a default QRectF.
    const QRectF nanBounds(kNaN, 0, 10, 10);
    QCOMPARE(OVGeometryHelper::fittedRectInBounds(nanBounds, QSizeF(1, 1)), QRectF());
    QCOMPARE(OVGeometryHelper::scaledRectInBounds(nanBounds, QSizeF(1, 1)), QRectF());
    const QRectF bounds(3, 7, 97.3, 13.1);
    // Sizes this extreme push the intermediate ratios close to the limits of a double: 97.3 /
    // 1e-300 is already about 1e302. The 1e-9 slack below allows for rounding only.
    for (const QSizeF& size : {QSizeF(1e-300, 1), QSizeF(1, 1e-300), QSizeF(1e300, 1e300), QSizeF(3, 7)}) {
      const QRectF r = OVGeometryHelper::fittedRectInBounds(bounds, size);
      QVERIFY(finite(r));
      QVERIFY(r.width() <= bounds.width() + 1e-9 && r.height() <= bounds.height() + 1e-9);
      QVERIFY(r.x() >= bounds.x() - 1e-9 && r.bottom() <= bounds.bottom() + 1e-9);
    }
  }

  // All rows use the bounds (0, 0, 100, 50). 20x10 keeps its size and is moved to (40, 20), where
  // fitting would have enlarged it. 200x50 is halved to 100x25, leaving 12.5 above and below.
  void scaledNeverEnlarges_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("fits: only centred") << QSizeF(20, 10) << QRectF(40, 20, 20, 10);
    QTest::newRow("too wide: reduced") << QSizeF(200, 50) << QRectF(0, 12.5, 100, 25);
    QTest::newRow("zero") << QSizeF(0, 0) << QRectF(50, 25, 0, 0);
  }
  void scaledNeverEnlarges() {
    QFETCH(QSizeF, size);
    QFETCH(QRectF, expected);
    QCOMPARE(OVGeometryHelper::scaledRectInBounds(QRectF(0, 0, 100, 50), size), expected);
  }

  // Only the size of the first rect matters, since its origin is replaced. A width of 40 centred
  // in 20 starts at (20 - 40) / 2 = -10, so the overhang is 10 on both sides and nothing is
  // clipped.
  void centerRect_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("in");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("smaller") << QRectF(0, 0, 10, 10) << QRectF(0, 0, 30, 20) << QRectF(10, 5, 10, 10);
    QTest::newRow("larger overhangs evenly") << QRectF(5, 5, 40, 10) << QRectF(0, 0, 20, 20) << QRectF(-10, 5, 40, 10);
    QTest::newRow("zero size") << QRectF(0, 0, 0, 0) << QRectF(0, 0, 8, 8) << QRectF(4, 4, 0, 0);
    QTest::newRow("NaN answers empty") << QRectF(0, 0, kNaN, 1) << QRectF(0, 0, 8, 8) << QRectF();
  }
  void centerRect() {
    QFETCH(QRectF, rect);
    QFETCH(QRectF, in);
    QFETCH(QRectF, expected);
    QCOMPARE(OVGeometryHelper::centerRect(rect, in), expected);
  }

  // One factor, the smaller of the two ratios, scales both sides: 28x20 into 14x14 gives min(0.5,
  // 0.7), hence 14x10. Enlarging is allowed, as 1x2 into 10x10 becomes 5x10. A zero or NaN side in
  // either size gives 0x0, not just one zero side.
  void proportionalScale_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QSizeF>("target");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("icon down to 14") << QSizeF(28, 20) << QSizeF(14, 14) << QSizeF(14, 10);
    QTest::newRow("tall icon") << QSizeF(16, 32) << QSizeF(14, 14) << QSizeF(7, 14);
    QTest::newRow("up") << QSizeF(1, 2) << QSizeF(10, 10) << QSizeF(5, 10);
    QTest::newRow("zero source") << QSizeF(0, 20) << QSizeF(14, 14) << QSizeF(0, 0);
    QTest::newRow("zero target") << QSizeF(10, 20) << QSizeF(0, 14) << QSizeF(0, 0);
    QTest::newRow("NaN target") << QSizeF(10, 20) << QSizeF(kNaN, 14) << QSizeF(0, 0);
  }
  void proportionalScale() {
    QFETCH(QSizeF, size);
    QFETCH(QSizeF, target);
    QFETCH(QSizeF, expected);
    QCOMPARE(OVGeometryHelper::proportionallyScaleSize(size, target), expected);
  }

  void points_data() {
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("none") << QList<QPointF>{} << QRectF();
    // A single point keeps its position with zero size, which differs from the default rect
    // returned for an empty list.
    QTest::newRow("one") << QList<QPointF>{QPointF(3, 4)} << QRectF(3, 4, 0, 0);
    QTest::newRow("several") << QList<QPointF>{{3, 4}, {-1, 10}, {5, 0}} << QRectF(-1, 0, 6, 10);
    // One NaN coordinate drops the whole point. Its y of 4 must not count either, so the height
    // runs from 1 to 3.
    QTest::newRow("NaN skipped") << QList<QPointF>{{kNaN, 4}, {1, 1}, {2, 3}} << QRectF(1, 1, 1, 2);
  }
  void points() {
    QFETCH(QList<QPointF>, points);
    QFETCH(QRectF, expected);
    QCOMPARE(OVGeometryHelper::boundsOfPoints(points), expected);
  }

  // The two points are opposite corners in either order: the smaller coordinates become the origin
  // and the differences 8 and 15 the size.
  void rectFromPointEitherOrder() {
    QCOMPARE(OVGeometryHelper::rectFromPoint({10, 20}, {2, 5}), QRectF(2, 5, 8, 15));
    QCOMPARE(OVGeometryHelper::rectFromPoint({2, 5}, {10, 20}), QRectF(2, 5, 8, 15));
  }

  void integral_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("expected");
    // Edges are rounded, not the size: 0.5 to 2.6 becomes 0 to 3, and 1.2 to 3.2 becomes 1 to 4.
    // Rounding the height of 2.0 by itself would cut off the bottom.
    QTest::newRow("fractions grow outward") << QRectF(0.5, 1.2, 2.1, 2.0) << QRectF(0, 1, 3, 3);
    // The origin rounds down, not toward zero, so -1.5 becomes -2 while the right edge at -0.5
    // becomes 0.
    QTest::newRow("negative origin") << QRectF(-1.5, -0.5, 1, 1) << QRectF(-2, -1, 2, 2);
    // Without area both sides become zero, even the height of 5, and the origin is still rounded
    // down.
    QTest::newRow("no area") << QRectF(1.7, 2.2, 0, 5) << QRectF(1, 2, 0, 0);
    QTest::newRow("NaN") << QRectF(kNaN, 0, 1, 1) << QRectF();
  }
  void integral() {
    QFETCH(QRectF, rect);
    QFETCH(QRectF, expected);
    QCOMPARE(OVGeometryHelper::integralRect(rect), expected);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestGeometry t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_geometry.moc"
