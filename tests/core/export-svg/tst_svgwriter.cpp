// The SVG writer: rendered by librsvg against our own render, its structure (viewBox in points,
// gradients, patterns, outlines instead of text, effects as images, combine modes as clip paths), user
// text that stays valid XML, number and path formatting, and the shared failure cases.
#include "ECSVGWriterInternal.h"
#include "VectorExportFixture.h"

#include "ECImageObject.h"
#include "ECLineDashDescriptor.h"

#include <QGuiApplication>
#include <QtConcurrent>
#include <QXmlStreamReader>

using namespace VectorExportFixture;

namespace {
// A file that can't be opened reads as an empty array, the same as an empty file, so the tests
// check the writer's result before they look at the bytes.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The PNG lands beside the SVG, under its name plus .png. The size is in pixels, and width and
// height are both given, so the picture has exactly the size our own render is compared at. No
// background is passed to the program: what the SVG leaves bare stays transparent, which
// background() relies on. A failed run gives a null image.
QImage rsvgRender(const QString& rsvg, const QString& svg, const QSize& size) {
  bool ok = false;
  const QString png = svg + QStringLiteral(".png");
  run(rsvg, {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"), QString::number(size.height()),
             QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("-o"), png, svg},
      &ok);
  return ok ? QImage(png) : QImage();
}

// Element names under the object group with the given id (its whole subtree).
QStringList elementsOfObject(const QByteArray& svg, const QString& id) {
  QStringList names;
  QXmlStreamReader xml(svg);
  // The depth is -1 until the id is found, 0 directly inside that element and one more for each
  // open descendant. For a group holding only a title it goes 0, then 1 at the title's start, 0 at
  // its end, and the group's own end stops the loop. The matched element itself is not listed, and
  // an unknown id gives an empty list.
  int depth = -1;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (depth >= 0) {
        names.append(xml.name().toString());
        ++depth;
      } else if (xml.attributes().value(QLatin1String("id")) == id) {
        depth = 0;
      }
    } else if (xml.isEndElement() && depth >= 0) {
      // At depth 0 the only element that can end is the matched one, so stopping here keeps later
      // siblings out of the list.
      if (depth == 0) break;
      --depth;
    }
  }
  return names;
}
}  // namespace

class TestSVGWriter : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this once, before the first test function, so the classes are registered for all
  // of them.
  void initTestCase() { ECRegisterCoreClasses(); }

  void rendersLikeOurs_data() {
    QTest::addColumn<double>("zoom");
    QTest::newRow("zoom 1") << 1.0;
    QTest::newRow("zoom 2") << 2.0;
  }
  void rendersLikeOurs() {
    VECTOR_REQUIRE_TOOL(rsvg, "rsvg-convert");
    QFETCH(double, zoom);
    const auto container = sampleContainer();
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-render")) + QStringLiteral("/doc.svg");
    const auto error = ECWriteSVGFile(requestFor(container, zoom), path);
    // The reason is read only when there is an error; on success the optional is empty and must
    // not be dereferenced.
    QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
    // The zoom goes into both the request and the raster size, so one pixel of the picture is one
    // point of the written page: the 300 × 200 canvas is compared at 600 × 400 for zoom 2.
    compareWithOurRender(rsvgRender(rsvg, path, (container->size() * zoom).toSize()), container, zoom);
  }

  void structure() {
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-structure")) + QStringLiteral("/doc.svg");
    // A zoom other than 1 tells page points from canvas points: 300 × 200 at 1.5 must give the 450
    // × 300 expected below.
    QVERIFY(!ECWriteSVGFile(requestFor(sampleContainer(), 1.5), path));
    const QByteArray svg = readAll(path);
    QVERIFY(svg.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QXmlStreamReader xml(svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
    QCOMPARE(xml.attributes().value(QLatin1String("viewBox")).toString(), QStringLiteral("0 0 450 300"));
    QCOMPARE(xml.attributes().value(QLatin1String("width")).toString(), QStringLiteral("450pt"));
    // The root has already been consumed above, so this collects the names of its descendants
    // only.
    QStringList all;
    while (!xml.atEnd()) {
      if (xml.readNext() == QXmlStreamReader::StartElement) all.append(xml.name().toString());
    }
    // The loop also ends when the parser hits an error, so a broken file would otherwise look like
    // a short one.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(all.contains(QLatin1String("linearGradient")));
    QVERIFY(all.contains(QLatin1String("radialGradient")));
    QVERIFY(!all.contains(QLatin1String("text")));  // text is written as outlines
    // Objects in stacking order: red square, linear, radial, shadowed square, group, text.
    QVERIFY(svg.contains("<title>Red square</title>"));
    // The ids count up in the order of writing. The text is the sixth object on the canvas but
    // object-7, because the square inside the group is written as a group of its own and takes a
    // number too.
    QVERIFY(!elementsOfObject(svg, QStringLiteral("object-1")).contains(QLatin1String("image")));
    QVERIFY(elementsOfObject(svg, QStringLiteral("object-4")).contains(QLatin1String("image")));  // the shadow
    const QStringList group = elementsOfObject(svg, QStringLiteral("object-5"));
    QVERIFY(group.contains(QLatin1String("clipPath")));
    QVERIFY(!group.contains(QLatin1String("image")));  // the subtraction stays vector
    // The group's title and its square's, a group of its own inside; the subtracted circle only cuts.
    QCOMPARE(group.count(QLatin1String("title")), 2);
    QVERIFY(elementsOfObject(svg, QStringLiteral("object-7")).contains(QLatin1String("path")));  // the text
  }

  void onlyTheChosenObjects() {
    // The run passes the objects its labels and background choice leave; the rest is not written.
    const auto container = sampleContainer();
    ECVectorExportRequest r = requestFor(container);
    // The two objects are passed in reverse, the shadowed square before the red one, so the order
    // check below shows that the canvas decides the order and not this list.
    r.onlyIncludingObjects = QList<ECRef<ECBaseObject>>{container->objects().at(3), container->objects().at(0)};
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-chosen")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(r, path));
    const QByteArray svg = readAll(path);
    QCOMPARE(svg.count("<title>"), 2);
    QVERIFY(svg.indexOf("<title>Red square</title>") < svg.indexOf("<title>Rectangle</title>"));  // stacking order kept
    // This searches the whole file and not just the objects' groups: the definitions of the two
    // gradient objects left out must be absent as well.
    QVERIFY(!svg.contains("Gradient"));
  }

  void combineModesStayVector_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("subtract") << int(ECCombineSubtract);
    QTest::newRow("intersect") << int(ECCombineIntersect);
    QTest::newRow("exclude") << int(ECCombineExclude);
  }
  // Each mode has to come out without an embedded image and still look like our render; either
  // check alone would let a rasterised group or a wrong clip path through.
  void combineModesStayVector() {
    VECTOR_REQUIRE_TOOL(rsvg, "rsvg-convert");
    QFETCH(int, mode);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(200, 120));
    auto group = std::make_shared<ECGroupObject>();
    auto a = std::make_shared<ECRectObject>();
    a->setFrame(QRectF(10, 10, 110, 100));
    a->addFilter(colorFill(QColor(200, 40, 40)));
    auto b = std::make_shared<ECEllipseObject>();
    // The ellipse spans x 70 to 180. It overlaps the first rectangle from 70 to 120 and the second
    // from 170 to 180, and lies over neither in between, so the three modes give three clearly
    // different pictures.
    b->setFrame(QRectF(70, 20, 110, 80));
    b->addFilter(colorFill(QColor(30, 60, 200)));
    // A second added member widens the group, so what the last member adds outside the first shows too.
    auto c = std::make_shared<ECRectObject>();
    c->setFrame(QRectF(170, 10, 20, 100));
    c->addFilter(colorFill(QColor(20, 150, 20)));
    group->addSubObject(a);
    group->addSubObject(c);
    group->addSubObject(b);
    // The mode is set on the member that combines with those below it, so the ellipse has to be
    // the last one added: it then acts on both rectangles.
    b->setEnclosingGroupObjectCombineMode(mode);
    container->addObject(group);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-combine")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(requestFor(container, 2), path));
    QVERIFY(!elementsOfObject(readAll(path), QStringLiteral("object-1")).contains(QLatin1String("image")));
    const QImage theirs = rsvgRender(rsvg, path, QSize(400, 240)).convertToFormat(QImage::Format_RGB32);
    const QImage ours = ourRender(container, 2);
    // Two renderers smooth edges differently, so a small share may differ: 2 % of 400 × 240 is
    // 1920 pixels.
    const double share = EmbloraTest::differingPixelShare(theirs, ours, 40);
    QVERIFY2(share < 0.02, qPrintable(QStringLiteral("%1 % of pixels differ").arg(share * 100)));
  }

  void nestedGroupsStayVector() {
    VECTOR_REQUIRE_TOOL(rsvg, "rsvg-convert");
    // A half-transparent plain group holding a subtracting group and a square overlapping it: the
    // inner cut stays vector and the outer group fades as one, as on the canvas.
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(200, 120));
    auto inner = std::make_shared<ECGroupObject>();
    auto a = std::make_shared<ECRectObject>();
    a->setFrame(QRectF(10, 10, 110, 100));
    a->addFilter(colorFill(QColor(200, 40, 40)));
    // This ellipse gets no fill because it only cuts. Its hole ends at x = 90, just where the
    // square begins, so the square doesn't hide it.
    auto b = std::make_shared<ECEllipseObject>();
    b->setFrame(QRectF(40, 30, 50, 50));
    inner->addSubObject(a);
    inner->addSubObject(b);
    b->setEnclosingGroupObjectCombineMode(ECCombineSubtract);
    auto square = std::make_shared<ECRectObject>();
    square->setFrame(QRectF(90, 40, 100, 60));
    square->addFilter(colorFill(QColor(30, 60, 200)));
    auto outer = std::make_shared<ECGroupObject>();
    outer->addSubObject(inner);
    outer->addSubObject(square);
    // The square covers the red rectangle from x 90 to 120. With the opacity applied to each
    // member separately, red would shine through the blue there; applied to the group as a whole,
    // it doesn't.
    outer->setOpacity(0.5);
    container->addObject(outer);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-nested")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(requestFor(container, 2), path));
    const QStringList names = elementsOfObject(readAll(path), QStringLiteral("object-1"));
    QVERIFY(!names.contains(QLatin1String("image")));
    QVERIFY(names.contains(QLatin1String("clipPath")));
    const QImage theirs = rsvgRender(rsvg, path, QSize(400, 240)).convertToFormat(QImage::Format_RGB32);
    const QImage ours = ourRender(container, 2);
    const double share = EmbloraTest::differingPixelShare(theirs, ours, 40);
    QVERIFY2(share < 0.02, qPrintable(QStringLiteral("%1 % of pixels differ").arg(share * 100)));
  }

  // An invalid colour asks for no background, so that row expects a corner with zero alpha.
  void background_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("corner");
    QTest::newRow("transparent") << QColor() << QColor(0, 0, 0, 0);
    QTest::newRow("colour") << QColor(200, 30, 30) << QColor(200, 30, 30);
    QTest::newRow("translucent") << QColor(0, 0, 255, 128) << QColor(0, 0, 255, 128);
  }
  void background() {
    VECTOR_REQUIRE_TOOL(rsvg, "rsvg-convert");
    QFETCH(QColor, background);
    QFETCH(QColor, corner);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-background")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(requestFor(sampleContainer(), 1, background), path));
    const QImage theirs = rsvgRender(rsvg, path, QSize(300, 200)).convertToFormat(QImage::Format_ARGB32);
    // At zoom 1 a canvas point is a pixel, so the probe point is used without scaling.
    const QColor at = theirs.pixelColor(Probe::emptyCorner.toPoint());
    QVERIFY2(std::abs(at.alpha() - corner.alpha()) <= 2, qPrintable(QString::number(at.alpha())));
    // A fully transparent pixel has no meaningful colour, so only its alpha is compared. The small
    // tolerance allows for the rounding that half-transparent colours go through.
    if (corner.alpha() > 0) QVERIFY2(near(at, corner, 3), qPrintable(at.name(QColor::HexArgb)));
  }

  void effectImagesAtTheImageResolution_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("imageScale");
    QTest::newRow("1:1") << 1.0 << 1.0;
    QTest::newRow("image scale 3") << 1.0 << 3.0;
    QTest::newRow("zoom 2, image scale 0.5") << 2.0 << 0.5;
  }
  // The rows vary zoom and image scale separately, since only their product counts: zoom 2 with
  // image scale 0.5 must give the same density as 1 with 1.
  void effectImagesAtTheImageResolution() {
    QFETCH(double, zoom);
    QFETCH(double, imageScale);
    ECVectorExportRequest r = requestFor(sampleContainer(), zoom);
    r.imageScaleFactor = imageScale;
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-resolution")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(r, path));
    // The shadow's image: its pixels per canvas point are zoom × image scale (72 × image scale dpi on the page).
    QXmlStreamReader xml(readAll(path));
    bool found = false;
    while (!xml.atEnd() && !found) {
      if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("image")) continue;
      const QString href = xml.attributes().value(QLatin1String("xlink:href")).toString();
      QVERIFY(href.startsWith(QLatin1String("data:image/png;base64,")));
      // 22 is the length of the data prefix checked above; what follows it is the Base64 text of
      // the PNG.
      const QImage image = QImage::fromData(QByteArray::fromBase64(href.mid(22).toLatin1()), "PNG");
      QVERIFY(!image.isNull());
      const double width = xml.attributes().value(QLatin1String("width")).toDouble();
      QVERIFY(width > 0);
      const double density = image.width() / width;
      // An image has a whole number of pixels while its width on the canvas may be fractional,
      // hence the 5 %: for a density of 3, from 2.85 to 3.15 passes.
      QVERIFY2(std::abs(density - zoom * imageScale) <= 0.05 * zoom * imageScale, qPrintable(QString::number(density)));
      found = true;
    }
    // Without this, a file that contains no image would pass, because the checks in the loop would
    // not run.
    QVERIFY(found);
  }

  void strokesAndFills_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<double>>("dashes");
    QTest::addColumn<int>("gradient");
    // A gradient of -1 stands for a plain colour fill; other values are passed on as the
    // gradient's type.
    QTest::newRow("centre stroke") << int(ECStrokeCentre) << QList<double>() << -1;
    QTest::newRow("inside stroke") << int(ECStrokeInside) << QList<double>() << -1;
    QTest::newRow("outside stroke") << int(ECStrokeOutside) << QList<double>() << -1;
    QTest::newRow("dashed") << int(ECStrokeCentre) << QList<double>{14, 7} << -1;
    // SVG repeats an odd dash list to make it even, so 10 4 3 becomes 10 4 3 10 4 3: the second
    // time round, dashes and gaps swap roles. Our render has to agree with that.
    QTest::newRow("dashed odd count") << int(ECStrokeCentre) << QList<double>{10, 4, 3} << -1;
    QTest::newRow("angular gradient as image") << int(ECStrokeCentre) << QList<double>() << int(ECGradientAngular);
    QTest::newRow("radial gradient") << int(ECStrokeInside) << QList<double>() << int(ECGradientRadial);
  }
  void strokesAndFills() {
    VECTOR_REQUIRE_TOOL(rsvg, "rsvg-convert");
    QFETCH(int, position);
    QFETCH(QList<double>, dashes);
    QFETCH(int, gradient);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(160, 120));
    auto o = std::make_shared<ECEllipseObject>();
    // The frame leaves at least 15 points to the canvas edge, so a stroke of width 8 fits even
    // when it lies wholly outside the shape.
    o->setFrame(QRectF(20, 15, 120, 90));
    if (gradient >= 0) o->addFilter(gradientFill(gradient, 30, QColor(250, 220, 0), QColor(0, 90, 200)));
    else o->addFilter(colorFill(QColor(240, 200, 60)));
    auto stroke = std::make_shared<ECStrokeFilter>();
    stroke->setWidth(8);
    stroke->setColor(QColor(20, 40, 120));
    stroke->setStrokePosition(position);
    if (!dashes.isEmpty()) {
      auto d = std::make_shared<ECLineDashDescriptor>();
      d->setDashLengths(dashes);
      // With a phase other than zero, a lost dash offset shows up as shifted dashes.
      d->setPhase(5);
      stroke->setLineDashDescriptor(d);
    }
    o->addFilter(stroke);
    container->addObject(o);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-strokes")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(requestFor(container, 2), path));
    const QStringList names = elementsOfObject(readAll(path), QStringLiteral("object-1"));
    // This holds in both directions. SVG has linear and radial gradients but no angular one, so
    // only that fill may become an image; strokes, dashes and the radial gradient must stay
    // vector.
    QCOMPARE(names.contains(QLatin1String("image")), gradient == ECGradientAngular);
    const QImage theirs = rsvgRender(rsvg, path, QSize(320, 240)).convertToFormat(QImage::Format_RGB32);
    const double share = EmbloraTest::differingPixelShare(theirs, ourRender(container, 2), 40);
    QVERIFY2(share < 0.02, qPrintable(QStringLiteral("%1 % of pixels differ").arg(share * 100)));
  }

  void patternFill() {
    VECTOR_REQUIRE_TOOL(rsvg, "rsvg-convert");
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(250, 200, 0));
    // A diagonal changes its slope when mirrored, so a tile flipped in one direction is noticed,
    // which a plain or symmetric tile would hide.
    for (int i = 0; i < 8; ++i) tile.setPixelColor(i, i, QColor(0, 0, 0));
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(64, 64));
    auto o = std::make_shared<ECRectObject>();
    o->setFrame(QRectF(0, 0, 64, 64));
    auto fill = std::make_shared<ECFillWithPatternFilter>();
    fill->setPattern(std::make_shared<ECPattern>(QStringLiteral("test-diagonal"), tile));
    o->addFilter(fill);
    container->addObject(o);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-pattern")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(requestFor(container, 1), path));
    const QStringList names = elementsOfObject(readAll(path), QStringLiteral("object-1"));
    QVERIFY(names.contains(QLatin1String("pattern")));
    const QImage theirs = rsvgRender(rsvg, path, QSize(64, 64)).convertToFormat(QImage::Format_RGB32);
    // The limits are looser than elsewhere because one-pixel lines suffer most from resampling.
    // They still catch a missing pattern: the tile repeats 8 × 8 times with 8 black pixels each,
    // 512 of 4096 pixels or 12.5 %, well above 5 %.
    QVERIFY(EmbloraTest::differingPixelShare(theirs, ourRender(container, 1), 60) < 0.05);
  }

  void objectsOwnContentIsRecorded_data() {
    QTest::addColumn<double>("rotation");
    QTest::newRow("upright") << 0.0;
    QTest::newRow("rotated") << 30.0;
  }
  void objectsOwnContentIsRecorded() {
    VECTOR_REQUIRE_TOOL(rsvg, "rsvg-convert");
    QFETCH(double, rotation);
    // A shape without styles draws its content colour; an image object draws its picture.
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(120, 60));
    auto plain = std::make_shared<ECRectObject>();
    plain->setFrame(QRectF(5, 5, 50, 50));
    container->addObject(plain);
    QImage picture(20, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(250, 120, 0));
    // The left half turns green and the right stays orange, so a mirrored picture would not match.
    // The 20 × 10 picture has the same proportions as its 50 × 25 frame.
    for (int x = 0; x < 10; ++x) {
      for (int y = 0; y < 10; ++y) picture.setPixelColor(x, y, QColor(0, 90, 40));
    }
    auto image = std::make_shared<ECImageObject>();
    image->setImageRefFromPlatformImage(picture);
    image->setFrame(QRectF(65, 10, 50, 25));
    image->setRotation(rotation);
    plain->setRotation(rotation);
    container->addObject(image);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-content")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(requestFor(container, 2), path));
    const QByteArray svg = readAll(path);
    QVERIFY(elementsOfObject(svg, QStringLiteral("object-1")).contains(QLatin1String("path")));
    QVERIFY(elementsOfObject(svg, QStringLiteral("object-2")).contains(QLatin1String("image")));
    const QImage theirs = rsvgRender(rsvg, path, QSize(240, 120)).convertToFormat(QImage::Format_RGB32);
    QVERIFY(EmbloraTest::differingPixelShare(theirs, ourRender(container, 2), 40) < 0.03);
  }

  void sameFileFromAWorkerThread() {
    // The export run writes on a worker from a snapshot; the result must not depend on the thread.
    const auto container = sampleContainer();
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("svg-thread"));
    QVERIFY(!ECWriteSVGFile(requestFor(container), dir + QStringLiteral("/main.svg")));
    // The copy is taken on this thread before the worker starts, and the lambda holds its own
    // reference to it, so the worker never touches the original container.
    const auto snapshot = container->copyContainer();
    auto worker = QtConcurrent::run([snapshot, dir] { return ECWriteSVGFile(requestFor(snapshot), dir + QStringLiteral("/worker.svg")); });
    // result() blocks until the worker has finished, so its file is complete when it is read
    // below.
    QVERIFY(!worker.result());
    // The files are compared byte for byte, so nothing that differs from one run to the next, such
    // as a time or a running id kept between exports, may go into the output.
    QCOMPARE(readAll(dir + QStringLiteral("/worker.svg")), readAll(dir + QStringLiteral("/main.svg")));
  }

  // A parser undoes the escaping, so most names must come back unchanged. Only characters that XML
  // 1.0 cannot hold are dropped: most control characters, NUL, lone surrogates, U+FFFE and U+FFFF.
  // U+007F is allowed and stays, as does the emoji's proper surrogate pair.
  void hostileNamesStayValidXML_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << QStringLiteral("<script>alert(1)</script>") << QStringLiteral("<script>alert(1)</script>");
    QTest::newRow("ampersand and quotes") << QStringLiteral("A & B \"quoted\" 'single'") << QStringLiteral("A & B \"quoted\" 'single'");
    QTest::newRow("entity lookalike") << QStringLiteral("&amp; &#0; &lt;") << QStringLiteral("&amp; &#0; &lt;");
    QTest::newRow("cdata end") << QStringLiteral("]]> -->") << QStringLiteral("]]> -->");
    // The literals are split because a hex escape takes in every hex digit that follows: unsplit,
    // \x01 and b would become a single character.
    QTest::newRow("control characters") << QStringLiteral("a\x01" "b\x1b" "c\x7f" "d") << QStringLiteral("ab" "c\x7f" "d");
    QTest::newRow("nul") << QString(QChar(0)) + QStringLiteral("x") << QStringLiteral("x");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("y") << QStringLiteral("y");
    QTest::newRow("non-characters") << QString(QChar(0xFFFE)) + QString(QChar(0xFFFF)) + QStringLiteral("z") << QStringLiteral("z");
    QTest::newRow("emoji and accents") << QStringLiteral("Caf\u00e9 \U0001F600") << QStringLiteral("Caf\u00e9 \U0001F600");
  }
  void hostileNamesStayValidXML() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(50, 50));
    auto o = std::make_shared<ECRectObject>();
    o->setFrame(QRectF(5, 5, 20, 20));
    o->setUserName(name);
    container->addObject(o);
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-names")) + QStringLiteral("/doc.svg");
    QVERIFY(!ECWriteSVGFile(requestFor(container), path));
    QXmlStreamReader xml(readAll(path));
    QString title;
    while (!xml.atEnd()) {
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("title")) title = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(title, shown);
    // A second parser is a bonus: where xmllint isn't found, the checks above stand alone.
    if (const QString xmllint = tool("xmllint"); !xmllint.isEmpty()) {
      bool ok = false;
      run(xmllint, {QStringLiteral("--noout"), path}, &ok);
      QVERIFY(ok);
    }
  }

  void escapedAttributes() {
    // True asks for attribute rules. Tab and newline become character references because a parser
    // turns raw ones in an attribute into spaces; in element text, the false case below, quotes
    // can stay as they are.
    QCOMPARE(ECSVGWriterEscaped(QStringLiteral("a\"b'c\td\ne<"), true), QStringLiteral("a&quot;b&apos;c&#9;d&#10;e&lt;"));
    QCOMPARE(ECSVGWriterEscaped(QStringLiteral("a\"b'c"), false), QStringLiteral("a\"b'c"));
  }

  // Numbers are rounded to three decimals without trailing zeros. -0.0001 rounds to minus zero and
  // must lose its sign, and infinity and NaN, which SVG has no notation for, become 0.
  void numbers_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("integer") << 12.0 << QByteArray("12");
    QTest::newRow("trailing zeros") << 1.5 << QByteArray("1.5");
    QTest::newRow("rounded") << 0.33333 << QByteArray("0.333");
    QTest::newRow("negative zero") << -0.0001 << QByteArray("0");
    QTest::newRow("negative") << -2.25 << QByteArray("-2.25");
    QTest::newRow("large") << 16384.0 << QByteArray("16384");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QByteArray("0");
    QTest::newRow("not a number") << std::nan("") << QByteArray("0");
  }
  void numbers() {
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(ECSVGWriterNumber(value), text);
  }

  void pathData() {
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.cubicTo(10, 5, 5, 10, 0, 10);
    p.closeSubpath();
    p.moveTo(20.5, 20);
    p.lineTo(30, 20);
    // QPainterPath has no close element: closeSubpath() adds a line back to the start, so the
    // first part ends in L0 0 and there is no Z. The second part was never closed and gets no such
    // line.
    QCOMPARE(ECSVGWriterPathData(p), QByteArray("M0 0L10 0C10 5 5 10 0 10L0 0 M20.5 20L30 20"));
    QCOMPARE(ECSVGWriterPathData(QPainterPath()), QByteArray());
  }

  void failures_data() { addFailureRows(); }
  // The writer is handed over as a function pointer; the rows and the expectations come from the
  // shared fixture.
  void failures() { checkFailure(&ECWriteSVGFile); }
  void readOnlyTargetIsKept() { checkReadOnlyTargetKept(&ECWriteSVGFile); }
  void progressAndCancel() { checkProgressAndCancel(&ECWriteSVGFile); }
};

int main(int argc, char** argv) {
  // QGuiApplication reads environment variables while it starts, so the environment has to be set
  // up first. The application object itself is needed for fonts, which the text outlines depend
  // on.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSVGWriter t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_svgwriter.moc"
