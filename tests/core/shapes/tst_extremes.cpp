// Every shape at the extremes of its size, aspect and values stays cheap: its outline has a bounded number of
// elements and draws within a small address space (a count derived from the size once asked for gigabytes).
#include "ECBaseShapeObject.h"
#include "ECCompositor.h"
#include "ECLimits.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECLineDashDescriptor.h"
#include "ECObjectsContainer.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>
#include <cmath>
#include <sys/resource.h>

namespace {
// Names are looked up in the class registry, so a kind missing from this list gets no rows. The 24
// kinds, 5 sizes and 3 modes make 360 rows.
const QStringList kinds = {
    "ECLineObject",        "ECRectObject",      "ECStrokedRectObject",   "ECLoopedRectObject",     "ECTriangleObject",
    "ECStrokedTriangleObject", "ECEllipseObject", "ECStrokedEllipseObject", "ECArcObject",          "ECArrowObject",
    "ECStarObject",        "ECAtomObject",      "ECRadioactiveObject",   "ECShineObject",          "ECFlowerObject",
    "ECSnowFlakeObject",   "ECSpiderWebObject", "ECWhirlObject",         "ECDotCircleObject",      "ECCogwheelObject",
    "ECRegularConvexObject", "ECCloudObject",   "ECCrownObject",         "ECWaveObject"};

// Every value of the kind's own at the top of its range: the most lobes, teeth, points and rings.
ECRef<ECBaseShapeObject> heaviest(const QString& className) {
  // The lookup needs the classes to be registered, which initTestCase does before the first row
  // runs.
  auto shape = std::dynamic_pointer_cast<ECBaseShapeObject>(ECClassInfo::named(className)->create());
  for (const ECPropertyDescriptor* d : shape->classInfo().allProperties()) {
    // Properties that the base class also has keep their defaults, and read-only ones cannot be
    // set.
    if (ECBaseShapeObject::staticClassInfo().property(d->key) || !d->isWritable()) continue;
    if (d->type.id() == QMetaType::Int || d->type.id() == QMetaType::Double) {
      // A number without a declared maximum keeps its default, and so does a boolean, which the
      // type test above leaves out.
      if (d->options.maxValue) shape->setValueForKey(d->key, *d->options.maxValue);
    }
  }
  return shape;
}

// Control points are looked at too, since each is an element of its own. A bounded element count
// says nothing about NaN or infinity; an empty path passes.
bool finite(const QPainterPath& path) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) return false;
  }
  return true;
}
}  // namespace

class TestShapeExtremes : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void boundedAtExtremes_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("mode");  // 0 filled, 1 outline, 2 dashed outline
    // The thin sides are 0.001 and not 0, so no frame is empty while the aspect still becomes
    // extreme: 1e7 by 1 is ten million to one.
    const QList<QPair<const char*, QSizeF>> sizes = {{"wide and flat", {ECLimits::maxCanvasSide, 0.001}},
                                                     {"tall and thin", {0.001, ECLimits::maxCanvasSide}},
                                                     {"largest", {ECLimits::maxCanvasSide, ECLimits::maxCanvasSide}},
                                                     {"tiny", {0.001, 0.001}},
                                                     {"past the canvas", {1e7, 1}}};
    for (const QString& k : kinds) {
      for (const auto& s : sizes) {
        for (int mode = 0; mode < 3; ++mode) {
          const char* modeName = mode == 0 ? "filled" : mode == 1 ? "outline" : "dashed";
          QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(k, QLatin1String(s.first), QLatin1String(modeName)))) << k << s.second << mode;
        }
      }
    }
  }
  void boundedAtExtremes() {
    QFETCH(QString, className);
    QFETCH(QSizeF, size);
    QFETCH(int, mode);
    // The canvas stays at 256 x 256 while the shape's frame goes far beyond it. At four bytes a
    // pixel such a picture needs 256 KiB, so a large request can only come from handling the
    // shape.
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(256, 256));
    auto shape = heaviest(className);
    container->addObject(shape);
    shape->setFrame(QRectF(QPointF(0, 0), size));
    shape->addFilter(std::make_shared<ECFillWithColorFilter>());
    // Kinds that are stroked by nature skip the switch, so modes 0 and 1 set them up alike.
    if (mode >= 1 && !shape->isStrokeKind()) shape->setDrawsOutline(true);
    if (mode == 2) {
      auto dash = std::make_shared<ECLineDashDescriptor>();
      // One on and one off means more dashes the longer the border is, and the element bound has
      // to hold against that growth as well.
      dash->setDashLengths({1, 1});
      shape->setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(dash));
    }
    const QPainterPath outline = shape->localOutlinePath();
    QVERIFY2(outline.elementCount() <= ECLimits::maxOutlineElements, qPrintable(QString::number(outline.elementCount())));
    QVERIFY(finite(outline));
    QVERIFY(shape->strokeCentrePath().elementCount() <= ECLimits::maxOutlineElements);
    // Drawing runs under the limit set in main, so a request for too much memory fails here
    // instead of being met.
    const auto image = ECCompositor::imageFromObjectsContainer(container, QSizeF(256, 256), 1, 1, true, false);
    QVERIFY(image);
    container->teardown();
  }

  // The looped rectangle that once asked for an allocation of gigabytes: flattened by resizing its group.
  void squashedThroughAGroup() {
    auto container = std::make_shared<ECObjectsContainer>();
    auto group = std::make_shared<ECGroupObject>();
    auto loops = heaviest(QStringLiteral("ECLoopedRectObject"));
    loops->setFrame(QRectF(0, 0, 100, 100));
    group->addSubObject(loops);
    container->addObject(group);
    // The rectangle fills its group, so it takes over the group's whole new size: 100 x 100
    // becomes the flat size compared below.
    group->setSize(QSizeF(ECLimits::maxCanvasSide, 0.001));
    QCOMPARE(loops->size(), QSizeF(ECLimits::maxCanvasSide, 0.001));
    QVERIFY(loops->localOutlinePath().elementCount() <= ECLimits::maxOutlineElements);
    container->teardown();
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
#ifndef EMBLORA_SANITIZED
  // What a desktop gives a thumbnailer: every case must draw in it.
  const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
  // Soft and hard limit are both 2^30 = 1,073,741,824 bytes. They are set before the application
  // exists, so what Qt maps at its start counts towards them too.
  setrlimit(RLIMIT_AS, &limit);
#else
  qInfo("Under the sanitizers the address space is not limited: their shadow memory needs terabytes of it.");
#endif
  QGuiApplication app(argc, argv);
  TestShapeExtremes test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_extremes.moc"
