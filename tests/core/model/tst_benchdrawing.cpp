// The benchmarks' drawing holds the mix its figures are named after, at every size a run may ask for:
// per 100 objects 10 groups of 5, 35 loose shapes and 5 texts, one in 8 with a gradient, one in 5 stroked,
// all on the canvas, and the same objects on every run.
#include "../../../bench/support/BenchDrawing.h"
#include "ECDocument.h"
#include "ECStrokeFilter.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// Adds one per matching filter, not per object, so an object carrying two filters of type T counts
// twice. The dynamic cast also matches classes derived from T.
template <class T>
int countFilters(const ECBaseObjectList& objects) {
  int n = 0;
  for (const auto& o : objects)
    for (const auto& f : o->filters()) n += bool(std::dynamic_pointer_cast<T>(f));
  return n;
}
}  // namespace

class TestBenchDrawing : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void mix_data() {
    QTest::addColumn<int>("count");
    // 150 and 997 are no multiple of 100, so they also check the partly filled last block.
    for (int n : {100, 150, 997, 1000, 10000}) QTest::addRow("%d", n) << n;
  }
  void mix() {
    QFETCH(int, count);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto* c = document->objectsContainer();
    c->setSize(QSizeF(1800, 1000));
    const Bench::Drawing d = Bench::addDrawing(c, count);
    const ECBaseObjectList all = c->allObjectsIncludingSubObjects();
    // The list holds the groups as well as their members: a full block is 10 groups + 50 members +
    // 35 loose shapes + 5 texts = 100.
    QCOMPARE(all.size(), count);
    QCOMPARE(c->objects(), d.topLevel);
    const int blocks = count / 100;
    // The division drops the remainder, so the last partial block may add up to 10 groups. For 997
    // objects blocks is 9 and 90 to 100 groups pass.
    QVERIFY(d.groups.size() >= 10 * blocks && d.groups.size() <= 10 * blocks + 10);
    for (const auto& g : d.groups) QCOMPARE(std::static_pointer_cast<ECGroupObject>(g)->subObjects().size(), 5);
    QVERIFY(d.loose.size() >= 35 * blocks);
    QVERIFY(d.texts.size() >= 5 * blocks && d.texts.size() <= 5 * blocks + 5);
    // Groups carry no style of their own; every other object has exactly one fill.
    const qsizetype styled = all.size() - d.groups.size();
    // Shares are taken of the styled objects, rounded down. With 100 groups among 1000 objects,
    // 900 are styled, which asks for 112 gradients and 180 strokes.
    const int gradients = countFilters<ECFillWithGradientFilter>(all);
    QCOMPARE(gradients + countFilters<ECFillWithColorFilter>(all), int(styled));
    QCOMPARE(gradients, int(styled / 8));
    QCOMPARE(countFilters<ECStrokeFilter>(all), int(styled / 5));
    // The slack of 1e-9 on each side keeps rounding in maskRect from failing an object that
    // touches the canvas edge.
    const QRectF canvas = QRectF(QPointF(0, 0), c->size()).adjusted(-1e-9, -1e-9, 1e-9, 1e-9);
    for (const auto& o : all)
      QVERIFY2(canvas.contains(o->maskRect()),
               qPrintable(o->displayName() + QString::asprintf(" %g %g %g %g", o->maskRect().x(), o->maskRect().y(),
                                                               o->maskRect().width(), o->maskRect().height())));
  }

  void sameOnEveryRun() {
    // Identifiers differ between runs; what is drawn does not.
    QStringList runs[2];
    for (auto& run : runs) {
      auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
      document->objectsContainer()->setSize(QSizeF(1800, 1000));
      Bench::addDrawing(document->objectsContainer(), 500);
      for (const auto& o : document->objectsContainer()->allObjectsIncludingSubObjects()) {
        QString line = o->className();
        const QRectF r = o->maskRect();
        // %g prints six significant digits, so differences below that do not count as a different
        // drawing.
        line += QString::asprintf(" %g %g %g %g", r.x(), r.y(), r.width(), r.height());
        for (const auto& f : o->filters())
          if (const auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(f))
            line += u' ' + fill->color().name();
        run.append(line);
      }
    }
    QCOMPARE(runs[0].size(), 500);
    QCOMPARE(runs[0], runs[1]);
  }

  void countFromTheEnvironment_data() {
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<int>("count");
    QTest::newRow("unset") << QByteArray() << 1000;
    QTest::newRow("ten thousand") << QByteArray("10000") << 10000;
    QTest::newRow("too few") << QByteArray("5") << 1000;
    QTest::newRow("not a number") << QByteArray("lots") << 1000;
  }
  void countFromTheEnvironment() {
    QFETCH(QByteArray, asked);
    QFETCH(int, count);
    // Only a null array means the variable is absent; an empty but non-null one would be set as an
    // empty value.
    if (asked.isNull())
      qunsetenv("EMBLORA_BENCH_OBJECTS");
    else
      qputenv("EMBLORA_BENCH_OBJECTS", asked);
    QCOMPARE(Bench::objectCount(), count);
    // Removed again so that the value does not reach whatever runs later in this process.
    qunsetenv("EMBLORA_BENCH_OBJECTS");
  }
};

int main(int argc, char** argv) {
  // Comes before the application object, because QGuiApplication reads environment variables while
  // it is constructed.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestBenchDrawing t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_benchdrawing.moc"
