// The segmentation mask generator on a small fixture: a dark square with a white hole, a light grey strip at
// the top, on white. The wand follows superpixels, brush and shapes cover their areas, whole-mask operations
// move the edge, its own undo steps and preview mode restore exactly, and nothing leaves the image.
#include "ECImageSegmentationMaskGenerator.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QtTest>
#include <cmath>
#include <set>

namespace {
// The sides differ, so a mix-up of x and y shows in the results. The mask has 200 * 160 = 32000
// pixels, the number the full-coverage cases below expect.
constexpr int kW = 200, kH = 160;
// QRect leaves out its far edge when built from a size: the square takes x 60 to 139 and y 40 to
// 119, the hole x 90 to 109 and y 70 to 89. Several tests rest on the edge lying at x = 60.
const QRect kShape(60, 40, 80, 80);
const QRect kHole(90, 70, 20, 20);
const QRect kStrip(0, 0, kW, 12);

// The order of the fills matters, since the hole is painted over the dark square. Edges lie on
// whole pixels and nothing is smoothed, so a pixel has exactly one of the three colours and
// isWhite can tell which by geometry alone.
QImage fixture() {
  QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(kStrip, QColor(220, 220, 220));
  p.fillRect(kShape, QColor(30, 30, 60));
  p.fillRect(kHole, Qt::white);
  return image;
}

// Repeats the geometry that fixture() paints, hole included, and has to be changed together with
// it. The pixel tests take it as the expected answer instead of reading the image back.
bool isWhite(int x, int y) { return !kStrip.contains(x, y) && (!kShape.contains(x, y) || kHole.contains(x, y)); }

// Keeps the delegate calls in the order they come in, so a test can check afterwards that progress
// never falls and that the changed rectangles stay inside the image.
struct Recorder : ECImageSegmentationGeneratorDelegate {
  QList<QRect> rects;
  QList<double> progress;
  void imageSegmentationGeneratorDidUpdateResult(ECImageSegmentationMaskGenerator*, const QRect& changed) override {
    rects << changed;
  }
  void imageSegmentationGeneratorRenderProgressChangedTo(ECImageSegmentationMaskGenerator*, double p) override {
    progress << p;
  }
};

// A generator that is ready for its tools. The recorder is declared first and therefore destroyed
// last, so the delegate pointer held by the generator stays valid until the generator is gone.
struct Prepared {
  Recorder recorder;
  std::unique_ptr<ECImageSegmentationMaskGenerator> generator;
  explicit Prepared(const QImage& image = fixture(), const std::optional<ECImageDescriptor>& mask = std::nullopt) {
    generator = std::make_unique<ECImageSegmentationMaskGenerator>(ECImageDescriptor(image), mask, 3);
    generator->setDelegate(&recorder);
    bool done = false;
    generator->startWithCompletionBlock([&done] { done = true; });
    // qWaitFor runs the event loop while it waits, which lets queued callbacks arrive. Giving up
    // must end the process: the callback holds a reference to the local done, which would dangle
    // if the constructor simply returned.
    if (!QTest::qWaitFor([&] { return done; }, 120000)) qFatal("preparation never completed");
  }
  // A null mask image stands for a fully opaque mask, so it reads as 255. Otherwise a pixel is one
  // byte, 0 for transparent and 255 for opaque. The caller keeps x and y inside the image.
  int at(int x, int y) const {
    const QImage& m = generator->maskImage();
    return m.isNull() ? 255 : m.constScanLine(y)[x];
  }
  // Takes a snapshot for later comparison. The deep copy keeps it apart from whatever the
  // generator does next, and a null mask is written out as 255 everywhere, so that "no mask" and
  // "all opaque" compare as equal.
  QImage mask() const {
    if (!generator->maskImage().isNull()) return generator->maskImage().copy();
    QImage opaque(generator->imageSize(), QImage::Format_Grayscale8);
    opaque.fill(255);
    return opaque;
  }
};

// Visits the whole fixture area and adds the test's bool as 0 or 1. It uses kW and kH, so it fits
// generators made from the fixture and not those of oddImages.
int countWhere(const Prepared& p, const std::function<bool(int, int, int)>& test) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) n += test(x, y, p.at(x, y));
  return n;
}
}  // namespace

// Tests share no state: each one builds its own generators, so the undo steps and recorded calls
// it sees are its own. A slot ending in _data supplies the rows for the slot of the same name.
class TestMaskGenerator : public QObject {
  Q_OBJECT

 private slots:
  void preparationReportsProgressAndLevels() {
    Prepared p;
    QVERIFY(!p.recorder.progress.isEmpty());
    QCOMPARE(p.recorder.progress.last(), 1.0);
    // Equal neighbours are accepted, since a step of the work may report the same value twice; a
    // step backwards is not.
    for (int i = 1; i < p.recorder.progress.size(); ++i) QVERIFY(p.recorder.progress[i] >= p.recorder.progress[i - 1]);
    QCOMPARE(p.generator->detailLevels(), 3);
    // Finer levels have more, smaller regions, and every label is one connected piece.
    int previous = std::numeric_limits<int>::max();
    for (int level = 0; level < 3; ++level) {
      const ECSuperpixelLevel* l = p.generator->superpixelLevel(level);
      QVERIFY(l && l->labelCount() > 1);
      // Level 0 is the finest. The count has to fall strictly from one level to the next, and the
      // starting value of previous lets level 0 pass whatever its count is.
      QVERIFY2(l->labelCount() < previous, qPrintable(QString::number(l->labelCount())));
      previous = l->labelCount();
      std::vector<int> seen(size_t(l->labelCount()), 0);
      std::vector<int> piece(size_t(kW * kH), -1);
      int pieces = 0;
      // Flood fill over the label map: a pixel without a piece number starts a new piece, which
      // then spreads to its neighbours of equal label. The explicit stack keeps a large region
      // from using up the call stack.
      for (int i = 0; i < kW * kH; ++i) {
        if (piece[size_t(i)] >= 0) continue;
        ++seen[size_t(l->labels[size_t(i)])];
        std::vector<int> stack{i};
        piece[size_t(i)] = pieces;
        while (!stack.empty()) {
          const int j = stack.back();
          stack.pop_back();
          const int x = j % kW, y = j / kW;
          // Four neighbours, not eight: two areas of one label that meet only at a corner count as
          // two pieces.
          for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= kW || ny >= kH) continue;
            const int k = ny * kW + nx;
            // The pixel is numbered when it is pushed, not when it is popped. Otherwise several
            // neighbours could push it before its turn came.
            if (piece[size_t(k)] < 0 && l->labels[size_t(k)] == l->labels[size_t(j)])
              piece[size_t(k)] = pieces, stack.push_back(k);
          }
        }
        ++pieces;
      }
      // The total alone is not enough: one label split in two and another without pixels would
      // still add up. The loop over seen rules that out, as the counts would then be 2 and 0
      // instead of 1.
      QCOMPARE(pieces, l->labelCount());
      for (int s : seen) QCOMPARE(s, 1);
    }
  }

  void wandTakesWholeSuperpixelsAndRemoveRestores() {
    Prepared p;
    const QPointF click(52, 80);  // 8 px left of the shape's edge
    // The disc reaches x = 57 and stays clear of the dark square at x = 60. Dark pixels can
    // therefore only be lost through a superpixel that crosses the edge.
    const int radius = 5;
    p.generator->startManipulatingMaskBytes();
    p.generator->addLabelsAtPointsToMask({click}, radius, 0);
    p.generator->doneManipulatingMaskBytes(false);
    const ECSuperpixelLevel* level = p.generator->superpixelLevel(0);
    std::set<int> touched;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Distance from the click to the nearest point of the pixel's square, not to its centre.
        // Pixel 57 in row 80 starts exactly 5 away, and 25 <= 25 counts as touched; pixel 58 gives
        // 36 and does not.
        const double nx = std::clamp(click.x(), double(x), x + 1.0) - click.x(),
                     ny = std::clamp(click.y(), double(y), y + 1.0) - click.y();
        if (nx * nx + ny * ny <= radius * radius) touched.insert(level->labelAt(x, y));
      }
    // Compares in both directions: a superpixel that the disc touches is transparent to its last
    // pixel, and one that it does not touch stays wholly opaque.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) QCOMPARE(p.at(x, y), touched.count(level->labelAt(x, y)) ? 0 : 255);
    // This is 78 pixels for radius 5. The wand has to clear more than that, which a plain round
    // brush would not.
    const int discArea = int(M_PI * radius * radius);
    QVERIFY(countWhere(p, [](int, int, int v) { return v == 0; }) > discArea);
    // The shape keeps (nearly) all of its pixels: superpixels follow its edge.
    const int shapeLost =
        countWhere(p, [](int x, int y, int v) { return !isWhite(x, y) && !kStrip.contains(x, y) && v == 0; });
    // The limit is one percent of the 80 * 80 square, 64 pixels. Hole pixels are not counted as
    // lost, because isWhite is true for them.
    QVERIFY2(shapeLost <= kShape.width() * kShape.height() / 100, qPrintable(QString::number(shapeLost)));
    QVERIFY(p.generator->canUndo());

    // The same point, radius and level touch the same superpixels, so removing gives back exactly
    // what adding took. Here the call is made without the start and done pair around it.
    p.generator->removeLabelsAtPointsFromMask({click}, radius, 0);
    QCOMPARE(countWhere(p, [](int, int, int v) { return v != 255; }), 0);
    QVERIFY(p.generator->maskIsCompletelyOpaque());
  }

  void brushCoversItsCapsule() {
    Prepared p;
    const QPointF a(20, 30), b(70, 50);
    const int r = 6;
    p.generator->brushWithTargetPoint(b, a, r, true);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Coverage is measured from the pixel's centre, hence the half pixel.
        const QPointF c(x + 0.5, y + 0.5);
        const QPointF ab = b - a;
        // t is the place along the stroke nearest to the centre, held between 0 and 1 so that the
        // ends come out round. For pixel (20, 30) the product is 50 * 0.5 + 20 * 0.5 = 35, and 35
        // / 2900 is about 0.012, close to the start.
        const double t = std::clamp(QPointF::dotProduct(c - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
        const QPointF d = a + t * ab - c;
        const double dist = std::hypot(d.x(), d.y());
        // Pixels within half a pixel of the rim are left open, because rounding may put them on
        // either side. With r = 6, up to 5.5 must be transparent and from 6.5 on must be opaque.
        if (dist <= r - 0.5)
          QCOMPARE(p.at(x, y), 0);
        else if (dist >= r + 0.5)
          QCOMPARE(p.at(x, y), 255);
      }
    // Painting visible again over it gives back every pixel.
    p.generator->brushWithTargetPoint(b, a, r + 1, false);
    // Radius 7 is sure to cover up to a distance of 6.5, and the first stroke painted nothing from
    // 6.5 outwards, so no rim pixel may be left over.
    QVERIFY(p.generator->maskIsCompletelyOpaque());
  }

  void shapesCombineInThreeModes_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("inside");
    QTest::addColumn<int>("outside");
    QTest::addColumn<int>("outsideButInBox");
    for (int type = 0; type < 3; ++type) {
      const char* names[] = {"rectangle", "ellipse", "polygon"};
      // Mode 2 runs on a fully transparent mask, so what stays transparent is the outside.
      QTest::addRow("%s mask", names[type]) << type << 0 << 0 << 255 << (type == 0 ? 0 : 255);
      // A rectangle fills its own box, so the third sample point lies inside it and takes the
      // inside value. For the ellipse and the polygon the same point lies outside.
      QTest::addRow("%s invert", names[type]) << type << 1 << 255 << 0 << (type == 0 ? 255 : 0);
      QTest::addRow("%s remove", names[type]) << type << 2 << 255 << 0 << (type == 0 ? 255 : 0);
    }
  }

  void shapesCombineInThreeModes() {
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(int, inside);
    QFETCH(int, outside);
    QFETCH(int, outsideButInBox);
    Prepared p;
    // Reaches 10 pixels past the image on each side and so makes the whole mask transparent. On an
    // opaque mask, mode 2 would have nothing to make visible.
    if (mode == 2) p.generator->createShapeWithPoints({QPointF(-10, -10), QPointF(kW + 10, kH + 10)}, 0, 0);
    const QList<QPointF> points = type == 2 ? QList<QPointF>{{20, 20}, {120, 20}, {20, 120}}
                                            : QList<QPointF>{{120, 120}, {20, 20}};  // corners in any order
    p.generator->createShapeWithPoints(points, type, mode);
    QCOMPARE(p.at(40, 40), inside);
    QCOMPARE(p.at(170, 140), outside);
    // Pixel (112, 112) is about 60 from the ellipse's centre (70, 70), whose radius is 50, and its
    // 112 + 112 = 224 is beyond the triangle's long side at x + y = 140.
    QCOMPARE(p.at(112, 112), outsideButInBox);  // in the box, beyond the ellipse and the triangle
  }

  void everythingIsClippedToTheImage_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("expectedTransparent");
    QTest::addRow("wand far off") << 0 << 0;
    QTest::addRow("wand huge radius") << 1 << kW * kH;
    QTest::addRow("brush far off") << 2 << 0;
    QTest::addRow("brush huge radius") << 3 << kW * kH;
    QTest::addRow("rectangle past the corner") << 4 << 50 * 50;
    // The -1 asks for no exact count; the check below then wants more than a quarter of the image.
    QTest::addRow("polygon of huge coordinates") << 5 << -1;
    QTest::addRow("shape not a number") << 6 << 0;
  }

  void everythingIsClippedToTheImage() {
    QFETCH(int, operation);
    QFETCH(int, expectedTransparent);
    Prepared p;
    auto& g = *p.generator;
    switch (operation) {
      case 0:
        g.addLabelsAtPointsToMask({QPointF(-500, -500)}, 10, 1);
        break;
      case 1:
        // The farthest corner of the image is about 962 from the click, well within 10000, so the
        // disc touches the superpixels of the whole image although its centre is outside.
        g.addLabelsAtPointsToMask({QPointF(-500, -500)}, 10000, 2);
        break;
      case 2:
        g.brushWithTargetPoint(QPointF(-500, -500), QPointF(-480, -520), 10, true);
        break;
      case 3:
        g.brushWithTargetPoint(QPointF(-500, -500), QPointF(-500, -500), 10000, true);
        break;
      case 4:
        g.createShapeWithPoints({QPointF(-100, -100), QPointF(50, 50)}, 0, 0);
        break;
      case 5:
        // At y = 0 the triangle runs from -5e8 to 5e8, so the image lies well inside it. The
        // coordinates test how the filling copes with numbers far beyond the image.
        g.createShapeWithPoints({QPointF(-1e9, -1e9), QPointF(1e9, -1e9), QPointF(0, 1e9)}, 2, 0);
        break;
      case 6:
        g.createShapeWithPoints({QPointF(qQNaN(), 0), QPointF(50, 50)}, 0, 0);
        break;
    }
    QCOMPARE(g.imageSize(), QSize(kW, kH));
    if (!g.maskImage().isNull()) QCOMPARE(g.maskImage().size(), QSize(kW, kH));
    // An empty rectangle is let through separately, because QRect::contains answers false for a
    // null one even though it reports no pixel outside.
    for (const QRect& r : p.recorder.rects) QVERIFY(QRect(0, 0, kW, kH).contains(r) || r.isEmpty());
    const int transparent = countWhere(p, [](int, int, int v) { return v == 0; });
    if (expectedTransparent >= 0)
      QCOMPARE(transparent, expectedTransparent);
    else
      QVERIFY(transparent > kW * kH / 4);
    // The count of 2500 could also come from a shifted square, so this case checks the position as
    // well: pixel 49 is in, pixel 50 is out.
    if (operation == 4) {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) QCOMPARE(p.at(x, y), x < 50 && y < 50 ? 0 : 255);
    }
  }

  void similarColorsClearsTheTouchingWhite() {
    Prepared p;
    // The dark square parts the white hole from the white around it, so one dab goes into each of
    // the two areas.
    p.generator->brushWithTargetPoint(QPointF(10, 100), QPointF(10, 100), 2, true);
    p.generator->brushWithTargetPoint(QPointF(100, 80), QPointF(100, 80), 2, true);
    // The strip's 220 is 35 / 255, about 0.14, away from white in each channel. That lies between
    // the two thresholds used here, while the dark square is more than 0.7 away.
    p.generator->selectSimilarColorsWithThreshold(0.05);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) QCOMPARE(p.at(x, y), isWhite(x, y) ? 0 : 255);
    // A wider threshold takes in the light grey strip as well, never the dark shape.
    p.generator->selectSimilarColorsWithThreshold(0.2);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) QCOMPARE(p.at(x, y), kShape.contains(x, y) && !kHole.contains(x, y) ? 255 : 0);
  }

  void expandAndContractMoveTheEdge_data() {
    QTest::addColumn<bool>("expand");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("edge");
    QTest::addRow("expand by 3") << true << 3 << 53;
    QTest::addRow("contract by 3") << false << 3 << 47;
    QTest::addRow("expand by 0") << true << 0 << 50;
    QTest::addRow("contract past everything") << false << 1000 << 0;
  }

  void expandAndContractMoveTheEdge() {
    QFETCH(bool, expand);
    QFETCH(int, pixels);
    QFETCH(int, edge);
    Prepared p;
    // The rectangle runs past the top, left and bottom, so the mask has a single edge at x = 50.
    // The expected columns then also show that contracting does not eat inwards from the image
    // border.
    p.generator->createShapeWithPoints({QPointF(-5, -5), QPointF(50, kH + 5)}, 0, 0);
    if (expand)
      p.generator->expandMaskByPixels(pixels);
    else
      p.generator->contractMaskByPixels(pixels);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) QCOMPARE(p.at(x, y), x < edge ? 0 : 255);
  }

  void previewSteps() {
    Prepared p;
    auto& g = *p.generator;
    g.brushWithTargetPoint(QPointF(10, 100), QPointF(10, 100), 2, true);
    const QImage seeded = p.mask();

    // Two threshold changes, then apply: one step holding the last result.
    g.startPreviewMode();
    // Goes back to the seeded mask before a new threshold is tried, so a result does not build on
    // the one before. That is why the strip taken in at 0.2 is opaque again at 0.05.
    g.resetMaskBytesToStartOfPreviewMode();
    g.selectSimilarColorsWithThreshold(0.2);
    QVERIFY(g.hasPreviewMaskDifference());
    QVERIFY(QRect(0, 0, kW, kH).contains(g.previewMaskDifferenceRect()));
    g.resetMaskBytesToStartOfPreviewMode();
    QCOMPARE(p.mask(), seeded);
    g.selectSimilarColorsWithThreshold(0.05);
    const QImage last = p.mask();
    const auto difference = g.previewMaskDifferenceMask();
    QVERIFY(difference.has_value());
    // The difference mask compares with the start of the preview, not with the previous threshold:
    // 255 where the pixel differs from the seeded mask, 0 elsewhere.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        QCOMPARE(difference->createCGImageRef().constScanLine(y)[x],
                 last.constScanLine(y)[x] != seeded.constScanLine(y)[x] ? 255 : 0);
    g.doneWithPreviewModeAndKeepChanges(true);
    QVERIFY(!g.isInPreviewMode());
    QCOMPARE(p.mask(), last);
    QVERIFY(p.at(20, 5) == 255 && p.at(20, 140) == 0);  // the strip stayed: the last threshold counts
    // A single undo has to reach the seeded mask, although two selections and two resets ran
    // during the preview.
    g.undo();
    QCOMPARE(p.mask(), seeded);
    g.redo();
    QCOMPARE(p.mask(), last);

    // Done without keeping restores exactly and adds no step.
    g.startPreviewMode();
    g.expandMaskByPixels(4);
    QVERIFY(p.mask() != last);
    g.doneWithPreviewModeAndKeepChanges(false);
    QCOMPARE(p.mask(), last);
    // Had the dropped preview left a step behind, this undo would take that one back and the mask
    // would still equal last.
    g.undo();
    QCOMPARE(p.mask(), seeded);
    g.redo();

    // Discarding the preview's step keeps the earlier ones.
    g.startPreviewMode();
    g.contractMaskByPixels(2);
    g.discardLastUndoStep();
    g.doneWithPreviewModeAndKeepChanges(false);
    QCOMPARE(p.mask(), last);
    QVERIFY(g.canUndo());
    // Two steps are left by now, the applied selection and the first dab. Two undos must use them
    // up and end on an opaque mask.
    g.undo();
    QCOMPARE(p.mask(), seeded);
    g.undo();
    QVERIFY(g.maskIsCompletelyOpaque());
    QVERIFY(!g.canUndo());
  }

  void strokesResetAndTheUndoBudget() {
    Prepared p;
    auto& g = *p.generator;
    // A stroke of three dabs is one step.
    g.startManipulatingMaskBytes();
    // Each dab starts where the one before ended: 10 to 20, 20 to 30, 30 to 40.
    for (int x : {20, 30, 40}) g.brushWithTargetPoint(QPointF(x, 100), QPointF(x - 10, 100), 3, true);
    g.doneManipulatingMaskBytes(false);
    QVERIFY(!g.maskIsCompletelyOpaque());
    QVERIFY(g.canResetMask());
    g.resetMask();
    QVERIFY(g.maskIsCompletelyOpaque());
    // Resetting is a step of its own, so the first undo brings the stroke back and the second
    // takes away its three dabs together.
    g.undo();
    QVERIFY(!g.maskIsCompletelyOpaque());
    g.undo();
    QVERIFY(g.maskIsCompletelyOpaque());
    QVERIFY(!g.canUndo());

    // Each dab below touches one 64 × 64 tile; a budget of two such steps drops the oldest.
    g.setUndoMemoryBudget(2 * (64 * 64 + 200));
    for (const QPointF c : {QPointF(10, 10), QPointF(100, 10), QPointF(170, 100)})
      g.brushWithTargetPoint(c, c, 2, true);
    QVERIFY(g.undoMemoryInUse() <= g.undoMemoryBudget());
    g.undo();
    g.undo();
    QVERIFY(!g.canUndo());
    QCOMPARE(p.at(10, 10), 0);  // the oldest dab stays: its step was dropped
    QCOMPARE(p.at(100, 10), 255);
  }

  void givenMaskIsAnsweredAtOnce() {
    QImage given(kW, kH, QImage::Format_Grayscale8);
    given.fill(255);
    for (int y = 0; y < 10; ++y) std::memset(given.scanLine(y), 0, kW);
    // The generator is not started here: the given mask has to be readable straight after
    // construction.
    ECImageSegmentationMaskGenerator g(ECImageDescriptor(fixture()), ECImageDescriptor::initWithMaskImage(given), 3);
    QVERIFY(g.maskImageDescriptor().has_value());
    QCOMPARE(g.maskImageDescriptor()->createCGImageRef(), given);
    QVERIFY(!g.maskIsCompletelyOpaque());
    QVERIFY(!g.canUndo() && !g.canResetMask());  // tools wait for preparation

    ECImageSegmentationMaskGenerator none(ECImageDescriptor(fixture()), std::nullopt, 3);
    QVERIFY(!none.maskImageDescriptor().has_value());
    QVERIFY(none.maskIsCompletelyOpaque());
    // A mask of another size is ignored, not scaled. It is filled with 0 so that using it would
    // show.
    QImage wrongSize(10, 10, QImage::Format_Grayscale8);
    wrongSize.fill(0);
    ECImageSegmentationMaskGenerator other(ECImageDescriptor(fixture()),
                                           ECImageDescriptor::initWithMaskImage(wrongSize), 3);
    QVERIFY(!other.maskImageDescriptor().has_value());
  }

  void nothingArrivesAfterTeardown() {
    for (bool destroy : {false, true}) {
      // Declared before the generator and so destroyed after it, which keeps the delegate pointer
      // valid in both rounds, the one that calls teardown and the one that destroys the generator.
      Recorder recorder;
      bool completed = false;
      auto g = std::make_unique<ECImageSegmentationMaskGenerator>(ECImageDescriptor(fixture()), std::nullopt, 3);
      g->setDelegate(&recorder);
      g->startWithCompletionBlock([&completed] { completed = true; });
      if (destroy)
        g.reset();
      else
        g->teardown();
      // Work already running is allowed to finish first, then queued calls are delivered. Without
      // these three lines a late callback could still be on its way while the checks pass.
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      QVERIFY(!completed);
      QVERIFY(recorder.progress.isEmpty());
      QVERIFY(recorder.rects.isEmpty());
      if (g) {
        // After teardown a tool call has to be harmless and leave the mask as it was. In the
        // destroy round g is null and this part is skipped.
        g->addLabelsAtPointsToMask({QPointF(10, 10)}, 10, 0);
        QVERIFY(g->maskIsCompletelyOpaque());
      }
    }
  }

  void oddImages_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("transparent");
    QTest::addRow("one pixel") << QSize(1, 1) << false;
    QTest::addRow("one row") << QSize(3000, 1) << false;
    QTest::addRow("tall strip over the working side") << QSize(7, 5000) << true;
    QTest::addRow("fully transparent") << QSize(64, 64) << true;
  }

  void oddImages() {
    QFETCH(QSize, size);
    QFETCH(bool, transparent);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // One colour over the whole image, so the label map has no edge to follow.
    image.fill(transparent ? Qt::transparent : Qt::red);
    Prepared p(image);
    auto& g = *p.generator;
    QVERIFY(g.workingSize().width() <= 2048 && g.workingSize().height() <= 2048);
    // Radius 0 still has to take the superpixel under the point, here at the centre of the first
    // pixel and on the coarsest of the three levels.
    g.addLabelsAtPointsToMask({QPointF(0.5, 0.5)}, 0, 2);
    QCOMPARE(g.maskImage().constScanLine(0)[0], uchar(0));
    g.expandMaskByPixels(2);
    g.selectSimilarColorsWithThreshold(0.0);
    QVERIFY(!g.maskIsCompletelyOpaque());
  }
};

QTEST_MAIN(TestMaskGenerator)
#include "tst_maskgenerator.moc"
