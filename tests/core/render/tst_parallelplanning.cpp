// Planning live objects on worker threads: texts laid out lazily and instances that find and observe
// their roots lazily must plan, in parallel, exactly what they plan one by one, and every instance must
// still follow its root afterwards.
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECStrokeFilter.h"
#include "ECTextObject.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QtTest>

namespace {
const QRectF kCanvas(0, 0, 800, 600);
const QSize kPixels(400, 300);

ECRef<ECFillWithColorFilter> fill(const QColor& c) {
  auto f = std::make_shared<ECFillWithColorFilter>();
  f->setColor(c);
  return f;
}

ECRef<ECTextObject> text(const QString& s, const QPointF& at, double size) {
  auto t = std::make_shared<ECTextObject>();
  t->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
  t->textContainer()->setFontSize(size);
  t->textContainer()->setText(s);
  t->setPosition(at);
  t->addFilter(fill(QColor(30, 60, 160)));
  return t;
}

// An instance as a reader makes it: the root named by identifier only, found on first use.
ECRef<ECInstanceObject> instanceOf(const ECBaseObject& root, const QRectF& frame) {
  auto i = std::make_shared<ECInstanceObject>();
  i->setFrame(frame);
  i->setValueForKey(QStringLiteral("rootObjectUniqueIdentifier"), root.uniqueIdentifier());
  i->addFilter(std::make_shared<ECStrokeFilter>());
  return i;
}

struct Scene {
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  ECRef<ECBaseObject> textRoot;
  ECRef<ECBaseObject> shapeRoot;
  QList<ECRef<ECInstanceObject>> instances;
  // Those whose root is a root above, not another instance.
  QList<ECRef<ECInstanceObject>> direct;
};

// Fresh every time, so no lazy state is filled before the pass under test. Instances of one text root,
// of one shape root, of an instance (a chain) and inside groups all resolve during that pass. Grouped, all
// but the roots sit in one group, as an imported drawing does, whose members are planned side by side.
Scene makeScene(int count, bool grouped = false) {
  Scene s;
  s.container->setSize(kCanvas.size());
  s.textRoot = text(QStringLiteral("Root text"), QPointF(10, 10), 30);
  s.container->addObject(s.textRoot);
  auto shape = std::make_shared<ECRectObject>();
  shape->setFrame(QRectF(300, 10, 60, 30));
  shape->addFilter(fill(QColor(200, 40, 40)));
  s.shapeRoot = shape;
  s.container->addObject(shape);
  auto all = std::make_shared<ECGroupObject>();
  const auto place = [&](const ECRef<ECBaseObject>& o) {
    if (grouped) all->addSubObject(o);
    else s.container->addObject(o);
  };
  ECRef<ECInstanceObject> chainHead;
  for (int i = 0; i < count; ++i) {
    const double x = 10 + (i * 67) % 700, y = 60 + (i * 41) % 500;
    place(text(QStringLiteral("Word %1 %2").arg(i).arg(QString(i % 7 + 1, QChar('x'))), QPointF(x, y), 10 + i % 9));
    const ECBaseObject& root = i % 2 ? *s.textRoot : *s.shapeRoot;
    auto instance = instanceOf(root, QRectF(x + 20, y + 15, 40 + i % 5 * 6, 20 + i % 3 * 5));
    s.instances.append(instance);
    s.direct.append(instance);
    if (i % 5 == 4) {
      auto group = std::make_shared<ECGroupObject>();
      group->addSubObject(instance);
      place(group);
    } else {
      place(instance);
    }
    if (i == 0) chainHead = instance;
    if (i % 6 == 3 && chainHead) {
      auto chained = instanceOf(*chainHead, QRectF(x, y + 30, 30, 15));
      s.instances.append(chained);
      place(chained);
    }
  }
  if (grouped) s.container->addObject(all);
  return s;
}

ECRenderSettings settings() {
  ECRenderSettings r;
  r.deviceScale = kPixels.width() / kCanvas.width();
  r.areaOfInterest = kCanvas;
  return r;
}

// With a pool of one thread nothing is planned side by side, not even a group's members.
QImage renderSerially(const Scene& s) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  const auto planes = ECCompositor::planesForObjects(s.container->objects(), settings(), false);
  pool->setMaxThreadCount(threads);
  return ECCompositor::renderPlanes(planes, kCanvas, kPixels, Qt::white, false);
}

QImage renderParallel(const Scene& s) {
  const auto planes = ECCompositor::planesForObjects(s.container->objects(), settings(), true);
  return ECCompositor::renderPlanes(planes, kCanvas, kPixels, Qt::white, false);
}
}  // namespace

class TestParallelPlanning : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    ECRegisterCoreClasses();
    // Enough workers to plan objects side by side even on a small machine.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(8, QThreadPool::globalInstance()->maxThreadCount()));
  }

  void parallelEqualsSerial_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("few objects, many rounds") << 6 << 60 << false;
    QTest::newRow("many objects") << 60 << 15 << false;
    QTest::newRow("many objects in one group") << 60 << 15 << true;
  }

  void parallelEqualsSerial() {
    QFETCH(int, count);
    QFETCH(int, rounds);
    QFETCH(bool, grouped);
    const QImage expected = renderSerially(makeScene(count, grouped));
    // A blank reference would compare nothing.
    int blank = 0;
    for (int y = 0; y < expected.height(); ++y) {
      for (int x = 0; x < expected.width(); ++x) blank += expected.pixel(x, y) == qRgb(255, 255, 255);
    }
    QVERIFY(blank < expected.width() * expected.height());
    for (int round = 0; round < rounds; ++round) {
      const Scene scene = makeScene(count, grouped);
      const QImage got = renderParallel(scene);
      QVERIFY2(EmbloraTest::maxChannelDifference(expected, got) == 0, qPrintable(QStringLiteral("round %1").arg(round)));
      for (const auto& i : scene.instances) QVERIFY(i->rootObjectOfInstance());
    }
  }

  // Roots observed from workers: every instance, however many resolved their root at once, hears it change.
  void instancesFollowRootsAfterParallelPlanning() {
    for (int round = 0; round < 20; ++round) {
      Scene scene = makeScene(40, round % 2 == 1);
      ECCompositor::planesForObjects(scene.container->objects(), settings(), true);
      QList<qint64> before;
      for (const auto& i : scene.direct) before.append(i->contentIsDirtyMagicNumber());
      std::static_pointer_cast<ECTextObject>(scene.textRoot)->textContainer()->setText(QStringLiteral("Changed"));
      scene.shapeRoot->setFrame(QRectF(300, 10, 80, 40));
      for (int k = 0; k < scene.direct.size(); ++k) {
        QVERIFY2(scene.direct[k]->contentIsDirtyMagicNumber() != before[k],
                 qPrintable(QStringLiteral("round %1, instance %2 missed its root's change").arg(round).arg(k)));
      }
    }
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestParallelPlanning t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_parallelplanning.moc"
