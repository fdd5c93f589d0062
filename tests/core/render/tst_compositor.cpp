// The compositor: sizes of fitted renders, identical pixels from a worker-thread render of a copy, from
// tiles and from one piece, the container's visibility rules, render modes, and vector output that keeps
// paths and gradients as vectors.
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>
#include <map>

#include "ECEllipseObject.h"
#include "ECRectObject.h"

namespace {
// Builds small drawings in code, renders them through ECCompositor and checks sizes, single pixels
// or whole images. Many tests draw the same content along two paths, such as worker and main
// thread, tiles and one piece, or batches and all planes at once, and compare the results. Others
// probe chosen pixels, search the bytes of a PDF, or watch how canvas pieces are handed back. The
// sample drawing made here depends on the index alone, without random numbers, so each call with
// the same count gives the same overlapping ellipses.
ECRef<ECObjectsContainer> sampleContainer(int count) {
  auto container = std::make_shared<ECObjectsContainer>();
  container->setSize(QSizeF(600, 400));
  for (int i = 0; i < count; ++i) {
    auto o = std::make_shared<ECEllipseObject>();
    // The products wrap around to scatter the ellipses, and some overhang the canvas: number 14
    // starts at x = 20 + 518 = 538 and is 60 + 4 * 7 = 88 wide, so it ends at 626 on a canvas 600
    // wide.
    o->setFrame(QRectF(20 + (i * 37) % 520, 20 + (i * 53) % 320, 60 + i % 5 * 7, 40 + i % 3 * 9));
    auto g = std::make_shared<ECFillWithGradientFilter>();
    g->setAngle(i * 17 % 360);
    g->setGradientType(i % 3);
    o->addFilter(g);
    auto s = std::make_shared<ECStrokeFilter>();
    s->setWidth(2 + i % 4);
    o->addFilter(s);
    // Every fourth ellipse gets a shadow, so 10 of 40 draw beyond their own outline.
    if (i % 4 == 0) o->addFilter(std::make_shared<ECShadowFilter>());
    container->addObject(o);
  }
  return container;
}

// Returns the file's own bytes followed by each stream that could be inflated, so one search
// covers both the plain objects and the drawing operators.
QByteArray inflatedPdf(const QByteArray& pdf) {
  // Content streams are zlib-compressed; inflate each so the operators can be searched.
  QByteArray out = pdf;
  int from = 0;
  while (true) {
    const int start = pdf.indexOf("stream", from);
    if (start < 0) break;
    // Skips the six letters of the keyword; the line end after it, either CR LF or a lone LF, is
    // not part of the data.
    int dataStart = start + 6;
    if (pdf.mid(dataStart, 2) == "\r\n") dataStart += 2;
    else if (pdf.at(dataStart) == '\n') dataStart += 1;
    const int end = pdf.indexOf("endstream", dataStart);
    if (end < 0) break;
    QByteArray data = pdf.mid(dataStart, end - dataStart);
    QByteArray sized(4, '\0');
    // qUncompress() expects the unpacked length as four big-endian bytes before the zlib data. The
    // PDF doesn't give that length, so 64 MiB stands in as a generous bound, which comes out as
    // the bytes 04 00 00 00.
    const quint32 guess = 64 * 1024 * 1024;
    sized[0] = char(guess >> 24);
    sized[1] = char(guess >> 16 & 0xff);
    sized[2] = char(guess >> 8 & 0xff);
    sized[3] = char(guess & 0xff);
    const QByteArray inflated = qUncompress(sized + data);
    // Streams that are not zlib data come back empty and add nothing.
    if (!inflated.isEmpty()) out += "\n" + inflated;
    // Steps over all nine letters of the end keyword. It contains the word "stream" itself, so a
    // search resuming at its start would take it for the beginning of another stream.
    from = end + 9;
  }
  return out;
}
}  // namespace

class TestCompositor : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this once before the first test, so the classes are registered before any object
  // is made or copied.
  void initTestCase() { ECRegisterCoreClasses(); }

  void fittedSizes_data() {
    QTest::addColumn<QSizeF>("maxSize");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("supersampling");
    QTest::addColumn<QSize>("pixels");
    // The object draws 100 × 50 points (a rectangle without effects, plus one point of slack each side).
    QTest::newRow("reduced") << QSizeF(51, 51) << 1.0 << 1.0 << QSize(51, 26);
    // The drawn area is 102 × 52 points, so fitting it into 204 doubles it to 204 × 104 points,
    // and two pixels per point give 408 × 208.
    QTest::newRow("enlarged, retina") << QSizeF(204, 204) << 2.0 << 1.0 << QSize(408, 208);
    QTest::newRow("supersampling keeps the size") << QSizeF(51, 51) << 1.0 << 3.0 << QSize(51, 26);
    QTest::newRow("zero supersampling counts as one") << QSizeF(51, 51) << 1.0 << 0.0 << QSize(51, 26);
    // The longer side stops at 16384 pixels and the other keeps the proportion: 16384 * 52 / 102
    // is about 8352.6, which becomes 8353.
    QTest::newRow("huge request is capped") << QSizeF(1e9, 1e9) << 1.0 << 1.0 << QSize(16384, 8353);
  }
  void fittedSizes() {
    QFETCH(QSizeF, maxSize);
    QFETCH(double, scale);
    QFETCH(double, supersampling);
    QFETCH(QSize, pixels);
    auto o = std::make_shared<ECRectObject>();
    o->setFrame(QRectF(10, 10, 100, 50));
    const auto d = ECCompositor::imageFromObject(o, maxSize, scale, supersampling, false, false);
    QVERIFY(d);
    QCOMPARE(d->size(), pixels);
    // The image carries the scale along, so the 408 pixels of the retina row still measure 204
    // points.
    QCOMPARE(d->createCGImageRef().devicePixelRatio(), scale);
  }

  // An empty group and a null object both give no result at all, rather than an empty image, so
  // callers have to test the returned pointer.
  void nothingToDraw() {
    auto group = std::make_shared<ECGroupObject>();
    QVERIFY(!ECCompositor::imageFromObject(group, QSizeF(100, 100), 1, 1, false, false));
    QVERIFY(!ECCompositor::imageFromObject(nullptr, QSizeF(100, 100), 1, 1, false, false));
  }

  void workerCopyTilesAndMainThreadAgree() {
    const auto container = sampleContainer(40);
    // The reference, rendered before any other thread is involved; 1200 × 800 pixels draw the 600
    // × 400 canvas at twice its size.
    const auto main = ECCompositor::imageFromObjectsContainer(container, QSizeF(1200, 800), 1, 1, true, false);
    QVERIFY(main);
    // A worker renders while the main thread keeps editing the live container.
    auto future = QtConcurrent::run([container] { return ECCompositor::imageFromObjectsContainer(container, QSizeF(1200, 800), 1, 1, true, false); });
    // The worker may still be rendering here, so copying the container and drawing the copy
    // overlap with its reads of the same objects.
    const auto copy = container->copyContainer();
    const auto fromCopy = ECCompositor::imageFromObjectsContainer(copy, QSizeF(1200, 800), 1, 1, true, false);
    // Blocks until the worker is done, so both images are complete before they are compared.
    const auto worker = future.result();
    QVERIFY(worker && fromCopy);
    QCOMPARE(EmbloraTest::maxChannelDifference(main->createCGImageRef(), worker->createCGImageRef()), 0);
    QCOMPARE(EmbloraTest::maxChannelDifference(main->createCGImageRef(), fromCopy->createCGImageRef()), 0);
    // Tiles meet without seams: a render in one piece has the same pixels.
    ECRenderSettings s = ecRenderSettingsForContainer(*container);
    // Has to match the pixel size passed below: 600 × 400 points at scale 2 fill 1200 × 800
    // pixels.
    s.deviceScale = 2;
    s.areaOfInterest = QRectF(0, 0, 600, 400);
    // Both renders take the same planes, so a difference between them can only come from the
    // tiling.
    const auto planes = ECCompositor::planesForObjects(container->objects(), s, false);
    const QImage whole = ECCompositor::renderPlanes(planes, s.areaOfInterest, QSize(1200, 800), Qt::white, false);
    const QImage tiled = ECCompositor::renderPlanes(planes, s.areaOfInterest, QSize(1200, 800), Qt::white, true);
    // Looser than the exact comparisons above: of 960000 pixels, fewer than 960 may differ.
    QVERIFY(EmbloraTest::differingPixelShare(whole, tiled, 2) < 0.001);
  }

  // Parallel tiles draw an item that lies within one of them from copies of its paths: every kind of plane
  // draws exactly as it does itself, under a tile's transform and clip.
  void planesDrawTheSameFromTheirCopies_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"rectangle", "ellipse with a gradient", "curves with holes", "dashed line", "wide line",
                             "clipped", "faded over what lies below"})
      QTest::newRow(kind) << QString::fromLatin1(kind);
  }
  void planesDrawTheSameFromTheirCopies() {
    QFETCH(QString, kind);
    ECPlaneList planes;
    QPainterPath path;
    if (kind == "rectangle" || kind == "faded over what lies below") {
      path.addRect(QRectF(12.3, 20.1, 80.4, 41.7));  // a path that knows itself convex
    } else if (kind == "ellipse with a gradient") {
      path.addEllipse(QRectF(10, 15, 90.5, 60.25));
    } else {
      // With this rule the area of the ellipse inside the curve counts twice and is left open,
      // which gives the hole. The line and clipped kinds use this path too.
      path.setFillRule(Qt::OddEvenFill);
      path.moveTo(10, 10);
      path.cubicTo(120, 0, 90, 95, 40, 80);
      path.quadTo(0, 60, 10, 10);
      path.addEllipse(QRectF(35, 30, 30, 25));
    }
    QLinearGradient gradient(0, 0, 100, 80);
    gradient.setColorAt(0, QColor(200, 40, 40));
    gradient.setColorAt(1, QColor(40, 40, 200, 120));
    ECPlane plane = ECPlaneList::fillPlane(
        path, kind == "ellipse with a gradient" ? QBrush(gradient) : QBrush(QColor(30, 140, 90)));
    if (kind == "dashed line" || kind == "wide line") {
      QPen pen(QColor(20, 20, 60), kind == "wide line" ? 30 : 3);
      // Dash lengths are multiples of the pen width, so at width 3 this is a dash of 12, a gap of
      // 7.5, a dash of 3 and another gap of 7.5.
      if (kind == "dashed line") pen.setDashPattern({4, 2.5, 1, 2.5});
      pen.setJoinStyle(Qt::MiterJoin);
      plane.pen = pen;
      // Without this the fill would be drawn as well and hide part of what the pen does.
      plane.brush = Qt::NoBrush;
    }
    if (kind == "clipped") {
      plane.hasClip = true;
      plane.clip.addEllipse(QRectF(30, 20, 60, 45));
    }
    if (kind == "faded over what lies below") {
      // Appended before the plane itself and so drawn below it. Multiply and the opacity need
      // something underneath, or blending with the backdrop would go untested.
      planes.append(ECPlaneList::fillPlane(path.translated(15, 10), QBrush(QColor(220, 200, 20))));
      plane.opacity = 0.6;
      plane.compositionMode = QPainter::CompositionMode_Multiply;
    }
    planes.append(plane);
    auto drawn = [](const ECPlaneList& list) {
      QImage image(QSize(230, 200), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.translate(-7, -5);
      p.scale(1.9, 1.7);
      // The last translation applies first, so x = 12.3 lands at (12.3 - 3.5) * 1.9 - 7 = 9.72.
      // Edges thus fall between pixels, where a slightly different path would show in the
      // antialiasing.
      p.translate(-3.5, -2.25);
      p.setClipRect(QRectF(4, 6, 110, 100));
      list.draw(p);
      return image;
    };
    const QImage own = drawn(planes), copied = drawn(planes.withOwnPaths());
    int painted = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x) painted += qAlpha(own.pixel(x, y)) > 0;
    // Two blank images would agree as well, so the comparison counts only if enough was painted.
    QVERIFY(painted > 500);
    QCOMPARE(EmbloraTest::maxChannelDifference(own, copied), 0);
  }

  // Renders plan and draw a few thousand objects at a time: overlapping objects from several batches must
  // come out exactly as all planes drawn at once, in one piece and in parallel tiles.
  void batchesDrawAsAllPlanesAtOnce_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("one piece") << QSize(300, 200);
    QTest::newRow("tiles") << QSize(1200, 800);
  }
  void batchesDrawAsAllPlanesAtOnce() {
    QFETCH(QSize, pixels);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(600, 400));
    for (int i = 0; i < 4500; ++i) {
      ECRef<ECBaseObject> o;
      if (i % 2) o = std::make_shared<ECEllipseObject>();
      else o = std::make_shared<ECRectObject>();
      o->setFrame(QRectF((i * 37) % 560 + i % 7 * 0.3, (i * 53) % 370, 12 + i % 5 * 9, 10 + i % 3 * 11));
      auto f = std::make_shared<ECFillWithColorFilter>();
      // The alpha of 200 lets lower objects show through, so two overlapping objects drawn in the
      // wrong order across a batch boundary change the pixels.
      f->setColor(QColor::fromHsv(i * 13 % 360, 160, 220, 200));
      o->addFilter(f);
      if (i % 3 == 0) o->addFilter(std::make_shared<ECStrokeFilter>());
      container->addObject(o);
    }
    const auto batched = ECCompositor::imageFromUnsharedObjectsContainer(container, QSizeF(pixels), 1, 1, true, false);
    QVERIFY(batched);
    ECRenderSettings s = ecRenderSettingsForContainer(*container);
    // Gives the planes drawn at once the scale of the batched render: 300 / 600 = 0.5 for one
    // piece and 1200 / 600 = 2 for the tiles.
    s.deviceScale = pixels.width() / 600.0;
    s.areaOfInterest = QRectF(0, 0, 600, 400);
    const QImage all = ECCompositor::renderPlanes(ECCompositor::planesForObjects(container->objects(), s), s.areaOfInterest,
                                                  pixels, container->backgroundColor());
    // No tolerance here: one channel off by one in one pixel fails the row.
    QCOMPARE(EmbloraTest::maxChannelDifference(batched->createCGImageRef(), all), 0);
  }

  void hiddenObjectsAndBackground() {
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(100, 100));
    container->setBackgroundColor(QColor(10, 20, 30));
    auto o = std::make_shared<ECRectObject>();
    // Covers just the left half, so x = 25 probes the object and x = 75 the bare background.
    o->setFrame(QRectF(0, 0, 50, 100));
    container->addObject(o);
    auto image = ECCompositor::imageFromObjectsContainer(container, QSizeF(100, 100), 1, 1, true, false)->createCGImageRef();
    QVERIFY(image.pixelColor(25, 50) != QColor(10, 20, 30));
    QCOMPARE(image.pixelColor(75, 50), QColor(10, 20, 30));
    o->setEnabled(false);
    // This render leaves the background out, so a hidden object must leave its pixels fully
    // transparent, not filled with the background colour.
    image = ECCompositor::imageFromObjectsContainer(container, QSizeF(100, 100), 1, 1, false, false)->createCGImageRef();
    QCOMPARE(qAlpha(image.pixel(25, 50)), 0);
  }

  void combinedGroupsDrawEveryMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("overlapDrawn");
    QTest::addColumn<bool>("outsideBackDrawn");
    // Subtracting removes the overlap from the back square and draws nothing of the front one, so
    // neither probe is filled.
    QTest::newRow("subtract") << int(ECCombineSubtract) << false << false;
    QTest::newRow("intersect") << int(ECCombineIntersect) << true << false;
    // The excluding member's part beyond the members below is drawn too.
    QTest::newRow("exclude") << int(ECCombineExclude) << false << true;
  }
  void combinedGroupsDrawEveryMode() {
    QFETCH(int, mode);
    QFETCH(bool, overlapDrawn);
    QFETCH(bool, outsideBackDrawn);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(100, 100));
    auto group = std::make_shared<ECGroupObject>();
    auto back = std::make_shared<ECRectObject>();
    back->setFrame(QRectF(0, 0, 50, 50));
    auto front = std::make_shared<ECRectObject>();
    front->setFrame(QRectF(25, 25, 50, 50));
    // The mode is set on the upper member and says how it combines with those below it; the back
    // square keeps its default.
    front->setEnclosingGroupObjectCombineMode(mode);
    group->addSubObject(back);
    group->addSubObject(front);
    container->addObject(group);
    const QImage image = ECCompositor::imageFromObjectsContainer(container, QSizeF(100, 100), 1, 1, false, false)->createCGImageRef();
    // The squares span 0 to 50 and 25 to 75, so (10, 10) lies in the back one alone, (37, 37) in
    // both and (65, 65) in the front one alone. Intersecting is the one mode here that drops the
    // first.
    QCOMPARE(qAlpha(image.pixel(10, 10)) > 128, mode != ECCombineIntersect);
    QCOMPARE(qAlpha(image.pixel(37, 37)) > 128, overlapDrawn);
    QCOMPARE(qAlpha(image.pixel(65, 65)) > 128, outsideBackDrawn);
  }

  void renderModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("centreFilled");
    QTest::newRow("full") << 0 << true;
    QTest::newRow("pixel-aligned") << 1 << true;
    QTest::newRow("wireframe") << 2 << false;
  }
  // Draws one filled square in each mode, then asks for hits at its centre. The hit is expected in
  // wireframe mode too, although nothing is painted there.
  void renderModes() {
    QFETCH(int, mode);
    QFETCH(bool, centreFilled);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(100, 100));
    auto o = std::make_shared<ECRectObject>();
    // The left edge at 10.3 covers just 70 % of pixel column 10, so in the pixel-aligned mode that
    // column is opaque only if the edge was moved.
    o->setFrame(QRectF(10.3, 10.3, 60, 60));
    o->addFilter(std::make_shared<ECFillWithColorFilter>());
    container->addObject(o);
    ECCompositor compositor(container);
    compositor.setRenderingMode(ECRenderingMode(mode));
    compositor.setZoomFactor(1);
    const QImage image = compositor.compositeImageFromObjectRepresentationsOnlyIncludingObjects(std::nullopt, {}, false, QColor(), 1)
                             .createCGImageRef();
    QCOMPARE(image.size(), QSize(100, 100));
    QCOMPARE(qAlpha(image.pixel(40, 40)) == 255, centreFilled);
    if (mode == 1) QCOMPARE(qAlpha(image.pixel(10, 40)), 255);  // edges land on whole pixels
    if (mode == 2) QVERIFY(qAlpha(image.pixel(10, 40)) > 0);
    // Hits: back to front, hidden objects never.
    QCOMPARE(compositor.orderedObjectsOnPoint(QPointF(40, 40), false, {}).size(), 1);
    o->setEnabled(false);
    // The same compositor has just reported this object, so an answer kept from before it was
    // hidden would fail here.
    QCOMPARE(compositor.orderedObjectsOnPoint(QPointF(40, 40), false, {}).size(), 0);
  }

  void vectorOutputKeepsVectors() {
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(200, 200));
    auto o = std::make_shared<ECEllipseObject>();
    o->setFrame(QRectF(20, 20, 160, 120));
    o->addFilter(std::make_shared<ECFillWithGradientFilter>());
    container->addObject(o);
    QByteArray pdf;
    {
      // The block ends the painter first, then the writer, then the buffer, as locals go in
      // reverse order. The PDF is therefore finished before its bytes are searched.
      QBuffer buffer(&pdf);
      buffer.open(QIODevice::WriteOnly);
      QPdfWriter writer(&buffer);
      writer.setPageSize(QPageSize(QSizeF(200, 200), QPageSize::Point));
      writer.setPageMargins(QMarginsF());
      // At 72 dots per inch one painter unit is one point, so the 200 × 200 canvas fills the page
      // exactly.
      writer.setResolution(72);
      QPainter painter(&writer);
      ECCompositor compositor(container);
      compositor.drawObjectRepresentationsOnlyIncludingObjects(std::nullopt, {}, true, QColor(), painter, true, 1);
    }
    const QByteArray all = inflatedPdf(pdf);
    // A gradient kept as a vector appears as a shading dictionary; one turned into pixels would
    // appear as an image object, which the next check rules out.
    QVERIFY(all.contains("/ShadingType"));
    QVERIFY(!all.contains("/Subtype /Image"));
    QVERIFY(QRegularExpression(QStringLiteral("\\sc\\s")).match(QString::fromLatin1(all)).hasMatch());  // curve operators
    // Has to stay last, as the helper adds a shadow to the container.
    QVERIFY(compositor_complaintsEmpty(container));
  }

  // Canvas pieces are handed to the caller one by one while others are still drawn: each exactly once, on
  // the calling thread, already complete; pieces the compositor cannot draw on are handed over too.
  void canvasPiecesAreHandedOverComplete_data() {
    QTest::addColumn<QSize>("pieceSize");
    QTest::newRow("many small pieces, drawn in parallel") << QSize(128, 128);
    QTest::newRow("a few large pieces, split in parts") << QSize(700, 500);
    QTest::newRow("tiny pieces, drawn on this thread") << QSize(16, 16);
  }
  void canvasPiecesAreHandedOverComplete() {
    QFETCH(QSize, pieceSize);
    const auto container = sampleContainer(40);
    ECCompositor compositor(container);
    std::vector<QImage> images;
    QList<ECCompositor::CanvasPiece> pieces;
    // Gives 11 × 8 = 88 pieces of 128, 2 × 2 large ones, or 4 × 3 tiny ones.
    const QSize all = pieceSize.width() >= 128 ? QSize(1400, 1000) : QSize(64, 48);
    for (int y = 0; y < all.height(); y += pieceSize.height()) {
      // Pieces at the right and bottom are trimmed to the area: the last column of 128 starts at
      // 1280 and is 120 wide.
      for (int x = 0; x < all.width(); x += pieceSize.width()) images.emplace_back(pieceSize.boundedTo(all - QSize(x, y)), QImage::Format_ARGB32_Premultiplied);
    }
    images.emplace_back(QSize(8, 8), QImage::Format_RGB32);  // not one the compositor draws on
    qsizetype n = 0;
    for (int y = 0; y < all.height(); y += pieceSize.height()) {
      for (int x = 0; x < all.width(); x += pieceSize.width()) {
        // Keeps pointers into the vector, so all images have to be added beforehand; growing it
        // now could move them. The loops run in the same order as above, so n finds the image made
        // for this position.
        pieces.append({&images[size_t(n++)], QPoint(x, y), [](QImage& part, const QPoint&) { part.fill(Qt::white); }});
      }
    }
    pieces.append({&images.back(), QPoint(0, 0), {}});
    std::map<qsizetype, QImage> handed;
    bool onCaller = true;
    const auto caller = QThread::currentThread();
    compositor.drawObjectsOverCanvasPieces(pieces, 1, QPointF(), [&](qsizetype i) {
      onCaller = onCaller && QThread::currentThread() == caller;
      // Inside a lambda this returns from the lambda alone, but the failure is still recorded for
      // the test.
      QVERIFY2(!handed.count(i), "a piece was handed over twice");
      // A deep copy of the piece as it was at hand-over; drawing into it afterwards makes it
      // differ from the image checked below.
      handed[i] = pieces[i].image->copy();
    });
    QVERIFY(onCaller);
    // Counts the RGB32 piece too. The loops after this stop one short, as that piece comes last
    // and is not drawn on.
    QCOMPARE(qsizetype(handed.size()), pieces.size());
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
      QVERIFY2(handed[i] == *pieces[i].image, qPrintable(QStringLiteral("piece %1 changed after it was handed over").arg(i)));
    }
    // Something was drawn over the white start.
    bool drawn = false;
    for (qsizetype i = 0; i + 1 < pieces.size() && !drawn; ++i) drawn = pieces[i].image->pixel(pieces[i].image->width() / 2, pieces[i].image->height() / 2) != qRgb(255, 255, 255);
    // Small pieces cover just 64 × 48 points, so the tiny row does not have to show anything at
    // their centres.
    QVERIFY(drawn || pieceSize.width() < 128);
  }

 private:
  // Expects no complaint for the drawing as passed in, then exactly one from the same compositor
  // once the first object has a shadow. The container keeps that shadow.
  static bool compositor_complaintsEmpty(const ECRef<ECObjectsContainer>& container) {
    ECCompositor compositor(container);
    if (!compositor.generateComplaintsForVectorExportAndReturnObjectsAndReasonDescriptions().isEmpty()) return false;
    container->objects().first()->addFilter(std::make_shared<ECShadowFilter>());
    return compositor.generateComplaintsForVectorExportAndReturnObjectsAndReasonDescriptions().size() == 1;
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestCompositor test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_compositor.moc"
