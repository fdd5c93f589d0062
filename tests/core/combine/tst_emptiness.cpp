// Whether a group's combination covers anything, through the compositor's representation of the group.
#include "ECCompositor.h"
#include "ECEllipseObject.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// Kinds other than "ellipse" give a rectangle. The mode is stored on the member itself and says
// how it joins the members below it in the group.
ECBaseObjectRef shape(const QString& kind, const QRectF& frame, int mode) {
  ECBaseObjectRef object;
  if (kind == QLatin1String("ellipse")) object = std::make_shared<ECEllipseObject>();
  else object = std::make_shared<ECRectObject>();
  object->setFrame(frame);
  object->setEnclosingGroupObjectCombineMode(mode);
  return object;
}

// A missing descriptor and a descriptor with an empty path mean different things: the first says
// there was nothing to combine, the second that the combination covers nothing.
struct Combined {
  std::optional<ECPathDescriptor> descriptor;
  int planeCount = 0;
};

// Puts the members, lowest first, into a group in a container of its own, lets the compositor
// build its representations, and joins the planes found for the group into one path. The result
// holds values, so it can be read after the container has been torn down.
Combined combineInTemporaryContainer(const ECBaseObjectList& members) {
  auto group = std::make_shared<ECGroupObject>();
  for (const auto& m : members) group->addSubObject(m);
  auto container = std::make_shared<ECObjectsContainer>();
  container->addNewlyCreatedObject(group);
  ECCompositor compositor(container);
  // The representations have to be built before the lookup below can find the group.
  compositor.rebuildAndRenderObjectRepresentations();
  Combined result;
  const auto representation = compositor.findObjectRepresentationForObject(group.get());
  if (!representation) return result;
  const auto planes = representation->allOrderedPlanesAndSubPlanesMatchingTypeFlags(0, true, false);
  // The tests use this count to tell which members took part before they look at the path.
  result.planeCount = int(planes.size());
  result.descriptor = ECCompositor::combinePlanesInPathDescriptor(planes, true, false, true, true, 1.0);
  container->teardown();
  return result;
}
}  // namespace

class TestCombineEmptiness : public QObject {
  Q_OBJECT
 private slots:
  // The lower shape is always added; the mode belongs to the upper one. Rows with "ellipse" put
  // the same questions to curves.
  void emptiness_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRectF>("below");
    QTest::addColumn<QRectF>("above");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("empty");
    const QRectF a(0, 0, 100, 100);
    QTest::newRow("overlapping add") << "rect" << a << QRectF(50, 50, 100, 100) << int(ECCombineAdd) << false;
    QTest::newRow("disjoint add") << "rect" << a << QRectF(200, 0, 10, 10) << int(ECCombineAdd) << false;
    QTest::newRow("disjoint intersect") << "rect" << a << QRectF(200, 0, 10, 10) << int(ECCombineIntersect) << true;
    QTest::newRow("disjoint intersect, curves") << "ellipse" << a << QRectF(150, 150, 40, 40) << int(ECCombineIntersect) << true;
    QTest::newRow("overlapping intersect") << "ellipse" << a << QRectF(50, 0, 100, 100) << int(ECCombineIntersect) << false;
    // The upper rectangle reaches from −10 to 110 on both axes and so covers the lower one with a
    // margin on each side.
    QTest::newRow("covering subtract") << "rect" << a << QRectF(-10, -10, 120, 120) << int(ECCombineSubtract) << true;
    // Both outlines are the same curves, so no sliver may remain along the edge: the path must be
    // empty, not merely small.
    QTest::newRow("identical subtract") << "ellipse" << a << a << int(ECCombineSubtract) << true;
    QTest::newRow("partial subtract") << "ellipse" << a << QRectF(50, 0, 100, 100) << int(ECCombineSubtract) << false;
    QTest::newRow("disjoint subtract") << "rect" << a << QRectF(200, 0, 10, 10) << int(ECCombineSubtract) << false;
    // Where both shapes cover, exclusion removes, so two equal ones cancel each other out.
    QTest::newRow("identical exclude") << "rect" << a << a << int(ECCombineExclude) << true;
    QTest::newRow("overlapping exclude") << "ellipse" << a << QRectF(50, 0, 100, 100) << int(ECCombineExclude) << false;
  }
  void emptiness() {
    QFETCH(QString, kind);
    QFETCH(QRectF, below);
    QFETCH(QRectF, above);
    QFETCH(int, mode);
    QFETCH(bool, empty);
    const auto combined = combineInTemporaryContainer({shape(kind, below, ECCombineAdd), shape(kind, above, mode)});
    // Both shapes must have given a plane. Without this check an empty path could come from a
    // shape that was left out.
    QCOMPARE(combined.planeCount, 2);
    // A descriptor is expected even when the combination is empty; emptiness shows in its path.
    QVERIFY(combined.descriptor);
    QCOMPARE(combined.descriptor->pathRef.isEmpty(), empty);
  }

  void firstPlaneStartsWhateverItsMode() {
    // Nothing lies below the first member, so its subtract mode must not empty the result.
    const auto combined = combineInTemporaryContainer({shape("rect", QRectF(0, 0, 10, 10), ECCombineSubtract)});
    // This is the one-member case: there must be a descriptor, and its path must be that of the
    // rectangle.
    QVERIFY(combined.descriptor);
    QVERIFY(!combined.descriptor->pathRef.isEmpty());
  }

  void hiddenMembersAndNesting() {
    // A hidden member takes no part; a nested group takes part as its combined outline with its own mode.
    auto hidden = shape("rect", QRectF(0, 0, 100, 100), ECCombineSubtract);
    // The hidden rectangle is as large as the one below it and set to subtract. If it took part,
    // the result would be empty and the count would be 2.
    hidden->setEnabled(false);
    auto inner = std::make_shared<ECGroupObject>();
    inner->addSubObject(shape("rect", QRectF(300, 0, 10, 10), ECCombineAdd));
    inner->addSubObject(shape("rect", QRectF(400, 0, 10, 10), ECCombineAdd));
    // The inner group covers 300 to 310 and 400 to 410, the outer rectangle 0 to 100. Intersecting
    // them leaves nothing, whereas members joined singly in their own add mode would have left
    // three rectangles.
    inner->setEnclosingGroupObjectCombineMode(ECCombineIntersect);
    auto kept = combineInTemporaryContainer({shape("rect", QRectF(0, 0, 100, 100), ECCombineAdd), hidden});
    QCOMPARE(kept.planeCount, 1);
    QVERIFY(!kept.descriptor->pathRef.isEmpty());
    auto nested = combineInTemporaryContainer({shape("rect", QRectF(0, 0, 100, 100), ECCombineAdd), inner});
    // The nested group counts as one plane, not as its two members.
    QCOMPARE(nested.planeCount, 2);
    QVERIFY(nested.descriptor->pathRef.isEmpty());
  }

  void objectsOutsideTheContainerHaveNoRepresentation() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECCompositor compositor(container);
    // A complete object that was never added to the container, so the compositor has nothing for
    // it; a null pointer gets the same answer.
    auto stray = shape("rect", QRectF(0, 0, 10, 10), ECCombineAdd);
    QVERIFY(!compositor.findObjectRepresentationForObject(stray.get()));
    QVERIFY(!compositor.findObjectRepresentationForObject(nullptr));
    // An empty list of planes gives no descriptor at all, rather than one with an empty path.
    QVERIFY(!ECCompositor::combinePlanesInPathDescriptor({}, true, false, true, true, 1.0));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  // Done once, before the first test creates objects.
  ECRegisterCoreClasses();
  TestCombineEmptiness t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_emptiness.moc"
