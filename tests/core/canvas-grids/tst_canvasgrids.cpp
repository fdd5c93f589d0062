// Grids, guides and snapping settings on the container: archived, copied, remembered per grid class,
// drawn on the canvas and snapped to.

#include "CanvasFixture.h"
#include "ECBaseSmartGrid.h"
#include "ECObjectsContainerRulerGuide.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
// Returns a guide that belongs to no container yet. With horizontal true the position is an x
// value, limited by the canvas width; with false it is a y value.
ECRef<ECObjectsContainerRulerGuide> guide(bool horizontal, double position) {
  auto g = std::make_shared<ECObjectsContainerRulerGuide>();
  g->setIsHorizontal(horizontal);
  g->setPosition(position);
  return g;
}

// The image is cleared first because a new QImage holds undefined pixels, and the tests compare
// single pixels between two renders.
QImage render(ECCanvasRootLayer& layer) {
  QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  layer.paint(p, QRectF(0, 0, 800, 600));
  return image;
}
}  // namespace

// Qt Test calls each slot once, or once per row where a _data slot fills a table. The tests share
// no fixture: each builds the container, document or grid it needs.
class TestCanvasGrids : public QObject {
  Q_OBJECT
 private slots:
  void archiveKeepsGuidesGridsAndSnapping();
  void gridForClassBringsBackSettings();
  void copiesCarryGuidesAndGrids();
  void guidesClampToTheCanvas_data();
  void guidesClampToTheCanvas();
  void nearestGridPoint_data();
  void nearestGridPoint();
  void gridIsDrawnBelowOrAboveObjects();
  void tilesDraw();
};

// Writes a document and reads it back. The radial grid is replaced by the square one before
// archiving, so the test covers both the current grid and the one the container merely remembers
// for its class.
void TestCanvasGrids::archiveKeepsGuidesGridsAndSnapping() {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto* c = document->objectsContainer();
  c->addRulerGuide(guide(true, 120));
  c->addRulerGuide(guide(false, 80));
  auto radial = std::make_shared<ECRadialSmartGrid>();
  radial->setNumberOfRays(8);
  radial->setFloatsAboveObjects(true);
  // Made current first, then displaced by the square grid. Its 8 rays can come back solely through
  // the grids remembered per class.
  c->setGrid(radial);
  auto square = std::make_shared<ECSquareSmartGrid>();
  square->setSpacing(32);
  c->setGrid(square);
  c->setSnapsToObjects(false);
  c->setSnappingDistance(10);
  ECError error;
  const QByteArray data = ECDocument::archiveDocument(document.get(), &error);
  // An empty result means that archiving failed, with the reason in error.
  QVERIFY2(!data.isEmpty(), qPrintable(error.localizedDescription));
  auto read = ECDocument::unarchiveDocumentWithData(data, &error);
  QVERIFY2(read, qPrintable(error.localizedDescription));
  auto* r = read->objectsContainer();
  QCOMPARE(r->rulerGuides().size(), 2);
  QVERIFY(r->rulerGuides()[0]->isHorizontal());
  QCOMPARE(r->rulerGuides()[0]->position(), 120.0);
  QCOMPARE(r->rulerGuides()[1]->position(), 80.0);
  // The guide must point to the container that was read, not to the one it was archived from.
  QCOMPARE(r->rulerGuides()[0]->objectsContainer(), r);
  // The cast also checks the class: a grid read back as another type gives null.
  auto g = std::dynamic_pointer_cast<ECSquareSmartGrid>(r->grid());
  QVERIFY(g);
  QCOMPARE(g->spacing(), 32.0);
  auto rememberedRadial = std::dynamic_pointer_cast<ECRadialSmartGrid>(r->gridForClass(ECRadialSmartGrid::staticClassInfo()));
  QVERIFY(rememberedRadial);
  QCOMPARE(rememberedRadial->numberOfRays(), 8);
  QVERIFY(rememberedRadial->floatsAboveObjects());
  QVERIFY(!r->snapsToObjects());
  // Not touched above, so switching off snapping to objects must not have carried over to the
  // grid.
  QVERIFY(r->snapsToGrid());
  QCOMPARE(r->snappingDistance(), 10.0);
}

// The container keeps one grid for each class it has used. Going back to a class gives the same
// object with its settings, and the observer sees each choice once, including the choice of no
// grid.
void TestCanvasGrids::gridForClassBringsBackSettings() {
  CanvasFixture f;
  QVERIFY(!f.container->grid());
  // No square grid has been chosen yet, so there is none to remember and the answer is null.
  QVERIFY(!f.container->gridForClass(ECSquareSmartGrid::staticClassInfo()));
  QList<QString> announced;
  f.container->addObserver(QStringLiteral("grid"), [&](ECObject*, const QString&, const QVariant&, const QVariant& v) {
    auto g = ecObjectFromVariant<ECBaseSmartGrid>(v);
    announced << (g ? g->className() : QStringLiteral("none"));
  });
  // Each choice is one step, as the grid widget makes it.
  auto choose = [&](const ECRef<ECBaseSmartGrid>& g) {
    ECUndoGroupGuard group(&f.undo);
    f.container->setGrid(g);
  };
  auto square = std::make_shared<ECSquareSmartGrid>();
  choose(square);
  {
    ECUndoGroupGuard group(&f.undo);
    // In a group of its own, so that it is a separate step from the choices around it.
    square->setSpacing(30);  // undoable like any setting of the document
  }
  choose(std::make_shared<ECIsometricSmartGrid>());
  QCOMPARE(f.container->grid()->className(), QStringLiteral("ECIsometricSmartGrid"));
  // Choosing the square type again: the same grid, settings kept.
  choose(f.container->gridForClass(ECSquareSmartGrid::staticClassInfo()));
  // Compares the pointers: the remembered object itself returns, not a fresh grid with equal
  // settings.
  QCOMPARE(f.container->grid(), ECRef<ECBaseSmartGrid>(square));
  QCOMPARE(square->spacing(), 30.0);
  choose(nullptr);
  QVERIFY(!f.container->grid());
  QCOMPARE(announced, (QList<QString>{"ECSquareSmartGrid", "ECIsometricSmartGrid", "ECSquareSmartGrid", "none"}));
  // Undo goes back through the choices.
  f.undo.undo();
  // Undo takes back the last choice alone, the one of no grid, so the square grid is current
  // again.
  QCOMPARE(f.container->grid(), ECRef<ECBaseSmartGrid>(square));
}

// A copied container needs guides and grid of its own: equal values in different objects. If they
// were shared, editing the copy would change the original too.
void TestCanvasGrids::copiesCarryGuidesAndGrids() {
  ECObjectsContainer c;
  c.addRulerGuide(guide(true, 10));
  auto grid = std::make_shared<ECGoldenRatioSmartGrid>();
  grid->setLevels(3);
  c.setGrid(grid);
  const auto copy = c.copyContainer();
  QCOMPARE(copy->rulerGuides().size(), 1);
  QVERIFY(copy->rulerGuides().first() != c.rulerGuides().first());
  // The copied guide has to refer to the copy, since a guide's container sets its limits.
  QCOMPARE(copy->rulerGuides().first()->objectsContainer(), copy.get());
  auto copiedGrid = std::dynamic_pointer_cast<ECGoldenRatioSmartGrid>(copy->grid());
  QVERIFY(copiedGrid);
  QVERIFY(copiedGrid != grid);
  QCOMPARE(copiedGrid->levels(), 3);
}

// The canvas is 500 × 400. An x guide is held between 0 and 500, a y guide between 0 and 400, and
// a position that is not a number becomes 0.
void TestCanvasGrids::guidesClampToTheCanvas_data() {
  QTest::addColumn<bool>("horizontal");
  QTest::addColumn<double>("position");
  QTest::addColumn<double>("expected");
  QTest::newRow("x inside") << true << 120.0 << 120.0;
  QTest::newRow("x past the width") << true << 900.0 << 500.0;
  QTest::newRow("y past the height") << false << 450.0 << 400.0;
  QTest::newRow("negative") << false << -5.0 << 0.0;
  QTest::newRow("not a number") << true << std::nan("") << 0.0;
}

void TestCanvasGrids::guidesClampToTheCanvas() {
  QFETCH(bool, horizontal);
  QFETCH(double, position);
  QFETCH(double, expected);
  CanvasFixture f;  // 500 × 400
  auto g = guide(horizontal, 0);
  // Added before the position is set: the guide needs its container to know the canvas size it is
  // limited to.
  f.container->addRulerGuide(g);
  g->setPosition(position);
  QCOMPARE(g->position(), expected);
}

void TestCanvasGrids::nearestGridPoint_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QPointF>("point");
  QTest::addColumn<QPointF>("expected");
  QTest::newRow("square with subdivisions") << "square" << QPointF(13, 27) << QPointF(10, 30);
  // Columns are 20 · cos 30° ≈ 17.32 apart, and odd ones are shifted down by half a step. x 18 is
  // nearest to the first column, whose points lie at y 10, 30 and so on, so y 3 goes to 10.
  QTest::newRow("isometric odd column") << "isometric" << QPointF(18, 3) << QPointF(20 * std::cos(M_PI / 6), 10);
  // The second column, at about 34.64, is not shifted: its points lie at 0, 20 and so on, and y 3
  // goes to 0.
  QTest::newRow("isometric even column") << "isometric" << QPointF(36, 3) << QPointF(40 * std::cos(M_PI / 6), 0);
  // The ray along y 100 is 2 away, while the ring of radius 40 is almost 3 away from a point at
  // radius 37.05. The ray wins and x stays at 137.
  QTest::newRow("radial ray") << "radial" << QPointF(137, 102) << QPointF(137, 100);
  // The point is about 42.43 from the centre (100, 100) and 30 from the nearest ray, so it moves
  // along its own direction to the ring of radius 40, near (128.28, 128.28).
  QTest::newRow("radial ring") << "radial" << QPointF(130, 130) << QPointF(100 + 40 / std::sqrt(2.0), 100 + 40 / std::sqrt(2.0));
  // One level divides the canvas at about 38.2 and 61.8 in each direction: 40 goes to the first
  // and 60 to the second.
  QTest::newRow("golden") << "golden" << QPointF(40, 60) << QPointF(100 * (1 - 0.6180339887498949), 100 * 0.6180339887498949);
}

void TestCanvasGrids::nearestGridPoint() {
  QFETCH(QString, kind);
  QFETCH(QPointF, point);
  QFETCH(QPointF, expected);
  ECRef<ECBaseSmartGrid> grid;
  QSizeF canvas(100, 100);
  if (kind == "square") {
    grid = std::make_shared<ECSquareSmartGrid>();
    grid->setSubdivisions(2);
  }
  if (kind == "isometric") grid = std::make_shared<ECIsometricSmartGrid>();
  if (kind == "radial") {
    auto r = std::make_shared<ECRadialSmartGrid>();
    r->setNumberOfRays(4);
    grid = r;
    // The larger canvas puts the radial grid's centre at (100, 100), which the expected points
    // rely on.
    canvas = QSizeF(200, 200);
  }
  if (kind == "golden") {
    auto g = std::make_shared<ECGoldenRatioSmartGrid>();
    g->setLevels(1);
    grid = g;
  }
  const QPointF got = grid->nearestGridPoint(point, canvas);
  // Measures the distance between the two points, so the tolerance covers both coordinates
  // together.
  QVERIFY2(std::hypot(got.x() - expected.x(), got.y() - expected.y()) < 1e-6,
           qPrintable(QStringLiteral("%1,%2").arg(got.x()).arg(got.y())));
}

void TestCanvasGrids::gridIsDrawnBelowOrAboveObjects() {
  CanvasFixture f;
  f.addRect({0, 0, 200, 200});
  const QImage plain = render(f.layer);
  auto grid = std::make_shared<ECSquareSmartGrid>();
  grid->setSpacing(50);
  // An opaque red line is sure to stand out from what was painted there before.
  grid->setOpacity(1);
  grid->setColor(Qt::red);
  f.container->setGrid(grid);
  // A grid line over empty canvas (x 300), and one that passes through the object (x 100).
  const QPoint empty = f.view({300, 300}).toPoint();
  const QPoint covered = f.view({100, 150}).toPoint() + QPoint(0, 0);
  QImage below = render(f.layer);
  QVERIFY(below.pixel(empty) != plain.pixel(empty));
  QCOMPARE(below.pixel(covered), plain.pixel(covered));  // the object hides it
  grid->setFloatsAboveObjects(true);
  QImage above = render(f.layer);
  QVERIFY(above.pixel(covered) != plain.pixel(covered));
}

// Each grid class on offer must be creatable from its class info, have a title, and paint a
// visible preview. A new class joins the check as soon as it is in the list.
void TestCanvasGrids::tilesDraw() {
  const QImage none = ECBaseSmartGrid::noGridImage(QSizeF(40, 40), 2);
  // A size of 40 at scale 2 gives 80 pixels a side.
  QCOMPARE(none.size(), QSize(80, 80));
  for (const ECClassInfo* cls : ECBaseSmartGrid::availableSmartGridClasses()) {
    auto grid = std::dynamic_pointer_cast<ECBaseSmartGrid>(cls->create());
    QVERIFY(grid);
    QVERIFY(!ECBaseSmartGrid::title(*cls).isEmpty());
    grid->setOpacity(1);
    const QImage tile = grid->generatePreviewImageWithSize(QSizeF(40, 40), 2);
    QCOMPARE(tile.size(), QSize(80, 80));
    QImage blank(tile.size(), tile.format());
    blank.fill(Qt::white);
    // The blank image gets the same size, format and pixel ratio as the tile, so the two differ in
    // nothing but what was drawn.
    blank.setDevicePixelRatio(2);
    // The tile has 80 × 80 = 6400 pixels, so more than 32 of them must differ from plain white.
    QVERIFY2(EmbloraTest::differingPixelShare(tile, blank, 8) > 0.005, qPrintable(cls->name()));
  }
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestCanvasGrids t;
  // qExec returns the number of failed tests, so the process exits with 0 when all of them pass.
  return QTest::qExec(&t, argc, argv);
}
#include "tst_canvasgrids.moc"
