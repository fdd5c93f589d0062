// Outlines blitted from kept pictures leave, wherever a clip lets them through, the very pixels an unclipped
// draw leaves, and nothing beyond the clip: a repaint of a few pieces of a view must show what a paint of the
// whole view shows. On screens of several densities, with the painter moved by a fraction of a pixel, with
// pictures dropped for the budget between draws, and for outlines too large for a picture.

#include "ECOutlinePictures.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
const QSize kSize(240, 160);  // device-independent pixels
const QColor kGround(250, 250, 245);

// Letter-sized boxes, some turned, some overlapping, and a large one.
QList<QPolygonF> outlines(bool large) {
  QList<QPolygonF> out;
  for (int i = 0; i < 12; ++i) {
    const QRectF box(10.3 + i * 17.6, 20.45 + (i % 3) * 9.1, 15.2, 26.7);
    QTransform turn;
    turn.translate(box.center().x(), box.center().y()).rotate(i * 13.0).translate(-box.center().x(), -box.center().y());
    out.append(turn.map(QPolygonF(box)));
  }
  if (large) out.append(QPolygonF(QRectF(4.5, 3.25, 230.5, 150.5)));
  return out;
}

QImage blank(double screen) {
  QImage image((QSizeF(kSize) * screen).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(screen);
  image.fill(kGround);
  return image;
}

// Bands and blocks, as a step's repaint cuts a view.
QRegion pieces() {
  QRegion r;
  for (int y = 0; y < kSize.height(); y += 16) r += QRect((y / 16) * 13 % 70, y, 48 + (y / 16) * 11, 9);
  r += QRect(100, 30, 37, 61);
  return r;
}
}  // namespace

class TestOutlinePictures : public QObject {
  Q_OBJECT
 private slots:
  void aClippedDrawLeavesTheUnclippedPixels_data();
  void aClippedDrawLeavesTheUnclippedPixels();
};

void TestOutlinePictures::aClippedDrawLeavesTheUnclippedPixels_data() {
  QTest::addColumn<double>("screen");
  QTest::addColumn<QPointF>("moved");
  QTest::addColumn<Qt::PenStyle>("style");
  QTest::addColumn<bool>("large");
  QTest::addColumn<qint64>("budget");
  QTest::newRow("solid") << 1.0 << QPointF() << Qt::SolidLine << false << qint64(32 << 20);
  QTest::newRow("dashed") << 1.0 << QPointF() << Qt::DashLine << false << qint64(32 << 20);
  QTest::newRow("moved by a fraction") << 1.0 << QPointF(0.4, -0.7) << Qt::SolidLine << false << qint64(32 << 20);
  QTest::newRow("2x screen") << 2.0 << QPointF() << Qt::SolidLine << false << qint64(32 << 20);
  QTest::newRow("1.5x screen, moved") << 1.5 << QPointF(3, 1.5) << Qt::DashLine << false << qint64(32 << 20);
  QTest::newRow("pictures dropped between draws") << 1.0 << QPointF() << Qt::SolidLine << false << qint64(1);
  QTest::newRow("one too large for a picture") << 2.0 << QPointF() << Qt::SolidLine << true << qint64(32 << 20);
}

void TestOutlinePictures::aClippedDrawLeavesTheUnclippedPixels() {
  QFETCH(double, screen);
  QFETCH(QPointF, moved);
  QFETCH(Qt::PenStyle, style);
  QFETCH(bool, large);
  QFETCH(qint64, budget);
  QPen pen(QColor(30, 136, 229, 70));
  pen.setCosmetic(true);
  pen.setStyle(style);
  ECOutlinePictures pictures;
  pictures.setBudget(budget);
  auto draw = [&](QImage& image, const std::optional<QRegion>& clip) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (clip) p.setClipRegion(*clip);
    p.translate(moved);
    pictures.draw(p, outlines(large), pen, true);
  };
  QImage whole = blank(screen);
  draw(whole, std::nullopt);
  const QImage ground = blank(screen);
  QVERIFY2(whole != ground, "nothing was drawn");
  QVERIFY(pictures.bytes() <= budget);
  // Where a stroke of each outline would be, up to rounding: a picture blends what the stroke would.
  QImage stroked = blank(screen);
  {
    QPainter p(&stroked);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(moved);
    p.setPen(pen);
    for (const QPolygonF& outline : outlines(large)) p.drawPolygon(outline);
  }
  int worst = 0;
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) {
      const QRgb a = whole.pixel(x, y), b = stroked.pixel(x, y);
      worst = std::max(
          {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }
  }
  QVERIFY2(worst <= 3, qPrintable(QStringLiteral("a pixel differs from the stroke by %1").arg(worst)));

  QImage part = blank(screen);
  const QRegion clip = pieces();
  draw(part, clip);
  // Device pixels surely within the clip, and surely beyond it (a clip between pixels may take either).
  const int edge = std::floor(screen) == screen ? 0 : 1;
  QRegion within, beyond(QRect(QPoint(0, 0), part.size()));
  for (const QRect& r : clip) {
    const QRect device = QRectF(QPointF(r.topLeft()) * screen, QSizeF(r.size()) * screen).toAlignedRect();
    within += device.adjusted(edge, edge, -edge, -edge);
    beyond -= device.adjusted(-edge, -edge, edge, edge);
  }
  int drawnWithin = 0, faults = 0;
  for (int y = 0; y < part.height(); ++y) {
    for (int x = 0; x < part.width(); ++x) {
      const QRgb now = part.pixel(x, y), all = whole.pixel(x, y), none = ground.pixel(x, y);
      const QPoint at(x, y);
      // A pixel is as the whole draw left it or untouched, never cut between.
      if ((now != all && now != none) || (within.contains(at) && now != all) || (beyond.contains(at) && now != none))
        ++faults;
      if (within.contains(at) && all != none) ++drawnWithin;
    }
  }
  QVERIFY(drawnWithin > 0);
  QCOMPARE(faults, 0);
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestOutlinePictures t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_outlinepictures.moc"
