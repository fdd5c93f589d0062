// The importer: what the drawing becomes in a container (kinds, styles, canvas size, one undo step) and its
// failures (nothing added). How the imported objects draw is the fidelity test's.
#include "ECArchiveCoder.h"
#include "ECJsonWriter.h"
#include "ECBaseShapeObject.h"
#include "ECEllipseObject.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECSVGErrors.h"
#include "ECSVGDocument.h"
#include "ECSVGImporter.h"
#include "ECSVGResolver.h"
#include "ECShadowFilters.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "ECCompositor.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

namespace {
// The test data directory is a macro that must expand to a string literal: the preprocessor joins
// it with "/" inside QStringLiteral, so a variable or a path set at run time would not compile.
QString fixture(const QString& path) { return QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + path; }

// A fixture that cannot be opened ends the whole run through qFatal, not just the current row.
// Tests that take bytes from here use the importer's data constructor; those that pass fixture()
// as a URL also exercise its own reading of the file.
QByteArray fixtureData(const QString& path) {
  QFile f(fixture(path));
  if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(path));
  return f.readAll();
}

// The first cast that succeeds decides the name, so a kind that derives from another in this chain
// has to be asked for before its base. An unlisted kind gives "other", which shows up as a
// readable mismatch in the expected strings.
QString kindName(const ECBaseObject& o) {
  if (dynamic_cast<const ECRectObject*>(&o)) return QStringLiteral("rect");
  if (dynamic_cast<const ECEllipseObject*>(&o)) return QStringLiteral("ellipse");
  if (dynamic_cast<const ECPathObject*>(&o)) return QStringLiteral("path");
  if (dynamic_cast<const ECTextObject*>(&o)) return QStringLiteral("text");
  if (dynamic_cast<const ECImageObject*>(&o)) return QStringLiteral("image");
  if (dynamic_cast<const ECGroupObject*>(&o)) return QStringLiteral("group");
  return QStringLiteral("other");
}

// Writes a list as the notation used by the expected columns: names in list order, separated by
// spaces, with a group's members in parentheses right after it. A group of a rectangle and a path
// gives "group(rect path)", an empty group "group()", and an empty list the empty string. It
// recurses, so nested groups nest their parentheses.
QString kinds(const ECBaseObjectList& objects) {
  QStringList out;
  for (const auto& o : objects) {
    QString k = kindName(*o);
    if (auto g = std::dynamic_pointer_cast<ECGroupObject>(o)) k += QStringLiteral("(") + kinds(g->subObjects()) + QStringLiteral(")");
    out.append(k);
  }
  return out.join(u' ');
}

// A container with an undo manager of its own, made afresh in each test so that no row sees
// another's objects or undo steps. The container is given the address of undo, so the two have to
// be torn down in order: the destructor's body runs teardown while both members still exist, and
// only then are they destroyed, undo first because it is declared last.
struct Document {
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  ECUndoManager undo;
  Document() {
    // With grouping by event off, the single step that importIsOneUndoStep looks for has to come
    // from the importer and cannot be a by-product of an event loop.
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
  }
  ~Document() { container->teardown(); }
};
}  // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// is not a test: it fills the table for the slot of the same name, which then runs once per row. A
// new test therefore needs its declaration here, and its _data partner must match the name
// exactly.
class TestSVGImporter : public QObject {
  Q_OBJECT
 private slots:
  void objectKinds_data();
  void objectKinds();
  void canvasSizeOnlyForEmptyContainers();
  void importIsOneUndoStep();
  void textsWithoutFonts_data();
  void textsWithoutFonts();
  void failuresAddNothing_data();
  void failuresAddNothing();
  void importedStyles();
  void unfilledShapesKeepTheirOutline_data();
  void unfilledShapesKeepTheirOutline();
  void manyLargeMasksStayBounded();
  void picturesBeyondTheLimitsAreWarnedOf_data();
  void picturesBeyondTheLimitsAreWarnedOf();
  void filterChainsOfOurStyles_data();
  void filterChainsOfOurStyles();
  void drawsAsItsEquivalent_data();
  void drawsAsItsEquivalent();
  void filtersKeepWhatReachesTheView_data();
  void filtersKeepWhatReachesTheView();
  void badReferencesDrawWithout_data();
  void badReferencesDrawWithout();
  void markersBeyondTheLimitAreLeftOutWithAWarning();
  void patternTilesBeyondThePictureAreBoundedWithAWarning_data();
  void patternTilesBeyondThePictureAreBoundedWithAWarning();
  void filtersBeyondTheirWorkAreDrawnCoarserWithAWarning_data();
  void filtersBeyondTheirWorkAreDrawnCoarserWithAWarning();
  void batchesImportAsInTurn_data();
  void batchesImportAsInTurn();
};

// The expected column is the notation that kinds() writes, in the container's order. It says
// nothing of geometry or colour, only which object each element turned into and how they are
// nested.
void TestSVGImporter::objectKinds_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("expected");
  QTest::newRow("shapes") << "fidelity/shapes.svg" << "rect path ellipse ellipse path path path";
  // The clip outline itself becomes a member of the group, so a clipped element counts one object
  // more than the file draws.
  QTest::newRow("clip paths become intersecting groups") << "fidelity/clip.svg" << "group(rect rect path) group(rect path)";
  QTest::newRow("masks become images") << "fidelity/mask.svg" << "image";
  QTest::newRow("text runs") << "fidelity/text.svg" << "text text text text";
  QTest::newRow("images") << "fidelity/image.svg" << "image image";
  QTest::newRow("rotated shapes become paths") << "fidelity/transforms.svg" << "group(rect path) path path path";
  // The root blends over nothing, our blend style over the background too: what lies below the last blend
  // that tells them apart is one image.
  QTest::newRow("blends over the empty canvas") << "fidelity/blend-top-level.svg"
                                                << "image text";
  QTest::newRow("multiply and darken stay styles") << "fidelity/blend-multiply.svg"
                                                   << "rect ellipse ellipse";
  // A fill and a line of one outline, as writers put a shape with both, are one shape; a line along another
  // outline or of an opacity of its own is not.
  QTest::newRow("a fill and a line of one outline") << "fidelity/fill-and-line.svg"
                                                    << "path path group(path path) group(path path)";
}

void TestSVGImporter::objectKinds() {
  QFETCH(QString, file);
  QFETCH(QString, expected);
  Document doc;
  ECSVGImporter importer(QUrl::fromLocalFile(fixture(file)), doc.container.get());
  const auto error = importer.import();
  // The message is guarded because error is null on success, and dereferencing it would crash
  // wherever the macro evaluates its second argument for a passing check.
  QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
  // The importer is torn down before the objects are looked at, so the test also shows that what
  // it added lives on in the container without it.
  importer.teardown();
  QCOMPARE(kinds(doc.container->objects()), expected);
}

void TestSVGImporter::canvasSizeOnlyForEmptyContainers() {
  Document doc;
  // A size that differs from the file's, so that the next comparison can only hold if the import
  // replaced it. A preset size does not count as content: the container is still empty of objects.
  doc.container->setSize(QSizeF(500, 400));
  ECSVGImporter first(fixtureData("fidelity/units.svg"), doc.container.get());
  QVERIFY(!first.import());
  // The expected size uses 72 points to the inch: 2 × 72 = 144 and 1 × 72 = 72. With CSS's 96
  // pixels to the inch it would be 192 × 96.
  QCOMPARE(doc.container->size(), QSizeF(144, 72));  // 2 in × 1 in
  // Taken before the second import, as the index at which that import's objects have to begin.
  const int count = int(doc.container->objects().size());
  ECSVGImporter second(fixtureData("fidelity/shapes.svg"), doc.container.get());
  QVERIFY(!second.import());
  QCOMPARE(doc.container->size(), QSizeF(144, 72));
  QVERIFY(doc.container->objects().size() > count);
  // The second file's objects are added front-most.
  QCOMPARE(doc.container->objects().mid(count), second.importedObjects());
}

void TestSVGImporter::importIsOneUndoStep() {
  Document doc;
  ECSVGImporter importer(fixtureData("fidelity/shapes.svg"), doc.container.get());
  QVERIFY(!importer.import());
  // Without this check an import that added nothing would also pass the emptiness check after the
  // undo.
  QVERIFY(!doc.container->objects().isEmpty());
  QVERIFY(doc.undo.canUndo());
  QVERIFY(doc.undo.undo());
  QVERIFY(doc.container->objects().isEmpty());
  // One undo emptied the container; nothing may be left to undo, or the import had registered more
  // than one step.
  QVERIFY(!doc.undo.canUndo());
}

// The rows come from the shared test support, which has to add the column "text" that the test
// fetches.
void TestSVGImporter::textsWithoutFonts_data() { EmbloraTest::addTextsWithoutFontsRows(); }

// A letter no font has is imported as text and drawn; one XML cannot hold is refused; neither crashes.
void TestSVGImporter::textsWithoutFonts() {
  QFETCH(QString, text);
  QString escaped;
  // toUcs4 joins a surrogate pair into one code point, so a letter beyond U+FFFF becomes one
  // reference: U+1F600 is written &#x1f600;. Walking the QChars would write two references to
  // surrogates, which XML does not allow.
  for (const char32_t c : text.toUcs4()) escaped += QStringLiteral("&#x%1;").arg(quint32(c), 0, 16);
  // The same text goes in twice, once as numeric references and once as plain UTF-8 characters, so
  // both ways through the XML parser are covered. The two-argument arg fills both places in one
  // pass; a "%2" inside the text itself is then left alone, which chained calls would not
  // guarantee.
  const QByteArray svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='80'>"
                                        "<text x='10' y='50' font-size='30' font-family='DejaVu Sans'>%1</text>"
                                        "<text x='10' y='70' font-size='12'>%2</text></svg>")
                             .arg(escaped, text.toHtmlEscaped())
                             .toUtf8();
  Document doc;
  ECSVGImporter importer(svg, doc.container.get());
  const auto error = importer.import();
  importer.teardown();
  // isSurrogate holds for the halves of a valid pair too. An import error is therefore accepted
  // for any text with a code unit from U+D800 to U+DFFF, and fails the row for all other texts.
  const bool holdsSurrogate = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
  if (error) {
    QVERIFY2(holdsSurrogate, qPrintable(error->localizedFailureReason));
    QCOMPARE(error->domain, ECErrorDomain::SVGImporter);
    QVERIFY(doc.container->objects().isEmpty());
    return;
  }
  // Both elements have to arrive as text objects, even where no font has the letters; falling back
  // to paths or dropping one would change this string.
  QCOMPARE(kinds(doc.container->objects()), QStringLiteral("text text"));
  // Only that a picture comes back is checked here. The point is that drawing such letters gets
  // through without a crash.
  QVERIFY(ECCompositor::imageFromObjectsContainer(doc.container, QSizeF(200, 80), 1, 1, true, false));
}

// The codes sort the failures by stage: 1 when the path cannot be read as a file (missing, or a
// folder), 2 when the bytes are not a well-formed SVG document, 3 when the document is well formed
// but expands too far, through entities or through nested uses.
void TestSVGImporter::failuresAddNothing_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("code");
  QTest::newRow("missing file") << "hostile/does-not-exist.svg" << 1;
  QTest::newRow("folder") << "hostile" << 1;
  QTest::newRow("billion laughs") << "hostile/billion-laughs.svg" << 3;
  QTest::newRow("truncated") << "hostile/truncated.svg" << 2;
  QTest::newRow("not UTF-8") << "hostile/not-utf8.svg" << 2;
  QTest::newRow("not SVG") << "hostile/local.png" << 2;
  QTest::newRow("use expansion") << "hostile/use-bomb.svg" << 3;
}

void TestSVGImporter::failuresAddNothing() {
  QFETCH(QString, file);
  QFETCH(int, code);
  Document doc;
  doc.container->setSize(QSizeF(300, 200));
  // The steps so far are dropped after setSize, so that a step found at the end of the test could
  // only come from the failed import.
  doc.undo.removeAllActions();
  ECSVGImporter importer(QUrl::fromLocalFile(fixture(file)), doc.container.get());
  const auto error = importer.import();
  QVERIFY(error);
  // The domain is written out here, while textsWithoutFonts compares with the constant; together
  // they pin both the constant's use and its text.
  QCOMPARE(error->domain, QStringLiteral("ECSVGImporter"));
  QCOMPARE(error->code, code);
  QVERIFY(doc.container->objects().isEmpty());
  // A failed import must leave the canvas as it was, although the container is empty and a
  // successful one would have resized it.
  QCOMPARE(doc.container->size(), QSizeF(300, 200));
  QVERIFY(!doc.undo.canUndo());
}

// One path with every paint property at once, to check where each ends up: the name and the
// opacity on the object, the transform in the geometry, the fill and the line as filters.
void TestSVGImporter::importedStyles() {
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
      "<path id=\"logo\" d=\"M10 10 H50 V50 Z\" fill=\"#ff0000\" fill-opacity=\"0.5\" stroke=\"#0000ff\" stroke-width=\"2\""
      " stroke-dasharray=\"4 2\" opacity=\"0.8\" transform=\"scale(2)\"/></svg>";
  Document doc;
  ECSVGImporter importer(svg, doc.container.get());
  QVERIFY(!importer.import());
  QCOMPARE(doc.container->objects().size(), 1);
  const auto object = doc.container->objects().first();
  QCOMPARE(object->userName(), QStringLiteral("logo"));
  QCOMPARE(object->opacity(), 0.8);
  // The triangle spans 10 to 50 both ways; doubled it spans 20 to 100, an origin of 20 and a side
  // of 80. The frame is that of the bare outline: the line, 4 wide after scaling, does not widen
  // it.
  QCOMPARE(object->frame(), QRectF(20, 20, 80, 80));  // the transform is applied to the geometry
  QCOMPARE(object->filters().size(), 2);
  // The order is that of painting: the fill comes first and the line is drawn over it. Swapping
  // the two would let the fill cover the inner half of the line.
  QCOMPARE(object->filters()[0]->classInfo().name(), QStringLiteral("ECFillWithColorFilter"));
  QCOMPARE(object->filters()[1]->classInfo().name(), QStringLiteral("ECStrokeFilter"));
  // The transform has been taken out of the object, so the line's width has to carry it: 2 × 2 =
  // 4.
  QCOMPARE(object->filters()[1]->valueForKey(QStringLiteral("width")).toDouble(), 4.0);
}

void TestSVGImporter::unfilledShapesKeepTheirOutline_data() {
  // fill="none" from every source and on every kind the importer makes: the object is the outline the file
  // draws, with no fill of its own; a shape with neither paint draws nothing and is left out.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  // The name is the stem of two fixtures, the drawing (.svg) and its reference picture (.png); a
  // new row needs both.
  QTest::newRow("closed paths") << "outline-path" << "path path";
  QTest::newRow("rectangles") << "outline-rect" << "rect rect";
  QTest::newRow("rounded rectangle") << "outline-rounded-rect" << "path";
  QTest::newRow("circles") << "outline-circle" << "ellipse ellipse";
  QTest::newRow("ellipse") << "outline-ellipse" << "ellipse";
  QTest::newRow("polygon and polyline") << "outline-polygon" << "path path";
  QTest::newRow("inherited from groups") << "outline-group" << "group(rect ellipse group(path ellipse))";
  QTest::newRow("on the root element") << "outline-root" << "rect ellipse path";
  QTest::newRow("style attribute") << "outline-style" << "rect path";
  QTest::newRow("style sheet") << "outline-css" << "rect ellipse path";
  QTest::newRow("use and symbol") << "outline-use" << "group(rect ellipse path) path path";
  QTest::newRow("text") << "outline-text" << "text";
  // The expected string holds a single rectangle although the fixture is about shapes with neither
  // paint, since those leave no object behind.
  QTest::newRow("neither fill nor stroke") << "outline-invisible" << "rect";
  QTest::newRow("filled open path and transparent fill") << "outline-mixed" << "group(path path) rect";
}

void TestSVGImporter::unfilledShapesKeepTheirOutline() {
  QFETCH(QString, name);
  QFETCH(QString, expected);
  Document doc;
  ECSVGImporter importer(QUrl::fromLocalFile(fixture(QStringLiteral("fidelity/") + name + QStringLiteral(".svg"))), doc.container.get());
  QVERIFY(!importer.import());
  // Checks and drawing below work on the container alone, with the importer already gone.
  importer.teardown();
  QCOMPARE(kinds(doc.container->objects()), expected);
  // Without a fill that replaces it, an object draws its outline in the default colour.
  std::function<void(const ECBaseObjectList&)> check = [&](const ECBaseObjectList& objects) {
    for (const auto& o : objects) {
      // Groups are only walked through, not checked themselves; images are passed over, as they
      // bring their own pixels and have no fill to replace.
      if (auto g = std::dynamic_pointer_cast<ECGroupObject>(o)) {
        check(g->subObjects());
      } else if (!std::dynamic_pointer_cast<ECImageObject>(o)) {
        // A failed check returns from this lambda only. The loops of the outer calls go on and so
        // does the test, until it asks for the failure itself.
        QVERIFY2(o->hasMaskReplaceFilters(), qPrintable(kindName(*o) + QStringLiteral(" draws its default fill")));
        if (auto shape = std::dynamic_pointer_cast<ECBaseShapeObject>(o)) {
          // A shape keeps the styles the file gives: in outline mode only the line's paint.
          if (shape->drawsOutline()) QCOMPARE(shape->filters().size(), 1);
        }
      }
    }
  };
  check(doc.container->objects());
  // Needed because QVERIFY2 and QCOMPARE inside the lambda cannot leave the test function. Without
  // it a failed check would be followed by a comparison of pictures that reports the same failure
  // again.
  if (QTest::currentTestFailed()) return;

  QImage expectedImage(fixture(QStringLiteral("fidelity/") + name + QStringLiteral(".png")));
  QVERIFY(!expectedImage.isNull());
  QImage reference(expectedImage.size(), QImage::Format_ARGB32_Premultiplied);
  // The reference may have transparent parts. It is laid over white, and the container gets a
  // white background, so both sides are opaque before their pixels are compared.
  reference.fill(Qt::white);
  // The painter is a temporary that ends with this statement, so the drawing is finished before
  // reference is read.
  QPainter(&reference).drawImage(0, 0, expectedImage);
  doc.container->setBackgroundColor(Qt::white);
  // Rendered at the reference's own size, so that the pixels line up one to one.
  const auto rendered = ECCompositor::imageFromObjectsContainer(doc.container, QSizeF(reference.size()), 1, 1, true, false);
  QVERIFY(rendered);
  const QImage actual = rendered->createCGImageRef().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double share = EmbloraTest::differingPixelShare(actual, reference, 31);
  // The picture is kept from a share of 0.02 on, also for the text row, which may reach 0.03: a
  // share of 0.025 there passes and still leaves a file to look at.
  if (share > 0.02) actual.save(QDir::temp().filePath(QStringLiteral("svg-outline-%1.png").arg(name)));
  // Glyph edges depend more on the renderer than plain outlines do, and the text row has the wider
  // bound of 3 %; the others must stay within 2 %.
  QVERIFY2(share <= (name == QLatin1String("outline-text") ? 0.03 : 0.02), qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));
}

void TestSVGImporter::manyLargeMasksStayBounded() {
  // Each mask would need a large raster; together they must not exhaust memory, and nothing is lost.
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16000\" height=\"16000\">"
                   "<mask id=\"m\"><rect width=\"16000\" height=\"16000\" fill=\"#808080\"/></mask>";
  // At one pixel a point and four bytes a pixel one such picture takes 16000 × 16000 × 4 bytes,
  // about 1 GB, and 200 of them about 205 GB. The import can only finish by drawing them coarser
  // or not at all.
  for (int i = 0; i < 200; ++i) svg += "<rect width=\"16000\" height=\"16000\" fill=\"#00f\" mask=\"url(#m)\"/>";
  svg += "</svg>";
  Document doc;
  ECSVGImporter importer(svg, doc.container.get());
  QVERIFY(!importer.import());
  // One object per rectangle, whatever became of its mask: the limits may cost detail but not
  // elements.
  QCOMPARE(doc.container->objects().size(), 200);
}

// Masks, filters and blends become pictures within a side and a budget of pixels: the user hears of those
// drawn coarser than the canvas shows them and of those left out.
void TestSVGImporter::picturesBeyondTheLimitsAreWarnedOf_data() {
  // Every %1 in the body is replaced by the side, so one text serves drawings of different sizes.
  QTest::addColumn<int>("side");  // of the drawing, points
  QTest::addColumn<QString>("body");
  QTest::addColumn<QStringList>("expected");
  const QString mask = QStringLiteral("<mask id=\"m\"><rect width=\"%1\" height=\"%1\" fill=\"#808080\"/></mask>");
  const QString masked = QStringLiteral("<rect width=\"%1\" height=\"%1\" fill=\"#00f\" mask=\"url(#m)\"/>");
  // The expected warnings are built through the same text lookup as the importer's, so the test
  // does not depend on the wording, only on the key and the number filled in.
  const QString coarser = ECSVGErrors::text("_SVGImport_PicturesCoarser", {QStringLiteral("4096")});
  const QString leftOut = ECSVGErrors::text("_SVGImport_PicturesLeftOut", {QStringLiteral("64")});
  QTest::newRow("a mask at the full density") << 1000 << mask + masked << QStringList();
  // A side of 4096 pixels over 3000 points still gives about 1.37 pixels a point, over 8000 points
  // only about 0.51. The first row stays silent and the second warns, so the warning begins
  // somewhere between them, where the picture falls short of the canvas and not where it first
  // loses density.
  QTest::newRow("a mask a little coarser") << 3000 << mask + masked << QStringList();
  QTest::newRow("a mask coarser than the canvas") << 8000 << mask + masked << QStringList{coarser};
  QTest::newRow("a blend over the background coarser than the canvas")
      << 8000
      << "<rect width=\"%1\" height=\"%1\" fill=\"#00f\"/><circle r=\"%1\" fill=\"#fc0\" "
         "style=\"mix-blend-mode:screen\"/>"
      << QStringList{coarser};
  // Forty masks of 3000 points, each of which alone passes without a warning two rows above.
  // Pictures of 4096 pixels a side would hold 16.8 million pixels each and 671 million together.
  // However many are left out, a single warning is expected.
  QTest::newRow("masks beyond the budget") << 3000 << mask + masked.repeated(40) << QStringList{leftOut};
}

void TestSVGImporter::picturesBeyondTheLimitsAreWarnedOf() {
  QFETCH(int, side);
  QFETCH(QString, body);
  QFETCH(QStringList, expected);
  const QString svg =
      QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\">").arg(side) +
      body.arg(side) + QStringLiteral("</svg>");
  Document doc;
  ECSVGImporter importer(svg.toUtf8(), doc.container.get());
  QVERIFY(!importer.import());
  // The whole list is compared, so a repeated warning or an additional one fails the row just as a
  // missing one does.
  QCOMPARE(importer.warnings(), expected);
  // Even where pictures are left out the drawing must not come out empty.
  QVERIFY(!doc.container->objects().isEmpty());
}

void TestSVGImporter::filterChainsOfOurStyles_data() {
  // A chain that draws exactly one of our shadows or glows becomes that style on the element's own objects;
  // anything else, and anything the style would draw differently, stays an image of the filtered element.
  QTest::addColumn<QString>("filter");  // the filter element's attributes and primitives
  QTest::addColumn<QString>("element");
  QTest::addColumn<QString>("expected");
  const QString rect = QStringLiteral("<rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" filter=\"url(#f)\"/>");
  // For the 60 × 40 rectangle this region reaches 30 points out on the left and right and 20 above
  // and below. The shared shadow needs about 3 × 3 + 4 = 13 points, so it fits whole and the
  // region is not what decides the row.
  const QString region = QStringLiteral("x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"");
  // SVG computes filters in linear light unless told otherwise. Rows that tint through a colour
  // matrix or have translucent content use this variant, because there the colour space changes
  // the result.
  const QString srgb = region + QStringLiteral(" color-interpolation-filters=\"sRGB\"");
  // The usual chain of writers: blur the alpha, shift it, cut a flood to its shape, put the
  // graphic on top. A primitive without "in" takes the result before it, so the composite's first
  // input is the flood and the first merge node is the tinted shadow.
  const QString shadow = QStringLiteral(
      "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"4\" result=\"o\"/>"
      "<feFlood flood-color=\"#000\" flood-opacity=\"0.5\"/><feComposite in2=\"o\" operator=\"in\"/>"
      "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>");
  // The test itself opens the filter tag, writes its id and closes the element at the end; this
  // supplies what lies between, including the ">" that ends the opening tag.
  auto f = [](const QString& attributes, const QString& body) { return attributes + u'>' + body; };

  // Our blur is twice the standard deviation: 3 gives 6. The flood's opacity of 0.5 becomes the
  // alpha byte 0x80, 128 of 255, in the colour's #AARRGGBB form.
  QTest::newRow("blur of the alpha, offset, flood in, merge") << f(region, shadow) << rect << "rect shadow 4 4 blur 6 #80000000";
  QTest::newRow("flood in the graphic, blur, offset, over (sRGB in the style)")
      << f(region + QStringLiteral(" style=\"color-interpolation-filters:sRGB\""),
           "<feFlood flood-opacity=\"0.5\" flood-color=\"rgb(0,0,0)\" result=\"flood\"/>"
           "<feComposite in=\"flood\" in2=\"SourceGraphic\" operator=\"in\" result=\"c\"/>"
           "<feGaussianBlur in=\"c\" stdDeviation=\"2\"/><feOffset dx=\"-4\" dy=\"8\" result=\"offset\"/>"
           "<feComposite in=\"SourceGraphic\" in2=\"offset\" operator=\"over\"/>")
      << rect << "rect shadow -4 8 blur 4 #80000000";
  // Shifting and blurring can be swapped without changing the result, so this order is recognised
  // too. SourceAlpha is opaque black and nothing tints it, hence #ff000000.
  QTest::newRow("offset before the blur, black, blend normal")
      << f(region, "<feOffset in=\"SourceAlpha\" dx=\"3\" dy=\"2\"/><feGaussianBlur stdDeviation=\"2\" result=\"b\"/>"
                   "<feBlend in=\"SourceGraphic\" in2=\"b\" mode=\"normal\"/>")
      << rect << "rect shadow 3 2 blur 4 #ff000000";
  // The first three rows of the matrix hold only constants, which makes the colour red whatever
  // the graphic's own colours are. The last row scales the alpha by 0.4, and 0.4 × 255 = 102 =
  // 0x66.
  QTest::newRow("blurred graphic tinted by a colour matrix")
      << f(srgb, "<feGaussianBlur stdDeviation=\"2\"/><feOffset dx=\"2\" dy=\"2\"/>"
                 "<feColorMatrix values=\"0 0 0 0 1  0 0 0 0 0  0 0 0 0 0  0 0 0 0.4 0\" result=\"s\"/>"
                 "<feMerge><feMergeNode in=\"s\"/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "rect shadow 2 2 blur 4 #66ff0000";
  // The flood colour goes into linear light and back again, so the style has to carry the colour
  // as written, not a converted one. The offset has no dx, which counts as 0.
  QTest::newRow("a flood in linear light keeps its colour")
      << f(region, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"1\"/><feOffset dy=\"3\" result=\"o\"/>"
                   "<feFlood flood-color=\"#3366cc\"/><feComposite in2=\"o\" operator=\"in\"/>"
                   "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "rect shadow 0 3 blur 2 #ff3366cc";
  // Without an offset the chain is read as a glow. The expected alpha is half the chain's: an
  // untouched blur, gain 1, gives 0x80, while the next row's matrix doubles the alpha and gives
  // 0xff. The glow style at full alpha thus stands for a blur of twice the strength.
  QTest::newRow("glow: no offset") << f(srgb, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"4\" result=\"b\"/>"
                                             "<feFlood flood-color=\"#fc0\"/><feComposite in2=\"b\" operator=\"in\"/>"
                                             "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
                                   << rect << "rect glow 8 #80ffcc00";
  QTest::newRow("glow: colour matrix tint doubling the alpha")
      << f(srgb, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/>"
                 "<feColorMatrix values=\"0 0 0 0 0  0 0 0 0 1  0 0 0 0 1  0 0 0 2 0\"/>"
                 "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "rect glow 6 #ff00ffff";
  // The chain's lengths are in the element's user space and the style's are not, so all of them
  // are halved: the offset 4 becomes 2, and the deviation 3 becomes 1.5, a blur of 3.
  QTest::newRow("the element's transform scales the style")
      << f(region, shadow) << "<rect transform=\"scale(0.5)\" x=\"60\" y=\"60\" width=\"60\" height=\"40\" fill=\"#36c\" filter=\"url(#f)\"/>"
      << "rect shadow 2 2 blur 3 #80000000";
  // Here the numbers are fractions of the 40 × 40 box: the offset is 0.05 × 40 = 2 across and 0.1
  // × 40 = 4 down, and the deviation 0.05 × 40 = 2 gives a blur of 4.
  QTest::newRow("primitive units of the bounding box")
      << f(region + " primitiveUnits=\"objectBoundingBox\"",
           "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"0.05\"/><feOffset dx=\"0.05\" dy=\"0.1\"/>"
           "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << "<rect x=\"30\" y=\"30\" width=\"40\" height=\"40\" fill=\"#36c\" filter=\"url(#f)\"/>" << "rect shadow 2 4 blur 4 #ff000000";
  // The style goes on the group and not on its members; on each member separately, one member's
  // shadow could fall on another.
  QTest::newRow("on a group")
      << f(region, shadow) << "<g filter=\"url(#f)\"><rect x=\"20\" y=\"20\" width=\"30\" height=\"30\" fill=\"#c33\"/>"
                              "<circle cx=\"70\" cy=\"60\" r=\"15\" fill=\"#3c3\"/></g>"
      << "group(rect ellipse) shadow 4 4 blur 6 #80000000";
  // SVG applies an element's opacity after its filter. The object gets the 0.5 and the shadow
  // keeps its own 0x80; multiplying it into the shadow's colour as well would fade the shadow
  // twice.
  QTest::newRow("the element's opacity fades the result")
      << f(region, shadow) << "<rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" opacity=\"0.5\" filter=\"url(#f)\"/>"
      << "rect 0.5 shadow 4 4 blur 6 #80000000";
  // The expected string shows no 0.5, since only the opacity of top-level objects is described.
  // The filter sits on the group, so the member's fading is part of what casts the shadow.
  QTest::newRow("a member's own opacity comes before the effect")
      << f(srgb, shadow) << "<g filter=\"url(#f)\"><rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" opacity=\"0.5\"/></g>"
      << "group(rect) shadow 4 4 blur 6 #80000000";
  // The same element and chain in linear light stay an image further down. Where the element is
  // translucent its shadow shows through, and that mix only matches our styles when it is computed
  // in sRGB.
  QTest::newRow("translucent element, chain in sRGB (in the style attribute)")
      << f(region + QStringLiteral(" style=\"color-interpolation-filters: sRGB\""), shadow) << "<rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" fill-opacity=\"0.5\" filter=\"url(#f)\"/>"
      << "rect shadow 4 4 blur 6 #80000000";

  QTest::newRow("drop shadow primitive")
      << f(region, "<feDropShadow dx=\"3\" dy=\"2\" stdDeviation=\"2\" flood-color=\"#036\" flood-opacity=\"0.5\"/>")
      << rect << "rect shadow 3 2 blur 4 #80003366";
  // The filter element is still written but nothing refers to it; the function stands in the style
  // instead. Its third length is a standard deviation, as in the primitive, so 2px gives a blur of
  // 4.
  QTest::newRow("drop-shadow() function") << f(region, shadow)
                                          << "<rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" "
                                             "style=\"filter: drop-shadow(3px 2px 2px #036)\"/>"
                                          << "rect shadow 3 2 blur 4 #ff003366";

  // Near misses: each stays an image.
  QTest::newRow("blur merged twice (a boosted glow)")
      << f(region, "<feGaussianBlur stdDeviation=\"3\" result=\"b\"/><feMerge><feMergeNode in=\"b\"/><feMergeNode in=\"b\"/>"
                   "<feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "image";
  // The shadow would keep the graphic's own colours, while our styles have a single colour.
  QTest::newRow("blurred graphic in its own colours")
      << f(region, "<feGaussianBlur stdDeviation=\"3\"/><feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "image";
  QTest::newRow("shadow without the element")
      << f(region, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"4\"/>") << rect << "image";
  QTest::newRow("element under its shadow")
      << f(region, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"4\" result=\"o\"/>"
                   "<feMerge><feMergeNode in=\"SourceGraphic\"/><feMergeNode in=\"o\"/></feMerge>")
      << rect << "image";
  // The top layer is itself blurred, so the element's unchanged objects could not stand for it.
  QTest::newRow("blurred element over the shadow")
      << f(region, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"4\" result=\"o\"/>"
                   "<feGaussianBlur in=\"SourceGraphic\" stdDeviation=\"1\" result=\"g\"/>"
                   "<feMerge><feMergeNode in=\"o\"/><feMergeNode in=\"g\"/></feMerge>")
      << rect << "image";
  // The flood is not cut to any shape and fills the whole filter region, which is neither a shadow
  // nor a glow.
  QTest::newRow("flood left whole under the element")
      << f(region, "<feFlood flood-color=\"#f00\"/><feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>") << rect
      << "image";
  QTest::newRow("multiply blend")
      << f(region, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\" result=\"b\"/>"
                   "<feBlend in=\"SourceGraphic\" in2=\"b\" mode=\"multiply\"/>")
      << rect << "image";
  // A gain of 3 would need a colour of alpha 3. The glow can take a gain of 2, but a shadow ends
  // at 1, which is why a row much like the glow's goes the other way.
  QTest::newRow("shadow with a gain our shadow does not have")
      << f(srgb, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"4\"/>"
                 "<feColorMatrix values=\"0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 3 0\"/>"
                 "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "image";
  // The first row of the matrix copies the alpha into the red, so the colour fades along the
  // blurred edge and no single shadow colour describes it.
  QTest::newRow("colour following the alpha")
      << f(srgb, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"4\"/>"
                 "<feColorMatrix values=\"0 0 0 1 0  0 0 0 0 0  0 0 0 0 0  0 0 0 1 0\"/>"
                 "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "image";
  // Without attributes SVG's default region applies, a tenth of the box on each side: 6 points
  // across and 4 down. The shadow needs about 13 and would be cut, which our style cannot show.
  QTest::newRow("a region that cuts the shadow off") << f(QString(), shadow) << rect << "image";
  QTest::newRow("different blurs across and along")
      << f(region, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3 1\"/><feOffset dx=\"4\" dy=\"4\"/>"
                   "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "image";
  // The region is made large enough to hold the whole blur, so that its width, 2 × 60 = 120 in our
  // terms, is the only reason left to refuse the chain.
  QTest::newRow("a blur wider than our styles")
      << f(QStringLiteral("filterUnits=\"userSpaceOnUse\" x=\"-1000\" y=\"-1000\" width=\"3000\" height=\"3000\""),
           "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"60\"/><feOffset dx=\"4\" dy=\"4\"/>"
           "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "image";
  QTest::newRow("linear light behind a translucent element")
      << f(region, shadow) << "<rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" fill-opacity=\"0.5\" filter=\"url(#f)\"/>"
      << "image";
  // A translucent fill lets the glow behind it show through, and this row expects an image even in
  // sRGB, where a shadow behind the same element is accepted.
  QTest::newRow("glow behind a translucent element")
      << f(srgb, "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"4\"/><feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << "<rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" fill-opacity=\"0.5\" filter=\"url(#f)\"/>"
      << "image";
  // A skew turns the round blur into a slanted one, for which the style's single blur number is
  // not enough.
  QTest::newRow("skewed element")
      << f(region, shadow) << "<rect transform=\"skewX(30)\" x=\"10\" y=\"30\" width=\"40\" height=\"40\" fill=\"#36c\" filter=\"url(#f)\"/>"
      << "image";
  // The offset's subregion starts at the region's left edge, 30 − 0.5 × 60 = 0, and ends at 50,
  // while the shifted shadow runs from 34 to 94 before blurring.
  QTest::newRow("a subregion that cuts the shadow")
      << f(region,
           "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"4\" width=\"50\"/>"
           "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>")
      << rect << "image";
  // The second filter works on the shadow and the element together, so the shadow cannot be split
  // off as a style.
  QTest::newRow("a shadow then another filter")
      << f(region, shadow)
      << "<rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" style=\"filter: url(#f) grayscale(1)\"/>"
      << "image";
  // SVG clips after filtering, so the clip cuts the shadow as well; a style on a clipped object
  // would not reproduce that.
  QTest::newRow("filter and clip") << f(region, shadow)
                                   << "<clipPath id=\"c\"><rect width=\"70\" height=\"70\"/></clipPath>"
                                      "<rect x=\"30\" y=\"30\" width=\"60\" height=\"40\" fill=\"#36c\" clip-path=\"url(#c)\" filter=\"url(#f)\"/>"
                                   << "image";
}

void TestSVGImporter::filterChainsOfOurStyles() {
  QFETCH(QString, filter);
  QFETCH(QString, element);
  QFETCH(QString, expected);
  // The element follows the definitions in the same drawing. Some rows put a clip path of their
  // own beside it, which adds no object.
  const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"100\"><defs><filter id=\"f\" ") +
                      filter + QStringLiteral("</filter></defs>") + element + QStringLiteral("</svg>");
  Document doc;
  ECSVGImporter importer(svg.toUtf8(), doc.container.get());
  QVERIFY(!importer.import());
  importer.teardown();
  QStringList described;
  // Rounds to two decimals, so that the noise of scaled lengths does not reach the strings:
  // 1.4999999 prints as "1.5" and a whole number without a decimal point.
  auto number = [](double v) { return QString::number(std::round(v * 100) / 100); };
  for (const auto& o : doc.container->objects()) {
    // Describes one object at a time: its kind, its opacity when below 1, then its shadows and
    // glows. An element kept as a picture gives just "image".
    QString d = kinds({o});
    if (o->opacity() < 1) d += u' ' + number(o->opacity());
    // Filters that are neither shadow nor glow, such as the fill, are passed over in silence. The
    // rows therefore pin the recognised effect and not the element's paint.
    for (const auto& style : o->typedFilters()) {
      if (auto s = std::dynamic_pointer_cast<ECShadowFilter>(style)) {
        d += QStringLiteral(" shadow %1 %2 blur %3 %4")
                 .arg(number(s->offset().x()), number(s->offset().y()), number(s->blur()), s->color().name(QColor::HexArgb));
      } else if (auto g = std::dynamic_pointer_cast<ECGlowFilter>(style)) {
        d += QStringLiteral(" glow %1 %2").arg(number(g->radius()), g->color().name(QColor::HexArgb));
      }
    }
    described.append(d);
  }
  QCOMPARE(described.join(QStringLiteral(", ")), expected);
}

namespace {
// A drawing of 120 × 100 points (or showing view) through the importer and the compositor at two pixels per
// point.
QImage importedPicture(const QString& body, const QRect& view = QRect(0, 0, 120, 100)) {
  // A view at the origin needs no viewBox. Elsewhere the box has the same size as the drawing, so
  // a unit stays a point and only the visible part moves.
  const QString box = view.topLeft().isNull() ? QString()
                                              : QStringLiteral(" viewBox=\"%1 %2 %3 %4\"").arg(view.x()).arg(view.y()).arg(view.width()).arg(view.height());
  // The body is joined on after the numbers are filled in and never passes through arg, since it
  // may hold percent signs of its own.
  const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                     "width=\"%1\" height=\"%2\"%3>").arg(view.width()).arg(view.height()).arg(box) + body + QStringLiteral("</svg>");
  Document doc;
  ECSVGImporter importer(svg.toUtf8(), doc.container.get());
  // A failed import gives a null image and its reason in the log; the callers have to check isNull
  // before they compare.
  if (const auto failure = importer.import()) {
    qWarning("%s", qPrintable(failure->localizedFailureReason));
    return {};
  }
  importer.teardown();
  doc.container->setBackgroundColor(Qt::white);
  const auto rendered = ECCompositor::imageFromObjectsContainer(doc.container, QSizeF(view.size() * 2), 1, 1, true, false);
  return rendered ? rendered->createCGImageRef().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

// Draws both texts the same way and compares the results, so a fault common to both drawings goes
// unseen: the equivalent has to be written without the feature under test. A failed check returns
// from this helper only, which is why the callers do nothing after it.
void compareDrawings(const QString& body, const QString& equivalent) {
  const QImage actual = importedPicture(body), expected = importedPicture(equivalent);
  QVERIFY(!actual.isNull() && !expected.isNull());
  const double share = EmbloraTest::differingPixelShare(actual, expected, 31);
  // Of the 240 × 200 = 48,000 pixels at most 144 may differ. Beyond that both pictures are kept
  // under the row's name, for looking at side by side.
  if (share > 0.003) {
    actual.save(QDir::temp().filePath(QStringLiteral("svg-equivalent-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
    expected.save(QDir::temp().filePath(QStringLiteral("svg-equivalent-%1-expected.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
  }
  QVERIFY2(share <= 0.003, qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));
}

const QString arrow = QStringLiteral("<path d=\"M0 0 L10 5 L0 10 z\" fill=\"#c00\"/>");
}  // namespace

void TestSVGImporter::drawsAsItsEquivalent_data() {
  // Features the independent renderer of the fidelity corpus does not draw, each next to the same drawing
  // written without it.
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("equivalent");
  const QString rect = QStringLiteral("<rect x=\"40\" y=\"20\" width=\"40\" height=\"30\" fill=\"#c00\" ");
  // The origin is the middle of the rectangle: 40 + 40 / 2 = 60 and 20 + 30 / 2 = 35. The
  // equivalent moves it to zero, turns, and moves it back.
  QTest::newRow("transform-origin lengths") << rect + "transform=\"rotate(30)\" transform-origin=\"60 35\"/>"
                                            << rect + "transform=\"translate(60 35) rotate(30) translate(-60 -35)\"/>";
  // Without a transform-box the keywords refer to the viewport of 120 × 100: the centre is 60 and
  // the bottom 100.
  QTest::newRow("transform-origin keywords on the viewport")
      << rect + "transform=\"scale(0.5)\" style=\"transform-origin: bottom center\"/>"
      << rect + "transform=\"translate(60 100) scale(0.5) translate(-60 -100)\"/>";
  QTest::newRow("transform-origin percentages of the fill box")
      << rect + "transform=\"rotate(45)\" style=\"transform-box: fill-box; transform-origin: 50% 50%\"/>"
      << rect + "transform=\"rotate(45 60 35)\"/>";
  // An eighth of a turn is 45 degrees.
  QTest::newRow("transform property with transform-origin")
      << rect + "style=\"transform: rotate(0.125turn); transform-box: fill-box; transform-origin: center\"/>"
      << rect + "transform=\"rotate(45 60 35)\"/>";
  // The property replaces the attribute and is not combined with it: nothing of the scale by 3 may
  // remain.
  QTest::newRow("transform property over the attribute")
      << rect + "transform=\"scale(3)\" style=\"transform: translate(10px, 5px)\"/>" << rect + "transform=\"translate(10 5)\"/>";
  QTest::newRow("transform property from a style sheet")
      << "<style>.moved { transform: translate(10px, 5px) }</style>" + rect + "class=\"moved\"/>" << rect + "transform=\"translate(10 5)\"/>";
  QTest::newRow("transform-origin on a group's own bounds")
      << "<g transform=\"rotate(90)\" style=\"transform-box: fill-box; transform-origin: center\">" + rect + "/></g>"
      << "<g transform=\"rotate(90 60 35)\">" + rect + "/></g>";
  // Scaling by 2 about (40, 20) moves the drawing by 40 − 2 × 40 = −40 and 20 − 2 × 20 = −20, the
  // translation written in the equivalent.
  QTest::newRow("transform-origin on a group")
      << "<g transform=\"scale(2)\" transform-origin=\"40 20\">" + rect + "/></g>"
      << "<g transform=\"translate(-40 -20) scale(2)\">" + rect + "/></g>";
  // The geometry is stretched four times across, 5 to 20 and 25 to 100, while the line stays 6
  // wide in both directions. Scaled along with it, the upright line would be 24 wide.
  QTest::newRow("non-scaling stroke")
      << "<g transform=\"scale(4 1)\"><path d=\"M5 20 H25 M10 30 V90\" fill=\"none\" stroke=\"#036\" stroke-width=\"6\" "
         "vector-effect=\"non-scaling-stroke\"/></g>"
      << "<path d=\"M20 20 H100 M40 30 V90\" fill=\"none\" stroke=\"#036\" stroke-width=\"6\"/>";
  QTest::newRow("non-scaling stroke with a fill and a gradient")
      << "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" stop-color=\"#00f\"/></linearGradient>"
         "<rect x=\"5\" y=\"10\" width=\"20\" height=\"70\" fill=\"#fc0\" stroke=\"url(#g)\" stroke-width=\"8\" "
         "transform=\"scale(4 1)\" style=\"vector-effect: non-scaling-stroke\"/>"
      << "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" stop-color=\"#00f\"/></linearGradient>"
         "<rect x=\"20\" y=\"10\" width=\"80\" height=\"70\" fill=\"#fc0\" stroke=\"url(#g)\" stroke-width=\"8\"/>";
  QTest::newRow("marker reference point as keywords")
      << "<marker id=\"m\" viewBox=\"0 0 10 10\" refX=\"right\" refY=\"center\" markerWidth=\"10\" markerHeight=\"10\">" + arrow +
             "</marker><path d=\"M10 50 H100\" stroke=\"#333\" marker-end=\"url(#m)\"/>"
      << "<marker id=\"m\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"10\" markerHeight=\"10\">" + arrow +
             "</marker><path d=\"M10 50 H100\" stroke=\"#333\" marker-end=\"url(#m)\"/>";
  QTest::newRow("marker angle in turns") << "<marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" orient=\"0.25turn\">" + arrow +
                                                "</marker><path d=\"M10 50 H100\" stroke=\"#333\" marker-end=\"url(#m)\"/>"
                                         << "<marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" orient=\"90\">" + arrow +
                                                "</marker><path d=\"M10 50 H100\" stroke=\"#333\" marker-end=\"url(#m)\"/>";
  // A box from −5 to 5 with the circle at its origin shows the same as one from 0 to 10 with the
  // circle at (5, 5); both are drawn at twice the size into the tile of 20.
  QTest::newRow("pattern view box away from the origin")
      << "<pattern id=\"p\" patternUnits=\"userSpaceOnUse\" width=\"20\" height=\"20\" viewBox=\"-5 -5 10 10\">"
         "<circle r=\"4\" fill=\"#06c\"/></pattern><rect x=\"10\" y=\"10\" width=\"100\" height=\"80\" fill=\"url(#p)\"/>"
      << "<pattern id=\"p\" patternUnits=\"userSpaceOnUse\" width=\"20\" height=\"20\" viewBox=\"0 0 10 10\">"
         "<circle cx=\"5\" cy=\"5\" r=\"4\" fill=\"#06c\"/></pattern><rect x=\"10\" y=\"10\" width=\"100\" height=\"80\" fill=\"url(#p)\"/>";
  QTest::newRow("context paint of a use")
      << "<defs><path id=\"p\" d=\"M20 20 H100 V80 z\" fill=\"context-fill\" stroke=\"context-stroke\" stroke-width=\"6\"/></defs>"
         "<use xlink:href=\"#p\" fill=\"#fc0\" stroke=\"#06c\"/>"
      << "<path d=\"M20 20 H100 V80 z\" fill=\"#fc0\" stroke=\"#06c\" stroke-width=\"6\"/>";
  // A region 40,000 points wide must not lead to a picture of that size. The blur of deviation 4
  // reaches about 12 points, within the 20 and 15 that the equivalent's region allows, so neither
  // region cuts it.
  QTest::newRow("filter region of 100,000 %")
      << "<filter id=\"f\" x=\"-50000%\" y=\"-50000%\" width=\"100000%\" height=\"100000%\"><feGaussianBlur stdDeviation=\"4\"/>"
         "</filter><rect x=\"40\" y=\"20\" width=\"40\" height=\"30\" fill=\"#c00\" filter=\"url(#f)\"/>"
      << "<filter id=\"f\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"><feGaussianBlur stdDeviation=\"4\"/>"
         "</filter><rect x=\"40\" y=\"20\" width=\"40\" height=\"30\" fill=\"#c00\" filter=\"url(#f)\"/>";
  // A filter region turned or skewed with its element is a parallelogram in the element's user space.
  const QString flood = QStringLiteral(
      "<filter id=\"f\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"><feFlood flood-color=\"#06c\"/></filter>");
  // The flood fills the region, which equals the element's box, and replaces the element. The
  // outcome is the rectangle in the flood's colour, turned along with it and not the upright box
  // around it.
  QTest::newRow("filter region of a turned element")
      << flood + rect + "transform=\"rotate(30 60 35)\" filter=\"url(#f)\"/>"
      << "<rect x=\"40\" y=\"20\" width=\"40\" height=\"30\" fill=\"#06c\" transform=\"rotate(30 60 35)\"/>";
  QTest::newRow("filter region of a skewed element")
      << flood + rect + "transform=\"skewX(30)\" filter=\"url(#f)\"/>"
      << "<rect x=\"40\" y=\"20\" width=\"40\" height=\"30\" fill=\"#06c\" transform=\"skewX(30)\"/>";
  // Outside a marker or a use there is nothing to take the paint from, and the fill counts as
  // none; the line is still drawn.
  QTest::newRow("context paint without a context")
      << "<path d=\"M20 20 H100 V80 z\" fill=\"context-fill\" stroke=\"#06c\" stroke-width=\"6\"/>"
      << "<path d=\"M20 20 H100 V80 z\" fill=\"none\" stroke=\"#06c\" stroke-width=\"6\"/>";
}

void TestSVGImporter::drawsAsItsEquivalent() {
  QFETCH(QString, body);
  QFETCH(QString, equivalent);
  compareDrawings(body, equivalent);
}

// Filters are drawn only where the drawing shows them, from what lies within their reach of it: the same
// pixels as a drawing that shows everything around, even for blurs far wider than the drawing.
void TestSVGImporter::filtersKeepWhatReachesTheView_data() {
  QTest::addColumn<QString>("body");
  // The region is kept far larger than both views, so that it cuts nothing and the rows depend
  // only on how much surrounding the importer takes into account.
  const QString region = QStringLiteral("<filter id=\"f\" x=\"-50000%\" y=\"-50000%\" width=\"100000%\" height=\"100000%\">");
  const QString rect = QStringLiteral("<rect x=\"-30\" y=\"20\" width=\"80\" height=\"50\" fill=\"#c00\" filter=\"url(#f)\"/>");
  QTest::newRow("blur of a shape partly outside") << region + "<feGaussianBlur stdDeviation=\"6\"/></filter>" + rect;
  QTest::newRow("blur wider than the drawing") << region + "<feGaussianBlur stdDeviation=\"100\"/></filter>" + rect;
  QTest::newRow("shifted blur wider than the drawing")
      << region + "<feGaussianBlur stdDeviation=\"40 70\"/><feOffset dx=\"30\" dy=\"-20\"/></filter>" + rect;
  QTest::newRow("blur wider than the drawing of a shape mostly outside")
      << region + "<feGaussianBlur stdDeviation=\"100\"/></filter><rect x=\"-250\" y=\"-200\" width=\"320\" height=\"260\" "
                  "fill=\"#c00\" filter=\"url(#f)\"/>";
  QTest::newRow("flood blurred wider than the drawing")
      << region + "<feFlood flood-color=\"#0a0\" flood-opacity=\"0.8\"/><feGaussianBlur stdDeviation=\"100\"/></filter>" + rect;
}

void TestSVGImporter::filtersKeepWhatReachesTheView() {
  QFETCH(QString, body);
  const QImage shown = importedPicture(body);
  // The same drawing with 320 points more on every side, of which the middle is the first one.
  const QImage around = importedPicture(body, QRect(-320, -320, 760, 740));
  QVERIFY(!shown.isNull() && !around.isNull());
  const QImage middle = around.copy(640, 640, 240, 200);
  // The largest difference of any channel is taken, not a share of pixels as elsewhere: a wide
  // blur cut short would be slightly off over large areas.
  const int largest = EmbloraTest::maxChannelDifference(shown, middle);
  // Blurs whose reach stays within the drawing's width fade at each pass's edge, a level or two apart.
  QVERIFY2(largest <= 4, qPrintable(QStringLiteral("pixels differ by up to %1").arg(largest)));
}

void TestSVGImporter::badReferencesDrawWithout_data() {
  // A reference that leads nowhere usable draws the element without it; one that leads back into itself is
  // followed once.
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("equivalent");
  const QString line = QStringLiteral("<path d=\"M10 50 H100\" stroke=\"#333\" stroke-width=\"2\"");
  const QString marker = QStringLiteral("<marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\">") + arrow +
                         QStringLiteral("</marker><rect id=\"r\" x=\"50\" y=\"70\" width=\"20\" height=\"20\"/>");
  // The targets cover nothing at all, an element that exists but is no marker, and references
  // outside the document.
  for (const char* target : {"missing", "r", "other.svg#m", "http://example.com/m.svg#m", "file:///etc/m.svg#m"}) {
    // A bare id gets its "#"; a target that already holds one is used as it stands.
    const QString reference = QString::fromLatin1(target).contains(u'#') ? QString::fromLatin1(target) : u'#' + QString::fromLatin1(target);
    // Each row refers to the target twice, at the end without quotes and at the start with them,
    // so both spellings of url() have to be dropped.
    QTest::newRow(qPrintable(QStringLiteral("marker at ") + QString::fromLatin1(target)))
        << marker + line + " marker-end=\"url(" + reference + ")\" marker-start=\"url('" + reference + "')\"/>"
        << marker + line + "/>";
  }
  const QString nested = QStringLiteral("<path d=\"M0 5 H8\" stroke=\"#06c\" stroke-width=\"0.5\"");
  // The marker's own path asks for the same marker. It is drawn once on the line, and the inner
  // reference counts as absent.
  QTest::newRow("marker at itself")
      << "<marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\" markerUnits=\"userSpaceOnUse\">" + nested +
             " marker-end=\"url(#m)\"/></marker>" + line + " marker-end=\"url(#m)\"/>"
      << "<marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\" markerUnits=\"userSpaceOnUse\">" + nested +
             "/></marker>" + line + " marker-end=\"url(#m)\"/>";
  // The chain runs from a to b and would return to a. Both markers appear and only the step back
  // is dropped, hence b without its reference in the equivalent. The overflow is visible because
  // b, placed at the end of a's path, would otherwise be cut at a's edge.
  QTest::newRow("markers round a cycle")
      << "<marker id=\"a\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\" markerUnits=\"userSpaceOnUse\" overflow=\"visible\">" +
             nested + " marker-end=\"url(#b)\"/></marker><marker id=\"b\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\" "
             "markerUnits=\"userSpaceOnUse\" overflow=\"visible\">" + nested + " marker-end=\"url(#a)\"/></marker>" + line +
             " marker-end=\"url(#a)\"/>"
      << "<marker id=\"a\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\" markerUnits=\"userSpaceOnUse\" overflow=\"visible\">" +
             nested + " marker-end=\"url(#b)\"/></marker><marker id=\"b\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\" "
             "markerUnits=\"userSpaceOnUse\" overflow=\"visible\">" + nested + "/></marker>" + line + " marker-end=\"url(#a)\"/>";

  const QString square = QStringLiteral("<rect x=\"10\" y=\"10\" width=\"100\" height=\"80\" stroke=\"#333\" fill=");
  const QString tile = QStringLiteral("patternUnits=\"userSpaceOnUse\" width=\"20\" height=\"20\"");
  const QString dot = QStringLiteral("<circle cx=\"10\" cy=\"10\" r=\"6\" fill=\"#06c\" stroke=\"#c00\" stroke-width=\"2\"/>");
  const QString stops = QStringLiteral("<stop offset=\"0\" stop-color=\"#c00\"/><stop offset=\"1\" stop-color=\"#fc0\"/>");
  QTest::newRow("paint at nothing") << square + "\"url(#missing)\"/>" << square + "\"none\"/>";
  // The colour after the reference is used only because the reference fails; without one, as in
  // the row before, the fill is none.
  QTest::newRow("paint at nothing with a fallback") << square + "\"url(#missing) #06c\"/>" << square + "\"#06c\"/>";
  QTest::newRow("paint at an element of another kind") << "<defs><circle id=\"c\" r=\"5\"/></defs>" + square + "\"url(#c)\"/>"
                                                       << square + "\"none\"/>";
  QTest::newRow("paint in another file") << square + "\"url(other.svg#p) #093\"/>" << square + "\"#093\"/>";
  QTest::newRow("paint on the web") << square + "\"url(https://example.com/p.svg#p)\"/>" << square + "\"none\"/>";
  // The fallback counts inside the pattern too: the inner square asks for the pattern it belongs
  // to and gets its second choice, while the outer fill still uses the pattern.
  QTest::newRow("pattern whose content paints with it")
      << "<pattern id=\"p\" " + tile + "><rect width=\"12\" height=\"12\" fill=\"url(#p) #093\"/>" + dot + "</pattern>" + square +
             "\"url(#p)\"/>"
      << "<pattern id=\"p\" " + tile + "><rect width=\"12\" height=\"12\" fill=\"#093\"/>" + dot + "</pattern>" + square + "\"url(#p)\"/>";
  QTest::newRow("patterns painting each other round a cycle")
      << "<pattern id=\"a\" " + tile + "><rect width=\"12\" height=\"12\" fill=\"url(#b)\"/>" + dot + "</pattern><pattern id=\"b\" " +
             tile + "><rect width=\"8\" height=\"8\" fill=\"url(#a) #fc0\"/></pattern>" + square + "\"url(#a)\"/>"
      << "<pattern id=\"a\" " + tile + "><rect width=\"12\" height=\"12\" fill=\"url(#b)\"/>" + dot + "</pattern><pattern id=\"b\" " +
             tile + "><rect width=\"8\" height=\"8\" fill=\"#fc0\"/></pattern>" + square + "\"url(#a)\"/>";
  // The pattern has a size and content of its own, so a useless parent changes nothing. The
  // targets include the pattern itself and a gradient, which exists but cannot be a pattern's
  // parent.
  for (const char* href : {"#missing", "#p", "#g", "other.svg#p", "http://example.com/p.svg#p"}) {
    QTest::newRow(qPrintable(QStringLiteral("pattern inheriting from ") + QString::fromLatin1(href)))
        << "<linearGradient id=\"g\" width=\"3\">" + stops + "</linearGradient><pattern id=\"p\" " + tile + " href=\"" + href + "\">" +
               dot + "</pattern>" + square + "\"url(#p)\"/>"
        << "<pattern id=\"p\" " + tile + ">" + dot + "</pattern>" + square + "\"url(#p)\"/>";
  }
  // The first pattern takes the circle from the second but keeps its own width of 20 against the
  // other's 30. The second one's link back is not followed.
  QTest::newRow("patterns inheriting from each other round a cycle")
      << "<pattern id=\"a\" xlink:href=\"#b\" " + tile + "/><pattern id=\"b\" xlink:href=\"#a\" width=\"30\">" + dot + "</pattern>" +
             square + "\"url(#a)\"/>"
      << "<pattern id=\"a\" " + tile + ">" + dot + "</pattern>" + square + "\"url(#a)\"/>";
  for (const char* href : {"#missing", "#g", "#p", "other.svg#g", "http://example.com/g.svg#g"}) {
    QTest::newRow(qPrintable(QStringLiteral("gradient inheriting from ") + QString::fromLatin1(href)))
        << "<pattern id=\"p\" " + tile + ">" + dot + "</pattern><linearGradient id=\"g\" x2=\"0.5\" href=\"" + href + "\">" + stops +
               "</linearGradient>" + square + "\"url(#g)\"/>"
        << "<linearGradient id=\"g\" x2=\"0.5\">" + stops + "</linearGradient>" + square + "\"url(#g)\"/>";
  }
  // The first gradient keeps its own x2 and takes the stops and the spread method from the second;
  // the equivalent holds all of them in one element.
  QTest::newRow("gradients inheriting from each other round a cycle")
      << "<linearGradient id=\"a\" xlink:href=\"#b\" x2=\"0.5\"/><linearGradient id=\"b\" xlink:href=\"#a\" spreadMethod=\"reflect\">" +
             stops + "</linearGradient>" + square + "\"url(#a)\"/>"
      << "<linearGradient id=\"a\" x2=\"0.5\" spreadMethod=\"reflect\">" + stops + "</linearGradient>" + square + "\"url(#a)\"/>";
}

void TestSVGImporter::badReferencesDrawWithout() {
  QFETCH(QString, body);
  QFETCH(QString, equivalent);
  compareDrawings(body, equivalent);
}

void TestSVGImporter::markersBeyondTheLimitAreLeftOutWithAWarning() {
  // Every vertex of a long path carries a marker: the import places as many as it may and says so.
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\"><marker id=\"m\">"
                   "<rect width=\"2\" height=\"2\" fill=\"#c00\"/></marker><path fill=\"none\" stroke=\"#000\" marker-mid=\"url(#m)\" d=\"M0 0";
  // A staircase of 8000 steps, alternately down and across. It has 8001 vertices, and marker-mid
  // leaves out both ends, so 7999 markers are asked for. The path runs on to (4000, 4000), well
  // past the canvas.
  for (int i = 0; i < 8000; ++i) svg += i % 2 ? " l1 0" : " l0 1";
  svg += "\"/></svg>";
  Document doc;
  ECSVGImporter importer(svg, doc.container.get());
  QVERIFY(!importer.import());
  // One warning for the whole path and not one for each marker left out.
  QCOMPARE(importer.warnings().size(), 1);
  QVERIFY(!doc.container->objects().isEmpty());
}

void TestSVGImporter::patternTilesBeyondThePictureAreBoundedWithAWarning_data() {
  QTest::addColumn<QString>("tile");
  // Tiles of 0.001 would repeat 200,000 times along each side of the square, 40 billion times in
  // all.
  QTest::newRow("finer than a pixel") << "width=\"0.001\" height=\"0.001\"";
  QTest::newRow("larger than a picture may be") << "width=\"90000\" height=\"90000\"";
  // The tile is 10 wide as written but 10 × 0.0001 = 0.001 in the drawing, so a bound on the
  // attributes alone would miss it.
  QTest::newRow("made fine by its transform") << "width=\"10\" height=\"10\" patternTransform=\"scale(0.0001)\"";
}

void TestSVGImporter::patternTilesBeyondThePictureAreBoundedWithAWarning() {
  QFETCH(QString, tile);
  const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\"><pattern id=\"p\" "
                                     "patternUnits=\"userSpaceOnUse\" ") + tile +
                      QStringLiteral("><rect width=\"5\" height=\"5\" fill=\"#c00\"/></pattern><rect width=\"200\" height=\"200\" "
                                     "fill=\"url(#p)\"/></svg>");
  Document doc;
  ECSVGImporter importer(svg.toUtf8(), doc.container.get());
  QVERIFY(!importer.import());
  QCOMPARE(importer.warnings().size(), 1);
  // The pattern stays a fill of the rectangle; bounding its tile must not turn the element into an
  // image or drop it.
  QCOMPARE(kinds(doc.container->objects()), QStringLiteral("rect"));
}

void TestSVGImporter::filtersBeyondTheirWorkAreDrawnCoarserWithAWarning_data() {
  QTest::addColumn<QString>("content");
  QTest::addColumn<int>("warnings");
  // Forty rows of forty ones, 1600 numbers, as many as order 40 requires. No divisor is given, so
  // SVG divides by their sum and an even red area keeps its colour.
  const QString kernel = QStringLiteral("1 ").repeated(40 * 40);
  QTest::newRow("a blur within the work")
      << "<rect x='100' y='100' width='600' height='600' fill='#c00' filter='url(#blur)'/>" << 0;
  // At one pixel a point the square alone would take 1200 × 1200 × 1600, about 2.3 billion
  // products.
  QTest::newRow("a large kernel")
      << "<filter id='k'><feConvolveMatrix order='40' kernelMatrix='" + kernel +
             "'/></filter><rect x='100' y='100' width='1200' height='1200' fill='#c00' filter='url(#k)'/>"
      << 1;
  // Each alone is within a filter's work, together they are past an import's.
  QTest::newRow("many blurs")
      << QStringLiteral("<rect x='100' y='100' width='600' height='600' fill='#c00' filter='url(#blur)'/>").repeated(8)
      << 1;
}

void TestSVGImporter::filtersBeyondTheirWorkAreDrawnCoarserWithAWarning() {
  QFETCH(QString, content);
  QFETCH(int, warnings);
  const QString svg = QStringLiteral(
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1400\" height=\"1400\"><filter id='blur'>"
                          "<feGaussianBlur stdDeviation='4'/></filter>") +
                      content + QStringLiteral("</svg>");
  Document doc;
  ECSVGImporter importer(svg.toUtf8(), doc.container.get());
  QVERIFY(!importer.import());
  // Every affected filter of an import shares one warning: eight blurs give 1, not 8.
  QCOMPARE(importer.warnings().size(), warnings);
  const auto objects = doc.container->objects();
  QVERIFY(!objects.isEmpty());
  // However coarse, the filtered square is still there, red in its middle.
  for (const auto& o : objects) {
    const auto* image = dynamic_cast<const ECImageObject*>(o.get());
    // Each filtered element must have become a picture, including those drawn coarser; none may
    // remain a plain rectangle without its filter.
    QVERIFY(image);
    const QImage pixels = image->imageRef();
    const QColor middle = pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    // The fill #c00 has a red of 204. The bounds leave room for coarse sampling but not for a
    // blank, washed-out or half-transparent middle.
    QVERIFY2(middle.red() > 150 && middle.green() < 60 && middle.alpha() > 200,
             qPrintable(middle.name(QColor::HexArgb)));
  }
}

// A large drawing's top-level members are resolved and made into objects in batches on several threads: the
// objects, their styles and order, the warnings and the errors are those made one after another, also where
// batches meet references to other batches' members, pictures and filters (which spend the import's one
// budget of pixels in the drawing's order), markers (whose limit is the drawing's) and the limit on nodes.
void TestSVGImporter::batchesImportAsInTurn_data() {
  QTest::addColumn<QString>("every");  // what the 301st and 1101st members are instead of plain ones
  QTest::addColumn<int>("maxNodes");
  // The default limit, so that the number of nodes plays no part except in the last row, which
  // sets its own.
  const int nodes = ECSVGLimits().maxNodes;
  QTest::newRow("plain shapes, groups and uses") << QString() << nodes;
  QTest::newRow("masks between them") << QStringLiteral("<rect width='300' height='300' fill='#00f' mask='url(#m)'/>")
                                      << nodes;
  // Two masks of 3000 points a side, far apart in the drawing. Which of them gets the pixels must
  // follow the drawing's order and not which thread comes first.
  QTest::newRow("masks beyond the budget")
      << QStringLiteral("<rect width='3000' height='3000' fill='#0a0' mask='url(#m)'/>") << nodes;
  QTest::newRow("filters, texts and radial gradients")
      << QStringLiteral(
             "<g filter='url(#blur)'><rect width='40' height='40' fill='red'/></g>"
             "<text x='5' y='30' font-size='20'>Ab</text><circle r='30' cx='50' cy='50' fill='url(#r)'/>")
      << nodes;
  QTest::newRow("markers") << QStringLiteral("<path d='M10 10L90 40' stroke='#000' marker-end='url(#mk)'/>") << nodes;
  // The 1500 members alone exceed 1200 nodes, so both ways of importing have to fail, and with the
  // same error.
  QTest::newRow("over the limit on nodes") << QString() << 1200;
}

void TestSVGImporter::batchesImportAsInTurn() {
  QFETCH(QString, every);
  QFETCH(int, maxNodes);
  QString svg = QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='3000' height='3000'>"
      "<mask id='m'><rect width='3000' height='3000' fill='#808080'/></mask>"
      "<filter id='blur'><feGaussianBlur stdDeviation='3'/></filter>"
      "<clipPath id='c'><circle cx='20' cy='20' r='15'/></clipPath>"
      "<marker id='mk' markerWidth='6' markerHeight='6'><circle cx='3' cy='3' r='3' fill='#f00'/></marker>"
      "<linearGradient id='l' x1='0' x2='1'><stop offset='0' stop-color='#f80'/><stop offset='1' "
      "stop-color='#08f'/></linearGradient>"
      "<radialGradient id='r' fx='0.3'><stop offset='0' stop-color='#fff'/><stop offset='1' "
      "stop-color='#000'/></radialGradient>");
  for (int i = 0; i < 1500; ++i) {
    // Scatters the members over the canvas without chance: member 100 lies at 3700 mod 2900 = 800
    // and 5300 mod 2900 = 2400. Both imports read the same text, so it is built once.
    const int x = (i * 37) % 2900, y = (i * 53) % 2900;
    // Neither index leaves a remainder of 3 or 5 when divided by 6, so the replaced members are
    // never the groups that uses refer to, nor the uses.
    if (!every.isEmpty() && (i == 300 || i == 1100)) {
      svg += every;
      continue;
    }
    switch (i % 6) {
      case 0:
        // The index serves as a three-digit colour, padded with zeros: member 6 gets #006 and
        // member 300 gets #12c.
        svg += QStringLiteral("<rect x='%1' y='%2' width='30' height='20' fill='#%3'/>")
                   .arg(x)
                   .arg(y)
                   .arg(i % 4096, 3, 16, QLatin1Char('0'));
        break;
      case 1:
        svg += QStringLiteral("<circle cx='%1' cy='%2' r='12' fill='url(#l)' stroke='#123' stroke-width='2'/>")
                   .arg(x)
                   .arg(y);
        break;
      case 2:
        svg += QStringLiteral("<path d='M%1 %2l30 5l-10 20z' fill='none' stroke='#a0a' stroke-dasharray='4 2'/>")
                   .arg(x)
                   .arg(y);
        break;
      case 3:
        // Chained arg calls fill the lowest number first, so x, y and the index land in %1, %2 and
        // %3 although %3 stands first in the text.
        svg += QStringLiteral(
                   "<g id='g%3' transform='translate(%1 %2)' opacity='0.8'><rect width='10' height='10'/>"
                   "<ellipse cx='20' cy='5' rx='8' ry='4' fill='#ff0'/></g>")
                   .arg(x)
                   .arg(y)
                   .arg(i);
        break;
      case 4:
        svg += QStringLiteral(
                   "<g transform='translate(%1 %2) rotate(20)' clip-path='url(#c)'><rect width='40' height='40' "
                   "fill='#0c0'/></g>")
                   .arg(x)
                   .arg(y);
        break;
      default:
        // The division rounds down to a multiple of 6, so the target has a remainder of 3 like the
        // ids of the groups above. Member 5 refers to g1497, the last group and far ahead; member
        // 1499 gives 1497 − 498 = 999, which lies behind it. References therefore cross batches in
        // both directions.
        svg += QStringLiteral("<use xlink:href='#g%1' x='7' y='%2' fill='#00c'/>")
                   .arg(1497 - (i % 1000) / 6 * 6)
                   .arg(i % 50);
    }
  }
  svg += QStringLiteral("</svg>");
  // Everything the two ways of importing are compared by. After a failure only error is filled, so
  // in that row the other comparisons hold between empty values.
  struct Imported {
    QString kinds, json, error;
    QStringList warnings;
  };
  // Through the whole import: a drawing this large has its trees freed on a worker meanwhile.
  auto import = [&](bool inBatches) {
    ECSVGLimits limits;
    limits.maxNodes = maxNodes;
    limits.inBatches = inBatches;
    Imported out;
    Document doc;
    ECSVGImporter importer(svg.toUtf8(), doc.container.get());
    // Set before import, which runs under them; the two runs differ in inBatches alone.
    importer.setLimits(limits);
    if (const auto error = importer.import()) {
      out.error = error->localizedDescription + error->localizedFailureReason;
      return out;
    }
    // The imported objects and the warnings are read from the importer before it is torn down.
    out.kinds = kinds(importer.importedObjects());
    out.warnings = importer.warnings();
    importer.teardown();
    // The objects as archived text, their random identifiers left out.
    QByteArray json;
    ECJsonWriter writer(&json);
    // The whole container is archived, so styles, geometry, order and canvas size are all compared
    // without a list of properties to keep up to date.
    ECArchiveWriter().writeObject(*doc.container, writer);
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    // Each object gets a new identifier on every import, and two equal imports would differ in
    // them. All become the same "id"; the pattern expects lower-case hexadecimal digits.
    out.json = QString::fromUtf8(json).replace(uuid, QStringLiteral("id"));
    return out;
  };
  const Imported inTurn = import(false), inBatches = import(true);
  QCOMPARE(inBatches.error, inTurn.error);
  // Ties the outcome to the row: the one with 1200 nodes has to fail and the others have to
  // succeed. Otherwise two imports failing alike would pass as equal.
  QCOMPARE(inTurn.error.isEmpty(), maxNodes > 1200);
  QCOMPARE(inBatches.kinds, inTurn.kinds);
  QCOMPARE(inBatches.warnings, inTurn.warnings);
  // A plain check reports only that the two differ, without trying to print two archives of some
  // 1500 objects.
  QVERIFY(inBatches.json == inTurn.json);
}

// Written out in place of Qt's macro because the environment has to be isolated before
// QGuiApplication is constructed, which reads it then. The result of qExec is the number of failed
// tests, so the process ends with 0 only when all pass.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSVGImporter test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_importer.moc"
