// The bit mask of covered pixels answers as a plain array of flags would, wherever rectangles start and end
// within its words: which pixels are covered, whether a rectangle is covered throughout, and the bounds of
// what a rectangle leaves open.
#include "ECCoverMask.h"

#include <QRandomGenerator>
#include <QtTest>
#include <vector>

namespace {
// The same mask, a flag per pixel.
struct Flags {
  QSize size;
  std::vector<char> covered = std::vector<char>(size_t(size.width()) * size_t(size.height()), 0);
  bool at(int x, int y) const { return covered[size_t(y) * size_t(size.width()) + size_t(x)]; }
  void cover(const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) covered[size_t(y) * size_t(size.width()) + size_t(x)] = 1;
  }
  QRect uncovered(const QRect& r) const {
    QRect out;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (!at(x, y)) out |= QRect(x, y, 1, 1);
    return out;
  }
};

QRect randomRect(QRandomGenerator& rng, const QSize& area) {
  const int x = int(rng.bounded(area.width())), y = int(rng.bounded(area.height()));
  return QRect(x, y, 1 + int(rng.bounded(area.width() - x)), 1 + int(rng.bounded(area.height() - y)));
}
}  // namespace

class TestCoverMask : public QObject {
  Q_OBJECT
 private slots:
  void answersAsFlagsDo_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("one pixel") << QSize(1, 1);
    QTest::newRow("one word wide") << QSize(64, 5);
    QTest::newRow("a pixel past a word") << QSize(65, 7);
    QTest::newRow("a tile") << QSize(128, 128);
    QTest::newRow("words and a part") << QSize(200, 37);
    QTest::newRow("many words") << QSize(520, 3);
  }
  void answersAsFlagsDo() {
    QFETCH(QSize, size);
    QRandomGenerator rng(size.width() * 131 + size.height());
    ECCoverMask mask(size);
    Flags flags{size};
    for (int step = 0; step < 60; ++step) {
      // Thin rectangles as well, so that starts and ends fall on every bit of a word.
      QRect r = randomRect(rng, size);
      if (step % 3 == 1) r.setWidth(std::min(r.width(), 1 + int(rng.bounded(3))));
      if (step % 3 == 2) r.setHeight(1);
      mask.cover(r);
      flags.cover(r);
      for (int query = 0; query < 20; ++query) {
        const QRect q = randomRect(rng, size);
        QCOMPARE(mask.uncovered(q), flags.uncovered(q));
        QCOMPARE(mask.covers(q), flags.uncovered(q).isEmpty());
      }
      if (step == 40) {
        mask.clear();
        flags = Flags{size};
      }
    }
    // Everything but one pixel covered: every rectangle holding it, however many words it spans, finds just
    // that pixel open, and every other rectangle is covered.
    for (int trial = 0; trial < 30; ++trial) {
      const QPoint open(int(rng.bounded(size.width())), int(rng.bounded(size.height())));
      ECCoverMask one(size);
      one.cover(QRect(0, 0, size.width(), open.y()));
      one.cover(QRect(0, open.y() + 1, size.width(), size.height() - open.y() - 1));
      one.cover(QRect(0, open.y(), open.x(), 1));
      one.cover(QRect(open.x() + 1, open.y(), size.width() - open.x() - 1, 1));
      for (int query = 0; query < 20; ++query) {
        const QRect q = randomRect(rng, size) | QRect(open, QSize(1, 1));
        QVERIFY(!one.covers(q));
        QCOMPARE(one.uncovered(q), QRect(open, QSize(1, 1)));
        const QRect other = randomRect(rng, size);
        QCOMPARE(one.covers(other), !other.contains(open));
      }
    }
    // Covered throughout, the whole area answers so, and an empty rectangle is covered by anything.
    mask.cover(QRect(QPoint(0, 0), size));
    QVERIFY(mask.covers(QRect(QPoint(0, 0), size)));
    QVERIFY(mask.uncovered(QRect(QPoint(0, 0), size)).isEmpty());
    mask.clear();
    QVERIFY(mask.covers(QRect()));
    QVERIFY(!mask.covers(QRect(QPoint(size.width() - 1, size.height() - 1), QSize(1, 1))));
  }
};

QTEST_APPLESS_MAIN(TestCoverMask)
#include "tst_covermask.moc"
