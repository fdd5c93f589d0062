// The blur of a line that goes on past its ends: three box passes in one, exact at any radius. Checked
// against the three passes done one after the other over the line written out in full, at radii within the
// line, past it, and past its continuations.
#include "ECFilterPlanes.h"
#include "TestSupport.h"

#include <QtTest>
#include <vector>

namespace {
// The line written out (before copies of its first value, the values, after copies of its last, and zeros
// as far as three boxes reach), then three plain running sums. Whole numbers: the result times the boxes'
// volume, exactly.
std::vector<double> passesOneByOne(const std::vector<qint64>& values, qint64 r, qint64 before, qint64 after) {
  const qint64 pad = 3 * r + 1;
  std::vector<qint64> line(size_t(pad), 0);
  line.insert(line.end(), size_t(before), values.front());
  line.insert(line.end(), values.begin(), values.end());
  line.insert(line.end(), size_t(after), values.back());
  line.insert(line.end(), size_t(pad), 0);
  const qint64 n = qint64(line.size());
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<qint64> prefix(size_t(n) + 1, 0);
    for (qint64 i = 0; i < n; ++i) prefix[size_t(i) + 1] = prefix[size_t(i)] + line[size_t(i)];
    for (qint64 i = 0; i < n; ++i)
      line[size_t(i)] = prefix[size_t(std::min(n, i + r + 1))] - prefix[size_t(std::max<qint64>(0, i - r))];
  }
  const double width = double(2 * r + 1);
  std::vector<double> out;
  for (size_t i = 0; i < values.size(); ++i)
    out.push_back(double(line[size_t(pad + before) + i]) / (width * width * width));
  return out;
}

std::vector<qint64> bumps(int n) {
  std::vector<qint64> v;
  for (int i = 0; i < n; ++i) v.push_back(qint64((i * 37) % 11 + (i > n / 2 ? 200 : 0)) << 16);
  return v;
}
}  // namespace

class TestRaster : public QObject {
  Q_OBJECT
 private slots:
  void passesOfAnUnboundedLine_data() {
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<qint64>("r");
    QTest::addColumn<qint64>("before");
    QTest::addColumn<qint64>("after");
    const std::vector<qint64> b = bumps(40);
    const QList<std::pair<const char*, QList<qint64>>> lines = {
        {"bumps", QList<qint64>(b.begin(), b.end())},
        {"one value at the start",
         QList<qint64>{qint64(255) << 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one value", QList<qint64>{qint64(90) << 16}},
    };
    const QList<std::pair<qint64, qint64>> continuations = {{0, 0}, {3, 25}, {400, 0}, {0, 400}, {5000, 5000}};
    for (const auto& [name, values] : lines)
      for (const qint64 r : {0, 1, 2, 6, 13, 20, 41, 150, 1000})
        for (const auto& [before, after] : continuations)
          QTest::addRow("%s, r %lld, %lld before, %lld after", name, r, before, after)
              << values << r << before << after;
  }
  void passesOfAnUnboundedLine() {
    QFETCH(QList<qint64>, values);
    QFETCH(qint64, r);
    QFETCH(qint64, before);
    QFETCH(qint64, after);
    const std::vector<qint64> line(values.begin(), values.end());
    const std::vector<double> expected = passesOneByOne(line, r, before, after);
    std::vector<double> out(line.size(), -1);
    ECRaster::unboundedBoxPasses(line.data(), int(line.size()), r, before, after, out.data());
    for (size_t i = 0; i < line.size(); ++i)
      QVERIFY2(out[i] == expected[i],
               qPrintable(
                   QStringLiteral("value %1: %2, not %3").arg(i).arg(out[i], 0, 'g', 17).arg(expected[i], 0, 'g', 17)));
  }

  // Columns are taken a few at a time: each must come out as that column blurred on its own, also in the
  // last, narrower group.
  void columnsOfAPlaneAreLinesOfTheirOwn() {
    const int w = 37, h = 21;
    const qint64 r = 4, before = 7, after = 2;
    std::vector<float> plane(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) plane[size_t(y) * w + x] = float(((x * 13 + y * 7) % 17) * 15);
    std::vector<float> blurred = plane;
    constexpr double unit = 1 << 16;
    ECRaster::unboundedBoxPlane(blurred.data(), w, h, r, before, after, false, unit);
    for (int x = 0; x < w; ++x) {
      std::vector<qint64> column;
      for (int y = 0; y < h; ++y) column.push_back(qint64(plane[size_t(y) * w + x] * unit));
      std::vector<double> out(static_cast<size_t>(h));
      ECRaster::unboundedBoxPasses(column.data(), h, r, before, after, out.data());
      for (int y = 0; y < h; ++y) QCOMPARE(blurred[size_t(y) * w + x], float(out[size_t(y)] / unit));
    }
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  TestRaster test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_raster.moc"
