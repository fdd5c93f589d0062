// The generated-pattern fill: motifs in staggered rows from the object's corner, clipped to its outline,
// a chosen motif replacing the default, refusal of unusable motifs, bounded work and archive round trips.
#include "ECArchiveCoder.h"
#include "ECCompositor.h"
#include "ECEllipseObject.h"
#include "ECGeneratedPattern.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECRenderPlanner.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QtTest>

// Checks the generated-pattern fill in two ways: by rendering a shape and sampling single pixels,
// and by calling ECGeneratedPattern directly. The pixel tests get a black-patterned shape from
// shapeWithPattern, turn it into an image with render and read it with inked. They change the
// motif through the fill handed back to them. The last test takes such a fill through undo, redo
// and a JSON round trip. The metatype declaration lets a QPainterPath be a column of the motif
// table.
Q_DECLARE_METATYPE(QPainterPath)

namespace {
// The filter comes back through fill so that a test can change its pattern afterwards. The
// container is only passed to the constructor; adding the shape to it is left to the caller.
template <class T> ECRef<T> shapeWithPattern(const QRectF& frame, ECRef<ECFillWithGeneratedPatternFilter>* fill,
                                             ECObjectsContainer* container = nullptr) {
  auto shape = std::make_shared<T>(container);
  shape->setFrame(frame);
  auto f = std::make_shared<ECFillWithGeneratedPatternFilter>();
  f->generatedPattern()->setMotifSize(20);
  f->generatedPattern()->setSpacing(1);  // cells of 40
  f->generatedPattern()->setColor(Qt::black);
  shape->addFilter(f);
  *fill = f;
  return shape;
}

// One pixel per unit, as the image takes the area's own size. With an area starting at (0, 0),
// canvas points can be used as pixel positions, which inked relies on.
QImage render(const ECBaseObjectRef& object, const QRectF& area) {
  ECRenderSettings settings;
  const auto planes = ECCompositor::planesForObjects({object}, settings, false);
  return ECCompositor::renderPlanes(planes, area, area.size().toSize(), Qt::white, false);
}

bool inked(const QImage& image, QPointF p) { return qGray(image.pixel(p.toPoint())) < 100; }

QPainterPath square() {
  QPainterPath p;
  p.addRect(0, 0, 10, 10);
  return p;
}
}  // namespace

class TestGeneratedPattern : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void motifsInStaggeredRows() {
    ECRef<ECFillWithGeneratedPatternFilter> fill;
    auto rect = shapeWithPattern<ECRectObject>(QRectF(10, 10, 200, 200), &fill);
    const QImage image = render(rect, QRectF(0, 0, 220, 220));
    // Row 0: motifs centred at 20, 60, … from the corner; row 1 shifted by half a cell.
    QVERIFY(inked(image, QPointF(30, 30)));
    QVERIFY(!inked(image, QPointF(50, 30)));
    QVERIFY(inked(image, QPointF(50, 70)));
    QVERIFY(!inked(image, QPointF(30, 70)));
    // Moving the object moves the pattern with it.
    rect->moveByDelta(QPointF(20, 0));
    // The corner is now at (30, 10), so the first motif is centred on (50, 30), the gap checked
    // above.
    const QImage moved = render(rect, QRectF(0, 0, 240, 220));
    QVERIFY(inked(moved, QPointF(50, 30)));
    // Stays vector: one path plane, no raster.
    QVERIFY(!fill->drawsRasterPlanes());
  }

  void clippedToTheOutline() {
    ECRef<ECFillWithGeneratedPatternFilter> fill;
    auto ellipse = shapeWithPattern<ECEllipseObject>(QRectF(0, 0, 200, 200), &fill);
    fill->generatedPattern()->setSpacing(0);
    fill->generatedPattern()->setPathRef(square());  // squares of 20 side by side cover everything
    const QImage image = render(ellipse, QRectF(0, 0, 200, 200));
    QVERIFY(inked(image, QPointF(100, 100)));
    // (8, 8) is about 130 from the centre and the radius is 100, yet a square tile lies there, so
    // only clipping keeps it white.
    QVERIFY(!inked(image, QPointF(8, 8)));  // outside the ellipse, inside its bounds
  }

  void chosenMotifReplacesTheStar() {
    ECRef<ECFillWithGeneratedPatternFilter> fill;
    auto rect = shapeWithPattern<ECRectObject>(QRectF(0, 0, 200, 200), &fill);
    // (12, 12) lies in the cell's square, outside the star's points.
    QVERIFY(!inked(render(rect, QRectF(0, 0, 200, 200)), QPointF(12, 12)));
    fill->generatedPattern()->setPathRef(square());
    // With cells of 40 and a motif of 20, the square spans 10 to 30 in the first cell, which takes
    // in (12, 12).
    QVERIFY(inked(render(rect, QRectF(0, 0, 200, 200)), QPointF(12, 12)));
  }

  void unusableMotifsAreIgnored_data() {
    QTest::addColumn<QPainterPath>("motif");
    QTest::newRow("empty") << QPainterPath();
    QPainterPath point;
    point.moveTo(3, 3);
    point.lineTo(3, 3);
    QTest::newRow("a single point") << point;
    QPainterPath huge;
    huge.moveTo(0, 0);
    // 30001 elements within a box of only 99 by 299, so the count alone makes this motif unusable.
    for (int i = 0; i < 30000; ++i) huge.lineTo(i % 100, i / 100);
    QTest::newRow("too many elements") << huge;
    QPainterPath far;
    // An ordinary size of 5 by 5; only its position is out of reach.
    far.addRect(1e9, 1e9, 5, 5);
    QTest::newRow("far away") << far;
  }
  void unusableMotifsAreIgnored() {
    QFETCH(QPainterPath, motif);
    ECGeneratedPattern pattern;
    // Starting from a known motif shows that a refused one leaves the previous path in place and
    // does not reset it to the default.
    pattern.setPathRef(square());
    pattern.setPathRef(motif);
    QCOMPARE(pattern.pathRef(), square());
  }

  void workIsBounded() {
    ECGeneratedPattern pattern;
    pattern.setMotifSize(2);
    pattern.setSpacing(0);
    // Cells of 2 would need 8000 by 8000, or 64 million, motifs here. The limit must be kept
    // without leaving part of the area bare, hence the check of the bounds.
    const QPainterPath tiles = pattern.tiledPath(QRectF(0, 0, 16000, 16000), QPointF());
    QVERIFY(tiles.elementCount() < 700000);
    QVERIFY(tiles.boundingRect().contains(QRectF(0, 0, 16000, 16000)));  // still covers the area
  }

  void undoableAndArchived() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    ECRef<ECFillWithGeneratedPatternFilter> fill;
    auto rect = shapeWithPattern<ECRectObject>(QRectF(0, 0, 100, 100), &fill, container.get());
    container->addObject(rect);
    // Drops the steps recorded while setting up, so that the single undo below can only concern
    // the motif.
    undo.removeAllActions();
    {
      ECUndoGroupGuard group(&undo);
      fill->generatedPattern()->setPathRef(square());
    }
    QCOMPARE(fill->generatedPattern()->pathRef(), square());
    undo.undo();
    // An empty pathRef stands for the default star. Undo has to get back to it although setPathRef
    // refuses an empty path.
    QVERIFY(fill->generatedPattern()->pathRef().isEmpty());
    undo.redo();

    ECArchiveWriter writer;
    const QByteArray json = QJsonDocument(writer.encodeObject(*rect)).toJson();
    // The resource entries are read after encodeObject has run, so they include what encoding this
    // object added.
    ECArchiveReader reader(writer.resourceEntries());
    auto back = std::dynamic_pointer_cast<ECRectObject>(
        reader.decodeObject(QJsonDocument::fromJson(json).object(), ECBaseObject::staticClassInfo()));
    QVERIFY(back && !reader.failed());
    auto backFill = std::dynamic_pointer_cast<ECFillWithGeneratedPatternFilter>(back->typedFilters().first());
    QVERIFY(backFill);
    QCOMPARE(backFill->generatedPattern()->pathRef().boundingRect(), square().boundingRect());
    QCOMPARE(backFill->generatedPattern()->motifSize(), 20.0);

    // The inspector's entry hands the motif itself to the clip-art mode.
    bool found = false;
    for (const QVariant& v : fill->propertyEditDictionaries()) {
      const QVariantMap d = v.toMap();
      if (d.value(QStringLiteral("PropertyEditorClassName")) != QStringLiteral("EnterSingleObjectsToolsModeValueEditor")) continue;
      // Compares references, so an equal copy of the pattern would not pass: edits must reach the
      // pattern the fill draws with.
      found = d.value(QStringLiteral("ObjectForToolsMode")).value<ECObjectRef>() == fill->generatedPattern();
    }
    QVERIFY(found);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // Has to be set before the QGuiApplication is built, because that is when Qt picks its platform
  // plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestGeneratedPattern t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_generated.moc"
